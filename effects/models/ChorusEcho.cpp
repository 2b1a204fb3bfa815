/*
 * A stereo chorus and echo that sweeps a fractional read point through one delay line per channel,
 * with feedback, saturation, a low-pass tone stage and a dry/wet mix. A parameter edit stores a
 * field and marks a bit; the next block takes the marked bits and passes those fields to the
 * engine, which turns them into gains and delays in samples. The engine needs a reset before it
 * has lines to work on, its mode before its delay, its polarity before its feedback, and in each
 * frame the left channel before the right.
 */
#include "ChorusEcho.h"

#include "ValueConversions.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// These are the unit's parameter indices and also the bit numbers of the changed mask. The engine
// numbers its parameters differently; sendPlace translates.
enum Place {
    kMix, kDelay, kFeedback, kRate, kDepth, kMode, kPolarity, kUnused, kProcessing, kTone, kToneFx, kWidth, kLevel,
    kSync, kPlaces
};

const char* const kNames[kPlaces] = {"Mix",   "Delay",      "Feedback", "Rate",    "Depth", "Chorus/Echo", "Feed Polarity",
                                     "",      "Processing", "Tone",     "Tone FX", "Width", "Level",       "Sync"};
// Place 6 shows the phase sign, o with a stroke, in the system's ISO-8859-1 text.
const char* const kLabels[kPlaces] = {"%", "ms", "%", "Time", "%", " ", "\xF8", "", "", " ", " ", "%", "dB", " "};
const char* const kModes[4] = {"CHORUS1", "CHORUS2", "ECHO", "BPM"};

const float kBasicChorus[kPlaces] = {0.5f, 0.375f, 0.0f, 0.3636364f, 0.5f, 0.0f, 0.0f,
                                     0.0f, 0.0f,   0.5f, 0.0f,       1.0f, 0.5f, 0.0f};

// The tempo-locked echo's notes: names and lengths in beats.
const char* const kNoteNames[15] = {"1/1",   "1/2",   "1/4",    "1/8",   "1/16",  "1/32",  "1/64",  "1/2 D",
                                    "1/4 D", "1/8 D", "1/16 D", "1/2 T", "1/4 T", "1/8 T", "1/16 T"};
const double kNoteBeats[15] = {4, 2, 1, 0.5, 0.25, 0.125, 0.0625, 3, 1.5, 0.75, 0.375, 4.0 / 3, 2.0 / 3, 1.0 / 3, 1.0 / 6};

// Oscillator cycles per beat of the engine's tempo lock.
const double kSyncFactors[23] = {1.0 / 64, 1.0 / 32, 1.0 / 28, 1.0 / 24, 1.0 / 20, 1.0 / 16, 1.0 / 12, 1.0 / 8,
                                 1.0 / 4,  1.0 / 2,  1,        2,        4,        8,        16,       1.0 / 3,
                                 2.0 / 3,  4.0 / 3,  8.0 / 3,  3.0 / 4,  3.0 / 2,  3,        6};

// The free oscillator rate's samples per millisecond, kept at their 44100 Hz
// value so that a knob gives the same rate in Hz at every sample rate.
constexpr float kFreeRateMs = 44.0f;

void copyText(char* to, const char* from)
{
    // strncpy writes no terminator when the source fills the count, so the last byte is set by
    // hand. The target must hold kEffectTextSize characters.
    std::strncpy(to, from, kEffectTextSize - 1);
    to[kEffectTextSize - 1] = '\0';
}

// Written so that a NaN fails the first comparison and comes out as 0.
float clamp01(float x) { return x > 0.0f ? (x < 1.0f ? x : 1.0f) : 0.0f; }

// Truncation gives the last note only at x = 1; x = 0.5 gives entry 7, "1/2 D".
int noteIndex(float x) { return std::clamp(static_cast<int>(14.0f * x), 0, 14); }

