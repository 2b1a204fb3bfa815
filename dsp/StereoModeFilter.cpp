#include "StereoModeFilter.h"

#include "CubicClip.h"
#include "KnobCurves.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>

namespace {

inline bool stereoModeIsClean(float v) {
    const int kind = std::fpclassify(v);
    return kind == FP_ZERO || kind == FP_NORMAL;
}

struct LadderChannel {
    float g;
    float c;
};

// One channel of mode 0 (previous stage input, four stage states) in locals.
struct ModeZeroLadder {
    float g, c, fb;
    float p, s1, s2, s3, s4;

    ModeZeroLadder(const float* s, LadderChannel ch, float feedback)
        : g(ch.g), c(ch.c), fb(feedback), p(s[0]), s1(s[1]), s2(s[2]), s3(s[3]), s4(s[4]) {}
    float step(float input) {
        const float x = input - fb * s4;
        const float t1 = (p + x) * g - c * s1;
        const float t2 = (t1 + s1) * g - c * s2;
        const float t3 = (t2 + s2) * g - c * s3;
        const float y = cubicSoftClip((t3 + s3) * g - c * s4, 0.166667f);
        s1 = t1;
        s2 = t2;
        s3 = t3;
        s4 = y;
        p = x;
        return y;
    }
    void storeTo(float* s) const {
        s[0] = p; s[1] = s1; s[2] = s2; s[3] = s3; s[4] = s4;
    }
};

} // namespace

StereoModeFilter::StereoModeFilter() : cutoffA(0.0f), cutoffB(0.0f), resonance(0.0f) {
    clearStates();
    init();
}

void StereoModeFilter::init() {
    clipCurve = 4.999999f;
    clipCeiling = 1.1f;
    clipUpper = 1.0f;
    clipLower = -1.0f;
    clipSpare = 1.0f;
    clipLimit = 1.2f;
}

void StereoModeFilter::clearStates() {
    std::fill(left, left + 5, 0.0f);
    std::fill(right, right + 5, 0.0f);
}

void StereoModeFilter::setParameters(float a, float b, float res) {
    cutoffA = a * 0.5f;
    cutoffB = b * 0.5f;
    resonance = res;
}

