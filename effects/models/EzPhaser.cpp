/*
 * Phases one or two channels: a sample plus part of the channel's previous chain output runs
 * through a row of all-pass stages, and the result is crossfaded with the input. Parameter calls
 * store atomics; processSamples initialises on first use, lets beginBlock turn the atomics into
 * plain working values, then renders in chunks. processChunk advances a table oscillator per
 * sample and has updateCoefficients retune the stages on every fourth one. The closing functions
 * offer the same unit to the filter kernel.
 */
#include "EzPhaser.h"

#include "EffectsRack.h"
#include "EmbeddedFilterUnits.h"
#include "Flanger.h"
#include "KernelUnit.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// These values index kNames and kInitProgram as well, so the three must change together; the
// header's centreHz also relies on kMaxDelay being 5.
enum Place { kMix, kRate, kDepth, kSync, kPoles, kMaxDelay, kFeedBack, kVolume, kNone, kSpread, kLfo };

const char* const kNames[EzPhaser::kPlaces] = {"% Mix",      "Rate ",    "Depth ",  "Sync ", "Poles ", "MaxDelay  ",
                                               "FeedBack",   "Volume ",  "",        "Spread", "LFO "};

// "Init" in place order: Mix, Rate, Depth, Sync, Poles, MaxDelay, FeedBack,
// Volume, (none), Spread, LFO.
const float kInitProgram[EzPhaser::kPlaces] = {1.0f, 0.5f, 0.5f, 0.0f, 0.02f, 0.5f, 0.7f, 1.0f, 0.0f, 1.0f, 0.0f};

// Rounded values of pi and twice pi. Table, phase scale and wrap agree with each other, since 500
// * 0.0125668 is 6.2834 too.
constexpr float kHalfCycle = 3.1417f;
constexpr float kFullCycle = 6.2834f;

void copyText(char* to, const char* from)
{
    std::strncpy(to, from, kEffectTextSize - 1);
    to[kEffectTextSize - 1] = '\0';
}

// Turns magnitudes at or below the smallest normal float into 0, so decaying states do not linger
// as slow denormals.
float flush(float v) { return std::fabs(v) <= FLT_MIN ? 0.0f : v; }

} // namespace

// --- unit -----------------------------------------------------------------------

EzPhaser::EzPhaser() : RackUnit(22, 1, kPlaces)
{
    for (int k = 0; k < kTableSize; ++k)
        cosineTable_[k] = std::cos(static_cast<float>(k) * 0.0125668f);
    // A copy of the first entry lets the interpolation read k + 1 when k is 499.
    cosineTable_[kTableSize] = cosineTable_[0];
    finishConstruction(kInitProgram, "Init");
}

void EzPhaser::getParameterName(int index, char* text)
{
    copyText(text, index >= 0 && index < kPlaces ? kNames[index] : "");
}

int EzPhaser::stageCount() const
{
    // Poles above 0.000001 gives 0.6, which runs six stages ("Eight" on the menu).
    return field(kPoles) > 0.000001f ? 6 : 4;
}

void EzPhaser::workOutRate()
{
    rateHz_.store(syncedRate(field(kSync) > 0.5f ? 1 : 0, field(kRate), tempo), std::memory_order_relaxed);
}

void EzPhaser::applyParameter(int index, float x)
{
    switch (index) {
    case kRate:
    case kSync:
        storeField(index, x);
        workOutRate();
        break;
    // Keeps the sweep centre at 110 Hz or above (2200 * 0.05).
    case kMaxDelay: storeField(index, std::max(0.05f, x)); break;
    case kNone: break;
    default: storeField(index, x); break;
    }
}

