#include "LowpassBiquad.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>

namespace {

inline float lowpassBiquadClean(float v) {
    const int kind = std::fpclassify(v);
    return (kind == FP_ZERO || kind == FP_NORMAL) ? v : 0.0f;
}

// One section's coefficients and states in locals for a block. The plain form
// scales its input by the input gain; the saturating form takes the input as
// it is and bends its fed-back state by a gentle cubic (the output is not).
template <bool Saturating>
struct BiquadRun {
    float gain, c0, c1, c2, d1, d2;
    float in1, in2, out1, out2;

    explicit BiquadRun(const LowpassBiquad& s)
        : gain(s.inputGain), c0(s.b0), c1(s.b1), c2(s.b2), d1(s.a1), d2(s.a2), in1(s.x1), in2(s.x2), out1(s.y1),
          out2(s.y2) {}
    float step(float input) {
        const float x = Saturating ? input : input * gain;
        const float y = c0 * x + c1 * in1 + c2 * in2 - d1 * out1 - d2 * out2;
        in2 = in1;
        in1 = x;
        out2 = out1;
        if (Saturating) {
            const float square = y * y;
            out1 = y - 0.05f * (square > 1.0f ? 1.0f : square) * y;
        } else {
            out1 = y;
        }
        return y;
    }
    void storeTo(LowpassBiquad& s) const {
        s.x1 = in1; s.x2 = in2; s.y1 = out1; s.y2 = out2;
    }
};

// Both channels' pairs in one pass: the sections of a channel run sample by
// sample in series, which gives what the block passes in turn give.
template <bool Saturating, int Sections>
void runPairs(LowpassBiquadPair& left, LowpassBiquadPair& right, float* l, float* r, int count) {
    LowpassBiquad* const sections[2][2] = {{&left.sectionB, &left.sectionA}, {&right.sectionB, &right.sectionA}};
    // One section is section B alone; two are A then B.
    const int firstIndex = Sections == 1 ? 0 : 1;
    BiquadRun<Saturating> la(*sections[0][firstIndex]), lb(*sections[0][0]);
    BiquadRun<Saturating> ra(*sections[1][firstIndex]), rb(*sections[1][0]);
    for (int i = 0; i < count; ++i) {
        float x = la.step(l[i]);
        float y = ra.step(r[i]);
        if (Sections == 2) {
            x = lb.step(x);
            y = rb.step(y);
        }
        l[i] = x;
        r[i] = y;
    }
    la.storeTo(*sections[0][firstIndex]);
    ra.storeTo(*sections[1][firstIndex]);
    if (Sections == 2) {
        lb.storeTo(*sections[0][0]);
        rb.storeTo(*sections[1][0]);
    }
}

// Two sections a channel as four lanes of one vector: the first section of
// both channels and, kLag samples behind it, the second section of both. The
// scalar pass is bound by the count of its multiplies and adds; here one
// vector operation does the work of four, and each lane does the same
// operations in the same order as the scalar step, so the output is the same
// to the bit. The second sections' lag keeps the first sections' outputs
// they read off the recursion's chain.
using Lanes = float __attribute__((vector_size(16)));
using LaneMask = int32_t __attribute__((vector_size(16)));
constexpr int kLag = 4;

template <bool Saturating>
void runFourLanes(LowpassBiquad* const lanes[4], float* l, float* r, int count) {
    // The first kLag samples through the first sections alone.
    {
        BiquadRun<Saturating> first[2] = {BiquadRun<Saturating>(*lanes[0]), BiquadRun<Saturating>(*lanes[1])};
        for (int i = 0; i < kLag; ++i) {
            l[i] = first[0].step(l[i]);
            r[i] = first[1].step(r[i]);
        }
        first[0].storeTo(*lanes[0]);
        first[1].storeTo(*lanes[1]);
    }
    Lanes gain, c0, c1, c2, d1, d2, in1, in2, out1, out2;
    for (int k = 0; k < 4; ++k) {
        const LowpassBiquad& s = *lanes[k];
        gain[k] = s.inputGain;
        c0[k] = s.b0;
        c1[k] = s.b1;
        c2[k] = s.b2;
        d1[k] = s.a1;
        d2[k] = s.a2;
        in1[k] = s.x1;
        in2[k] = s.x2;
        out1[k] = s.y1;
        out2[k] = s.y2;
    }
    const Lanes one = {1.0f, 1.0f, 1.0f, 1.0f};
    const Lanes bend = {0.05f, 0.05f, 0.05f, 0.05f};
    for (int n = kLag; n < count; ++n) {
        const Lanes input = {l[n], r[n], l[n - kLag], r[n - kLag]};
        const Lanes x = Saturating ? input : input * gain;
        const Lanes y = c0 * x + c1 * in1 + c2 * in2 - d1 * out1 - d2 * out2;
        in2 = in1;
        in1 = x;
        out2 = out1;
        if (Saturating) {
            const Lanes square = y * y;
            const LaneMask above = square > one;
            const Lanes held = reinterpret_cast<Lanes>((above & reinterpret_cast<LaneMask>(one)) |
                                                       (~above & reinterpret_cast<LaneMask>(square)));
            out1 = y - bend * held * y;
        } else {
            out1 = y;
        }
        l[n] = y[0];
        r[n] = y[1];
        l[n - kLag] = y[2];
        r[n - kLag] = y[3];
    }
    for (int k = 0; k < 4; ++k) {
        LowpassBiquad& s = *lanes[k];
        s.x1 = in1[k];
        s.x2 = in2[k];
        s.y1 = out1[k];
        s.y2 = out2[k];
    }
    // The last kLag samples through the second sections alone.
    BiquadRun<Saturating> second[2] = {BiquadRun<Saturating>(*lanes[2]), BiquadRun<Saturating>(*lanes[3])};
    for (int i = count - kLag; i < count; ++i) {
        l[i] = second[0].step(l[i]);
        r[i] = second[1].step(r[i]);
    }
    second[0].storeTo(*lanes[2]);
    second[1].storeTo(*lanes[3]);
}

} // namespace

