/*
 * Checks the 32-sample block that signal code works on, with its noise source, arithmetic,
 * conversions, aligned allocation and gain ramps. A block owns slightly more storage than it needs
 * and points data at an aligned place inside it, which the aligned operations rely on. Noise fills
 * and nextNoiseState advance one global noiseState, so tests that need a known sequence set it
 * first. Expected values come from plain scalar code written here.
 */
#include "SignalBlock.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <vector>

namespace {

// The generator written out independently of the library.
uint32_t referenceLcgStep(uint32_t x)
{
    // From state 1 the first step gives 1103527590, the state behind the first noise sample.
    return static_cast<uint32_t>(static_cast<uint64_t>(x) * 1103515245ull + 12345ull);
}

// Keeps the low 30 bits, scales them by 2^-29 to the range 0 to 2 and subtracts 1. State
// 1103527590 leaves 29785766, which becomes 0.0554803 and then -0.9445197. The largest values
// round up to 2 as floats, so 1.0 itself can occur.
float referenceNoiseSample(uint32_t state)
{
    return static_cast<float>(state & 0x3FFFFFFFu) * 1.8626451e-9f - 1.0f;
}

// A plain float array is only sure to be aligned to 4 bytes; the aligned operations need 16.
struct AlignedSamples {
    alignas(16) float v[32];
};

// Writes exactly 32 samples. The fixed seed makes a failure repeatable, and different seeds keep
// the operands from being equal.
void fillRandom(float* x, unsigned seed, float scale = 1.0f)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> dist(-scale, scale);
    for (int i = 0; i < 32; ++i)
        x[i] = dist(rng);
}

// The low four address bits are zero just for multiples of 16.
bool isAligned16(const void* p)
{
    return (reinterpret_cast<std::uintptr_t>(p) & 15u) == 0;
}

} // namespace

TEST(SignalBlock, DataIsAlignedInsideStorageWhateverTheEnclosingAlignment)
{
    // A block after a lone byte in its owner still has its samples aligned.
    struct Owner {
        // The lone byte moves the block off the start of its owner, so alignment has to come from
        // the block itself.
        char pad;
        SignalBlock block;
    };
    Owner owner;
    EXPECT_TRUE(isAligned16(owner.block.data));
    SignalBlock plain;
    EXPECT_TRUE(isAligned16(plain.data));
    EXPECT_GE(plain.data, plain.storage);
    // The storage is 36 floats for 32 samples; the spare four are the room for moving data to an
    // aligned address.
    EXPECT_LE(plain.data + 32, plain.storage + 36);
    for (int i = 0; i < 32; ++i)
        EXPECT_EQ(plain.data[i], 0.0f);
}

TEST(SignalBlock, CopiesTakeSamplesNotThePointer)
{
    SignalBlock a;
    for (int i = 0; i < 32; ++i)
        a.data[i] = static_cast<float>(i);
    SignalBlock b(a);
    // A copied pointer would leave b reading a's samples, and dangling once a is gone. Each block
    // must point into its own storage.
    EXPECT_NE(b.data, a.data);
    EXPECT_GE(b.data, b.storage);
    EXPECT_LE(b.data + 32, b.storage + 36);
    a.data[5] = -1.0f;
    EXPECT_EQ(b.data[5], 5.0f);
    SignalBlock c;
    float* own = c.data;
    // Assignment likewise replaces the samples and leaves the target's pointer alone.
    c = a;
    EXPECT_EQ(c.data, own);
    EXPECT_EQ(c.data[5], -1.0f);
    EXPECT_EQ(c.data[31], 31.0f);
}

TEST(SignalBlock, StereoBlockKeepsLeftBeforeRight)
{
    StereoSignalBlock s;
    // The order of the two members in memory is part of what is checked, so swapping their
    // declarations fails here.
    EXPECT_LT(reinterpret_cast<const char*>(&s.left), reinterpret_cast<const char*>(&s.right));
    EXPECT_TRUE(isAligned16(s.left.data));
    EXPECT_TRUE(isAligned16(s.right.data));
    EXPECT_GE(s.right.data, s.right.storage);
    EXPECT_LE(s.right.data + 32, s.right.storage + 36);
}

