/*
 * Imposes vowel formants on one or two channels: five resonators tuned from spline tables run over
 * the dithered input, and their sum joins a low and a high band of it before the dry mix, the
 * level and a soft limiter. Parameter calls store atomics and raise flags or versions;
 * processSamples consumes those once per call in takeSettings, then has renderChunk redesign the
 * filters for each chunk while their histories carry over. Blend exists both as knob value and as
 * curved amount, which setProgram, programEntry and applyParameter keep in step.
 */
#include "FormantFilter.h"

#include "EmbeddedFilterUnits.h"
#include "KernelUnit.h"
#include "ValueText.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr double kPi = 3.14159265358979;
// The square root of two as a single-precision constant, as the designs use it.
constexpr double kSqrt2 = 1.4142135381698608;

const float kGains[FormantFilter::kFormants] = {0.025f, 0.025f, 0.025f, 0.02f, 0.01f};
// Formants 4 and 5 keep these frequencies whatever the vowel and head size; the tables supply just
// their bandwidths.
const float kFixedFrequencies[2] = {3500.0f, 4950.0f};

const char* const kNames[FormantFilter::kParameters] = {
    "Mix", "HeadSize", "Vowel", "Resonance", "Blend", "Level", "", "",
    "Head Rate", "Head Depth", "Head Sync", "Vowel Rate", "Vowel Depth", "Vowel Sync"};

const char* const kLabels[FormantFilter::kParameters] = {
    " Units", " Cm", " Hz", "", " Amp", " dB", "", "", "", "", "", "", "", ""};

// Program "Basic" in place order: Mix, HeadSize, Vowel, 1 - Resonance, the
// blend amount, Level; the modulation places are not kept by programs.
const float kBasic[FormantFilter::kParameters] = {1.0f, 0.5f, 0.5f, 0.3f, 0.2f, 0.6f, 0.0f,
                                                  0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f};

void fixed3(char* text, float value)
{
    char number[kFixedDecimalsTextSize];
    formatFixedDecimals(number, 3, value);
    copyUnitText(text, number);
}

} // namespace

// One row per quantity, one column per vowel point. The code reaches rows as kF1 + k and kB1 + k,
// so the three frequencies and the five bandwidths must stay consecutive and in this order.
const float FormantFilter::kControlPoints[kTableCount][5] = {
    {280.0f, 450.0f, 800.0f, 350.0f, 270.0f},       // F1
    {600.0f, 800.0f, 1150.0f, 2000.0f, 2140.0f},    // F2
    {2240.0f, 2830.0f, 2900.0f, 2800.0f, 2950.0f},  // F3
    {60.0f, 70.0f, 80.0f, 60.0f, 60.0f},            // B1
    {70.0f, 80.0f, 90.0f, 80.0f, 100.0f},           // B2
    {170.0f, 100.0f, 120.0f, 120.0f, 120.0f},       // B3
    {180.0f, 130.0f, 130.0f, 150.0f, 150.0f},       // B4
    {200.0f, 135.0f, 140.0f, 200.0f, 200.0f},       // B5
};

// --- pieces -----------------------------------------------------------------------

void fillVowelSplineTable(const float points[5], float table[kVowelTableSize])
{
    // The five points with the ends repeated: segment s runs from q[s + 1] to q[s + 2].
    const float q[7] = {points[0], points[0], points[1], points[2], points[3], points[4], points[4]};
    // Catmull-Rom segments of 32 steps, which pass through the control points. The F1 points 280,
    // 450, 800 give table[0] = 280 and table[16] = 343.125. t stops at 31/32, so the last of the
    // five points is approached but not stored.
    for (int s = 0; s < 4; ++s) {
        const float p0 = q[s], p1 = q[s + 1], p2 = q[s + 2], p3 = q[s + 3];
        for (int i = 0; i < 32; ++i) {
            const float t = static_cast<float>(i) / 32.0f;
            const float t2 = t * t;
            const float t3 = t2 * t;
            table[32 * s + i] = p1 + t * (p2 - p0) / 2.0f + t2 * (2.0f * p0 - 5.0f * p1 + 4.0f * p2 - p3) / 2.0f +
                                t3 * (-p0 + 3.0f * p1 - 3.0f * p2 + p3) / 2.0f;
        }
    }
}

