#pragma once
// The compressors of the processor factory: one per-sample gain computer in
// two modes, a feed-forward compressor with a ratio control (mode 0) and a
// feedback sustainer whose gain falls geometrically while the output is above
// the threshold (mode 1); the inner processors that hold it; and the outer
// processor that adds an input gain (types 17 and 18).
#include "Biquad.h"
#include "FirstOrder.h"
#include "ProcessorControls.h"
#include "SignalBlock.h"
#include "TableDspProcessor.h"

#include <cstdint>
#include <memory>

struct CompressorCore {
    enum Mode { kRatio = 0, kSustain = 1 };

    Biquad tone[2];          // output tone filter per channel
    FirstOrder detector[2];  // detector high-pass per channel
    FirstOrder smoother;     // gain smoother of mode 1
    int32_t channelCount = 2;
    float sampleRate = 44100.0f;
    SmoothedControl inputGain{1.0f, 1.0f};
    SmoothedControl outputLevel{1.0f, 1.0f};
    // Mode 1: the linear gain; mode 0: the gain reduction in nepers.
    float gain = 0.0f;
    float attackCoef = 0.0f;
    float releaseCoef = 0.0f;
    float threshold = 0.0f;
    float thresholdDb = 0.0f;
    float ratioFactor = -3.0f;
    int32_t mode = kRatio;

    // Snaps both gains to their targets, clears the histories and sets the
    // gain state to its rest value.
    void reset();
    // inputs[0] and [1] into outputs[0] and [1]; the detector reads inputs[2]
    // and [3] when sideChainCount is above 0.
    void process(SignalBlock* outputs, const SignalBlock* inputs, int sideChainCount);
};

// Mode 0 with "Sustain", "Release", "Ratio" and "Level"; also the tape echo's
// input stage, which calls its set-up, parameters and core directly.
class RatioCompressorProcessor : public TableDspProcessor {
public:
    RatioCompressorProcessor();
    void reset() override { core.reset(); }
    void setup(int numInputs, int numOutputs, float sampleRate) override;
    void process(SignalBlock* outputs, SignalBlock* inputs, int sideChainCount) override;

    CompressorCore core;
    float attackTime = 0.02f;
    float releaseTime = 0.0f; // seconds; 0 until set

protected:
    void apply(int index, float value, float normalised) override;
};
using SustainProcessor = RatioCompressorProcessor;

// Mode 1 with "Sustain", "Release" and "Level".
class SustainCompressorProcessor : public TableDspProcessor {
public:
    SustainCompressorProcessor();
    void reset() override { core.reset(); }
    void setup(int numInputs, int numOutputs, float sampleRate) override;
    void process(SignalBlock* outputs, SignalBlock* inputs, int sideChainCount) override;

    CompressorCore core;
    float releaseTime = 0.0f; // seconds; 0 until set

protected:
    void apply(int index, float value, float normalised) override;
};

// An inner compressor behind an input gain of -12..+12 dB, set through one
// index past the inner table (not described).
class InputGainCompressorProcessor : public DspProcessor {
public:
    // The ratio member (type 18) or the sustain member (type 17).
    explicit InputGainCompressorProcessor(bool ratio);
    ~InputGainCompressorProcessor() override;

    void reset() override;
    void setup(int numInputs, int numOutputs, float sampleRate) override;
    int describe(ProcessorInfo& info) override;
    float setNormalized(int index, int queryOnly, float x) override;
    float setValue(int index, int queryOnly, float value) override;
    void process(SignalBlock* outputs, SignalBlock* inputs, int sideChainCount) override;

    // The index of the input gain: 4 for the ratio member, 3 for the sustain one.
    int inputGainIndex() const { return isRatio ? 4 : 3; }

    const bool isRatio;
    std::unique_ptr<DspProcessor> inner;
    CompressorCore* core;
    SmoothedControl inputGain{1.0f, 1.0f};
    int32_t channelCount = 1;
    SignalBlock work[4];
};
