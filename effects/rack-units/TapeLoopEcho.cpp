/*
 * Runs one loop of tape per channel past a head and wraps that engine in a rack unit. Each sample
 * passes a DC blocker and a bit reducer; the head then reads the cells just ahead of it, the
 * oldest on the loop, and records the new sample plus feedback over the cells it passes. Only the
 * value read goes on through drive and filter to the output. Parameter changes are stored and
 * marked first and reach the engine at the next block or reset. The channels have their own tapes
 * but share the flutter phase and the drive envelope, so call both once per frame.
 */
#include "TapeLoopEcho.h"

#include "ValueConversions.h"

#include "EchoReverbParts.h"

#include <algorithm>
#include <cmath>
#include <cstring>

using echoparts::clampUnit;
using echoparts::copyText;

namespace {

constexpr float kBlockerPole = 0.9999999f;
// Added to the input and the filter states so that decaying tails settle at a small normal float
// instead of sinking into slow denormals.
constexpr float kTiny = 1e-24f;

int roundedRate(float rate)
{
    const int r = static_cast<int>(std::lround(rate));
    return r > 0 ? r : 44100;
}

} // namespace

// --- the engine --------------------------------------------------------------

TapeLoopEcho::TapeLoopEcho(float rate) : rate_(roundedRate(rate))
{
    // The quarter-turn shift starts the raised sine at its lowest point: entry 0 holds 0 and entry
    // 4096 holds 1.
    for (int j = 0; j < kFlutterTableSize; ++j)
        table_[j] = static_cast<float>((std::sin(2.0 * M_PI * (j / double(kFlutterTableSize) - 0.25)) + 1.0) / 2.0);
    allocateTapes();
}

TapeLoopEcho::~TapeLoopEcho() = default;

// Allocates for the longest loop, so a change of Echo Mode needs no new memory. The head position
// is kept, which works because processSample wraps each cell index by the loop length.
void TapeLoopEcho::allocateTapes()
{
    const size_t size = static_cast<size_t>(rate_) * 4;
    for (Channel& c : channels_) {
        c.tape.reset(new float[size]());
        c.length = rate_ * 4;
        c.stale = false;
        c.covered = 0;
    }
}

int TapeLoopEcho::loopLength(int channel) const
{
    (void)channel;
    // Truncation means that only a setting of 1 reaches the half-second loop; 0, 1/3 and 2/3
    // select 4, 2 and 1 seconds.
    switch (static_cast<int>(echoMode_ * 3.0f)) {
    case 0: return rate_ * 4;
    case 1: return rate_ * 2;
    case 2: return rate_;
    default: return rate_ / 2;
    }
}

void TapeLoopEcho::setParameter(int index, float value)
{
    const float v = clampUnit(value);
    switch (index) {
    // Cells the head moves per sample. Vari-Speed 0.6933 gives 3.76; with the mean flutter of 0.5
    // that makes 4.26, so a one-second loop comes round in about 0.235 s.
    case 0: speed_ = 10.0f - 9.0f * v; break;
    case 1:
        year_ = 0.8f * v + 0.1f;
        // The coefficient stops at 0.9, which keeps this divisor at about 0.1 or more. A setting
        // of 0.5 gives 0.1 / 0.5 + 0.1 = 0.3.
        yearFeedback_ = 0.1f / (1.0f - year_) + 0.1f;
        break;
    case 2: feedback_ = 0.95f * v; break;
    case 3: echoMode_ = v; break;
    // At 44100 Hz a rate of 1 adds 1/7350 per call. With two calls per frame a cycle takes 3675
    // frames, about 12 Hz.
    case 4: flutterRate_ = 0.99f * v + 0.01f; break;
    case 5: depth_ = 0.25f * v + 0.01f; break;
    case 6: width_ = v; break;
    case 7:
        drive_ = v;
        // A setting of 0.28 gives a floor of about 0.105 and a gain of about 0.134: quiet echoes
        // are raised by at most 1.28, louder ones are held down to the gain.
        driveFloor_ = static_cast<float>(std::pow(10.0, -3.5 * v));
        driveGain_ = static_cast<float>(0.9 * std::pow(1.0 - v, 10.0) + 0.1);
        break;
    case 8:
        // v is 1 - Decimator: 32 bits at Decimator 0, 4 bits at 1.
        bits_ = 28.0f * v * v * v + 4.0f;
        steps_ = static_cast<float>(std::pow(2.0, bits_));
        break;
    case 9: freeze_ = v > 0.5f; break;
    default: break;
    }
}

float TapeLoopEcho::getDisplayValue(int index)
{
    switch (index) {
    case 0: return 11.0f - speed_;
    case 1: return year_;
    case 2: return feedback_;
    case 3: return echoMode_;
    case 4: return flutterRate_;
    case 5: return depth_;
    case 6: return width_;
    case 7: return drive_;
    default: return 0.0f;
    }
}

