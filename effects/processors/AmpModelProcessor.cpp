/*
 * Runs a valve amplifier chain in fixed-size blocks around two nonlinear stages. setup() gives
 * each record its rate, runs the voicing hooks and loads the results into the cascades; a later
 * knob or mode change goes through apply(), which reruns the hook concerned and loads again. The
 * hooks write to firsts and biquads, which act on the sound only once applyFilters() has copied
 * them, while gain targets and the emphasis shelves are used by process() directly. process()
 * itself designs nothing: it steps the smoothed gains, filters, and runs the stages.
 */
#include "AmpModelProcessor.h"

#include "SignalBlock.h"

#include <algorithm>
#include <cmath>

namespace {

// Rows follow the order of the parameter enum, which apply() switches on. The array takes its
// length from kParamCount, so an enumerator added without a row still compiles and leaves an empty
// entry.
const ParamEntry kAmpParams[AmpModelProcessor::kParamCount] = {
    {{0, 0.0f, 10.0f}, "Drive", nullptr},
    {{0, 0.0f, 10.0f}, "Bass", nullptr},
    {{0, 0.0f, 10.0f}, "Mid", nullptr},
    {{0, 0.0f, 10.0f}, "High", nullptr},
    {{0, 0.0f, 10.0f}, "Presence", nullptr},
    {{0, 0.0f, 10.0f}, "Volume", nullptr},
    {{2, 0.0f, 2.0f}, "Mode1", nullptr},
    {{2, 0.0f, 2.0f}, "Mode2", nullptr},
    {{0, -15.0f, 15.0f}, "Level", "dB"},
    {{2, 0.0f, 1.0f}, "Low/High", nullptr},
};

} // namespace

AmpModelProcessor::AmpModelProcessor() : TableDspProcessor(kAmpParams, kParamCount, 0, 0)
{
    for (int c = 0; c < 2; ++c) {
        preEmphasis[c].setHighShelf(5000.0f, 1.0f);
        deEmphasis[c].setHighShelf(5000.0f, 1.0f);
    }
    // Virtual calls from here reach the base: the neutral voicing.
    setup(1, 1, 44100.0f);
}

AmpModelProcessor::~AmpModelProcessor() = default;

int AmpModelProcessor::describe(ProcessorInfo& info)
{
    // The base fills the record first, so the latency written after it stands.
    TableDspProcessor::describe(info);
    info.latency = 13;
    return 1;
}

void AmpModelProcessor::setup(int numInputs, int, float rate)
{
    // Repeating the current format does nothing, so a new voicing needs a changed rate or channel
    // count to take effect; createAmpModelProcessor() relies on this.
    if (rate == sampleRate && numInputs == channelCount)
        return;
    sampleRate = rate;
    channelCount = numInputs;
    for (Biquad& b : biquads)
        b.sampleRate = rate;
    for (FirstOrder& f : firsts)
        f.sampleRate = rate;
    for (int c = 0; c < 2; ++c) {
        preEmphasis[c].sampleRate = deEmphasis[c].sampleRate = rate;
        power[c].setSampleRate(rate);
    }
    // At 44100 Hz the stages run at 88200 Hz; at 96000 Hz they stay at 96000. Records 6 to 9 and
    // biquad 4 work between the stages, so they must get this rate before a hook designs them.
    stageRate = rate > kHighestOversampledRate ? rate : 2.0f * rate;
    for (int r = 6; r <= 9; ++r)
        firsts[r].sampleRate = stageRate;
    biquads[4].sampleRate = stageRate;
    const int stageChannels = std::clamp(numInputs, 1, 2);
    stage1.setFormat(stageRate, stageChannels);
    stage2.setFormat(stageRate, stageChannels);

    initVoicing();
    updateDrive();
    updateToneStack();
    updatePresence();
    updateVolume();
    updateModes();
    // The power-stage gain moves only when filters are applied: it starts a
    // new voicing at its value rather than creeping towards it with edits.
    powerGain.current = powerGain.target;
    applyFilters();
}

void AmpModelProcessor::voiceStage(CircuitStage& stage, float low, float operating, float high,
                                   float gridResistance, float gain, float couplingCapacitance,
                                   float couplingResistance)
{
    stage.loadResponseTable(low, operating, high);
    stage.setTimeConstants(gridResistance, gain, couplingCapacitance, couplingResistance);
}

