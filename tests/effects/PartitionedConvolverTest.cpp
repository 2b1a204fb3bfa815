/*
 * Tests a convolver that cuts a long impulse response into stages of growing partition size and
 * processes a small fixed hop per call. A layout is configured, an impulse loaded, and the input
 * then pushed through hop by hop; reset clears the signal history and keeps the impulse. Results
 * are held against plain delays, a direct convolution and reference files made with Python.
 * Further tests look at how the work is spread over calls, at swapping impulses while running and
 * at memory allocation.
 */
#include "PartitionedConvolver.h"
#include "TestSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

namespace {

// first is the partition size of stage 0, and each later size is the previous one times the next
// multiplier: 32 with {8, 16, 8} gives 32, 256 and 4096. length is the impulse length and hop the
// samples per call, both in samples.
struct Layout {
    int first;
    std::vector<int> multipliers;
    int length;
    int hop;
};

// init comes before configure on each use. The result is configure's own verdict, so a refused
// layout shows up in the caller's ASSERT.
bool configure(PartitionedConvolver& c, const Layout& l)
{
    c.init();
    return c.configure(l.first, int(l.multipliers.size()), l.multipliers.data(), l.length, l.hop);
}

// Runs the whole input through in hop-sized calls (the tail padded with zeros).
std::vector<float> run(PartitionedConvolver& c, const std::vector<float>& input)
{
    const int hop = c.hop();
    std::vector<float> padded(input);
    // Rounds up to whole hops, because process reads and writes a full hop: 3000 samples at hop 32
    // become 94 calls over 3008. The extra output is cut off again below.
    padded.resize((input.size() + hop - 1) / hop * hop, 0.0f);
    std::vector<float> out(padded.size());
    for (size_t pos = 0; pos < padded.size(); pos += hop)
        c.process(out.data() + pos, padded.data() + pos);
    out.resize(input.size());
    return out;
}

} // namespace

TEST(PartitionedConvolver, LayoutsOfTheSystem)
{
    struct Case {
        Layout layout;
        std::vector<std::pair<int, int>> stages;  // partition size, count
        int padding;
    };
    // A stage hands over where the next one starts, at twice the next partition size. For 32, {4,
    // 4, 4} and 8192: stage 0 covers 2 * 128 = 256 samples in 8 partitions, stage 1 covers up to
    // 1024 in 6, and the last takes the other 7168 in 14.
    const Case cases[] = {
        {{32, {4, 4}, 2048, 32}, {{32, 8}, {128, 14}}, 0},
        {{32, {4, 4, 2}, 4096, 32}, {{32, 8}, {128, 6}, {512, 6}}, 0},
        {{32, {4, 4, 4}, 8192, 32}, {{32, 8}, {128, 6}, {512, 14}}, 0},
        {{32, {8, 16, 8}, 131072, 32}, {{32, 16}, {256, 30}, {4096, 30}}, 0},
        {{32, {4, 4, 4}, 6000, 32}, {{32, 8}, {128, 6}, {512, 10}}, 144},
        {{32, {4, 4}, 200, 32}, {{32, 7}}, 24},
        {{16, {4, 4, 4}, 2048, 16}, {{16, 8}, {64, 6}, {256, 6}}, 0},
        {{16, {2, 2}, 512, 16}, {{16, 4}, {32, 14}}, 0},
        {{16, {8, 16, 8}, 131072, 16}, {{16, 16}, {128, 30}, {2048, 62}}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.layout.length << " hop " << c.layout.hop);
        PartitionedConvolver convolver;
        ASSERT_TRUE(configure(convolver, c.layout));
        ASSERT_EQ(convolver.stageCount(), int(c.stages.size()));
        for (int k = 0; k < convolver.stageCount(); ++k) {
            EXPECT_EQ(convolver.stage(k)->partitionSize(), c.stages[k].first) << k;
            EXPECT_EQ(convolver.stage(k)->partitionCount(), c.stages[k].second) << k;
            if (k > 0)
                EXPECT_EQ(convolver.segmentOffset(k), 2 * c.stages[k].first) << k;  // its own latency
        }
        // The last stage is rounded up to whole partitions. For length 6000 it has 4976 samples
        // left, takes 10 partitions of 512 and so runs 144 past the end.
        EXPECT_EQ(convolver.padding(), c.padding);
    }
    PartitionedConvolver bad;
    const int m[] = {4, 4};
    EXPECT_FALSE(bad.configure(48, 2, m, 2048, 16));  // not a power of two
    EXPECT_FALSE(bad.configure(64, 2, m, 2048, 64));  // hop above 32
    // A refused layout must leave no stages behind.
    EXPECT_EQ(bad.stageCount(), 0);
}

