/*
 * Arithmetic on 32-sample blocks, mostly four SSE lanes at a time, plus the noise generator, the
 * aligned heap blocks and the ramp renderer. The noise fill and nextNoiseState() both advance the
 * same shared state, so each draw shifts what the other gets next. At load, a static object at the
 * end of the anonymous namespace draws the first 32 noise values and scales them into the guard
 * block. Fixed-length loops have no tail handling, since 32 is a multiple of 4.
 */
#include "SignalBlock.h"

#include <emmintrin.h>

#include <cstdlib>
#include <cstring>
#include <limits>

std::atomic<uint32_t> noiseState{1u};

alignas(16) const uint32_t absMask[4] = {0x7FFFFFFFu, 0x7FFFFFFFu, 0x7FFFFFFFu, 0x7FFFFFFFu};

// Its constructor is constexpr and zeroes the samples, so the block holds valid zeros until the
// initialiser below fills it.
SignalBlock denormalGuardBlock;

namespace {

constexpr uint32_t kNoiseMultiplier = 1103515245u;
constexpr uint32_t kNoiseIncrement = 12345u;

// Keeps the low 30 bits and scales them by about 2^-29, which maps 0..2^30-1 onto -1..1. The first
// step from state 1 gives 1103527590; its low 30 bits are 29785766, so the sample is about
// -0.9445.
inline float noiseSampleFromState(uint32_t state)
{
    return static_cast<float>(state & 0x3FFFFFFFu) * 1.8626451e-9f - 1.0f;
}

inline __m128 loadAbsMask()
{
    return _mm_load_ps(reinterpret_cast<const float*>(absMask));
}

struct SignalBlockStaticsInitialiser {
    SignalBlockStaticsInitialiser() { initSignalBlockStatics(); }
};

// Defined after the statics above, so it runs after they are set up.
const SignalBlockStaticsInitialiser signalBlockStaticsInitialiser;

} // namespace

// data must point into this object's own storage. A member-wise copy would leave it aimed at the
// other record, and dangling once that record is gone.
SignalBlock::SignalBlock(const SignalBlock& other) : storage{}, data(storage + 4)
{
    std::memcpy(data, other.data, sizeof(float) * kSignalBlockSize);
}

SignalBlock& SignalBlock::operator=(const SignalBlock& other)
{
    // memcpy does not allow overlapping ranges, so self-assignment has to be skipped.
    if (this != &other)
        std::memcpy(data, other.data, sizeof(float) * kSignalBlockSize);
    return *this;
}

uint32_t nextNoiseState()
{
    // Unsigned arithmetic wraps, which supplies the generator's mod 2^32 without a separate step.
    const uint32_t next = noiseState.load(std::memory_order_relaxed) * kNoiseMultiplier + kNoiseIncrement;
    noiseState.store(next, std::memory_order_relaxed);
    return next;
}

// Moves noiseState on by 32 steps, so later draws continue after the guard's values rather than
// from the seed 1. A second call would fill the guard with different noise.
void initSignalBlockStatics()
{
    blockFill(denormalGuardBlock, 2);
    for (int i = 0; i < kSignalBlockSize; ++i)
        denormalGuardBlock.data[i] *= 1e-10f;
}

void blockCopyIn(SignalBlock& block, const float* src)
{
    std::memcpy(block.data, src, sizeof(float) * kSignalBlockSize);
}

void blockCopy(SignalBlock& dst, const SignalBlock& src)
{
    std::memcpy(dst.data, src.data, sizeof(float) * kSignalBlockSize);
}

void blockFill(SignalBlock& block, int kind)
{
    float* d = block.data;
    if (kind == 2) {
        // One load and one store of the shared state per block; the 32 values
        // follow the generator order.
        uint32_t state = noiseState.load(std::memory_order_relaxed);
        for (int i = 0; i < kSignalBlockSize; ++i) {
            state = state * kNoiseMultiplier + kNoiseIncrement;
            d[i] = noiseSampleFromState(state);
        }
        noiseState.store(state, std::memory_order_relaxed);
        return;
    }
    const __m128 v = _mm_set1_ps(kind == 1 ? 1.0f : 0.0f);
    for (int i = 0; i < kSignalBlockSize; i += 4)
        _mm_store_ps(d + i, v);
}

bool blockHasDenormal(const SignalBlock& block)
{
    for (int i = 0; i < kSignalBlockSize; ++i) {
        uint32_t bits;
        std::memcpy(&bits, &block.data[i], sizeof bits);
        // An exponent field of 0 with a nonzero mantissa marks a subnormal. The sign bit is in
        // neither mask, so +0 and -0 both count as zero; infinities and NaN have a full exponent
        // field and do not match.
        if ((bits & 0x7F800000u) == 0 && (bits & 0x007FFFFFu) != 0)
            return true;
    }
    return false;
}

