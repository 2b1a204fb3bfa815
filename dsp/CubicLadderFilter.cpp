#include "CubicLadderFilter.h"

#include "CubicClip.h"
#include "FourLanes.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>

namespace {

inline float cubicLadderClean(float v) {
    const int kind = std::fpclassify(v);
    return (kind == FP_ZERO || kind == FP_NORMAL) ? v : 0.0f;
}

// One ladder's coefficients and states in locals for a block.
struct CubicLadderRun {
    float s1, s2, s3, s4;
    float in0, d1, d2, d3;
    float fbk, kk, pp;

    explicit CubicLadderRun(const CubicLadderFilter& f)
        : s1(f.y1), s2(f.y2), s3(f.y3), s4(f.y4), in0(f.x0), d1(f.z1), d2(f.z2), d3(f.z3), fbk(f.feedback),
          kk(f.k), pp(f.p) {}

    float step(float input) {
        const float x = input - fbk * s4;
        s1 = (x + in0) * pp - kk * s1;
        s2 = (s1 + d1) * pp - kk * s2;
        s3 = (s2 + d2) * pp - kk * s3;
        s4 = (s3 + d3) * pp - kk * s4;
        s4 = cubicSoftClip(s4, 0.1666666f);
        in0 = x;
        d1 = s1;
        d2 = s2;
        d3 = s3;
        return s4;
    }

    void storeTo(CubicLadderFilter& f) const {
        f.y1 = s1; f.y2 = s2; f.y3 = s3; f.y4 = s4;
        f.x0 = in0; f.z1 = d1; f.z2 = d2; f.z3 = d3;
    }
};

// Four ladders in the four lanes of a vector, each lane computing exactly what
// CubicLadderRun::step computes for its ladder (same operations, same order).
struct CubicLadderLanes {
    __m128 s1, s2, s3, s4, in0, d1, d2, d3;
    __m128 fbk, kk, pp;

    explicit CubicLadderLanes(CubicLadderFilter* const (&f)[4]) {
        s1 = _mm_setr_ps(f[0]->y1, f[1]->y1, f[2]->y1, f[3]->y1);
        s2 = _mm_setr_ps(f[0]->y2, f[1]->y2, f[2]->y2, f[3]->y2);
        s3 = _mm_setr_ps(f[0]->y3, f[1]->y3, f[2]->y3, f[3]->y3);
        s4 = _mm_setr_ps(f[0]->y4, f[1]->y4, f[2]->y4, f[3]->y4);
        in0 = _mm_setr_ps(f[0]->x0, f[1]->x0, f[2]->x0, f[3]->x0);
        d1 = _mm_setr_ps(f[0]->z1, f[1]->z1, f[2]->z1, f[3]->z1);
        d2 = _mm_setr_ps(f[0]->z2, f[1]->z2, f[2]->z2, f[3]->z2);
        d3 = _mm_setr_ps(f[0]->z3, f[1]->z3, f[2]->z3, f[3]->z3);
        fbk = _mm_setr_ps(f[0]->feedback, f[1]->feedback, f[2]->feedback, f[3]->feedback);
        kk = _mm_setr_ps(f[0]->k, f[1]->k, f[2]->k, f[3]->k);
        pp = _mm_setr_ps(f[0]->p, f[1]->p, f[2]->p, f[3]->p);
    }

    void storeTo(CubicLadderFilter* const (&f)[4]) const {
        alignas(16) float v[8][4];
        const __m128 states[8] = {s1, s2, s3, s4, in0, d1, d2, d3};
        for (int k = 0; k < 8; ++k)
            _mm_store_ps(v[k], states[k]);
        for (int l = 0; l < 4; ++l) {
            f[l]->y1 = v[0][l]; f[l]->y2 = v[1][l]; f[l]->y3 = v[2][l]; f[l]->y4 = v[3][l];
            f[l]->x0 = v[4][l]; f[l]->z1 = v[5][l]; f[l]->z2 = v[6][l]; f[l]->z3 = v[7][l];
        }
    }

    // The lanes outside `mask` go back to the states of `earlier`.
    void keepLanes(const CubicLadderLanes& earlier, __m128 mask) {
        s1 = chooseLanes(mask, s1, earlier.s1);
        s2 = chooseLanes(mask, s2, earlier.s2);
        s3 = chooseLanes(mask, s3, earlier.s3);
        s4 = chooseLanes(mask, s4, earlier.s4);
        in0 = chooseLanes(mask, in0, earlier.in0);
        d1 = chooseLanes(mask, d1, earlier.d1);
        d2 = chooseLanes(mask, d2, earlier.d2);
        d3 = chooseLanes(mask, d3, earlier.d3);
    }

