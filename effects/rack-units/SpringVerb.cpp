/*
 * Runs a stereo comb reverb sample by sample and presents it as a rack unit with 13 parameter
 * places. A frame passes four damped feedback lines per channel, with the shelf tone control
 * before or after them, then the dry/wet mix, the mid/side stage and the master gain. Parameter
 * changes are only stored and marked; the next block or reset hands them to the engine and the
 * width stage. A change of rate reallocates the lines, which drops the tail, so it must not
 * overlap with processing.
 */
#include "SpringVerb.h"

#include "EchoReverbParts.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <utility>

using echoparts::clampUnit;
using echoparts::copyText;

namespace {

// The first four lengths serve channel 0 and the last four channel 1. Each right line is 0.5 to
// 1.9 ms longer than its left counterpart, so the two tails differ. At 44100 Hz the first line
// gets 1115 samples, since 0.0253 * 44100 = 1115.73 is truncated.
const double kLineSeconds[8] = {0.0253, 0.0276, 0.0338, 0.0367, 0.0258, 0.0295, 0.0343, 0.0372};

// True for zero and for anything below the smallest normal number. The feedback loop replaces such
// values with 0, because arithmetic on them is slow on many processors.
bool zeroOrDenormal(double v) { return std::fabs(v) < DBL_MIN; }
bool zeroOrDenormalF(float v) { return std::fabs(v) < FLT_MIN; }

// These places still count, which keeps the later parameters at 8 to 12, but changes to them are
// dropped.
bool isEmptyPlace(int index) { return index >= 4 && index <= 7; }

} // namespace

// --- the comb reverb ----------------------------------------------------------------

SpringCombReverb::SpringCombReverb(int64_t rate) : rate_(rate > 0 ? rate : 44100)
{
    setSampleRate(rate_);
}

SpringCombReverb::~SpringCombReverb() = default;

void SpringCombReverb::setSampleRate(int64_t rate)
{
    rate_ = rate > 0 ? rate : 44100;
    for (int i = 0; i < 8; ++i) {
        // At least one sample is kept, so the index has a valid place even at a very low rate.
        lengths_[i] = std::max(1, static_cast<int>(kLineSeconds[i] * static_cast<double>(rate_)));
        lines_[i].reset(new float[lengths_[i]]());
        indexes_[i] = 0;
        states_[i] = 0.0;
    }
    designShelves();
}

void SpringCombReverb::setParameter(int index, float value)
{
    const float v = clampUnit(value);
    switch (index) {
    // The gains are square roots so that their squares add up to 1: a mix of 0.25 gives dry 0.866
    // and wet 0.5. The floor keeps the step above zero when a gain is already at its target.
    case 0:
        // Each glide completes in at most 128 steps.
        for (auto [glide, target] : {std::pair{&dry_, std::sqrt(1.0f - v)}, std::pair{&wet_, std::sqrt(v)}})
            glide->aim(target, std::max(1e-6f, std::fabs(target - glide->current) / 128.0f));
        break;
    case 1: time_ = v; break;
    case 2: damping_ = (1.0f - v) * 0.4f; break;
    case 3: eqAfter_ = v; break;
    case 4:
        bassDb_ = 30.0f * v - 15.0f;
        designShelves();
        break;
    case 5:
        trebleDb_ = 30.0f * v - 15.0f;
        designShelves();
        break;
    case 6: eqOn_ = v; break;
    default: break;
    }
}

// Returns the converted values, not the knob positions: damping as 0 to 0.4 and the shelves in
// decibels. The mix has no case here and reads as 0.
float SpringCombReverb::getParameter(int index) const
{
    switch (index) {
    case 1: return time_;
    case 2: return damping_;
    case 3: return eqAfter_;
    case 4: return bassDb_;
    case 5: return trebleDb_;
    case 6: return eqOn_;
    default: return 0.0f;
    }
}