// The guard values are noise from state 1 scaled by 1e-10: far too small to hear, yet far above
// the denormal range, which for floats begins below about 1.2e-38.
TEST(SignalBlock, GuardBlockHoldsTheFirstNoiseBlockTimesTenToTheMinusTen)
{
    const float expectedStart[4] = {-9.445197e-11f, -2.970348e-11f, 2.3460603e-11f, -8.6186445e-11f};
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(denormalGuardBlock.data[i], expectedStart[i], 1e-17f) << i;
    uint32_t state = 1;
    for (int i = 0; i < 32; ++i) {
        state = referenceLcgStep(state);
        EXPECT_EQ(denormalGuardBlock.data[i], referenceNoiseSample(state) * 1e-10f) << i;
    }
    // Only meaningful before anything else in this process drew noise, which is
    // the case when the test runs alone (as ctest runs it).
    if (::testing::UnitTest::GetInstance()->test_to_run_count() == 1) {
        EXPECT_EQ(noiseState.load(), state);
    }
}

TEST(SignalBlock, NoiseFromStateOneAndConsecutiveFillsContinueTheSequence)
{
    // A known start makes the sequence predictable whatever other tests drew before. Kind 2 fills
    // with noise.
    noiseState = 1;
    SignalBlock first, second;
    blockFill(first, 2);
    EXPECT_FLOAT_EQ(first.data[0], -0.9445197f);
    EXPECT_FLOAT_EQ(first.data[1], -0.2970348f);
    EXPECT_FLOAT_EQ(first.data[2], 0.23460603f);
    EXPECT_FLOAT_EQ(first.data[3], -0.86186445f);
    blockFill(second, 2);

    uint32_t state = 1;
    for (int i = 0; i < 64; ++i) {
        state = referenceLcgStep(state);
        // Samples 32 to 63 come from the second fill, which must go on where the first one
        // stopped.
        const float got = i < 32 ? first.data[i] : second.data[i - 32];
        EXPECT_EQ(got, referenceNoiseSample(state)) << i;
        EXPECT_GE(got, -1.0f);
        EXPECT_LE(got, 1.0f);
    }
    EXPECT_EQ(noiseState.load(), state);
    // The shared step used by other noise sources continues the same sequence.
    EXPECT_EQ(nextNoiseState(), referenceLcgStep(state));
}

// Kind 1 fills with ones; the unknown kinds 3 and -1 fall back to zeros like kind 0. None of these
// may advance noiseState, or the noise drawn elsewhere would shift.
TEST(SignalBlock, FillKinds)
{
    const struct {
        int kind;
        float value;
    } cases[] = {{0, 0.0f}, {3, 0.0f}, {-1, 0.0f}, {1, 1.0f}};
    for (const auto& c : cases) {
        SignalBlock b;
        // A value that no kind produces, so a sample left unwritten shows up.
        for (int i = 0; i < 32; ++i)
            b.data[i] = 7.0f;
        const uint32_t before = noiseState.load();
        blockFill(b, c.kind);
        for (int i = 0; i < 32; ++i)
            EXPECT_EQ(b.data[i], c.value) << "kind " << c.kind << " sample " << i;
        EXPECT_EQ(noiseState.load(), before);
    }
}

TEST(SignalBlock, HasDenormal)
{
    SignalBlock b;
    EXPECT_FALSE(blockHasDenormal(b));
    // Negative zero has a zero exponent field like a denormal, but also a zero fraction, so it
    // must not count.
    for (int i = 0; i < 32; i += 2)
        b.data[i] = -0.0f;
    EXPECT_FALSE(blockHasDenormal(b));
    b.data[3] = std::numeric_limits<float>::infinity();
    b.data[4] = std::numeric_limits<float>::quiet_NaN();
    b.data[5] = std::numeric_limits<float>::min(); // smallest normal
    EXPECT_FALSE(blockHasDenormal(b));
    // 1e-40 lies below the smallest normal float, about 1.18e-38. It sits in the last sample to
    // show that the scan reaches the end, and the negative one shows that the sign is ignored.
    b.data[31] = 1e-40f;
    EXPECT_TRUE(blockHasDenormal(b));
    b.data[31] = -1e-40f;
    EXPECT_TRUE(blockHasDenormal(b));
}

TEST(SignalBlock, CopyInAndCopy)
{
    float src[32];
    fillRandom(src, 3);
    SignalBlock a, b;
    blockCopyIn(a, src);
    blockCopy(b, a);
    // Compares bytes, which is stricter than comparing floats: even the sign of a zero must
    // survive.
    EXPECT_EQ(std::memcmp(b.data, src, sizeof src), 0);
}