    __m128 step(__m128 input) {
        const __m128 x = _mm_sub_ps(input, _mm_mul_ps(fbk, s4));
        s1 = _mm_sub_ps(_mm_mul_ps(_mm_add_ps(x, in0), pp), _mm_mul_ps(kk, s1));
        s2 = _mm_sub_ps(_mm_mul_ps(_mm_add_ps(s1, d1), pp), _mm_mul_ps(kk, s2));
        s3 = _mm_sub_ps(_mm_mul_ps(_mm_add_ps(s2, d2), pp), _mm_mul_ps(kk, s3));
        const __m128 y = _mm_sub_ps(_mm_mul_ps(_mm_add_ps(s3, d3), pp), _mm_mul_ps(kk, s4));
        // cubicSoftClip: held at its peak, then y - c y^3.
        const __m128 held = _mm_min_ps(_mm_max_ps(y, _mm_set1_ps(-1.4142135f)), _mm_set1_ps(1.4142135f));
        s4 = _mm_sub_ps(held, _mm_mul_ps(_mm_mul_ps(_mm_mul_ps(_mm_set1_ps(0.1666666f), held), held), held));
        in0 = x;
        d1 = s1;
        d2 = s2;
        d3 = s3;
        return s4;
    }
};

} // namespace

CubicLadderFilter::CubicLadderFilter() : CubicLadderFilter(1) {}

CubicLadderFilter::CubicLadderFilter(int tagValue)
    : tag(static_cast<float>(tagValue)), sampleRate(44100.0f), cutoff(2400.0f), resonance(0.5f), y1(0.0f), y2(0.0f),
      y3(0.0f), y4(0.0f), x0(0.0f), z1(0.0f), z2(0.0f), z3(0.0f), feedback(1.54442f), k(-0.627118f),
      p(0.186441f) {}

void CubicLadderFilter::setSampleRate(float rate) {
    sampleRate = rate;
    y1 = y2 = y3 = y4 = 0.0f;
    x0 = z1 = z2 = z3 = 0.0f;
}

void CubicLadderFilter::setCutoffAndResonance(float cutoffHz, float res) {
    if (cutoffHz < 10.0f)
        cutoffHz = 10.0f;
    if (cutoffHz > 20000.0f)
        cutoffHz = 20000.0f;
    if (static_cast<double>(res) < 0.0001)
        res = 0.0001f;
    if (static_cast<double>(res) > 0.9999)
        res = 0.9999f;
    // A NaN cutoff fails both tests above; keep the tuning finite.
    if (cutoffHz != cutoffHz)
        cutoffHz = 10.0f;
    if (res != res)
        res = 0.0001f;
    cutoff = cutoffHz;
    resonance = res;
    const float f = 2.0f * cutoffHz / sampleRate;
    const double fd = f;
    k = static_cast<float>(-1.6 * fd * fd + 3.6 * fd - 1.0);
    p = (k + 1.0f) * 0.5f;
    const double scale = std::exp((1.0 - static_cast<double>(p)) * 1.386249);
    feedback = static_cast<float>(scale * static_cast<double>(res));
}

void CubicLadderFilter::sanitize() {
    for (float* v : {&y1, &y2, &y3, &y4, &x0, &z1, &z2, &z3})
        *v = cubicLadderClean(*v);
}

void CubicLadderFilter::process(float* buffer, int count) {
    if (count <= 0)
        return;
    // States in locals: the buffer could alias the record, which would force
    // every state through memory on each sample.
    CubicLadderRun run(*this);
    for (int i = 0; i < count; ++i)
        buffer[i] = run.step(buffer[i]);
    run.storeTo(*this);
}

CubicLadderPair::CubicLadderPair() {
    first.setCutoffAndResonance(999.9f, 0.45f);
    second.setCutoffAndResonance(1000.1f, 0.45f);
}

void CubicLadderPair::retune() {
    const float r = 0.8f * resonance + 0.05f;
    first.setCutoffAndResonance(cutoff - (0.4f * spread * cutoff + 0.1f), r);
    second.setCutoffAndResonance(1.9f * spread * cutoff + 0.1f + cutoff, r);
    gain = std::min(1.5f, resonance + 1.0f);
}

