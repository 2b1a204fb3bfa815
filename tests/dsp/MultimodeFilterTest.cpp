/*
 * Checks a filter kernel that runs two channels through two cells each, in a cascade, in parallel
 * or as a single doubled cell depending on the model. KernelRun holds the audio in blocks of 64
 * samples with one control word per block and channel; the word's bytes index the cutoff and
 * damping halves of a shared table. The vector path, the scalar path and a plain reference cell
 * must agree exactly, including across several calls. The frequency response is measured by Python
 * scripts, with a sox sweep for the notch, and those tests are skipped when the tools are missing.
 * A new filter starts with a reset pending, which its first process call applies.
 */
#include "CutoffTable.h"
#include "MultimodeFilter.h"
#include "TestSupport.h"
#include "ToneMeasure.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>
#include <sstream>
#include <vector>

using brastel::test::AllocationCounter;
using brastel::test::haveTool;
using brastel::test::makeTempDir;
using brastel::test::runCommand;
using brastel::test::sourcePath;
using brastel::test::systemPython;
using brastel::test::writeFileBytes;

namespace {

// From the lowest byte up: cutoff and damping of the first cell, then of the second. Nothing is
// masked, so each argument must be 0 to 255 or it spills into its neighbour. For example,
// word(128, 255, 200, 10) is 0x0AC8FF80.
uint32_t word(int cutA, int dampA, int cutB, int dampB) {
    return uint32_t(cutA) | uint32_t(dampA) << 8 | uint32_t(cutB) << 16 | uint32_t(dampB) << 24;
}

const CutoffTable& table44100() {
    // Built once on first use and kept to the end of the program, so the address handed to the
    // filters stays valid.
    static CutoffTable t = [] {
        CutoffTable c;
        c.setSampleRate(44100.0f);
        return c;
    }();
    return t;
}

// Two channels of input and output for a number of 64-sample blocks.
struct KernelRun {
    std::vector<float> inL, inR, outL, outR;
    std::vector<uint32_t> wordsL, wordsR;
    // The fill value marks the outputs, so a test can tell samples the kernel wrote from those it
    // left alone.
    explicit KernelRun(int blocks, float outFill = 0.0f)
        : inL(64 * blocks), inR(64 * blocks), outL(64 * blocks, outFill), outR(64 * blocks, outFill),
          wordsL(blocks), wordsR(blocks) {}
    // The channel argument is a bit mask: 1 is left, 2 is right, 3 is both. The block count comes
    // from wordsL, so wordsR must have the same length. Buffers go in as input and output of the
    // left channel, then of the right.
    void process(MultimodeFilter& f, int channels, int model, bool scalar = false) {
        float* const buffers[4] = {inL.data(), outL.data(), inR.data(), outR.data()};
        const uint32_t* const words[2] = {wordsL.data(), wordsR.data()};
        if (scalar)
            f.processScalar(buffers, words, channels, int(wordsL.size()), model);
        else
            f.process(buffers, words, channels, int(wordsL.size()), model);
    }
};

void fillNoise(std::vector<float>& x, unsigned seed, float amplitude) {
    x = tonemeasure::uniformNoise(int(x.size()), seed, amplitude);
}

// The cell equations written out for one lane, sample by sample.
struct ReferenceCell {
    // L and B are the integrators with a bias of 0.528 * scale included, so at rest the low and
    // band taps taken from them are 0. The scale stretches every limit and suits the second cell
    // of a cascade, whose input is already the sum of two sub-steps.
    float L, B, b = 0, e = 0, f = 0, q = 0, scale;
    explicit ReferenceCell(float s) : L(0.528f * s), B(0.528f * s), scale(s) {}
    static float clampf(float v, float lo, float hi) {
        // A NaN fails the first comparison and comes out as lo.
        v = v > lo ? v : lo;
        return v < hi ? v : hi;
    }
    // Answers {low, band, high} taps of one sub-step.
    void step(float x, float taps[3]) {
        const float s = e + b;
        // Zero while s stays within 0.28 * scale, beyond that 0.182 of the excess: at scale 1, an
        // s of 0.38 gives 0.0182.
        const float k = 0.182f * (s - clampf(s, -0.28f * scale, 0.28f * scale));
        // L moves with the band value of the previous sub-step, while B below already uses the
        // high value of this one. Swapping the updates, or regrouping the sums, would break the
        // bit-exact match with the kernel.
        L = clampf(L + f * b, -1.77376f * scale, 1.77376f * scale);
        // The low tap has uneven limits: at scale 1 it reaches 1.77376 - 0.528 = 1.24576 upwards
        // and -1.8182 downwards.
        const float l = std::max(L - 0.528f * scale, -1.8182f * scale);
        const float h = x - (q * (b - 1.25f * k) + k) - l;
        const float hc = clampf(h, -1.72876f * scale, 1.72876f * scale);
        // What the clamp cut off the high value is carried into s of the next sub-step; without
        // clipping it is 0.
        e = h - hc;
        B = clampf(B + f * hc, -1.77376f * scale, 1.77376f * scale);
        b = std::max(B - 0.528f * scale, -1.72332f * scale);
        taps[0] = l;
        taps[1] = b;
        taps[2] = hc;
    }
    // Two sub-steps; the chosen tap summed.
    float sample(float x, int tap) {
        // Both sub-steps see the same input, so a steady signal leaves the low tap at twice its
        // level.
        float t1[3], t2[3];
        step(x, t1);
        step(x, t2);
        return t1[tap] + t2[tap];
    }
};

// One channel of a model through reference cells (cascade, parallel or single).
std::vector<float> referenceChannel(const std::vector<float>& x, const std::vector<uint32_t>& words, int model) {
    // One row per model gives the taps of the first and second cell: 0 low, 1 band, 2 high. Model
    // 1 is a high-pass followed by a low-pass, and model 7 adds low and high to make a notch. Row
    // 9 is a filler, as that model produces no output.
    static const int taps[16][2] = {{0, 0}, {2, 0}, {2, 2}, {0, 0}, {1, 1}, {2, 2}, {0, 1}, {0, 2},
                                    {1, 2}, {0, 0}, {0, 0}, {1, 1}, {2, 2}, {1, 0}, {2, 0}, {2, 1}};
    const bool cascade = model <= 2;
    ReferenceCell a(1.0f), b(cascade ? 2.0f : 1.0f);
    const float* t = table44100().values;
    std::vector<float> y(x.size());
    for (size_t j = 0; j < words.size(); ++j) {
        const uint32_t w = words[j];
        // 0.015625 is 1/64: each coefficient moves in equal steps from where it stands to the
        // table value named by the word, arriving at the end of the block. Cutoffs take table
        // entries 0 to 255, dampings 256 to 511.
        const float dfa = (t[w & 255] - a.f) * 0.015625f, dqa = (t[256 + ((w >> 8) & 255)] - a.q) * 0.015625f;
        const float dfb = (t[(w >> 16) & 255] - b.f) * 0.015625f, dqb = (t[256 + (w >> 24)] - b.q) * 0.015625f;
        for (int n = 0; n < 64; ++n) {
            const size_t i = j * 64 + n;
            // The step comes before the sample, so the first sample of a block already uses 1/64
            // of the change.
            a.f += dfa;
            a.q += dqa;
            b.f += dfb;
            b.q += dqb;
            const float ya = a.sample(x[i], taps[model][0]);
            if (cascade)
                y[i] = b.sample(ya, taps[model][1]);
            else if (model >= 10 && model <= 12)
                y[i] = ya + ya;
            else
                y[i] = ya + b.sample(x[i], taps[model][1]);
        }
    }
    return y;
}

MultimodeFilter makeFilter() {
    MultimodeFilter f;
    f.setCutoffTable(&table44100());
    return f;
}

// The kernel's impulse response for a model and one constant word (the input
// rate is twice the host rate the table was filled for).
std::vector<float> impulseResponse(int model, uint32_t w, float amplitude, int blocks = 32) {
    MultimodeFilter f = makeFilter();
    // The coefficients finish their ramp within the warm-up, so the impulse meets a filter with
    // constant settings.
    KernelRun warm(2);
    std::fill(warm.wordsL.begin(), warm.wordsL.end(), w);
    warm.wordsR = warm.wordsL;
    warm.process(f, 3, model);
    // The same kernel state with and without the impulse: the difference leaves
    // out the drift that rounding around the integrators' bias adds.
    MultimodeFilter g = f;
    KernelRun r(blocks), quiet(blocks);
    std::fill(r.wordsL.begin(), r.wordsL.end(), w);
    r.wordsR = r.wordsL;
    quiet.wordsL = quiet.wordsR = r.wordsL;
    r.inL[0] = amplitude;
    r.process(f, 3, model);
    quiet.process(g, 3, model);
    for (size_t i = 0; i < r.outL.size(); ++i)
        r.outL[i] -= quiet.outL[i];
    return r.outL;
}

std::vector<double> spectrumDb(const std::vector<float>& h, double rate, double amplitude,
                               const std::vector<double>& freqs) {
    const std::string path = makeTempDir("kernel") + "/impulse.raw";
    writeFileBytes(path, std::string(reinterpret_cast<const char*>(h.data()), h.size() * sizeof(float)));
    std::ostringstream command;
    command << systemPython() << " '" << sourcePath("tools/fixtures/impulse_magnitudes.py") << "' '" << path << "' "
            << rate << ' ' << amplitude;
    for (double f : freqs)
        command << ' ' << f;
    std::string output;
    std::vector<double> values;
    // A failed script yields an empty list, which the caller catches by checking the number of
    // values.
    if (runCommand(command.str(), &output) != 0)
        return values;
    std::istringstream in(output);
    double v;
    while (in >> v)
        values.push_back(v);
    return values;
}

} // namespace