// Second-order Butterworth low-pass by the bilinear transform; the tangent warps the corner so
// that it lands on hz. q normalises the set, which gives a gain of 1 at 0 Hz.
void CrossoverBiquad::designLowpass(double hz, double rate)
{
    tanValue = std::tan(kPi * hz / rate);
    const double f = 1.0 / std::fabs(tanValue);
    const double q = 1.0 / (1.0 + kSqrt2 * f + f * f);
    b0 = q;
    b1 = 2.0 * q;
    b2 = q;
    a1 = 2.0 * (1.0 - f * f) * q;
    a2 = (1.0 - kSqrt2 * f + f * f) * q;
}

// The mirror image of the low-pass, using the tangent itself and not its inverse. b0 + b1 + b2 is
// 0, so a constant input is removed.
void CrossoverBiquad::designHighpass(double hz, double rate)
{
    tanValue = std::tan(kPi * hz / rate);
    const double k = tanValue;
    const double q = 1.0 / (1.0 + kSqrt2 * k + k * k);
    b0 = q;
    b1 = -2.0 * q;
    b2 = q;
    a1 = 2.0 * (k * k - 1.0) * q;
    a2 = (1.0 - kSqrt2 * k + k * k) * q;
}

void CrossoverBiquad::run(const float* in, float* out, int n)
{
    double sx1 = x1, sx2 = x2, sy1 = y1, sy2 = y2;
    for (int i = 0; i < n; ++i) {
        const double x = in[i];
        // The output is rounded to float before it enters the history, so the recursion runs on
        // the values that were written out. x is read before out[i] is written, which lets in and
        // out be the same buffer.
        const float y = static_cast<float>(b0 * x + b1 * sx1 + b2 * sx2 - a1 * sy1 - a2 * sy2);
        sx2 = sx1;
        sx1 = x;
        sy2 = sy1;
        sy1 = y;
        out[i] = y;
    }
    x1 = static_cast<float>(sx1);
    x2 = static_cast<float>(sx2);
    y1 = static_cast<float>(sy1);
    y2 = static_cast<float>(sy2);
}

// Copies coefficients without history, so two channels can share a design and keep their own past
// samples.
void CrossoverBiquad::takeDesign(const CrossoverBiquad& other)
{
    tanValue = other.tanValue;
    b0 = other.b0;
    b1 = other.b1;
    b2 = other.b2;
    a1 = other.a1;
    a2 = other.a2;
}

// A NaN or infinity in a recursive filter keeps feeding itself; clearing the history lets the next
// chunk start afresh.
void CrossoverBiquad::sanitise()
{
    if (!(std::isfinite(x1) && std::isfinite(x2) && std::isfinite(y1) && std::isfinite(y2)))
        clear();
}

void FormantResonator::design(float hz, float width, float g, int32_t rate)
{
    gain = g;
    frequency = hz;
    bandwidth = width;
    sampleRate = rate;
    const double fs = static_cast<double>(rate);
    // The pole radius. A width of 525 at 44100 Hz gives about 0.988; a wider formant has a smaller
    // radius and rings shorter. The width must be above 0 to keep r below 1 and the filter stable.
    const double r = std::exp(-width / static_cast<float>(rate));
    const double theta = 2.0 * kPi * static_cast<double>(hz) / fs;
    rSquared = r * r;
    twoRCos = 2.0 * r * std::cos(theta);
    rSin = r * std::sin(theta);
    gainRSin = static_cast<double>(g) * rSin;
}

// The state lives with the caller, so one design serves both channels and both passes. in and out
// may be the same buffer.
void FormantResonator::run(const float* in, float* out, int n, double state[2]) const
{
    double y1 = state[0], y2 = state[1];
    for (int i = 0; i < n; ++i) {
        const double y = static_cast<double>(in[i]) * gainRSin + twoRCos * y1 - rSquared * y2;
        y2 = y1;
        y1 = y;
        out[i] = static_cast<float>(y);
    }
    state[0] = y1;
    state[1] = y2;
}