TEST(PartitionedConvolver, LonePulsesDelayTheInputExactly)
{
    struct Case {
        Layout layout;
        int position;
    };
    // The positions fall in different stages: 0 in the first, 300 just past the handover at 256,
    // 1500 in the third stage of its layout, and 2047 and 5999 on the last sample of the impulse,
    // the latter right before the padding.
    const Case cases[] = {
        {{32, {4, 4}, 2048, 32}, 0},     {{32, {4, 4}, 2048, 32}, 300},  {{32, {4, 4}, 2048, 32}, 2047},
        {{16, {4, 4, 2}, 4096, 16}, 1500}, {{32, {4, 4, 4}, 6000, 32}, 5999},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.layout.length << " at " << c.position);
        PartitionedConvolver convolver;
        ASSERT_TRUE(configure(convolver, c.layout));
        std::vector<float> impulse(c.layout.length, 0.0f);
        impulse[c.position] = 1.0f;
        convolver.loadImpulse(impulse.data());
        // The extra 3000 samples ensure that delayed signal comes out after the silent start.
        const std::vector<float> input = noise(c.position + 3000, 3);
        const std::vector<float> out = run(convolver, input);
        std::vector<float> expected(input.size(), 0.0f);
        for (size_t i = c.position; i < input.size(); ++i)
            expected[i] = input[i - c.position];
        EXPECT_LT(worstDifference(out, expected), 1e-5f);
    }
}

TEST(PartitionedConvolver, MatchesADirectConvolution)
{
    PartitionedConvolver convolver;
    ASSERT_TRUE(configure(convolver, {32, {4, 4, 4}, 6000, 32}));
    const std::vector<float> h = noise(6000, 11), x = noise(9000, 12);
    convolver.loadImpulse(h.data());
    const std::vector<float> out = run(convolver, x);
    // The tolerance is wider than for the pulses because one output sample here sums up to 6000
    // products of noise.
    EXPECT_LT(worstDifference(out, directConvolution(x, h)), 2e-3f);
}

TEST(PartitionedConvolver, ALoneSampleAtTheEndOfTheLongestLayout)
{
    PartitionedConvolver convolver;
    ASSERT_TRUE(configure(convolver, {32, {8, 16, 8}, 131072, 32}));
    std::vector<float> impulse(131072, 0.0f);
    // The last sample of the last partition of the last stage, where an error in offsets or
    // partition order would show. The inputs at 0 and 5 must come out at 131071 and 131076.
    impulse[131071] = 1.0f;
    convolver.loadImpulse(impulse.data());
    std::vector<float> input(131072 + 64, 0.0f);
    input[0] = 1.0f;
    input[5] = -0.5f;
    const std::vector<float> out = run(convolver, input);
    for (size_t i = 0; i < out.size(); ++i) {
        const float expected = i == 131071 ? 1.0f : (i == 131076 ? -0.5f : 0.0f);
        ASSERT_NEAR(out[i], expected, 1e-5f) << i;
    }
}

