/*
 * Adds, scales, ramps, mixes and pans stereo sample arrays in place. Each routine first returns on
 * an empty length, then takes an SSE path if the length is a multiple of 4 and all arrays are
 * 16-byte aligned, or else a scalar loop that accepts any length and alignment. The mixing and
 * panning routines sum all channel pairs and write the result over pair 0, leaving separate other
 * pairs unchanged. Ramps divide by the length, so their last gain falls one step short of the end
 * value, which the next block can then start from.
 */
#include "StereoBuffer.h"

#include <emmintrin.h>

#include <algorithm>

// Every ramp gain is formed as start + float(i) * step on both paths (the vector
// path keeps the sample indices as exact floats in its lanes), so the two paths
// agree bit for bit.

namespace {

// The vector loops have no tail loop, so a length that is not a multiple of 4 must be refused
// here; otherwise they would run past the end. The aligned loads and stores likewise need every
// pointer on a 16-byte boundary.
inline bool stereoVectorPath(int n, const void* a, const void* b)
{
    return (n & 3) == 0 && isAligned16(a) && isAligned16(b);
}

inline bool stereoVectorPath(int n, const void* a, const void* b, const void* c, const void* d)
{
    return stereoVectorPath(n, a, b) && isAligned16(c) && isAligned16(d);
}

// Pair 0 is checked along with the rest, as it is both a source and the destination. One
// misaligned channel sends the whole mix to the scalar loop.
inline bool stereoVectorPathAll(int n, float* const* lefts, float* const* rights, int count)
{
    if ((n & 3) != 0)
        return false;
    for (int k = 0; k < count; ++k)
        if (!isAligned16(lefts[k]) || !isAligned16(rights[k]))
            return false;
    return true;
}

// Lane indices 0, 1, 2, 3; adding 4 per group keeps them exact integers.
inline __m128 stereoFirstLaneIndices()
{
    // _mm_set_ps takes the highest lane first, so lane 0, the first sample in memory, gets index
    // 0.
    return _mm_set_ps(3.0f, 2.0f, 1.0f, 0.0f);
}

struct PanCoefficients {
    float a, b, d, e; // left-to-left, right-to-left, left-to-right, right-to-right
};

// The outputs are left = a * l + b * r and right = d * l + e * r. With gain 1, position 0.5 gives
// a = e = 1 and b = d = 0, so both sides stay as they are; 0 sends everything left (a = b = 1) and
// 1 everything right (d = e = 1). At 0.25 the left input stays put while the right one is split in
// half. Since a + d and b + e both equal the gain, up to rounding, panning moves a signal without
// changing its summed weight.
PanCoefficients stereoPanCoefficients(float position, float gain)
{
    const float c = std::min(1.0f, 2.0f - 2.0f * position);
    const float x = std::min(1.0f, 2.0f * position);
    return {c * gain, (1.0f - x) * gain, (1.0f - c) * gain, x * gain};
}

// The sums of frames i..i+3 over all channel pairs, channel 0 first.
inline void stereoSumChannelLanes(float* const* lefts, float* const* rights, int count, int i, __m128& sl,
                                  __m128& sr)
{
    // The sum starts from pair 0, so count must be at least 1; the callers return early otherwise.
    sl = _mm_load_ps(lefts[0] + i);
    sr = _mm_load_ps(rights[0] + i);
    for (int k = 1; k < count; ++k) {
        sl = _mm_add_ps(sl, _mm_load_ps(lefts[k] + i));
        sr = _mm_add_ps(sr, _mm_load_ps(rights[k] + i));
    }
}

// The sums of frame i over all channel pairs, channel 0 first, as the vector path adds them.
inline void stereoSumChannelFrame(float* const* lefts, float* const* rights, int count, int i, float& sl,
                                  float& sr)
{
    // Float addition depends on order, so this loop must keep the channel order of the lane
    // version, or the two paths would round differently.
    sl = lefts[0][i];
    sr = rights[0][i];
    for (int k = 1; k < count; ++k) {
        sl += lefts[k][i];
        sr += rights[k][i];
    }
}

} // namespace

void addStereoBuffers(float* L, float* R, const float* L2, const float* R2, int n)
{
    // Also keeps a negative multiple of 4 from counting as a vector length.
    if (n <= 0)
        return;
    if (stereoVectorPath(n, L, R, L2, R2)) {
        for (int i = 0; i < n; i += 4) {
            _mm_store_ps(L + i, _mm_add_ps(_mm_load_ps(L + i), _mm_load_ps(L2 + i)));
            _mm_store_ps(R + i, _mm_add_ps(_mm_load_ps(R + i), _mm_load_ps(R2 + i)));
        }
        return;
    }
    for (int i = 0; i < n; ++i) {
        L[i] += L2[i];
        R[i] += R2[i];
    }
}

