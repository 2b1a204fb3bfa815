/*
 * Checks a convolver that resamples an impulse into a kernel, fades its tail and convolves
 * 32-sample blocks with it. The tests set the rate and then the impulse, read back the kernel and
 * plan the engine holds, and compare the output with a direct convolution in double precision. The
 * others cover which plan length is picked, when a rate change rebuilds the layout, and that
 * processing stays off the heap.
 */
#include "ResamplingConvolver.h"
#include "TestSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace {

std::vector<float> run(ResamplingConvolver& c, const std::vector<float>& input)
{
    // Only whole blocks are processed: 6000 samples give 187 blocks, or 5984 outputs, so callers
    // cut the input to the output's length before comparing.
    std::vector<float> out(input.size() / 32 * 32);
    for (size_t pos = 0; pos + 32 <= input.size(); pos += 32)
        c.processBlock(out.data() + pos, input.data() + pos);
    return out;
}

// The source's first `length` samples with the last quarter faded out.
std::vector<float> fadedHead(const std::vector<float>& source, int length)
{
    // The source must hold at least `length` samples, since nothing here pads it.
    std::vector<float> k(source.begin(), source.begin() + length);
    // For 2048 the fade starts at 1536 with weight 1 and falls along a half cosine, ending just
    // above zero at 2047.
    const int start = length - length / 4;
    for (int i = start; i < length; ++i)
        k[i] *= float(0.5 + 0.5 * std::cos(M_PI * (i - start) / double(length / 4)));
    return k;
}

} // namespace

TEST(ResamplingConvolver, SilentUntilAnImpulseIsSet)
{
    ResamplingConvolver c;
    EXPECT_EQ(c.planLength(), 0);
    for (float v : run(c, noise(256, 1)))
        ASSERT_EQ(v, 0.0f);
}

TEST(ResamplingConvolver, OutputIsTheDirectConvolutionWithTheFadedKernel)
{
    auto c = std::make_unique<ResamplingConvolver>();
    const std::vector<float> source = noise(3000, 2);
    // With factor 1 at the initial rate the source is read one sample per kernel sample, so the
    // kernel is simply the faded head.
    c->setImpulse(source.data(), int(source.size()), 2048, 1.0f);
    ASSERT_EQ(c->planLength(), 2048);
    const std::vector<float> expected = fadedHead(source, 2048);
    const std::vector<float> kernel(c->kernel(), c->kernel() + 2048);
    EXPECT_LT(worstDifference(kernel, expected), 1e-6f);

    const std::vector<float> x = noise(6000, 3);
    // The comparison is sample by sample with no offset, so the convolver may not add any delay.
    const std::vector<float> out = run(*c, x);
    EXPECT_LT(worstDifference(out, directConvolution(std::vector<float>(x.begin(), x.begin() + out.size()), expected)),
              1e-4f);

    // A stretched impulse at another rate: the kernel the engine holds is the
    // one it convolves with; samples past the source read as zeros.
    c->setSampleRate(32000.0f);
    c->setImpulse(source.data(), 600, 1024, 0.5f);
    ASSERT_EQ(c->planLength(), 1024);
    const std::vector<float> stretched(c->kernel(), c->kernel() + 1024);
    // The step is about 0.689 source samples per kernel sample. The 600-sample source therefore
    // runs out near kernel index 872, and the loop checks zeros from 873 on.
    const float step = 0.5f * 44100.0f / 32000.0f;
    for (int i = int(601 / step) + 1; i < 1024; ++i)
        ASSERT_EQ(stretched[i], 0.0f);
    // The expected signal starts from silence, so no history of the first run may be left in the
    // engine.
    const std::vector<float> out2 = run(*c, x);
    EXPECT_LT(worstDifference(out2, directConvolution(std::vector<float>(x.begin(), x.begin() + out2.size()), stretched)),
              1e-4f);
}