// Each aligned operation against a plain per-sample statement of it.
TEST(SignalBlock, AlignedArithmeticMatchesScalarReference)
{
    // start holds what dst contains before each operation. The in-place operations overwrite dst,
    // so their references read start instead.
    AlignedSamples a, b, dst, start;
    fillRandom(a.v, 11);
    fillRandom(b.v, 12);
    fillRandom(start.v, 13);
    const float g = 0.37f;
    using Op = std::function<void()>;
    using Ref = std::function<float(int)>;
    // Each entry pairs an operation with its result for one sample. The lambdas capture by
    // reference, so they see the buffers as they are when called.
    const struct {
        const char* name;
        Op op;
        Ref ref;
    } cases[] = {
        {"add", [&] { blockAdd(dst.v, a.v, b.v); }, [&](int i) { return a.v[i] + b.v[i]; }},
        {"subtract", [&] { blockSubtract(dst.v, a.v, b.v); }, [&](int i) { return a.v[i] - b.v[i]; }},
        {"scaleTo", [&] { blockScaleTo(dst.v, a.v, g); }, [&](int i) { return a.v[i] * g; }},
        {"multiplyAdd", [&] { blockMultiplyAdd(dst.v, a.v, b.v, g); },
         [&](int i) { return a.v[i] + b.v[i] * g; }},
        {"accumulate", [&] { blockAccumulate(dst.v, a.v); }, [&](int i) { return start.v[i] + a.v[i]; }},
        {"accumulateScaled", [&] { blockAccumulateScaled(dst.v, a.v, g); },
         [&](int i) { return start.v[i] + a.v[i] * g; }},
        {"subtractInPlace", [&] { blockSubtractInPlace(dst.v, a.v); },
         [&](int i) { return start.v[i] - a.v[i]; }},
        {"lerpTo", [&] { blockLerpTo(dst.v, a.v, g); },
         [&](int i) { return start.v[i] + (a.v[i] - start.v[i]) * g; }},
        {"multiply", [&] { blockMultiply(dst.v, a.v, b.v); }, [&](int i) { return a.v[i] * b.v[i]; }},
        {"multiplyInPlace", [&] { blockMultiplyInPlace(dst.v, a.v); },
         [&](int i) { return start.v[i] * a.v[i]; }},
        {"scale", [&] { blockScale(dst.v, g); }, [&](int i) { return start.v[i] * g; }},
        {"maxAbs", [&] { blockMaxAbs(dst.v, a.v, b.v); },
         [&](int i) { return std::max(std::fabs(a.v[i]), std::fabs(b.v[i])); }},
        {"maxAbsInPlace", [&] { blockMaxAbsInPlace(dst.v, a.v); },
         [&](int i) { return std::max(std::fabs(start.v[i]), std::fabs(a.v[i])); }},
    };
    for (const auto& c : cases) {
        // Restores dst, so no operation sees the result of the one before it and the table order
        // does not matter.
        std::memcpy(dst.v, start.v, sizeof dst.v);
        c.op();
        // Equality is exact, so rounding counts too: a lerp computed as start x (1 - g) + a x g
        // could fail although it is the same formula on paper.
        for (int i = 0; i < 32; ++i)
            EXPECT_EQ(dst.v[i], c.ref(i)) << c.name << " sample " << i;
    }
}

TEST(SignalBlock, Peak)
{
    AlignedSamples x{};
    EXPECT_EQ(blockPeak(x.v), 0.0f);
    for (float& v : x.v)
        v = -0.5f;
    EXPECT_EQ(blockPeak(x.v), 0.5f);
    // The largest magnitude is negative here, so a plain maximum would wrongly give 2.
    x.v[17] = -3.0f;
    x.v[30] = 2.0f;
    EXPECT_EQ(blockPeak(x.v), 3.0f);
    x.v[2] = 4.0f;
    EXPECT_EQ(blockPeak(x.v), 4.0f);
}

