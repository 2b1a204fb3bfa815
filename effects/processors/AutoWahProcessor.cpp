/*
 * Builds one pedal position per block by adding the smoothed knob, an LFO and an envelope of the
 * input, and lets peakAt turn it into the settings of a peaking filter that both channels share.
 * WahModulator holds the LFO and the envelope; each call of its next moves both on by one block,
 * so process calls it once, before the channel loop. The envelope coefficient and the filters
 * depend on the sample rate, which setup passes on when it changes.
 */
#include "AutoWahProcessor.h"

#include <algorithm>
#include <cmath>

namespace {

const ParamEntry kWahParams[] = {
    {{0, 0.0f, 10.0f}, "Filter", nullptr},
    {{1, 0.3f, 22.2f}, "Speed", "Hz"},
    {{0, 0.0f, 100.0f}, "Depth", "%"},
    {{0, 0.0f, 100.0f}, "Sensitivity", "%"},
    {{1, 0.06f, 1.5f}, "Release", "Sec"},
    {{2, 0.0f, 1.0f}, "Polarity", nullptr},
    {{2, 0.0f, 18.0f}, "sync_speed", nullptr},
    {{2, 0.0f, 1.0f}, "sync_enable", nullptr},
};

} // namespace

WahModulator::WahModulator()
{
    lfo.restartAt(0.0f);
    setRate(44100.0f);
}

void WahModulator::setRate(float rate)
{
    sampleRate = rate;
    lfo.setBlockRate(rate);
    setRelease(release);
    highpass.sampleRate = rate;
    highpass.setHighpass(400.0f);
}

void WahModulator::setRelease(float seconds)
{
    // Kept so that setRate can work out the coefficient again at a new rate.
    release = seconds;
    // The envelope falls to 1 % in the given time, counted in blocks of 32 samples: 0.4 s at 44100
    // Hz is 551 blocks, which gives about 0.9917 per block.
    releaseCoef = std::pow(0.01f, 32.0f / (seconds * sampleRate));
}

void WahModulator::reset()
{
    envelope = 0.0f;
    clearState(highpass);
    lfo.restartAt(0.0f);
    lfo.tick();
}

float WahModulator::next(const float* input)
{
    highpass.processBlock(scratch.data, input);
    const float rms = std::sqrt(blockEnergy(scratch.data) / 32.0f);
    // One coefficient serves rise and fall, so a long release also slows the response to a louder
    // input.
    envelope = envelope * releaseCoef + rms * (1.0f - releaseCoef);
    const float s = sensitivity.step();
    const float v = lfo.tick();
    // An LFO value of -1 adds nothing and 1 adds the full depth, so the LFO pushes the pedal
    // upwards from the knob; the envelope pushes up or down by polarity.
    return (v + 1.0f) * depth * 0.5f + s * envelope * polarity * 50.0f;
}

// sampleRate starts at 0, so this call gets past the equal-rate return in setup and designs the
// filters.
AutoWahProcessor::AutoWahProcessor() : TableDspProcessor(kWahParams, 8, 5, 0) { setup(2, 2, 44100.0f); }

void AutoWahProcessor::peakAt(float p, float& gainDb, float& freq, float& q, float& outputGain)
{
    // Each curve is an exponential scaled to fixed end points. From p = 0 to 1 the gain goes from
    // 39 to 26 dB, the frequency from 425 to 2140 Hz, q from 9 to 2.3 and the output gain from
    // 0.119 to 0.56. Halfway the frequency is just 627 Hz, so most of the sweep lies in the upper
    // half.
    const float g1 = std::pow(80.0f, p) - 1.0f;
    const float g2 = std::pow(56.0f, p);
    const float g3 = std::pow(10.0f, p);
    gainDb = -13.0f * g1 / 79.0f + 39.0f;
    freq = (g2 - 1.0f) * 1715.0f / 55.0f + 425.0f;
    q = (g3 - 1.0f) * -6.7f / 9.0f + 9.0f;
    outputGain = (g1 * 0.63f / 79.0f + 0.17f) * 0.7f;
}

void AutoWahProcessor::apply(int index, float value, float normalised)
{
    switch (index) {
    case 0:
        pedal.target = normalised;
        break;
    case 1:
        modulator.lfo.set(0, value, 0.5f);
        modulator.lfo.updateStep();
        break;
    case 2:
        modulator.depth = normalised;
        break;
    case 3:
        modulator.sensitivity.target = normalised;
        break;
    case 4:
        modulator.setRelease(value);
        break;
    case 5:
        modulator.polarity = value < 0.5f ? 1.0f : -1.0f;
        break;
    case 6:
        modulator.lfo.setSyncLength(syncNoteLength(value));
        break;
    case 7:
        modulator.lfo.setSyncOn(value > 0.5f);
        break;
    default:
        break;
    }
}

void AutoWahProcessor::setup(int numInputs, int, float rate)
{
    // Stored before the early return, so a new channel count takes effect at an unchanged rate
    // too.
    channels = numInputs;
    if (rate == sampleRate)
        return;
    sampleRate = rate;
    peak[0].sampleRate = peak[1].sampleRate = rate;
    bite[0].sampleRate = rate;
    bite[0].setHighpass(300.0f);
    bite[1] = bite[0];
    modulator.setRate(rate);
}

void AutoWahProcessor::setPosition(double songPosition) { modulator.lfo.syncToPosition(songPosition); }

void AutoWahProcessor::setTempo(float bpm) { modulator.lfo.setTempo(bpm); }

void AutoWahProcessor::reset()
{
    for (int ch = 0; ch < 2; ++ch) {
        clearState(peak[ch]);
        clearState(bite[ch]);
    }
    modulator.reset();
}

void AutoWahProcessor::process(SignalBlock* outputs, SignalBlock* inputs, int)
{
    const float f = pedal.step();
    const float m = modulator.next(inputs[0].data);
    // The envelope term can push the sum past either end, and the curves in peakAt are meant for
    // 0..1.
    const float p = std::min(1.0f, std::max(0.0f, f + m));
    lastPosition = p;
    float gainDb, freq, q, outputGain;
    peakAt(p, gainDb, freq, q, outputGain);
    peak[0].setPeak(gainDb, freq, q);
    copyCoefficients(peak[1], peak[0]);
    for (int ch = 0; ch < channels && ch < 2; ++ch) {
        float* out = outputs[ch].data;
        peak[ch].processBlock(out, inputs[ch].data);
        blockScale(out, outputGain);
        // Squaring makes the signal non-negative and so adds an offset; the high-pass removes it
        // before a tenth is mixed back.
        blockMultiply(scratch.data, out, out);
        bite[ch].processInPlace(scratch.data);
        blockAccumulateScaled(out, scratch.data, 0.1f);
    }
}
