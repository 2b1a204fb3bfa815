/*
 * Plays the input through four Flanger units set up as tuned comb resonators, side by side, and
 * mixes their sum with the dry signal. applyParameter() stores a knob and passes pitch, feedback,
 * polarity and tone on to the resonators, while renderBlock() reads mix, levels, master and spread
 * from the stored fields for each block. setSampleRate() leaves the reset and retuning to
 * processSamples(), which does them before it cuts the call into blocks.
 */
#include "QuadResonators.h"

#include "KnobCurves.h"
#include "SimpleString.h"
#include "ValueConversions.h"
#include "ValueText.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr int kParams = 15;

// A host value as a law needs it: inside 0..1, NaN at 0.
float unit01(float v) { return v >= 0.0f ? (v <= 1.0f ? v : 1.0f) : 0.0f; }

} // namespace

QuadResonators::QuadResonators() : RackUnit(49, 1, kParams)
{
    for (int k = 0; k < kResonators; ++k) {
        blocks_[k].initStereo();
        resonators_[k].reset(new Flanger);
        Flanger& f = *resonators_[k];
        f.setSampleRate(sampleRate);
        f.reset();
        // Modulation off, the comb's taps together at the delay, wet only.
        const int order[12] = {3, 0, 1, 2, 4, 11, 5, 7, 9, 6, 4, 5};
        // Each value goes to the parameter at the same place in the order list. Numbers 4 and 5
        // occur twice and the later write wins, so the sequence matters.
        const float values[12] = {0.0f, 1.0f, 0.0f, 0.0f, 0.16f, indexToParameterValue(1),
                                  0.5f, 1.0f, 1.0f, 0.0f, 0.5f, 0.5f};
        for (int i = 0; i < 12; ++i)
            f.setParameter(order[i], values[i]);
    }
    float program[RackUnit::kMaxPlaces] = {};
    for (int i = 0; i < kParams; ++i)
        program[i] = 0.5f;
    finishConstruction(program, "Init");
}

QuadResonators::~QuadResonators() = default;

void QuadResonators::getParameterName(int index, char* text)
{
    static const char* const kNames[kParams] = {"Mix",      "",         "",       "",       "",
                                                "Root Note", "Feedback", "Polarity", "",     "",
                                                "",         "",         "Master", "Spread", "Tone"};
    if (index >= 1 && index <= 4)
        formatUnitText(text, "Pitch%.0f", index);
    else if (index >= 8 && index <= 11)
        formatUnitText(text, "Level%.0f", index - 7);
    else
        copyUnitText(text, index >= 0 && index < kParams ? kNames[index] : "");
}

int QuadResonators::semitoneOffset(float v)
{
    if (!(v > 0.0f))
        return -24;
    if (v >= 1.0f)
        return 24;
    // Splits the knob into 49 equal steps: 0.5 gives 24 - 24 = 0 and 0.75 gives 36 - 24 = 12. The
    // tests above keep 1 from reaching a fiftieth step and send NaN to -24.
    return static_cast<int>(std::floor(49.0f * v)) - 24;
}

int QuadResonators::resonatorNote(int k) const
{
    // Root index 0, a centred pitch knob and polarity off give note 24; polarity above 0.01 adds
    // an octave.
    const int root = parameterValueToIndex(unit01(field(5)));
    return root + semitoneOffset(field(k + 1)) + (field(7) > 0.01f ? 12 : 0) + 24;
}

float QuadResonators::position(int k) const
{
    // A spread of 0.5 puts resonators 0 and 2 at 0.25 and resonators 1 and 3 at 0.75; a spread of
    // 0 leaves all four at 0.5.
    const float spread = unit01(field(13));
    return (k % 2 == 0) ? 0.5f - spread / 2.0f : 0.5f + spread / 2.0f;
}

void QuadResonators::tune(int k)
{
    // The setting is proportional to the period, so an octave down doubles it: 440 Hz gives about
    // 0.18, 220 Hz about 0.36.
    resonators_[k]->setParameter(4, 80.0f / noteToFrequency(resonatorNote(k)));
}

void QuadResonators::applyParameter(int index, float v)
{
    storeField(index, v);
    switch (index) {
    case 1:
    case 2:
    case 3:
    case 4: tune(index - 1); break;
    case 5:
        for (int k = 0; k < kResonators; ++k)
            tune(k);
        break;
    case 6:
        for (auto& r : resonators_)
            r->setParameter(5, 0.8f + 0.2f * unit01(v));
        break;
    case 7:
        // Polarity also shifts the note by an octave in resonatorNote(), hence the retuning.
        for (int k = 0; k < kResonators; ++k) {
            resonators_[k]->setParameter(6, v);
            tune(k);
        }
        break;
    case 14: {
        // Each resonator takes the previous one's knob to the power 0.7, so
        // the higher ones are brighter.
        float u = unit01(v);
        float x = 1.0f;
        for (auto& r : resonators_) {
            // A knob at 0.5 becomes about 0.62, 0.71, 0.79 and 0.85 in turn; 0 and 1 stay as they
            // are.
            u = std::pow(u, 0.7f);
            x = 0.39f + 0.61f * u;
            r->setFilterCutoff(x);
        }
        // x is now the fourth resonator's value, so the stored figure is that of the brightest: a
        // knob at 0.5 gives x of about 0.906 and 14.6 kHz.
        toneHz_.store(50.0f + 19500.0f * x * x * x, std::memory_order_relaxed);
        break;
    }
    default: break;
    }
}