TEST(MultimodeFilter, LowPassModelsPassDcAtFourTimesTheInput) {
    for (int model : {0, 3, 10}) {
        MultimodeFilter f = makeFilter();
        KernelRun r(40);
        // The level is tiny so that the cells stay well inside their linear range. The factor of 4
        // is 2 * 2 in the cascade, 2 + 2 in parallel, and a doubled 2 in the single-cell model.
        std::fill(r.inL.begin(), r.inL.end(), 0.001f);
        std::fill(r.inR.begin(), r.inR.end(), 0.001f);
        std::fill(r.wordsL.begin(), r.wordsL.end(), word(128, 200, 128, 200));
        r.wordsR = r.wordsL;
        r.process(f, 3, model);
        EXPECT_NEAR(r.outL.back(), 0.004f, 2e-6f) << model;
        EXPECT_NEAR(r.outR.back(), 0.004f, 2e-6f) << model;
    }
}

TEST(MultimodeFilter, ParallelModelWithEqualCellsEqualsTheSingleModel) {
    const int pairs[][2] = {{3, 10}, {4, 11}, {5, 12}, {6, 13}, {7, 14}, {8, 15}};
    for (const auto& p : pairs) {
        KernelRun a(6), b(6);
        fillNoise(a.inL, 1, 0.5f);
        fillNoise(a.inR, 2, 0.5f);
        b.inL = a.inL;
        b.inR = a.inR;
        // Both cells get the same settings, and the cutoff index climbs from 60 to 160, so the
        // comparison also covers moving coefficients.
        for (int j = 0; j < 6; ++j)
            a.wordsL[j] = a.wordsR[j] = word(60 + 20 * j, 100, 60 + 20 * j, 100);
        b.wordsL = a.wordsL;
        b.wordsR = a.wordsR;
        MultimodeFilter fa = makeFilter(), fb = makeFilter();
        a.process(fa, 3, p[0]);
        // 3..5 against the doubled single cell; 6..8 against 13..15, which swap the cells' taps.
        b.process(fb, 3, p[1]);
        // Exact equality is fair: adding two identical cells is the same as doubling one, and
        // swapping the taps of equal cells merely swaps the terms of a sum.
        EXPECT_EQ(a.outL, b.outL) << p[0];
        EXPECT_EQ(a.outR, b.outR) << p[0];
    }
}