// Truncates as well, so mode 3 needs a full 1.0, while the stored thirds 0.3333 and 0.6667 give 1
// and 2.
int modeIndex(float value) { return std::clamp(static_cast<int>(3.0f * clamp01(value)), 0, 3); }

} // namespace

// --- engine -----------------------------------------------------------------------

ChorusEchoEngine::ChorusEchoEngine(int64_t rate) : sampleRate(rate > 0 ? rate : 44100)
{
    // One raised-cosine cycle: 0 at the start, 1 halfway, back towards 0.
    for (int i = 0; i < kTableSize; ++i)
        lfoTable_[i] = static_cast<float>((1.0 - std::cos(2.0 * M_PI * i / kTableSize)) / 2.0);
    wetRamp.stepSize = dryRamp.stepSize = 0.001f;
}

ChorusEchoEngine::~ChorusEchoEngine() = default;

void ChorusEchoEngine::setSampleRate(int64_t rate) { sampleRate = rate > 0 ? rate : 44100; }

void ChorusEchoEngine::reset()
{
    // Lets the next parameter call set the delays at once instead of gliding to them.
    processingStarted = 0;
    for (auto& line : lines_)
        if (!line)
            line.reset(new float[kLineLength]());
    // Zeroing these counts silences the lines without clearing them, because read() answers 0 for
    // samples older than the count. Only the first reset allocates.
    written_[0] = written_[1] = 0;
    writeIndex_[0] = writeIndex_[1] = 0;
    lfoPhase[0] = lfoPhase[1] = 0.0;
    stage1[0] = stage1[1] = stage2[0] = stage2[1] = 0.0f;
}

void ChorusEchoEngine::setDelay(float x)
{
    delayKnob = x;
    // Whole samples per millisecond: 44100 Hz gives 44, not 44.1.
    const int64_t ms = sampleRate / 1000;
    const int m = static_cast<int>(mode);
    if (m <= 1) {
        // The delay sweeps between a short and a long end that scale together. In mode 0 at 44100
        // Hz, x = 0.375 gives b = 0.38125, so the ends are 75 and 100 ms times b, or 1258 and 1677
        // samples.
        const float b = 0.99f * x + 0.01f;
        maxDelayScale = b;
        targetShort = static_cast<int64_t>((m == 0 ? 75.0f : 450.0f) * b * static_cast<float>(ms));
        targetLong = static_cast<int64_t>((m == 0 ? 100.0f : 500.0f) * b * static_cast<float>(ms));
    } else if (m == 2) {
        const float b = 0.975f * x + 0.025f;
        maxDelayScale = b;
        targetShort = static_cast<int64_t>(1975.0f * b * static_cast<float>(ms));
        targetLong = static_cast<int64_t>(2000.0f * b * static_cast<float>(ms));
    } else {
        // Here the knob picks a note and also narrows the sweep, from 5 ms per beat at x = 0 to
        // 0.25 ms at x = 1. At 2 beats per second and x = 0.5 a beat is 500 ms, the short end
        // 497.375 ms, and both are multiplied by 3 beats.
        const double beats = kNoteBeats[noteIndex(x)];
        const double beatMs = 1000.0 / tempoBeatsPerSecond;
        const auto shortSamples = static_cast<int64_t>((beatMs - (5.0 - 4.75 * x)) * static_cast<double>(ms));
        const auto longSamples = static_cast<int64_t>(beatMs * static_cast<double>(ms));
        targetShort = static_cast<int64_t>(static_cast<double>(shortSamples) * beats);
        targetLong = static_cast<int64_t>(static_cast<double>(longSamples) * beats);
        // Makes the code after the switch in setParameter jump to the new length, so a tempo or
        // note change does not glide.
        processingStarted = 0;
    }
    // Both ends have to stay inside the line, whatever the rate, note or tempo asks for.
    targetShort = std::clamp<int64_t>(targetShort, 0, kLineLength - 1);
    targetLong = std::clamp<int64_t>(targetLong, 0, kLineLength - 1);
}