TEST(ResamplingConvolver, KernelMatchesPolyphaseResampling)
{
    if (brastel::test::runCommand(brastel::test::systemPython() + " -c 'import scipy.signal' 2>/dev/null") != 0)
        GTEST_SKIP() << "scipy is not available";
    const std::string dir = brastel::test::makeTempDir("rc");
    const std::string script =
        brastel::test::systemPython() + " '" + brastel::test::sourcePath("tools/fixtures/impulse_resampling_reference.py") + "' ";
    ASSERT_EQ(brastel::test::runCommand(script + "make '" + dir + "/h.f32' 12288"), 0);
    // Rate factor 1.3 at 48000 Hz: 48000 / (1.3 x 44100) = 1600 / 1911.
    ASSERT_EQ(brastel::test::runCommand(script + "resample '" + dir + "/h.f32' '" + dir + "/ref.f32' 1600 1911"), 0);
    const std::vector<float> h = readFloats(dir + "/h.f32");
    // Resampling turns 12288 samples into about 10288, enough for the 8192 that fadedHead takes.
    const std::vector<float> reference = fadedHead(readFloats(dir + "/ref.f32"), 8192);

    // 96000 Hz processes at half the rate, so its kernel is the 48000 Hz one.
    for (float rate : {48000.0f, 96000.0f}) {
        SCOPED_TRACE(rate);
        ResamplingConvolver c;
        c.setSampleRate(rate);
        c.setImpulse(h.data(), int(h.size()), 8192, 1.3f);
        EXPECT_EQ(c.halfRate(), rate > 48000.0f);
        // At half rate a 32-sample block becomes 16 samples for the engine, hence the smaller hop.
        EXPECT_EQ(c.engine().hop(), rate > 48000.0f ? 16 : 32);
        double error = 0.0, energy = 0.0;
        for (int i = 0; i < 8192; ++i) {
            error += std::pow(double(c.kernel()[i]) - reference[i], 2.0);
            energy += std::pow(double(reference[i]), 2.0);
        }
        // The error is relative to the reference's energy, so the limit is one percent whatever
        // the impulse's level.
        EXPECT_LT(std::sqrt(error / energy), 0.01);
    }
}

TEST(ResamplingConvolver, PlanFollowsTheKernelLength)
{
    struct Case {
        int kernel;
        int plan;
        int stages;
    };
    // 3000 keeps the plan before it; 20000 is cut to 8192.
    const Case cases[] = {{512, 512, 2},  {1024, 1024, 2}, {3000, 1024, 2},  {2048, 2048, 2},
                          {4096, 4096, 3}, {8192, 8192, 3}, {20000, 8192, 3}, {700, 8192, 3}};
    // One convolver runs through all cases, so their order matters: 3000 keeps 1024 from the case
    // before, and 700 keeps 8192.
    ResamplingConvolver c;
    const std::vector<float> source = noise(9000, 4);
    for (const Case& k : cases) {
        SCOPED_TRACE(k.kernel);
        c.setImpulse(source.data(), int(source.size()), k.kernel, 1.0f);
        EXPECT_EQ(c.planLength(), k.plan);
        EXPECT_EQ(c.engine().impulseLength(), k.plan);
        EXPECT_EQ(c.engine().stageCount(), k.stages);
    }
    // With no plan yet, the smallest plan that holds the kernel.
    ResamplingConvolver fresh;
    fresh.setImpulse(source.data(), 3000, 3000, 1.0f);
    // The same length of 3000 gave 1024 above, because there a plan already existed.
    EXPECT_EQ(fresh.planLength(), 4096);
}

TEST(ResamplingConvolver, RateChangesOfOneHertzOrLessKeepTheLayout)
{
    ResamplingConvolver c;
    const std::vector<float> source = noise(4096, 5);
    c.setImpulse(source.data(), 4096, 4096, 1.0f);
    const int before = c.reconfigurations();
    c.setSampleRate(44101.0f);
    // This is 0.5 Hz from 44100 but 1.5 Hz from 44101, so the rate has to be compared with the one
    // the layout was built for, not with the last one passed.
    c.setSampleRate(44099.5f);
    EXPECT_EQ(c.reconfigurations(), before);
    EXPECT_EQ(c.engine().hop(), 32);
    c.setSampleRate(96000.0f);
    EXPECT_EQ(c.reconfigurations(), before + 1);
    EXPECT_EQ(c.engine().hop(), 16);
    EXPECT_EQ(c.planLength(), 4096);
    c.setSampleRate(95999.0f);
    EXPECT_EQ(c.reconfigurations(), before + 1);
}

TEST(ResamplingConvolver, ProcessBlockAllocatesNothing)
{
    for (float rate : {44100.0f, 96000.0f}) {
        ResamplingConvolver c;
        c.setSampleRate(rate);
        const std::vector<float> source = noise(12288, 6);
        c.setImpulse(source.data(), 12288, 8192, 1.0f);
        std::vector<float> block = noise(32, 7);
        // Counting starts after the setup, which may allocate.
        brastel::test::AllocationCounter counter;
        // 600 blocks are 19200 samples, more than twice the kernel length. Input and output are
        // the same buffer, so processing in place is exercised too.
        for (int i = 0; i < 600; ++i)
            c.processBlock(block.data(), block.data());
        EXPECT_EQ(counter.heapAllocations(), 0u);
    }
}
