/*
 * Exercises a one-knob filter that plays a low-pass for negative knob values, a high-pass for
 * positive ones and the dry input near zero. Moving within a side glides the coefficients;
 * crossing sides takes three blocks: a fade to dry, a dry block, and a fade-in from clear states.
 * The helper settle carries a unit past that sequence, and impulseResponse with measuredMagnitude
 * turns a settled unit into gains at single frequencies. These gains are held against fixed
 * figures or a reference script; the tests that need Python or sox skip without them. Some tests
 * set or read the unit's fields directly to reach one state.
 */
#include "BipolarFilterUnit.h"
#include "TestSupport.h"
#include "ToneMeasure.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <complex>
#include <random>
#include <sstream>
#include <thread>
#include <vector>

using brastel::test::AllocationCounter;
using brastel::test::haveTool;
using brastel::test::makeTempDir;
using brastel::test::runCommand;
using brastel::test::sourcePath;
using brastel::test::systemPython;

using tonemeasure::uniformNoise;

namespace {

// A unit at the rate with the knob and resonance, past its side change and fade-in.
void settle(BipolarFilterUnit& u, float rate, float knob, float resonance) {
    // The rate has to come first, because setSampleRate clears both parameters.
    u.setSampleRate(rate);
    u.setParameter(0, knob);
    u.setParameter(1, resonance);
    float zeros[128];
    // Three blocks take a new unit through its start and fade-in, and the fourth runs the plain
    // filter. Silence leaves the filter states at zero, so a later impulse is not mixed with a
    // tail.
    for (int b = 0; b < 4; ++b) {
        for (float& v : zeros)
            v = 0.0f;
        u.process(zeros, 128);
    }
}

// A remainder shorter than a block stays unprocessed: a sweep of 352800 samples is 2756 blocks of
// 128, and its last 32 samples keep their input values.
void processBlocks(BipolarFilterUnit& u, std::vector<float>& x, int block) {
    for (size_t i = 0; i + block <= x.size(); i += block)
        u.process(x.data() + i, block);
}

// |H(f)| from the settled unit's impulse response (small, so the clip stays out).
double measuredMagnitude(const std::vector<float>& impulseResponse, double f, double rate) {
    std::complex<double> sum = 0.0;
    for (size_t n = 0; n < impulseResponse.size(); ++n)
        sum += double(impulseResponse[n]) * std::polar(1.0, -2.0 * M_PI * f * double(n) / rate);
    // The impulse has height 0.01, so dividing by it gives 1 for a unit that passes its input
    // unchanged.
    return std::abs(sum) / 0.01;
}

std::vector<float> impulseResponse(float rate, float knob, float resonance) {
    BipolarFilterUnit u;
    settle(u, rate, knob, resonance);
    // 8192 samples are 64 whole blocks, so no unfiltered remainder is left, and at 44100 the
    // response has about 0.19 s to die away.
    std::vector<float> x(8192, 0.0f);
    x[0] = 0.01f;
    processBlocks(u, x, 128);
    return x;
}

} // namespace

TEST(BipolarFilterUnit, NameAndParameters) {
    BipolarFilterUnit u;
    char name[32];
    u.getName(name);
    EXPECT_STREQ(name, "Murrik filter");
    EXPECT_EQ(u.parameterCount(), 2);
    u.setParameter(0, -0.25f);
    u.setParameter(1, 0.75f);
    // Index 2 lies past the parameter count: the write is ignored and reading it gives 0.
    u.setParameter(2, 9.0f);
    EXPECT_EQ(u.getParameter(0), -0.25f);
    EXPECT_EQ(u.getParameter(1), 0.75f);
    EXPECT_EQ(u.getParameter(2), 0.0f);
    // The rate clears the parameters and the glide.
    u.current = 0.3f;
    u.setSampleRate(48000.0f);
    EXPECT_EQ(u.getParameter(0), 0.0f);
    EXPECT_EQ(u.getParameter(1), 0.0f);
    EXPECT_EQ(u.current, 0.999f);
    EXPECT_EQ(u.mode, 0);
}