TEST(SignalBlock, UnalignedOperations)
{
    // One float into an aligned buffer, so these run on misaligned arrays.
    alignas(16) float buffer[40];
    // One float past a 16-byte boundary, so x is misaligned; 40 floats leave room for 32 from
    // there.
    float* x = buffer + 1;
    fillRandom(x, 21, 2.0f);
    float copy[32];
    std::memcpy(copy, x, sizeof copy);

    blockAbs(x);
    for (int i = 0; i < 32; ++i)
        EXPECT_EQ(x[i], std::fabs(copy[i]));

    double energy = 0.0;
    for (int i = 0; i < 32; ++i)
        energy += static_cast<double>(copy[i]) * copy[i];
    // The reference sums in double precision, so the match is relative to the energy rather than
    // exact.
    EXPECT_NEAR(blockEnergy(copy), energy, energy * 1e-6);

    std::memcpy(x, copy, sizeof copy);
    blockAddConstant(x, 0.25f);
    for (int i = 0; i < 32; ++i)
        EXPECT_EQ(x[i], copy[i] + 0.25f);
}

// The limit is 0.99995 on both sides, just under full scale. Values at the limit or inside it come
// back unchanged, and a NaN stays a NaN, so callers cannot count on the clip to remove it.
TEST(SignalBlock, Clip)
{
    const struct {
        float in, out;
    } cases[] = {{1.5f, 0.99995f}, {-2.0f, -0.99995f}, {0.99995f, 0.99995f}, {0.5f, 0.5f},
                 {-0.99995f, -0.99995f}, {1e30f, 0.99995f}};
    float x[32] = {};
    for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i)
        x[i] = cases[i].in;
    x[31] = std::numeric_limits<float>::quiet_NaN();
    blockClip(x);
    for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i)
        EXPECT_EQ(x[i], cases[i].out) << cases[i].in;
    EXPECT_TRUE(std::isnan(x[31]));
}

TEST(SignalBlock, RampGainIsBuiltByRepeatedAddition)
{
    float x[32], y[32];
    for (int i = 0; i < 32; ++i)
        x[i] = y[i] = 2.0f;
    // The gain falls by 1/32 per sample from 1: sample 16 gets 0.5 and sample 31 gets 1/32. The
    // target 0 is not reached inside the block; it is where the next block would start.
    blockRampGain(x, 1.0f, 0.0f);
    EXPECT_EQ(x[0], 2.0f);
    EXPECT_NEAR(x[31], 2.0f / 32.0f, 1e-6f);
    EXPECT_NEAR(x[16], 1.0f, 1e-6f);
    // The reversed form takes the target first and starts at the second gain.
    blockRampGainReversed(y, 0.0f, 1.0f);
    for (int i = 0; i < 32; ++i)
        EXPECT_EQ(x[i], y[i]);
}

TEST(SignalBlock, IntegerConversions)
{
    float x[32];
    // The divisor is 32768 and nothing is clipped, so -65536 becomes -2.
    const int32_t ints[4] = {32768, -32768, 1, -65536};
    for (int i = 0; i < 32; ++i) {
        const int32_t v = ints[i % 4];
        // The conversion runs in place on integers stored in the float array, so their bits are
        // copied in; a plain assignment would convert them to float values first.
        std::memcpy(&x[i], &v, sizeof v);
    }
    blockIntToFloat(x);
    const float expectInts[4] = {1.0f, -1.0f, 3.0517578e-5f, -2.0f};
    for (int i = 0; i < 32; ++i)
        EXPECT_EQ(x[i], expectInts[i % 4]) << i;

    int16_t shorts[32];
    // Half of the positive range and the most negative short, which maps to exactly -1.
    for (int i = 0; i < 32; ++i)
        shorts[i] = static_cast<int16_t>(i % 2 ? -32768 : 16384);
    float out[32];
    blockShortToFloat(out, shorts);
    for (int i = 0; i < 32; ++i)
        EXPECT_EQ(out[i], i % 2 ? -1.0f : 0.5f) << i;
}

// The start is the first multiple of the alignment strictly above raw + 8, so more than 8 bytes
// stay free in front of it. For 0x1008, raw + 8 is 0x1010, already a multiple, and the start moves
// on to 0x1020.
TEST(SignalBlock, AlignedBlockStartRule)
{
    // raw + 8 already aligned: a whole alignment further.
    EXPECT_EQ(alignedBlockStart(0x1008, 16), 0x1008u + 24u);
    // Typical heap start (16-aligned): raw + 16.
    EXPECT_EQ(alignedBlockStart(0x1000, 16), 0x1010u);
    // 0x1004 + 8 is 0x100C, and the next multiple of 16 is 0x1010, only 12 bytes past raw.
    EXPECT_EQ(alignedBlockStart(0x1004, 16), 0x1010u);
    EXPECT_EQ(alignedBlockStart(0x1000, 64), 0x1040u);
}