TEST(MultimodeFilter, VectorAndScalarPathsAgreeBitForBit) {
    for (int model = 0; model <= 16; ++model) {
        for (int channels = 0; channels <= 3; ++channels) {
            // The outputs start at 7 because some combinations write nothing, such as channel mask
            // 0 or model 16; then both paths must leave the same samples untouched.
            KernelRun v(5, 7.0f), s(5, 7.0f);
            fillNoise(v.inL, 10 + model, 1.5f);
            fillNoise(v.inR, 50 + model, 1.5f);
            s.inL = v.inL;
            s.inR = v.inR;
            std::mt19937 rng(model * 7 + channels);
            for (int j = 0; j < 5; ++j) {
                // Any 32-bit value is a valid word, since every byte is a table index.
                v.wordsL[j] = rng();
                v.wordsR[j] = rng();
            }
            s.wordsL = v.wordsL;
            s.wordsR = v.wordsR;
            MultimodeFilter fv = makeFilter(), fs = makeFilter();
            // The second call starts from the states the first one left, with no reset pending any
            // more.
            for (int call = 0; call < 2; ++call) {
                v.process(fv, channels, model);
                s.process(fs, channels, model, true);
                ASSERT_EQ(v.outL, s.outL) << model << " " << channels;
                ASSERT_EQ(v.outR, s.outR) << model << " " << channels;
            }
        }
    }
}

