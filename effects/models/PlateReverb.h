#pragma once
// A stereo plate reverberator of the figure-eight tank kind: four input
// diffusers, two cross-coupled tank halves with a modulated all-pass, a
// damper and a decay shelf each, output taps summed from both halves; a
// predelay with regeneration and tempo sync; a size change that fades the
// reverb out, rebuilds the lengths and fades it back in; smoothed wet, dry
// and shape gains. All lengths are given at 29800 Hz and scale with the size
// and the rate, held below each element's capacity.
//
// Mix mode 0: "Wet" and "Dry" are two independent levels. Mix mode 1: "Wet"
// is a mix position, "Mix Offset" an offset to it and "Dry" the overall level.
#include "Biquad.h"
#include "DelayLine.h"
#include "FirstOrder.h"
#include "ModulatedDelayLfo.h"
#include "SignalBlock.h"
#include "TableDspProcessor.h"

class PlateReverb : public TableDspProcessor {
public:
    enum Param {
        kTime, kSize, kDiffusion, kShape, kHigh, kWet, kLow, kLowFreq, kHighFreq, kMotion, kRtHC, kDry,
        kPredelay, kRegen, kPredelaySync, kPredelayBpm, kMixOffset, kParamCount
    };

    explicit PlateReverb(int mixMode = 0);
    ~PlateReverb() override;

    void reset() override;
    void setup(int numInputs, int numOutputs, float sampleRate) override;
    int describe(ProcessorInfo& info) override;
    void setTempo(float bpm) override;
    // The rebuild of a size change, when it waits for it.
    void update() override;
    void process(SignalBlock* outputs, SignalBlock* inputs, int sideChainCount) override;

    // Observation for tests and meters.
    int fadeState() const { return fadeState_; }
    float fadeLevel() const { return fadeLevel_; }
    float decayGain() const { return g_; }
    int predelayLength() const { return predelay_.delay; }
    float sizeFactor() const { return sizeFactor_; }
    int tankDelayLength(int which) const;
    const FirstOrder& damper() const { return damper1_; }
    const Biquad& decayShelf() const { return decayShelf1_; }

protected:
    void apply(int index, float value, float normalised) override;

private:
    int scaled(int length29800, int capacity) const;
    void updateLengths();
    void updateDecay();
    void updateDiffusion();
    void updateMotion();
    void updatePredelay();
    void updateDampers();
    void updateMix();
    void runFade();
    void rebuild();

    int mixMode_;
    float sampleRate_ = 0.0f;
    int numInputs_ = 2;
    int numOutputs_ = 2;

    DelayLine predelay_;
    DelayLine diffuser_[4];
    ModulatedDelayLfo tankModAllpass1_;
    DelayLine tankDelay1_;
    DelayLine tankAllpass1_;
    DelayLine tankDelay2_;
    ModulatedDelayLfo tankModAllpass2_;
    DelayLine tankDelay3_;
    DelayLine tankAllpass2_;
    DelayLine tankDelay4_;

    FirstOrder inputHighpass_;
    FirstOrder damper1_;
    FirstOrder damper2_;
    Biquad decayShelf1_;
    Biquad decayShelf2_;

    SignalBlock diffused_;
    SignalBlock scratch1_;
    SignalBlock scratch2_;
    SignalBlock tankOut1_;
    SignalBlock tankOut2_;

    float sizeFactor_ = 0.8f;
    float diffusion_ = 0.5f;
    float motion_ = 0.5f;
    float shapeTarget_ = 0.5f;
    float shape_ = 0.5f;
    float wetAmount_ = 1.0f, wetTarget_ = 1.0f, wet_ = 1.0f;
    float dryAmount_ = 1.0f, dryTarget_ = 1.0f, dry_ = 1.0f;
    float mixPosition_ = 1.0f;
    float mixOffset_ = 0.0f;
    float overallLevel_ = 1.0f;
    float time_ = 1.5f;
    float highMultiplier_ = 0.4f;
    float lowMultiplier_ = 0.9f;
    float lowFreq_ = 200.0f;
    float highFreq_ = 5000.0f;
    float rtHC_ = 18000.0f;
    float g_ = 0.0f;
    float predelaySeconds_ = 0.0f;
    float regen_ = 0.0f;
    bool sync_ = false;
    float syncBeats_ = 1.0f;
    float tempo_ = 120.0f;
    int fadeState_ = 0;
    float fadeLevel_ = 1.0f;
    float fadeStep_ = 0.0f;
    bool firstSetup_ = true;
};