TEST(SignalBlock, AlignedAllocGivesUsableAlignedBlocks)
{
    for (std::size_t alignment : {16u, 32u, 64u}) {
        for (std::size_t size : {1u, 128u, 4096u}) {
            void* p = alignedAlloc(size, alignment);
            ASSERT_NE(p, nullptr);
            EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p) % alignment, 0u);
            // Writing every byte must stay inside the heap block (the sanitizer checks).
            std::memset(p, 0x5A, size);
            // Blocks from alignedAlloc go back through alignedFree, not through free, because the
            // aligned address need not be where the heap block begins.
            alignedFree(p);
        }
    }
}

TEST(SignalBlock, AlignedAllocRefusesSizesThatWouldWrapAround)
{
    // size + alignment + 8 must not wrap to a small heap block.
    const std::size_t huge = std::numeric_limits<std::size_t>::max();
    EXPECT_EQ(alignedAlloc(huge, 16), nullptr);
    EXPECT_EQ(alignedAlloc(huge - 20, 16), nullptr);
}

TEST(SignalBlock, ValueRampContinuesAcrossBlocks)
{
    ValueRamp r;
    r.current = 0.0f;
    // The first sample is the old current value and each later one adds 1/32 of the way to the
    // target. Sample 31 is therefore still one step short, and current itself ends on the target.
    r.render(1.0f);
    EXPECT_EQ(r.ramp.data[0], 0.0f);
    EXPECT_FLOAT_EQ(r.ramp.data[1], 0.03125f);
    EXPECT_NEAR(r.ramp.data[31], 31.0f / 32.0f, 1e-6f);
    EXPECT_NEAR(r.current, 1.0f, 1e-6f);
    const float next = r.current;
    r.render(1.0f);
    // Exact equality: the next block starts at the stored current value, rounding included, so
    // there is no step at the boundary.
    EXPECT_EQ(r.ramp.data[0], next);
}

TEST(SignalBlock, ProcessingDoesNotAllocate)
{
    AlignedSamples a, b, dst;
    fillRandom(a.v, 5);
    fillRandom(b.v, 6);
    SignalBlock block, other;
    int16_t shorts[32] = {};
    ValueRamp ramp;
    float sink = 0.0f;
    // Made after the buffers and blocks are set up, so only the calls below are counted.
    brastel::test::AllocationCounter counter;
    blockCopyIn(block, a.v);
    blockCopy(other, block);
    blockFill(block, 2);
    blockFill(block, 1);
    sink += blockHasDenormal(block) ? 1.0f : 0.0f;
    // dst starts uninitialised; this call fills it before the in-place operations read it, so the
    // order matters.
    blockAdd(dst.v, a.v, b.v);
    blockSubtract(dst.v, a.v, b.v);
    blockScaleTo(dst.v, a.v, 0.5f);
    blockMultiplyAdd(dst.v, a.v, b.v, 0.5f);
    blockAccumulate(dst.v, a.v);
    blockAccumulateScaled(dst.v, a.v, 0.5f);
    blockSubtractInPlace(dst.v, a.v);
    blockLerpTo(dst.v, a.v, 0.5f);
    blockMultiply(dst.v, a.v, b.v);
    blockMultiplyInPlace(dst.v, a.v);
    blockScale(dst.v, 0.5f);
    blockMaxAbs(dst.v, a.v, b.v);
    blockMaxAbsInPlace(dst.v, a.v);
    sink += blockPeak(dst.v);
    blockAbs(dst.v);
    sink += blockEnergy(dst.v);
    blockClip(dst.v);
    blockRampGain(dst.v, 0.0f, 1.0f);
    blockRampGainReversed(dst.v, 0.0f, 1.0f);
    blockAddConstant(dst.v, 1.0f);
    // dst holds floats here and their bits are read as integers. The values mean nothing, but only
    // allocations are counted and sink has already taken its results.
    blockIntToFloat(dst.v);
    blockShortToFloat(dst.v, shorts);
    ramp.render(1.0f);
    EXPECT_EQ(counter.count(), 0u);
    EXPECT_TRUE(std::isfinite(sink));
}
