/*
 * Runs up to two channels through swept, filtered delay lines, with an input envelope that can act
 * on depth, rate or level. The setters store targets and derived gains; process uses them once per
 * block in a fixed order: envelope, smoothed controls, LFOs, then each channel's filter, delay and
 * optional gain. The sweep flag chooses between a low-pass redesigned from the LFO each block and
 * a fixed band.
 */
#include "ModulatedDelayVoice.h"

#include "Biquad.h"

#include <algorithm>
#include <cmath>

namespace {

void restartLine(FilteredDelayLine& line)
{
    line.clear();
    line.modulatedDelay = static_cast<int32_t>(ModulatedDelayVoice::kStartDelay * 4096.0f);
    clearState(line.loopFilter);
}

} // namespace

ModulatedDelayVoice::ModulatedDelayVoice()
{
    for (int i = 0; i < 2; ++i) {
        FilteredDelayLine& l = line(i);
        l.feedback = 0.0f;
        restartLine(l);
    }
    lfo[0].restartAt(0.0f);
    lfo[1].restartAt(lfo1Offset);
    lfo[0].tick();
    lfo[1].tick();
    sideChain.setHighpass(240.0f);
    // A factor per 32-sample block that compounds to 0.01 over half a second: about 689 blocks of
    // 0.9933 at 44100 Hz.
    envelopeCoef = std::pow(0.01f, 32.0f / (0.5f * 44100.0f));
}

void ModulatedDelayVoice::setup(int inputs, int outputs, float rate)
{
    numInputs = inputs;
    numOutputs = outputs;
    if (rate == sampleRate)
        return;
    sampleRate = rate;
    for (PhaseLfo& l : lfo)
        l.setBlockRate(rate);
    line0.loopFilter.sampleRate = rate;
    line1.loopFilter.sampleRate = rate;
    // process redesigns a swept filter each block anyway, so only the fixed band has to follow the
    // new rate here.
    if (!sweep)
        designBandFilter();
    envelopeCoef = std::pow(0.01f, 32.0f / (0.5f * rate));
    sideChain.sampleRate = rate;
    sideChain.setHighpass(240.0f);
}

void ModulatedDelayVoice::reset()
{
    lfo[0].restartAt(0.0f);
    lfo[1].restartAt(lfo1Offset);
    lfo[0].tick();
    lfo[1].tick();
    restartLine(line0);
    restartLine(line1);
    clearState(sideChain);
    envelope = 0.0f;
}

void ModulatedDelayVoice::setLfoShape(bool sine, int32_t law)
{
    lfo[0].waveform = lfo[1].waveform = sine ? 3 : 0;
    inverseLaw = law;
}

void ModulatedDelayVoice::setRouting()
{
    // At most one of the three is non-zero. An amount of 0.5 on destination 0 gives envToDepth
    // 1.5; a destination outside 0..2 turns all three off.
    envToDepth = destination == 0 ? 3.0f * amount : 0.0f;
    envToRate = destination == 1 ? 3.0f * amount : 0.0f;
    envToLevel = destination == 2 ? amount : 0.0f;
}

void ModulatedDelayVoice::setLevelDb(float dB) { level.target = decibelsToGain(dB); }

void ModulatedDelayVoice::setNoteValue(float wholeNotes)
{
    for (PhaseLfo& l : lfo)
        l.setSyncLength(wholeNotes);
}

void ModulatedDelayVoice::setSync(bool on)
{
    for (PhaseLfo& l : lfo)
        l.setSyncOn(on);
}

void ModulatedDelayVoice::setTempo(float bpm)
{
    for (PhaseLfo& l : lfo)
        l.setTempo(bpm);
}

void ModulatedDelayVoice::setFeedback(float c)
{
    line0.feedback = c;
    line1.feedback = c;
}

void ModulatedDelayVoice::setSweep(float baseHz, float octavesPerUnit, float damping)
{
    sweep = 1;
    sweepBase = baseHz;
    sweepRange = octavesPerUnit;
    sweepDamping = damping;
}

void ModulatedDelayVoice::designBand()
{
    // Callers set bandLowpass and bandHighpass first, since the design reads them.
    sweep = 0;
    designBandFilter();
}

void ModulatedDelayVoice::designBandFilter()
{
    Biquad& f = line0.loopFilter;
    f.setFromFirstOrderPair(0.0f, bandLowpass, 1.0f, bandLowpass, 1.0f, 0.0f, 1.0f, bandHighpass);
    copyCoefficients(line1.loopFilter, f);
}

void ModulatedDelayVoice::process(SignalBlock* outputs, const SignalBlock* inputs, int linked)
{
    // The envelope of the high-passed input, in output block 0 until the line
    // of channel 0 overwrites it.
    followInputLevel(sideChain, outputs[0].data, inputs, numInputs, 0.6f, envelopeCoef, envelope);

    const float mixNow = mix.step();
    const float levelNow = level.step();
    const float delaySeconds = baseDelay.step() * 0.001f;
    const float depthNow = depth.step();

    const float rate = (envToRate * envelope + 1.0f) * lfoBaseRate;
    for (PhaseLfo& l : lfo) {
        l.rate = rate;
        l.updateStep();
    }
    // Both LFOs advance even when linked, so their phase offset survives.
    const float values[2] = {lfo[0].tick(), lfo[1].tick()};
    const float d = std::min(1.0f, envToDepth * envelope + depthNow);
    const float base = sampleRate * delaySeconds;
    const float longest = maxDelaySamples();

    for (int i = 0; i < numOutputs && i < 2; ++i) {
        const float m = linked ? values[0] : values[i];
        FilteredDelayLine& l = line(i);
        if (sweep) {
            const float f = std::max(100.0f, std::exp2(sweepRange * m) * sweepBase);
            l.loopFilter.setLowpass(f, sweepDamping);
        }
        // Both laws are kept inside the line: the inverse one grows without
        // bound as d * m approaches -1.
        float delay;
        if (inverseLaw) {
            // Comparing before dividing sends a zero or negative denominator to the longest delay.
            // With a base of 176.4 samples, d * m = 0.6 gives 110.25 and -0.6 gives 441.
            const float denominator = 1.0f + d * m;
            delay = denominator * longest > base ? base / denominator : longest;
        } else {
            delay = base * (1.25f + d * m);
        }
        // The linear law has no upper limit of its own, and a negative envelope amount can push it
        // below zero: d = -3 with m = 1 gives -1.75 * base, which becomes 0.
        delay = std::min(std::max(delay, 0.0f), longest);
        const int j = i < numInputs ? i : 0;
        l.process(outputs[i].data, inputs[j].data, delay);
        if (outputScaling == 1.0f) {
            // The magnitude is the same either way; a negative polarity inverts the delayed
            // signal.
            const float gain = polarity > -0.001f ? (envToLevel * envelope + mixNow) * levelNow
                                                  : (-mixNow - envToLevel * envelope) * levelNow;
            blockScale(outputs[i].data, gain);
        }
    }
}