void FormantFilter::setClipper(SaturatingSection& clipper, float resonance)
{
    // More resonance lowers the ceiling: 0.6 gives 1.2, as in the constructor, and 1 gives 1.0.
    clipper.setLimiter((1.0f - resonance) * 0.5f + 1.0f, 1.0f);
    clipper.lower = -1.0f;
    clipper.unity = 1.0f;
}

// --- unit -------------------------------------------------------------------------

const FormantFilter::VowelTables& FormantFilter::sharedVowelTables()
{
    struct Tables {
        VowelTables values;
        Tables()
        {
            for (int t = 0; t < kTableCount; ++t)
                fillVowelSplineTable(kControlPoints[t], values[t]);
        }
    };
    // Built on the first call and shared by later units; a local static is initialised once even
    // when several threads arrive together, and the tables are constant afterwards.
    static const Tables tables;
    return tables.values;
}

FormantFilter::FormantFilter() : RackUnit(15, kPrograms, kParameters), tables_(sharedVowelTables())
{
    for (int k = 0; k < kFormants; ++k)
        resonators_[k].design(k < 3 ? tables_[kF1 + k][0] : kFixedFrequencies[k - 3],
                              k == 3 ? 525.0f : k == 4 ? 742.5f : tables_[kB1 + k][0], kGains[k], 44100);
    for (int c = 0; c < 2; ++c) {
        crossover_[c].designLowpass(20.0, 44100.0);
        crossover_[2 + c].designHighpass(20.0, 44100.0);
    }
    // The clippers start as a Resonance of 0.6 sets them.
    for (SaturatingSection& clipper : clippers_) {
        clipper.curve = 2.5f;
        clipper.ceiling = 1.2f;
        clipper.upper = 1.0f;
        clipper.lower = -1.0f;
        clipper.unity = 1.0f;
        clipper.kneeEnd = 1.4f;
    }
    finishConstruction(kBasic, "Basic");
}

// Maps 0 to 0 and 1 to 1 with a sag between: 0.5 gives about 0.333.
float FormantFilter::blendCurve(float v) { return std::exp2(std::exp2(v) - 1.0f) - 1.0f; }

float FormantFilter::blendValueOf(float amount)
{
    // The inverse of the curve; amounts below -1 have none and read as 0.
    if (!(amount > -1.0f))
        return 0.0f;
    // For amount 0.2 inner is about 1.263 and the result about 0.337. At amounts of -0.5 or less
    // inner is not positive, so the second logarithm is not taken.
    const float inner = std::log2(amount + 1.0f) + 1.0f;
    return inner > 0.0f ? std::log2(inner) : 0.0f;
}

FormantProgram FormantFilter::formantProgram(int index) const
{
    FormantProgram p{};
    if (index < 0 || index >= numPrograms)
        return p;
    const UnitProgram& u = program(index);
    p.mix = u.values[kMix].load(std::memory_order_relaxed);
    p.vowel = u.values[kVowel].load(std::memory_order_relaxed);
    p.blendAmount = u.values[kBlend].load(std::memory_order_relaxed);
    p.level = u.values[kLevel].load(std::memory_order_relaxed);
    p.headSize = u.values[kHeadSize].load(std::memory_order_relaxed);
    // The program stores damping, which is one minus the Resonance that the parameter shows.
    p.damping = u.values[kResonance].load(std::memory_order_relaxed);
    std::strncpy(p.name, u.name, sizeof p.name - 1);
    return p;
}

void FormantFilter::setProgram(int index)
{
    if (index < 0 || index >= numPrograms)
        return;
    curProgram = index;
    const FormantProgram p = formantProgram(index);
    storeField(kMix, p.mix);
    storeField(kHeadSize, p.headSize);
    storeField(kVowel, p.vowel);
    storeField(kResonance, 1.0f - p.damping);
    damping_.store(p.damping, std::memory_order_relaxed);
    // Reading Blend answers the value whose curve gives the program's amount;
    // the DSP keeps the amount exactly.
    const float blendValue = blendValueOf(p.blendAmount);
    // Remembers which knob value stands for which exact amount; applyParameter compares against
    // this pair.
    programBlendAmount_.store(p.blendAmount, std::memory_order_relaxed);
    programBlendValue_.store(blendValue, std::memory_order_relaxed);
    storeField(kBlend, blendValue);
    blendAmount_.store(p.blendAmount, std::memory_order_relaxed);
    storeField(kLevel, p.level);
    for (int i = kHeadRate; i <= kVowelSync; ++i)
        storeField(i, 0.0f);
}

