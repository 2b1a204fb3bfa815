/*
 * Derives a segment's intermediate level and per-sample slope from its shape and levels, and steps
 * the dip and peak shapes from the passed value alone, keeping no state.
 */
#include "EnvelopeShapes.h"

#include <algorithm>

float intermediateLevelOf(int shape, float jumpLevel, float previous) {
    switch (shape) {
    case 4: case 8: return 0.9f;
    case 5: case 9: return 0.75f;
    case 6: case 10: return 0.5f;
    case 3: case 7: return jumpLevel;
    default: return previous;
    }
}

float segmentSlopeOf(int shape, float level, float nextLevel, float intermediate, int length) {
    if (shape >= 0 && shape <= 2)
        return (nextLevel - level) / static_cast<float>(length);
    // The step ignores the segment's length: from 0.2 towards 0.9 it is 0.021 per sample.
    if (shape >= 3 && shape <= 6)
        return (intermediate - level) * 0.03f;
    return (nextLevel - intermediate) / (static_cast<float>(length) * 0.5f);
}

float dipOrPeakStep(int shape, float v, int64_t position, int64_t midpoint, int64_t end, float level,
                    float nextLevel) {
    if (position < midpoint)
        return level;
    if (position < end - 10) {
        if (shape == 12)
            return v > 0.0f ? std::max(0.0f, v - 0.1f * level) : v;
        return v < 1.0f ? std::min(1.0f, v + 1.0f - 0.1f * level) : v;
    }
    // A tenth of the next level per tick climbs from 0 to that level in ten ticks.
    if (shape == 12)
        return v < nextLevel ? std::min(nextLevel, v + 0.1f * nextLevel) : v;
    return v > nextLevel ? std::max(nextLevel, v - (1.0f - 0.1f * nextLevel)) : v;
}
