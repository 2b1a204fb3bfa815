#pragma once
// EZ-Verb (type 33): per channel a pre-delay and a reverberator of eight
// damped feedback combs in parallel followed by four allpasses in series; the
// wet signal passes a low-pass and a high-pass state-variable filter (the two
// damping controls) before the mix and the level.
#include "EffectUnit.h"
#include "EchoReverbParts.h"
#include "PendingSettings.h"

#include <atomic>
#include <cstdint>
#include <memory>

// One reverberator. Its lengths are those given at 44100 Hz, scaled to the
// rate (set off the audio thread).
class EzVerbTank {
public:
    EzVerbTank(const int* combLengths, const int* allpassLengths, float rate);
    float process(float x);
    void setFeedback(float feedback);
    float feedback() const { return combs_[0].feedback; }
    // Zeroes the buffers and comb stores; the indexes stay.
    void clear();
    int combLength(int i) const { return combs_[i].length; }
    int allpassLength(int i) const { return allpasses_[i].length; }

private:
    struct Comb {
        std::unique_ptr<float[]> buffer;
        float feedback = 0.94f, inputGain = 0.1f, store = 0.0f, damp1 = 0.2f, damp2 = 0.8f;
        int length = 1, index = 0;
    };
    struct Allpass {
        std::unique_ptr<float[]> buffer;
        int length = 1, index = 0;
        float g = 0.5f, oneMinusGSquared = 0.75f;
    };
    Comb combs_[8];
    Allpass allpasses_[4];
};

class EzVerb : public EffectUnit {
public:
    static constexpr int kPreDelayLength = 441000;

    EzVerb();
    ~EzVerb() override;

    void processChannels(float* const* inputs, float* const* outputs, int frames) override;
    // Stores the rate, scales the tanks to it and resets.
    void setSampleRate(float rate) override;
    void getParameterDisplay(int index, char* text, float value) override;
    void getParameterLabel(int index, char* text) override;
    void setParameter(int index, float value) override;
    float getParameter(int index) override;
    int getEffectName(char* text) override;
    void getParameterName(int index, char* text) override;
    // Empties the tanks and filters; the pre-delay lines read as silence
    // until rewritten.
    void reset() override;

    virtual void processAccumulating(float* const*, float* const*, int) {}
    virtual void setProgramName(const char* text);
    virtual void getProgramName(char* text);
    virtual void getVendorString(char* text);
    virtual bool getProductString(char* text);
    virtual int getVendorVersion() { return 1000; }

    void applyPendingSettings();
    int preDelaySamples() const { return preDelaySamples_; }
    EzVerbTank& tank(int channel) { return channel == 0 ? *left_ : *right_; }
    float lowPassCorner() const { return lowPass_[0].corner; }
    float highPassCorner() const { return highPass_[0].corner; }
    float wetGain() const { return wet_.current; }
    float dryGain() const { return dry_.current; }

private:
    // The two-integrator state-variable filter run twice per sample.
    struct DampingFilter {
        float rate = 44100.0f, corner = 1000.0f;
        double f = 0.0, k = 2.0;
        double lp = 0.0, bp = 0.0;
        void tune(float hz);
        // Both iterations; the low-pass and high-pass outputs.
        void run(float x, float& low, float& high);
        float lowpass(float x);
        float highpass(float x);
        void resetIfInvalid();
    };
    struct PreDelay {
        std::unique_ptr<float[]> line;
        int position = 0;
        // Samples written since the last reset (at most the line).
        int written = 0;
    };
    void apply(int index);
    void buildTanks();

    std::atomic<float> values_[6];
    PendingSettings pending_;
    std::unique_ptr<EzVerbTank> left_, right_;
    PreDelay preDelays_[2];
    DampingFilter lowPass_[2], highPass_[2];
    int preDelaySamples_ = 0;
    char programName_[32] = "Default";
    echoparts::GainGlide wet_, dry_;
};