void ChorusEchoEngine::setParameter(int index, float x)
{
    x = clamp01(x);
    switch (index) {
    case 0:
        mix = x;
        // Square roots keep the squares of the two gains adding up to 1: a mix of 0.5 gives 0.707
        // for each.
        dryGain = std::sqrt(1.0f - x);
        wetGain = std::sqrt(x);
        wetRamp.retarget(wetGain);
        dryRamp.retarget(dryGain);
        break;
    case 1: syncOn = x >= 0.5f ? 1.0f : 0.0f; break;
    case 2:
        rateKnob = x;
        // The sync state at the time of the call decides which rate is written, so sync has to be
        // set before the rate. x = 0.5 gives 2 cycles per beat when synced, or 44 x 0.25 x 0.2 =
        // 2.2 Hz when free.
        if (syncOn > 0.5f)
            syncFactor = kSyncFactors[std::clamp(static_cast<int>(22.0f * x), 0, 22)];
        else
            freeRateHz = kFreeRateMs * x * x * 0.2f;
        break;
    case 3: depth = x; break;
    // Leaves the delay ends as they were; the delay must be sent again after a mode change.
    case 4: mode = static_cast<float>(modeIndex(x)); break;
    case 5: setDelay(x); break;
    // The sign is fixed here, so a polarity change takes effect only when the feedback is sent
    // again. The factor 0.95 keeps the loop gain below 1.
    case 6: feedbackGain = invertFeedback > 0.5f ? -0.95f * x : 0.95f * x; break;
    case 7: invertFeedback = x >= 0.5f ? 1.0f : 0.0f; break;
    case 8: width = x; break;
    case 9: processing = x; break;
    case 10: tone = x; break;
    case 11: toneOnWetOnly = x >= 0.5f ? 1.0f : 0.0f; break;
    default: return;
    }
    const auto shortTarget = static_cast<float>(targetShort);
    const auto longTarget = static_cast<float>(targetLong);
    // Spreads a delay change over 10000 frames: a move of 1000 samples goes in steps of 0.1. Any
    // known parameter set during a glide comes through here too and starts a new count over the
    // distance left.
    if (std::fabs(shortTarget - currentShort) > 0.1f || std::fabs(longTarget - currentLong) > 0.1f) {
        glideStepShort = (shortTarget - currentShort) * 0.0001f;
        glideStepLong = (longTarget - currentLong) * 0.0001f;
        glideCount = 10000;
    }
    // Nothing has sounded yet, so the delays can jump without being heard.
    if (processingStarted == 0) {
        currentShort = shortTarget;
        currentLong = longTarget;
        glideCount = 0;
    }
}

// Answers working values rather than knob positions: a feedback knob of 0.5 reads back as 0.475,
// or -0.475 when inverted, and the delay as milliseconds.
float ChorusEchoEngine::getParameter(int index) const
{
    switch (index) {
    case 0: return mix;
    case 1: return syncOn;
    case 2: return syncOn > 0.5f ? rateKnob : freeRateHz;
    case 5: return maxDelayScale * (mode < 0.5f ? 100.0f : (mode < 1.5f ? 500.0f : 2000.0f));
    case 6: return feedbackGain;
    case 7: return invertFeedback;
    case 8: return width;
    case 9: return processing;
    case 10: return tone;
    case 11: return toneOnWetOnly;
    default: return 0.0f;
    }
}

void ChorusEchoEngine::setTempo(float beatsPerSecond)
{
    // The threshold lets this be called for each block without recomputing the delay while the
    // tempo stands still.
    if (std::fabs(beatsPerSecond - tempoBeatsPerSecond) > 0.00001f) {
        tempoBeatsPerSecond = beatsPerSecond;
        setParameter(5, delayKnob);
    }
}