void TapeLoopEcho::processSample(int channel, float* result, float in)
{
    Channel& ch = channels_[channel];
    if (freeze_)
        in = 0.0f;

    // Flutter: the phase moves on every call, twice per stereo frame.
    phase_ += flutterRate_ / static_cast<float>(rate_ / 6);
    if (phase_ >= 1.0f)
        phase_ = 0.0f;
    // Stays within half the depth around 0.5, so depth 0.25 gives 0.375 to 0.625. The phase is
    // below 1 here, which keeps the index inside the table.
    flutter_ = (1.0f - depth_) * 0.5f + depth_ * table_[static_cast<int>(phase_ * kFlutterTableSize)];

    const int length = loopLength(channel);
    if (length != ch.length) {
        // Positions written since a reset are no longer known in the new loop.
        if (ch.stale)
            ch.covered = 0;
        ch.length = length;
    }

    // Input conditioning: DC blocker, bit reducer, second blocker step.
    const float x = in + kTiny;
    const float y = ch.yPrev * kBlockerPole + x - ch.xPrev;
    // Rounds down to a multiple of 1 / 2^bits; at 32 bits the value passes as it is.
    const float q = bits_ < 32.0f ? std::floor(y * steps_) / steps_ : y;
    // The same blocker again, with the first step as its predecessor: q is the input, x the
    // previous input and y the previous output. Storing recorded and q lets the next sample
    // continue the chain.
    const float recorded = y * kBlockerPole + q - x;
    ch.yPrev = recorded;
    ch.xPrev = q;

    // Read one lap back, between the two positions ahead of the head.
    float* tape = ch.tape.get();
    // After a switch to a shorter loop the position may lie several lengths too far. The modulo
    // still finds the right cell, and each call takes off one length until the head is back
    // inside.
    const double p = ch.position;
    const double whole = std::trunc(p);
    const int64_t i = static_cast<int64_t>(whole);
    float a = tape[(i + 1) % length];
    float b = tape[(i + 2) % length];
    if (ch.stale) {
        // The rewritten cells lie directly behind i. Round the loop, i + 1 is length - 1 cells
        // back and i + 2 is length - 2 back, hence the two limits.
        if (ch.covered < length - 1)
            a = 0.0f;
        if (ch.covered < length - 2)
            b = 0.0f;
    }
    const float r = a + (b - a) * static_cast<float>(p - whole) + kTiny;
    ch.read = r;

    // Advance and record.
    const float w = channel == 0 ? flutter_ : flutter_ + (1.0f - 2.0f * flutter_) * (width_ * width_ * width_);
    // At width 1 the right channel adds 1 - flutter_, so the two sides wobble in opposite
    // directions. The speed is at least 1, so each call records at least one cell and leaves no
    // gaps.
    double next = p + speed_ + w;
    const int64_t end = static_cast<int64_t>(next);
    const float gain = freeze_ ? 1.0f : feedback_;
    // One step of the way from the previous recorded sample to the new one, plus the feedback. The
    // cells passed in this call all get this value.
    const float value = ch.last + (recorded - ch.last) / static_cast<float>(next - whole + 1.0) + gain * r;
    int64_t at = i % length;
    for (int64_t n = end - i; n > 0; --n) {
        tape[at] = value;
        if (++at == length)
            at = 0;
    }
    if (ch.stale) {
        ch.covered += end - i;
        if (ch.covered >= length)
            ch.stale = false;
    }
    ch.last = recorded;
    if (next >= length)
        next -= length;
    ch.position = next;

    // Drive, then the Year filter.
    float s = r;
    if (drive_ > 0.01f) {
        const float magnitude = std::fabs(r);
        // The envelope is never below the current magnitude, so the driven signal cannot exceed
        // driveGain_.
        envelope_ = magnitude > envelope_ ? magnitude : envelope_ * 0.01f + magnitude;
        s = r * driveGain_ / std::max(envelope_, driveFloor_);
    }
    ch.s1 = ch.s1 + year_ * ((s - ch.s1) + (ch.s1 - ch.s2) * yearFeedback_) + kTiny;
    ch.s2 = ch.s2 + year_ * (ch.s1 - ch.s2) + kTiny;
    *result = ch.s2 + kTiny;
}

void TapeLoopEcho::setSampleRate(float rate)
{
    const int r = roundedRate(rate);
    if (r == rate_ && channels_[0].tape)
        return;
    rate_ = r;
    allocateTapes();
}

void TapeLoopEcho::reset()
{
    for (Channel& c : channels_) {
        c.last = c.xPrev = c.yPrev = c.s1 = c.s2 = 0.0f;
        c.covered = 0;
        c.stale = true;
    }
    envelope_ = 0.0f;
}

// --- the unit ------------------------------------------------------------------