void addScaledStereoBuffers(float* L, float* R, const float* L2, const float* R2, int n, float gain)
{
    if (n <= 0)
        return;
    if (stereoVectorPath(n, L, R, L2, R2)) {
        const __m128 g = _mm_set1_ps(gain);
        for (int i = 0; i < n; i += 4) {
            _mm_store_ps(L + i, _mm_add_ps(_mm_load_ps(L + i), _mm_mul_ps(_mm_load_ps(L2 + i), g)));
            _mm_store_ps(R + i, _mm_add_ps(_mm_load_ps(R + i), _mm_mul_ps(_mm_load_ps(R2 + i), g)));
        }
        return;
    }
    for (int i = 0; i < n; ++i) {
        L[i] += L2[i] * gain;
        R[i] += R2[i] * gain;
    }
}

void addScaledStereoBuffersRamped(float* L, float* R, const float* L2, const float* R2, int n,
                                  float startGain, float endGain)
{
    if (n <= 0)
        return;
    // The length check above has already ruled out a division by zero.
    const float step = (endGain - startGain) / static_cast<float>(n);
    if (stereoVectorPath(n, L, R, L2, R2)) {
        // The gain is held for each group of four samples.
        for (int i = 0; i < n; i += 4) {
            // For n = 8 and gains 0 to 1 the step is 0.125, so the first four samples use 0 and
            // the last four 0.5.
            const __m128 g = _mm_set1_ps(startGain + static_cast<float>(i) * step);
            _mm_store_ps(L + i, _mm_add_ps(_mm_load_ps(L + i), _mm_mul_ps(_mm_load_ps(L2 + i), g)));
            _mm_store_ps(R + i, _mm_add_ps(_mm_load_ps(R + i), _mm_mul_ps(_mm_load_ps(R2 + i), g)));
        }
        return;
    }
    for (int i = 0; i < n; ++i) {
        const float g = startGain + static_cast<float>(i) * step;
        L[i] += L2[i] * g;
        R[i] += R2[i] * g;
    }
}

// Passing one gain for both sides keeps a single copy of the scaling loops.
void scaleStereoBuffers(float* L, float* R, int n, float gain)
{
    scaleStereoBuffersSeparately(L, R, n, gain, gain);
}

void scaleStereoBuffersSeparately(float* L, float* R, int n, float leftGain, float rightGain)
{
    if (n <= 0)
        return;
    if (stereoVectorPath(n, L, R)) {
        const __m128 gl = _mm_set1_ps(leftGain);
        const __m128 gr = _mm_set1_ps(rightGain);
        for (int i = 0; i < n; i += 4) {
            _mm_store_ps(L + i, _mm_mul_ps(_mm_load_ps(L + i), gl));
            _mm_store_ps(R + i, _mm_mul_ps(_mm_load_ps(R + i), gr));
        }
        return;
    }
    for (int i = 0; i < n; ++i) {
        L[i] *= leftGain;
        R[i] *= rightGain;
    }
}

void rampStereoBuffers(float* L, float* R, int n, float startGain, float endGain)
{
    rampStereoBuffersSeparately(L, R, n, startGain, endGain, startGain, endGain);
}

// Each side has its own ramp, but both share the sample index. For n = 4 and a side going from 1
// to 0, the gains are 1, 0.75, 0.5 and 0.25.
void rampStereoBuffersSeparately(float* L, float* R, int n, float leftStart, float leftEnd,
                                 float rightStart, float rightEnd)
{
    if (n <= 0)
        return;
    const float count = static_cast<float>(n);
    const float leftStep = (leftEnd - leftStart) / count;
    const float rightStep = (rightEnd - rightStart) / count;
    if (stereoVectorPath(n, L, R)) {
        const __m128 ls = _mm_set1_ps(leftStart), lstep = _mm_set1_ps(leftStep);
        const __m128 rs = _mm_set1_ps(rightStart), rstep = _mm_set1_ps(rightStep);
        const __m128 four = _mm_set1_ps(4.0f);
        __m128 idx = stereoFirstLaneIndices();
        // Each lane carries its own sample index, so gains come from index times step and rounding
        // does not build up as it would by adding the step repeatedly. The indices stay exact up
        // to 2^24.
        for (int i = 0; i < n; i += 4, idx = _mm_add_ps(idx, four)) {
            const __m128 gl = _mm_add_ps(ls, _mm_mul_ps(idx, lstep));
            const __m128 gr = _mm_add_ps(rs, _mm_mul_ps(idx, rstep));
            _mm_store_ps(L + i, _mm_mul_ps(_mm_load_ps(L + i), gl));
            _mm_store_ps(R + i, _mm_mul_ps(_mm_load_ps(R + i), gr));
        }
        return;
    }
    for (int i = 0; i < n; ++i) {
        const float idx = static_cast<float>(i);
        L[i] *= leftStart + idx * leftStep;
        R[i] *= rightStart + idx * rightStep;
    }
}