void StereoModeFilter::process(int32_t mode, int count, const float* inLeft, const float* inRight, float* outLeft,
                               float* outRight) {
    for (float* s : {left, right})
        for (int i = 0; i < 5; ++i)
            if (!stereoModeIsClean(s[i]))
                s[i] = 0.0f;

    if (static_cast<uint32_t>(mode) > 3) {
        for (int i = 0; i < count; ++i) {
            outLeft[i] += inLeft[i];
            outRight[i] += inRight[i];
        }
        return;
    }

    const float K = std::clamp(cutoffA, 0.0005f, 0.4995f);
    const float L = std::clamp(cutoffB, 0.0005f, 0.4995f);
    const float J = resonance;

    if (mode == 0) {
        const float M = 1.0f - (K + L) / 2.0f;
        const float gL = K + 0.8f * K * M;
        const float gR = L + 0.8f * L * M;
        const LadderChannel channels[2] = {{gL, 2.0f * gL - 1.0f}, {gR, 2.0f * gR - 1.0f}};
        const float O = (5.6f * M * M + (1.0f - M)) * 0.5f * M + 1.0f;
        const float fb = J * O;
        // The input clip: linear inside (lower, upper), a knee up to the limit, then the ceiling.
        const auto clipInput = [this](float x) {
            if (clipLower < x && x < clipUpper)
                return x;
            const float r = std::fabs(x);
            const float shaped = r > clipLimit
                ? clipCeiling
                : (clipCurve * (r - clipUpper) * -0.5f + 1.0f) * (r - clipUpper) + clipUpper;
            return x < 0.0f ? -shaped : shaped;
        };
        // Both channels advance together, so that their recursions overlap.
        ModeZeroLadder ladders[2] = {ModeZeroLadder(left, channels[0], fb), ModeZeroLadder(right, channels[1], fb)};
        for (int i = 0; i < count; ++i) {
            const float l = ladders[0].step(clipInput(inLeft[i]));
            const float r = ladders[1].step(clipInput(inRight[i]));
            outLeft[i] = l;
            outRight[i] = r;
        }
        ladders[0].storeTo(left);
        ladders[1].storeTo(right);
        const float makeUp = knobToGain(levelStepToGain(3));
        for (int i = 0; i < count; ++i) {
            outLeft[i] *= makeUp;
            outRight[i] *= makeUp;
        }
        return;
    }

    if (mode == 1) {
        const float Q = 12.0f * J + 1.0f;
        const float cut[2] = {K, L};
        const float* ins[2] = {inLeft, inRight};
        float* outs[2] = {outLeft, outRight};
        float* states[2] = {left, right};
        for (int ch = 0; ch < 2; ++ch) {
            const float a = cut[ch] * 3.14159f;
            const float r = 1.0f - a / ((0.5f / (a + 1.0f) + Q) * 2.0f + a - 2.0f);
            const float g = r * r + 1.0f - 2.0f * r * std::cos(a);
            const float r2 = r * r;
            float y = states[ch][1], w = states[ch][2];
            for (int i = 0; i < count; ++i) {
                const float v = (ins[ch][i] - y) * g + w;
                y = y + v;
                w = v * r2;
                outs[ch][i] = y;
            }
            states[ch][1] = y;
            states[ch][2] = w;
        }
        return;
    }

    // Modes 2 and 3: one biquad design for both channels, from cutoffA as stored.
    const float w = std::clamp(6.0f * cutoffA, 0.001f, 3.0f);
    const float sine = std::sin(w), cosine = std::cos(w);
    const float alpha = sine / ((mode == 2 ? 12.0f : 24.0f) * J + 1.0f);
    const float a = 1.0f / (1.0f + alpha);
    float b0, b1, b2;
    if (mode == 2) {
        b0 = b2 = 0.5f * (1.0f - cosine) * a;
        b1 = (1.0f - cosine) * a;
    } else {
        b0 = b2 = 0.5f * (1.0f + cosine) * a;
        b1 = -(1.0f + cosine) * a;
    }
    const float a1 = -2.0f * cosine * a;
    const float a2 = (1.0f - alpha) * a;

    if (mode == 2) {
        const float* ins[2] = {inLeft, inRight};
        float* outs[2] = {outLeft, outRight};
        float* states[2] = {left, right};
        for (int ch = 0; ch < 2; ++ch) {
            float* s = states[ch];
            for (int i = 0; i < count; ++i) {
                const float x = ins[ch][i];
                const float y = b0 * x + b1 * s[0] + b2 * s[1] - a1 * s[2] - a2 * s[3];
                s[1] = s[0];
                s[0] = x;
                s[3] = s[2];
                s[2] = y;
                outs[ch][i] = y;
            }
        }
        return;
    }

    // Mode 3: the two channels guard against blow-up differently. The left one
    // mutes a wild output but keeps its state; the right one clears its state
    // and runs on b2 alone for the rest of the current 32-sample chunk.
    {
        float* s = left;
        for (int i = 0; i < count; ++i) {
            const float x = inLeft[i];
            const float y = b0 * x + b1 * s[0] + b2 * s[1] - a1 * s[2] - a2 * s[3];
            s[1] = s[0];
            s[0] = x;
            s[3] = s[2];
            s[2] = y;
            const int kind = std::fpclassify(y);
            const bool wild = kind == FP_INFINITE || kind == FP_NAN || kind == FP_SUBNORMAL || std::fabs(y) > 4.0f;
            outLeft[i] = wild ? 0.0f : y;
        }
    }
    {
        float* s = right;
        for (int chunk = 0; chunk < count; chunk += 32) {
            const int end = std::min(count, chunk + 32);
            float c0 = b0, c1 = b1, c3 = a1, c4 = a2;
            for (int i = chunk; i < end; ++i) {
                const float x = inRight[i];
                const float y = c0 * x + c1 * s[0] + b2 * s[1] - c3 * s[2] - c4 * s[3];
                if (std::fabs(y) > 3.0f) {
                    s[0] = s[1] = s[2] = s[3] = 0.0f;
                    c0 = c1 = c3 = c4 = 0.0f;
                    outRight[i] = 0.0f;
                    continue;
                }
                s[1] = s[0];
                s[0] = x;
                s[3] = s[2];
                s[2] = y;
                outRight[i] = y;
            }
        }
    }
}