TEST(MultimodeFilter, ModelsMatchTheCellEquationsSampleBySample) {
    for (int model : {0, 1, 2, 3, 5, 7, 10, 11, 12, 13, 15}) {
        KernelRun r(7);
        fillNoise(r.inL, 100 + model, 1.2f);
        fillNoise(r.inR, 200 + model, 1.2f);
        for (int j = 0; j < 7; ++j) {
            // Over the seven blocks all four indexes move, two up and two down, and stay within 0
            // to 255. The right channel keeps constant settings.
            r.wordsL[j] = word(40 + 25 * j, 30 * j, 200 - 20 * j, 255 - 25 * j);
            r.wordsR[j] = word(100, 10, 150, 20);
        }
        MultimodeFilter f = makeFilter();
        r.process(f, 3, model, true);
        EXPECT_EQ(r.outL, referenceChannel(r.inL, r.wordsL, model)) << model;
        EXPECT_EQ(r.outR, referenceChannel(r.inR, r.wordsR, model)) << model;
        // The same blocks over three calls of the vector path carry the states across.
        MultimodeFilter g = makeFilter();
        std::vector<float> outL(r.outL.size()), outR(r.outR.size());
        // Each entry is a first block and a count: three blocks, one block, then the remaining
        // three.
        const int calls[3][2] = {{0, 3}, {3, 1}, {4, 3}};
        for (const auto& call : calls) {
            const int first = call[0] * 64;
            float* const buffers[4] = {r.inL.data() + first, outL.data() + first, r.inR.data() + first,
                                       outR.data() + first};
            const uint32_t* const words[2] = {r.wordsL.data() + call[0], r.wordsR.data() + call[0]};
            g.process(buffers, words, 3, call[1], model);
        }
        EXPECT_EQ(outL, r.outL) << model;
        EXPECT_EQ(outR, r.outR) << model;
    }
}

