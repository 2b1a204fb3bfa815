/*
 * Filters a stereo block with one of four algorithms picked by the mode argument. Coefficients are
 * worked out at the start of a process call from the stored cutoffs and resonance and hold for
 * that block, so setParameters acts from the next call on. The modes share five states per channel
 * but read them differently: mode 0 uses all five, mode 1 entries 1 and 2, modes 2 and 3 entries 0
 * to 3. Changing mode without clearStates therefore starts on the old mode's numbers. Mode 0 runs
 * in vector lanes, which lets processModeZeroSeries carry two filters at once.
 */
#include "StereoModeFilter.h"

#include "FourLanes.h"
#include "KnobCurves.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>

namespace {

// Subnormals fail the test along with infinities and NaN, so a state that has decayed to almost
// nothing snaps to 0.
inline bool stereoModeIsClean(float v) {
    const int kind = std::fpclassify(v);
    return kind == FP_ZERO || kind == FP_NORMAL;
}

// A ladder stage gives g * (input + previous input) - c * previous output. With c = 2g - 1 a
// constant input settles at 2g / (1 + c) = 1 times itself, so the cutoff does not change the level
// at DC.
struct LadderChannel {
    float g;
    float c;
};

// Mode 0's tuning: per channel g and c, and the shared feedback.
struct ModeZeroTuning {
    LadderChannel channels[2];
    float fb;
};

ModeZeroTuning modeZeroTuning(const StereoModeFilter& f) {
    const float K = std::clamp(f.cutoffA, 0.0005f, 0.4995f);
    const float L = std::clamp(f.cutoffB, 0.0005f, 0.4995f);
    const float M = 1.0f - (K + L) / 2.0f;
    const float gL = K + 0.8f * K * M;
    const float gR = L + 0.8f * L * M;
    const float O = (5.6f * M * M + (1.0f - M)) * 0.5f * M + 1.0f;
    return {{{gL, 2.0f * gL - 1.0f}, {gR, 2.0f * gR - 1.0f}}, f.resonance * O};
}

// Each state that is not zero or a normal number becomes 0.
void cleanStates(StereoModeFilter& f) {
    // The filters are recursive, so a NaN left in a state would otherwise circulate from block to
    // block.
    for (float* s : {f.left, f.right})
        for (int i = 0; i < 5; ++i)
            if (!stereoModeIsClean(s[i]))
                s[i] = 0.0f;
}

// Mode 0 of two filters in the four lanes of a vector (lanes 0, 1: the first
// filter's left and right channels; 2, 3: the second's): per channel the input
// clip, then a four-stage ladder with a cubic clip on its last stage.
struct ModeZeroLanes {
    // p is the previous ladder input with the feedback already subtracted, s1 to s3 are the last
    // outputs of the first three stages, and s4 is that of the fourth after its cubic clip.
    __m128 g, c, fb, p, s1, s2, s3, s4;
    __m128 lower, upper, limit, ceiling, curve;

    explicit ModeZeroLanes(StereoModeFilter* const (&f)[2]) {
        const ModeZeroTuning a = modeZeroTuning(*f[0]), b = modeZeroTuning(*f[1]);
        g = _mm_setr_ps(a.channels[0].g, a.channels[1].g, b.channels[0].g, b.channels[1].g);
        c = _mm_setr_ps(a.channels[0].c, a.channels[1].c, b.channels[0].c, b.channels[1].c);
        fb = _mm_setr_ps(a.fb, a.fb, b.fb, b.fb);
        const float* st[4] = {f[0]->left, f[0]->right, f[1]->left, f[1]->right};
        // State entry 0 goes to p and entries 1 to 4 to s1 to s4. storeTo uses the same order, so
        // the two lists must stay in step.
        __m128* const states[5] = {&p, &s1, &s2, &s3, &s4};
        for (int k = 0; k < 5; ++k)
            *states[k] = _mm_setr_ps(st[0][k], st[1][k], st[2][k], st[3][k]);
        lower = _mm_setr_ps(f[0]->clipLower, f[0]->clipLower, f[1]->clipLower, f[1]->clipLower);
        upper = _mm_setr_ps(f[0]->clipUpper, f[0]->clipUpper, f[1]->clipUpper, f[1]->clipUpper);
        limit = _mm_setr_ps(f[0]->clipLimit, f[0]->clipLimit, f[1]->clipLimit, f[1]->clipLimit);
        ceiling = _mm_setr_ps(f[0]->clipCeiling, f[0]->clipCeiling, f[1]->clipCeiling, f[1]->clipCeiling);
        curve = _mm_setr_ps(f[0]->clipCurve, f[0]->clipCurve, f[1]->clipCurve, f[1]->clipCurve);
    }

