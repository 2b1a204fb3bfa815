#pragma once
// "Retro-Flanger" (effect type 23): per channel a delay ring read by the
// raised-cosine LFO through a four-point Catmull-Rom interpolation, the right
// channel on the inverted LFO; feedback of either polarity, a width blend
// toward the left output, the tone filter on the wet signal or the whole
// output, "DIRTY" saturation, the equal-power mix and the output level.
//
// Delays are set in milliseconds at the unit's sample rate (5 to 50 ms at full
// Delay); the rings are sized once for the longest delay at 192 kHz.
#include "RetroModulation.h"

#include <cstdint>
#include <memory>

class RetroFlangerDsp : public RetroDsp {
public:
    // 50 ms at 192 kHz.
    static constexpr int kRingCapacity = 9600;

    // 0 gives 44100 Hz.
    explicit RetroFlangerDsp(int64_t sampleRate);

    // DSP parameters: 0 mix, 1 sync, 2 rate, 3 depth, 4 delay, 5 feedback,
    // 6 feedback polarity, 7 width, 8 processing, 9 tone, 10 tone on wet only.
    // Clears both rings and the tone states; ring positions and LFO phases stay.
    void reset() override;
    void beginBlock() override;
    void processSample(int channel, float* output, float* scratch, float input) override;

    // The delay range in samples of a delay knob at a rate: trunc(trunc(5 fs /
    // 1000) c) and trunc(trunc(50 fs / 1000) c), the longest held to the ring.
    static void delayRange(float delay, int64_t sampleRate, int64_t& minDelay, int64_t& maxDelay);

    // Audio-side state, for inspection.
    int64_t minDelay() const { return minDelay_; }
    int64_t maxDelay() const { return maxDelay_; }
    int32_t writeIndex(int channel) const { return writeIndex_[channel]; }

private:
    int64_t minDelay_ = 2, maxDelay_ = 22;
    std::unique_ptr<float[]> ring_[2];
    int32_t writeIndex_[2] = {0, 0};
};

class RetroFlanger : public RetroUnit {
public:
    RetroFlanger();

    RetroFlangerDsp dsp;
};
