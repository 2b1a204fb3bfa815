/*
 * Filters float buffers in place with a state-variable recursion of one or two stages, iterated
 * twice per input sample. The setters write base and the cubic weight, then call tune for f and q,
 * so they come before processing. A process call checks the stored states, copies the record into
 * locals, applies one step function per sample and writes states and ramps back.
 * processMorphing24Series instead puts four records into the lanes of one vector and repeats the
 * arithmetic of morphing24Step there.
 */
#include "NonlinearSvf.h"

#include "FourLanes.h"

#include <algorithm>
#include <cmath>

namespace {

// Rejects NaN and infinity, but also subnormal numbers, so a state that has decayed to about 1e-39
// counts as invalid too.
bool svfStateIsClean(float v) {
    const int kind = std::fpclassify(v);
    return kind == FP_ZERO || kind == FP_NORMAL;
}

// One iteration of the state-variable recursion.
struct SvfStep {
    float low;
    float high;
    float band;
};

// The order matters: high needs the new low but the old band, and the new band needs that high.
// With zero states, u = 1, f = 0.5, q = 1 and n = 0, the first call gives low 0, high 1, band 0.5;
// the second gives 0.25, 0.25 and 0.625.
inline SvfStep svfIterate(float u, float& low, float& band, float f, float q, float n) {
    const float newLow = low + f * band;
    const float high = u - q * band - newLow;
    const float newBand = band + f * high - n * (band * band * band);
    low = newLow;
    band = newBand;
    return {newLow, high, newBand};
}

// Runs both iterations of one sample and returns the mean of the chosen output.
inline float svfTwiceMean(float u, float& low, float& band, float f, float q, float n, float SvfStep::*output) {
    // The input is held for both iterations, and the second continues from the states the first
    // leaves. In the example at svfIterate the low output is (0 + 0.25) / 2 = 0.125.
    const float first = svfIterate(u, low, band, f, q, n).*output;
    const float second = svfIterate(u, low, band, f, q, n).*output;
    return (first + second) * 0.5f;
}

// Clips to -1..1 without a branch: u = 3 gives (4 - 2) / 2 = 1, while u = 0.5 gives (1.5 - 0.5) /
// 2 = 0.5.
inline float svfHardLimit(float u) {
    return (std::fabs(u + 1.0f) - std::fabs(u - 1.0f)) * 0.5f;
}

// The current value of -1 marks a weight as unset, so the first retarget takes its value at once.
// Until then advance leaves the weight at -1, so the morphing modes need setMorphing or
// setMorphing24 first.
const SvfWeightRamp kSvfFreshRamp = {-1.0f, 0.001f, -1.0f, 0.001f, 1.0f, 0.0f};

} // namespace

// The initial f and q match what tune derives for 1000 Hz at 44100 Hz with base 0. A later change
// of sampleRate takes effect at the next tune.
NonlinearSvf::NonlinearSvf()
    : sampleRate(44100.0f), cutoff(1000.0f), base(0.0f), nonlinearity(0.0f), f(0.0712229f), q(2.0f),
      low1(0.0f), band1(0.0f), low2(0.0f), band2(0.0f), morph(0.0f), lowWeight(kSvfFreshRamp),
      highWeight(kSvfFreshRamp) {}

// One bad state clears all four, because low and band feed each other and the first stage feeds
// the second.
bool NonlinearSvf::resetIfInvalid() {
    if (svfStateIsClean(low1) && svfStateIsClean(band1) && svfStateIsClean(low2) && svfStateIsClean(band2))
        return true;
    low1 = band1 = low2 = band2 = 0.0f;
    return false;
}

void NonlinearSvf::tune(float cutoffHz) {
    cutoff = cutoffHz;
    // The divisor is twice the sample rate because the recursion runs twice per sample. The cap of
    // 0.9 takes effect above about 0.297 x sampleRate, roughly 13.1 kHz at 44100 Hz.
    const double s = 2.0 * std::sin(M_PI * static_cast<double>(cutoffHz) / (2.0 * static_cast<double>(sampleRate)));
    f = static_cast<float>(std::min(0.9, s));
    // q is the damping: base 0 gives 2, base 0.9 about 0.052, and a negative base would make pow
    // return NaN. The bound 2 / f - f / 2 drops below 2 once f exceeds about 0.828; at f = 0.9 it
    // holds q to 1.772.
    q = std::min(std::min(2.0f * (1.0f - std::pow(base, 0.25f)), 2.0f / f - f / 2.0f), 2.0f);
}