float ChorusEchoEngine::read(int channel, double position) const
{
    const float* line = lines_[channel].get();
    const int64_t w = writeIndex_[channel];
    const auto i = static_cast<int64_t>(std::floor(position));
    const auto f = static_cast<float>(position - static_cast<double>(i));
    float s[4];
    for (int k = 0; k < 4; ++k) {
        // Takes one point before the position and two after it for the cubic; the remainder can be
        // negative, hence the correction below.
        int64_t p = (i - 1 + k) % kLineLength;
        if (p < 0)
            p += kLineLength;
        // Older than the last silencing: silence.
        int64_t age = (w - p) % kLineLength;
        // A slot level with the write index has not been overwritten yet, so it holds the oldest
        // sample, a full line back.
        if (age <= 0)
            age += kLineLength;
        s[k] = age <= written_[channel] ? line[p] : 0.0f;
    }
    // A cubic through the two middle points: f = 0 gives s[1] exactly and f = 1 gives s[2], with
    // slopes taken from their neighbours.
    const float c1 = (s[2] - s[0]) / 2.0f;
    const float c2 = s[0] - 2.5f * s[1] + 2.0f * s[2] - s[3] / 2.0f;
    const float c3 = (s[3] - s[0]) / 2.0f + 1.5f * (s[1] - s[2]);
    return ((c3 * f + c2) * f + c1) * f + s[1];
}

// Produces one sample of channel c. Channel 0 must come first in each frame, since it leaves the
// wet sample that channel 1 blends with and moves the glide on.
float ChorusEchoEngine::process(int c, float x)
{
    if (!lines_[c])
        return x;
    processingStarted = 1;
    const double increment = syncOn > 0.5f ? tempoBeatsPerSecond / static_cast<double>(sampleRate) * syncFactor
                                           : freeRateHz / static_cast<double>(sampleRate);
    lfoPhase[c] += increment;
    if (lfoPhase[c] >= 1.0)
        lfoPhase[c] = 0.0;
    // Depth shrinks the sweep around its middle: 0.5 keeps it between 0.25 and 0.75, and 0 holds
    // it at 0.5.
    const float lfo = lfoTable_[std::min(kTableSize - 1, static_cast<int>(lfoPhase[c] * kTableSize))] * depth +
                      (1.0f - depth) / 2.0f;
    const float span = currentLong - currentShort;
    // The right channel mirrors the left. With ends 1258 and 1677 and lfo = 0.25, the left delay
    // is 1362.75 samples and the right 1572.25.
    const double d = currentShort + (c == 0 ? lfo : 1.0f - lfo) * span;
    double e = d >= static_cast<double>(kLineLength) ? writeIndex_[c] - (kLineLength - 1) : writeIndex_[c] - d;
    while (e < 0.0)
        e += static_cast<double>(kLineLength);
    float wet = read(c, e);
    if (c == 0)
        wetLeft_ = wet;
    else
        wet = wetLeft_ + width * (wet - wetLeft_);
    // Written after the read and before tone and saturation, so neither builds up through the
    // feedback. On the right the fed-back signal already includes the width blend.
    lines_[c][writeIndex_[c]] = wet * feedbackGain + x;
    if (++writeIndex_[c] >= kLineLength)
        writeIndex_[c] = 0;
    written_[c] = std::min<int64_t>(written_[c] + 1, kLineLength);
    // Two equal one-pole low-passes in series; the coefficient runs from 0.1 (dark) to 0.99
    // (nearly open). The tiny offset keeps their states from decaying into denormal numbers during
    // silence.
    const float u = 0.1f + 0.89f * tone;
    auto lowpass = [&](float v) {
        stage1[c] = stage1[c] + u * (v + 1e-24f - stage1[c]);
        stage2[c] = stage2[c] + u * (stage1[c] - stage2[c]);
        return stage2[c];
    };
    if (toneOnWetOnly > 0.5f)
        wet = lowpass(wet);
    // Soft saturation: 0.5 becomes 0.667, 1 stays 1, and the result stays within 2 either way.
    if (processing > 0.5f)
        wet = 2.0f * wet / (1.0f + std::fabs(wet));
    dryRamp.advance();
    wetRamp.advance();
    float y = dryRamp.current * x + wetRamp.current * wet;
    if (toneOnWetOnly <= 0.5f)
        y = lowpass(y);
    // Both channels share the delay ends, so the glide steps once per frame, on the left call.
    if (c == 0 && glideCount >= 1) {
        currentShort += glideStepShort;
        currentLong += glideStepLong;
        --glideCount;
    }
    return y;
}