TEST(BipolarFilterUnit, SharedCutoffTable) {
    const float* t = BipolarFilterUnit::cutoffTable();
    EXPECT_FLOAT_EQ(t[0], 0.005f);
    // At the checked points the lower half is a square law rising from 0.005, and the upper half a
    // fourth power rising from 0: entry 600 is halfway between 400 and 800, and 0.5 to the fourth
    // is 0.0625.
    EXPECT_NEAR(t[399], 0.995f * (399.0f / 400.0f) * (399.0f / 400.0f) + 0.005f, 1e-7f);
    EXPECT_EQ(t[400], 0.0f);
    EXPECT_FLOAT_EQ(t[600], 0.3f * 0.0625f);
    EXPECT_FLOAT_EQ(t[800], 0.3f);
    // Units built on two threads at once share one table.
    std::atomic<const float*> seen[2];
    std::thread a([&] { BipolarFilterUnit u; seen[0] = u.cutoffTable(); });
    std::thread b([&] { BipolarFilterUnit u; seen[1] = u.cutoffTable(); });
    a.join();
    b.join();
    // Equal addresses, not just equal contents, show that both threads got the one table.
    EXPECT_EQ(seen[0].load(), t);
    EXPECT_EQ(seen[1].load(), t);
}

TEST(BipolarFilterUnit, CentreKnobIsBypass) {
    // Small values on either side of zero count as centre too. The output must equal the input
    // exactly, whatever the resonance.
    for (float knob : {0.0f, -0.0005f, 0.001f}) {
        BipolarFilterUnit u;
        u.setSampleRate(44100.0f);
        u.setParameter(0, knob);
        u.setParameter(1, 0.7f);
        for (int b = 0; b < 5; ++b) {
            std::vector<float> x = uniformNoise(128, 20 + b);
            const std::vector<float> dry = x;
            u.process(x.data(), 128);
            EXPECT_EQ(x, dry) << knob << " block " << b;
        }
    }
}

TEST(BipolarFilterUnit, SideChangeFadesOutPassesDryAndFadesIn) {
    BipolarFilterUnit u;
    settle(u, 44100.0f, -0.5f, 0.2f);
    // The knob crosses from -0.5 to 0.5, so the filter type has to change and a plain glide is not
    // enough.
    u.setParameter(0, 0.5f);
    std::vector<float> in[4], out[4];
    for (int b = 0; b < 4; ++b) {
        in[b] = uniformNoise(128, 40 + b);
        out[b] = in[b];
        u.process(out[b].data(), 128);
    }
    // Block 0: the low-pass, gliding open, fades to the dry input over its last 64 samples.
    double filtered = 0.0;
    for (int i = 0; i < 64; ++i)
        filtered += std::fabs(out[0][i] - in[0][i]);
    // This shows that the first half really is filtered; the bounds on the fade below would also
    // hold for a block that was simply dry.
    EXPECT_GT(filtered / 64.0, 0.05);
    for (int j = 0; j < 64; ++j) {
        // |out - dry| = (1 - j/64) |filtered - dry|, and the filtered output stays within 4.
        EXPECT_LE(std::fabs(out[0][64 + j] - in[0][64 + j]), (1.0f - j / 64.0f) * 5.0f + 1e-6f);
    }
    // The last sample has j = 63, which leaves a filtered share of 1/64.
    EXPECT_LE(std::fabs(out[0][127] - in[0][127]), 5.0f / 64.0f);
    // Block 1 is dry.
    EXPECT_EQ(out[1], in[1]);
    // Block 2: the high-pass from clear states, fading in from the dry input;
    // exactly what a unit switched on at 0.5 plays in its fade-in block.
    EXPECT_EQ(out[2][0], in[2][0]);
    BipolarFilterUnit fresh;
    fresh.setSampleRate(44100.0f);
    fresh.setParameter(0, 0.5f);
    fresh.setParameter(1, 0.2f);
    std::vector<float> a = in[0], b = in[1], c = in[2];
    fresh.process(a.data(), 128);
    fresh.process(b.data(), 128);
    // A unit starting from bypass also has a dry second block, so its third block is the fade-in
    // and lines up with block 2 above.
    EXPECT_EQ(b, in[1]);
    fresh.process(c.data(), 128);
    EXPECT_EQ(c, out[2]);
    EXPECT_EQ(u.mode, 2);
    // The fade-in blends from the dry input to the high-pass over the first 64
    // samples; the high-pass alone is a unit already on that side, from clear states.
    BipolarFilterUnit highPass;
    highPass.setSampleRate(44100.0f);
    highPass.setParameter(0, 0.5f);
    highPass.setParameter(1, 0.2f);
    // Setting mode and current by hand puts the unit on the high-pass side with nothing to glide
    // or fade, so it filters from its first sample with states still clear.
    highPass.mode = 2;
    highPass.current = 0.5f;
    std::vector<float> h = in[2];
    highPass.process(h.data(), 128);
    for (int j = 0; j < 128; ++j) {
        // The weight starts at 0, which makes the first sample purely dry, and reaches 1 at sample
        // 64.
        const float w = j < 64 ? static_cast<float>(j) / 64.0f : 1.0f;
        const float expected = j < 64 ? w * h[j] + (1.0f - w) * in[2][j] : h[j];
        ASSERT_FLOAT_EQ(out[2][j], expected) << j;
    }
    // Block 3 is the plain high-pass.
    double highPassed = 0.0;
    for (int i = 0; i < 128; ++i)
        highPassed += std::fabs(out[3][i] - in[3][i]);
    EXPECT_GT(highPassed / 128.0, 0.05);
}

