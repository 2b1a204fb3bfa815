#pragma once
#include "NonlinearSvf.h"

#include <cstdint>

// One-knob filter: the lower half of the knob sweeps a low-pass, the upper half
// a high-pass, and a narrow band around the centre cross-fades to a nearly flat
// response. The knob is slew-limited, so it always passes through the centre band.
class SweepFilter {
public:
    SweepFilter() { init(); }

    void init();
    // Rate of both stages; clears their states.
    void setSampleRate(float rate);
    // Moves the knob one slew step towards `knob` (0..1), chooses the mode and
    // tunes one stage. Owners call it once per block.
    void setPosition(float knob, float resonance);
    float processSample(float x);
    void processBlock(float* buffer, int count);
    // Two filters (the channels of a stereo filter) over their own buffers in
    // one pass, the same as each one's processBlock.
    static void processPair(SweepFilter& left, SweepFilter& right, float* leftBuffer, float* rightBuffer,
                            int count);

    NonlinearSvf highStage;
    NonlinearSvf lowStage;
    int32_t mode;         // 0 low-pass, 1 centre below 0.5, 2 centre above 0.5, 3 high-pass
    float directGain;     // weight of the dry path in modes 1 and 2
    float filteredGain;   // weight of the filtered path in modes 1 and 2
    float target;
    float knob;
};
