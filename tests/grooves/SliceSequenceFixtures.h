#pragma once
// Slice sequences for tests, from (begin, end, slice) triples closed by the
// end marker at `length`. Shared by the groove-library and groove-playback tests.
#include "SliceSequence.h"

#include <vector>

namespace sequencetest {

// A new sequence (the caller deletes it).
inline SliceSequence* newSequence(const std::vector<std::vector<int>>& steps, int length, int ticksPerQuarter = 480,
                                  int numerator = 4, int denominator = 4)
{
    std::vector<int> begins, ends, slices;
    for (const auto& s : steps) {
        begins.push_back(s[0]);
        ends.push_back(s[1]);
        slices.push_back(s[2]);
    }
    begins.push_back(length);
    return new SliceSequence(false, begins.data(), ends.data(), slices.data(), static_cast<int>(steps.size()), 120.0f,
                             ticksPerQuarter, numerator, denominator, nullptr, nullptr);
}

} // namespace sequencetest
