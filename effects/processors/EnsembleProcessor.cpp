/*
 * Runs one independent section per channel: the input is band-passed and fed to three swept delay
 * lines, and the summed taps are blended with the dry signal. Control changes go to both sections,
 * so the channels differ only in their input and in the LFO offset that process passes. LFOs,
 * delays and smoothed controls move once per block.
 */
#include "EnsembleProcessor.h"

#include <cmath>
#include <initializer_list>
#include <iterator>

namespace {

const ParamEntry kEnsembleParams[] = {
    {{0, 0.0f, 10.0f}, "Speed", nullptr},
    {{0, 0.0f, 100.0f}, "Depth", "%"},
    {{0, 0.0f, 100.0f}, "Mix", "%"},
};

// Start phases of the three LFOs, in cycles.
const float kLfoStarts[3] = {0.0f, 0.1f, 0.2f};

void restart(ModulatedDelayLine& line)
{
    line.clear();
    line.modulatedDelay = 1600 * 4096;
}

} // namespace

EnsembleSection::EnsembleSection()
{
    for (ModulatedDelayLine* l : {&line0, &line1, &line2}) {
        l->feedback = 0.0f;
        restart(*l);
    }
    for (int k = 0; k < 3; ++k) {
        lfo[k].restartAt(kLfoStarts[k]);
        lfo[k].tick();
    }
    sampleRate = 0.0f;
    setup(44100.0f);
}

void EnsembleSection::setup(float rate)
{
    sampleRate = rate;
    input.sampleRate = rate;
    // As 19351.64 is 18849 + 502.64 and 9474262 is close to their product, the denominator has
    // real poles near 3000 Hz and 80 Hz, the two edges of the band.
    input.setAnalog(0.0f, 18849.0f, 0.0f, 1.0f, 19351.64f, 9474262.0f);
    for (PhaseLfo& l : lfo)
        l.setBlockRate(rate);
    setRates();
}

void EnsembleSection::setRates()
{
    // Speed 0 to 1 takes the first LFO rate from about 1.0 to 10.1 and the second from 1.25 to
    // 12.5, in a constant ratio; the third only goes from 0.40 to 2.0.
    const float d = 0.2f * std::pow(10.0f, speed);
    lfo[0].set(3, 5.04f * d, 0.5f);
    lfo[1].set(3, 6.24f * d, 0.5f);
    lfo[2].set(3, 0.31f * 1.3f * std::pow(5.0f, speed), 0.5f);
    for (PhaseLfo& l : lfo)
        l.updateStep();
}

void EnsembleSection::reset()
{
    clearState(input);
    for (int k = 0; k < 3; ++k) {
        lfo[k].restartAt(kLfoStarts[k]);
        lfo[k].tick();
    }
    restart(line0);
    restart(line1);
    restart(line2);
}

void EnsembleSection::process(float* y, const float* x, float offset)
{
    input.processBlock(filtered.data, x);
    const float a = depth.step();
    const float l1 = lfo[0].tickAt(offset);
    const float l2 = lfo[1].tickAt(offset);
    const float l3 = lfo[2].tickAt(offset);
    // Adding 1 keeps the delay at or above 0.5 ms for an LFO within -1..1. At full depth this line
    // peaks at 2 * 0.32 * 2 ms + 0.5 ms = 1.78 ms, 78.5 samples at 44100 Hz. y also collects the
    // taps, so it must not overlap x, which the dry part still needs.
    line0.process(y, filtered.data, ((l1 + 1.0f) * a * 0.32f * 0.002f + 0.0005f) * sampleRate);
    line1.process(tap.data, filtered.data, ((l2 + 1.0f) * a * 0.5f * 0.002f + 0.0005f) * sampleRate);
    blockAccumulate(y, tap.data);
    line2.process(tap.data, filtered.data, ((l3 + 1.0f) * a * 0.26f * 0.002f + 0.0005f) * sampleRate);
    blockAccumulate(y, tap.data);
    const float m = mix.step();
    const float wet = 0.4f * m;
    const float dry = 1.0f - m;
    for (int i = 0; i < kSignalBlockSize; ++i)
        y[i] = wet * y[i] + dry * x[i];
}

EnsembleProcessor::EnsembleProcessor()
    : TableDspProcessor(kEnsembleParams, static_cast<int>(std::size(kEnsembleParams)), 2, 1)
{
}

void EnsembleProcessor::apply(int index, float, float p)
{
    for (EnsembleSection& s : section) {
        switch (index) {
        case 0:
            s.speed = p;
            s.setRates();
            break;
        case 1:
            s.depth.target = p;
            break;
        case 2:
            s.mix.target = p;
            break;
        default:
            break;
        }
    }
}

void EnsembleProcessor::setup(int inputs, int outputs, float rate)
{
    for (EnsembleSection& s : section)
        s.setup(rate);
    numInputs = inputs;
    numOutputs = outputs;
}

void EnsembleProcessor::reset()
{
    for (EnsembleSection& s : section)
        s.reset();
}

void EnsembleProcessor::process(SignalBlock* outputs, SignalBlock* inputs, int)
{
    section[0].process(outputs[0].data, inputs[0].data, 0.0f);
    if (numOutputs >= 2) {
        const SignalBlock& in = numInputs < 2 ? inputs[0] : inputs[1];
        section[1].process(outputs[1].data, in.data, channelLink ? 0.0f : 0.3f);
    }
}
