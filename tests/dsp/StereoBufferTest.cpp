/*
 * Runs the stereo buffer operations from one table of wrapped calls, so that general rules can be
 * checked in loops: aligned and unaligned buffers agree, a count of 127 matches 128 on the samples
 * it covers, and input pairs stay unchanged. StereoFixture supplies random buffers, and since
 * equal seeds give equal storage, a second fixture serves as the untouched original. Two flags
 * exempt an operation from a rule it can't meet. Further tests check the gains themselves, mostly
 * on small hand-made buffers.
 */
#include "StereoBuffer.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <random>
#include <vector>

namespace {

// Room for three channel pairs at a chosen misalignment (in floats).
struct StereoFixture {
    // Room for 128 samples plus an offset of up to 8 floats. A row is 136 x 4 = 544 bytes, a
    // multiple of 16, so each row starts on a 16-byte boundary.
    static constexpr int kMax = 136;
    alignas(16) float storage[6][kMax];
    // These point into storage, so a copied fixture would still refer to the buffers of its
    // source.
    float* L[3];
    float* R[3];

    explicit StereoFixture(int offset, unsigned seed = 1)
    {
        std::mt19937 rng(seed);
        std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
        for (auto& row : storage)
            for (float& v : row)
                v = dist(rng);
        for (int k = 0; k < 3; ++k) {
            L[k] = storage[2 * k] + offset;
            R[k] = storage[2 * k + 1] + offset;
        }
    }
};

using StereoOp = std::function<void(StereoFixture&, int n)>;

struct NamedOp {
    const char* name;
    StereoOp op;
    bool holdsGainPerGroup; // the one documented vector/element difference
    bool ramps;             // depends on n beyond the samples it touches
};

// In each entry the first pair is the destination and any other pair is input only. The loops
// below rely on that, so a new entry has to keep to it and set both flags to match its behaviour.
std::vector<NamedOp> allStereoOps()
{
    return {
        {"add", [](StereoFixture& f, int n) { addStereoBuffers(f.L[0], f.R[0], f.L[1], f.R[1], n); }, false, false},
        {"addScaled", [](StereoFixture& f, int n) { addScaledStereoBuffers(f.L[0], f.R[0], f.L[1], f.R[1], n, 0.3f); },
         false, false},
        {"addScaledRamped",
         [](StereoFixture& f, int n) { addScaledStereoBuffersRamped(f.L[0], f.R[0], f.L[1], f.R[1], n, 0.2f, 0.9f); },
         true, true},
        {"scale", [](StereoFixture& f, int n) { scaleStereoBuffers(f.L[0], f.R[0], n, 0.7f); }, false, false},
        {"scaleSeparately", [](StereoFixture& f, int n) { scaleStereoBuffersSeparately(f.L[0], f.R[0], n, 0.7f, -1.3f); },
         false, false},
        {"ramp", [](StereoFixture& f, int n) { rampStereoBuffers(f.L[0], f.R[0], n, 0.1f, 0.95f); }, false, true},
        {"rampSeparately",
         [](StereoFixture& f, int n) { rampStereoBuffersSeparately(f.L[0], f.R[0], n, 0.1f, 0.95f, 1.0f, 0.3f); },
         false, true},
        {"mixScaled", [](StereoFixture& f, int n) { mixStereoChannelsScaled(f.L, f.R, 3, n, 0.5f); }, false, false},
        {"pan", [](StereoFixture& f, int n) { panStereoChannels(f.L, f.R, 3, n, 0.3f, 0.8f); }, false, false},
        {"panRamped",
         [](StereoFixture& f, int n) { panStereoChannelsRamped(f.L, f.R, 2, n, 0.1f, 0.9f, 1.0f, 0.5f); }, false,
         true},
    };
}

} // namespace

TEST(StereoBuffer, VectorAndElementPathsAgree)
{
    for (const NamedOp& op : allStereoOps()) {
        StereoFixture aligned(0, 7), unaligned(1, 7);
        // Same input values in both fixtures.
        for (int k = 0; k < 3; ++k) {
            // The offset shifts the random sequence by one float, so equal seeds alone would not
            // give equal samples.
            std::memcpy(unaligned.L[k], aligned.L[k], sizeof(float) * 128);
            std::memcpy(unaligned.R[k], aligned.R[k], sizeof(float) * 128);
        }
        ASSERT_TRUE(isAligned16(aligned.L[0]));
        ASSERT_FALSE(isAligned16(unaligned.L[0]));
        op.op(aligned, 128);
        op.op(unaligned, 128);
        if (op.holdsGainPerGroup)
            continue; // checked on its own below
        for (int i = 0; i < 128; ++i) {
            // There is no tolerance: both paths have to round alike, so reordering the arithmetic
            // in just one of them can fail here.
            ASSERT_EQ(aligned.L[0][i], unaligned.L[0][i]) << op.name << " left " << i;
            ASSERT_EQ(aligned.R[0][i], unaligned.R[0][i]) << op.name << " right " << i;
        }
    }
}

