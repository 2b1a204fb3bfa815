#pragma once
// A solid-state amplifier preamp: input filter and drive gain, two triode
// stages at twice the rate with filtering and gain between them, then fixed
// voicing filters, a switch-selected voicing, a two-knob tone stack and the
// output level. Every filter is an analog transfer function converted to
// digital sections at the running rate.
//
// PreampModelBase keeps every section at identity; PreampModelProcessor gives
// the circuit's values. The base constructor runs a set-up at 44110 Hz and one
// channel with the base's own hooks, so the owner's first setup(2, 2, rate)
// always differs and applies the circuit.
#include "Biquad.h"
#include "CircuitStage.h"
#include "FirstOrder.h"
#include "Oversampler.h"
#include "ProcessorControls.h"
#include "TableDspProcessor.h"
#include "VectorIir.h"

#include <cstdint>

class alignas(16) PreampModelBase : public TableDspProcessor {
public:
    // Indices of the parameter table.
    enum { kModel, kDrive, kTone, kLevel, kPar2, kPar3, kMode1, kMode2, kMode3, kMode4, kParamCount };
    static constexpr float kConstructionRate = 44110.0f;

    PreampModelBase();
    ~PreampModelBase() override;

    void reset() override;
    void setup(int numInputs, int numOutputs, float sampleRate) override;
    // Nine parameters ("Mode4" is set but not counted), latency 18.
    int describe(ProcessorInfo& info) override;
    void process(SignalBlock* outputs, SignalBlock* inputs, int sideChainCount) override;

    // The voicing hooks, in the order a set-up runs them (applyDrive runs
    // again inside applySwitches). The base's initVoicing makes every section
    // identity; its other hooks do nothing.
    virtual void initVoicing();
    virtual void applyDrive() {}
    virtual void spareHook() {}
    virtual void applyTone() {}
    virtual void applyToneStack() {}
    virtual void applyToneStack2() {}
    virtual void applySwitches() {}
    virtual void applyLevel() {}

    // Copies every section record into its place in the cascades.
    void commit();

    // Signal banks per channel: F0 and V0 at the rate before the stages, F1
    // and the in-place sections at twice the rate between them, V1 and V2 at
    // the rate after them.
    struct alignas(16) ChannelBanks {
        VectorFirstOrder f0, f1;
        VectorIir v0, v1, v2;
        Biquad inPlace;
    } banks[2];

    // Section records: S160 .. S480 second-order, R520 .. R784 first-order
    // (the numbers only name them).
    enum { S160, S200, S240, S280, S320, S360, S400, S440, S480, kSecondOrderCount };
    enum { R520, R544, R568, R592, R616, R640, R664, R688, R712, R736, R760, R784, kFirstOrderCount };
    Biquad second[kSecondOrderCount];
    FirstOrder first[kFirstOrderCount];

    Upsampler2xCubic upsamplers[2];
    HalfbandState decimators[2];
    alignas(16) float oversampled[2][64] = {};
    CircuitStage stage1;
    CircuitStage stage2;

    SmoothedControl inputGain{1.0f, 1.0f};
    SmoothedControl middleGain{1.0f, 1.0f};
    SmoothedControl outputGain{1.0f, 1.0f};

    float sampleRate = 0.0f;
    int32_t channelCount = 0;
    float drive = 0.5f;
    float tone = 0.5f;
    float level = 0.8f;
    float par2 = 0.5f;
    float par3 = 0.5f;
    int32_t mode1 = 0;
    int32_t mode2 = 0;
    int32_t mode3 = 0;
    int32_t mode4 = 0;

protected:
    void apply(int index, float value, float normalised) override;
};

// Type 29: the circuit itself.
class alignas(16) PreampModelProcessor : public PreampModelBase {
public:
    PreampModelProcessor() = default;

    void initVoicing() override;
    void applyDrive() override;
    void applyToneStack() override;
    void applyToneStack2() override { applyToneStack(); }
    void applySwitches() override;
    void applyLevel() override;

private:
    void applyVoicingSections();
};