void EzPhaser::displayText(int index, char* text)
{
    switch (index) {
    case kMix:
        std::snprintf(text, kEffectTextSize, "%d", static_cast<int>(program(curProgram).values[kMix] * 100.0f));
        break;
    case kRate: formatRate(field(kSync) > 0.5f ? 1 : 0, text, field(kRate)); break;
    case kSync: copyText(text, field(kSync) < 0.5f ? "off" : "on"); break;
    case kMaxDelay: formatFloat(text, field(kMaxDelay) / 10.0f); break;
    case kVolume: formatDecibels(text, field(kVolume)); break;
    case kLfo: {
        const float x = field(kLfo);
        copyText(text, x < 0.33f ? "Sine" : (x < 0.66f ? "Random" : "Linear"));
        break;
    }
    case kPoles:
    case kNone: text[0] = '\0'; break;
    default: formatFloat(text, field(index)); break;
    }
}

void EzPhaser::setSampleRate(float rate)
{
    EffectUnit::setSampleRate(rate);
    rate_.store(rate, std::memory_order_relaxed);
}

void EzPhaser::reset()
{
    if (initialised_)
        clearBuffers();
    else
        initialise();
}

void EzPhaser::initialise()
{
    initialised_ = true;
    updateCounter_ = 4;
    delayLength_ = writeIndex_ = readIndex_ = 0;
    for (int c = 0; c < 2; ++c) {
        wet_[c].setTarget(0.5f);
        dry_[c].setTarget(0.5f);
    }
    setProgram(0);
    clearBuffers();
    // The type table's defaults, which the program then holds.
    for (int i = 0; i < numParams; ++i)
        setParameter(i, EffectsRack::getDefaultValue(type(), i));
}

void EzPhaser::clearBuffers()
{
    // The stage coefficients below are zeroed too: until the next update, at most three samples
    // later, a stage just passes its input on one sample late.
    lastOut_[0] = lastOut_[1] = 0.0f;
    for (auto& channel : stages_)
        for (Stage& s : channel)
            s = Stage();
}

void EzPhaser::beginBlock()
{
    const float rate = rate_.load(std::memory_order_relaxed);
    // appliedRate_ starts at 0 and appliedMix_ at -1, so the first block takes both.
    if (rate != appliedRate_) {
        appliedRate_ = rate;
        clearBuffers();
    }
    const float mix = field(kMix);
    if (mix != appliedMix_) {
        appliedMix_ = mix;
        for (int c = 0; c < 2; ++c) {
            wet_[c].setTarget(mix);
            dry_[c].setTarget(1.0f - mix);
        }
    }
    const float centre = field(kMaxDelay);
    // A centre of 0.5 gives 44099 * 0.5 / 5, cut to 4409. The read index trails the write index by
    // this length and wraps into the buffer; processChunk uses neither index, they go into the
    // chunk split.
    const int64_t length = std::max<int64_t>(1, static_cast<int64_t>(static_cast<float>(kBufferLength - 1) * centre / 5.0f));
    if (length != delayLength_) {
        delayLength_ = length;
        readIndex_ = writeIndex_ - delayLength_;
        if (readIndex_ < 0)
            readIndex_ += kBufferLength;
    }
    // Sweep bounds and oscillator step follow the rate.
    const float c = 2200.0f * centre;
    const float depth = field(kDepth);
    const float half = rate / 2.0f;
    // The bounds are fractions of half the rate. MaxDelay 0.5 and Depth 0.5 at 44100 Hz sweep from
    // 550 to 1650 Hz, stored as about 0.025 and 0.075.
    sweepLow_ = c * (1.0f - depth) / half;
    sweepHigh_ = c * (1.0f + depth) / half;
    lfoStep_ = rateHz_.load(std::memory_order_relaxed) / rate * 6.28318f;
    // All-pass stages have gain 1, so the loop gain equals the feedback; the cap keeps it below 1
    // and the recirculating signal dies away.
    feedback_ = std::min(0.95f, field(kFeedBack));
    volume_ = field(kVolume);
    spread_ = field(kSpread);
    stageCount_ = stageCount();
}

