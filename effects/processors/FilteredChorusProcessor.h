#pragma once
// A compact analog chorus: one triangle LFO sweeps a short delay in channel 0
// and the delayed signal is band-limited by a second-order high-pass ("Low")
// and a fourth-order low-pass ("High"). Channel 1 carries the dry input unless
// the channels are linked. It keeps a smoothed "Effect" amount for the
// processor that wraps it and blends; it does not mix itself.
#include "DelayLine.h"
#include "PhaseLfo.h"
#include "ProcessorControls.h"
#include "TableDspProcessor.h"
#include "VectorIir.h"

class alignas(16) FilteredChorusProcessor : public TableDspProcessor {
public:
    FilteredChorusProcessor();

    void reset() override;
    void setup(int numInputs, int numOutputs, float sampleRate) override;
    void setPosition(double songPosition) override;
    void setTempo(float bpm) override;
    void process(SignalBlock* outputs, SignalBlock* inputs, int sideChainCount) override;

    // Section 0 the "Low" high-pass, 1 and 2 the "High" low-pass, 3 passes.
    VectorIir cascade[2];
    ModulatedDelayLine line0{16384};
    ModulatedDelayLine line1{16384};
    PhaseLfo lfo;
    SmoothedControl sweepDepth{3.0f, 3.0f}; // ms
    SmoothedControl effect{0.0f, 0.0f};
    SmoothedControl baseDelay{6.0f, 6.0f};  // ms
    float low = 0.5f;
    float high = 0.5f;
    float sampleRate = 0.0f;
    int32_t numInputs = 1;
    int32_t numOutputs = 1;

protected:
    void apply(int index, float value, float normalised) override;

private:
    void designLow();
    void designHigh();
};