// --- unit -------------------------------------------------------------------------

ChorusEcho::ChorusEcho() : RackUnit(25, 7), engine_(44100)
{
    setTailKind(1);
    finishConstruction(kBasicChorus, "Basic Chorus");
}

void ChorusEcho::getParameterName(int index, char* text)
{
    copyText(text, index >= 0 && index < kPlaces ? kNames[index] : "");
}

void ChorusEcho::getParameterLabel(int index, char* text)
{
    // In mode 3 the delay shows a note name, which takes no unit.
    if (index == kDelay && modeIndex(field(kMode)) == 3)
        text[0] = '\0';
    else
        copyText(text, index >= 0 && index < kPlaces ? kLabels[index] : "");
}

float ChorusEcho::levelGain() const
{
    const float x = field(kLevel);
    // Both branches meet at gain 1 for x = 0.5; above it the curve steepens, giving 4.375 at 0.75
    // and 13 at 1.
    return x <= 0.5f ? 2.0f * x : (x - 0.5f) * 24.0f * x * x + 1.0f;
}

void ChorusEcho::applyParameter(int index, float x)
{
    switch (index) {
    // The mode is kept as thirds, the scale modeIndex reads, while the tone routing is kept as the
    // bare index.
    case kMode: storeField(index, static_cast<float>(parameterValueToIndex(x)) / 3.0f); break;
    case kToneFx: storeField(index, static_cast<float>(parameterValueToIndex(x))); break;
    case kUnused:
    case kSync:
        // Kept for the program only.
        storeField(index, x);
        return;
    default: storeField(index, x); break;
    }
    changed_.fetch_or(1u << index, std::memory_order_relaxed);
}

float ChorusEcho::readParameter(int index)
{
    switch (index) {
    // Rounds to the nearest index, undoing the scaling of applyParameter: 0.6667 gives 2.
    case kMode: return indexToParameterValue(static_cast<int32_t>(std::floor(3.0f * field(kMode) + 0.5f)));
    case kToneFx: return indexToParameterValue(static_cast<int32_t>(std::floor(field(kToneFx) + 0.5f)));
    default: return field(index);
    }
}

float ChorusEcho::programEntry(int index, float)
{
    // What reading answers: the choices keep the value that selects them.
    return readParameter(index);
}

void ChorusEcho::displayText(int index, char* text)
{
    const float x = field(index);
    switch (index) {
    case kMix:
    case kFeedback:
    case kDepth:
    case kWidth: formatUnitText(text, "%.1f", 100.0 * x); break;
    case kDelay: {
        const int mode = modeIndex(field(kMode));
        if (mode == 3) {
            copyText(text, kNoteNames[noteIndex(x)]);
        } else {
            // Repeats the engine's scaling and shows the long end of the sweep, so it must change
            // together with setDelay: 0.375 in mode 0 shows about 38.1 ms.
            const float b = mode == 2 ? 0.975f * x + 0.025f : 0.99f * x + 0.01f;
            formatUnitText(text, "%.2f", b * (mode == 0 ? 100.0f : (mode == 1 ? 500.0f : 2000.0f)));
        }
        break;
    }
    case kRate: formatUnitText(text, "%.2fHz", kFreeRateMs * x * x * 0.2f); break;
    case kMode: copyText(text, kModes[modeIndex(x)]); break;
    case kPolarity: copyText(text, x < 0.5f ? "Normal" : "Inverted"); break;
    case kProcessing: copyText(text, x < 0.5f ? "CLEAN" : "DIRTY"); break;
    case kTone:
        if (x == 0.0f)
            copyText(text, "Dark");
        else if (x == 1.0f)
            copyText(text, "Bright");
        else
            formatUnitText(text, "%.1f", 100.0 * x);
        break;
    case kToneFx: copyText(text, x < 0.5f ? "DRY/WET" : "WET"); break;
    case kLevel: formatUnitText(text, "%.1f", levelGain()); break;
    case kSync: copyText(text, engine_.syncOn < 0.5f ? "Off" : "On"); break;
    default: text[0] = '\0'; break;
    }
}

