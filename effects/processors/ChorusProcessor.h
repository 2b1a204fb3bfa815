#pragma once
// A bucket-brigade chorus: each channel runs through a short delay that a slow
// skewed triangle sweeps between about 4.5 and 6.5 ms, then through a fixed
// chain that imitates the band-limited analog delay path (a small presence
// peak and three low-pass sections in one four-lane cascade, then a band-pass),
// and is blended with the dry signal by a power-shaped law. The second
// channel's sweep starts 0.3 cycle ahead of the first.
#include "Biquad.h"
#include "DelayLine.h"
#include "PhaseLfo.h"
#include "ProcessorControls.h"
#include "TableDspProcessor.h"
#include "VectorIir.h"

class alignas(16) ChorusProcessor : public TableDspProcessor {
public:
    ChorusProcessor();

    void reset() override;
    void setup(int numInputs, int numOutputs, float sampleRate) override;
    void setPosition(double songPosition) override;
    void setTempo(float bpm) override;
    void process(SignalBlock* outputs, SignalBlock* inputs, int sideChainCount) override;

    VectorIir cascade[2];
    ModulatedDelayLine line0{16384};
    ModulatedDelayLine line1{16384};
    PhaseLfo lfo[2];
    Biquad bandpass[2];
    SmoothedControl depth{0.5f, 0.5f};
    SmoothedControl effect{0.8f, 0.8f};
    float depthControl = 0.5f;
    float sampleRate = 0.0f;
    int32_t numInputs = 2;
    int32_t numOutputs = 2;

protected:
    void apply(int index, float value, float normalised) override;

private:
    void designFilters();
};