TEST(StereoBuffer, CountOf127GivesTheSameSamplesAs128)
{
    for (const NamedOp& op : allStereoOps()) {
        if (op.ramps)
            continue; // the ramp step depends on the count
        StereoFixture full(0, 9), partial(0, 9);
        const float lastLeft = partial.L[0][127];
        op.op(full, 128);
        op.op(partial, 127);
        for (int i = 0; i < 127; ++i) {
            ASSERT_EQ(full.L[0][i], partial.L[0][i]) << op.name << " " << i;
            ASSERT_EQ(full.R[0][i], partial.R[0][i]) << op.name << " " << i;
        }
        // The sample just past the count must survive. 127 is not a multiple of four, so code that
        // rounded up to whole groups would overwrite it.
        EXPECT_EQ(partial.L[0][127], lastLeft) << op.name;
    }
}

TEST(StereoBuffer, OtherPairsAndNonPositiveCountsAreLeftAlone)
{
    for (const NamedOp& op : allStereoOps()) {
        StereoFixture f(0, 3), before(0, 3);
        op.op(f, 128);
        for (int k = 1; k < 3; ++k) {
            EXPECT_EQ(std::memcmp(f.L[k], before.L[k], sizeof(float) * 128), 0) << op.name;
            EXPECT_EQ(std::memcmp(f.R[k], before.R[k], sizeof(float) * 128), 0) << op.name;
        }
        StereoFixture g(0, 4), same(0, 4);
        op.op(g, 0);
        // -4 is divisible by four, so only its sign tells it from a valid count.
        op.op(g, -4);
        EXPECT_EQ(std::memcmp(g.storage, same.storage, sizeof g.storage), 0) << op.name;
    }
}

TEST(StereoBuffer, RampGains)
{
    alignas(16) float L[8], R[8];
    for (int i = 0; i < 8; ++i)
        L[i] = R[i] = 1.0f;
    rampStereoBuffers(L, R, 4, 0.0f, 1.0f);
    // The step is (1 - 0) / 4 = 0.25 and the end gain is not reached: the last sample gets 0.75,
    // so a following block can start at 1. Quarters are exact in binary, which allows the exact
    // comparison.
    const float expected[4] = {0.0f, 0.25f, 0.5f, 0.75f};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(L[i], expected[i]);
        EXPECT_EQ(R[i], expected[i]);
    }
    for (int i = 0; i < 8; ++i)
        L[i] = R[i] = 2.0f;
    rampStereoBuffersSeparately(L, R, 4, 0.0f, 1.0f, 1.0f, 0.0f);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(L[i], 2.0f * expected[i]);
        EXPECT_EQ(R[i], 2.0f * (1.0f - expected[i]));
    }
}

TEST(StereoBuffer, RampedAddHoldsItsGainPerGroupOnlyOnTheVectorPath)
{
    alignas(16) float L[8] = {}, R[8] = {}, L2[8], R2[8];
    for (int i = 0; i < 8; ++i)
        L2[i] = R2[i] = 1.0f;
    addScaledStereoBuffersRamped(L, R, L2, R2, 8, 0.0f, 1.0f);
    // The step is 1/8 per sample, but a group of four keeps the gain of its first sample: 0 for
    // samples 0 to 3, then 4/8 = 0.5 for 4 to 7. Adding ones to zeros makes the output equal the
    // gain.
    const float held[8] = {0, 0, 0, 0, 0.5f, 0.5f, 0.5f, 0.5f};
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(L[i], held[i]) << i;
        EXPECT_EQ(R[i], held[i]) << i;
    }
    // Seven samples do not fill whole groups of four, so here the gain moves on every sample.
    float l[7] = {}, r[7] = {};
    addScaledStereoBuffersRamped(l, r, L2, R2, 7, 0.0f, 1.0f);
    for (int i = 0; i < 7; ++i) {
        EXPECT_FLOAT_EQ(l[i], i / 7.0f) << i;
        EXPECT_FLOAT_EQ(r[i], i / 7.0f) << i;
    }
}