void NonlinearSvf::setCrisp(float cutoffHz, float resonance) {
    base = 0.9f * resonance;
    nonlinearity = 0.0f;
    tune(cutoffHz);
}

// base must be written before tune, which derives q from it. Resonance 1 gives a cubic weight of
// 0.027, resonance 0 none.
void NonlinearSvf::setJuicy24(float cutoffHz, float resonance) {
    base = 0.9f * resonance;
    nonlinearity = 0.03f * base;
    tune(cutoffHz);
}

void NonlinearSvf::setJuicy12(float cutoffHz, float resonance) {
    // The floor 0.009 is 0.9 x 0.01, so base does not jump at the threshold. At resonance 0 it
    // keeps a cubic weight of 0.00027 and a q of about 1.38 instead of 2.
    base = static_cast<double>(resonance) < 0.01 ? 0.009f : 0.9f * resonance;
    nonlinearity = 0.03f * base;
    tune(cutoffHz);
}

void NonlinearSvf::setMorphTargets(float value) {
    morph = value;
    const float m = std::clamp(value, 0.0f, 1.0f);
    const float rest = 1.0f - m;
    lowWeight.retarget(1.0f - m * m * m);
    highWeight.retarget(1.0f - rest * rest * rest);
}

void NonlinearSvf::setMorphing(float cutoffHz, float resonance, float value) {
    setJuicy12(cutoffHz, resonance);
    setMorphTargets(value);
}

void NonlinearSvf::setMorphing24(float cutoffHz, float resonance, float value) {
    setJuicy24(cutoffHz, resonance);
    setMorphTargets(value);
}

namespace {

// One record's coefficients, states and weight ramps in locals for a block,
// so that stores to the buffers cannot force them back through memory.
struct SvfLane {
    float f, q, n;
    float l1, b1, l2, b2;
    SvfWeightRamp lowWeight, highWeight;