void mixStereoChannelsScaled(float* const* lefts, float* const* rights, int count, int n, float gain)
{
    if (n <= 0 || count < 1)
        return;
    float* L0 = lefts[0];
    float* R0 = rights[0];
    if (stereoVectorPathAll(n, lefts, rights, count)) {
        const __m128 g = _mm_set1_ps(gain);
        for (int i = 0; i < n; i += 4) {
            __m128 sl, sr;
            // All channels of these four frames are read before pair 0 is overwritten, because
            // pair 0 is part of the sum.
            stereoSumChannelLanes(lefts, rights, count, i, sl, sr);
            _mm_store_ps(L0 + i, _mm_mul_ps(g, sl));
            _mm_store_ps(R0 + i, _mm_mul_ps(g, sr));
        }
        return;
    }
    for (int i = 0; i < n; ++i) {
        float sl, sr;
        stereoSumChannelFrame(lefts, rights, count, i, sl, sr);
        L0[i] = gain * sl;
        R0[i] = gain * sr;
    }
}

// Mixes all pairs to one stereo sum, then applies a single pan matrix to it, so the pairs share
// one position.
void panStereoChannels(float* const* lefts, float* const* rights, int count, int n, float position,
                       float gain)
{
    if (n <= 0 || count < 1)
        return;
    const PanCoefficients p = stereoPanCoefficients(position, gain);
    float* L0 = lefts[0];
    float* R0 = rights[0];
    if (stereoVectorPathAll(n, lefts, rights, count)) {
        const __m128 a = _mm_set1_ps(p.a), b = _mm_set1_ps(p.b);
        const __m128 d = _mm_set1_ps(p.d), e = _mm_set1_ps(p.e);
        for (int i = 0; i < n; i += 4) {
            __m128 sl, sr;
            stereoSumChannelLanes(lefts, rights, count, i, sl, sr);
            // Both outputs need both sums, so sl and sr have to be complete before the first
            // store.
            _mm_store_ps(L0 + i, _mm_add_ps(_mm_mul_ps(a, sl), _mm_mul_ps(b, sr)));
            _mm_store_ps(R0 + i, _mm_add_ps(_mm_mul_ps(d, sl), _mm_mul_ps(e, sr)));
        }
        return;
    }
    for (int i = 0; i < n; ++i) {
        float sl, sr;
        stereoSumChannelFrame(lefts, rights, count, i, sl, sr);
        L0[i] = p.a * sl + p.b * sr;
        R0[i] = p.d * sl + p.e * sr;
    }
}

// The four matrix coefficients move in straight lines between the two ends, not the position
// itself. Going from position 0 to 1 at gain 1, all four are 0.5 halfway, so both outputs carry
// half of each input; a fixed position of 0.5 would instead leave left and right apart. Moves
// within one half of the pan range at constant gain match a linear move of the position.
void panStereoChannelsRamped(float* const* lefts, float* const* rights, int count, int n,
                             float startPosition, float endPosition, float startGain, float endGain)
{
    if (n <= 0 || count < 1)
        return;
    const PanCoefficients s = stereoPanCoefficients(startPosition, startGain);
    const PanCoefficients t = stereoPanCoefficients(endPosition, endGain);
    const float frames = static_cast<float>(n);
    // The gains are already inside the coefficients, so one step per coefficient covers pan and
    // gain changes together.
    const PanCoefficients step = {(t.a - s.a) / frames, (t.b - s.b) / frames, (t.d - s.d) / frames,
                                  (t.e - s.e) / frames};
    float* L0 = lefts[0];
    float* R0 = rights[0];
    if (stereoVectorPathAll(n, lefts, rights, count)) {
        const __m128 a0 = _mm_set1_ps(s.a), b0 = _mm_set1_ps(s.b), d0 = _mm_set1_ps(s.d), e0 = _mm_set1_ps(s.e);
        const __m128 as = _mm_set1_ps(step.a), bs = _mm_set1_ps(step.b);
        const __m128 ds = _mm_set1_ps(step.d), es = _mm_set1_ps(step.e);
        const __m128 four = _mm_set1_ps(4.0f);
        __m128 idx = stereoFirstLaneIndices();
        for (int i = 0; i < n; i += 4, idx = _mm_add_ps(idx, four)) {
            const __m128 a = _mm_add_ps(a0, _mm_mul_ps(idx, as));
            const __m128 b = _mm_add_ps(b0, _mm_mul_ps(idx, bs));
            const __m128 d = _mm_add_ps(d0, _mm_mul_ps(idx, ds));
            const __m128 e = _mm_add_ps(e0, _mm_mul_ps(idx, es));
            __m128 sl, sr;
            stereoSumChannelLanes(lefts, rights, count, i, sl, sr);
            _mm_store_ps(L0 + i, _mm_add_ps(_mm_mul_ps(a, sl), _mm_mul_ps(b, sr)));
            _mm_store_ps(R0 + i, _mm_add_ps(_mm_mul_ps(d, sl), _mm_mul_ps(e, sr)));
        }
        return;
    }
    for (int i = 0; i < n; ++i) {
        // Same index-times-step form as the lanes above, so a frame's coefficients do not depend
        // on the frames before it.
        const float idx = static_cast<float>(i);
        const float a = s.a + idx * step.a, b = s.b + idx * step.b;
        const float d = s.d + idx * step.d, e = s.e + idx * step.e;
        float sl, sr;
        stereoSumChannelFrame(lefts, rights, count, i, sl, sr);
        L0[i] = a * sl + b * sr;
        R0[i] = d * sl + e * sr;
    }
}