// Both channels share the same coefficients but keep separate filter states. At 0 dB, a is 1 and
// numerator and denominator are equal, so a shelf passes the signal unchanged.
void SpringCombReverb::designShelves()
{
    const auto design = [&](bool lowShelf, float db, double hz, echoparts::Biquad& f) {
        const double a = std::pow(10.0, db / 40.0);
        const double w0 = 2.0 * M_PI * hz / static_cast<double>(rate_);
        const double cosw = std::cos(w0);
        const double root = std::sqrt(2.0 * a) * std::sin(w0);  // 2 sqrt(A) alpha with S = 1
        double b0, b1, b2, a0, a1, a2;
        if (lowShelf) {
            b0 = a * ((a + 1) - (a - 1) * cosw + root);
            b1 = 2 * a * ((a - 1) - (a + 1) * cosw);
            b2 = a * ((a + 1) - (a - 1) * cosw - root);
            a0 = (a + 1) + (a - 1) * cosw + root;
            a1 = -2 * ((a - 1) + (a + 1) * cosw);
            a2 = (a + 1) + (a - 1) * cosw - root;
        } else {
            b0 = a * ((a + 1) + (a - 1) * cosw + root);
            b1 = -2 * a * ((a - 1) + (a + 1) * cosw);
            b2 = a * ((a + 1) + (a - 1) * cosw - root);
            a0 = (a + 1) - (a - 1) * cosw + root;
            a1 = 2 * ((a - 1) - (a + 1) * cosw);
            a2 = (a + 1) - (a - 1) * cosw - root;
        }
        f.b0 = b0 / a0;
        f.b1 = b1 / a0;
        f.b2 = b2 / a0;
        f.a1 = a1 / a0;
        f.a2 = a2 / a0;
    };
    // The treble corner stays below the Nyquist frequency at low rates.
    const double treble = std::min(4700.0, 0.45 * static_cast<double>(rate_));
    for (int c = 0; c < 2; ++c) {
        design(true, bassDb_, 270.0, low_[c]);
        design(false, trebleDb_, treble, high_[c]);
    }
}

void SpringCombReverb::shelfCoefficients(int which, double out[5]) const
{
    (which == 0 ? low_[0] : high_[0]).coefficients(out);
}

double SpringCombReverb::tone(int channel, double x)
{
    // The tiny offsets keep the recursive filters from decaying into subnormal numbers during
    // silence.
    const double y = low_[channel].run(x + 1e-24);
    return high_[channel].run(y + 1e-24);
}

void SpringCombReverb::process(int channel, float* out, float sample)
{
    const float x = sample;
    float u = x;
    if (eqOn_ > 0.5f && eqAfter_ < 0.5f)
        u = static_cast<float>(tone(channel, x));
    u *= 0.25f;
    // Stays between 0.7 and 0.98. The damping filter never amplifies, so every loop loses level on
    // each pass and the tail dies away.
    const float gain = 0.7f + 0.28f * time_;
    float sum = 0.0f;
    for (int k = 4 * channel; k < 4 * channel + 4; ++k) {
        float* line = lines_[k].get();
        int& at = indexes_[k];
        float e = line[at];
        if (zeroOrDenormalF(e))
            e = 0.0f;
        double s = damping_ * states_[k] + (1.0 - damping_) * e;
        if (zeroOrDenormal(s))
            s = 0.0;
        states_[k] = s;
        // The damped value goes round the loop while the undamped e goes to the output, so highs
        // fade with each further pass.
        line[at] = static_cast<float>(gain * s + u);
        if (++at >= lengths_[k])
            at = 0;
        sum += e;
    }
    float w = sum;
    if (eqOn_ > 0.5f && eqAfter_ > 0.5f)
        w = static_cast<float>(tone(channel, sum));
    // Both channels share these glides and each call advances them, so 128 steps take 64 stereo
    // frames.
    dry_.advance();
    wet_.advance();
    *out = dry_.current * x + wet_.current * w;
}