    void loadFrom(const NonlinearSvf& s) {
        f = s.f;
        q = s.q;
        n = s.nonlinearity;
        l1 = s.low1;
        b1 = s.band1;
        l2 = s.low2;
        b2 = s.band2;
        lowWeight = s.lowWeight;
        highWeight = s.highWeight;
    }
    void storeTo(NonlinearSvf& s) const {
        s.low1 = l1;
        s.band1 = b1;
        s.low2 = l2;
        s.band2 = b2;
        s.lowWeight = lowWeight;
        s.highWeight = highWeight;
    }
};

// The blow-up guard: a band state beyond 100 clears the states; the half of the
// output that iteration made is replaced by the input sample.
float lowpassStep(SvfLane& s, float u) {
    float first = svfIterate(u, s.l1, s.b1, s.f, s.q, s.n).low;
    // After a trip the second iteration starts from zero states, where low is 0, so the sample
    // becomes (u + 0) / 2. A NaN does not satisfy this comparison; resetIfInvalid clears it when
    // the next run starts.
    if (std::fabs(s.b1) > 100.0f) {
        s.l1 = s.b1 = 0.0f;
        first = u;
    }
    const float second = svfIterate(u, s.l1, s.b1, s.f, s.q, s.n).low;
    // A trip here returns the whole input sample and drops the first half as well.
    if (std::fabs(s.b1) > 100.0f) {
        s.l1 = s.b1 = 0.0f;
        return u;
    }
    return (first + second) * 0.5f;
}

// Passes 0 instead of s.n, so the result is linear even for a record with a cubic weight.
float linearLowpassStep(SvfLane& s, float u) {
    return svfTwiceMean(u, s.l1, s.b1, s.f, s.q, 0.0f, &SvfStep::low);
}

float highpassStep(SvfLane& s, float u) {
    return svfTwiceMean(u, s.l1, s.b1, s.f, s.q, s.n, &SvfStep::high);
}

float bandpassStep(SvfLane& s, float u) {
    return svfTwiceMean(u, s.l1, s.b1, s.f, s.q, s.n, &SvfStep::band);
}

float morphingStep(SvfLane& s, float u) {
    // The weights advance once per sample, ahead of both iterations, so both halves of the mean
    // use the same pair.
    s.lowWeight.advance();
    s.highWeight.advance();
    const float wl = s.lowWeight.current, wh = s.highWeight.current;
    const SvfStep a = svfIterate(u, s.l1, s.b1, s.f, s.q, s.n);
    float first = wl * a.low + wh * a.high;
    if (std::fabs(s.b1) > 100.0f) {
        s.l1 = s.b1 = 0.0f;
        first = u;
    }
    const SvfStep b = svfIterate(u, s.l1, s.b1, s.f, s.q, s.n);
    if (std::fabs(s.b1) > 100.0f) {
        s.l1 = s.b1 = 0.0f;
        return u;
    }
    return (first + (wl * b.low + wh * b.high)) * 0.5f;
}

float lowpass24Step(SvfLane& s, float u) {
    // The mean of the first stage is the held input for both iterations of the second, which
    // shares the coefficients but has its own states.
    const float s1 = svfTwiceMean(u, s.l1, s.b1, s.f, s.q, s.n, &SvfStep::low);
    return svfTwiceMean(s1, s.l2, s.b2, s.f, s.q, s.n, &SvfStep::low);
}

float highpass24Step(SvfLane& s, float u) {
    const float s1 = svfTwiceMean(svfHardLimit(u), s.l1, s.b1, s.f, s.q, s.n, &SvfStep::high);
    return svfTwiceMean(s1, s.l2, s.b2, s.f, s.q, s.n, &SvfStep::high);
}

float bandpass24Step(SvfLane& s, float u) {
    const float s1 = svfTwiceMean(u, s.l1, s.b1, s.f, s.q, s.n, &SvfStep::band);
    return svfTwiceMean(s1, s.l2, s.b2, s.f, s.q, s.n, &SvfStep::band);
}

float morphing24Step(SvfLane& s, float u) {
    s.lowWeight.advance();
    s.highWeight.advance();
    const float wl = s.lowWeight.current, wh = s.highWeight.current;
    const float x = svfHardLimit(u);
    const SvfStep a1 = svfIterate(x, s.l1, s.b1, s.f, s.q, s.n);
    const SvfStep a2 = svfIterate(x, s.l1, s.b1, s.f, s.q, s.n);
    // The blend of the first stage feeds the second, which applies the weights again.
    // SvfMorph24Lanes::stage multiplies in this same order; regrouping in one place alone would
    // make the results differ in rounding.
    const float s1 = wl * (a1.low + a2.low) * 0.5f + wh * (a1.high + a2.high) * 0.5f;
    const SvfStep c1 = svfIterate(s1, s.l2, s.b2, s.f, s.q, s.n);
    const SvfStep c2 = svfIterate(s1, s.l2, s.b2, s.f, s.q, s.n);
    return wl * (c1.low + c2.low) * 0.5f + wh * (c1.high + c2.high) * 0.5f;
}

// Runs N records over their buffers sample by sample; with two records the
// recursions of both channels overlap instead of waiting for each other.
template <int N, float (*Step)(SvfLane&, float)>
void svfRun(NonlinearSvf* const* records, float* const* buffers, int count) {
    // Each lane is a private copy, so two records must be different objects with separate buffers;
    // otherwise the second store would overwrite the first.
    SvfLane lanes[N];
    float* out[N];
    for (int j = 0; j < N; ++j) {
        records[j]->resetIfInvalid();
        lanes[j].loadFrom(*records[j]);
        out[j] = buffers[j];
    }
    for (int i = 0; i < count; ++i) {
        for (int j = 0; j < N; ++j)
            out[j][i] = Step(lanes[j], out[j][i]);
    }
    for (int j = 0; j < N; ++j)
        lanes[j].storeTo(*records[j]);
}

template <float (*Step)(SvfLane&, float)>
void svfRunOne(NonlinearSvf* record, float* buffer, int count) {
    svfRun<1, Step>(&record, &buffer, count);
}

} // namespace

void NonlinearSvf::processLowpass(float* buffer, int count) {
    svfRunOne<lowpassStep>(this, buffer, count);
}

void NonlinearSvf::processLinearLowpass(float* buffer, int count) {
    svfRunOne<linearLowpassStep>(this, buffer, count);
}

void NonlinearSvf::processHighpass(float* buffer, int count) {
    svfRunOne<highpassStep>(this, buffer, count);
}

void NonlinearSvf::processBandpass(float* buffer, int count) {
    svfRunOne<bandpassStep>(this, buffer, count);
}

void NonlinearSvf::processMorphing(float* buffer, int count) {
    svfRunOne<morphingStep>(this, buffer, count);
}

