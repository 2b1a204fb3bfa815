/*
 * Sweeps a short delay with one LFO step per block and filters the delayed signal through a
 * four-lane cascade. apply and setup design the lanes in cascade 0 and copy them to cascade 1, so
 * both channels filter alike. process gives channel 0 the effect; channel 1 gets the same delay
 * and filtering when the channels are linked, or a plain copy of its input.
 */
#include "FilteredChorusProcessor.h"

#include "Biquad.h"
#include "SignalBlock.h"

#include <cmath>
#include <iterator>

namespace {

const ParamEntry kFilteredChorusParams[] = {
    {{1, 0.25f, 3.7f}, "Speed", "Hz"},
    {{0, 0.0f, 100.0f}, "Depth", "%"},
    {{0, 0.0f, 100.0f}, "Low", "%"},
    {{0, 0.0f, 100.0f}, "High", "%"},
    {{0, 0.0f, 100.0f}, "Effect", "%"},
    {{2, 0.0f, 18.0f}, "sync_speed", nullptr},
    {{2, 0.0f, 1.0f}, "sync_speed", nullptr},
};

void restart(ModulatedDelayLine& line)
{
    line.clear();
    line.modulatedDelay = 1600 * 4096;
}

} // namespace

FilteredChorusProcessor::FilteredChorusProcessor()
    : TableDspProcessor(kFilteredChorusParams, static_cast<int>(std::size(kFilteredChorusParams)), 2, 1)
{
    line0.feedback = line1.feedback = 0.0f;
    restart(line0);
    restart(line1);
    lfo.restartAt(0.0f);
    // Lane 3 is set before setup, which copies cascade 0 to cascade 1. The member sampleRate
    // starts at 0, so setup cannot return early here and does design the filters.
    cascade[0].setLanePass(3);
    setup(1, 1, 44100.0f);
}

void FilteredChorusProcessor::apply(int index, float value, float p)
{
    switch (index) {
    case 0:
        lfo.set(0, 0.3f * std::pow(20.8f, p), 0.5f);
        lfo.updateStep();
        break;
    case 1:
        // At full depth the centre is 5.6875 ms and the sweep 1.125 ms, so an LFO within -1..1
        // moves the delay between 4.5625 and 6.8125 ms.
        sweepDepth.target = 1000.0f * (0.00108333f * p + 4.1667e-5f);
        baseDelay.target = p < 0.5f ? 6.0f : 1000.0f * (0.006f - 0.0003125f * p);
        break;
    case 2:
        low = p;
        designLow();
        copyCoefficients(cascade[1], cascade[0]);
        break;
    case 3:
        high = p;
        designHigh();
        copyCoefficients(cascade[1], cascade[0]);
        break;
    case 4:
        effect.target = 1.26f * p;
        break;
    case 5:
        lfo.setSyncLength(syncNoteLength(value));
        break;
    case 6:
        lfo.setSyncOn(value > 0.5f);
        break;
    default:
        break;
    }
}

void FilteredChorusProcessor::designLow()
{
    Biquad section;
    section.sampleRate = sampleRate;
    // Low 0 to 1 moves the corner from 100 to 900 Hz in equal ratios, with 300 Hz at 0.5.
    section.setHighpass(100.0f * std::pow(9.0f, low), 1.25f);
    loadBiquadLane(cascade[0], 0, section);
}

void FilteredChorusProcessor::designHigh()
{
    Biquad section;
    section.sampleRate = sampleRate;
    section.setLowpass(1000.0f * std::pow(9.0f, high), 1.42f);
    // The same second-order low-pass in two lanes gives the fourth-order slope.
    loadBiquadLane(cascade[0], 1, section);
    loadBiquadLane(cascade[0], 2, section);
}

void FilteredChorusProcessor::setup(int inputs, int outputs, float rate)
{
    numInputs = inputs;
    numOutputs = outputs;
    if (rate == sampleRate)
        return;
    sampleRate = rate;
    lfo.setBlockRate(rate);
    designLow();
    designHigh();
    copyCoefficients(cascade[1], cascade[0]);
}

void FilteredChorusProcessor::setTempo(float bpm)
{
    lfo.setTempo(bpm);
}

void FilteredChorusProcessor::setPosition(double songPosition) { lfo.syncToPosition(songPosition); }

void FilteredChorusProcessor::reset()
{
    cascade[0].reset();
    cascade[1].reset();
    lfo.restartAt(0.0f);
    lfo.tick();
    restart(line0);
    restart(line1);
}

void FilteredChorusProcessor::process(SignalBlock* outputs, SignalBlock* inputs, int)
{
    const float depthNow = sweepDepth.step();
    const float baseNow = baseDelay.step();
    // Nothing here uses the result, but the smoothing has to advance once per block for the owner
    // that blends.
    effect.step();
    const float delayMs = baseNow + depthNow * lfo.tick();
    const float delay = sampleRate * delayMs * 0.001f;
    ModulatedDelayLine* lines[2] = {&line0, &line1};
    for (int i = 0; i < numOutputs && i < 2; ++i) {
        const int j = i < numInputs ? i : 0;
        if (i == 0 || channelLink) {
            lines[i]->process(outputs[i].data, inputs[j].data, delay);
            cascade[i].process(outputs[i].data);
        } else {
            blockCopy(outputs[i], inputs[j]);
        }
    }
}
