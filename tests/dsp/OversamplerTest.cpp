/*
 * Checks half-band and interpolating rate changers and the Oversampler built on them. Blocks of 32
 * samples go up by 2 or 4, may pass a WaveShaper at the high rate, and come back down to 32.
 * Constants, ramps and marked samples pin down gain and delay, combined operations are compared
 * with their single stages, and two tests measure response and aliasing with outside tools,
 * skipping themselves where those are absent. The half-band filters keep state between calls, so
 * tests feed many blocks before reading settled values, and reference stages need their own states
 * fed in the same order.
 */
#include "Oversampler.h"
#include "SignalBlock.h"
#include "TestSupport.h"
#include "ToneMeasure.h"
#include "WaveShaper.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

using brastel::test::haveTool;
using brastel::test::makeTempDir;
using brastel::test::readFileBytes;
using brastel::test::runCommand;
using brastel::test::sourcePath;
using brastel::test::systemPython;
using brastel::test::writeFileBytes;

using tonemeasure::fitAmplitudes;
using tonemeasure::haveScientificPython;

namespace {

// Runs 32-sample blocks through the 2x or 4x path of an Oversampler with an
// optional shaper at the high rate.
void oversampleBlock(Oversampler& os, float* block, const WaveShaper* shaper)
{
    // At factor 4 the 32 samples become 128 and return through a middle rate of 64; any other
    // factor takes the 2x path. The block is both source and destination, which works because the
    // buffer high holds the signal in between.
    if (os.factor == 4) {
        float high[128];
        os.upsample4x(high, block);
        if (shaper)
            shaper->process(high, 128);
        os.downsample64(block, high);
    } else {
        float high[64];
        Upsampler2x::process(os.up1, high, block, 32);
        if (shaper)
            shaper->process(high, 64);
        os.downsample(block, high);
    }
}

} // namespace

TEST(Oversampler, DcSettlesToOneThroughEveryRateChanger)
{
    HalfbandState up, down, light, low;
    SteepHalfbandState steep;
    float in[64], out[128];
    for (float& v : in)
        v = 1.0f;
    // The states start at zero, so the first outputs are a transient. Each pass overwrites out,
    // and after 40 passes, 1280 input samples, only the settled block is left to check.
    for (int b = 0; b < 40; ++b) {
        Upsampler2x::process(up, out, in, 32);
        Upsampler2xLight::process(light, out + 64, in, 32);
    }
    for (int i = 0; i < 64; ++i) {
        EXPECT_NEAR(out[i], 1.0f, 1e-5f) << i;
        EXPECT_NEAR(out[64 + i], 1.0f, 1e-5f) << i;
    }
    for (int b = 0; b < 40; ++b)
        Upsampler2xSteep::process(steep, out, in, 32);
    for (int i = 0; i < 64; ++i)
        EXPECT_NEAR(out[i], 1.0f, 1e-5f);
    // For the decimators the count is of outputs: 32 of them use up all 64 inputs. The light state
    // carries on from its use in the upsampler above, so it has to settle again in its new role.
    for (int b = 0; b < 40; ++b) {
        Downsampler2x::process(down, out, in, 32);
        Downsampler2xLow::process(low, out + 32, in, 32);
        Downsampler2xLight::process(light, out + 64, in, 32);
    }
    for (int i = 0; i < 96; ++i)
        EXPECT_NEAR(out[i], 1.0f, 1e-5f) << i;
}

TEST(Oversampler, DcInGivesOneOutInBothModes)
{
    for (int factor : {2, 4}) {
        Oversampler os;
        os.factor = factor;
        os.reset();
        SignalBlock block;
        for (int b = 0; b < 40; ++b) {
            // Refilled on every pass because the previous result was written over the input.
            blockFill(block, 1);
            oversampleBlock(os, block.data, nullptr);
        }
        for (int i = 0; i < 32; ++i)
            EXPECT_NEAR(block.data[i], 1.0f, 1e-5f) << factor;
    }
}