TEST(StereoBuffer, PanPositions)
{
    // Each row lists the four gains from inputs to outputs. Off centre, one input is folded over:
    // at 0.25 half of the right input moves to the left output and half stays, while the left
    // input is untouched. At 0 both inputs land on the left in full.
    const struct {
        float position;
        float gain;
        float leftFromL, leftFromR, rightFromL, rightFromR;
    } cases[] = {
        {0.5f, 1.0f, 1, 0, 0, 1},       {0.0f, 1.0f, 1, 1, 0, 0},      {0.25f, 1.0f, 1, 0.5f, 0, 0.5f},
        {1.0f, 1.0f, 0, 0, 1, 1},       {0.75f, 1.0f, 0.5f, 0, 0.5f, 1}, {0.5f, 0.5f, 0.5f, 0, 0, 0.5f},
    };
    for (const auto& c : cases) {
        for (int offset : {0, 1}) {
            StereoFixture f(offset, 5), orig(offset, 5);
            panStereoChannels(f.L, f.R, 1, 8, c.position, c.gain);
            for (int i = 0; i < 8; ++i) {
                const float l = orig.L[0][i], r = orig.R[0][i];
                EXPECT_FLOAT_EQ(f.L[0][i], c.leftFromL * l + c.leftFromR * r) << c.position;
                EXPECT_FLOAT_EQ(f.R[0][i], c.rightFromL * l + c.rightFromR * r) << c.position;
            }
        }
    }
    // Centre with unity gain leaves both channels exactly as they were.
    StereoFixture f(0, 6), orig(0, 6);
    panStereoChannels(f.L, f.R, 1, 128, 0.5f, 1.0f);
    EXPECT_EQ(std::memcmp(f.L[0], orig.L[0], sizeof(float) * 128), 0);
    EXPECT_EQ(std::memcmp(f.R[0], orig.R[0], sizeof(float) * 128), 0);
}

TEST(StereoBuffer, PanRampMovesItsCoefficientsPerSample)
{
    alignas(16) float L[4] = {1, 1, 1, 1}, R[4] = {1, 1, 1, 1};
    float* lefts[1] = {L};
    float* rights[1] = {R};
    // From hard left (a=1, b=1, d=0, e=0) to centre (a=1, b=0, d=0, e=1).
    panStereoChannelsRamped(lefts, rights, 1, 4, 0.0f, 0.5f, 1.0f, 1.0f);
    for (int i = 0; i < 4; ++i) {
        // Only b and e move, by 0.25 a sample: the left runs 2, 1.75, 1.5, 1.25 and the right 0,
        // 0.25, 0.5, 0.75.
        EXPECT_FLOAT_EQ(L[i], 1.0f + (1.0f - i * 0.25f));
        EXPECT_FLOAT_EQ(R[i], i * 0.25f);
    }
}

TEST(StereoBuffer, MixScaledSumsAllPairsIntoTheFirst)
{
    StereoFixture f(0, 8), orig(0, 8);
    mixStereoChannelsScaled(f.L, f.R, 3, 128, 0.5f);
    for (int i = 0; i < 128; ++i) {
        EXPECT_FLOAT_EQ(f.L[0][i], 0.5f * (orig.L[0][i] + orig.L[1][i] + orig.L[2][i]));
        EXPECT_FLOAT_EQ(f.R[0][i], 0.5f * (orig.R[0][i] + orig.R[1][i] + orig.R[2][i]));
    }
    StereoFixture one(0, 8);
    // With a single pair nothing is summed and a plain gain remains.
    mixStereoChannelsScaled(one.L, one.R, 1, 128, 2.0f);
    for (int i = 0; i < 128; ++i)
        EXPECT_EQ(one.L[0][i], 2.0f * orig.L[0][i]);
}

TEST(StereoBuffer, AlignmentTest)
{
    alignas(16) float x[8];
    EXPECT_TRUE(isAligned16(static_cast<const void*>(x)));
    EXPECT_FALSE(isAligned16(static_cast<const void*>(x + 1)));
    EXPECT_TRUE(isAligned16(static_cast<std::size_t>(32)));
    EXPECT_FALSE(isAligned16(static_cast<std::size_t>(36)));
}

TEST(StereoBuffer, OperationsDoNotAllocate)
{
    // Built before the counter starts, because filling the vector allocates.
    std::vector<NamedOp> ops = allStereoOps();
    StereoFixture f(0), g(1);
    brastel::test::AllocationCounter counter;
    for (const NamedOp& op : ops) {
        op.op(f, 128);
        op.op(g, 127);
    }
    EXPECT_EQ(counter.count(), 0u);
}