// Each group of four is loaded before it is stored, so dst may be the same array as a or b. The
// aligned loads and stores fault on an address that is not a multiple of 16; this holds for the
// whole aligned family.
void blockAdd(float* dst, const float* a, const float* b)
{
    for (int i = 0; i < kSignalBlockSize; i += 4)
        _mm_store_ps(dst + i, _mm_add_ps(_mm_load_ps(a + i), _mm_load_ps(b + i)));
}

void blockSubtract(float* dst, const float* a, const float* b)
{
    for (int i = 0; i < kSignalBlockSize; i += 4)
        _mm_store_ps(dst + i, _mm_sub_ps(_mm_load_ps(a + i), _mm_load_ps(b + i)));
}

void blockScaleTo(float* dst, const float* src, float g)
{
    const __m128 vg = _mm_set1_ps(g);
    for (int i = 0; i < kSignalBlockSize; i += 4)
        _mm_store_ps(dst + i, _mm_mul_ps(_mm_load_ps(src + i), vg));
}

void blockMultiplyAdd(float* dst, const float* a, const float* b, float g)
{
    const __m128 vg = _mm_set1_ps(g);
    for (int i = 0; i < kSignalBlockSize; i += 4)
        _mm_store_ps(dst + i, _mm_add_ps(_mm_load_ps(a + i), _mm_mul_ps(_mm_load_ps(b + i), vg)));
}

void blockAccumulate(float* dst, const float* src)
{
    for (int i = 0; i < kSignalBlockSize; i += 4)
        _mm_store_ps(dst + i, _mm_add_ps(_mm_load_ps(dst + i), _mm_load_ps(src + i)));
}

void blockAccumulateScaled(float* dst, const float* src, float g)
{
    const __m128 vg = _mm_set1_ps(g);
    for (int i = 0; i < kSignalBlockSize; i += 4)
        _mm_store_ps(dst + i, _mm_add_ps(_mm_load_ps(dst + i), _mm_mul_ps(_mm_load_ps(src + i), vg)));
}

void blockSubtractInPlace(float* dst, const float* src)
{
    for (int i = 0; i < kSignalBlockSize; i += 4)
        _mm_store_ps(dst + i, _mm_sub_ps(_mm_load_ps(dst + i), _mm_load_ps(src + i)));
}

// The old dst value is needed twice, hence the local copy. With dst 2, src 6 and t 0.25 the result
// is 2 + 4 * 0.25 = 3; t = 0 leaves finite samples as they are.
void blockLerpTo(float* dst, const float* src, float t)
{
    const __m128 vt = _mm_set1_ps(t);
    for (int i = 0; i < kSignalBlockSize; i += 4) {
        const __m128 d = _mm_load_ps(dst + i);
        _mm_store_ps(dst + i, _mm_add_ps(d, _mm_mul_ps(_mm_sub_ps(_mm_load_ps(src + i), d), vt)));
    }
}

void blockMultiply(float* dst, const float* a, const float* b)
{
    for (int i = 0; i < kSignalBlockSize; i += 4)
        _mm_store_ps(dst + i, _mm_mul_ps(_mm_load_ps(a + i), _mm_load_ps(b + i)));
}

void blockMultiplyInPlace(float* dst, const float* src)
{
    for (int i = 0; i < kSignalBlockSize; i += 4)
        _mm_store_ps(dst + i, _mm_mul_ps(_mm_load_ps(dst + i), _mm_load_ps(src + i)));
}

void blockScale(float* dst, float g)
{
    const __m128 vg = _mm_set1_ps(g);
    for (int i = 0; i < kSignalBlockSize; i += 4)
        _mm_store_ps(dst + i, _mm_mul_ps(_mm_load_ps(dst + i), vg));
}

void blockMaxAbs(float* dst, const float* a, const float* b)
{
    const __m128 mask = loadAbsMask();
    for (int i = 0; i < kSignalBlockSize; i += 4)
        _mm_store_ps(dst + i, _mm_max_ps(_mm_and_ps(_mm_load_ps(a + i), mask),
                                         _mm_and_ps(_mm_load_ps(b + i), mask)));
}

void blockMaxAbsInPlace(float* dst, const float* src)
{
    const __m128 mask = loadAbsMask();
    for (int i = 0; i < kSignalBlockSize; i += 4)
        _mm_store_ps(dst + i, _mm_max_ps(_mm_and_ps(_mm_load_ps(dst + i), mask),
                                         _mm_and_ps(_mm_load_ps(src + i), mask)));
}

// Tracks one maximum per lane over the eight groups, then reduces the four lanes to a single
// value. An all-zero block gives 0.
float blockPeak(const float* src)
{
    const __m128 mask = loadAbsMask();
    __m128 m = _mm_setzero_ps();
    for (int i = 0; i < kSignalBlockSize; i += 4)
        m = _mm_max_ps(m, _mm_and_ps(_mm_load_ps(src + i), mask));
    alignas(16) float lanes[4];
    _mm_store_ps(lanes, m);
    float peak = lanes[0];
    for (int i = 1; i < 4; ++i)
        if (lanes[i] > peak)
            peak = lanes[i];
    return peak;
}

