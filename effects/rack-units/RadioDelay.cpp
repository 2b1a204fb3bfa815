/*
 * Runs a stereo echo with tempo-based delay times, a high-pass and low-pass pair on the wet
 * signal, feedback, drive, width and output gain. The unit stores a changed parameter and marks
 * it; the next block or reset drains the marks into the engine, which works on one channel and one
 * sample at a time. Delay times are worked out anew for each block from the tempo and the stored
 * note choices, while width and master gain are applied by the unit after the engine.
 */
#include "RadioDelay.h"

#include "ValueConversions.h"

#include "EchoReverbParts.h"

#include <algorithm>
#include <cmath>
#include <cstring>

using echoparts::clampUnit;
using echoparts::copyText;

namespace {

constexpr float kTiny = 1e-24f;

// 1 / beats of the 23 delay choices, from "16x" (64 beats) to "1/16 T".
const float kNoteFactors[23] = {0.015625f,   0.03125f, 0.035714287f, 0.041666668f, 0.05f,      0.0625f,
                                0.083333336f, 0.125f,   0.25f,        0.5f,         1.0f,       2.0f,
                                4.0f,        8.0f,     16.0f,        0.33333334f,  0.6666667f, 1.3333334f,
                                2.6666667f,  0.75f,    1.5f,         3.0f,         6.0f};

int truncatedRate(float rate)
{
    // The upper bound keeps the cast within int. NaN fails both comparisons and, like rates below
    // 1, ends as 44100, so later divisions by the rate are never by zero.
    const int r = rate >= 1.0f && rate < 2147483520.0f ? static_cast<int>(rate) : 0;
    return r > 0 ? r : 44100;
}

int clampChoice(int32_t choice) { return choice < 0 ? 0 : (choice > 22 ? 22 : choice); }

} // namespace

// --- the engine ----------------------------------------------------------------

namespace {

// States that are neither zero nor normal become 0; the rest are rounded to
// single precision.
void sanitise(echoparts::Biquad& f)
{
    // The state is checked twice because a normal double such as 1e-40 becomes subnormal when
    // rounded to float.
    for (double* s : {&f.x1, &f.x2, &f.y1, &f.y2}) {
        if (*s != 0.0 && !std::isnormal(*s))
            *s = 0.0;
        *s = static_cast<float>(*s);
        if (*s != 0.0 && !std::isnormal(static_cast<float>(*s)))
            *s = 0.0;
    }
}

} // namespace

RadioDelayEngine::RadioDelayEngine(float rate)
{
    for (Channel& c : channels_)
        c.line.reset(new float[kLineLength]());
    setSampleRate(rate);
}

RadioDelayEngine::~RadioDelayEngine() = default;

void RadioDelayEngine::setSampleRate(float rate)
{
    const int r = truncatedRate(rate);
    // Ten seconds of samples, the longest delay setParameter accepts, unless the allocated line is
    // shorter.
    const int ring = std::min<int64_t>(int64_t{10} * r, kLineLength);
    if (ring != ring_) {
        // The recorded samples no longer sit where the new ring reads them.
        for (Channel& c : channels_)
            c.write = 0, c.written = 0;
    }
    rate_ = r;
    ring_ = ring;
    updateFilters(0);
    updateFilters(1);
}

void RadioDelayEngine::updateFilters(int channel)
{
    Channel& c = channels_[channel];
    // Second-order sections with all coefficients divided by a0, so the filter needs no division
    // per sample. The design reads rate_ and q_, so both must be up to date before updateFilters
    // is called.
    const auto design = [&](float corner, bool high, echoparts::Biquad& f) {
        // Corners stay below the Nyquist frequency at low rates.
        const double hz = std::min<double>(corner, 0.4995 * rate_);
        const double w = 2.0 * M_PI * hz / rate_;
        const double cosw = std::cos(w);
        const double alpha = std::sin(w) / (2.0 * q_);
        const double a0 = 1.0 + alpha;
        if (high) {
            f.b0 = f.b2 = (1.0 + cosw) / 2.0 / a0;
            f.b1 = -(1.0 + cosw) / a0;
        } else {
            f.b0 = f.b2 = (1.0 - cosw) / 2.0 / a0;
            f.b1 = (1.0 - cosw) / a0;
        }
        f.a1 = -2.0 * cosw / a0;
        f.a2 = (1.0 - alpha) / a0;
    };
    design(highCorner_, true, c.highPass);
    design(lowCorner_, false, c.lowPass);
}

