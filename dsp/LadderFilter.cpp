/*
 * Filters audio with four one-pole stages in series whose output is fed back one sample later.
 * setCutoffResonance derives the coefficients from the sample rate set before it. The process
 * methods all run the stages through ladderRun but differ in scaling and in how they mix its taps.
 * They share the stage states and the feedback, so each block continues where the last one ended.
 */
#include "LadderFilter.h"

#include "FilterTables.h"

#include <algorithm>
#include <cmath>

namespace {

struct LadderTaps {
    float u4;  // the fourth stage's output (old plus new state)
    float y3;  // the new third-stage state
};

// The four stage states, kept in locals while a block runs.
struct LadderStates {
    float s[4];
    explicit LadderStates(const LadderFilter& f) : s{f.s1, f.s2, f.s3, f.s4} {}
    void store(LadderFilter& f) const {
        f.s1 = s[0];
        f.s2 = s[1];
        f.s3 = s[2];
        f.s4 = s[3];
    }
};

// Each stage moves its state to (1 + g) * u - g * state and passes on old plus new state, which
// doubles a steady input. At g = -1 the state freezes; at g = 0 it takes the input.
inline LadderTaps ladderRun(LadderStates& st, float g, float x) {
    float u = x;
    for (float& state : st.s) {
        const float next = (u - state) * g + u;
        u = state + next;
        state = next;
    }
    return {u, st.s[2]};
}

// The plain block form of one filter, its coefficients and states in locals.
struct PlainLadderRun {
    LadderStates st;
    float gain, kk, blend, comp, feedbackValue;

    explicit PlainLadderRun(const LadderFilter& f)
        : st(f), gain(f.g), kk(f.k), blend(f.mix), comp(f.compensation), feedbackValue(f.fb) {}
    float step(float input) {
        // Four doubling stages amplify a steady signal 16 times, so 0.257 * 0.25 brings u4 to
        // about 1.028 times the input when there is no feedback.
        const LadderTaps t = ladderRun(st, gain, (input * 0.257f - feedbackValue) * 0.25f);
        const float plain = t.u4 + blend * (3.0f * t.y3 - t.u4);
        feedbackValue = kk * t.u4;
        return plain * comp;
    }
    void storeTo(LadderFilter& f) const {
        st.store(f);
        f.fb = feedbackValue;
    }
};

} // namespace

double ladderTuningPolynomial(double c) {
    return ((-0.69346 * c * c * c) + (-0.59515 * c * c)) + 3.2937 * c - 1.0072;
}

LadderFilter::LadderFilter()
    : g(0.0f), k(0.0f), s1(0.0f), s2(0.0f), s3(0.0f), s4(0.0f), fb(0.0f), mix(0.0f), sampleRate(44100.0f),
      compensation(1.0f) {}

// The coefficients still belong to the old rate until setCutoffResonance runs again.
void LadderFilter::setSampleRate(float rate) {
    sampleRate = rate;
    s1 = s2 = s3 = s4 = 0.0f;
    fb = 0.0f;
}

void LadderFilter::setCutoffResonance(float cutoffHz, float resonance) {
    // c is the cutoff as a share of half the sample rate: 11025 Hz at 44100 gives 0.5, hence g
    // 0.40418, mix 0 and compensation 2.
    const float c = 2.0f * cutoffHz / sampleRate;
    g = static_cast<float>(ladderTuningPolynomial(c));
    mix = c < 0.25f ? 0.625f : 0.0f;
    float r = resonance;
    if (c < 0.25f)
        r = std::min(0.95f, r + (0.25f - c));
    else if (c > 0.8f)
        r = std::max(0.05f, r - (c - 0.8f));
    const float q = g * 99.0f;
    int i = 0;
    float phase = 0.0f;
    // Below g = -1 (very low cutoffs) the table position holds at its first entry;
    // the upper bound keeps a nonsense rate from reading past the table.
    if (q >= -99.0f) {
        // Values of g from -1 to 1 map to table positions 0 to 198: 0.40418 gives q 40.01, entry
        // 139 and phase 0.01.
        const float whole = std::floor(q);
        if (whole >= 99.0f) {
            i = 197;
            phase = 1.0f;
        } else {
            i = static_cast<int>(whole) + 99;
            phase = q - whole;
        }
    }
    k = ((1.0f - phase) * ladderResonanceTable[i] + phase * ladderResonanceTable[i + 1]) * r;
    compensation = 1.0f / std::max(0.3f, c);
}

// Takes x without the 0.257 scaling and leaves out compensation, so its level differs from that of
// the plain block form.
void LadderFilter::processSample(float* output, float x) {
    LadderStates st(*this);
    const LadderTaps t = ladderRun(st, g, (x - fb) * 0.25f);
    st.store(*this);
    *output = t.u4 + mix * (3.0f * t.y3 - t.u4);
    fb = k * t.u4;
}

void LadderFilter::processBlock(float* buffer, int count, float morph) {
    if (morph > 0.001f) {
        processMorphing(buffer, count, morph);
        return;
    }
    PlainLadderRun run(*this);
    for (int n = 0; n < count; ++n)
        buffer[n] = run.step(buffer[n]);
    run.storeTo(*this);
}

void LadderFilter::processPair(LadderFilter& left, LadderFilter& right, float* leftBuffer, float* rightBuffer,
                               int count) {
    // Each run holds its own copy of the state, so left and right must be different filters, or
    // the second store overwrites the first.
    PlainLadderRun l(left), r(right);
    for (int n = 0; n < count; ++n) {
        const float a = l.step(leftBuffer[n]);
        const float b = r.step(rightBuffer[n]);
        leftBuffer[n] = a;
        rightBuffer[n] = b;
    }
    l.storeTo(left);
    r.storeTo(right);
}

void LadderFilter::processMorphing(float* buffer, int count, float morph) {
    const float m = morph * 3.99999f;
    int i = static_cast<int>(std::clamp(m, 0.0f, 3.0f));
    float phase = m - static_cast<float>(i);
    if (std::signbit(phase))
        phase = 0.0f;
    else if (phase > 1.0f)
        phase = 1.0f;
    i = std::clamp(i, 0, 3);
    // The weights are 1 and 0 at phase 0, 0.75 each at phase 0.5, and 0 and 1 at phase 1.
    const float w0 = 1.0f - phase * phase;
    const float w1 = 1.0f - (1.0f - phase) * (1.0f - phase);
    LadderStates st(*this);
    const float gain = g, kk = k, blend = mix;
    float feedbackValue = fb;
    for (int n = 0; n < count; ++n) {
        const float input = buffer[n];
        const LadderTaps t = ladderRun(st, gain, (input * 0.257f - feedbackValue) * 0.25f);
        const float plain = t.u4 + blend * (3.0f * t.y3 - t.u4);
        feedbackValue = kk * t.u4;
        // The plain form stands at both ends, so i + 1 stays inside the array for i = 3 and the
        // morph returns to where it began.
        const float responses[5] = {plain, 3.0f * t.y3 - t.u4, input - t.u4, input - (7.0f * t.y3 - t.u4), plain};
        buffer[n] = w0 * responses[i] + w1 * responses[i + 1];
    }
    st.store(*this);
    fb = feedbackValue;
}
