#pragma once
// An auto-wah: a resonant peaking filter swept by a pedal position made of the
// "Filter" knob, a tempo-syncable triangle and an envelope of the input; a
// little of the squared, high-passed output is added back for the bite of the
// analog circuit.
#include "Biquad.h"
#include "FirstOrder.h"
#include "PhaseLfo.h"
#include "ProcessorControls.h"
#include "SignalBlock.h"
#include "TableDspProcessor.h"

// The moving part of the pedal position.
struct WahModulator {
    SmoothedControl sensitivity{0.0f, 0.0f};
    FirstOrder highpass;       // 400 Hz, in front of the envelope
    SignalBlock scratch;
    PhaseLfo lfo;
    float depth = 0.0f;
    float envelope = 0.0f;
    float release = 0.4f;      // seconds
    float releaseCoef = 0.0f;  // per block
    float polarity = 1.0f;     // -1: loud input closes the wah
    float sampleRate = 0.0f;

    WahModulator();
    void setRate(float rate);
    void setRelease(float seconds);
    void reset();
    // The modulation m of one block of input channel 0 (the LFO advances).
    float next(const float* input);
};

class AutoWahProcessor : public TableDspProcessor {
public:
    AutoWahProcessor();

    void reset() override;
    void setup(int numInputs, int numOutputs, float sampleRate) override;
    void setPosition(double songPosition) override;
    void setTempo(float bpm) override;
    void process(SignalBlock* outputs, SignalBlock* inputs, int sideChainCount) override;

    // The peak's settings at pedal position p (0..1).
    static void peakAt(float p, float& gainDb, float& freq, float& q, float& outputGain);

    int32_t channels = 2;
    float sampleRate = 0.0f;
    WahModulator modulator;
    SignalBlock scratch;
    Biquad peak[2];
    FirstOrder bite[2];        // 300 Hz high-pass of the squared output
    SmoothedControl pedal{0.0f, 0.0f};
    float lastPosition = 0.0f; // p of the last block

protected:
    void apply(int index, float value, float normalised) override;
};