void RadioDelayEngine::filterCoefficients(int channel, int which, double out[5]) const
{
    (which == 0 ? channels_[channel].highPass : channels_[channel].lowPass).coefficients(out);
}

void RadioDelayEngine::setParameter(int index, float value)
{
    // Negative values and NaN both become 0 here, since NaN fails the comparison.
    const float v = value > 0.0f ? value : 0.0f;
    switch (index) {
    case 0:
        mix_ = std::min(v, 1.0f);
        // Square roots keep the sum of the two squared gains at 1: a mix of 0.2 aims at about
        // 0.447 wet and 0.894 dry.
        wet_.aim(std::sqrt(mix_));
        dry_.aim(std::sqrt(1.0f - mix_));
        break;
    case 1:
    case 2: channels_[index - 1].milliseconds = std::min(v, 10000.0f); break;
    case 3: feedback_ = std::min(v, 1.0f); break;
    case 4:
    case 5:
    case 6:
        // The squared value gives finer control of low corners: 0.3012152 gives 21900 * 0.0907 +
        // 100, about 2087 Hz.
        if (index == 4)
            lowCorner_ = 21900.0f * v * v + 100.0f;
        else if (index == 5)
            highCorner_ = 9980.0f * v * v + 20.0f;
        else
            q_ = 2.5f * v + 0.5f;
        updateFilters(0);
        updateFilters(1);
        break;
    // The floor limits how far quiet samples are raised, the gain sets the level of loud ones. At
    // 0 both are 1; at 0.268 the floor is about 0.115 and the gain about 0.14, so a sample of 0.01
    // leaves as about 0.012 and loud ones end near 0.14.
    case 7:
        drive_ = v;
        driveFloor_ = static_cast<float>(std::pow(10.0, -3.5 * v));
        driveGain_ = static_cast<float>(0.9 * std::pow(1.0 - v, 10.0) + 0.1);
        break;
    case 8: loop_ = v > 0.5f; break;
    default: break;
    }
    // Runs for every index, not just the filter ones. The unit sets both delays in each block, so
    // the filter states are cleaned once per block even when no knob moves.
    for (Channel& c : channels_) {
        sanitise(c.highPass);
        sanitise(c.lowPass);
    }
}

float RadioDelayEngine::getValue(int index)
{
    switch (index) {
    case 0: return mix_;
    case 1:
    case 2: return channels_[index - 1].milliseconds;
    case 3: return feedback_;
    case 4: return lowCorner_ / 100.0f;
    case 5: return highCorner_ / 100.0f;
    case 6: return q_ / 100.0f;
    case 7: return drive_;
    case 8: return loop_ ? 1.0f : 0.0f;
    default: return 0.0f;
    }
}

int64_t RadioDelayEngine::delaySamples(int channel) const
{
    const int64_t d = static_cast<int64_t>(rate_ * 0.001 * channels_[channel].milliseconds);
    // Read before write: a delay of the whole ring reads the oldest sample.
    return std::min<int64_t>(d, ring_);
}