TEST(Oversampler, HistoryShiftsMatchTheLatency)
{
    struct Case { int factor, latency; } cases[] = {{4, 4}, {2, 3}};
    for (const Case& c : cases) {
        Oversampler os;
        os.factor = c.factor;
        os.reset();
        EXPECT_EQ(os.latency(), c.latency);
        SignalBlock block;
        block.data[0] = 1.0f;
        // The last sample is pushed out of this block and must reappear in the next one: at index
        // 31 + 4 - 32 = 3 for 4x, and at index 2 for 2x.
        block.data[31] = 2.0f;
        os.shiftHistoryOut(block);
        for (int i = 0; i < 32; ++i)
            EXPECT_FLOAT_EQ(block.data[i], i == c.latency ? 1.0f : 0.0f) << c.factor << " " << i;
        SignalBlock next;
        os.shiftHistoryOut(next);
        EXPECT_FLOAT_EQ(next.data[c.latency - 1], 2.0f);

        // shiftHistoryIn: the kept history, then the block shifted.
        Oversampler in;
        in.factor = c.factor;
        in.reset();
        SignalBlock src, dst;
        for (int i = 0; i < 32; ++i)
            src.data[i] = static_cast<float>(i + 1);
        // These values are planted to show two things: the call clears them, and they do not leak
        // into the output, whose first samples are the kept history, still zero at this point.
        in.up1.s[0] = 5.0f;
        in.ring[2] = 5.0f;
        in.shiftHistoryIn(dst, src);
        for (int i = 0; i < 32; ++i)
            EXPECT_FLOAT_EQ(dst.data[i], i < c.latency ? 0.0f : static_cast<float>(i - c.latency + 1));
        EXPECT_FLOAT_EQ(in.up1.s[0], 0.0f);
        EXPECT_FLOAT_EQ(in.ring[2], 0.0f);
        // Now the history holds the end of the first block, so at 4x the output starts with 29,
        // 30, 31, 32.
        in.shiftHistoryIn(dst, src);
        for (int i = 0; i < c.latency; ++i)
            EXPECT_FLOAT_EQ(dst.data[i], static_cast<float>(32 - c.latency + i + 1));
        // In place as well.
        in.shiftHistoryIn(src, src);
        // With source and destination the same, the end of the block has to be saved before the
        // shift overwrites it. At 4x src[0] becomes 29 and the old first sample moves to index 4.
        EXPECT_FLOAT_EQ(src.data[c.latency], 1.0f);
        EXPECT_FLOAT_EQ(src.data[0], static_cast<float>(32 - c.latency + 1));
    }
}

TEST(Oversampler, DownsampleFormsUseTheirStages)
{
    Oversampler a, b;
    float in[128], outA[32], outB[32];
    for (int i = 0; i < 128; ++i)
        in[i] = std::sin(0.01f * static_cast<float>(i));
    // 32 to 16 continues the same decimator as 64 to 32.
    a.downsample(outA, in);
    // The two halves must go through the same object in this order, because the second continues
    // from the state the first left behind.
    b.downsample32(outB, in);
    b.downsample32(outB + 16, in + 32);
    for (int i = 0; i < 32; ++i)
        EXPECT_FLOAT_EQ(outA[i], outB[i]);
    // The two-stage form equals the low set followed by the standard set.
    Oversampler c;
    HalfbandState low, standard;
    float mid[64], ref[32];
    c.downsample64(outA, in);
    // 128 samples become 64 and then 32. Swapping the two coefficient sets would change the
    // result, so this fixes which set runs at which rate.
    Downsampler2xLow::process(low, mid, in, 64);
    Downsampler2x::process(standard, ref, mid, 32);
    for (int i = 0; i < 32; ++i)
        EXPECT_FLOAT_EQ(outA[i], ref[i]);
}