// The reverse of setProgram's conversions: Resonance goes in as damping and Blend as its amount.
// Places that programs do not keep answer with the entry already there, so they stay unchanged.
float FormantFilter::programEntry(int index, float value)
{
    switch (index) {
    case kResonance: return 1.0f - value;
    case kBlend: return blendAmount();
    case kMix:
    case kHeadSize:
    case kVowel:
    case kLevel: return value;
    default: return program(curProgram).values[index].load(std::memory_order_relaxed);
    }
}

void FormantFilter::applyParameter(int index, float v)
{
    switch (index) {
    case kResonance:
        storeField(index, v);
        damping_.store(1.0f - v, std::memory_order_relaxed);
        clipperResonance_.store(v, std::memory_order_relaxed);
        // Raised after the value is stored; the release pairs with the acquire in takeSettings, so
        // a new version implies a visible resonance.
        clipperVersion_.fetch_add(1, std::memory_order_release);
        break;
    case kBlend:
        storeField(index, v);
        // The value read back after a program gives the program's amount
        // exactly, so that reading and setting it again changes nothing.
        blendAmount_.store(v == programBlendValue_.load(std::memory_order_relaxed)
                               ? programBlendAmount_.load(std::memory_order_relaxed)
                               : blendCurve(v),
                           std::memory_order_relaxed);
        break;
    case kHeadSync:
    // Cuts to a whole number, so 0.9 counts as off and 1 as on.
    case kVowelSync: storeField(index, static_cast<float>(static_cast<int>(v))); break;
    default: storeField(index, v); break;
    }
    // Runs after the switch because it reads the stored fields. A change of rate, depth or sync
    // works out the rate again and flags the LFO, which takes its depth at the next processing
    // call.
    if (index >= kHeadRate && index <= kHeadSync) {
        headLfoRate_.store(syncedRate(field(kHeadSync) > 0.0f ? 1 : 0, field(kHeadRate), tempo),
                           std::memory_order_relaxed);
        headLfoPending_.store(true, std::memory_order_release);
    } else if (index >= kVowelRate && index <= kVowelSync) {
        vowelLfoRate_.store(syncedRate(field(kVowelSync) > 0.0f ? 1 : 0, field(kVowelRate), tempo),
                            std::memory_order_relaxed);
        vowelLfoPending_.store(true, std::memory_order_release);
    }
}

void FormantFilter::displayText(int index, char* text)
{
    switch (index) {
    case kBlend: fixed3(text, blendAmount()); break;
    case kLevel: formatDecibels(text, field(kLevel)); break;
    case kHeadRate: formatRate(field(kHeadSync) > 0.0f ? 1 : 0, text, field(kHeadRate)); break;
    case kVowelRate: formatRate(field(kVowelSync) > 0.0f ? 1 : 0, text, field(kVowelRate)); break;
    case kUnused6:
    case kUnused7: fixed3(text, 0.0f); break;
    default: fixed3(text, field(index)); break;
    }
}

void FormantFilter::getParameterName(int index, char* text)
{
    copyUnitText(text, index >= 0 && index < kParameters ? kNames[index] : "");
}

void FormantFilter::getParameterLabel(int index, char* text)
{
    copyUnitText(text, index >= 0 && index < kParameters ? kLabels[index] : "");
}

void FormantFilter::setSampleRate(float rate)
{
    EffectUnit::setSampleRate(rate);
    rate_.store(rate, std::memory_order_release);
}

// Leaves the clearing to the next processSamples call, so the states are not wiped while a chunk
// runs.
void FormantFilter::reset() { resetPending_.store(true, std::memory_order_release); }

void FormantFilter::clearStates()
{
    for (CrossoverBiquad& b : crossover_)
        b.clear();
    for (auto& pair : states_)
        pair[0] = pair[1] = 0.0;
}