namespace {

// What a unit in the state of `before` plays while its coefficients glide from
// its current knob towards `target`: designed before sample 0 and then before
// samples 1, P + 1, 2P + 1, ..., each run being a settled unit at that value.
std::vector<float> glideReference(const BipolarFilterUnit& before, const std::vector<float>& x, float target,
                                  int period) {
    // The copy takes over the filter states, and the unit under test is not disturbed.
    BipolarFilterUnit r = before;
    const int n = static_cast<int>(x.size());
    // For 128 samples, a period of 16 and a move from -0.5 to -0.3, this is 8 steps of 0.025.
    const float step = (target - r.current) / (static_cast<float>(n) / static_cast<float>(period));
    float at = r.current;
    std::vector<float> y = x;
    auto run = [&](int from, int to) {
        // With knob equal to current there is nothing to glide, so each call designs for this one
        // value, while the states carry on from run to run.
        r.knob = r.current = at;
        r.process(y.data() + from, to - from);
        at += step;
    };
    // The start value plays for one sample only. The 8 runs that follow in the example begin at
    // samples 1, 17, ..., 113, and the last of them, 15 samples long, plays the target.
    run(0, 1);
    for (int from = 1; from < n; from += period)
        run(from, std::min(from + period, n));
    return y;
}

} // namespace

TEST(BipolarFilterUnit, GlideRedesignsEvery16SamplesWithinASide) {
    BipolarFilterUnit u;
    settle(u, 44100.0f, -0.5f, 0.3f);
    const std::vector<float> x = uniformNoise(128, 70);
    // The reference has to be taken before u processes the block, since it starts from the states
    // u has now.
    const std::vector<float> expected = glideReference(u, x, -0.3f, 16);
    u.setParameter(0, -0.3f);
    std::vector<float> y = x;
    u.process(y.data(), 128);
    for (int i = 0; i < 128; ++i)
        ASSERT_FLOAT_EQ(y[i], expected[i]) << i;
    // The glide ends on the knob value exactly, not on a sum of steps that carries rounding.
    EXPECT_EQ(u.current, -0.3f);
    // Settled, the next block designs once and is the plain filter.
    const std::vector<float> x2 = uniformNoise(128, 71);
    const std::vector<float> settled = glideReference(u, x2, -0.3f, 16);
    y = x2;
    u.process(y.data(), 128);
    // Target and current are equal here, so the reference step is 0 and the comparison can be
    // exact.
    EXPECT_EQ(y, settled);
}

