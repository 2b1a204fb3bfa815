#pragma once
// A tube-style drive stage (processor type 45) with ten distortion types. The
// input is oversampled four times, filtered, pushed through a biased soft
// clipper with sine knees, bias sag and foldback, filtered again, blended
// with the clean signal and decimated; 4 samples of latency. A level meter
// watches the driven input.
#include "Biquad.h"
#include "EnvelopeFollower.h"
#include "FirstOrder.h"
#include "Oversampler.h"
#include "TableDspProcessor.h"
#include "ValueGlide.h"

class DriveProcessor : public TableDspProcessor {
public:
    static constexpr int kTypes = 10;
    static constexpr int kBiasSteps = 11;
    static const float kGainTable[kTypes][kBiasSteps];  // G1
    static const float kLevelTable[kTypes][kBiasSteps]; // G2

    struct Channel {
        Upsampler4xCubic upsampler;
        FirstOrder highpass15;
        Biquad tone;
        Biquad highpassSection;
        Biquad lowpassSection;
        float sag = 0.000001f;
        Oversampler decimator;
    };

    // A gain or amount that moves by a fixed factor per block toward its target.
    struct Smoothed {
        float current;
        float target;
        float normalised;
        void step(float factor)
        {
            current += (target - current) * factor;
            if (current < 1e-6f && current > -1e-6f)
                current = 0.0f;
        }
    };

    DriveProcessor();
    ~DriveProcessor() override;

    int describe(ProcessorInfo& info) override;
    void reset() override;
    void setup(int numInputs, int numOutputs, float sampleRate) override;
    void process(SignalBlock* outputs, SignalBlock* inputs, int sideChainCount) override;
    float getMeter(int index) override;
    void idle(int sampleCount) override;

    void updateType();
    void updateLowpass();
    void updateHighpass();

    // The clipper's curve with upper knee t and lower knee u (limits +-0.5).
    static float clip(float x, float t, float u);

    // Where the type table is read for bias b: entries i and i + 1, weight r.
    static void biasStep(float bias, int& i, float& r);

    const Channel& channel(int c) const { return channels_[c]; }
    int distortionType() const { return type_; }
    int fadeState() const { return fadeState_; }
    float fadeGain() const { return fade_; }
    const Smoothed& drive() const { return drive_; }
    const Smoothed& base() const { return base_; }
    const Smoothed& bias() const { return bias_; }
    const Smoothed& level() const { return level_; }
    const ValueGlide& highpassGlide() const { return highpass_; }
    float upperKnee() const { return upperKnee_; }
    float lowerKnee() const { return lowerKnee_; }
    float sagAmount() const { return sagAmount_; }
    float foldAmount() const { return foldAmount_; }
    float makeup() const { return makeup_; }

protected:
    void apply(int index, float value, float normalised) override;

private:
    void designTone();

    float sampleRate_ = 44100.0f;
    int inputs_ = 2, outputs_ = 2;
    Channel channels_[2];
    float* upsampled_ = nullptr; // 128 samples
    float* work_ = nullptr;      // 128 samples

    float upperKnee_ = 0.225f, lowerKnee_ = -0.125f;
    float sagAmount_ = 0.0f, foldAmount_ = 0.0f, makeup_ = 1.2f;

    Smoothed drive_{1.0f, 1.0f, 0.0f};
    Smoothed level_{0.0f, 0.0f, 0.0f};
    Smoothed damping_{1.0f, 1.0f, 0.0f};
    Smoothed base_{10.0f, 10.0f, 0.0f};
    Smoothed parallel_{1.0f, 1.0f, 1.0f};
    Smoothed bias_{0.2f, 0.2f, 0.0f};
    ValueGlide highpass_;

    int fadeState_ = 0; // 0 steady, 1 fading out, 2 fading in
    float fade_ = 1.0f;
    bool firstBlock_ = true;

    float driveDb_ = 0.0f;
    float biasValue_ = 0.0f;
    bool overdrive_ = false;
    int type_ = 0;
    int pendingType_ = 0;
    float lowpassValue_ = 1.0f;

    EnvelopeFollower meter_;
};
