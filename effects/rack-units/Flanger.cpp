/*
 * Delays each channel in a circular line and mixes LFO-moved taps of it with the dry input.
 * Setters only store values; processSamples lets beginBlock turn them into running state, cuts the
 * frames so that no chunk crosses the line's end, and passes each chunk to processChunk. The write
 * position moves on only after a chunk, while written_ tells lineTap how much of a line is real
 * sound and how much must read as silence. Until initialise has mapped the lines, the input passes
 * through.
 */
#include "Flanger.h"

#include "EmbeddedFilterUnits.h"
#include "KernelUnit.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <new>

#include <sys/mman.h>

namespace {

// The order is shared by kNames, the program tables and the stored fields. kMaxDelay must stay 4,
// because setDelayGeometry in the header passes that number directly.
enum Place { kMix, kRate, kDepth, kSync, kMaxDelay, kFeedBack, kInvert, kVolume, kNone, kPhase, kLfo, kPoles };

const char* const kNames[Flanger::kPlaces] = {"Mix",      "Rate ",  "Depth ",  "Sync", "MaxDelay  ", "FeedBack",
                                              "Invert",   "Volume ", "",       "Phase", "LFO ",      "Poles "};

// Programs in place order: Mix, Rate, Depth, Sync, MaxDelay, FeedBack, Invert,
// Volume, (none), Phase, LFO, Poles.
const float kFlangerProgram[Flanger::kPlaces] = {1, 0.195f, 1, 1, 0.02f, 0.75f, 1, 1, 0, 1, 0.04f, 0.02f};
const float kInitProgram[Flanger::kPlaces] = {1, 0.195f, 0.01f, 0, 0.3f, 0.7f, 0, 1, 0, 1, 0, 0};

struct NamedProgram {
    const char* name;
    float values[Flanger::kPlaces];
};

const NamedProgram kNamedPrograms[] = {
    {"Leslie", {0.922f, 0.37f, 0.656f, 0, 0.0059f, 0.51f, 0, 1, 0, 0.5f, 0, 0.02f}},
    {"Chorus", {0.7f, 0.4f, 0.026f, 0, 0.25f, 0.5f, 0, 1, 0, 0.75f, 0.02f, 0.02f}},
    {"Double", {1, 0.25f, 1, 0, 0.25f, 0.5f, 0, 1, 0, 1, 0.02f, 0}},
    {"Sitar", {0.4f, 0.003021f, 0.28f, 0, 0.06411f, 0.05f, 0, 1, 0, 1, 0.04f, 0.02f}},
};

// A program of the flanger's places, padded with zeros to every place a
// unit built on it may have.
struct PaddedProgram {
    explicit PaddedProgram(const float* values) { std::copy(values, values + Flanger::kPlaces, this->values); }
    float values[RackUnit::kMaxPlaces] = {};
};

void copyText(char* to, const char* from)
{
    std::strncpy(to, from, kEffectTextSize - 1);
    to[kEffectTextSize - 1] = '\0';
}

// Line value `offset` (<= 0) samples from write position w, linearly
// interpolated toward the older neighbour. A sample older than `history`
// writes reads as silence.
inline float lineTap(const float* line, int64_t length, int64_t w, float offset, int64_t history)
{
    // The oldest tap allowed is length - 1 back, since its older neighbour then falls on the write
    // position. A NaN offset fails the >= test and also ends up here, so the index stays inside
    // the line.
    const float lowest = -static_cast<float>(length - 1);
    if (offset > 0.0f)
        offset = 0.0f;
    else if (!(offset >= lowest))
        offset = lowest;
    // The cast rounds toward zero, so f lies between -1 and 0. Offset -2.25 gives j = -2 and f =
    // -0.25: three quarters of the sample 2 back plus one quarter of the sample 3 back.
    const int64_t j = static_cast<int64_t>(offset);
    const float f = offset - static_cast<float>(j);
    int64_t p0 = w + j;
    if (p0 < 0)
        p0 += length;
    int64_t p1 = p0 - 1;
    if (p1 < 0)
        p1 += length;
    // The write position itself holds the oldest sample.
    const int64_t age0 = j == 0 ? length : -j;
    // Each neighbour is checked on its own. With 3 samples written, offset -3.5 takes the sample 3
    // back and silence for the one 4 back, so the result is half the former.
    const float s0 = age0 <= history ? line[p0] : 0.0f;
    const float s1 = 1 - j <= history ? line[p1] : 0.0f;
    return s0 + f * (s0 - s1);
}

// Takes values too small for a normal float to zero, so a fading feedback loop does not keep
// computing with slow denormals.
float flush(float v) { return std::fabs(v) <= FLT_MIN ? 0.0f : v; }

} // namespace