// The 4x stages run interleaved, sample by sample: every output, the
// intermediate samples and the states are those of the stages run in turn,
// bit for bit, across blocks, through loud input and abnormal states.
TEST(Oversampler, FourTimesStagesInterleavedEqualTheStagesInTurn)
{
    Oversampler fused;
    fused.factor = 4;
    // One state for each stage, so that the reference goes through the same history as the
    // interleaved version.
    HalfbandState up1, up2, down1, down2;
    float upMid[64], downMid[64];
    for (int block = 0; block < 200; ++block) {
        // The phase runs on across blocks, so the sine has no jumps of its own. Blocks 4, 13, 22
        // and so on are at 3e4 instead of 0.8, which takes the states from quiet to loud and back.
        float in[32], high[128], refHigh[128], out[32], refOut[32];
        for (int i = 0; i < 32; ++i)
            in[i] = std::sin(0.37f * float(block * 32 + i)) * (block % 9 == 4 ? 3e4f : 0.8f);
        if (block == 50)
            fused.up2.s[1] = up2.s[1] = 1e-42f; // a subnormal state, flushed alike
        // Both sides get the same NaN just before this block, so they must recover from it in the
        // same way.
        if (block == 60)
            fused.down1.heldOdd() = down1.heldOdd() = std::nanf("");
        fused.upsample4x(high, in);
        Upsampler2x::process(up1, upMid, in, 32);
        Upsampler2xLight::process(up2, refHigh, upMid, 64);
        // The test stops at the first mismatch, since states that differ once would make the later
        // blocks differ too.
        ASSERT_EQ(std::memcmp(high, refHigh, sizeof high), 0) << block;
        // The samples at the middle rate must also end up in the scratch buffer just as a separate
        // first stage would write them.
        ASSERT_EQ(std::memcmp(fused.upScratch, upMid, sizeof upMid), 0) << block;
        // A shaped signal on the way down, as the processors give it.
        for (int i = 0; i < 128; ++i)
            high[i] = refHigh[i] = std::tanh(2.0f * high[i]) + (block % 7 == 3 ? 1e-40f : 0.0f);
        fused.downsample64(out, high);
        Downsampler2xLow::process(down1, downMid, refHigh, 64);
        Downsampler2x::process(down2, refOut, downMid, 32);
        ASSERT_EQ(std::memcmp(out, refOut, sizeof out), 0) << block;
        ASSERT_EQ(std::memcmp(fused.downScratch, downMid, sizeof downMid), 0) << block;
    }
    // Equal outputs so far do not prove that the next block would be equal; equal states do.
    EXPECT_EQ(std::memcmp(fused.up1.s, up1.s, sizeof up1.s), 0);
    EXPECT_EQ(std::memcmp(fused.up2.s, up2.s, sizeof up2.s), 0);
    EXPECT_EQ(std::memcmp(fused.down1.s, down1.s, sizeof down1.s), 0);
    EXPECT_EQ(std::memcmp(fused.down2.s, down2.s, sizeof down2.s), 0);
}

