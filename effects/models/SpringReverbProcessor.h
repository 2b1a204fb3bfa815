#pragma once
// A spring reverb: each channel is driven into a soft clipper, delayed,
// convolved with one of four stored spring impulses, given the discrete
// echoes of a multi-tap delay ("Boingy") and lengthened by a plate reverb;
// a "Bright" shelf colours the result. A change of model or tension prepares
// the standby convolvers outside processing (update()), then the wet signal
// fades out, the convolvers swap and it fades back in.
#include "Biquad.h"
#include "DelayLine.h"
#include "FirstOrder.h"
#include "MultiTapDelay.h"
#include "PlateReverb.h"
#include "ResamplingConvolver.h"
#include "SignalBlock.h"
#include "TableDspProcessor.h"
#include "TestPulse.h"
#include "WaveShaper.h"

#include <atomic>
#include <memory>

class SpringReverbProcessor : public TableDspProcessor {
public:
    static constexpr int kParamCount = 12;
    static constexpr int kLineLength = 131072;

    // Dry mode 0 adds the input by "Dry", 2 by 1 - mix, 1 adds none.
    explicit SpringReverbProcessor(int dryMode = 0);
    ~SpringReverbProcessor() override;

    void reset() override;
    void setup(int numInputs, int numOutputs, float sampleRate) override;
    int describe(ProcessorInfo& info) override;
    // Prepares the standby convolvers for a pending model or tension change
    // and starts the fade once they are ready.
    void update() override;
    void process(SignalBlock* outputs, SignalBlock* inputs, int sideChainCount) override;
    // Index 0 channel 0, any other channel 1: the held peak in dB (-10000
    // below 0.0001); reading clears it.
    float getMeter(int index) override;

    // Loads the current model's impulse at the current tension into a pair of
    // convolvers (one per channel).
    void loadModel(ResamplingConvolver& left, ResamplingConvolver& right);
    void updateTaps();
    void updateTone();

    // Switches of the three stages (all on by default).
    bool convolutionOn = true;
    bool tapsOn = true;
    bool plateOn = true;

    int model() const { return model_; }
    int fadeState() const { return fadeState_.load(); }
    float fadeGain() const { return fadeGain_; }
    bool loadPending() const { return loadPending_.load(); }
    const MultiTapDelay& taps(int channel) const { return channels_[channel].taps; }
    const PlateReverb& plate(int channel) const { return *channels_[channel].plate; }
    const Biquad& bright(int channel) const { return channels_[channel].bright; }
    const ResamplingConvolver& activeConvolver(int channel) const { return *channels_[channel].active; }
    int predelayLength() const { return channels_[0].predelay.delay; }
    float levelTarget() const { return levelTarget_; }
    TestPulse& testPulse() { return testPulse_; }

protected:
    void apply(int index, float value, float normalised) override;

private:
    struct Channel {
        std::unique_ptr<ResamplingConvolver> active;
        std::unique_ptr<ResamplingConvolver> standby;
        MultiTapDelay taps;
        std::unique_ptr<PlateReverb> plate;
        DelayLine predelay{kLineLength};
        Biquad bright;
        FirstOrder tapLowpass;
        FirstOrder tapHighpass;
        float peak = 0.0f;
    };

    void updatePlateTime();
    void updatePredelay();
    void setPlates(int index, float value);

    float sampleRate_ = 0.0f;
    int channelCount_ = 1;
    int dryMode_;
    SignalBlock temp_;
    Channel channels_[2];
    WaveShaper shaper_;
    float mix_ = 0.5f, mixTarget_ = 0.5f;
    float drive_ = 1.0f, driveTarget_ = 1.0f;
    float level_ = 1.0f, levelTarget_ = 1.0f;
    float dry_ = 1.0f, dryTarget_ = 1.0f;
    int model_ = 0;
    float tension_ = 1.0f;
    float boingy_ = 0.4f;
    float brightness_ = 0.5f;
    float timeNorm_ = 0.5f;
    float time_ = 3.46f;
    float predelaySeconds_ = 0.0f;
    float mixOffset_ = 0.0f;
    // 0 steady, 1 fading out, 2 fading in; the audio thread swaps the
    // convolvers at the end of a fade-out.
    std::atomic<int> fadeState_{0};
    float fadeGain_ = 1.0f;
    std::atomic<bool> loadPending_{false};
    TestPulse testPulse_;
};