void RadioDelayEngine::processSample(int channel, float* result, float in)
{
    Channel& c = channels_[channel];
    const float x = in;
    float a = x;
    if (drive_ > 0.01f) {
        // The envelope jumps up to a louder sample at once and keeps only a hundredth of its old
        // value otherwise. It belongs to the engine, so both channels share it.
        const float magnitude = std::fabs(x);
        envelope_ = magnitude > envelope_ ? magnitude : envelope_ * 0.01f + magnitude;
        a = x * driveGain_ / std::max(envelope_, driveFloor_);
    }
    const int64_t delay = delaySamples(channel);
    // Wraps backwards: at write position 100 with a delay of 22050 and a ring of 441000, the read
    // position is 419050.
    int64_t from = c.write - delay;
    if (from < 0)
        from += ring_;
    // A sample recorded before the last reset reads as silence.
    const float d = c.written >= delay ? c.line[from] : 0.0f;
    // With the loop on, the driven signal is recorded and only the line's output reaches the
    // filters. With it off, the plain input is recorded and the driven input goes to the filters
    // beside the echo.
    c.line[c.write] = (loop_ ? a : x) + feedback_ * d;
    if (++c.write >= ring_)
        c.write = 0;
    if (c.written < ring_)
        ++c.written;

    // The tiny offset keeps the recursive filters from decaying into slow subnormal numbers during
    // silence.
    const double filterIn = static_cast<double>((loop_ ? d : a + d) + kTiny);
    const double band = c.lowPass.run(c.highPass.run(filterIn) + kTiny);
    dry_.advance();
    wet_.advance();
    *result = static_cast<float>(band * wet_.current + static_cast<double>(x) * dry_.current);
}

void RadioDelayEngine::reset()
{
    for (Channel& c : channels_) {
        c.highPass.clearState();
        c.lowPass.clearState();
        // Forgets the recording without zeroing the long buffer; processSample reads silence until
        // enough new samples are written.
        c.written = 0;
    }
    envelope_ = 0.0f;
}

// --- the unit --------------------------------------------------------------------

namespace {

const char* const kNames[12] = {"Mix",         "HPF",      "LPF",           "Q",         "Delay Left", "Tempo Sync",
                                "Delay Right", "Feedback", "Feedback Loop", "Overdrive", "Width",      "Master Gain"};
const char* const kLabels[12] = {"%", "", "", "", "", "", "", "%", "", "%", "%", "dB"};

// Unit parameter -> engine setting (-1: the unit's own).
const int kEngineIndex[12] = {0, 5, 4, 6, -1, -1, -1, 3, 8, 7, -1, -1};

} // namespace

RadioDelay::RadioDelay() : RackUnit(30, 7), engine_(std::make_unique<RadioDelayEngine>(sampleRate))
{
    setTailKind(1);
    const float program0[] = {0.2f, 0.2801016f, 0.3012152f, 1.0f, 0.2f, 0, 0.34f, 0.27f, 1.0f, 0, 1.0f, 0.58f};
    finishConstruction(program0, "Radio Delay");
    applyPendingSettings();
}

void RadioDelay::initPrograms()
{
    // The sync value 0.173913 gives 40 + 460 * 0.173913 = 120 BPM. The programs after this one
    // keep program 0's values and name.
    const float program1[] = {0.2f, 0.2550099f, 0.1811934f, 0.84f, 0.42f, 0.173913f,
                              0.4f, 0.2f,       1.0f,       0.268f, 1.0f, 0.58f};
    setFactoryProgram(1, "120bpm Radio", program1);
}

bool RadioDelay::getProductString(char* text)
{
    copyText(text, "Zaduz Araziz");
    return true;
}

int RadioDelay::canDo(const char* text) const { return text && std::strcmp(text, "receiveVstTimeInfo") == 0 ? 1 : -1; }

void RadioDelay::setSampleRate(float rate)
{
    EffectUnit::setSampleRate(rate);
    engine_->setSampleRate(rate);
}

void RadioDelay::reset()
{
    applyPendingSettings();
    engine_->reset();
}

float RadioDelay::noteFactor(float stored)
{
    // The factor is just under 23 so that 1.0 lands on choice 22, the last one. Capping at 1000
    // keeps the cast in range, and NaN or a negative value picks choice 0.
    const float scaled = stored * 22.99f;
    const int choice = scaled >= 0.0f ? clampChoice(static_cast<int32_t>(std::min(scaled, 1000.0f))) : 0;
    return kNoteFactors[choice];
}

void RadioDelay::applyParameter(int index, float value)
{
    // The two delay choices are kept as whole table indices, not as 0 to 1 values; readParameter
    // converts them back. The field is stored before the mark because the drain reads it from
    // there.
    if (index == 4 || index == 6)
        storeField(index, static_cast<float>(clampChoice(parameterValueToIndex(value))));
    else
        storeField(index, value);
    pending_.mark(index);
}