TEST(BipolarFilterUnit, SideChangeGlidesEvery8SamplesTowardsTheCentreAndFadesOut) {
    BipolarFilterUnit u;
    settle(u, 44100.0f, -0.5f, 0.2f);
    const std::vector<float> x = uniformNoise(128, 72);
    // The low-pass glides towards -0.01 with designs every 8 samples; the last
    // 64 samples blend from it to the dry input.
    std::vector<float> expected = glideReference(u, x, -0.01f, 8);
    // The glide from -0.5 to -0.01 takes 16 steps of 0.030625 over the whole block, so the
    // coefficients still move while the output fades.
    for (int j = 0; j < 64; ++j) {
        const float w = static_cast<float>(j) / 64.0f;
        expected[64 + j] = w * x[64 + j] + (1.0f - w) * expected[64 + j];
    }
    u.setParameter(0, 0.5f);
    std::vector<float> y = x;
    u.process(y.data(), 128);
    for (int i = 0; i < 128; ++i)
        ASSERT_FLOAT_EQ(y[i], expected[i]) << i;
    // The unit is still on the low-pass side after the fade-out; the change of filter is left to
    // the following blocks.
    EXPECT_TRUE(u.restartPending);
    EXPECT_EQ(u.mode, 1);
}

TEST(BipolarFilterUnit, FullLowKnobIsAbout110HzAtAnyRate) {
    // 110.25 is 0.005 * 22050, where 0.005 is the first cutoff table entry. Were the cutoff a
    // fixed fraction of the rate, it would move to 120 Hz at 48000.
    for (float rate : {44100.0f, 48000.0f}) {
        const std::vector<float> h = impulseResponse(rate, -1.0f, 0.0f);
        // q = 1 gives the cookbook Q of 0.5: the corner sits 6 dB down.
        EXPECT_NEAR(measuredMagnitude(h, 110.25, rate), 0.5, 0.01) << rate;
        EXPECT_NEAR(measuredMagnitude(h, 20.0, rate), 1.0, 0.05) << rate;
        EXPECT_LT(measuredMagnitude(h, 1000.0, rate), 0.02) << rate;
    }
}

TEST(BipolarFilterUnit, StateStaysWithinTheClipCeiling) {
    for (float resonance : {0.0f, 0.5f, 1.0f}) {
        for (float knob : {-1.0f, -0.6f, -0.2f, 0.05f, 0.5f, 1.0f}) {
            BipolarFilterUnit u;
            settle(u, 44100.0f, knob, resonance);
            // A loud square near the cutoff drives the resonance hard.
            float peak = 0.0f;
            for (int i = 0; i < 20000; ++i) {
                // The sign flips every 40 samples, so the square has a period of 80 samples, about
                // 551 Hz at 44100.
                float x = ((i / 40) % 2) ? 20.0f : -20.0f;
                // One-sample calls let the state be read after each sample, so a short peak inside
                // a longer block cannot be missed.
                u.process(&x, 1);
                peak = std::max(peak, std::fabs(u.y1));
            }
            EXPECT_LE(peak, 5.0f) << knob << " " << resonance;
        }
    }
}

TEST(BipolarFilterUnit, UnsetRateIs44100) {
    BipolarFilterUnit plain, set;
    set.setSampleRate(44100.0f);
    for (BipolarFilterUnit* u : {&plain, &set}) {
        // The parameters are set after the rate, which would otherwise clear them on one of the
        // two units.
        u->setParameter(0, -0.4f);
        u->setParameter(1, 0.3f);
    }
    // Six blocks cover the start, the fade-in and the steady filter.
    for (int b = 0; b < 6; ++b) {
        std::vector<float> x = uniformNoise(128, 60 + b), y = x;
        plain.process(x.data(), 128);
        set.process(y.data(), 128);
        EXPECT_EQ(x, y);
    }
}

