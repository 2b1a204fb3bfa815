#include "LowpassBiquad.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <initializer_list>

namespace {

// Zero or a normal number stays; anything else (a subnormal, an infinity,
// NaN) becomes 0. Read from the bits, as a classification does, whatever
// the thread's flush mode, in a few instructions without branches.
inline float lowpassBiquadClean(float v) {
    uint32_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    const uint32_t exponent = bits & 0x7f800000u;
    const bool zero = (bits & 0x7fffffffu) == 0;
    return zero || (exponent != 0 && exponent != 0x7f800000u) ? v : 0.0f;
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
// they read off the recursion's chain; those outputs wait out the lag in
// registers rather than in the buffer, which then is read and written four
// frames at a time.
using Lanes = float __attribute__((vector_size(16)));
using LaneMask = int32_t __attribute__((vector_size(16)));
constexpr int kLag = 4;

// One filter's four lanes over a block, in steps its callers interleave;
// always inlined, so that the lanes' vectors stay in registers rather than
// in the object's memory between the steps.
template <bool Saturating>
struct FourLanes {
    LowpassBiquad* const* lanes;
    float* l;
    float* r;
    Lanes gain, c0, c1, c2, d1, d2;
    Lanes in1, in2, out1, out2;
    // The first sections' outputs of the last kLag samples, sample s in the
    // first two lanes of h[s % kLag], in four named members (an array
    // indexed in the loop would live on the stack). Each sample's lanes are
    // its own two inputs beside those two outputs of kLag samples before.
    Lanes h0, h1, h2, h3;

    FourLanes(LowpassBiquad* const laneSections[4], float* left, float* right)
        : lanes(laneSections), l(left), r(right) {}

    // The first kLag samples through the first sections alone, then the
    // lanes' vectors.
    __attribute__((always_inline)) void begin() {
        {
            BiquadRun<Saturating> first[2] = {BiquadRun<Saturating>(*lanes[0]), BiquadRun<Saturating>(*lanes[1])};
            for (int i = 0; i < kLag; ++i) {
                l[i] = first[0].step(l[i]);
                r[i] = first[1].step(r[i]);
            }
            first[0].storeTo(*lanes[0]);
            first[1].storeTo(*lanes[1]);
        }
        // Each vector made whole from its four members: written lane by lane, it
        // went through the stack, and every read of it waited for a store that
        // could not be forwarded.
        const LowpassBiquad &a = *lanes[0], &b = *lanes[1], &c = *lanes[2], &d = *lanes[3];
        gain = Lanes{a.inputGain, b.inputGain, c.inputGain, d.inputGain};
        c0 = Lanes{a.b0, b.b0, c.b0, d.b0};
        c1 = Lanes{a.b1, b.b1, c.b1, d.b1};
        c2 = Lanes{a.b2, b.b2, c.b2, d.b2};
        d1 = Lanes{a.a1, b.a1, c.a1, d.a1};
        d2 = Lanes{a.a2, b.a2, c.a2, d.a2};
        in1 = Lanes{a.x1, b.x1, c.x1, d.x1};
        in2 = Lanes{a.x2, b.x2, c.x2, d.x2};
        out1 = Lanes{a.y1, b.y1, c.y1, d.y1};
        out2 = Lanes{a.y2, b.y2, c.y2, d.y2};
        static_assert(kLag == 4, "one register a sample of the lag, four samples a pass");
        h0 = Lanes{l[0], r[0], 0.0f, 0.0f};
        h1 = Lanes{l[1], r[1], 0.0f, 0.0f};
        h2 = Lanes{l[2], r[2], 0.0f, 0.0f};
        h3 = Lanes{l[3], r[3], 0.0f, 0.0f};
    }

    // One sample: the lanes' inputs in, their outputs out.
    __attribute__((always_inline)) Lanes step(const Lanes input) {
        const Lanes one = {1.0f, 1.0f, 1.0f, 1.0f};
        const Lanes bend = {0.05f, 0.05f, 0.05f, 0.05f};
        const Lanes x = Saturating ? input : input * gain;
        const Lanes y = c0 * x + c1 * in1 + c2 * in2 - d1 * out1 - d2 * out2;
        in2 = in1;
        in1 = x;
        out2 = out1;
        if (Saturating) {
            const Lanes square = y * y;
            const LaneMask above = square > one;
            const Lanes bounded = reinterpret_cast<Lanes>((above & reinterpret_cast<LaneMask>(one)) |
                                                          (~above & reinterpret_cast<LaneMask>(square)));
            out1 = y - bend * bounded * y;
        } else {
            out1 = y;
        }
        return y;
    }

    // Four samples from n: each buffer read and written four frames at a
    // time, the frames dealt to the samples' lanes and the second sections'
    // outputs gathered back by shuffles.
    __attribute__((always_inline)) void pass(int n) {
        Lanes left, right;
        std::memcpy(&left, l + n, sizeof left);
        std::memcpy(&right, r + n, sizeof right);
        const Lanes low = __builtin_shufflevector(left, right, 0, 4, 1, 5);
        const Lanes high = __builtin_shufflevector(left, right, 2, 6, 3, 7);
        h0 = step(__builtin_shufflevector(low, h0, 0, 1, 4, 5));
        h1 = step(__builtin_shufflevector(low, h1, 2, 3, 4, 5));
        h2 = step(__builtin_shufflevector(high, h2, 0, 1, 4, 5));
        h3 = step(__builtin_shufflevector(high, h3, 2, 3, 4, 5));
        const Lanes first = __builtin_shufflevector(h0, h1, 2, 6, 3, 7);
        const Lanes second = __builtin_shufflevector(h2, h3, 2, 6, 3, 7);
        const Lanes doneLeft = __builtin_shufflevector(first, second, 0, 1, 4, 5);
        const Lanes doneRight = __builtin_shufflevector(first, second, 2, 3, 6, 7);
        std::memcpy(l + n - kLag, &doneLeft, sizeof doneLeft);
        std::memcpy(r + n - kLag, &doneRight, sizeof doneRight);
    }

    // The samples from n that the passes left, the states stored and the
    // last kLag samples through the second sections alone.
    __attribute__((always_inline)) void finish(int n, int count) {
        auto single = [&](int at, Lanes& held) {
            held = step(Lanes{l[at], r[at], held[0], held[1]});
            l[at - kLag] = held[2];
            r[at - kLag] = held[3];
        };
        if (n < count)
            single(n, h0);
        if (n + 1 < count)
            single(n + 1, h1);
        if (n + 2 < count)
            single(n + 2, h2);
        // The first sections' outputs the second sections have still to take.
        const Lanes held[4] = {h0, h1, h2, h3};
        for (int i = count - kLag; i < count; ++i) {
            l[i] = held[i % kLag][0];
            r[i] = held[i % kLag][1];
        }
        for (int k = 0; k < 4; ++k) {
            LowpassBiquad& s = *lanes[k];
            s.x1 = in1[k];
            s.x2 = in2[k];
            s.y1 = out1[k];
            s.y2 = out2[k];
        }
        BiquadRun<Saturating> second[2] = {BiquadRun<Saturating>(*lanes[2]), BiquadRun<Saturating>(*lanes[3])};
        for (int i = count - kLag; i < count; ++i) {
            l[i] = second[0].step(l[i]);
            r[i] = second[1].step(r[i]);
        }
        second[0].storeTo(*lanes[2]);
        second[1].storeTo(*lanes[3]);
    }
};

template <bool Saturating>
void runFourLanes(LowpassBiquad* const lanes[4], float* l, float* r, int count) {
    FourLanes<Saturating> run(lanes, l, r);
    run.begin();
    int n = kLag;
    for (; n + 4 <= count; n += 4)
        run.pass(n);
    run.finish(n, count);
}

// Two filters' lanes in one loop: each one's recursion waits on its own
// previous sample for most of a pass, and the other's fills that wait.
template <bool Saturating>
void runTwiceFourLanes(LowpassBiquad* const lanes[4], float* l, float* r, LowpassBiquad* const otherLanes[4],
                       float* otherL, float* otherR, int count) {
    FourLanes<Saturating> run(lanes, l, r), other(otherLanes, otherL, otherR);
    run.begin();
    other.begin();
    int n = kLag;
    for (; n + 4 <= count; n += 4) {
        run.pass(n);
        other.pass(n);
    }
    run.finish(n, count);
    other.finish(n, count);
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

void LowpassBiquadPair::processTwoPairs(LowpassBiquadPair* first, float* firstLeft, float* firstRight,
                                        LowpassBiquadPair* second, float* secondLeft, float* secondRight,
                                        int count) {
    const int32_t mode = first[0].mode;
    const bool together = count > kLag && (mode == 1 || mode == 2) && first[1].mode == mode &&
                          second[0].mode == mode && second[1].mode == mode;
    if (!together) {
        processPair(first[0], first[1], firstLeft, firstRight, count);
        processPair(second[0], second[1], secondLeft, secondRight, count);
        return;
    }
    for (LowpassBiquadPair* p : {&first[0], &first[1], &second[0], &second[1]}) {
        p->sectionB.sanitize();
        p->sectionA.sanitize();
    }
    LowpassBiquad* const lanes[4] = {&first[0].sectionA, &first[1].sectionA, &first[0].sectionB,
                                     &first[1].sectionB};
    LowpassBiquad* const otherLanes[4] = {&second[0].sectionA, &second[1].sectionA, &second[0].sectionB,
                                          &second[1].sectionB};
    if (mode == 1)
        runTwiceFourLanes<false>(lanes, firstLeft, firstRight, otherLanes, secondLeft, secondRight, count);
    else
        runTwiceFourLanes<true>(lanes, firstLeft, firstRight, otherLanes, secondLeft, secondRight, count);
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
