#pragma once
// A part's range of the stack split value (note number, velocity or the value
// of one controller) with a crossfade ramp at each end, and the set of the
// eight parts' zones as the editor names and stores it.
#include "SimpleString.h"

#include <cstdint>

struct StackZone {
    int32_t bar = -1;       // -1: the part has no zone
    int32_t left = 0;       // first split value inside the zone
    int32_t right = 128;    // first split value above the zone; 128 reaches the top
    int32_t leftRamp = 0;   // width of the fade-in above left
    int32_t rightRamp = 0;  // width of the fade-out below right

    bool operator==(const StackZone& o) const
    {
        return bar == o.bar && left == o.left && right == o.right && leftRamp == o.leftRamp
            && rightRamp == o.rightRamp;
    }
    bool operator!=(const StackZone& o) const { return !(*this == o); }
};

struct StackZoneSet {
    static constexpr int kZoneCount = 8;

    StackZoneSet() : name("") {}
    // Every zone to {-1, 0, 128, 0, 0}; the name stays.
    void resetZones();
    bool hasAnyZone() const;

    StackZone zones[kZoneCount];
    SimpleString name;
};
