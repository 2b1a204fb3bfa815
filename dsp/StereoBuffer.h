#pragma once
// Arithmetic kernels on pairs of float channel buffers (left, right): add,
// scale, ramp, mix and pan, all in place. Each has a 4-wide vector path, taken
// when every buffer starts on a 16-byte boundary and the count is a multiple of
// 4, and an element path otherwise. Both give identical results, except that
// addScaledStereoBuffersRamped holds its gain for each group of four samples on
// the vector path. n <= 0 does nothing. Buffers of one call must not overlap,
// except that a destination may be the same buffer as itself.
//
// Ramps: the step is (end - start) / n and sample i gets start + i * step; the
// end value itself is never reached within the buffer.
#include <cstddef>
#include <cstdint>

// L[i] += L2[i]; R[i] += R2[i]
void addStereoBuffers(float* L, float* R, const float* L2, const float* R2, int n);
// L[i] += L2[i] * gain; R[i] += R2[i] * gain
void addScaledStereoBuffers(float* L, float* R, const float* L2, const float* R2, int n, float gain);
// As above with a ramped gain (held per group of four on the vector path).
void addScaledStereoBuffersRamped(float* L, float* R, const float* L2, const float* R2, int n,
                                  float startGain, float endGain);
void scaleStereoBuffers(float* L, float* R, int n, float gain);
void scaleStereoBuffersSeparately(float* L, float* R, int n, float leftGain, float rightGain);
void rampStereoBuffers(float* L, float* R, int n, float startGain, float endGain);
void rampStereoBuffersSeparately(float* L, float* R, int n, float leftStart, float leftEnd,
                                 float rightStart, float rightEnd);

// Pair 0 of the `count` pairs becomes gain * (sum of all pairs).
void mixStereoChannelsScaled(float* const* lefts, float* const* rights, int count, int n, float gain);
// Pair 0 becomes the sum of all pairs, panned: position 0 left, 0.5 centre,
// 1 right; at the sides the opposite channel is folded in.
void panStereoChannels(float* const* lefts, float* const* rights, int count, int n, float position,
                       float gain);
// As panStereoChannels with its four coefficients ramped per sample from the
// start (position, gain) to the end (position, gain).
void panStereoChannelsRamped(float* const* lefts, float* const* rights, int count, int n,
                             float startPosition, float endPosition, float startGain, float endGain);

// True when the low four bits are clear.
inline bool isAligned16(const void* address)
{
    return (reinterpret_cast<std::uintptr_t>(address) & 15u) == 0;
}
inline bool isAligned16(std::size_t size)
{
    return (size & 15u) == 0;
}