void FormantFilter::configureHeadLfo()
{
    const float depth = field(kHeadDepth);
    // Offset equals amplitude, so a wave between -1 and 1 would move between 0 and the depth, that
    // is, upwards from the knob.
    headLfo_.setOffsetAmplitudeRate(depth / 2.0f, depth / 2.0f, headLfoRate_.load(std::memory_order_relaxed));
}

void FormantFilter::configureVowelLfo()
{
    const float depth = field(kVowelDepth);
    vowelLfo_.setOffsetAmplitudeRate(0.5f, depth / 2.0f, vowelLfoRate_.load(std::memory_order_relaxed));
}

void FormantFilter::takeSettings()
{
    const float rate = rate_.load(std::memory_order_acquire);
    if (rate != appliedRate_ && rate > 0.0f) {
        appliedRate_ = rate;
        clearStates();
        headLfo_.setSampleRate(rate);
        vowelLfo_.setSampleRate(rate);
        headLfo_.setFrequency(headLfo_.getFrequency());
        vowelLfo_.setFrequency(vowelLfo_.getFrequency());
    }
    if (resetPending_.exchange(false, std::memory_order_acq_rel))
        clearStates();
    if (headLfoPending_.exchange(false, std::memory_order_acq_rel))
        configureHeadLfo();
    if (vowelLfoPending_.exchange(false, std::memory_order_acq_rel))
        configureVowelLfo();
    const uint32_t version = clipperVersion_.load(std::memory_order_acquire);
    if (version != appliedClipperVersion_) {
        appliedClipperVersion_ = version;
        const float resonance = clipperResonance_.load(std::memory_order_relaxed);
        setClipper(clippers_[0], resonance);
        setClipper(clippers_[1], resonance);
    }
}

void FormantFilter::processSamples(float* const* inputs, float* const* outputs, int64_t frames, int replace)
{
    if (frames <= 0 || inputs[0] == nullptr || outputs[0] == nullptr)
        return;
    takeSettings();
    // A second output that is absent or the same as the first is not rendered. A missing right
    // input, in contrast, is replaced by the left one below.
    const bool right = outputs[1] != nullptr && outputs[1] != outputs[0];
    for (int64_t done = 0; done < frames;) {
        const int n = static_cast<int>(std::min<int64_t>(frames - done, kChunk));
        const float* in[2] = {inputs[0] + done, (inputs[1] != nullptr ? inputs[1] : inputs[0]) + done};
        float* out[2] = {outputs[0] + done, right ? outputs[1] + done : nullptr};
        renderChunk(in, out, right, n, replace);
        done += n;
    }
}

