#pragma once
// The swept two-line delay engine of the flangers, choruses and the delay
// vibrato: one delay line per output channel whose delay two LFOs a quarter
// cycle apart sweep, an input envelope that can push the depth, the LFO rate or
// the level, a filter in each line's read path (a fixed band, or a low-pass that
// follows the LFO) and feedback of the filtered output. It makes the delayed
// signal only; its owner mixes it with the dry signal.
//
// A plain record embedded by value. Every buffer is allocated at construction.
#include "DelayLine.h"
#include "EnginePair.h"
#include "FirstOrder.h"
#include "PhaseLfo.h"
#include "ProcessorControls.h"
#include "SignalBlock.h"

#include <cstdint>

struct ModulatedDelayVoice {
    static constexpr int32_t kLineLength = 16384;
    static constexpr float kStartDelay = 1600.0f; // samples, after construction and reset

    FirstOrder sideChain;         // 240 Hz high-pass of the envelope input
    FilteredDelayLine line0{kLineLength};
    FilteredDelayLine line1{kLineLength};
    PhaseLfo lfo[2];
    SmoothedControl baseDelay{4.0f, 4.0f}; // milliseconds
    SmoothedControl depth{0.0f, 0.0f};
    SmoothedControl mix{1.0f, 1.0f};
    SmoothedControl level{1.0f, 1.0f};
    float sampleRate = 1.0f;      // the owner's setup stores the real rate
    float lfo1Offset = 0.25f;     // start of LFO 1 in cycles
    float envelope = 0.0f;        // never below 1e-6 once a block ran
    float envelopeCoef = 0.0f;    // per block
    int32_t numInputs = 2;
    int32_t numOutputs = 2;
    int32_t inverseLaw = 0;       // 0: delay grows with the LFO, 1: delay / (1 + d m)
    int32_t sweep = 0;            // 1: the read filter is a low-pass following the LFO
    float envToDepth = 0.0f;
    float envToRate = 0.0f;
    float envToLevel = 0.0f;
    float lfoBaseRate = 1.0f;     // Hz
    float outputScaling = 0.0f;   // the voice scales its output only at exactly 1.0
    float polarity = 0.0f;        // below -0.001 the scaled output is inverted
    float sweepBase = 2300.0f;    // Hz
    float sweepRange = 0.0f;      // octaves per LFO unit
    float sweepDamping = 2.0f;
    float bandHighpass = 20.0f;   // rad/s
    float bandLowpass = 20000.0f; // rad/s
    int32_t destination = 0;      // envelope to 0 depth, 1 rate, 2 level
    float amount = 0.0f;          // -1 .. 1

    ModulatedDelayVoice();

    FilteredDelayLine& line(int i) { return i == 0 ? line0 : line1; }

    void setup(int inputs, int outputs, float rate);
    void reset();
    void setLfoShape(bool sine, int32_t law);
    void setRouting();
    void setLevelDb(float dB);
    void setNoteValue(float wholeNotes);
    void setSync(bool on);
    void setTempo(float bpm);
    void setFeedback(float c);
    // A low-pass read filter at 2^(range * lfo) * base Hz (never below 100 Hz).
    void setSweep(float baseHz, float octavesPerUnit, float damping);
    // A fixed band between bandHighpass and bandLowpass.
    void designBand();
    void process(SignalBlock* outputs, const SignalBlock* inputs, int linked);

    // The largest delay the lines can read without wrapping into new samples.
    float maxDelaySamples() const { return static_cast<float>(kLineLength - 2); }

private:
    void designBandFilter();
};

using ModulatedDelayVoicePair = EnginePair<ModulatedDelayVoice>;
