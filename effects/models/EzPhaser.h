#pragma once
// EZ-Phaser (type 22): per channel four or six first-order all-pass stages
// whose break frequency a 500-entry cosine oscillator sweeps around a centre,
// the chain output fed back into its input and cross-faded with the dry input
// by ramped gains. The dual filter kernel of the DSP library holds four of
// them (registerKernelPhaser).
//
// Settings arrive as single atomics from any thread; processing takes them at
// the start of each call (sweep bounds, oscillator step and mix targets follow
// the sample rate there).
#include "MixRamp.h"
#include "RackUnit.h"

#include <atomic>
#include <cstdint>

class EzPhaser : public RackUnit {
public:
    static constexpr int kPlaces = 11;
    static constexpr int kStages = 8;
    static constexpr int kTableSize = 500;
    static constexpr int64_t kBufferLength = 44100;

    EzPhaser();

    void setSampleRate(float rate) override;
    // Initialises on the first call, clears the filter state afterwards.
    void reset() override;
    void getParameterName(int index, char* text) override;
    void processSamples(float* const* inputs, float* const* outputs, int64_t frames, int replace) override;

    float takePendingValue() { return 0.0f; }
    void clearBuffers();

    // What processing runs with (audio thread).
    bool initialised() const { return initialised_; }
    float centreHz() const { return 2200.0f * field(5); }
    float feedback() const { return feedback_; }
    float sweepLow() const { return sweepLow_; }
    float sweepHigh() const { return sweepHigh_; }
    float lfoStep() const { return lfoStep_; }
    int stageCount() const;
    float coefficient(int channel, int stage) const { return stages_[channel][stage].coefficient; }
    const MixRamp& wetRamp(int channel) const { return wet_[channel]; }
    const MixRamp& dryRamp(int channel) const { return dry_[channel]; }

protected:
    void applyParameter(int index, float value) override;
    void displayText(int index, char* text) override;
    // The program keeps what reading answers (limits applied).
    float programEntry(int index, float) override { return readParameter(index); }

private:
    struct Stage {
        float coefficient = 0.0f;
        float state = 0.0f;
    };

    void workOutRate();
    void beginBlock();
    void initialise();
    void updateCoefficients(float cosine);
    void processChunk(float* const* inputs, float* const* outputs, int64_t n, bool right);

    float cosineTable_[kTableSize + 1];
    bool initialised_ = false;
    std::atomic<float> rate_{44100.0f};
    std::atomic<float> rateHz_{0.0f};
    float appliedRate_ = 0.0f;
    float appliedMix_ = -1.0f;
    MixRamp wet_[2], dry_[2];
    int64_t delayLength_ = 0;
    int64_t writeIndex_ = 0, readIndex_ = 0;
    int32_t updateCounter_ = 4;
    float sweepLow_ = 0.0f, sweepHigh_ = 0.0f;
    float feedback_ = 0.7f;
    float lfoPhase_ = 0.0f, lfoStep_ = 0.0f;
    float lastOut_[2] = {0.0f, 0.0f};
    float volume_ = 0.0f, spread_ = 0.0f;
    int stageCount_ = 4;
    Stage stages_[2][kStages];
};

// Gives the dual filter kernel of the DSP library its phasers: EZ-Phasers
// (called by registerModelUnits).
void registerKernelPhaser();
