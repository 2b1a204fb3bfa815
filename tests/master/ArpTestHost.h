#pragma once
// The arpeggiator's part stand-in with the checks the tests make around it.
#include "ArpStandInPart.h"

#include <gtest/gtest.h>

#include <ostream>
#include <vector>

using ArpTestHost = ArpStandInPart;

inline std::string saveArpElement(Arpeggiator& arp)
{
    const std::string xml = writeArpElement(arp);
    EXPECT_FALSE(xml.empty());
    return xml;
}

inline void loadArpElement(Arpeggiator& arp, const std::string& xml)
{
    ASSERT_TRUE(readArpElement(arp, xml)) << xml;
}

// Publishes a pattern to the player as the patch save does.
inline void installPattern(Arpeggiator& arp, const SliceSequence& pattern)
{
    arp.setPatternSteps(pattern, true, false);
    saveArpElement(arp);
}

// One pattern step as the tests compare it.
struct StepView {
    int begin, end, value, velocity;
    bool operator==(const StepView& o) const
    {
        return begin == o.begin && end == o.end && value == o.value && velocity == o.velocity;
    }
};

inline std::ostream& operator<<(std::ostream& out, const StepView& s)
{
    return out << "{" << s.begin << "," << s.end << "," << s.value << "," << s.velocity << "}";
}

inline StepView view(const SliceSequence& sequence, int i)
{
    const SliceSequenceStep* s = sequence.stepAt(i);
    return {s->begin, s->end, s->sliceIndex, s->velocity};
}

// 16 steps of 480 ticks (one beat each at 480 ticks per quarter), values
// i - 8 and velocities 60 + i.
inline SliceSequence sixteenSteps()
{
    std::vector<int> values, velocities;
    for (int i = 0; i < 16; ++i) {
        values.push_back(i - 8);
        velocities.push_back(60 + i);
    }
    return makePattern(values, 480, 480, velocities);
}
