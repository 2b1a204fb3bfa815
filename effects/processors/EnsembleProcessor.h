#pragma once
// A string-machine ensemble: per channel the band-passed input feeds three
// short delays swept by three sine LFOs (two fast, vibrato-like, one slow);
// the three taps are summed and blended with the dry input.
#include "Biquad.h"
#include "DelayLine.h"
#include "PhaseLfo.h"
#include "ProcessorControls.h"
#include "SignalBlock.h"
#include "TableDspProcessor.h"

// One channel of the ensemble.
struct EnsembleSection {
    SignalBlock filtered;
    SignalBlock tap;
    Biquad input;             // the band-pass in front of the delays
    float sampleRate = 44100.0f;
    PhaseLfo lfo[3];
    ModulatedDelayLine line0{16384};
    ModulatedDelayLine line1{16384};
    ModulatedDelayLine line2{16384};
    SmoothedControl depth{0.5f, 0.5f};
    SmoothedControl mix{1.0f, 1.0f};
    float speed = 0.5f;       // normalised "Speed"

    EnsembleSection();
    EnsembleSection(const EnsembleSection&) = delete;
    EnsembleSection& operator=(const EnsembleSection&) = delete;

    void setup(float rate);
    void reset();
    // LFO rates from the normalised speed.
    void setRates();
    // One block of input x into y, reading the LFOs `offset` cycles shifted.
    void process(float* y, const float* x, float offset);
};

class EnsembleProcessor : public TableDspProcessor {
public:
    EnsembleProcessor();

    void reset() override;
    void setup(int numInputs, int numOutputs, float sampleRate) override;
    void process(SignalBlock* outputs, SignalBlock* inputs, int sideChainCount) override;

    EnsembleSection section[2];
    int32_t numInputs = 2;
    int32_t numOutputs = 2;

protected:
    void apply(int index, float value, float normalised) override;
};