void AmpModelProcessor::initVoicing()
{
    // Starting from flat records lets a voicing set just the ones it uses, with nothing left over
    // from an earlier set-up. Biquads 0 and 1 are skipped because applyFilters() overwrites them
    // from biquad 4.
    for (FirstOrder& f : firsts)
        f.setFlat();
    firsts[0].setHighpass(15.0f);
    firsts[6].setHighpass(15.0f);
    for (int b = 2; b <= 6; ++b)
        biquads[b].setFlat();
    // Of the seven values of a stage's set-up the first three belong to the
    // network ahead of it; the stage takes the grid resistance, the gain and
    // the output coupling.
    voiceStage(stage1, -2000.0f, 0.0f, 2000.0f, 270000.0f, 10.0f, 2.2e-7f, 100000.0f);
    voiceStage(stage2, -2000.0f, 0.0f, 2000.0f, 270000.0f, 10.0f, 2.2e-7f, 100000.0f);
    inputGain.target = interStageGain.target = powerDrive.target = powerGain.target = 1.0f;
    // The output level is a setting of its own and survives a new voicing.
    outputLevel.target = decibelsToGain(levelDb);
    designEmphasis(1.0f);
}

void AmpModelProcessor::designEmphasis(float preEmphasisRatio)
{
    for (int c = 0; c < 2; ++c) {
        preEmphasis[c].setHighShelf(5000.0f, preEmphasisRatio);
        deEmphasis[c].setHighShelf(5000.0f, std::pow(driveBoost, 0.4f));
    }
}

void AmpModelProcessor::applyCommonDrive()
{
    // The boost must be set first, as designEmphasis() reads it for the de-emphasis. At drive 0.5
    // it is 10^0.175 = 1.50, which gives a pre-emphasis ratio of 2.24 and a de-emphasis ratio of
    // 1.18. process() also multiplies the input by it.
    driveBoost = std::pow(10.0f, 7.0f * drive / 20.0f);
    designEmphasis(driveBoost * driveBoost);
}

void AmpModelProcessor::applyFilters()
{
    for (ChannelCascades& k : cascades) {
        for (int lane = 0; lane < 4; ++lane) {
            loadFirstOrderLane(k.a, lane, firsts[lane]);
            loadFirstOrderLane(k.b, lane, firsts[6 + lane]);
        }
        loadFirstOrderLane(k.postA, 0, firsts[4]);
        loadFirstOrderLane(k.postA, 1, firsts[5]);
        loadBiquadLane(k.postA, 2, biquads[2]);
        loadBiquadLane(k.postA, 3, biquads[3]);
        loadFirstOrderLane(k.postB, 0, firsts[10]);
        loadFirstOrderLane(k.postB, 1, firsts[11]);
        loadBiquadLane(k.postB, 2, biquads[5]);
        loadBiquadLane(k.postB, 3, biquads[6]);
    }
    // Biquad 4 is designed but never run itself: each channel filters through its own copy, so
    // that their histories stay apart.
    copyCoefficients(biquads[0], biquads[4]);
    copyCoefficients(biquads[1], biquads[4]);
    biquads[0].sampleRate = biquads[1].sampleRate = biquads[4].sampleRate;

    // The clipper's output gain undoes its input gain: at g = 4 it is 0.25. A gain of zero gives 0
    // instead of dividing by it.
    const float g = powerGain.step();
    for (EnvelopeGainClipper& p : power) {
        p.inputGain = g;
        p.outputGain = g != 0.0f ? 1.0f / g : 0.0f;
    }
}

void AmpModelProcessor::apply(int index, float value, float p)
{
    switch (index) {
    case kDrive:
        drive = p;
        updateDrive();
        break;
    case kBass:
        bass = p;
        updateToneStack();
        break;
    case kMid:
        mid = p;
        updateToneStack();
        break;
    case kHigh:
        high = p;
        updateToneStack();
        break;
    case kPresence:
        presence = p;
        updatePresence();
        break;
    case kVolume:
        volume = p;
        updateVolume();
        break;
    case kMode1:
        // The switches take the plain value, the knobs the 0..1 position p.
        mode1 = static_cast<int32_t>(value);
        updateModes();
        break;
    case kMode2:
        mode2 = static_cast<int32_t>(value);
        updateModes();
        break;
    case kLevel:
        levelDb = value;
        outputLevel.target = decibelsToGain(value);
        // Level and Low/High act in process() and change no record, so they leave before
        // applyFilters(), which would also step the power-stage gain.
        return;
    default:
        lowHigh = static_cast<int32_t>(value);
        return;
    }
    applyFilters();
}

