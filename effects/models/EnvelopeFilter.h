#pragma once
// "Envelope Filter" (effect type 50): the level of the left input, measured
// by an RMS detector behind a 400 Hz high-pass, sweeps the cutoff of the dual
// filter kernel (31 filter types); the filtered signal is halved, optionally
// compressed by an embedded Stomp Comp, and mixed with the dry input through
// gain glides of 0.001 per sample.
//
// Calls of any length run in pieces of at most 128 frames. Settings are single
// atomics that the audio thread hands to the kernel record, the detector and
// the compressor at the start of each piece; the compressor's texts come from
// those atomics too.
#include "AudioBlock.h"
#include "BlockKernel.h"
#include "FirstOrder.h"
#include "RackUnit.h"

#include <atomic>
#include <cstdint>

class StompComp;

// The level of one channel: high-passed at 400 Hz, RMS over groups of 32
// samples, falling by 40 dB over its time once the input stops, and the
// kernel cutoff that level gives.
class RmsEnvelopeDetector {
public:
    static constexpr int kGroup = 32;

    RmsEnvelopeDetector();

    // Stores the rate, recomputes the decay and sets the high-pass.
    void setSampleRate(float rate);
    // Level 0, high-pass state cleared.
    void reset();
    // a (0 .. 0.5) as the mapped sensitivity; the target is a times the two scales.
    void setSensitivity(float a);
    // The time of the 40 dB fall, in seconds.
    void setTime(float seconds);
    // +1 or -1.
    void setPolarity(float p) { polarity = p; }

    // Takes the channel in groups of 32 (a shorter last group counts with its
    // own length), then smooths the sensitivity once. Out-values:
    // (80^e - 1) / 79, c = clamp(polarity e + offset, 0, 1), (10^e - 1) / 9;
    // envelope (when not null) polarity x e. Answers the kernel cutoff
    // ((80^c - 1) 0.63 / 79 + 0.17) 0.7.
    float process(const float* channel, int frames, float& curved, float& position, float& softCurved,
                  float offset, float* envelope = nullptr);

    // Sensitivity of a knob: 0.3 v below 0.5, 0.15 + 0.7 (v - 0.5) above.
    static float sensitivityOfKnob(float v);
    // Seconds of an Env Shape knob: 0.06 + 1.54 v.
    static float timeOfKnob(float v);
    // The cutoff knob of a position c.
    static float cutoffOfPosition(float c);

    float smoothedSensitivity = 0.0f;
    float sensitivityTarget = 0.0f;
    float mappedSensitivity = 0.0f;
    float scale1 = 1.0f, scale2 = 1.0f;
    alignas(16) float work[kGroup] = {};
    FirstOrder highPass;
    float level = 0.0f;
    float time = 0.4f;
    float decay = 0.0f;  // per 32 samples
    float polarity = 1.0f;
    float sampleRate = 44100.0f;

private:
    void updateDecay();
    // One group of n (1..32) samples into the level.
    void takeGroup(const float* x, int n);
};

class EnvelopeFilter : public RackUnit {
public:
    static constexpr int kMix = 0, kSensitivity = 1, kEnvShape = 2, kInvert = 3, kType = 4, kResonance = 6,
                         kFilterGain = 7, kCutoff = 8, kSpread = 9, kCompressorOn = 10, kFirstCompressor = 11,
                         kCompressorGain = 14;
    static constexpr float kGlideStep = 0.001f;

    EnvelopeFilter();
    ~EnvelopeFilter() override;

    void processSamples(float* const* inputs, float* const* outputs, int64_t frames, int replace) override;
    // The rate reaches the compressor, then a reset, at the start of the next
    // call (a rate may be set while the audio thread processes).
    void setSampleRate(float rate) override;
    // Kernel and detector at the unit's rate, the compressor reset, the glide
    // targets unset (the next piece sets them).
    void reset() override;
    void getParameterName(int index, char* text) override;
    void getParameterLabel(int index, char* text) override;

    // The kernel filter-type code of a menu entry; -1 beyond the menu.
    static int typeCodeOfEntry(int entry);

    struct Glide {
        float target = -1.0f;
        float step = kGlideStep;
        float current = 0.0f;
        void move()
        {
            if (current < target)
                current = current + step < target ? current + step : target;
            else if (current > target)
                current = current - step > target ? current - step : target;
        }
    };

    // Audio-side state, for inspection.
    BlockKernelParams record;
    BlockKernel kernel;
    RmsEnvelopeDetector detector;
    AudioBlock dry;
    Glide wet, dryGlide;
    StompComp* compressor;  // owned

protected:
    void applyParameter(int index, float value) override;
    void displayText(int index, char* text) override;

private:
    class Compressor;
    void takeSettings();
    void processPiece(const float* inL, const float* inR, float* outL, float* outR, int n, int replace);

    // The kernel code chosen by the Type menu (0 is "Off").
    std::atomic<int32_t> typeCode_{0};
    // The values the compressor was given last: the audio thread forwards a
    // value only when it differs, so a value set and set back leaves no trace.
    float forwarded_[4] = {};
    float takenShape_ = -1.0f;
    float takenRate_ = 0.0f;
    std::atomic<float> rate_{44100.0f};
    std::atomic<bool> ratePending_{false};
};