void QuadResonators::displayText(int index, char* text)
{
    const float v = field(index);
    if (index >= 1 && index <= 4) {
        formatUnitText(text, "%+.0f semitones", semitoneOffset(v));
    } else if (index >= 8 && index <= 12) {
        formatGainKnobDecibels(text, 0.75f * v);
    } else if (index == 14) {
        if (v == 0.0f) {
            copyUnitText(text, "Dark");
        } else if (v == 1.0f) {
            copyUnitText(text, "Bright");
        } else {
            char number[kFixedDecimalsTextSize];
            formatFixedDecimals(number, 3, toneCutoffHz() / 1000.0f);
            SimpleString s(number);
            s.append(" kHz");
            copyUnitText(text, s.text());
        }
    } else {
        formatUnitText(text, "%.2f", v);
    }
}

void QuadResonators::setSampleRate(float rate)
{
    EffectUnit::setSampleRate(rate);
    // Written before the flag is released, so that the acquire in processSamples() also makes the
    // new rate visible to reset().
    rate_.store(rate, std::memory_order_relaxed);
    for (auto& r : resonators_)
        r->setSampleRate(rate);
    // The rack may change the rate while the audio thread processes: the
    // resonators are reset at the next block start, on that thread.
    resetPending_.store(true, std::memory_order_release);
}

void QuadResonators::reset()
{
    // Lowered before the work: a rate change arriving meanwhile raises it again, and the next call
    // resets once more.
    resetPending_.store(false, std::memory_order_relaxed);
    const float rate = rate_.load(std::memory_order_relaxed);
    for (int k = 0; k < kResonators; ++k) {
        resonators_[k]->reset();
        resonators_[k]->setSampleRate(rate);
        tune(k);
    }
}

void QuadResonators::processSamples(float* const* inputs, float* const* outputs, int64_t frames, int replace)
{
    if (resetPending_.load(std::memory_order_acquire))
        reset();
    for (int64_t done = 0; done < frames;) {
        const int n = static_cast<int>(std::min<int64_t>(frames - done, kAudioBlockFrames));
        // A missing right input takes the left one; a missing right output must stay null, not
        // become an offset from null, for renderBlock() to skip it.
        float* in[2] = {inputs[0] + done, (inputs[1] ? inputs[1] : inputs[0]) + done};
        float* out[2] = {outputs[0] + done, outputs[1] ? outputs[1] + done : nullptr};
        renderBlock(in, out, n, replace);
        done += n;
    }
}

void QuadResonators::renderBlock(float* const* inputs, float* const* outputs, int n, int replace)
{
    const float master = knobToGain(unityGainKnob() * field(12));
    const float m = std::clamp(field(0), 0.0f, 1.0f);
    // A mix of 0.5 gives 0.75 for both curves, and the ends give only one of the two signals. The
    // master scales the wet part alone.
    const float wet = (1.0f - (1.0f - m) * (1.0f - m)) * master;
    const float dry = 1.0f - m * m;
    for (int k = 0; k < kResonators; ++k) {
        AudioBlock& b = blocks_[k];
        b.frameCount = static_cast<uint32_t>(n);
        resonators_[k]->processChannels(inputs, b.channels, n);
        const float level = knobToGain(unityGainKnob() * field(8 + k)) * wet;
        float* lefts[1] = {b.channels[0]};
        float* rights[1] = {b.channels[1]};
        applyPanGain(ramps_[k], lefts, rights, 1, n, position(k), level);
    }
    // The dry path (taken before the outputs are written: they may be the
    // inputs), then the sum of the four resonators on top.
    float dryL[kAudioBlockFrames], dryR[kAudioBlockFrames];
    std::memcpy(dryL, inputs[0], sizeof(float) * static_cast<size_t>(n));
    std::memcpy(dryR, inputs[1], sizeof(float) * static_cast<size_t>(n));
    applyGainRamp(ramps_[kResonators], dryL, dryR, n, dry);
    float* lefts[kResonators];
    float* rights[kResonators];
    for (int k = 0; k < kResonators; ++k) {
        lefts[k] = blocks_[k].channels[0];
        rights[k] = blocks_[k].channels[1];
    }
    mixDownChannelPairs(lefts, rights, kResonators, n);
    // The first pair now holds the sum of the four. Without replace the result is added to what
    // the outputs already contain.
    for (int i = 0; i < n; ++i) {
        const float l = dryL[i] + lefts[0][i];
        const float r = dryR[i] + rights[0][i];
        outputs[0][i] = replace ? l : outputs[0][i] + l;
        if (outputs[1])
            outputs[1][i] = replace ? r : outputs[1][i] + r;
    }
}
