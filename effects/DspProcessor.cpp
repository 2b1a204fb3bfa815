/*
 * Gives the optional calls of a processor do-nothing defaults, so that a concrete processor
 * overrides just what it supports. It also holds the shared behaviour: the on/off state and the
 * final blend of wet and dry blocks.
 */
#include "DspProcessor.h"

#include "EffectUnit.h"
#include "SignalBlock.h"

DspProcessor::~DspProcessor() = default;

void DspProcessor::setup(int, int, float) {}
int DspProcessor::describe(ProcessorInfo&) { return 0; }
float DspProcessor::setValue(int, int, float) { return -1.0f; }
void DspProcessor::loadImpulse(int, float*, int) {}
void DspProcessor::reserved8() {}
int DspProcessor::reserved9() { return 0; }
void DspProcessor::setPosition(double) {}
void DspProcessor::setTempo(float) {}
void DspProcessor::update() {}
float DspProcessor::getMeter(int) { return 0.0f; }
float DspProcessor::getGroupMeter(int, int, int) { return 0.0f; }
void DspProcessor::reserved16() {}

void DspProcessor::setActive(int state)
{
    if (state == active)
        return;
    active = state;
    // Other states are just stored; old delay and filter contents stay until the next change to 1
    // clears them.
    if (state == 1)
        reset();
}

void DspProcessor::setChannelLink(int link) { channelLink = link; }
float DspProcessor::reserved19() { return 0.0f; }
void DspProcessor::reserved20() {}
void DspProcessor::reserved21() {}
void DspProcessor::idle(int) {}

void DspProcessor::mixDryWet(SignalBlock* outputs, const SignalBlock* dry, int apply, int linear,
                             float amount, float scale)
{
    if (insertUnit) {
        float* wet[2] = {outputs[0].data, outputs[1].data};
        insertUnit->processChannels(wet, wet, kSignalBlockSize);
    }
    if (!apply)
        return;
    // With amount 50 and scale 100, x is 0.5: linear gives gains 0.5 and 0.5, the curve gives 0.75
    // and 0.75. The linear branch does not clamp x.
    const float x = amount / scale;
    float wetGain, dryGain;
    if (linear) {
        wetGain = x;
        dryGain = 1.0f - x;
    } else {
        const float c = x < 0.0f ? 0.0f : (x > 1.0f ? 1.0f : x);
        wetGain = 1.0f - (1.0f - c) * (1.0f - c);
        dryGain = 1.0f - c * c;
    }
    for (int ch = 0; ch < 2; ++ch) {
        float* out = outputs[ch].data;
        const float* in = dry[ch].data;
        for (int i = 0; i < kSignalBlockSize; ++i)
            out[i] = out[i] * wetGain + in[i] * dryGain;
    }
}
