#pragma once
// The two analog vibratos, each a pair of identical modulation engines that
// run one per input channel when the channels are linked: a pitch vibrato
// from two swept delay voices, and a phase-shift vibrato from two phaser cores.
#include "EnginePair.h"
#include "ModulatedDelayVoice.h"
#include "PhaserCore.h"
#include "TableDspProcessor.h"

class DelayVibratoProcessor : public TableDspProcessor {
public:
    DelayVibratoProcessor();

    void reset() override;
    void setup(int numInputs, int numOutputs, float sampleRate) override;
    void setTempo(float bpm) override;
    void process(SignalBlock* outputs, SignalBlock* inputs, int sideChainCount) override;

    EnginePair<ModulatedDelayVoice> voices;

protected:
    void apply(int index, float value, float normalised) override;
};

class PhaseVibratoProcessor : public TableDspProcessor {
public:
    PhaseVibratoProcessor();

    void reset() override;
    void setup(int numInputs, int numOutputs, float sampleRate) override;
    void setPosition(double songPosition) override;
    void setTempo(float bpm) override;
    void process(SignalBlock* outputs, SignalBlock* inputs, int sideChainCount) override;

    EnginePair<PhaserCore> cores;
    SmoothedControl level{0.0f, 0.0f};
    int32_t numInputs = 2;
    int32_t numOutputs = 2;

protected:
    void apply(int index, float value, float normalised) override;
};

// The vibratos' "Level": 10^((v / 100 - 1) x 1.6), -32 dB at 0 and unity at 100.
float vibratoLevel(float percent);