TEST(PartitionedConvolver, ResetKeepsTheImpulse)
{
    PartitionedConvolver convolver;
    ASSERT_TRUE(configure(convolver, {32, {4, 4}, 2048, 32}));
    std::vector<float> impulse(2048, 0.0f);
    impulse[300] = 1.0f;
    impulse[1000] = 0.5f;
    convolver.loadImpulse(impulse.data());
    run(convolver, noise(1000, 5));  // leaves history in every stage
    convolver.reset();
    const std::vector<float> silence(3000, 0.0f);
    const std::vector<float> quiet = run(convolver, silence);
    // Exactly zero is required: anything left of the earlier noise in some stage would show here.
    EXPECT_EQ(worstDifference(quiet, silence), 0.0f);
    std::vector<float> pulse(3000, 0.0f);
    pulse[7] = 1.0f;
    // There is no reset before this run. The silence took 3008 samples, 23.5 periods of the
    // 128-sample stage, so the pulse arrives in the middle of a period. It enters at 7 and must
    // come out at 307 and 1007.
    const std::vector<float> out = run(convolver, pulse);
    for (size_t i = 0; i < out.size(); ++i)
        ASSERT_NEAR(out[i], i == 307 ? 1.0f : (i == 1007 ? 0.5f : 0.0f), 1e-6f) << i;
}

TEST(PartitionedConvolver, LoadsSwapInAtEachStagesNextCall)
{
    PartitionedConvolver convolver;
    ASSERT_TRUE(configure(convolver, {32, {4, 4}, 2048, 32}));
    std::vector<float> a(2048, 0.0f), b(2048, 0.0f);
    a[0] = 1.0f;
    b[0] = 0.5f;
    b[700] = 0.25f;
    convolver.loadImpulse(a.data());
    const std::vector<float> x = noise(8192, 9);
    std::vector<float> out(x.size());
    for (size_t pos = 0; pos < 4096; pos += 32)
        convolver.process(out.data() + pos, x.data() + pos);
    // Loaded after 4096 samples, which is a whole number of periods for both stages (128 hops of
    // 32, 32 partitions of 128).
    convolver.loadImpulse(b.data());
    // Two loads before a swap: the second one is what plays.
    std::vector<float> c(2048, 0.0f);
    c[0] = 0.5f;
    c[700] = 0.25f;
    convolver.loadImpulse(c.data());
    for (size_t pos = 4096; pos < x.size(); pos += 32)
        convolver.process(out.data() + pos, x.data() + pos);
    // Stage 0 swaps at its very next call.
    for (size_t i = 4096; i < 4096 + 32; ++i)
        EXPECT_NEAR(out[i], 0.5f * x[i], 1e-5f) << i;
    // Two periods of stage 1 later only the new impulse sounds.
    const std::vector<float> expected = directConvolution(x, c);
    float worst = 0.0f;
    // Starts at 4096 + 256 + 700 = 5052. From there on even the tap at 700 reads input from sample
    // 4352 or later, after both stages have swapped, so the old impulse has no share in the
    // output.
    for (size_t i = 4096 + 2 * 128 + 700; i < x.size(); ++i)
        worst = std::max(worst, std::fabs(out[i] - expected[i]));
    EXPECT_LT(worst, 1e-4f);
}

TEST(PartitionedConvolver, LongPartitionsSpreadTheirTransformsOverPasses)
{
    PartitionedConvolver convolver;
    ASSERT_TRUE(configure(convolver, {32, {8, 16, 8}, 131072, 32}));
    const ConvolutionStage* big = convolver.stage(2);
    // One period is a partition of 4096 samples taken in hops of 32, which makes 128 steps.
    ASSERT_EQ(big->stepsPerPeriod(), 128);
    int forward = 0, inverse = 0, small = 0, large = 0, idle = 0;
    for (int s = 0; s < 128; ++s) {
        switch (big->stepKind(s)) {
        // The forward transform must lie in the first six steps and the inverse in the last six,
        // since the multiplications between them need the finished spectrum and feed the inverse.
        case ConvolutionStage::kForwardPass: ++forward; EXPECT_LT(s, 6); break;
        case ConvolutionStage::kInversePass: ++inverse; EXPECT_GE(s, 122); break;
        case ConvolutionStage::kNoWork: ++idle; break;
        default:
            (big->stepAmount(s) == 1024 ? small : large) += 1;
            EXPECT_TRUE(big->stepAmount(s) == 1024 || big->stepAmount(s) == 2048) << s;
        }
    }
    EXPECT_EQ(forward, 6);
    EXPECT_EQ(inverse, 6);
    // The 116 steps in between share the multiplications: 112 * 1024 + 4 * 2048 = 122880, which is
    // 30 partitions of 4096.
    EXPECT_EQ(small, 112);
    EXPECT_EQ(large, 4);
    EXPECT_EQ(idle, 0);
}

