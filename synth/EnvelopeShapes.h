#pragma once
// Segment arithmetic shared by the envelope generator and the stage envelope.
#include <cstdint>

// A level limited to 0..1; NaN gives 0.
inline float clampEnvelopeLevel(float v) {
    return v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f;
}

// The intermediate level of the step shapes 3 to 10: 0.9, 0.75 or 0.5 for the
// fixed ones, `jumpLevel` for 3 and 7; other shapes keep `previous`.
float intermediateLevelOf(int shape, float jumpLevel, float previous);

// Level change per sample of a segment: the line to the next level for shapes
// 0 to 2, a fraction of the way to the intermediate level for the steps 3 to
// 6, the ease from the intermediate level to the next in half the segment for
// the others.
float segmentSlopeOf(int shape, float level, float nextLevel, float intermediate, int length);

// One tick of the dip (12) and peak (13) shapes: the level until the midpoint,
// then towards 0 (dip) or 1 (peak), and in the last 10 samples to the next level.
float dipOrPeakStep(int shape, float value, int64_t position, int64_t midpoint, int64_t end, float level,
                    float nextLevel);