TEST(Oversampler, MeasuredResponseMatchesTheDesignedPairs)
{
    if (!haveScientificPython())
        GTEST_SKIP() << "python3-scipy is not installed";
    // Frequencies as fractions of the high rate.
    const std::vector<double> freqs = {0.01, 0.05, 0.1, 0.15, 0.2, 0.23, 0.27, 0.3, 0.35, 0.4, 0.45};
    // A null pointer marks a direction that is not run through this table. The steep set uses a
    // state type of its own, so its function does not fit these pointers; both are null, and the
    // loop below treats that as a special case.
    struct Set {
        const char* name;
        HalfbandCoefficients coefficients;
        void (*up)(HalfbandState&, float*, const float*, int);
        void (*down)(HalfbandState&, float*, const float*, int);
    } sets[] = {
        {"standard", halfbandStandard(), Upsampler2x::process, Downsampler2x::process},
        {"light", halfbandLight(), Upsampler2xLight::process, Downsampler2xLight::process},
        {"low", halfbandLow(), nullptr, Downsampler2xLow::process},
        {"steep", halfbandSteep(), nullptr, nullptr},
    };
    for (const Set& set : sets) {
        const std::vector<double> designed = tonemeasure::halfbandDesignedResponse(
            set.coefficients.chainA, set.coefficients.countA, set.coefficients.chainB, set.coefficients.countB, freqs);
        // Checked before designed[k] is indexed, in case the outside calculation returned too few
        // values.
        ASSERT_EQ(designed.size(), freqs.size());
        for (size_t k = 0; k < freqs.size(); ++k) {
            const double f = freqs[k];
            // 0.25 is the Nyquist frequency of the low rate, so a higher f cannot be fed in there.
            // The second condition holds for sets with an upsampler and for the steep set, and
            // fails for the low set, which has a decimator alone.
            if (f < 0.25 && (set.up || !set.down)) {
                // Interpolation: a low-rate sine at 2f (cycles per low-rate
                // sample); the output holds it at |H(f)| and its image at |H(0.5 - f)|.
                const int n = 4096;
                std::vector<float> x(n), y(2 * n);
                for (int i = 0; i < n; ++i)
                    x[i] = static_cast<float>(std::sin(2.0 * M_PI * 2.0 * f * i));
                if (set.up) {
                    HalfbandState s;
                    set.up(s, y.data(), x.data(), n);
                } else {
                    SteepHalfbandState s;
                    Upsampler2xSteep::process(s, y.data(), x.data(), n);
                }
                // Leaves out the first 1024 outputs, where the filter is still settling and a
                // fitted amplitude would be off.
                std::vector<float> tail(y.begin() + 1024, y.end());
                const std::vector<double> amps = fitAmplitudes(tail, {f, 0.5 - f});
                // For f = 0.1 the image lies at 0.4, whose designed gain is also in the list. The
                // search starts 1e-9 lower because 0.5 - f may round to either side of the listed
                // value. It needs freqs in ascending order.
                const size_t image = static_cast<size_t>(
                    std::lower_bound(freqs.begin(), freqs.end(), 0.5 - f - 1e-9) - freqs.begin());
                EXPECT_NEAR(amps[0], designed[k], 2e-4) << set.name << " up " << f;
                // Not every image is listed: f = 0.01 has its image at 0.49, and there is no
                // designed value to compare it with.
                if (image < freqs.size() && std::fabs(freqs[image] - (0.5 - f)) < 1e-9) {
                    EXPECT_NEAR(amps[1], designed[image], 2e-4) << set.name << " image " << f;
                }
            }
            if (set.down) {
                // Decimation: a high-rate sine at f comes out at min(2f, 1 - 2f)
                // cycles per low-rate sample with amplitude |H(f)|.
                const int n = 8192;
                std::vector<float> x(n), y(n / 2);
                for (int i = 0; i < n; ++i)
                    x[i] = static_cast<float>(std::sin(2.0 * M_PI * f * i));
                // A new state for each frequency, so that no tail of the previous sine mixes into
                // the measurement.
                HalfbandState s;
                set.down(s, y.data(), x.data(), n / 2);
                std::vector<float> tail(y.begin() + 1024, y.end());
                // Tones above 0.25 fold back: 0.23 and 0.27 both come out at 0.46. Each run holds
                // a single sine, so the fitted amplitude belongs to one frequency.
                const double out = f < 0.25 ? 2.0 * f : 1.0 - 2.0 * f;
                const std::vector<double> amps = fitAmplitudes(tail, {out});
                EXPECT_NEAR(amps[0], designed[k], 2e-4) << set.name << " down " << f;
            }
        }
    }
}

