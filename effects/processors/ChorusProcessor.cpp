/*
 * Sweeps one delay line per output with its own LFO, filters the result and blends it with the dry
 * input. The LFOs give one value per block, which process turns into a delay in samples; the line,
 * the four-lane cascade and the band-pass then work in place on the output. Rate, sync and tempo
 * changes go to both LFOs alike, so their phase offset, set in reset, is kept. setup has to run
 * before process, since the constructor designs no filters and leaves sampleRate at 0.
 */
#include "ChorusProcessor.h"

#include "SignalBlock.h"

#include <initializer_list>
#include <iterator>

namespace {

const ParamEntry kChorusParams[] = {
    {{1, 0.25f, 3.7f}, "Speed", "Hz"},
    {{0, 0.0f, 100.0f}, "Depth", "%"},
    {{0, 0.0f, 100.0f}, "Effect", "%"},
    {{2, 0.0f, 18.0f}, "sync_speed", nullptr},
    {{2, 0.0f, 1.0f}, "sync_speed", nullptr},
};

constexpr int32_t kStartDelayFixed = 1600 * 4096;
// 0.3 cycle after the start phase 0x80008000.
constexpr int32_t kSecondStartPhase = static_cast<int32_t>(0xCCCD0040u);

void restart(ModulatedDelayLine& line)
{
    line.clear();
    line.modulatedDelay = kStartDelayFixed;
}

} // namespace

ChorusProcessor::ChorusProcessor() : TableDspProcessor(kChorusParams, static_cast<int>(std::size(kChorusParams)), 2, 1)
{
    for (ModulatedDelayLine* l : {&line0, &line1}) {
        l->feedback = 0.0f;
        restart(*l);
    }
    for (PhaseLfo& l : lfo) {
        l.setBlockRate(44100.0f);
        l.tick();
    }
}

void ChorusProcessor::apply(int index, float value, float normalised)
{
    switch (index) {
    case 0: {
        // One slope of the triangle lasts c0 seconds, the other c1.
        const float c0 = 1.0f / (6.8f * normalised + 0.33333f);
        const float c1 = 1.0f / (6.7f * normalised + 1.0f);
        for (PhaseLfo& l : lfo) {
            // At normalised 0 the slopes last 3 s and 1 s, giving 0.25 Hz with 75 % of the cycle
            // in the first slope; at 1 they last 0.140 s and 0.130 s, giving 3.7 Hz and 52 %. The
            // triangle thus gets more even as it speeds up.
            l.set(5, 1.0f / (c0 + c1), c0 / (c0 + c1));
            l.updateStep();
        }
        break;
    }
    case 1:
        // Maps 0..1 to 0.01..0.99, so the sweep never stops entirely at the lowest setting.
        depthControl = 0.98f * normalised + 0.01f;
        depth.target = depthControl;
        break;
    case 2:
        effect.target = normalised;
        break;
    case 3:
        for (PhaseLfo& l : lfo)
            l.setSyncLength(syncNoteLength(value));
        break;
    case 4:
        for (PhaseLfo& l : lfo)
            l.setSyncOn(value > 0.5f);
        break;
    default:
        break;
    }
}

void ChorusProcessor::setup(int inputs, int outputs, float rate)
{
    numInputs = inputs;
    numOutputs = outputs;
    // The counts above are stored even when the rate is unchanged. sampleRate starts at 0, so a
    // first set-up at 44100 still goes on to design the filters.
    if (rate == sampleRate)
        return;
    sampleRate = rate;
    for (PhaseLfo& l : lfo)
        l.setBlockRate(rate);
    designFilters();
}

void ChorusProcessor::designFilters()
{
    Biquad section;
    section.sampleRate = sampleRate;
    section.setPeak(1.5f, 830.0f, 1.0f);
    loadBiquadLane(cascade[0], 0, section);
    // Low-pass sections w0^2 / (s^2 + b s + w0^2) at about 9565, 7510 and 4619 Hz.
    const float lowpass[3][2] = {{3.6115e9f, 12972.0f}, {2.2268e9f, 35439.0f}, {8.4216e8f, 48410.0f}};
    for (int k = 0; k < 3; ++k) {
        section.setAnalog(0.0f, 0.0f, lowpass[k][0], 1.0f, lowpass[k][1], lowpass[k][0]);
        loadBiquadLane(cascade[0], k + 1, section);
    }
    // A band-pass with its corners at about 12 Hz and 2800 Hz, given as the analog coefficients of
    // s^2, s and 1, numerator first.
    section.setAnalog(0.0f, 17592.4f, 0.0f, 1.0f, 17667.797f, 1326396.5f);
    for (int ch = 0; ch < 2; ++ch) {
        Biquad& b = bandpass[ch];
        b.sampleRate = sampleRate;
        copyCoefficients(b, section);
    }
    // Has to follow the loading of all four lanes, as it hands the finished cascade to the second
    // channel.
    copyCoefficients(cascade[1], cascade[0]);
}

void ChorusProcessor::setPosition(double songPosition)
{
    for (PhaseLfo& l : lfo)
        l.syncToPosition(songPosition);
}

void ChorusProcessor::setTempo(float bpm)
{
    for (PhaseLfo& l : lfo)
        l.setTempo(bpm);
}

void ChorusProcessor::reset()
{
    for (int ch = 0; ch < 2; ++ch) {
        clearState(bandpass[ch]);
        cascade[ch].reset();
    }
    lfo[0].startPhase = 0.0f;
    lfo[0].phase = kLfoStartPhase;
    lfo[0].tick();
    // The same offset is given twice, in cycles here and in 32-bit phase units below, so the two
    // must be changed together.
    lfo[1].startPhase = 0.3f;
    lfo[1].phase = kSecondStartPhase;
    lfo[1].tick();
    restart(line0);
    restart(line1);
}

void ChorusProcessor::process(SignalBlock* outputs, SignalBlock* inputs, int)
{
    const float depthNow = depth.step();
    const float effectNow = effect.step();
    // Both LFOs advance even when linked or with one output, so they keep their distance and
    // unlinking resumes the stereo sweep.
    const float values[2] = {lfo[0].tick(), lfo[1].tick()};
    ModulatedDelayLine* lines[2] = {&line0, &line1};
    for (int i = 0; i < numOutputs && i < 2; ++i) {
        const float value = channelLink ? values[0] : values[i];
        // For an LFO value of -1..1 the delay stays between about 4.51 and 6.49 ms at full depth,
        // or 199 to 286 samples at 44100 Hz, far below the line length.
        const float delay = ((value * depthNow + 1.0f) * 0.001f + 0.0045f) * sampleRate;
        // With a single input, the second output is fed from input 0.
        const int j = i < numInputs ? i : 0;
        float* out = outputs[i].data;
        lines[i]->process(out, inputs[j].data, delay);
        cascade[i].process(out);
        bandpass[i].processInPlace(out);
    }
    // The dry signal is taken from inputs after outputs have been written, so the two must be
    // separate buffers.
    mixDryWet(outputs, inputs, 1, 0, effectNow, 1.0f);
}