void CubicLadderPair::setSampleRate(float rate) {
    first.setSampleRate(rate);
    second.setSampleRate(rate);
}

void CubicLadderPair::sanitize() {
    first.sanitize();
    second.sanitize();
}

// Sample by sample through both ladders, which gives what the two block
// passes in turn give, while the second ladder's recursion overlaps the first's.
void CubicLadderPair::process(float* buffer, int count) {
    CubicLadderRun a(first), b(second);
    const float g = gain;
    for (int i = 0; i < count; ++i)
        buffer[i] = b.step(a.step(buffer[i])) * g;
    a.storeTo(first);
    b.storeTo(second);
}

void CubicLadderPair::processPair(CubicLadderPair& left, CubicLadderPair& right, float* leftBuffer,
                                  float* rightBuffer, int count) {
    CubicLadderRun la(left.first), lb(left.second), ra(right.first), rb(right.second);
    const float lg = left.gain, rg = right.gain;
    for (int i = 0; i < count; ++i) {
        const float l = lb.step(la.step(leftBuffer[i])) * lg;
        const float r = rb.step(ra.step(rightBuffer[i])) * rg;
        leftBuffer[i] = l;
        rightBuffer[i] = r;
    }
    la.storeTo(left.first);
    lb.storeTo(left.second);
    ra.storeTo(right.first);
    rb.storeTo(right.second);
}

// The first pairs' ladders in one vector (lanes: first ladder left, right,
// second ladder left, right) and the second pairs' in another. Within a vector
// the second ladders run one sample behind the first ones on their outputs of
// the step before, and the second pairs run two samples behind the first
// pairs, so every lane's input was made one step earlier and the two vectors'
// recursions overlap. Lanes that have no sample yet at the start, or none left
// at the end, keep their states.
void CubicLadderPair::processSeries(CubicLadderPair (&first)[2], CubicLadderPair (&second)[2], float* leftBuffer,
                                    float* rightBuffer, int count) {
    if (count <= 0)
        return;
    CubicLadderFilter* const aFilters[4] = {&first[0].first, &first[1].first, &first[0].second, &first[1].second};
    CubicLadderFilter* const bFilters[4] = {&second[0].first, &second[1].first, &second[0].second,
                                            &second[1].second};
    CubicLadderLanes a(aFilters), b(bFilters);
    const __m128 gainA = _mm_setr_ps(first[0].gain, first[1].gain, 0.0f, 0.0f);
    const __m128 gainB = _mm_setr_ps(0.0f, 0.0f, second[0].gain, second[1].gain);
    __m128 outA = _mm_setzero_ps(), outB = _mm_setzero_ps();
    alignas(16) float y[4];
    // Step t: a's first ladders on sample t, its second ones on t - 1; b's on t - 2 and t - 3.
    auto advance = [&](int t) {
        const float l = t < count ? leftBuffer[t] : 0.0f;
        const float r = t < count ? rightBuffer[t] : 0.0f;
        const __m128 inA = _mm_movelh_ps(_mm_setr_ps(l, r, 0.0f, 0.0f), outA);
        // a's second ladders' outputs (lanes 2, 3) times the first pairs' gains, into lanes 0, 1.
        const __m128 fromA = _mm_mul_ps(_mm_movehl_ps(outA, outA), gainA);
        const __m128 inB = _mm_movelh_ps(fromA, outB);
        outA = a.step(inA);
        outB = b.step(inB);
    };
    auto lanesAt = [&](int t, int lag) {
        return (t - lag >= 0 && t - lag < count ? 0x3 : 0) | (t - lag - 1 >= 0 && t - lag - 1 < count ? 0xC : 0);
    };
    const int steps = count + 3;
    for (int t = 0; t < steps; ++t) {
        const int lanesA = lanesAt(t, 0), lanesB = lanesAt(t, 2);
        if (lanesA == 0xF && lanesB == 0xF) {
            advance(t);
        } else {
            const CubicLadderLanes a0 = a, b0 = b;
            advance(t);
            a.keepLanes(a0, laneMask(lanesA));
            b.keepLanes(b0, laneMask(lanesB));
        }
        if (t >= 3) {
            _mm_store_ps(y, _mm_mul_ps(outB, gainB));
            leftBuffer[t - 3] = y[2];
            rightBuffer[t - 3] = y[3];
        }
    }
    a.storeTo(aFilters);
    b.storeTo(bFilters);
}