    // The states of lanes 0 and 1 into the first filter, and with two filters
    // those of lanes 2 and 3 into the second.
    void storeTo(StereoModeFilter* const (&f)[2], int filters) const {
        alignas(16) float v[5][4];
        const __m128 states[5] = {p, s1, s2, s3, s4};
        for (int k = 0; k < 5; ++k)
            _mm_store_ps(v[k], states[k]);
        float* st[4] = {f[0]->left, f[0]->right, f[1]->left, f[1]->right};
        // With filters = 1 the loop ends after lane 1, so the duplicate lanes 2 and 3 are dropped.
        for (int l = 0; l < 2 * filters; ++l)
            for (int k = 0; k < 5; ++k)
                st[l][k] = v[k][l];
    }

    // The lanes outside `mask` go back to the states of `earlier`.
    void keepLanes(const ModeZeroLanes& earlier, __m128 mask) {
        // Restoring the states is enough, since step changes no other member.
        p = chooseLanes(mask, p, earlier.p);
        s1 = chooseLanes(mask, s1, earlier.s1);
        s2 = chooseLanes(mask, s2, earlier.s2);
        s3 = chooseLanes(mask, s3, earlier.s3);
        s4 = chooseLanes(mask, s4, earlier.s4);
    }

    // Linear inside (lower, upper), a knee up to the limit, then the ceiling.
    __m128 clip(__m128 x) const {
        const __m128 sign = _mm_set1_ps(-0.0f);
        const __m128 inside = _mm_and_ps(_mm_cmplt_ps(lower, x), _mm_cmplt_ps(x, upper));
        // The knee is computed on the magnitude and the sign put back afterwards, so negative
        // input mirrors the positive side and lower matters just for the inside test. With the
        // values from init, 1.1 gives (1 - 0.25) * 0.1 + 1 = 1.075, and -1.1 gives -1.075.
        const __m128 r = _mm_andnot_ps(sign, x);
        const __m128 over = _mm_sub_ps(r, upper);
        const __m128 knee = _mm_add_ps(
            _mm_mul_ps(_mm_add_ps(_mm_mul_ps(_mm_mul_ps(curve, over), _mm_set1_ps(-0.5f)), _mm_set1_ps(1.0f)), over),
            upper);
        const __m128 shaped = chooseLanes(_mm_cmpgt_ps(r, limit), ceiling, knee);
        const __m128 signedShaped = chooseLanes(_mm_cmplt_ps(x, _mm_setzero_ps()), _mm_xor_ps(shaped, sign), shaped);
        return chooseLanes(inside, x, signedShaped);
    }

    // The input clip, then one ladder step.
    __m128 step(__m128 input) {
        // The feedback uses s4 from the previous sample, so the loop needs no solving within a
        // sample.
        const __m128 x = _mm_sub_ps(clip(input), _mm_mul_ps(fb, s4));
        // The stages go into temporaries because the next stage needs the old s1, s2 or s3 as its
        // previous input; the states are overwritten once all four are done.
        const __m128 t1 = _mm_sub_ps(_mm_mul_ps(_mm_add_ps(p, x), g), _mm_mul_ps(c, s1));
        const __m128 t2 = _mm_sub_ps(_mm_mul_ps(_mm_add_ps(t1, s1), g), _mm_mul_ps(c, s2));
        const __m128 t3 = _mm_sub_ps(_mm_mul_ps(_mm_add_ps(t2, s2), g), _mm_mul_ps(c, s3));
        const __m128 u = _mm_sub_ps(_mm_mul_ps(_mm_add_ps(t3, s3), g), _mm_mul_ps(c, s4));
        // cubicSoftClip: held at its peak, then u - c u^3.
        const __m128 held = _mm_min_ps(_mm_max_ps(u, _mm_set1_ps(-1.4142135f)), _mm_set1_ps(1.4142135f));
        // At the hold points the slope 1 - u * u / 2 reaches 0 and the value is about 0.943, so
        // the curve flattens without a corner and s4, the feedback source, stays bounded.
        const __m128 y =
            _mm_sub_ps(held, _mm_mul_ps(_mm_mul_ps(_mm_mul_ps(_mm_set1_ps(0.166667f), held), held), held));
        s1 = t1;
        s2 = t2;
        s3 = t3;
        s4 = y;
        p = x;
        return y;
    }
};

} // namespace

StereoModeFilter::StereoModeFilter() : cutoffA(0.0f), cutoffB(0.0f), resonance(0.0f) {
    clearStates();
    init();
}