void SpringCombReverb::clear()
{
    // The indexes can stay where they are, because an empty line sounds the same from any place.
    for (int i = 0; i < 8; ++i) {
        std::fill(lines_[i].get(), lines_[i].get() + lengths_[i], 0.0f);
        states_[i] = 0.0;
    }
    for (echoparts::Biquad* f : {&low_[0], &low_[1], &high_[0], &high_[1]})
        f->clearState();
}

// --- the width stage ------------------------------------------------------------------

StereoWidener::StereoWidener(int64_t rate) : rate_(rate) { panLaw(110, targetSide_, targetMid_); }

// Position 0 gives side 0 and mid 1, which is mono. Position 128 gives 0.707 for both, and higher
// positions favour the side signal.
void StereoWidener::panLaw(int position, float& side, float& mid)
{
    const float d = static_cast<float>(position % 256) / 256.0f;
    const float e = d - 0.5f;
    const float f = 0.70710677f - 0.8284271f * e * e;
    side = e + f;
    mid = f - e;
}

void StereoWidener::setWidth(int index, float value)
{
    if (index != 0)
        return;
    const float m = clampUnit(value);
    width_ = m;
    // Maps 0..1 to 0..220, with 110 in the middle. The make-up gain runs from 1.0 at width 0
    // through 1.2 at the middle to 2.2 at full width.
    position_ = static_cast<int>(220.0f * m - 110.0f + 110.0f);
    panLaw(position_, targetSide_, targetMid_);
    if (position_ >= 111)
        makeUp_ = 1.2f + 4.0f * (m - 0.5f) * (m - 0.5f);
    else if (position_ == 110)
        makeUp_ = 1.2f;
    else
        makeUp_ = static_cast<float>(1.2 - (0.2 - 0.2 * (2.0 * m) * (2.0 * m)));
}

void StereoWidener::process(float& left, float& right)
{
    const float l = left * makeUp_, r = right * makeUp_;
    // Nine tenths of the remaining gap closes on each frame, which smooths a width change within a
    // few samples.
    currentMid_ = 0.1f * currentMid_ + targetMid_;
    currentSide_ = 0.1f * currentSide_ + targetSide_;
    const float mid = (l + r) * 0.5f * currentMid_;
    const float side = (l - r) * 0.5f * currentSide_;
    left = mid + side;
    right = mid - side;
}

// --- the unit ---------------------------------------------------------------------------

namespace {

const char* const kNames[13] = {"Mix", "Spring Time", "Spring Tone", "Width", "", "", "", "", "EQ", "Bass",
                                "Treble", "EQ Insert", "Master Gain"};
const char* const kLabels[13] = {"%", "%", " ", "", "", "", "", "", " ", "", "", " ", ""};

} // namespace

SpringVerb::SpringVerb() : RackUnit(31, 7), engine_(44100), widener_(44100)
{
    setTailKind(1);
    const float program0[13] = {0.2f, 0.895f, 0.165f, 0, 0, 0, 0, 0, 1, 0.32f, 0.155f, 0, 0.535f};
    finishConstruction(program0, "Spring Verb");
    applyPendingSettings();
}

void SpringVerb::initPrograms()
{
    const float verb[13] = {0.5f, 0.9f, 0.7f, 0, 0, 0, 0, 0, 1, 0.5f, 0.5f, 1, 0.5f};
    setFactoryProgram(1, "Verb", verb);
}

void SpringVerb::setSampleRate(float rate)
{
    EffectUnit::setSampleRate(rate);
    const int64_t r = rate >= 1.0f ? static_cast<int64_t>(rate) : 44100;
    // An unchanged rate is skipped because the engine call would allocate new lines and cut off
    // the tail.
    if (r != engine_.rate())
        engine_.setSampleRate(r);
}