LowpassBiquad::LowpassBiquad()
    : inputGain(1.0f), sampleRate(44100.0f), b0(1.0f), b1(0.0f), b2(0.0f), a1(0.0f), a2(0.0f), x1(0.0f), x2(0.0f),
      y1(0.0f), y2(0.0f), knee{0, 0, 0, 0, 0, 0} {}

void LowpassBiquad::setCutoffResonance(int flag, float cutoffHz, float resonance) {
    // The cutoff knob reaches 19 kHz, past the Nyquist frequency of rates
    // below 38 kHz: there the angle passes pi, the sine turns negative and
    // the poles leave the unit circle. Rates of 44.1 kHz and up never meet
    // the limit, so they keep their sound.
    cutoffHz = std::min(cutoffHz, kHighestCutoffOfRate * sampleRate);
    inputGain = (1.0f - cutoffHz / sampleRate * resonance) * 0.5f + 0.5f;
    // 6.2824 rather than two pi: the filters were voiced with this constant.
    const float w = cutoffHz * 6.2824f / sampleRate;
    const float sine = std::sin(w);
    const float cosine = std::cos(w);
    const float q = flag != 0 ? 3.0f * resonance + 0.2f : 4.5f * resonance + 0.5f;
    const float alpha = sine / (2.0f * q);
    const float a0 = 1.0f + alpha;
    b0 = 0.5f * (1.0f - cosine) / a0;
    b1 = (1.0f - cosine) / a0;
    b2 = 0.5f * (1.0f - cosine) / a0;
    a1 = -2.0f * cosine / a0;
    a2 = (1.0f - alpha) / a0;
    const float kneeSet[6] = {1.0000001f, 0.8f, 0.3f, -0.3f, 1.0f, 1.3f};
    for (int i = 0; i < 6; ++i)
        knee[i] = kneeSet[i];
}

void LowpassBiquad::process(float* buffer, int count, int saturating) {
    if (saturating) {
        processSaturating(buffer, count);
        return;
    }
    sanitize();
    BiquadRun<false> run(*this);
    for (int i = 0; i < count; ++i)
        buffer[i] = run.step(buffer[i]);
    run.storeTo(*this);
}

void LowpassBiquad::processSaturating(float* buffer, int count) {
    sanitize();
    BiquadRun<true> run(*this);
    for (int i = 0; i < count; ++i)
        buffer[i] = run.step(buffer[i]);
    run.storeTo(*this);
}

void LowpassBiquad::setSampleRate(float rate) {
    sampleRate = rate;
    x1 = x2 = y1 = y2 = 0.0f;
}

void LowpassBiquad::sanitize() {
    x1 = lowpassBiquadClean(x1);
    x2 = lowpassBiquadClean(x2);
    y1 = lowpassBiquadClean(y1);
    y2 = lowpassBiquadClean(y2);
}

void LowpassBiquadPair::setSampleRate(float rate) {
    sectionA.setSampleRate(rate);
    sectionB.setSampleRate(rate);
}

void LowpassBiquadPair::setCutoffResonance(int flag, float cutoffHz, float resonance) {
    sectionA.setCutoffResonance(flag, cutoffHz, resonance);
    sectionB.setCutoffResonance(flag, cutoffHz, resonance);
}

void LowpassBiquadPair::processPair(LowpassBiquadPair& left, LowpassBiquadPair& right, float* leftBuffer,
                                    float* rightBuffer, int count) {
    if (left.mode != right.mode || left.mode < 0 || left.mode > 2) {
        left.process(leftBuffer, count);
        right.process(rightBuffer, count);
        return;
    }
    for (LowpassBiquadPair* p : {&left, &right}) {
        p->sectionB.sanitize();
        if (p->mode != 0)
            p->sectionA.sanitize();
    }
    LowpassBiquad* const lanes[4] = {&left.sectionA, &right.sectionA, &left.sectionB, &right.sectionB};
    const bool fourLanes = count > kLag;
    switch (left.mode) {
    case 0: runPairs<false, 1>(left, right, leftBuffer, rightBuffer, count); break;
    case 1:
        if (fourLanes)
            runFourLanes<false>(lanes, leftBuffer, rightBuffer, count);
        else
            runPairs<false, 2>(left, right, leftBuffer, rightBuffer, count);
        break;
    default:
        if (fourLanes)
            runFourLanes<true>(lanes, leftBuffer, rightBuffer, count);
        else
            runPairs<true, 2>(left, right, leftBuffer, rightBuffer, count);
        break;
    }
}

void LowpassBiquadPair::process(float* buffer, int count) {
    switch (mode) {
    case 0:
        sectionB.process(buffer, count, 0);
        break;
    case 1:
        sectionA.process(buffer, count, 0);
        sectionB.process(buffer, count, 0);
        break;
    case 2:
        sectionA.processSaturating(buffer, count);
        sectionB.processSaturating(buffer, count);
        break;
    default:
        break;
    }
}
