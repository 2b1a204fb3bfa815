#pragma once
// The kernel of every modelled effect sound: one block of 32 samples per channel
// in, one block per channel out, its controls exposed as parameters by index.
// Processors are owned and driven by a DspProcessorHost; units never call the
// block operation themselves.
#include "ParamRange.h"

#include <cstdint>

class EffectUnit;
struct SignalBlock;

// One entry of a processor's constant parameter table; parameter i is entry i.
struct ParamEntry {
    ParamRange range;
    const char* name;  // "Speed"
    const char* unit;  // "Hz", "%", or null for none
};

// What describe fills. The caller sets flag 0, latency 0 and footprint 16384
// (the defaults here) and leaves the rest to the processor.
struct ProcessorInfo {
    const ParamEntry* params = nullptr;
    int32_t paramCount = 0;
    int32_t tag = 0;         // a category figure; nothing reads it
    uint8_t flag = 0;        // nothing reads it
    int32_t latency = 0;     // samples of delay the processor adds
    int32_t footprint = 16384;
};

class DspProcessor {
public:
    DspProcessor() = default;
    virtual ~DspProcessor();

    DspProcessor(const DspProcessor&) = delete;
    DspProcessor& operator=(const DspProcessor&) = delete;

    // Clears delay lines, filter states and smoothers.
    virtual void reset() = 0;
    virtual void setup(int numInputs, int numOutputs, float sampleRate);
    // Non-zero when the record was filled; the base fills nothing.
    virtual int describe(ProcessorInfo& info);
    // Converts normalised value through the parameter's range and returns the
    // real value; unless queryOnly, applies it.
    virtual float setNormalized(int index, int queryOnly, float value) = 0;
    // Clamps the real value into the range, returns its normalised position;
    // unless queryOnly, applies it. The base has no parameters: -1.
    virtual float setValue(int index, int queryOnly, float value);
    // An impulse response for a convolving processor (which 0 in use).
    virtual void loadImpulse(int which, float* frames, int frameCount);
    virtual void reserved8();
    virtual int reserved9();
    // Re-phases tempo-synced modulators to the song position.
    virtual void setPosition(double songPosition);
    virtual void setTempo(float bpm);
    // Finishes a rebuild prepared earlier, if one is pending.
    virtual void update();
    // One block: output channel j is outputs[j], input channel j is inputs[j];
    // the main inputs first, then sideChainCount side-chain inputs.
    virtual void process(SignalBlock* outputs, SignalBlock* inputs, int sideChainCount) = 0;
    // A display reading (reading may reset a peak hold); the base answers 0.
    virtual float getMeter(int index);
    virtual float getGroupMeter(int group, int reserved, int index);
    virtual void reserved16();
    // Stores a changed state; turning on resets the processor.
    virtual void setActive(int state);
    virtual void setChannelLink(int link);
    virtual float reserved19();
    virtual void reserved20();
    virtual void reserved21();
    // Lets meters decay over sampleCount samples while nothing is processed.
    virtual void idle(int sampleCount);

    // Blends outputs 0 and 1 with the dry blocks. The insert unit (when set)
    // first works in place on the wet blocks. With apply, x = amount / scale:
    // linear gives wet x and dry 1 - x; otherwise x is clamped to 0..1 and the
    // gains are 1 - (1 - x)^2 and 1 - x^2.
    void mixDryWet(SignalBlock* outputs, const SignalBlock* dry, int apply, int linear, float amount,
                   float scale);

    int32_t active = 1;
    // Non-zero: every channel follows the first channel's modulation.
    int32_t channelLink = 0;
    // Runs on the wet signal in mixDryWet; not owned.
    EffectUnit* insertUnit = nullptr;
};