bool ChorusEcho::setParameterFromText(int index, const char* text)
{
    return index == kUnused ? false : RackUnit::setParameterFromText(index, text);
}

// Tests the knob itself; the engine's feedback gain does not go above 0.95.
int ChorusEcho::getTailKind() { return field(kFeedback) > 0.95f ? 2 : 1; }

void ChorusEcho::setSampleRate(float rate)
{
    EffectUnit::setSampleRate(rate);
    // Only noted here; the engine gets the rate at the start of the next block.
    rate_.store(rate, std::memory_order_relaxed);
}

void ChorusEcho::reset() { engine_.reset(); }

void ChorusEcho::sendPlace(int index, float x)
{
    switch (index) {
    case kMix: engine_.setParameter(0, x); break;
    case kDelay: engine_.setParameter(5, x); break;
    case kFeedback: engine_.setParameter(6, x); break;
    case kRate: engine_.setParameter(2, x); break;
    case kDepth: engine_.setParameter(3, x); break;
    case kMode:
        engine_.setParameter(4, x);
        // The delay ends depend on the mode just set, so the delay is sent again.
        engine_.setParameter(5, field(kDelay));
        break;
    case kPolarity:
        engine_.setParameter(7, x);
        // The feedback gain takes its sign when it is sent, so it has to follow the polarity.
        engine_.setParameter(6, field(kFeedback));
        break;
    case kProcessing: engine_.setParameter(9, x); break;
    case kTone: engine_.setParameter(10, x); break;
    case kToneFx: engine_.setParameter(11, x); break;
    case kWidth: engine_.setParameter(8, x); break;
    default: break;
    }
}

void ChorusEcho::beginBlock()
{
    const auto rate = static_cast<int64_t>(rate_.load(std::memory_order_relaxed));
    // Reads and clears the mask in one step, so an edit that arrives later keeps its bit for the
    // next block.
    uint32_t changed = changed_.exchange(0, std::memory_order_relaxed);
    if (rate != appliedRate_) {
        appliedRate_ = rate;
        engine_.setSampleRate(rate);
        // The delay ends are counted in samples and have to be worked out again for the new rate.
        changed |= 1u << kDelay;
    }
    for (int i = 0; i < kPlaces; ++i)
        if (changed & (1u << i))
            sendPlace(i, field(i));
}

void ChorusEcho::processSamples(float* const* inputs, float* const* outputs, int64_t frames, int replace)
{
    if (frames <= 0)
        return;
    beginBlock();
    // Comes after beginBlock so that a mode just chosen already counts. The engine wants beats per
    // second: 120 becomes 2.
    if (syncFlag_ > 0.5f || modeIndex(field(kMode)) == 3)
        engine_.setTempo(tempo / 60.0f);
    const float gain = levelGain();
    // With no right input, the left feeds both lines.
    const float* inRight = inputs[1] != nullptr ? inputs[1] : inputs[0];
    for (int64_t i = 0; i < frames; ++i) {
        // Both channels are computed before either output is written, so processing in place
        // works.
        const float left = engine_.process(0, inputs[0][i]) * gain;
        const float right = engine_.process(1, inRight[i]) * gain;
        outputs[0][i] = replace ? left : outputs[0][i] + left;
        // The right channel always runs to keep its line going, but is not written when it has no
        // output of its own, which would otherwise overwrite or add to the left.
        if (outputs[1] != nullptr && outputs[1] != outputs[0])
            outputs[1][i] = replace ? right : outputs[1][i] + right;
    }
}