TEST(MultimodeFilter, ChannelSelectorWritesOnlyItsChannel) {
    KernelRun both(3);
    fillNoise(both.inL, 3, 0.7f);
    fillNoise(both.inR, 4, 0.7f);
    std::fill(both.wordsL.begin(), both.wordsL.end(), word(150, 100, 170, 100));
    both.wordsR = both.wordsL;
    // One cascade and one parallel model, as the two route the signal through the cells
    // differently.
    for (int model : {0, 4}) {
        KernelRun all = both, left = both, right = both;
        left.outR.assign(left.outR.size(), 5.0f);
        right.outL.assign(right.outL.size(), 5.0f);
        MultimodeFilter f3 = makeFilter(), f1 = makeFilter(), f2 = makeFilter();
        all.process(f3, 3, model);
        left.process(f1, 1, model);
        right.process(f2, 2, model);
        EXPECT_EQ(left.outL, all.outL);
        EXPECT_EQ(right.outR, all.outR);
        for (float v : left.outR)
            ASSERT_EQ(v, 5.0f);
        for (float v : right.outL)
            ASSERT_EQ(v, 5.0f);
    }
}

TEST(MultimodeFilter, ModelNineAndUnknownModelsWriteNothing) {
    // The numbers beyond the model range on both sides must be ignored like 9, leaving the fill
    // value of 3 in the output.
    for (int model : {9, 16, 40, -1}) {
        KernelRun r(2, 3.0f);
        fillNoise(r.inL, 5, 1.0f);
        MultimodeFilter f = makeFilter();
        f.requestReset(0);
        r.process(f, 3, model);
        for (float v : r.outL)
            ASSERT_EQ(v, 3.0f);
        // The pending reset was still applied.
        EXPECT_EQ(f.pendingReset, 0);
    }
}

TEST(MultimodeFilter, CutoffOpensOverTheFirstBlock) {
    MultimodeFilter f = makeFilter();
    EXPECT_EQ(f.pendingReset, 2);
    f.cutoff[0] = 0.3f; // a full reset closes the coefficients first
    KernelRun r(1);
    r.wordsL[0] = r.wordsR[0] = word(128, 255, 200, 10);
    r.process(f, 3, 3);
    const float* t = table44100().values;
    // Lane 0 belongs to the first cell and lanes 2 and 3 to the second, so these four checks cover
    // every byte of the word.
    EXPECT_NEAR(f.cutoff[0], t[128], 1e-6f);
    EXPECT_NEAR(f.cutoff[2], t[200], 1e-6f);
    EXPECT_NEAR(f.damping[0], t[256 + 255], 1e-5f);
    EXPECT_NEAR(f.damping[3], t[256 + 10], 1e-6f);
    // From zero: the first sample used 1/64 of the target.
    MultimodeFilter g = makeFilter();
    KernelRun one(1);
    one.inL[0] = 1.0f;
    one.wordsL[0] = one.wordsR[0] = word(255, 0, 255, 0);
    // The expected sample is worked out with a fresh cell whose coefficients stand at 1/64 of
    // their targets. Model 10 doubles its single cell, hence the factor of 2.
    ReferenceCell cell(1.0f);
    cell.f = t[255] * 0.015625f;
    cell.q = t[256] * 0.015625f;
    one.process(g, 3, 10);
    EXPECT_EQ(one.outL[0], 2.0f * cell.sample(1.0f, 0));
    // A reset of level 0 keeps the coefficients; the cascade rests its second stage at the doubled bias.
    g.requestReset(0);
    KernelRun again(1);
    again.wordsL[0] = again.wordsR[0] = word(255, 0, 255, 0);
    again.process(g, 3, 0);
    EXPECT_NEAR(g.cutoff[0], t[255], 1e-6f);
    MultimodeFilter h = makeFilter();
    h.requestReset(0);
    KernelRun silent(1);
    silent.wordsL[0] = silent.wordsR[0] = word(0, 255, 0, 255);
    float* const buffers[4] = {silent.inL.data(), silent.outL.data(), silent.inR.data(), silent.outR.data()};
    const uint32_t* const words[2] = {silent.wordsL.data(), silent.wordsR.data()};
    // Model 9 applies the reset but runs no samples, so the resting value can be read back
    // exactly.
    h.process(buffers, words, 3, 1, 9);
    EXPECT_EQ(h.lowIntegrator[2], 0.528f);
    h.requestReset(0);
    h.process(buffers, words, 3, 1, 1);
    // Twice 0.528, the bias for the second cell of a cascade. A block has run since the reset, so
    // a small drift is allowed.
    EXPECT_NEAR(h.lowIntegrator[2], 1.056f, 1e-3f);
}