void EzPhaser::updateCoefficients(float cosine)
{
    float t = (cosine + 1.0f) / 2.0f * (sweepHigh_ - sweepLow_) + sweepLow_;
    if (spread_ >= 0.99f) {
        const float a = (1.0f - t) / (1.0f + t);
        for (int k = 0; k < stageCount_; ++k)
            stages_[0][k].coefficient = stages_[1][k].coefficient = a;
        return;
    }
    // Staggers the stages over the band: Spread 0.4 with six stages shifts each by 0.1 from the
    // one before.
    const float offset = (1.0f - spread_) / static_cast<float>(stageCount_);
    for (int k = 0; k < stageCount_; ++k) {
        const float a = (1.0f - t) / (1.0f + t);
        stages_[0][k].coefficient = stages_[1][k].coefficient = a;
        t += offset;
        // Wrapping keeps the next stage's t below 1 and its coefficient above 0.
        if (t >= 1.0f)
            t -= 1.0f;
    }
}

void EzPhaser::processSamples(float* const* inputs, float* const* outputs, int64_t frames, int)
{
    if (frames <= 0)
        return;
    if (!initialised_)
        reset();
    beginBlock();
    // With a missing or shared second buffer the left channel alone is rendered, so a shared
    // output is not written twice.
    const bool right = inputs[1] != nullptr && outputs[1] != nullptr && outputs[1] != outputs[0];
    float* in[2] = {inputs[0], right ? inputs[1] : nullptr};
    float* out[2] = {outputs[0], right ? outputs[1] : nullptr};
    for (int64_t done = 0; done < frames;) {
        const int64_t n = Flanger::takeChunk(frames - done, kBufferLength, writeIndex_, readIndex_);
        processChunk(in, out, n, right);
        for (int c = 0; c < 2; ++c)
            if (in[c]) {
                in[c] += n;
                out[c] += n;
            }
        done += n;
    }
}

void EzPhaser::processChunk(float* const* inputs, float* const* outputs, int64_t n, bool right)
{
    const int channels = right ? 2 : 1;
    const float scale = static_cast<float>(kTableSize) / (2.0f * kHalfCycle);
    for (int64_t i = 0; i < n; ++i) {
        const float position = scale * lfoPhase_;
        int k = static_cast<int>(position);
        const float fraction = position - static_cast<float>(k);
        // Rounding can bring a phase just under the wrap to position 500; the fraction is taken
        // before k folds back to 0.
        if (k >= kTableSize)
            k -= kTableSize;
        const float cosine = cosineTable_[k] + fraction * (cosineTable_[k + 1] - cosineTable_[k]);
        lfoPhase_ += lfoStep_;
        if (lfoPhase_ >= kFullCycle)
            lfoPhase_ = std::fmod(lfoPhase_, kFullCycle);
        if (updateCounter_ <= 1) {
            updateCoefficients(cosine);
            updateCounter_ = 4;
        } else {
            --updateCounter_;
        }
        for (int c = 0; c < channels; ++c) {
            const float input = inputs[c][i];
            // lastOut_ is the chain output one sample ago, taken before the wet and dry gains and
            // the volume.
            float x = input + feedback_ * lastOut_[c];
            Stage* stages = stages_[c];
            for (int s = 0; s < stageCount_; ++s) {
                // First-order all-pass with one state: the level stays, and the phase turns around
                // the frequency set by the coefficient.
                const float y = stages[s].state - stages[s].coefficient * x;
                stages[s].state = stages[s].coefficient * y + x;
                x = y;
            }
            lastOut_[c] = x;
            const float dry = dry_[c].advance();
            const float wet = wet_[c].advance();
            outputs[c][i] = volume_ * (input * dry + wet * x);
        }
    }
    // Done after the chunk, for both channels and all eight stages, so the sample loop stays free
    // of the test.
    for (int c = 0; c < 2; ++c) {
        lastOut_[c] = flush(lastOut_[c]);
        for (Stage& s : stages_[c]) {
            s.coefficient = flush(s.coefficient);
            s.state = flush(s.state);
        }
    }
}

// --- the kernel's phaser ------------------------------------------------------

namespace {

EmbeddedFilterUnit* makeKernelPhaser() { return new KernelUnit<EzPhaser, EmbeddedFilterUnit>; }

} // namespace

// Registers the function alone; a phaser is built when the maker is called, and the caller then
// owns it.
void registerKernelPhaser() { registerPhaserMaker(makeKernelPhaser); }
