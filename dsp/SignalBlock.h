#pragma once
// The 32-sample signal block of all effect processing, its fixed-size arithmetic,
// the aligned heap blocks every DSP buffer lives in, and three process-wide statics:
// the white-noise generator state, the sign-clearing mask and the denormal guard.
//
// Every block operation handles exactly 32 samples. The "aligned" family requires
// arrays that start on a 16-byte boundary (a SignalBlock's `data` always does).
#include <atomic>
#include <cstddef>
#include <cstdint>

constexpr int kSignalBlockSize = 32;

// One channel of 32 samples, embedded by value in its owner. The storage is
// 16-byte aligned, so `data` (storage + 16 bytes, rounded down to 16) is the
// aligned address storage + 4 and the 32 samples always lie inside the record.
// Copies take the samples, never the other record's pointer.
struct SignalBlock {
    alignas(16) float storage[36];
    float* data;

    constexpr SignalBlock() : storage{}, data(storage + 4) {}
    SignalBlock(const SignalBlock& other);
    SignalBlock& operator=(const SignalBlock& other);
};

// Two blocks back to back, left then right.
struct StereoSignalBlock {
    SignalBlock left;
    SignalBlock right;
};

// State of the one process-wide linear congruential generator
// x <- x * 1103515245 + 12345 (mod 2^32); 1 at load. Noise blocks, random-hold
// LFOs and other noise sources all draw from this single sequence.
extern std::atomic<uint32_t> noiseState;

// Advances noiseState by one step and returns the new state.
uint32_t nextNoiseState();

// Four words 0x7FFFFFFF: AND-ing four samples with it gives their magnitudes.
alignas(16) extern const uint32_t absMask[4];

// 32 samples of white noise times 1e-10, filled once at load. The effect
// framework adds it to every input block so feedback paths never go subnormal.
extern SignalBlock denormalGuardBlock;

// Fills denormalGuardBlock from the noise sequence; runs once at load.
void initSignalBlockStatics();

// --- operations on SignalBlock records ---
void blockCopyIn(SignalBlock& block, const float* src);
void blockCopy(SignalBlock& dst, const SignalBlock& src);
// kind 1: all 1.0; kind 2: 32 new noise samples; any other kind: all 0.0.
void blockFill(SignalBlock& block, int kind);
// True when some sample is nonzero with a biased exponent of 0.
bool blockHasDenormal(const SignalBlock& block);

// --- aligned arrays of 32 floats ---
void blockAdd(float* dst, const float* a, const float* b);                // dst = a + b
void blockSubtract(float* dst, const float* a, const float* b);           // dst = a - b
void blockScaleTo(float* dst, const float* src, float g);                 // dst = src * g
void blockMultiplyAdd(float* dst, const float* a, const float* b, float g); // dst = a + b * g
void blockAccumulate(float* dst, const float* src);                       // dst += src
void blockAccumulateScaled(float* dst, const float* src, float g);        // dst += src * g
void blockSubtractInPlace(float* dst, const float* src);                  // dst -= src
void blockLerpTo(float* dst, const float* src, float t);                  // dst += (src - dst) * t
void blockMultiply(float* dst, const float* a, const float* b);           // dst = a * b
void blockMultiplyInPlace(float* dst, const float* src);                  // dst *= src
void blockScale(float* dst, float g);                                     // dst *= g
void blockMaxAbs(float* dst, const float* a, const float* b);             // max(|a|, |b|)
void blockMaxAbsInPlace(float* dst, const float* src);                    // max(|dst|, |src|)
float blockPeak(const float* src);                                        // largest |src[i]|, from 0

// --- arrays of 32 values, any alignment ---
void blockAbs(float* x);
float blockEnergy(const float* x);
// Magnitudes above 0.99995 become +-0.99995; NaN stays.
void blockClip(float* x);
// x[i] *= from + i * step with step = (to - from) / 32, built by repeated addition.
void blockRampGain(float* x, float from, float to);
// The same ramp with the gains passed the other way round.
void blockRampGainReversed(float* x, float to, float from);
void blockAddConstant(float* x, float c);
// Reinterprets the 32 words as signed 32-bit integers, each becoming value * 2^-15.
void blockIntToFloat(float* x);
void blockShortToFloat(float* dst, const int16_t* src);

// --- aligned heap blocks ---
// A heap block of `size` bytes at a multiple of `alignment` (a power of two), the
// raw pointer kept in the 8 bytes before it; null when the heap is exhausted.
void* alignedAlloc(std::size_t size, std::size_t alignment);
// Releases a block from alignedAlloc; `p` must not be null.
void alignedFree(void* p);
// Where alignedAlloc places its result inside a raw heap block starting at `raw`:
// the first multiple of `alignment` strictly after raw + 8.
std::uintptr_t alignedBlockStart(std::uintptr_t raw, std::size_t alignment);

// A 32-sample linear ramp from `current` towards a target.
struct ValueRamp {
    float current = 0.0f;
    SignalBlock ramp;

    void render(float target);
};
