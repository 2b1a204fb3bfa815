#pragma once
// Zivoz Uvuriv (type 19): a stereo chorus and ensemble built on the rack's
// flanger. It reuses the flanger's mono delay line, LFO and parameter
// storage, exposes 13 parameters of its own mapped onto the flanger's
// quantities by its own scalings, and renders with two LFO-driven taps (or
// four in its ensemble mode), a "Tone" filter per side, feedback into the mono
// line, ramped wet and dry gains and a fixed soft clip.
//
// Settings arrive as single atomics from any thread; processing takes them at
// the start of each call, where the delay geometry and the LFO follow them.
// Settings given before the first reset are kept in the program and applied
// again once that reset has built the line and the LFO.
#include "Flanger.h"
#include "SweepFilter.h"

#include <atomic>
#include <cstdint>

class RirodUzadiv : public Flanger {
public:
    RirodUzadiv();

    void setSampleRate(float rate) override;
    // The first call builds the line and the LFO; later ones have the tone
    // filters and the line cleared before the next block.
    void reset() override;
    void getParameterName(int index, char* text) override;
    // "Tone" shows the value given, or the current one for FLT_MIN.
    void getParameterDisplay(int index, char* text, float value) override;
    void processSamples(float* const* inputs, float* const* outputs, int64_t frames, int replace) override;
    // The unit has one program; the first reset keeps what it holds.
    void initPrograms() override {}

    struct Ramp {
        float target = 0.0f;
        float step = 0.001f;
        float current = 0.0f;
        // Moves one step and stops exactly at the target.
        float advance();
    };

    // The soft clip of the output (+-1.2 knee, 1.6 ceiling from 2.0).
    static float softClip(float s);
    // The LFO rate in Hz of a Rate value.
    static float rateHz(float value);

    // What processing ran with last (audio thread).
    float maxDelay() const { return maxDelay_; }      // b
    int64_t maxDelayInt() const { return delayInt_; } // B
    float depthSamples() const { return depthSamples_; }
    float delayOffset() const { return offset_; }     // O
    int taps() const;
    float tapGain() const { return taps() == 4 ? volume() * 0.65f : volume() * 0.9f; }
    const Ramp& wetRamp() const { return wet_; }
    const Ramp& dryRamp() const { return dry_; }
    const SweepFilter& tone(int side) const { return tone_[side]; }
    int lfoWaveform() const;
    float maxDelayFraction() const;
    float volume() const { return value(kVolumeQ); }
    float feedbackAmount() const { return value(kFeedbackQ); }
    float toneValue() const { return value(kToneQ); }

protected:
    void applyParameter(int index, float value) override;
    void displayText(int index, char* text) override;
    float programEntry(int, float value) override { return value; }

private:
    // The flanger quantities this unit drives, and its own tone.
    enum Quantity {
        kMixQ,
        kRateQ,
        kDepthQ,
        kMaxDelayQ,
        kLfoQ,
        kPolesQ,
        kFeedbackQ,
        kInvertQ,
        kPhaseQ,
        kVolumeQ,
        kToneQ,
        kQuantities
    };

    float value(Quantity q) const { return quantities_[q].load(std::memory_order_relaxed); }
    void setValue(Quantity q, float v) { quantities_[q].store(v, std::memory_order_relaxed); }
    void beginBlock();
    void renderChunk(const float* inL, const float* inR, float* outL, float* outR, int64_t n);

    std::atomic<float> quantities_[kQuantities];
    std::atomic<float> rate_{44100.0f};
    // Set by a rate change or a later reset; taken at the next block start.
    std::atomic<bool> clearPending_{false};
    std::atomic<bool> lineClearPending_{false};
    SweepFilter tone_[2];
    Ramp wet_, dry_;

    // The geometry and LFO processing runs with.
    float appliedRate_ = -1.0f, appliedMaxDelay_ = -1.0f, appliedDepth_ = -1.0f, appliedRateValue_ = -1.0f;
    float appliedLfo_ = -1.0f;
    float maxDelay_ = 0.0f;
    int64_t delayInt_ = 2;
    float depthSamples_ = 0.0f;
    float offset_ = 0.0f;
    float offsetStep_ = 0.0f;
    int32_t offsetSteps_ = 0;
};
