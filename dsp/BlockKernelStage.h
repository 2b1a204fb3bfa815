#pragma once
#include "BitCrusher.h"
#include "RateReducer.h"

#include <cstdint>

// Mono distortion stage: rate reducer, bit crusher, a drive with a soft
// ceiling, and twelve sine-folding shapes mixed with the dry signal. All sines
// come from one shared 16385-entry table built by the first stage that is reset.
//
// Its `process` is also called `BlockKernel` in some texts; the dual filter
// kernel of that name is a different record.
class BlockKernelStage {
public:
    BlockKernelStage();

    // Reducer and crusher reset at 44100 Hz, knee values, the shared sine table;
    // the next process jumps to its arguments.
    void reset();
    void setSampleRate(float rate);
    // type 1 or 2 with kind 1..6 selects a shape; any other combination gives the
    // driven, ceiling-limited signal without dry/wet mixing.
    void process(float* buffer, int count, int type, int kind, float driveTarget, float rateTarget,
                 float mixTarget, float resolution, float reduction, float reductionJitter, float crushNoise);

    // sin(x) from the shared table; any finite phase is accepted (negative
    // phases are looked up at pi - x, phases past the table wrap by whole turns).
    static float sineLookup(float x);
    static const float* sineTable();

    float drive;
    float rate;
    float mix;
    float period;
    RateReducer reducer;
    BitCrusher crusher;
    int32_t jumpPending;
    float kneeCurve;
    float ceiling;
    float kneeStart;
    float kneeStartNegative;
    float spare;
    float kneeEnd;
};
