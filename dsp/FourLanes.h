#pragma once
// Helpers of the filters that run four channels at once in the four lanes of
// an SSE vector (two stereo filters, or two stages of one).
#include <emmintrin.h>

// Bit l of `lanes` set: lane l all ones, else all zeros.
inline __m128 laneMask(int lanes) {
    return _mm_castsi128_ps(
        _mm_set_epi32(-((lanes >> 3) & 1), -((lanes >> 2) & 1), -((lanes >> 1) & 1), -(lanes & 1)));
}

// Lane by lane: `yes` where `mask` is set, `no` elsewhere.
inline __m128 chooseLanes(__m128 mask, __m128 yes, __m128 no) {
    return _mm_or_ps(_mm_and_ps(mask, yes), _mm_andnot_ps(mask, no));
}

// Two stereo filters in series over one stereo buffer, in place, in one pass.
// `lanes` holds the first filter's channels in lanes 0 and 1 and the second's
// in lanes 2 and 3, with step(in) -> out and keepLanes(earlier, mask). In step
// t the first filter takes sample t and the second one the first one's output
// of step t - 1, so the second runs a sample behind and both recursions
// overlap; every output is scaled by `gain` on its way on. The second filter
// sits out the first step and the first one the last (their states are kept).
template <class Lanes>
void runStereoSeriesInLanes(Lanes& lanes, float* left, float* right, int count, float gain) {
    const __m128 g = _mm_set1_ps(gain);
    __m128 out = _mm_setzero_ps();
    alignas(16) float y[4];
    for (int t = 0; t <= count; ++t) {
        const float l = t < count ? left[t] : 0.0f;
        const float r = t < count ? right[t] : 0.0f;
        const __m128 in = _mm_movelh_ps(_mm_setr_ps(l, r, 0.0f, 0.0f), _mm_mul_ps(out, g));
        const int active = (t < count ? 0x3 : 0) | (t > 0 ? 0xC : 0);
        if (active == 0xF) {
            out = lanes.step(in);
        } else {
            const Lanes before = lanes;
            out = lanes.step(in);
            lanes.keepLanes(before, laneMask(active));
        }
        if (t > 0) {
            _mm_store_ps(y, _mm_mul_ps(out, g));
            left[t - 1] = y[2];
            right[t - 1] = y[3];
        }
    }
}