namespace {

const char* const kNames[12] = {"Mix",   "Vari-Speed", "Feedback", "Echo Mode", "Flutter Amount", "Flutter Rate",
                                "Year",  "Width",      "Drive",    "Decimator", "Freeze",         "Output"};
const char* const kLabels[12] = {"%", "%", "%", " ", "%", "%", "", "%", "%", "Bit", " ", " "};

// Unit parameter -> engine setting (-1: the unit's own).
const int kEngineIndex[12] = {-1, 0, 2, 3, 5, 4, 1, 6, 7, 8, 9, -1};

} // namespace

Retroplex::Retroplex() : RackUnit(29, 7), echo_(sampleRate)
{
    setTailKind(1);
    // Echo Mode and Year as the rack's choice values (choice / 50).
    const float program0[] = {0.5f, 0.6933333f, 0.4f, 0.04f, 0.085f, 0.1f, 0.4f, 1.0f, 0.28f, 0, 0, 0.5f};
    finishConstruction(program0, "1980 Delay");
    applyPendingSettings();
}

void Retroplex::initPrograms()
{
    const struct {
        const char* name;
        float values[12];
    } programs[] = {
        {"2004 Echo", {0.5f, 0.6933333f, 0.4f, 0.02f, 0.085f, 0.1f, 0.8f, 1.0f, 0.28f, 0, 0, 0.5f}},
        {"1984 Delay", {0.5f, 0.6933333f, 0.4f, 0.06f, 0.085f, 0.1f, 0.4f, 1.0f, 0.28f, 0, 0, 0.5f}},
        {"1964 Echo", {0.5f, 0.6933333f, 0.4f, 0.02f, 0.085f, 0.1f, 0.0f, 1.0f, 0.28f, 0, 0, 0.5f}},
    };
    for (int p = 0; p < 3; ++p)
        setFactoryProgram(p + 1, programs[p].name, programs[p].values);
}

void Retroplex::setSampleRate(float rate) { echo_.setSampleRate(rate); }

void Retroplex::reset()
{
    applyPendingSettings();
    echo_.reset();
}

void Retroplex::applyParameter(int index, float value)
{
    // Echo Mode and Year keep the choice that the rack's value selects.
    if (index == 3 || index == 6)
        storeField(index, static_cast<float>(parameterValueToIndex(value)));
    else
        storeField(index, value);
    // Marked after the store, so that the drain, which reads the field, finds the new value.
    pending_.mark(index);
}

float Retroplex::readParameter(int index)
{
    if (index == 3 || index == 6)
        return indexToParameterValue(static_cast<int32_t>(field(index)));
    return field(index);
}

void Retroplex::applyPendingSettings()
{
    // Mix and Output have no engine setting and are read from their fields in each block. Stored
    // choices are scaled to 0..1: Echo Mode 2 becomes 2/3 and Year 20 becomes 0.5. Decimator is
    // turned round, as the engine counts bits upwards.
    pending_.drain([this](int index) { return field(index); },
                   [this](int index, float v) {
                       if (index >= numParams || kEngineIndex[index] < 0)
                           return;
                       if (index == 3)
                           v /= 3.0f;
                       else if (index == 6)
                           v /= 40.0f;
                       else if (index == 9)
                           v = 1.0f - v;
                       echo_.setParameter(kEngineIndex[index], v);
                   });
}

void Retroplex::displayText(int index, char* text)
{
    const float v = field(index);
    switch (index) {
    case 1: formatUnitText(text, "%.2f", 1.0 + 9.0 * clampUnit(v)); break;
    case 3:
    case 6: choiceText(index, static_cast<int>(v), text); break;
    case 9: {
        const double d = 1.0 - clampUnit(v);
        formatUnitText(text, "%.2f", 4.0 + 28.0 * d * d * d);
        break;
    }
    case 10: copyText(text, v < 0.5f ? "OFF" : "ON"); break;
    default: formatUnitText(text, "%.2f", 100.0 * v); break;
    }
}

void Retroplex::getParameterLabel(int index, char* text)
{
    copyText(text, index >= 0 && index < 12 ? kLabels[index] : "");
}

void Retroplex::getParameterName(int index, char* text)
{
    copyText(text, index >= 0 && index < 12 ? kNames[index] : "");
}

int Retroplex::getTailKind() { return field(2) > 0.95f || field(10) > 0.5f ? 2 : 1; }

void Retroplex::processSamples(float* const* inputs, float* const* outputs, int64_t frames, int replace)
{
    if (frames <= 0)
        return;
    applyPendingSettings();
    const float mix = clampUnit(field(0));
    // Equal-power mix: at 0.5 both gains are about 0.707, and their squares add up to 1.
    const float wetGain = std::sqrt(mix);
    const float dryGain = std::sqrt(1.0f - mix);
    const float output = field(11) * 2.0f;
    for (int64_t i = 0; i < frames; ++i)
        for (int c = 0; c < 2; ++c) {
            const float in = inputs[c][i];
            float e;
            echo_.processSample(c, &e, in);
            const float y = e * output * wetGain + in * dryGain;
            if (replace)
                outputs[c][i] = y;
            else
                outputs[c][i] += y;
        }
}