float RadioDelay::readParameter(int index)
{
    if (index == 4 || index == 6)
        return indexToParameterValue(static_cast<int32_t>(field(index)));
    return field(index);
}

void RadioDelay::applyPendingSettings()
{
    pending_.drain([this](int index) { return field(index); },
                   [this](int index, float v) {
                       if (index < numParams && kEngineIndex[index] >= 0)
                           engine_->setParameter(kEngineIndex[index], v);
                   });
}

double RadioDelay::effectiveTempo()
{
    const float sync = field(5);
    return sync > 0.0f ? 40.0 + 460.0 * sync : static_cast<double>(tempo);
}

// The squares of the direct and cross gains add up to 1. Width 1 gives 1 and 0, full stereo; width
// 0 gives 0.707 for both, so the two outputs are equal.
float RadioDelay::directGain() const { return std::sqrt(0.5f + 0.5f * clampUnit(field(10))); }

float RadioDelay::crossGain() const { return std::sqrt(0.5f - 0.5f * clampUnit(field(10))); }

float RadioDelay::masterGain() const
{
    const float v = clampUnit(field(11));
    if (v < 0.5f)
        return 2.0f * v;
    if (v == 0.5f)
        return 1.0f;
    // Continues from 1 at the middle up to 12 at full: 22 * 1 * 0.5 + 1. The default 0.58 gives
    // about 1.59.
    return 22.0f * v * v * (v - 0.5f) + 1.0f;
}

void RadioDelay::processSamples(float* const* inputs, float* const* outputs, int64_t frames, int)
{
    if (frames <= 0)
        return;
    applyPendingSettings();
    const double beat = 60000.0 / effectiveTempo();
    // The stored index is divided by 22 because noteFactor expects 0 to 1. Index 10 becomes 10.45
    // there, so choice 10 with factor 1: one beat, 500 ms at 120 BPM. Times over 10000 ms are cut
    // by the engine.
    engine_->setParameter(1, static_cast<float>(beat / noteFactor(field(4) / 22.0f)));
    engine_->setParameter(2, static_cast<float>(beat / noteFactor(field(6) / 22.0f)));
    const float direct = directGain(), cross = crossGain(), master = masterGain();
    for (int64_t i = 0; i < frames; ++i) {
        // Both inputs are read before either output is written, so the outputs may be the same
        // buffers as the inputs.
        const float inL = inputs[0][i], inR = inputs[1][i];
        float l, r;
        engine_->processSample(0, &l, inL);
        engine_->processSample(1, &r, inR);
        outputs[0][i] = (l * direct + r * cross) * master;
        outputs[1][i] = (l * cross + r * direct) * master;
    }
}

void RadioDelay::displayText(int index, char* text)
{
    const float v = field(index);
    // The corner and Q formulas repeat those in the engine's setParameter and have to change
    // together with them.
    switch (index) {
    case 1: formatUnitText(text, "%.1f Hz", 9980.0f * v * v + 20.0f); break;
    case 2: formatUnitText(text, "%.1f Hz", 21900.0f * v * v + 100.0f); break;
    case 3: formatUnitText(text, "%.1f", 2.5f * v + 0.5f); break;
    case 4:
    case 6: choiceText(index, static_cast<int>(v), text); break;
    case 5:
        if (v <= 0.0f)
            copyText(text, "SYNC");
        else
            formatUnitText(text, "%.2f BPM", 40.0 + 460.0 * v);
        break;
    case 8: copyText(text, v > 0.5f ? "ON" : "OFF"); break;
    case 11: formatUnitText(text, "%.1f", masterGain()); break;
    default: formatUnitText(text, "%.1f", 100.0 * v); break;
    }
}

void RadioDelay::getParameterLabel(int index, char* text)
{
    copyText(text, index >= 0 && index < 12 ? kLabels[index] : "");
}

void RadioDelay::getParameterName(int index, char* text)
{
    copyText(text, index >= 0 && index < 12 ? kNames[index] : "");
}