// Builds its mask in a register and uses unaligned loads and stores, so x may start at any float.
void blockAbs(float* x)
{
    const __m128 mask = _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF));
    for (int i = 0; i < kSignalBlockSize; i += 4)
        _mm_storeu_ps(x + i, _mm_and_ps(_mm_loadu_ps(x + i), mask));
}

// Sum of squares, not divided by the length: a block of 0.5 gives 32 * 0.25 = 8. Each lane adds up
// eight squares before the lanes are joined, so rounding can differ slightly from a plain
// left-to-right sum.
float blockEnergy(const float* x)
{
    __m128 sum = _mm_setzero_ps();
    for (int i = 0; i < kSignalBlockSize; i += 4) {
        const __m128 v = _mm_loadu_ps(x + i);
        sum = _mm_add_ps(sum, _mm_mul_ps(v, v));
    }
    alignas(16) float lanes[4];
    _mm_store_ps(lanes, sum);
    return (lanes[0] + lanes[1]) + (lanes[2] + lanes[3]);
}

void blockClip(float* x)
{
    for (int i = 0; i < kSignalBlockSize; ++i) {
        if (x[i] > 0.99995f)
            x[i] = 0.99995f;
        else if (x[i] < -0.99995f)
            x[i] = -0.99995f;
    }
}

void blockRampGain(float* x, float from, float to)
{
    // 0.03125 is 1/32. The last sample gets a gain one step short of to, so a following block that
    // starts at to carries on evenly: from 0 to 1 the gains run 0, 0.03125 and so on up to
    // 0.96875.
    const float step = (to - from) * 0.03125f;
    float g = from;
    for (int i = 0; i < kSignalBlockSize; ++i) {
        x[i] *= g;
        g += step;
    }
}

void blockRampGainReversed(float* x, float to, float from)
{
    blockRampGain(x, from, to);
}

void blockAddConstant(float* x, float c)
{
    const __m128 vc = _mm_set1_ps(c);
    for (int i = 0; i < kSignalBlockSize; i += 4)
        _mm_storeu_ps(x + i, _mm_add_ps(_mm_loadu_ps(x + i), vc));
}

void blockIntToFloat(float* x)
{
    for (int i = 0; i < kSignalBlockSize; ++i) {
        int32_t v;
        // Each slot holds an integer's bits, not a float. memcpy reads them without breaking the
        // aliasing rules, and since both types take 4 bytes the conversion can run in place: 16384
        // becomes 0.5.
        std::memcpy(&v, &x[i], sizeof v);
        x[i] = static_cast<float>(v) * 3.0517578e-5f;
    }
}

void blockShortToFloat(float* dst, const int16_t* src)
{
    // The 16-bit range -32768..32767 maps onto -1 up to just below 1.
    for (int i = 0; i < kSignalBlockSize; ++i)
        dst[i] = static_cast<float>(src[i]) * 3.0517578e-5f;
}

std::uintptr_t alignedBlockStart(std::uintptr_t raw, std::size_t alignment)
{
    const std::uintptr_t mask = ~(static_cast<std::uintptr_t>(alignment) - 1u);
    // With raw = 0x1010 and alignment 16, raw + 8 = 0x1018 rounds down to 0x1010 and the result is
    // 0x1020. It lies more than 8 bytes past raw, leaving room for the stored pointer, and at most
    // alignment + 8 bytes past it, which is exactly the padding alignedAlloc requests.
    return ((raw + 8u) & mask) + alignment;
}

void* alignedAlloc(std::size_t size, std::size_t alignment)
{
    // A size so large that the padded request would wrap around gets null.
    if (size > std::numeric_limits<std::size_t>::max() - alignment - 8u)
        return nullptr;
    void* raw = std::malloc(size + alignment + 8u);
    if (raw == nullptr)
        return nullptr;
    const std::uintptr_t start = alignedBlockStart(reinterpret_cast<std::uintptr_t>(raw), alignment);
    void* result = reinterpret_cast<void*>(start);
    std::memcpy(static_cast<char*>(result) - 8, &raw, sizeof raw);
    return result;
}

// Reads the raw pointer stored just before the block, so p must be the exact address alignedAlloc
// returned, not one inside the block.
void alignedFree(void* p)
{
    void* raw;
    std::memcpy(&raw, static_cast<char*>(p) - 8, sizeof raw);
    std::free(raw);
}

void ValueRamp::render(float target)
{
    const float step = (target - current) * 0.03125f;
    float* r = ramp.data;
    r[0] = current;
    for (int i = 1; i < kSignalBlockSize; ++i) {
        current += step;
        r[i] = current;
    }
    // The block holds steps 0 to 31; this 32nd step brings current to the target, up to rounding,
    // so the next block does not repeat a sample. From 0 to 1, r[31] is 0.96875 and current ends
    // at 1.
    current += step;
}
