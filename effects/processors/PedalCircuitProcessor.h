#pragma once
// Drive, distortion and fuzz pedals: one class for every circuit. The variant
// given at construction decides the fixed filters, the clipping curve and how
// each knob maps onto circuit values (tapered resistors, RC corners and analog
// transfer functions converted at the running rate). Every variant runs
// bank I, an optional octave rectifier and supply sag, a drive gain into the
// clipping curve (two times oversampled up to 48001 Hz), banks II and III and
// the output level.
#include "Biquad.h"
#include "DspProcessor.h"
#include "FirstOrder.h"
#include "Oversampler.h"
#include "ProcessorControls.h"
#include "SignalBlock.h"
#include "VectorIir.h"
#include "WaveShaper.h"

#include <cstdint>

class alignas(16) PedalCircuitProcessor : public DspProcessor {
public:
    static constexpr int kControlCount = 5;

    // variant 0 to 13; the factory never builds 12, which then behaves like a
    // circuit without fixed sections.
    explicit PedalCircuitProcessor(int variant);
    ~PedalCircuitProcessor() override;

    void reset() override;
    void setup(int numInputs, int numOutputs, float sampleRate) override;
    int describe(ProcessorInfo& info) override;
    float setNormalized(int index, int queryOnly, float x) override;
    float setValue(int index, int queryOnly, float value) override;
    void process(SignalBlock* outputs, SignalBlock* inputs, int sideChainCount) override;

    // One bank: a cascade per channel, both with the same coefficients.
    // Section 3 runs first and section 0 last.
    struct alignas(16) FilterBank {
        VectorIir cascade[2];
    };

    FilterBank banks[3];     // I, II, III
    FirstOrder octave[2];    // the 130 Hz high-pass after the rectifier
    FirstOrder firstDesign;  // sections are designed here, then copied into a bank
    Biquad secondDesign;
    WaveShaper shaper;
    Upsampler2xCubic upsamplers[2];
    HalfbandState decimators[2];
    alignas(16) float oversampled[64] = {};
    SignalBlock clean;
    SmoothedControl drive{0.0f, 0.0f};
    SmoothedControl level{0.0f, 0.0f};
    float sag[2] = {0.0f, 0.0f};
    float k1 = 0.0f;
    float k2 = 0.0f;
    float sampleRate = 0.0f;
    int32_t channelCount = 1;
    int32_t variant;
    int32_t cleanMix = 0;
    int32_t sagOn = 0;
    int32_t oversampling = 0;
    int32_t octaveOn = 0;
    float controls[kControlCount] = {0.5f, 0.5f, 0.5f, 0.5f, 0.5f};
    // Bank I; the octave, sag, drive and clipping; banks II and III. A stage
    // switched off (0) is passed by.
    uint8_t stageSwitches[3] = {1, 1, 1};

private:
    void configure();
    void applyControl(int index, float p);
    void applyDrive(float p);
    void applyTone(float p);
    void applyLevel(float p);

    // Section designers of the running rate that load bank `bank`, section
    // `section` of both channels.
    void analog(int bank, int section, double a2, double a1, double a0, double d2, double d1, double d0);
    void bilin(int bank, int section, double a1, double a0, double d1, double d0);
    void highpass2(int bank, int section, float f, float damping);
    void peak(int bank, int section, float dB, float f, float q);
    void highpass1(int bank, int section, float f);
    void lowpass1(int bank, int section, float f);
    void onePole(int bank, int section, float f);
    void shelf1(int bank, int section, float f, float r);
    void loadSecond(int bank, int section);
    void loadFirst(int bank, int section);
    void pass(int bank, int section);

    void runChannel(int c, SignalBlock& out, const SignalBlock& in, float g, float l);
    void driveAndClip(int c, float* x, float g);
};