TEST(Oversampler, SoxSweepAliasLevelIsBounded)
{
    if (!haveTool("sox") || !haveScientificPython())
        GTEST_SKIP() << "sox or python3-numpy is not installed";
    const std::string dir = makeTempDir("alias");
    const std::string sweep = dir + "/sweep.raw";
    ASSERT_EQ(runCommand("sox -n -r 44100 -c 1 -b 32 -e floating-point -t raw '" + sweep +
                         "' synth 10 sine 20:20000 vol 0.9"),
              0);
    const std::string bytes = readFileBytes(sweep);
    // Ten seconds at 44100 samples per second, four bytes each. A file of another length or sample
    // format stops the test before its bytes are read as floats.
    ASSERT_EQ(bytes.size(), 441000u * 4u);
    std::vector<float> x(bytes.size() / 4);
    std::memcpy(x.data(), bytes.data(), bytes.size());

    // A soft clipper that adds plenty of harmonics above the base rate's Nyquist.
    WaveShaper shaper;
    shaper.setCurve(1, 0.5f, -0.5f, 0.2f, -0.2f);

    auto measure = [&](int factor) {
        // Whole blocks of 32 are processed, so the last 8 of the 441000 samples are dropped and
        // 440992 remain.
        std::vector<float> y(x.size() - x.size() % 32);
        Oversampler os;
        os.factor = factor;
        os.reset();
        for (size_t b = 0; b < y.size(); b += 32) {
            float* block = y.data() + b;
            std::memcpy(block, x.data() + b, 32 * sizeof(float));
            if (factor == 1)
                shaper.process(block, 32);
            else
                oversampleBlock(os, block, &shaper);
        }
        const std::string path = dir + "/out" + std::to_string(factor) + ".raw";
        writeFileBytes(path, std::string(reinterpret_cast<const char*>(y.data()), y.size() * sizeof(float)));
        std::string output;
        // EXPECT and not ASSERT, because a failing ASSERT returns without a value, which does not
        // compile in a lambda that returns a pair.
        EXPECT_EQ(runCommand(systemPython() + " '" + sourcePath("tools/fixtures/alias_level.py") + "' '" + path +
                                 "' 44100 20 20000 10 500 19000 18000",
                             &output),
                  0);
        // If the output cannot be parsed, the levels read as 0 dB, which is above the limits set
        // for 2x and 4x, so those checks fail instead of passing by accident.
        double worst = 0.0, mean = 0.0;
        std::istringstream(output) >> worst >> mean;
        return std::make_pair(worst, mean);
    };
    const auto plain = measure(1);
    const auto twice = measure(2);
    const auto four = measure(4);
    // The figures go into the test report as well, so that a slow drift can be seen while the
    // limits still hold.
    RecordProperty("alias_plain_db", std::to_string(plain.second));
    RecordProperty("alias_2x_db", std::to_string(twice.second));
    RecordProperty("alias_4x_db", std::to_string(four.second));
    std::printf("alias level (mean / worst dB): plain %.1f / %.1f, 2x %.1f / %.1f, 4x %.1f / %.1f\n", plain.second,
                plain.first, twice.second, twice.first, four.second, four.first);
    // Aliases are counted below 18 kHz: the half-band pairs are -3 dB at the
    // base Nyquist frequency, so the top of the band always folds back.
    EXPECT_GT(plain.second, -25.0); // the measurement does see aliasing
    EXPECT_LT(twice.second, -37.0);
    EXPECT_LT(twice.first, -31.0);
    EXPECT_LT(four.second, -49.0);
    EXPECT_LT(four.first, -45.0);
    // The absolute limits alone would not show that the second doubling pays off; 4x must beat 2x
    // by at least 8 dB on the mean.
    EXPECT_LT(four.second, twice.second - 8.0);
}

