#pragma once
// Builds the envelopes the envelope tests play.
#include "BreakpointEnvelope.h"

#include <vector>

// An envelope of lengths.size() segments with these levels (one more than
// lengths), shapes (linear when empty) and curvatures (kept when empty).
inline void fillEnvelope(BreakpointEnvelope& e, const std::vector<float>& levels, const std::vector<int>& lengths,
                         const std::vector<int>& shapes = {}, const std::vector<float>& curvatures = {}) {
    const int n = static_cast<int>(lengths.size());
    e.resetToDefault(n);
    for (int i = 0; i < n; ++i) {
        e.setLength(i, lengths[i]);
        e.setShape(i, shapes.empty() ? 0 : shapes[i]);
        if (!curvatures.empty())
            e.setCurvature(i, curvatures[i]);
    }
    for (int i = 0; i <= n; ++i)
        e.setLevel(i, levels[i]);
}
