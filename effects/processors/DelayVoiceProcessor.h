#pragma once
// Thin front ends of one ModulatedDelayVoice: the flanger, the feedback chorus
// and the stereo chorus differ in their controls, the voice settings they fix
// at construction and whether they blend the dry signal themselves.
#include "ModulatedDelayVoice.h"
#include "TableDspProcessor.h"

class DelayVoiceProcessor : public TableDspProcessor {
public:
    void reset() override;
    void setup(int numInputs, int numOutputs, float sampleRate) override;
    void setPosition(double songPosition) override;
    void setTempo(float bpm) override;
    void process(SignalBlock* outputs, SignalBlock* inputs, int sideChainCount) override;

    ModulatedDelayVoice voice;

protected:
    DelayVoiceProcessor(const ParamEntry* table, int count);
    // The controls after "Speed" and "Depth" that all three share, given the
    // index of "Mix" ("Mix", "Dest", "Amount", "Out Level" follow in order in
    // the flanger and the feedback chorus).
    void applyMixAndRouting(int offset, float value);
};

// Sine sweep, delay growing with the LFO, a fixed band in the read path and
// "Resonance" as feedback. Its owner mixes.
class FlangerProcessor : public DelayVoiceProcessor {
public:
    FlangerProcessor();

protected:
    void apply(int index, float value, float normalised) override;
};

// Sine sweep under the inverse law, a low-pass read filter following the LFO
// and fixed negative feedback. Its owner mixes.
class FeedbackChorusProcessor : public DelayVoiceProcessor {
public:
    FeedbackChorusProcessor();

protected:
    void apply(int index, float value, float normalised) override;
};

// Sine sweep under the inverse law at a fixed 2300 Hz low-pass, with its own
// dry/wet blend and a "Stereo" control for the phase between the channels.
class StereoChorusProcessor : public DelayVoiceProcessor {
public:
    StereoChorusProcessor();
    void process(SignalBlock* outputs, SignalBlock* inputs, int sideChainCount) override;

protected:
    void apply(int index, float value, float normalised) override;
};