TEST(MultimodeFilter, BoundedForHugeInputsAndLongRinging) {
    MultimodeFilter f = makeFilter();
    KernelRun r(50);
    fillNoise(r.inL, 8, 1000.0f);
    std::fill(r.wordsL.begin(), r.wordsL.end(), word(200, 0, 30, 0));
    r.wordsR = r.wordsL;
    r.process(f, 3, 0);
    for (int l = 0; l < 4; ++l) {
        // 3.54752 is 2 * 1.77376, the integrator limit of the second cell in a cascade. It is used
        // for all four lanes, although the first cells have half that limit.
        EXPECT_LE(std::fabs(f.lowIntegrator[l]), 3.54752f);
        EXPECT_LE(std::fabs(f.bandIntegrator[l]), 3.54752f);
    }
    for (float v : r.outL)
        ASSERT_TRUE(std::isfinite(v));
}

TEST(MultimodeFilter, ProcessDoesNotAllocate) {
    MultimodeFilter f = makeFilter();
    KernelRun r(4);
    fillNoise(r.inL, 9, 0.5f);
    // Counting starts after the filter and buffers exist, since building them allocates.
    AllocationCounter counter;
    r.process(f, 3, 0);
    r.process(f, 3, 7);
    EXPECT_EQ(counter.count(), 0u);
}

// |H| of the analog cell with the kernel's cutoff and damping: tap 0 low, 1 band, 2 high.
double analogCell(int tap, double f, double f0, double d) {
    // At the cutoff the first term vanishes, so the band tap passes 1 for any damping and the low
    // and high taps pass 1 / d. With d at 3.0 that is about -9.5 dB.
    const double den = std::hypot(f0 * f0 - f * f, f * f0 * d);
    return (tap == 0 ? f0 * f0 : tap == 1 ? f * f0 * d : f * f) / den;
}

TEST(MultimodeFilter, ImpulseResponseSlopes) {
    if (!tonemeasure::haveScientificPython())
        GTEST_SKIP() << "python3-numpy is not installed";
    // The kernel's input runs at twice the host rate of the table; the cells
    // sit at 1454.2 Hz with the heaviest damping, 3.0.
    const double rate = 88200.0, f0 = 1454.2, d = 3.0;
    const uint32_t w = word(128, 255, 128, 255);
    struct Case {
        int model;
        int tapA, tapB; // tapB -1: one cell; cascades multiply
        bool cascade;
    } cases[] = {{3, 0, -1, false}, {5, 2, -1, false}, {4, 1, -1, false},
                 {0, 0, 0, true},   {2, 2, 2, true},   {1, 2, 0, true}};
    // One octave well below the cutoff and one well above it.
    const std::vector<double> freqs = {200, 400, 6000, 12000};
    for (const Case& c : cases) {
        // A full-scale impulse stays inside the cells' linear range and far above their rounding.
        const std::vector<float> h = impulseResponse(c.model, w, 1.0f);
        const std::vector<double> db = spectrumDb(h, rate, 1.0, freqs);
        ASSERT_EQ(db.size(), 4u);
        auto analogDb = [&](double f) {
            double g = analogCell(c.tapA, f, f0, d);
            if (c.cascade)
                g *= analogCell(c.tapB, f, f0, d);
            return 20.0 * std::log10(g);
        };
        // Octave slopes below and above the cutoff: 12 dB per cell and side for
        // low- and high-pass, 6 for band-pass, approached as the analog cell does.
        const double low = db[1] - db[0], high = db[2] - db[3];
        // The target is the analog slope and not the ideal one, because heavy damping bends the
        // curve early: a single low-pass cell already loses about 1.3 dB from 200 to 400 Hz.
        EXPECT_NEAR(low, analogDb(400) - analogDb(200), 1.5) << c.model;
        EXPECT_NEAR(high, analogDb(6000) - analogDb(12000), 1.5) << c.model;
        std::printf("model %d: %.1f dB per octave below, %.1f above\n", c.model, low, high);
    }
}

