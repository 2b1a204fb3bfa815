/*
 * Computes one gain per sample from a high-passed, rectified detector signal and applies it to
 * both channels, in two modes that differ in how the gain state is stored and moved.
 * CompressorCore does the audio work; the two table processors choose its mode, thresholds and
 * filters and turn knob values into its coefficients. InputGainCompressorProcessor owns one of
 * them, scales the input into a work buffer and calls the core directly. Time coefficients depend
 * on the rate, so each setup derives them again from the stored times.
 */
#include "CompressorProcessors.h"

#include <algorithm>
#include <cmath>

namespace {

const ParamEntry kRatioParams[] = {
    {{0, 0.0f, 36.0f}, "Sustain", "dB"},
    {{1, 0.4f, 2.5f}, "Release", "sec"},
    {{0, 0.0f, 10.0f}, "Ratio", nullptr},
    {{0, -24.0f, 0.0f}, "Level", "dB"},
};

const ParamEntry kSustainParams[] = {
    {{0, 0.0f, 36.0f}, "Sustain", "dB"},
    {{1, 0.1f, 2.5f}, "Release", "sec"},
    {{0, -24.0f, 0.0f}, "Level", "dB"},
};

// The outer input gain: -12 .. +12 dB.
const ParamRange kInputGainRange = {0, -12.0f, 12.0f};

// What both modes share of a set-up: the rate goes to the core and its
// filters when it changed.
bool storeFormat(CompressorCore& core, int channels, float rate)
{
    // Set before the early return, so a change between mono and stereo is taken up at the same
    // rate.
    core.channelCount = channels;
    if (rate == core.sampleRate)
        return false;
    core.sampleRate = rate;
    for (int c = 0; c < 2; ++c) {
        core.tone[c].sampleRate = rate;
        core.detector[c].sampleRate = rate;
    }
    core.smoother.sampleRate = rate;
    return true;
}

// One sample through a first-order section.
inline float filterSample(FirstOrder& f, float x)
{
    // The feedback term is added, so a1 carries the sign of the pole itself: a pole at 0.9 has a1
    // = 0.9.
    const float y = f.b0 * x + f.b1 * f.x1 + f.a1 * f.y1;
    f.x1 = x;
    f.y1 = y;
    return y;
}

// Copies the coefficients alone, so the second channel keeps its own x1 and y1.
void copyDetector(CompressorCore& core)
{
    core.detector[1].b0 = core.detector[0].b0;
    core.detector[1].b1 = core.detector[0].b1;
    core.detector[1].a1 = core.detector[0].a1;
}

} // namespace

void CompressorCore::reset()
{
    inputGain.current = inputGain.target;
    outputLevel.current = outputLevel.target;
    for (int c = 0; c < 2; ++c) {
        clearState(tone[c]);
        clearState(detector[c]);
    }
    clearState(smoother);
    // Both values mean unity gain: 1 as a linear factor, 0 as a reduction in nepers.
    gain = mode == kSustain ? 1.0f : 0.0f;
}