// The clip values depend on each other: the knee's slope is 1 - curve * over, which falls to about
// 0 at the limit of 1.2, where the knee arrives at 1.1, the ceiling. Changing one alone puts a
// step or a corner in the curve.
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

// An argument of 1 stores 0.5, which modes 0 and 1 later clamp to 0.4995. The resonance is stored
// unclamped.
void StereoModeFilter::setParameters(float a, float b, float res) {
    cutoffA = a * 0.5f;
    cutoffB = b * 0.5f;
    resonance = res;
}

void StereoModeFilter::process(int32_t mode, int count, const float* inLeft, const float* inRight, float* outLeft,
                               float* outRight) {
    cleanStates(*this);

    // The unsigned cast sends negative modes here as well. This branch accumulates into the
    // output, while modes 0 to 3 overwrite it.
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
        // Both channels in lanes 0 and 1 of one vector; lanes 2 and 3 run a
        // copy whose results are not kept.
        StereoModeFilter* const filters[2] = {this, this};
        ModeZeroLanes lanes(filters);
        const float makeUp = knobToGain(levelStepToGain(3));
        alignas(16) float y[4];
        for (int i = 0; i < count; ++i) {
            _mm_store_ps(y, lanes.step(_mm_setr_ps(inLeft[i], inRight[i], inLeft[i], inRight[i])));
            outLeft[i] = y[0] * makeUp;
            outRight[i] = y[1] * makeUp;
        }
        lanes.storeTo(filters, 1);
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
            // r is the pole radius, and more resonance moves it towards 1. With cut at 0.25, a is
            // about 0.785, and r is about 0.42 for J = 0 and 0.97 for J = 1.
            const float r = 1.0f - a / ((0.5f / (a + 1.0f) + Q) * 2.0f + a - 2.0f);
            // The loop below amounts to y = g * x + 2r cos(a) * y1 - r2 * y2, with y1 and y2 the
            // last two outputs: poles of radius r at angle a. This g makes the gain at DC exactly
            // 1.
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
    // The clamp on w keeps it below pi, so the sine stays positive and alpha does too for a
    // resonance of 0 or more.
    const float sine = std::sin(w), cosine = std::cos(w);
    const float alpha = sine / ((mode == 2 ? 12.0f : 24.0f) * J + 1.0f);
    const float a = 1.0f / (1.0f + alpha);
    float b0, b1, b2;
    if (mode == 2) {
        // The three b terms sum to 2 * (1 - cosine) * a, the same as 1 + a1 + a2, so DC passes at
        // gain 1.
        b0 = b2 = 0.5f * (1.0f - cosine) * a;
        b1 = (1.0f - cosine) * a;
    } else {
        // Here the b terms cancel, so DC is removed.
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
                // x is copied before the output is written, which keeps in-place use correct. s
                // holds the last two inputs, then the last two outputs, newest first, so the older
                // entry of a pair must be shifted first.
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
            // The state has already taken y, so a NaN mutes the rest of this call, until
            // cleanStates clears it at the next one.
            const bool wild = kind == FP_INFINITE || kind == FP_NAN || kind == FP_SUBNORMAL || std::fabs(y) > 4.0f;
            outLeft[i] = wild ? 0.0f : y;
        }
    }
    {
        float* s = right;
        for (int chunk = 0; chunk < count; chunk += 32) {
            const int end = std::min(count, chunk + 32);
            // The coefficients are reloaded per chunk, which ends the fallback. Chunks are counted
            // from the start of the call: a trip at sample 10 lasts through sample 31, or to the
            // end of a shorter call.
            float c0 = b0, c1 = b1, c3 = a1, c4 = a2;
            for (int i = chunk; i < end; ++i) {
                const float x = inRight[i];
                const float y = c0 * x + c1 * s[0] + b2 * s[1] - c3 * s[2] - c4 * s[3];
                if (std::fabs(y) > 3.0f) {
                    s[0] = s[1] = s[2] = s[3] = 0.0f;
                    // b2 stays, so what follows is b2 times the input two samples back. With the
                    // states just cleared, the next two outputs are 0 as well.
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

void StereoModeFilter::processModeZeroSeries(StereoModeFilter& first, StereoModeFilter& second, int count,
                                             float* left, float* right) {
    // An empty block leaves both filters untouched, without even the state cleaning.
    if (count <= 0)
        return;
    cleanStates(first);
    cleanStates(second);
    // The filters must be two different objects: all lanes load their states at the start, and
    // storeTo would otherwise write the second pair over the first.
    StereoModeFilter* const filters[2] = {&first, &second};
    ModeZeroLanes lanes(filters);
    runStereoSeriesInLanes(lanes, left, right, count, knobToGain(levelStepToGain(3)));
    lanes.storeTo(filters, 2);
}
