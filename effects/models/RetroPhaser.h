#pragma once
// "Retro-Phaser" (effect type 20): per channel a chain of 4, 6, 8 or 12
// first-order all-pass stages sharing one coefficient, swept by the
// raised-cosine LFO between limits set by Manual; Width turns the right
// sweep from following the left to opposing it. Feedback of either polarity
// from the last stage run, the tone filter before the chain (wet only) or on
// the whole output, "DIRTY" saturation before the chain, the equal-power mix
// and the output level.
//
// The sweep limits are set in Hz at the unit's sample rate.
#include "RetroModulation.h"

#include <cstdint>

class RetroPhaserDsp : public RetroDsp {
public:
    static constexpr int kMaxStages = 12;

    // 0 gives 44100 Hz.
    explicit RetroPhaserDsp(int64_t sampleRate);

    // DSP parameters: 0 mix, 1 stage fraction, 2 manual, 3 feedback,
    // 4 feedback polarity, 5 sync, 6 depth, 7 width, 8 processing, 9 rate,
    // 10 tone, 11 tone on wet only.

    // Clears the tone states, the chain inputs and every stage; LFO phases stay.
    void reset() override;
    void beginBlock() override;
    void processSample(int channel, float* output, float* scratch, float input) override;
    // One sample through the channel's chain, with the LFO advanced.
    float chainStep(int channel, float input);
    // The tone filter of a channel (resonance unused: always 0).
    float toneStep(int channel, float input, float w, float resonance);

    // Stages run for a stage index 0..3.
    static int stageCount(int stageIndex);
    // Sweep limits in cycles per sample of a Manual knob at a rate.
    static void sweepRange(float manual, double sampleRate, float& sweepMin, float& sweepMax);

    // Audio-side state, for inspection.
    int stageIndex() const { return stageIndex_; }
    float sweepMin() const { return sweepMin_; }
    float sweepMax() const { return sweepMax_; }
    // The sweep a channel used at its last sample.
    float lastSweep(int channel) const { return lastSweep_[channel]; }

private:
    int stageIndex_ = 0;
    float sweepMin_ = 0.0f, sweepMax_ = 0.0f;
    float chainInput_[2] = {0.0f, 0.0f};
    float x1_[2][kMaxStages] = {};
    float y1_[2][kMaxStages] = {};
    float lastSweep_[2] = {0.0f, 0.0f};
};

class RetroPhaser : public RetroUnit {
public:
    RetroPhaser();

    RetroPhaserDsp dsp;
};