void SpringVerb::reset()
{
    applyPendingSettings();
    engine_.clear();
}

void SpringVerb::applyParameter(int index, float value)
{
    if (isEmptyPlace(index))
        return;
    // The engine is not touched here, so a block in progress keeps its settings until the next
    // drain.
    storeField(index, value);
    pending_.mark(index);
}

void SpringVerb::applyPendingSettings()
{
    // Unit parameter -> engine setting (-1: none, -2: the width stage).
    static const int kEngineIndex[13] = {0, 1, 2, -2, -1, -1, -1, -1, 6, 4, 5, 3, -1};
    pending_.drain([this](int index) { return field(index); },
                   [this](int index, float v) {
                       if (index >= 13)
                           return;
                       if (kEngineIndex[index] == -2)
                           widener_.setWidth(0, v);
                       else if (index == 11)
                           engine_.setParameter(3, 50.0f * v);
                       else if (kEngineIndex[index] >= 0)
                           engine_.setParameter(kEngineIndex[index], v);
                   });
}

float SpringVerb::masterGain() const
{
    // Covers -24 to +24 dB. A stored 0.5 gives 0 dB, a factor of 1.
    return static_cast<float>(std::pow(10.0, 0.05 * (48.0 * clampUnit(field(12)) - 24.0)));
}

bool SpringVerb::setParameterFromText(int index, const char* text)
{
    if (isEmptyPlace(index))
        return false;
    return RackUnit::setParameterFromText(index, text);
}

void SpringVerb::processSamples(float* const* inputs, float* const* outputs, int64_t frames, int replace)
{
    if (frames <= 0)
        return;
    applyPendingSettings();
    const float master = masterGain();
    for (int64_t i = 0; i < frames; ++i) {
        float l, r;
        // Both inputs of a frame are read before either output is written, so processing in place
        // works.
        engine_.process(0, &l, inputs[0][i]);
        engine_.process(1, &r, inputs[1][i]);
        widener_.process(l, r);
        if (replace) {
            outputs[0][i] = l * master;
            outputs[1][i] = r * master;
        } else {
            outputs[0][i] += l * master;
            outputs[1][i] += r * master;
        }
    }
}

void SpringVerb::displayText(int index, char* text)
{
    const float v = field(index);
    switch (index) {
    case 0:
    case 1: formatUnitText(text, "%.2f", 100.0 * v); break;
    case 2: {
        const float tone = 20.0f * v - 10.0f;
        if (tone == 0.0f)
            copyText(text, "0.0");
        else
            formatUnitText(text, "%.1f", tone);
        break;
    }
    case 3: {
        // The cast truncates toward zero, so everything strictly between -1 and 1 shows as stereo.
        // A value of 0.25 gives -50 and prints "ST-50", the minus coming from the number itself.
        const int w = static_cast<int>(200.0f * v - 100.0f);
        if (w == -100)
            copyText(text, "<MONO>");
        else if (w < 0)
            std::snprintf(text, kEffectTextSize, "ST%d", w);
        else if (w == 0)
            copyText(text, "<STEREO>");
        else
            std::snprintf(text, kEffectTextSize, "ST+%d", w);
        break;
    }
    case 8: copyText(text, v > 0.5f ? "ON" : "OFF"); break;
    case 9:
    case 10: formatUnitText(text, "%.1f dB", 30.0 * v - 15.0); break;
    case 11: choiceText(index, clampUnit(50.0f * v) > 0.5f ? 1 : 0, text); break;
    case 12: formatUnitText(text, "%.1f dB", 48.0 * v - 24.0); break;
    default: text[0] = '\0'; break;
    }
}

void SpringVerb::getParameterLabel(int index, char* text)
{
    copyText(text, index >= 0 && index < 13 ? kLabels[index] : "");
}

void SpringVerb::getParameterName(int index, char* text)
{
    copyText(text, index >= 0 && index < 13 ? kNames[index] : "");
}