TEST(BipolarFilterUnit, ProcessDoesNotAllocate) {
    BipolarFilterUnit u;
    u.setSampleRate(44100.0f);
    u.setParameter(0, -0.3f);
    std::vector<float> x = uniformNoise(128 * 8, 9);
    // The counter is created after the input vector, whose own allocation must not be counted.
    AllocationCounter counter;
    for (int b = 0; b < 4; ++b)
        u.process(x.data() + 128 * b, 128);
    // Crossing to the other side sends the last four blocks through the fade-out, the dry block,
    // the fade-in and the plain high-pass.
    u.setParameter(0, 0.6f);
    for (int b = 4; b < 8; ++b)
        u.process(x.data() + 128 * b, 128);
    EXPECT_EQ(counter.count(), 0u);
}

TEST(BipolarFilterUnit, ResponsesMatchTheCookbookDesigns) {
    if (!tonemeasure::haveScientificPython())
        GTEST_SKIP() << "python3-scipy is not installed";
    const std::vector<double> probes = {30, 110, 400, 1000, 3000, 6000, 12000, 18000};
    struct Case {
        float rate, knob, resonance;
    } cases[] = {{44100, -1.0f, 0.0f}, {44100, -0.5f, 0.5f}, {48000, -0.1f, 1.0f},
                 {44100, 0.2f, 0.0f}, {48000, 0.7f, 0.5f}, {44100, 1.0f, 1.0f}};
    for (const Case& c : cases) {
        std::ostringstream command;
        command << systemPython() << " '" << sourcePath("tools/fixtures/bipolar_reference.py") << "' " << c.rate
                << ' ' << c.knob << ' ' << c.resonance;
        // The script answers with one gain per probe in the order given, so the loop that reads
        // them must go through the probes in the same order.
        for (double f : probes)
            command << ' ' << f;
        std::string output;
        ASSERT_EQ(runCommand(command.str(), &output), 0);
        std::istringstream lines(output);
        const std::vector<float> h = impulseResponse(c.rate, c.knob, c.resonance);
        for (double f : probes) {
            double expected = 0.0;
            ASSERT_TRUE(lines >> expected);
            const double measured = measuredMagnitude(h, f, c.rate);
            // At a gain of 1 this allows 0.004. Deep in the stop band the absolute part, 0.002,
            // dominates, where a purely relative limit would be too tight.
            EXPECT_NEAR(measured, expected, 2e-3 + 2e-3 * expected)
                << c.rate << " " << c.knob << " " << c.resonance << " at " << f;
        }
    }
}

TEST(BipolarFilterUnit, SoxSweepEdgesMatchTheDesign) {
    if (!haveTool("sox") || !tonemeasure::haveScientificPython())
        GTEST_SKIP() << "sox or python3-numpy is not installed";
    const std::string dir = makeTempDir("bipolar");
    const std::vector<float> sweep = tonemeasure::soxSweep(dir, 44100, 8.0, 20, 20000, 0.5);
    ASSERT_EQ(sweep.size(), 44100u * 8u);
    for (float knob : {-0.4f, 0.6f}) {
        // Called without probe frequencies, the script's first number is the edge frequency of the
        // design.
        std::ostringstream command;
        command << systemPython() << " '" << sourcePath("tools/fixtures/bipolar_reference.py") << "' 44100 " << knob
                << " 0";
        std::string output;
        ASSERT_EQ(runCommand(command.str(), &output), 0);
        double designedEdge = 0.0;
        std::istringstream(output) >> designedEdge;
        BipolarFilterUnit u;
        settle(u, 44100.0f, knob, 0.0f);
        std::vector<float> y = sweep;
        processBlocks(u, y, 128);
        const double edge = tonemeasure::sweepEdge(dir, sweep, y, 44100, 20, 20000, 1, knob > 0.0f);
        // For an edge at 1000 Hz the allowance is 30 + 60 = 90 Hz.
        EXPECT_NEAR(edge, designedEdge, 0.03 * designedEdge + 60.0) << knob;
    }
}