void NonlinearSvf::processLowpass24(float* buffer, int count) {
    svfRunOne<lowpass24Step>(this, buffer, count);
}

void NonlinearSvf::processHighpass24(float* buffer, int count) {
    svfRunOne<highpass24Step>(this, buffer, count);
}

void NonlinearSvf::processBandpass24(float* buffer, int count) {
    svfRunOne<bandpass24Step>(this, buffer, count);
}

void NonlinearSvf::processMorphing24(float* buffer, int count) {
    svfRunOne<morphing24Step>(this, buffer, count);
}

// The step function is fixed at compile time per case, so the mode is tested once per block. A
// value outside the enum changes nothing.
void NonlinearSvf::processPair(Mode mode, NonlinearSvf& left, NonlinearSvf& right, float* leftBuffer,
                               float* rightBuffer, int count) {
    NonlinearSvf* const records[2] = {&left, &right};
    float* const buffers[2] = {leftBuffer, rightBuffer};
    switch (mode) {
    case kLowpass: svfRun<2, lowpassStep>(records, buffers, count); break;
    case kLinearLowpass: svfRun<2, linearLowpassStep>(records, buffers, count); break;
    case kHighpass: svfRun<2, highpassStep>(records, buffers, count); break;
    case kBandpass: svfRun<2, bandpassStep>(records, buffers, count); break;
    case kMorphing: svfRun<2, morphingStep>(records, buffers, count); break;
    case kLowpass24: svfRun<2, lowpass24Step>(records, buffers, count); break;
    case kHighpass24: svfRun<2, highpass24Step>(records, buffers, count); break;
    case kBandpass24: svfRun<2, bandpass24Step>(records, buffers, count); break;
    case kMorphing24: svfRun<2, morphing24Step>(records, buffers, count); break;
    }
}

namespace {

// A weight ramp of each lane, advanced as SvfWeightRamp::advance does.
struct SvfRampLanes {
    __m128 target, step, current;
    // Lanes cannot branch separately, so both outcomes are computed and masks select: a lane at
    // its target keeps current, one that reaches or passes it takes target exactly, and the others
    // take the sum.
    void advance() {
        const __m128 moving = _mm_cmpneq_ps(current, target);
        const __m128 moved = _mm_add_ps(current, step);
        const __m128 zero = _mm_setzero_ps();
        const __m128 reached =
            _mm_or_ps(_mm_and_ps(_mm_cmpgt_ps(step, zero), _mm_cmpge_ps(moved, target)),
                      _mm_and_ps(_mm_cmplt_ps(step, zero), _mm_cmple_ps(moved, target)));
        current = chooseLanes(moving, chooseLanes(reached, target, moved), current);
    }
};

// Four records in the four lanes of a vector; every lane computes exactly what
// morphing24Step computes for its record.
struct SvfMorph24Lanes {
    __m128 f, q, n, l1, b1, l2, b2;
    SvfRampLanes lowWeight, highWeight;

    explicit SvfMorph24Lanes(NonlinearSvf* const (&r)[4]) {
        auto gather = [&](float NonlinearSvf::*field) {
            return _mm_setr_ps(r[0]->*field, r[1]->*field, r[2]->*field, r[3]->*field);
        };
        auto gatherRamp = [&](SvfWeightRamp NonlinearSvf::*ramp, float SvfWeightRamp::*field) {
            return _mm_setr_ps((r[0]->*ramp).*field, (r[1]->*ramp).*field, (r[2]->*ramp).*field,
                               (r[3]->*ramp).*field);
        };
        f = gather(&NonlinearSvf::f);
        q = gather(&NonlinearSvf::q);
        n = gather(&NonlinearSvf::nonlinearity);
        l1 = gather(&NonlinearSvf::low1);
        b1 = gather(&NonlinearSvf::band1);
        l2 = gather(&NonlinearSvf::low2);
        b2 = gather(&NonlinearSvf::band2);
        for (auto ramp : {&NonlinearSvf::lowWeight, &NonlinearSvf::highWeight}) {
            SvfRampLanes& lanes = ramp == &NonlinearSvf::lowWeight ? lowWeight : highWeight;
            lanes.target = gatherRamp(ramp, &SvfWeightRamp::target);
            lanes.step = gatherRamp(ramp, &SvfWeightRamp::step);
            lanes.current = gatherRamp(ramp, &SvfWeightRamp::current);
        }
    }