Flanger::Flanger() : Flanger(24) {}

Flanger::Flanger(int type) : RackUnit(type, 10, kPlaces)
{
    for (LowpassBiquad& f : filters_) {
        f.setSampleRate(44100.0f);
        f.setCutoffResonance(0, 10000.0f, 0.2f);
    }
    finishConstruction(PaddedProgram(kFlangerProgram).values, "Flanger");
}

Flanger::~Flanger() = default;

void Flanger::initPrograms()
{
    // Slots 1 to 4 are filled with "Init" here and then overwritten by the named programs below;
    // the later slots keep it.
    for (int p = 1; p < numPrograms; ++p)
        setFactoryProgram(p, "Init", PaddedProgram(kInitProgram).values);
    setFactoryProgram(0, "Flanger", PaddedProgram(kFlangerProgram).values);
    for (int p = 0; p < 4; ++p)
        setFactoryProgram(p + 1, kNamedPrograms[p].name, PaddedProgram(kNamedPrograms[p].values).values);
}

void Flanger::getParameterName(int index, char* text)
{
    copyText(text, index >= 0 && index < kPlaces ? kNames[index] : "");
}

// --- settings -----------------------------------------------------------------

void Flanger::workOutRate()
{
    const float x = field(kRate);
    const bool synced = field(kSync) > 0.5f;
    // Unsynced, the fourth power gives fine control at slow rates: 0.5 becomes 0.0625 * 0.9999 +
    // 0.0001, about 0.0626, and 0 still leaves 0.0001. Synced, the raw value is passed on for
    // syncedRate to interpret with the tempo.
    const float value = synced ? x : x * x * x * x * 0.9999f + 0.0001f;
    rateValue_.store(value, std::memory_order_relaxed);
    lfoRateHz_.store(syncedRate(synced ? 1 : 0, value, tempo), std::memory_order_relaxed);
}

void Flanger::applyParameter(int index, float x)
{
    switch (index) {
    case kRate:
        // Stored first, because workOutRate reads the field back.
        storeField(index, x);
        workOutRate();
        break;
    case kDepth: storeField(index, std::max(0.01f, x)); break;
    case kSync:
        storeField(index, x);
        workOutRate();
        break;
    // The upper limit keeps the feedback factor below 1, where repeats would no longer die away.
    case kFeedBack: storeField(index, x > 0.99f ? 0.99f : (x < 0.01f ? 0.01f : x)); break;
    case kNone: break;
    default: storeField(index, x); break;
    }
}

void Flanger::displayText(int index, char* text)
{
    const float rateScale = rate_.load(std::memory_order_relaxed) / 44100.0f;
    switch (index) {
    case kRate: formatRate(field(kSync) > 0.5f ? 1 : 0, text, rateValue_.load(std::memory_order_relaxed)); break;
    case kSync:
    case kInvert: copyText(text, field(index) < 0.5f ? "off" : "on"); break;
    // Uses the same rate scaling and floor as delaySetUp, so the display follows the delay that
    // runs.
    case kMaxDelay: formatFloat(text, std::max(0.0001f, rateScale * field(kMaxDelay)) / 10.0f); break;
    case kVolume: formatDecibels(text, field(kVolume)); break;
    case kNone: text[0] = '\0'; break;
    case kLfo: {
        // The choices lie 0.02 apart: 0 gives 0 (Sine), 0.02 gives 0.5 (Random) and 0.04 gives 1
        // (Linear). beginBlock picks the waveform by the same limits, so both must change
        // together.
        const float s = 25.0f * field(kLfo);
        copyText(text, s < 0.33f ? "Sine" : (s < 0.66f ? "Random" : "Linear"));
        break;
    }
    case kPoles: formatInteger(50.0f * field(kPoles) > 0.5f ? 4 : 2, text); break;
    default: formatFloat(text, field(index)); break;
    }
}

void Flanger::setFilterCutoff(float x) { filterCutoff_.store(x, std::memory_order_relaxed); }

float Flanger::takePendingValue() { return 0.0f; }

int Flanger::poleCount() const { return 50.0f * field(kPoles) > 0.5f ? 4 : 2; }

// Nothing is recomputed here; beginBlock notices the new rate at the next processing call.
void Flanger::setSampleRate(float rate)
{
    EffectUnit::setSampleRate(rate);
    rate_.store(rate, std::memory_order_relaxed);
}

// --- life cycle -------------------------------------------------------------