TEST(PartitionedConvolver, ProcessingAllocatesNothing)
{
    PartitionedConvolver convolver;
    ASSERT_TRUE(configure(convolver, {32, {8, 16, 8}, 131072, 32}));
    const std::vector<float> h = noise(131072, 2);
    convolver.loadImpulse(h.data());
    std::vector<float> block = noise(32, 4);
    // Created after configuring, loading and making the block, so that it counts just what process
    // allocates.
    brastel::test::AllocationCounter counter;
    // 300 calls pass through more than two periods of 128 steps, so each kind of step in the
    // longest stage is run. Input and output are the same buffer here.
    for (int i = 0; i < 300; ++i)
        convolver.process(block.data(), block.data());
    EXPECT_EQ(counter.count(), 0u);
}

TEST(PartitionedConvolver, MatchesNumpyAndScipyOnDecayingNoise)
{
    // Tries the import first, so a machine without scipy skips the test instead of failing in the
    // script.
    if (brastel::test::runCommand(brastel::test::systemPython() + " -c 'import scipy.signal' 2>/dev/null") != 0)
        GTEST_SKIP() << "scipy is not available";
    const std::string dir = brastel::test::makeTempDir("conv");
    ASSERT_EQ(brastel::test::runCommand(brastel::test::systemPython() + " '" +
                                        brastel::test::sourcePath("tools/fixtures/convolution_reference.py") +
                                        "' '" + dir + "' 1 2048 4096 6000 8192 131072"),
              0);
    auto read = [&](const std::string& name) { return readFloats(dir + "/" + name); };
    struct Case {
        int length;
        std::vector<int> multipliers;
    };
    // Length 1 is the smallest impulse: it fits in one partition of the first stage, and the rest
    // of that partition is padding.
    const Case cases[] = {{1, {4, 4}},       {2048, {4, 4}},    {4096, {4, 4, 2}},
                          {6000, {4, 4, 4}}, {8192, {4, 4, 4}}, {131072, {8, 16, 8}}};
    for (const Case& c : cases) {
        const std::vector<float> h = read("impulse_" + std::to_string(c.length) + ".f32");
        const std::vector<float> x = read("input_" + std::to_string(c.length) + ".f32");
        const std::vector<float> y = read("output_" + std::to_string(c.length) + ".f32");
        ASSERT_EQ(int(h.size()), c.length);
        // The hop is also used as the first partition size, so a hop of 16 halves each stage's
        // partition and changes how many the last stage needs.
        for (int hop : {32, 16}) {
            SCOPED_TRACE(testing::Message() << c.length << " hop " << hop);
            PartitionedConvolver convolver;
            ASSERT_TRUE(configure(convolver, {hop, c.multipliers, c.length, hop}));
            convolver.loadImpulse(h.data());
            const std::vector<float> out = run(convolver, x);
            float peak = 0.0f;
            for (float v : y)
                peak = std::max(peak, std::fabs(v));
            // The allowed error grows with the peak of the reference and with the logarithm of the
            // length, as rounding in the transforms does. For a peak of up to 1 it is about 3.2e-5
            // at length 1 and 3.4e-4 at 131072.
            EXPECT_LT(worstDifference(out, y), 2e-5f * std::max(1.0f, peak) * std::log2(float(c.length) + 2.0f));
        }
    }
}