    void storeTo(NonlinearSvf* const (&r)[4]) const {
        alignas(16) float v[6][4];
        // Ramp targets and steps are left out because advance changes current alone. Row k of v
        // holds value k of the four records.
        const __m128 values[6] = {l1, b1, l2, b2, lowWeight.current, highWeight.current};
        for (int k = 0; k < 6; ++k)
            _mm_store_ps(v[k], values[k]);
        for (int l = 0; l < 4; ++l) {
            r[l]->low1 = v[0][l];
            r[l]->band1 = v[1][l];
            r[l]->low2 = v[2][l];
            r[l]->band2 = v[3][l];
            r[l]->lowWeight.current = v[4][l];
            r[l]->highWeight.current = v[5][l];
        }
    }

    // The lanes outside `mask` go back to the states of `earlier`.
    void keepLanes(const SvfMorph24Lanes& earlier, __m128 mask) {
        // These six vectors are what step modifies; a state added there has to be restored here
        // too.
        l1 = chooseLanes(mask, l1, earlier.l1);
        b1 = chooseLanes(mask, b1, earlier.b1);
        l2 = chooseLanes(mask, l2, earlier.l2);
        b2 = chooseLanes(mask, b2, earlier.b2);
        lowWeight.current = chooseLanes(mask, lowWeight.current, earlier.lowWeight.current);
        highWeight.current = chooseLanes(mask, highWeight.current, earlier.highWeight.current);
    }

    // svfIterate; answers the new low and the high value.
    void iterate(__m128 u, __m128& low, __m128& band, __m128& newLow, __m128& high) const {
        // Keeps the grouping of svfIterate, since regrouped floating-point sums round differently.
        // The cube must be taken before band is overwritten.
        newLow = _mm_add_ps(low, _mm_mul_ps(f, band));
        high = _mm_sub_ps(_mm_sub_ps(u, _mm_mul_ps(q, band)), newLow);
        const __m128 cube = _mm_mul_ps(_mm_mul_ps(band, band), band);
        band = _mm_sub_ps(_mm_add_ps(band, _mm_mul_ps(f, high)), _mm_mul_ps(n, cube));
        low = newLow;
    }

    // wl (low1 + low2) 0.5 + wh (high1 + high2) 0.5 of two iterations on u.
    __m128 stage(__m128 u, __m128& low, __m128& band, __m128 wl, __m128 wh) const {
        __m128 lowA, highA, lowB, highB;
        iterate(u, low, band, lowA, highA);
        iterate(u, low, band, lowB, highB);
        const __m128 half = _mm_set1_ps(0.5f);
        return _mm_add_ps(_mm_mul_ps(_mm_mul_ps(wl, _mm_add_ps(lowA, lowB)), half),
                          _mm_mul_ps(_mm_mul_ps(wh, _mm_add_ps(highA, highB)), half));
    }

    __m128 step(__m128 u) {
        lowWeight.advance();
        highWeight.advance();
        const __m128 wl = lowWeight.current, wh = highWeight.current;
        const __m128 one = _mm_set1_ps(1.0f);
        // -0.0f has just the sign bit set, so andnot with it yields the absolute value.
        const __m128 sign = _mm_set1_ps(-0.0f);
        // svfHardLimit: (|u + 1| - |u - 1|) / 2.
        const __m128 x = _mm_mul_ps(
            _mm_sub_ps(_mm_andnot_ps(sign, _mm_add_ps(u, one)), _mm_andnot_ps(sign, _mm_sub_ps(u, one))),
            _mm_set1_ps(0.5f));
        const __m128 first = stage(x, l1, b1, wl, wh);
        return stage(first, l2, b2, wl, wh);
    }
};

} // namespace

void NonlinearSvf::processMorphing24Series(NonlinearSvf (&first)[2], NonlinearSvf (&second)[2], float* left,
                                           float* right, int count) {
    // Returns before the state check, so an empty block leaves the records untouched.
    if (count <= 0)
        return;
    // Lanes 0 and 1 hold the first pair, lanes 2 and 3 the second. The four records must be
    // distinct, as storeTo writes each one back.
    NonlinearSvf* const records[4] = {&first[0], &first[1], &second[0], &second[1]};
    for (NonlinearSvf* r : records)
        r->resetIfInvalid();
    SvfMorph24Lanes lanes(records);
    runStereoSeriesInLanes(lanes, left, right, count, 1.0f);
    lanes.storeTo(records);
}