void FormantFilter::renderChunk(const float* const* inputs, float* const* outputs, bool right, int n, int replace)
{
    // 1. Head size and vowel, moved by LFOs whose depth is above 0.01.
    const float headSize = field(kHeadSize);
    const float vowel = field(kVowel);
    float a = headSize;
    // The LFO moves the value within the room above the knob: head 0.5 and tick 0.4 give 0.7. It
    // is ticked once for the n frames, and not at all while its depth is 0.01 or less.
    if (field(kHeadDepth) > 0.01f)
        a = headSize + headLfo_.tick(n) * (1.0f - headSize);
    float b = vowel;
    if (field(kVowelDepth) > 0.01f)
        b = vowel + vowelLfo_.tick(n) * (1.0f - vowel);
    lastHead_ = a;
    lastVowel_ = b;

    // 2. The dither: two steps of the generator per frame, left then right.
    for (int i = 0; i < n; ++i) {
        for (int c = 0; c < 2; ++c) {
            // Both channels draw from one sequence, also when just the left is output, so the left
            // dither does not depend on the channel count. The chunk's input is copied here before
            // any output is written, so the two may share buffers.
            noiseState_ = noiseState_ * 1664525u + 1013904223u;
            lastNoise_ = static_cast<float>(static_cast<int64_t>(noiseState_)) * kNoiseScale;
            dry_[c][i] = inputs[c][i] + lastNoise_;
        }
    }

    // 3. Formants of the vowel position, scaled by the head.
    const float position = std::min(std::max(b, 0.0f), 1.0f);
    // Vowel 0.5 gives 63.5, cut to entry 63; 1 gives the last entry, 127.
    const int index = std::min(static_cast<int>(position * 127.0f), kVowelTableSize - 1);
    lastIndex_ = index;
    const float scale = a * 0.5f + 0.75f;
    const float damping = damping_.load(std::memory_order_relaxed);
    const int32_t rate = static_cast<int32_t>(appliedRate_);
    float frequencies[kFormants];
    for (int k = 0; k < 3; ++k)
        frequencies[k] = tables_[kF1 + k][index] * scale;
    frequencies[3] = kFixedFrequencies[0];
    frequencies[4] = kFixedFrequencies[1];
    for (int k = 0; k < kFormants; ++k) {
        // At Resonance 1 damping is 0 and the floor alone sets the width. With damping 0.3 a table
        // value of 60 becomes 180.
        const float width = std::max(kMinBandwidth, tables_[kB1 + k][index] * damping * 10.0f);
        resonators_[k].design(frequencies[k], width, kGains[k], rate);
    }

    // 4. and 5. The crossover pair, designed for this call.
    const float blend = blendAmount();
    const double fs = static_cast<double>(appliedRate_);
    // With a first formant of 800 and blend 0.2 the low-pass sits at 340 Hz; a third formant of
    // 2900 puts the high-pass at 165 Hz. The added 20 keeps the corners above zero at blend 0.
    crossover_[0].designLowpass(2.0 * static_cast<double>(frequencies[0]) * blend + 20.0, fs);
    crossover_[2].designHighpass(0.25 * static_cast<double>(frequencies[2]) * blend + 20.0, fs);
    crossover_[1].takeDesign(crossover_[0]);
    crossover_[3].takeDesign(crossover_[2]);
    for (int c = 0; c < 2; ++c) {
        CrossoverBiquad& lp = crossover_[c];
        CrossoverBiquad& hp = crossover_[2 + c];
        lp.run(dry_[c], low_[c], n);
        hp.run(dry_[c], high_[c], n);
        lp.sanitise();
        hp.sanitise();
    }

    // 6. to 8. Each formant run twice over the dithered input, summed.
    for (int c = 0; c < 2; ++c) {
        float* sum = sum_[c];
        for (int k = 0; k < kFormants; ++k) {
            // Ten pairs per channel, two per formant: the right channel's third formant uses pairs
            // 14 and 15.
            double* first = states_[10 * c + 2 * k];
            double* second = states_[10 * c + 2 * k + 1];
            resonators_[k].run(dry_[c], scratch_, n, first);
            // The second pass filters the first pass's result in place, which narrows the peak;
            // the gain is applied in each pass.
            resonators_[k].run(scratch_, scratch_, n, second);
            for (double* pair : {first, second})
                if (!(std::isfinite(pair[0]) && std::isfinite(pair[1])))
                    pair[0] = pair[1] = 0.0;
            if (k == 0)
                std::memcpy(sum, scratch_, sizeof(float) * static_cast<size_t>(n));
            else
                for (int i = 0; i < n; ++i)
                    sum[i] += scratch_[i];
        }
    }

    // 9. and 10. Mix ramp, level and the soft clippers.
    mixRamp_.retarget(field(kMix));
    const float level = field(kLevel);
    for (int i = 0; i < n; ++i) {
        // Advanced once per frame, outside the channel loop, so both channels share one mix value.
        const float current = mixRamp_.advance();
        for (int c = 0; c < 2; ++c) {
            if (c == 1 && !right)
                break;
            const float wet = (low_[c][i] + high_[c][i]) * blend + sum_[c][i];
            // Each channel has its own limiter, applied after the level, so raising Level drives
            // it harder.
            const float y = clippers_[c].limit((wet * current + dry_[c][i] * (1.0f - current)) * level);
            outputs[c][i] = replace ? y : outputs[c][i] + y;
        }
    }
}

// --- the kernel's formant filter ----------------------------------------------------

namespace {

// Wraps the same unit in the kernel's interface; the caller owns the new object.
EmbeddedFilterUnit* makeKernelFormantFilter() { return new KernelUnit<FormantFilter, EmbeddedFilterUnit>; }

} // namespace

void registerKernelFormantFilter() { registerFormantFilterMaker(makeKernelFormantFilter); }