void CompressorCore::process(SignalBlock* outputs, const SignalBlock* inputs, int sideChainCount)
{
    const bool stereo = channelCount > 1;
    // With a side chain in stereo, both inputs[2] and inputs[3] are read, so the caller must fill
    // both.
    const SignalBlock* detect = sideChainCount > 0 ? inputs + 2 : inputs;
    float g = gain;
    for (int i = 0; i < kSignalBlockSize; ++i) {
        const float e = inputGain.step();
        float h = std::fabs(filterSample(detector[0], detect[0].data[i]));
        // The two channels are averaged after rectifying, so opposite phases do not cancel, and
        // one shared gain keeps the stereo balance.
        if (stereo)
            h = (h + std::fabs(filterSample(detector[1], detect[1].data[i]))) * 0.5f;
        if (mode == kSustain) {
            const float G = e * g;
            outputs[0].data[i] = G * inputs[0].data[i];
            if (stereo)
                outputs[1].data[i] = G * inputs[1].data[i];
            // The detector signal is scaled by the gain in force, so the threshold applies to the
            // level after input gain and compression.
            const float level = h * G;
            // Above the threshold the goal shrinks by a fixed factor per sample; below it the goal
            // closes the gap to 1 by releaseCoef, so the gain recovers to unity and no further.
            const float t = level > threshold ? g * attackCoef : g * releaseCoef + (1.0f - releaseCoef);
            // g itself serves as the smoother's last output, which is why x1 is kept up to date
            // here and y1 is written once after the loop.
            g = smoother.b0 * t + smoother.b1 * smoother.x1 + smoother.a1 * g;
            smoother.x1 = t;
        } else {
            const float G = std::exp(-g) * e;
            outputs[0].data[i] = G * inputs[0].data[i];
            if (stereo)
                outputs[1].data[i] = G * inputs[1].data[i];
            const float level = h * G;
            // ratioFactor is negative, so g heads for k * (level - threshold) with k =
            // -ratioFactor. With k = 3, a threshold of 0.3548 and a level of 0.5848, the goal is
            // 0.69 nepers, a gain of about 0.5.
            const float o = -g - (level - threshold) * ratioFactor;
            // When g is at or above its goal, it decays towards 0 rather than towards the goal, at
            // the release rate; otherwise it closes part of the gap at the attack rate.
            if (o <= 0.0f)
                g *= releaseCoef;
            else
                g += o * (1.0f - attackCoef);
        }
    }
    // The release multiplies g down without end during quiet input; the floor keeps it out of the
    // denormal range and has no audible effect on the gain.
    if (mode == kRatio && g < 1e-6f)
        g = 1e-6f;
    gain = g;
    smoother.y1 = g;

    const int channels = stereo ? 2 : 1;
    // The tone filter and the output level come after the gain loop, so neither affects how much
    // is compressed.
    for (int c = 0; c < channels; ++c)
        tone[c].processInPlace(outputs[c].data);
    for (int i = 0; i < kSignalBlockSize; ++i) {
        // Stepped once per sample outside the channel loop, so both channels get the same ramp.
        const float level = outputLevel.step();
        for (int c = 0; c < channels; ++c)
            outputs[c].data[i] *= level;
    }
}

// --- mode 0 ----------------------------------------------------------------

RatioCompressorProcessor::RatioCompressorProcessor() : TableDspProcessor(kRatioParams, 4, 6, 0)
{
    core.mode = CompressorCore::kRatio;
}

void RatioCompressorProcessor::setup(int numInputs, int, float rate)
{
    storeFormat(core, numInputs, rate);
    // The linear value of -9 dB: 10^(-9/20) = 0.3548.
    core.threshold = 0.3548f;
    core.thresholdDb = -9.0f;
    // The gap to the goal shrinks to 1 % in attackTime: 0.02 s at 44100 Hz is 882 samples, about
    // 0.9948 per sample.
    core.attackCoef = std::pow(10.0f, -2.0f / (rate * attackTime));
    // The release time in force, at the new rate.
    if (releaseTime > 0.0f)
        core.releaseCoef = std::pow(2.718f, -1.0f / (releaseTime * rate));
    core.smoother.setCutoff(3.14f / attackTime);
    core.detector[0].setHighpass(200.0f);
    copyDetector(core);
    for (Biquad& t : core.tone)
        t.setPoleZeroPair(100.0f, 0.85f, 18000.0f, 0.85f);
    core.gain = 1e-6f;
}

void RatioCompressorProcessor::apply(int index, float value, float p)
{
    switch (index) {
    case 0:
        core.inputGain.target = decibelsToGain(value);
        break;
    case 1:
        releaseTime = value;
        // Here g falls to about 37 % in the release time, while the sustain mode closes its gap to
        // 1 % in that time, so equal settings release more slowly here.
        core.releaseCoef = std::pow(2.718f, -1.0f / (value * core.sampleRate));
        break;
    case 2:
        // p from 0 to 1 gives -1 to -5; the core's default of -3 matches p = 0.5.
        core.ratioFactor = -4.0f * p - 1.0f;
        break;
    default:
        core.outputLevel.target = decibelsToGain(value);
        break;
    }
}

void RatioCompressorProcessor::process(SignalBlock* outputs, SignalBlock* inputs, int sideChainCount)
{
    core.process(outputs, inputs, sideChainCount);
}

// --- mode 1 ----------------------------------------------------------------

SustainCompressorProcessor::SustainCompressorProcessor() : TableDspProcessor(kSustainParams, 3, 6, 0)
{
    core.mode = CompressorCore::kSustain;
}

