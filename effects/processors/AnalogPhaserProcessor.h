#pragma once
// The three analog phaser models: model 1 a four-stage light-dependent phaser
// whose input level deepens the sweep, model 2 a six-stage one with a level
// control over its wet path, model 3 a four-stage transistor phaser with a
// resonance control.
#include "PhaserCore.h"
#include "TableDspProcessor.h"

class AnalogPhaserProcessor : public TableDspProcessor {
public:
    // model 1, 2 or 3 (anything else is taken as 1).
    explicit AnalogPhaserProcessor(int model);

    void reset() override;
    void setup(int numInputs, int numOutputs, float sampleRate) override;
    void setPosition(double songPosition) override;
    void setTempo(float bpm) override;
    void process(SignalBlock* outputs, SignalBlock* inputs, int sideChainCount) override;

    const int model;
    PhaserCore core;

protected:
    void apply(int index, float value, float normalised) override;
};
