#pragma once
// The arpeggiator's part stand-in with the checks the tests make around it.
#include "ArpStandInPart.h"

#include <gtest/gtest.h>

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