void SustainCompressorProcessor::setup(int numInputs, int, float rate)
{
    storeFormat(core, numInputs, rate);
    core.threshold = 0.398f;
    core.thresholdDb = -8.0f;
    // The gain goal drops to 1 % in 2 ms, about 0.949 per sample at 44100 Hz.
    core.attackCoef = std::pow(10.0f, -2.0f / (rate * 0.002f));
    // Until a release time is set, releaseCoef stays 0, which makes the goal jump to 1 as soon as
    // the level drops to the threshold; the test also avoids a division by zero.
    if (releaseTime > 0.0f)
        core.releaseCoef = std::pow(10.0f, -2.0f / (releaseTime * rate));
    core.smoother.setCutoff(1570.0f);
    core.detector[0].setHighpass(300.0f);
    copyDetector(core);
    // A 70 Hz high-pass times a 12 kHz low-pass.
    for (Biquad& t : core.tone)
        t.setFromFirstOrderPair(1.0f, 0.0f, 1.0f, 439.81f, 0.0f, 75396.0f, 1.0f, 75396.0f);
    core.gain = 1.0f;
}

void SustainCompressorProcessor::apply(int index, float value, float)
{
    switch (index) {
    case 0:
        core.inputGain.target = decibelsToGain(value);
        break;
    case 1:
        releaseTime = value;
        core.releaseCoef = std::pow(10.0f, -2.0f / (value * core.sampleRate));
        break;
    default:
        core.outputLevel.target = decibelsToGain(value);
        break;
    }
}

void SustainCompressorProcessor::process(SignalBlock* outputs, SignalBlock* inputs, int)
{
    // Passing 0 makes the detector follow the main input whatever side chains are connected.
    core.process(outputs, inputs, 0);
}

// --- the outer processor ---------------------------------------------------

InputGainCompressorProcessor::InputGainCompressorProcessor(bool ratio) : isRatio(ratio)
{
    if (ratio) {
        auto r = std::make_unique<RatioCompressorProcessor>();
        // The address must be taken before the move empties r. The object itself stays where it
        // is, so the pointer is valid as long as inner holds it.
        core = &r->core;
        inner = std::move(r);
    } else {
        auto s = std::make_unique<SustainCompressorProcessor>();
        core = &s->core;
        inner = std::move(s);
    }
    inner->setup(2, 2, 44100.0f);
}

InputGainCompressorProcessor::~InputGainCompressorProcessor() = default;

void InputGainCompressorProcessor::reset()
{
    inputGain.current = inputGain.target;
    inner->reset();
}

void InputGainCompressorProcessor::setup(int numInputs, int numOutputs, float rate)
{
    channelCount = numInputs;
    inner->setup(numInputs, numOutputs, rate);
}

int InputGainCompressorProcessor::describe(ProcessorInfo& info) { return inner->describe(info); }

float InputGainCompressorProcessor::setNormalized(int index, int queryOnly, float x)
{
    // The one index handled here lies just past the inner table; the others go to the inner
    // processor unchanged.
    if (index != inputGainIndex())
        return inner->setNormalized(index, queryOnly, x);
    const float dB = kInputGainRange.toValue(x);
    // A query converts without touching the gain; otherwise setValue stores it, so the target is
    // set in one place.
    if (!queryOnly)
        setValue(index, 0, dB);
    return dB;
}

float InputGainCompressorProcessor::setValue(int index, int queryOnly, float value)
{
    if (index != inputGainIndex())
        return inner->setValue(index, queryOnly, value);
    const float normalised = kInputGainRange.toNormalized(value);
    if (!queryOnly)
        inputGain.target = decibelsToGain(value);
    return normalised;
}

void InputGainCompressorProcessor::process(SignalBlock* outputs, SignalBlock* inputs, int sideChainCount)
{
    // One step per block, so the gain is constant within a block, unlike the core's own input
    // gain.
    const float g = inputGain.step();
    const int channels = channelCount > 1 ? 2 : 1;
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < kSignalBlockSize; ++i)
            work[c].data[i] = inputs[c].data[i] * g;
    int sideChains = 0;
    // The side chain is copied without the input gain, so that knob changes the signal being
    // compressed but not the raw key signal. The sustain member ignores side chains.
    if (isRatio && sideChainCount > 0) {
        // A single side-chain input serves both detector channels.
        blockCopy(work[2], inputs[2]);
        blockCopy(work[3], inputs[sideChainCount > 1 ? 3 : 2]);
        sideChains = sideChainCount;
    }
    core->process(outputs, work, sideChains);
}