void AmpModelProcessor::reset()
{
    for (ChannelCascades& k : cascades) {
        k.a.reset();
        k.postA.reset();
        k.b.reset();
        k.postB.reset();
    }
    for (Biquad& b : biquads)
        clearState(b);
    for (FirstOrder& f : firsts)
        clearState(f);
    for (int c = 0; c < 2; ++c) {
        clearState(preEmphasis[c]);
        clearState(deEmphasis[c]);
        upsamplers[c] = Upsampler2xCubic();
        decimators[c].reset();
        power[c].reset();
    }
    stage1.reset();
    stage2.reset();
    fadeRamp = 0.0f;
}

void AmpModelProcessor::runBetweenStages(int c, float* x, float gain)
{
    cascades[c].b.process(x);
    biquads[c].processInPlace(x);
    for (int i = 0; i < kSignalBlockSize; ++i)
        x[i] *= gain;
}

void AmpModelProcessor::process(SignalBlock* outputs, SignalBlock* inputs, int)
{
    // The gains step once per block, ahead of the channel loops, so two channels share the same
    // value.
    float g = inputGain.step() * driveBoost;
    if (lowHigh == 1)
        g *= 2.0f;
    const float between = interStageGain.step();
    const float d = powerDrive.step();
    const int channels = std::clamp(channelCount, 1, 2);
    float* x0 = outputs[0].data;
    // A stage set up for one channel never touches its second buffer.
    float* x1 = channels > 1 ? outputs[1].data : x0;

    for (int c = 0; c < channels; ++c) {
        float* x = outputs[c].data;
        std::copy(inputs[c].data, inputs[c].data + kSignalBlockSize, x);
        preEmphasis[c].processInPlace(x);
        cascades[c].a.process(x);
        cascades[c].postA.process(x);
        for (int i = 0; i < kSignalBlockSize; ++i)
            x[i] *= g;
    }

    // Each stage takes both channels in one call, which is why the per-channel work is split into
    // loops around it.
    if (sampleRate > kHighestOversampledRate) {
        stage1.process(x0, x1, kSignalBlockSize);
        for (int c = 0; c < channels; ++c)
            runBetweenStages(c, outputs[c].data, between);
        stage2.process(x0, x1, kSignalBlockSize);
    } else {
        for (int c = 0; c < channels; ++c)
            upsamplers[c].process(work[c], outputs[c].data, kSignalBlockSize);
        float* w1 = channels > 1 ? work[1] : work[0];
        stage1.process(work[0], w1, 2 * kSignalBlockSize);
        for (int c = 0; c < channels; ++c) {
            runBetweenStages(c, work[c], between);
            // The doubled block goes through in two halves, in time order, since the filters carry
            // their history from the first into the second.
            runBetweenStages(c, work[c] + kSignalBlockSize, between);
        }
        stage2.process(work[0], w1, 2 * kSignalBlockSize);
        for (int c = 0; c < channels; ++c)
            decimators[c].downsample(outputs[c].data, work[c]);
    }

    // The 18 ms fade-in after a reset, counted in blocks.
    if (fadeRamp < 1.0f)
        fadeRamp = std::min(1.0f, fadeRamp + 1.0f / (sampleRate * 0.018f * 0.03125f));
    // At 44100 Hz the ramp grows by about 0.04 a block and is full after 25 blocks.
    const float out = outputLevel.step() * fadeRamp;

    for (int c = 0; c < channels; ++c) {
        float* x = outputs[c].data;
        cascades[c].postB.process(x);
        deEmphasis[c].processInPlace(x);
        power[c].process(x, d);
        for (int i = 0; i < kSignalBlockSize; ++i)
            x[i] *= out;
    }
}