void Flanger::reset() { initialise(false); }

namespace {
constexpr size_t kLineBytes = static_cast<size_t>(Flanger::kLineLength) * sizeof(float);
}

void Flanger::LineRelease::operator()(float* line) const
{
    // munmap needs the length that was mapped, so this and zeroedLine share kLineBytes.
    if (line != nullptr)
        munmap(line, kLineBytes);
}

float* Flanger::zeroedLine()
{
    void* line = mmap(nullptr, kLineBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    // mmap reports failure with MAP_FAILED, not with a null pointer.
    if (line == MAP_FAILED)
        throw std::bad_alloc();
    return static_cast<float*>(line);
}

void Flanger::initialise(bool mono)
{
    // Once initialised, the mono argument no longer has any effect.
    if (initialised_) {
        clearBuffers();
        return;
    }
    bufferLength_ = kLineLength;
    lines_[0].reset(zeroedLine());
    if (!mono)
        lines_[1].reset(zeroedLine());
    // Set only after the mappings have succeeded: if one throws, the unit stays uninitialised and
    // keeps passing its input.
    initialised_ = true;
    sweep_ = centre_ = 0.0f;
    mono_ = mono;
    lfo_.setSampleRate(rate_.load(std::memory_order_relaxed));
    writeIndex_ = readIndex_ = 0;
    // The programs must be filled in before program 0 is loaded from them.
    initPrograms();
    setProgram(0);
    clearBuffers();
}

void Flanger::clearBuffers()
{
    // The samples stay in memory, but lineTap answers silence for anything older than these
    // counts. Positions, LFO and filter states are left alone.
    written_[0] = written_[1] = 0;
}

// --- processing ---------------------------------------------------------------

void Flanger::delaySetUp(float x)
{
    const float rate = appliedRate_;
    // MaxDelay 1 stands for 5% of the line, 2205 samples or 50 ms at 44100 Hz; the rate factor
    // keeps that time at other rates. The default 0.02 gives b = 44.1 and a whole delay of 44
    // samples.
    const float scaled = std::max(0.0001f, rate / 44100.0f * x);
    const float length = static_cast<float>(bufferLength_);
    const float b = std::min(length - 1.0f, length * 0.05f * scaled);
    delayLength_ = std::max<int64_t>(2, static_cast<int64_t>(b));
    // The taps do not read at readIndex_; it only takes part in cutting chunks in takeChunk.
    readIndex_ = writeIndex_ - delayLength_;
    if (readIndex_ < 0)
        readIndex_ += bufferLength_;
    // The delay glides to b over 500 samples from wherever it stands, even in the middle of an
    // earlier ramp, because a jump would click.
    rampCount_ = kRampSamples;
    rampStep_ = (b - smoothedDelay_) / static_cast<float>(kRampSamples);
    // The LFO moves around half the delay by up to depth times that half. Depth and rate come from
    // the applied copies, so beginBlock must update those before calling this.
    lfo_.setOffsetAmplitudeRate(b / 2.0f, b * appliedDepth_ / 2.0f, appliedRateHz_);
}

void Flanger::designFilters(float x)
{
    filterOn_ = !(x > 0.999f && x < 1.001f);
    // For x = 0.5 this is 50 + 19500 * 0.125 = 2487.5 Hz.
    const float hz = 50.0f + 19500.0f * x * x * x;
    for (LowpassBiquad& f : filters_)
        f.setCutoffResonance(1, hz, 0.0f);
}

// Compares each setting with the value last applied and redoes only the work that depends on a
// change. It must run before the first chunk, as the applied values start out at ones that force
// the initial set-up.
void Flanger::beginBlock()
{
    bool setUp = false;
    const float rate = rate_.load(std::memory_order_relaxed);
    if (rate != appliedRate_) {
        // The LFO, the delay in milliseconds and the filter follow the rate.
        appliedRate_ = rate;
        lfo_.setSampleRate(rate);
        for (LowpassBiquad& f : filters_)
            f.setSampleRate(rate);
        // Forces the filters to be designed again below, since their coefficients depend on the
        // rate.
        appliedCutoff_ = -1.0f;
        setUp = true;
    }
    const float lfoChoice = field(kLfo);
    if (lfoChoice != appliedLfo_) {
        appliedLfo_ = lfoChoice;
        const float s = 25.0f * lfoChoice;
        if (s < 0.33f) {
            lfo_.setWaveform(0);
        } else if (s < 0.66f) {
            lfo_.setWaveform(1);
            lfo_.setShapeValue(500.0f);
            lfo_.setLevelValue(0.5f);
        } else {
            lfo_.setWaveform(2);
        }
    }
    const float maxDelay = field(kMaxDelay);
    const float depth = field(kDepth);
    const float rateHz = lfoRateHz_.load(std::memory_order_relaxed);
    if (setUp || maxDelay != appliedMaxDelay_ || depth != appliedDepth_ || rateHz != appliedRateHz_) {
        appliedMaxDelay_ = maxDelay;
        appliedDepth_ = depth;
        appliedRateHz_ = rateHz;
        delaySetUp(maxDelay);
    }
    const float cutoff = filterCutoff_.load(std::memory_order_relaxed);
    if (cutoff != appliedCutoff_) {
        appliedCutoff_ = cutoff;
        designFilters(cutoff);
    }
    // These need no preparation and then hold for all chunks of the call.
    mix_ = field(kMix);
    volume_ = field(kVolume);
    feedback_ = field(kFeedBack);
    invert_ = field(kInvert);
    phase_ = field(kPhase);
    poles_ = field(kPoles);
}

int64_t Flanger::takeChunk(int64_t remaining, int64_t length, int64_t& writeIndex, int64_t& readIndex)
{
    // With a length of 44100, write 44000, read 43956 and 512 frames left, n is 100; write wraps
    // to 0 and read moves to 44056. Positions inside the line and a positive remainder give at
    // least 1, so the caller's loop always advances.
    const int64_t n = std::min({remaining, length - writeIndex, length - readIndex});
    writeIndex = (writeIndex + n) % length;
    readIndex = (readIndex + n) % length;
    return n;
}

float Flanger::tap(int channel, float offset) const
{
    return lineTap(lines_[channel].get(), bufferLength_, writeIndex_, offset, written_[channel]);
}

float Flanger::readTap(const float* position, const float* start, int64_t length, float offset)
{
    // Passing the length as history treats the whole line as written, so no part of it is
    // silenced.
    return lineTap(start, length, position - start, offset, length);
}

float Flanger::readFourTaps(const float* position, float offsets[4], const float* start, int64_t length,
                            const float gains[4], float scale, float& out0, float& out1)
{
    float sum0 = 0.0f, sum1 = 0.0f, first = 0.0f;
    for (int k = 0; k < 4; ++k) {
        if (offsets[k] > 0.0f)
            offsets[k] = 0.0f;
        const float t = readTap(position, start, length, offsets[k]);
        if (k == 0)
            first = t;
        // Each gain splits its tap between the two outputs: 0.25 sends a quarter to out0 and three
        // quarters to out1.
        sum0 += gains[k] * t;
        sum1 += (1.0f - gains[k]) * t;
    }
    out0 = scale * sum0;
    out1 = scale * sum1;
    return first;
}

void Flanger::processSamples(float* const* inputs, float* const* outputs, int64_t frames, int replace)
{
    if (frames <= 0)
        return;
    // Both pointer arrays must have two entries. A shared output buffer counts as one channel, or
    // the second pass would overwrite or add to the first.
    const bool right = inputs[1] != nullptr && outputs[1] != nullptr && outputs[1] != outputs[0];
    if (!initialised_) {
        // No lines before the first reset: the input passes.
        for (int c = 0; c < (right ? 2 : 1); ++c)
            for (int64_t i = 0; i < frames; ++i)
                outputs[c][i] = replace ? inputs[c][i] : outputs[c][i] + inputs[c][i];
        return;
    }
    beginBlock();
    const bool stereo = right && !mono_ && lines_[1];
    float* in[2] = {inputs[0], stereo ? inputs[1] : nullptr};
    float* out[2] = {outputs[0], stereo ? outputs[1] : nullptr};
    for (int64_t done = 0; done < frames;) {
        // takeChunk advances this copy, because processChunk still needs writeIndex_ at the
        // chunk's start.
        int64_t w = writeIndex_;
        const int64_t n = takeChunk(frames - done, bufferLength_, w, readIndex_);
        processChunk(in, out, n, replace, stereo);
        writeIndex_ = w;
        for (int c = 0; c < 2; ++c) {
            if (in[c]) {
                in[c] += n;
                out[c] += n;
                // Counted after the chunk; within it, processChunk adds its own sample index.
                written_[c] = std::min(written_[c] + n, bufferLength_);
            }
        }
        done += n;
    }
}

void Flanger::processChunk(float* const* inputs, float* const* outputs, int64_t n, int replace, bool right)
{
    const float m = std::clamp(mix_, 0.0f, 1.0f);
    // Dry is 1 - m² and wet 1 - (1 - m)² before volume and k: a mix of 0.5 gives 0.75 for both,
    // and 1 removes the dry signal.
    const float dryGain = (1.0f - m * m) * volume_;
    const bool fourTaps = !mono_ && 50.0f * poles_ > 0.5f;
    const float k = fourTaps ? 0.65f : 0.9f;
    const float wetGain = (1.0f - (1.0f - m) * (1.0f - m)) * volume_ * k;
    const float tapGain = volume_ * k;
    const float fbGain = invert_ > 0.5f ? -feedback_ : feedback_;
    // The LFO is read once per chunk; sweep and centre then run in straight lines from their last
    // values, so chunk borders cause no step.
    const float target = lfo_.tick(static_cast<int>(n));
    const float count = static_cast<float>(n);
    const float sweepStep = (target - sweep_) / count;
    const float centreStep = (static_cast<float>(delayLength_) - centre_) / count;
    const int channels = right ? 2 : 1;
    for (int64_t i = 0; i < n; ++i) {
        if (rampCount_ > 0) {
            --rampCount_;
            smoothedDelay_ += rampStep_;
        }
        const float t = smoothedDelay_;
        centre_ += centreStep;
        sweep_ += sweepStep;
        const float c = centre_;
        const float g = sweep_;
        float offsets[4];
        // Offsets count back from the write position and are held at 0 or below. With t and c at
        // 44 and g at 10, the first tap is at -34; Phase 1 mirrors the second to -10, and Phase 0
        // puts both in the same place.
        offsets[0] = std::min(0.0f, g - t);
        offsets[1] = std::min(0.0f, g + phase_ * (c - 2.0f * g) - t);
        if (fourTaps) {
            // The extra pair swings half as far around the middle of the delay: with the same
            // numbers l = 22 and p = -6, which gives -28 and -16.
            const float l = c / 2.0f;
            const float p = (g - l) / 2.0f;
            offsets[2] = std::min(0.0f, l + p - t);
            offsets[3] = std::min(0.0f, l - p - t);
        }
        const int64_t w = writeIndex_ + i;
        for (int ch = 0; ch < channels; ++ch) {
            // Input and old output are read before the result is stored, so a channel may be
            // processed in place.
            const float x = inputs[ch][i];
            float y = dryGain * x;
            if (!replace)
                y += outputs[ch][i];
            const float* line = lines_[ch].get();
            float source = 0.0f;
            if (fourTaps) {
                float sum = 0.0f;
                for (int q = 0; q < 4; ++q) {
                    // Adding i counts the samples this chunk has already written, so short delays
                    // can hear them.
                    const float v = lineTap(line, bufferLength_, w, offsets[q], written_[ch] + i);
                    if (q == 0)
                        source = v;
                    sum += v;
                }
                y += wetGain * sum;
            } else {
                // Here the tap is scaled before it is both mixed and fed back, so Volume also
                // affects the repeats; with four taps the unscaled first tap is fed back.
                const float a = lineTap(line, bufferLength_, w, offsets[0], written_[ch] + i) * tapGain;
                const float b = lineTap(line, bufferLength_, w, offsets[1], written_[ch] + i) * tapGain;
                y += wetGain * a + wetGain * b;
                source = a;
            }
            float v = fbGain * source;
            if (filterOn_) {
                LowpassBiquad& f = filters_[ch];
                const float u = v * f.inputGain;
                const float z = f.b0 * u + f.b1 * f.x1 + f.b2 * f.x2 - f.a1 * f.y1 - f.a2 * f.y2;
                // The older values must be shifted before the newer ones replace them.
                f.x2 = f.x1;
                f.x1 = u;
                f.y2 = f.y1;
                f.y1 = flush(z);
                v = z;
            }
            // Written after all taps are read, since slot w holds the oldest sample until now.
            lines_[ch][w] = x + flush(v);
            outputs[ch][i] = y;
        }
    }
}

// --- the kernel's flanger -------------------------------------------------------

namespace {

// Adapts the flanger to the interface the filter kernel works with, so the kernel can set the
// feedback cutoff and ask whether the lines exist yet.
class KernelFlanger : public KernelUnit<Flanger, EmbeddedFlanger> {
public:
    bool started() const override { return unit.initialised(); }
    void setFilterCutoff(float x) override { unit.setFilterCutoff(x); }
};

EmbeddedFlanger* makeKernelFlanger() { return new KernelFlanger; }

} // namespace

// Hands over the maker function only; no flanger is built until it is called.
void registerKernelFlanger() { registerFlangerMaker(makeKernelFlanger); }
