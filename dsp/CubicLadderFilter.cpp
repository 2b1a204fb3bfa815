#include "CubicLadderFilter.h"

#include "CubicClip.h"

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