TEST(Upsampler, CubicAndLinearInterpolators)
{
    // Constants pass unchanged once the state has filled.
    Upsampler2xCubic c2;
    Upsampler4xCubic c4;
    Upsampler4xLinear l4;
    float in[32], out[128];
    for (float& v : in)
        v = 0.75f;
    // The cubic kernel uses the newest input and the three before it. The state starts at zero, so
    // outputs made from the first three inputs still mix in zeros: 3 x 2 = 6 of them here.
    c2.process(out, in, 32);
    for (int i = 6; i < 64; ++i)
        EXPECT_FLOAT_EQ(out[i], 0.75f) << i;
    // Again three inputs to fill the state, but with four outputs each, so the first 12 are left
    // out.
    c4.process(out, in);
    for (int i = 12; i < 128; ++i)
        EXPECT_NEAR(out[i], 0.75f, 1e-6f) << i;
    // The linear kernel needs one earlier input, so the first 4 outputs are enough to skip.
    l4.process(out, in);
    for (int i = 4; i < 128; ++i)
        EXPECT_FLOAT_EQ(out[i], 0.75f) << i;

    // A ramp: the linear and cubic kernels reproduce it exactly, with their lags.
    float ramp[32];
    for (int i = 0; i < 32; ++i)
        ramp[i] = static_cast<float>(32 + i);
    Upsampler2xCubic r2;
    Upsampler4xCubic r4;
    Upsampler4xLinear rl;
    for (int i = 0; i < 32; ++i)
        in[i] = static_cast<float>(i);
    // The first call, with 0 to 31, fills the state; the second continues the ramp with 32 to 63,
    // so its outputs have no start-up error from the first sample on.
    r2.process(out, in, 32);
    r2.process(out, ramp, 32);
    // The first output, 30.5, lies midway between the inputs 30 and 31, and out[1] = 31 is the
    // input just before this block.
    for (int i = 0; i < 64; ++i)
        EXPECT_FLOAT_EQ(out[i], 30.5f + 0.5f * static_cast<float>(i)) << i; // out[2i + 1] = x[i - 1]
    r4.process(out, in);
    r4.process(out, ramp);
    for (int i = 0; i < 128; ++i)
        EXPECT_NEAR(out[i], 30.0f + 0.25f * static_cast<float>(i), 1e-4f) << i; // lags two
    // The linear form lags one input: its first output is 31, the last value of the previous
    // block, and then it climbs by 0.25.
    rl.process(out, in);
    rl.process(out, ramp);
    for (int i = 0; i < 128; ++i)
        EXPECT_FLOAT_EQ(out[i], 31.0f + 0.25f * static_cast<float>(i)) << i;

    // Short counts keep the last three inputs in order.
    Upsampler2xCubic s;
    const float two[2] = {1.0f, 2.0f};
    // With fewer inputs than the state holds, older values must move down and not be lost:
    // starting from 0, 0, 0, the inputs 1 and 2 leave 0, 1, 2, oldest first.
    s.process(out, two, 2);
    EXPECT_FLOAT_EQ(s.h[0], 0.0f);
    EXPECT_FLOAT_EQ(s.h[1], 1.0f);
    EXPECT_FLOAT_EQ(s.h[2], 2.0f);
}

TEST(Oversampler, AbnormalStatesAreCleared)
{
    HalfbandState s;
    // In a recursive filter a NaN or an infinity feeds back into itself and would spoil every
    // later sample. The value 1e-40 is subnormal and has to vanish too, since the outputs are
    // compared with exactly zero.
    s.s[0] = NAN;
    s.s[3] = INFINITY;
    s.heldOdd() = 1e-40f;
    float in[32] = {}, out[64];
    Upsampler2x::process(s, out, in, 32);
    for (float v : out)
        EXPECT_EQ(v, 0.0f);
    // The same state now goes to a decimator, which has to clear it as well; 16 outputs use up the
    // 32 silent inputs.
    s.s[1] = NAN;
    s.heldOdd() = NAN;
    Downsampler2x::process(s, out, in, 16);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(out[i], 0.0f);
}