TEST(MultimodeFilter, SoxSweepFindsTheModelSevenNotch) {
    if (!haveTool("sox") || !tonemeasure::haveScientificPython())
        GTEST_SKIP() << "sox or python3-numpy is not installed";
    // Fed as the synth filter feeds it: each host sample twice. What is left at
    // the notch is mostly the image of that repetition near the host rate.
    const std::string dir = makeTempDir("notch");
    const std::vector<float> sweep = tonemeasure::soxSweep(dir, 44100, 8.0, 200, 5000, 0.05);
    // A block takes 32 host samples, each sent twice. The division drops an incomplete last block,
    // which keeps the loop below inside the sweep.
    const int blocks = int(2 * sweep.size() / 64);
    KernelRun r(blocks);
    for (int i = 0; i < 32 * blocks; ++i)
        r.inL[2 * i] = r.inL[2 * i + 1] = sweep[i];
    std::fill(r.wordsL.begin(), r.wordsL.end(), word(128, 255, 128, 255));
    r.wordsR = r.wordsL;
    MultimodeFilter f = makeFilter();
    r.process(f, 3, 7);
    // The parallel sum of two cells' two sub-steps passes four times the input.
    std::vector<float> y = r.outL;
    for (float& v : y)
        v *= 0.25f;
    const std::string in = dir + "/notch_in.raw", out = dir + "/notch_out.raw";
    writeFileBytes(in, std::string(reinterpret_cast<const char*>(r.inL.data()), r.inL.size() * 4));
    writeFileBytes(out, std::string(reinterpret_cast<const char*>(y.data()), y.size() * 4));
    std::string output;
    ASSERT_EQ(runCommand(systemPython() + " '" + sourcePath("tools/fixtures/sweep_edge.py") + "' '" + in + "' '" +
                             out + "' 88200 200 5000 1 notch",
                         &output),
              0);
    // The script prints the frequency of the minimum first, then its level in dB.
    double freq = 0, depth = 0;
    std::istringstream(output) >> freq >> depth;
    EXPECT_NEAR(freq, 1454.0, 100.0);
    EXPECT_LT(depth, -22.0);
    // A steady sine at the cutoff leaves about 26 dB below its level.
    KernelRun tone(200);
    for (int i = 0; i < 32 * 200; ++i)
        tone.inL[2 * i] = tone.inL[2 * i + 1] = 0.05f * float(std::sin(2.0 * M_PI * 1454.2 * i / 44100.0));
    std::fill(tone.wordsL.begin(), tone.wordsL.end(), word(128, 255, 128, 255));
    tone.wordsR = tone.wordsL;
    MultimodeFilter g = makeFilter();
    tone.process(g, 3, 7);
    // The second half alone is measured, when the onset has died away. 0.0625 is 0.25 squared,
    // which takes the gain of 4 out of a power.
    double in2 = 0.0, out2 = 0.0;
    for (size_t i = tone.inL.size() / 2; i < tone.inL.size(); ++i) {
        in2 += double(tone.inL[i]) * tone.inL[i];
        out2 += 0.0625 * double(tone.outL[i]) * tone.outL[i];
    }
    const double steady = 10.0 * std::log10(out2 / in2);
    std::printf("model 7 notch: sweep minimum %.1f dB at %.1f Hz, steady sine at 1454.2 Hz %.1f dB\n", depth, freq,
                steady);
    EXPECT_NEAR(steady, -28.0, 4.0);
}
