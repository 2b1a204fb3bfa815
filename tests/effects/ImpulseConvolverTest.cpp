/*
 * Checks a stereo impulse convolver from the outside: a test sets it up for a sample rate, loads
 * an impulse, feeds it noise, a pulse or a tone and compares the output with a signal that is
 * known or computed by a Python script. Setup comes before the load, and a later setup with a new
 * rate resamples the stored impulse. Signals run in blocks of 32 samples with the same data on
 * both channels. The first stored sample is not part of the response, so stored index n sounds at
 * delay n - 1.
 */
#include "ImpulseConvolver.h"
#include "SignalBlock.h"
#include "TestSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace {

std::unique_ptr<ImpulseConvolver> makeConvolver(float rate)
{
    auto c = std::make_unique<ImpulseConvolver>();
    c->setup(2, 2, rate);
    return c;
}

// Interleaves a mono impulse into both channels.
std::vector<float> stereo(const std::vector<float>& mono)
{
    std::vector<float> frames(mono.size() * 2);
    for (size_t i = 0; i < mono.size(); ++i)
        frames[2 * i] = frames[2 * i + 1] = mono[i];
    return frames;
}

void load(ImpulseConvolver& c, const std::vector<float>& mono)
{
    std::vector<float> frames = stereo(mono);
    // The length is counted in frames, not floats: 300 mono samples become 600 floats but are
    // passed as 300. The buffer is gone on return, so later rate changes depend on what the
    // convolver stored itself.
    c.loadImpulse(0, frames.data(), int(mono.size()));
}

// The same signal through both channels in 32-sample blocks; returns the left
// output (the right one is checked to be the same).
std::vector<float> run(ImpulseConvolver& c, const std::vector<float>& input)
{
    // Rounds down to whole blocks: a tail shorter than 32 samples is neither processed nor
    // returned, so 100 samples give 96.
    std::vector<float> out(input.size() / 32 * 32);
    SignalBlock in[2], result[2];
    for (size_t pos = 0; pos + 32 <= input.size(); pos += 32) {
        for (int ch = 0; ch < 2; ++ch)
            std::copy(input.begin() + pos, input.begin() + pos + 32, in[ch].data);
        c.process(result, in, 0);
        // Exact equality is fair because both channels get identical input and the same impulse.
        for (int i = 0; i < 32; ++i)
            EXPECT_EQ(result[0].data[i], result[1].data[i]);
        std::copy(result[0].data, result[0].data + 32, out.begin() + pos);
    }
    return out;
}

// With the unit sample at index 1 the convolver passes its input through undelayed. Length 1
// leaves no room for it, so that impulse is all zeros.
std::vector<float> unitImpulseAfterLead(int length)
{
    std::vector<float> h(length, 0.0f);
    if (length > 1)
        h[1] = 1.0f;
    return h;
}

// Sums in double to keep long signals accurate. The index from must be below v.size(), otherwise
// the divisor is zero or wraps around.
float rms(const std::vector<float>& v, size_t from)
{
    double sum = 0.0;
    for (size_t i = from; i < v.size(); ++i)
        sum += double(v[i]) * v[i];
    return float(std::sqrt(sum / double(v.size() - from)));
}

bool haveScipy()
{
    return brastel::test::runCommand(brastel::test::systemPython() + " -c 'import scipy.signal' 2>/dev/null") == 0;
}

} // namespace

TEST(ImpulseConvolver, SilentBeforeAnyLoad)
{
    auto c = makeConvolver(44100.0f);
    for (float v : run(*c, noise(512, 1)))
        ASSERT_EQ(v, 0.0f);
    ProcessorInfo info;
    ASSERT_EQ(c->describe(info), 1);
    EXPECT_EQ(info.paramCount, 2);
    EXPECT_EQ(info.latency, 0);
    EXPECT_STREQ(info.params[0].name, "Imp Size");
    EXPECT_STREQ(info.params[1].name, "Level");
}

TEST(ImpulseConvolver, FirstStoredSampleIsOnlyTheLeftNeighbour)
{
    auto c = makeConvolver(44100.0f);
    // The single sample only fills the place that is not played, so the output is exactly zero
    // whatever its value.
    load(*c, {0.8f});
    for (float v : run(*c, noise(512, 2)))
        ASSERT_EQ(v, 0.0f);

    load(*c, unitImpulseAfterLead(300));
    const std::vector<float> x = noise(4096, 3);
    EXPECT_LT(worstDifference(run(*c, x), x), 1e-5f);

    // A reset clears the history but keeps the impulse.
    c->reset();
    EXPECT_LT(worstDifference(run(*c, x), x), 1e-5f);

    // Nothing (or a second impulse slot) leaves the processor loaded and silent.
    c->loadImpulse(1, nullptr, 0);
    EXPECT_LT(worstDifference(run(*c, x), x), 1e-5f);
    c->loadImpulse(0, nullptr, 0);
    EXPECT_EQ(c->impulseLength(), 2048);
    for (float v : run(*c, x))
        ASSERT_EQ(v, 0.0f);
}

TEST(ImpulseConvolver, LayoutFollowsTheLoadedLength)
{
    auto c = makeConvolver(44100.0f);
    // Lengths go up to the next of four layouts, and since none lies between 8192 and 131072, one
    // frame over 8192 takes the longest. One convolver runs all the cases, so 100 after 200000
    // also shows that the layout shrinks again.
    const std::pair<int, int> cases[] = {{1, 2048},    {2048, 2048},   {2049, 4096},    {4096, 4096},
                                         {4097, 8192}, {8193, 131072}, {200000, 131072}, {100, 2048}};
    for (const auto& [frames, layout] : cases) {
        SCOPED_TRACE(frames);
        load(*c, unitImpulseAfterLead(frames));
        EXPECT_EQ(c->impulseLength(), layout);
        EXPECT_EQ(c->engine(0).impulseLength(), layout);
        EXPECT_EQ(c->engine(1).impulseLength(), layout);
    }
    // 200000 frames are cut to 131072: a unit impulse at frame 140000 is gone.
    std::vector<float> late(200000, 0.0f);
    late[140000] = 1.0f;
    load(*c, late);
    for (float v : run(*c, noise(1024, 4)))
        ASSERT_EQ(v, 0.0f);
}

TEST(ImpulseConvolver, MatchesNumpyConvolutionAt44100)
{
    if (!haveScipy())
        GTEST_SKIP() << "scipy is not available";
    const std::string dir = brastel::test::makeTempDir("ic");
    ASSERT_EQ(brastel::test::runCommand(brastel::test::systemPython() + " '" +
                                        brastel::test::sourcePath("tools/fixtures/convolution_reference.py") +
                                        "' '" + dir + "' 2000 4096 8192"),
              0);
    for (int length : {2000, 4096, 8192}) {
        SCOPED_TRACE(length);
        std::vector<float> h = readFloats(dir + "/impulse_" + std::to_string(length) + ".f32");
        const std::vector<float> x = readFloats(dir + "/input_" + std::to_string(length) + ".f32");
        const std::vector<float> y = readFloats(dir + "/output_" + std::to_string(length) + ".f32");
        // It also lengthens the impulses by one: 4096 samples become 4097 frames and take the 8192
        // layout instead of 4096.
        h.insert(h.begin(), 0.5f);  // the left neighbour, not part of the response
        auto c = makeConvolver(44100.0f);
        load(*c, h);
        const std::vector<float> out = run(*c, x);
        EXPECT_LT(worstDifference(out, y), 2e-4f);
    }
}

TEST(ImpulseConvolver, ResamplesTheImpulseForHigherRates)
{
    if (!haveScipy())
        GTEST_SKIP() << "scipy is not available";
    const std::string dir = brastel::test::makeTempDir("icr");
    const std::string script =
        brastel::test::systemPython() + " '" + brastel::test::sourcePath("tools/fixtures/impulse_resampling_reference.py") + "' ";
    ASSERT_EQ(brastel::test::runCommand(script + "make '" + dir + "/h.f32' 6000"), 0);
    const std::vector<float> h = readFloats(dir + "/h.f32");
    // Only the part that sounds is resampled, so sample 0 of the reference lines up with output
    // sample 0.
    writeFloats(dir + "/tail.f32", std::vector<float>(h.begin() + 1, h.end()));
    // 44100 -> 48000 is 160/147, the step of both 48 kHz and the half rate of 96 kHz.
    ASSERT_EQ(brastel::test::runCommand(script + "resample '" + dir + "/tail.f32' '" + dir + "/ref.f32' 160 147"), 0);
    const std::vector<float> reference = readFloats(dir + "/ref.f32");

    // At exactly 48000 Hz the full rate: a unit pulse brings out the kernel.
    auto c = makeConvolver(48000.0f);
    EXPECT_FALSE(c->halfRate());
    EXPECT_EQ(c->engine(0).hop(), 32);
    load(*c, h);
    EXPECT_EQ(c->impulseLength(), 8192);
    // 8192 samples are 256 whole blocks and reach past the end of the reference, which has about
    // 5999 x 160 / 147 = 6530 samples.
    std::vector<float> pulse(8192, 0.0f);
    pulse[0] = 1.0f;
    const std::vector<float> kernel = run(*c, pulse);
    double error = 0.0, energy = 0.0;
    // The last eight reference samples are not compared. Adding to i instead of subtracting from
    // the size keeps the unsigned arithmetic from wrapping.
    for (size_t i = 0; i + 8 < reference.size(); ++i) {
        error += std::pow(double(kernel[i]) - reference[i], 2.0);
        energy += std::pow(double(reference[i]), 2.0);
    }
    // The error is relative to the energy of the reference, so the limit is 1 % however loud the
    // kernel is.
    EXPECT_LT(std::sqrt(error / energy), 0.01);
    for (size_t i = reference.size() + 2; i < kernel.size(); ++i)
        ASSERT_NEAR(kernel[i], 0.0f, 1e-5f);

    // At 96000 Hz the engines run on 16-sample blocks of the decimated signal
    // with the 48000 Hz kernel: a low tone comes through with the gain it has
    // at 48000 Hz.
    auto toneGain = [&](float rate) {
        auto t = makeConvolver(rate);
        load(*t, h);
        // A fifth of a second: 9600 samples at 48000 Hz and 19200 at 96000 Hz. Both are whole
        // numbers of blocks, so run() returns the full length and the two rms values cover the
        // same range.
        std::vector<float> tone(size_t(rate / 5.0f));
        for (size_t i = 0; i < tone.size(); ++i)
            tone[i] = float(std::sin(2.0 * M_PI * 60.0 * double(i) / rate));
        // Leaves out the first 0.1 s; the remaining 0.1 s holds six full periods of the 60 Hz
        // tone.
        const size_t settled = size_t(rate / 10.0f);
        return rms(run(*t, tone), settled) / rms(tone, settled);
    };
    const float fullRateGain = toneGain(48000.0f);
    // Without a clear gain here the ratio below would compare two values near zero.
    EXPECT_GT(fullRateGain, 0.5f);
    EXPECT_NEAR(toneGain(96000.0f) / fullRateGain, 1.0f, 0.01f);
    c->setup(2, 2, 96000.0f);
    EXPECT_TRUE(c->halfRate());
    EXPECT_EQ(c->engine(0).hop(), 16);
    EXPECT_EQ(c->engine(1).hop(), 16);
}

TEST(ImpulseConvolver, RateChangesOfOneHertzOrLessKeepTheImpulse)
{
    auto c = makeConvolver(44100.0f);
    load(*c, unitImpulseAfterLead(100));
    const int reloads = c->reloadCount();
    // These two rates are 1.8 Hz apart, yet each is 0.9 Hz from 44100. Both are ignored, so the
    // comparison is with the rate in force, not with the one last asked for.
    c->setup(2, 2, 44100.9f);
    c->setup(2, 2, 44099.1f);
    EXPECT_EQ(c->reloadCount(), reloads);
    EXPECT_EQ(c->sampleRate(), 44100.0f);
    c->setup(2, 2, 44102.0f);
    EXPECT_EQ(c->reloadCount(), reloads + 1);
    EXPECT_EQ(c->sampleRate(), 44102.0f);
}

TEST(ImpulseConvolver, LowRatesKeepResamplerReadsInsideTheStore)
{
    // Steps far above 142998 / 131072 with the longest layout (the sanitizer
    // build would catch a read past the store).
    std::vector<float> h(131072);
    for (size_t i = 0; i < h.size(); ++i)
        h[i] = float(std::exp(-double(i) / 20000.0));
    // The steps are about 1.38, 5.51 and 8820 stored samples per output. At 5 Hz output 15 would
    // read around 1 + 15 x 8820 = 132301, past the 131072 stored samples, and the 64-sample pulse
    // goes beyond that output.
    for (float rate : {32000.0f, 8000.0f, 5.0f}) {
        SCOPED_TRACE(rate);
        auto c = makeConvolver(rate);
        load(*c, h);
        EXPECT_EQ(c->impulseLength(), 131072);
        std::vector<float> pulse(64, 0.0f);
        pulse[0] = 1.0f;
        const std::vector<float> out = run(*c, pulse);
        // Output k reads around stored sample 1 + k x step.
        const double step = 44100.0 / rate;
        EXPECT_NEAR(out[0], std::exp(-1.0 / 20000.0), 0.02);
        // At 5 Hz this is exp(-8821 / 20000), about 0.643.
        EXPECT_NEAR(out[1], 1.0 + step < 131072.0 ? std::exp(-(1.0 + step) / 20000.0) : 0.0, 0.02);
        for (float v : out)
            ASSERT_TRUE(std::isfinite(v));
    }
}

TEST(ImpulseConvolver, AShortLoadAfterALongOneKeepsNothingOfIt)
{
    // Noise over most of the longest layout, then an impulse of three lone
    // samples (delays 0, 8000 and 8500) that still takes the longest layout:
    // nothing of the noise may sound, neither at the rate it was loaded at
    // nor after a rate change resamples the stored impulse again.
    std::vector<float> shortImpulse(9000, 0.0f);
    // Each index is the delay plus one. 9000 frames are more than 8192, so this impulse takes the
    // same layout as the noise before it.
    shortImpulse[1] = 1.0f;
    shortImpulse[8001] = 0.5f;
    shortImpulse[8501] = 0.25f;
    // 20000 samples are 625 whole blocks and cover both echoes at either rate; at 48000 Hz the
    // later one lies near sample 9251.
    std::vector<float> pulse(20000, 0.0f);
    pulse[0] = 1.0f;

    auto c = makeConvolver(44100.0f);
    load(*c, noise(120000, 7));
    load(*c, shortImpulse);
    ASSERT_EQ(c->impulseLength(), 131072);
    const std::vector<float> out = run(*c, pulse);
    for (size_t i = 0; i < out.size(); ++i) {
        const float expected = i == 0 ? 1.0f : i == 8000 ? 0.5f : i == 8500 ? 0.25f : 0.0f;
        ASSERT_NEAR(out[i], expected, 1e-5f) << "at " << i;
    }

    c->setup(2, 2, 48000.0f);
    // Clears the history of the first pulse, so that the comparison with the fresh convolver
    // starts from the same state.
    c->reset();
    auto fresh = makeConvolver(48000.0f);
    load(*fresh, shortImpulse);
    const std::vector<float> resampled = run(*c, pulse);
    EXPECT_LT(worstDifference(resampled, run(*fresh, pulse)), 1e-6f);
    // The echoes move to 48000 / 44100 of their delays; past the last one
    // the output is silent.
    const auto energyNear = [&](double delay) {
        // Resampling spreads a lone sample over its neighbours, so the energy of nine samples is
        // summed. Delay 8000 moves to 8707 and the window is 8703 to 8711.
        const size_t at = size_t(delay * 48000.0 / 44100.0);
        double sum = 0.0;
        for (size_t i = at - 4; i <= at + 4; ++i)
            sum += double(resampled[i]) * resampled[i];
        return sum;
    };
    EXPECT_GT(energyNear(8000.0), 0.01);
    EXPECT_GT(energyNear(8500.0), 0.001);
    for (size_t i = size_t(8510.0 * 48000.0 / 44100.0); i < resampled.size(); ++i)
        ASSERT_NEAR(resampled[i], 0.0f, 1e-5f) << "at " << i;
}

TEST(ImpulseConvolver, LevelIsAnOutputGainAndImpSizeChangesNothing)
{
    auto c = makeConvolver(44100.0f);
    load(*c, unitImpulseAfterLead(64));
    // setValue takes the value and returns its position from 0 to 1, while setNormalized goes the
    // other way. The gain is 10^(value / 20): -20 gives 0.1 and 20 gives 10.
    EXPECT_FLOAT_EQ(c->setValue(1, 0, -20.0f), 0.0f);
    EXPECT_NEAR(c->outputGain(), 0.1f, 1e-7f);
    EXPECT_FLOAT_EQ(c->setNormalized(1, 0, 1.0f), 20.0f);
    EXPECT_NEAR(c->outputGain(), 10.0f, 1e-5f);
    EXPECT_FLOAT_EQ(c->setNormalized(1, 1, 0.5f), 0.0f);  // query only
    EXPECT_NEAR(c->outputGain(), 10.0f, 1e-5f);
    EXPECT_FLOAT_EQ(c->setValue(1, 0, -40.0f), 0.0f);     // clamped to -20
    EXPECT_NEAR(c->outputGain(), 0.1f, 1e-7f);

    EXPECT_FLOAT_EQ(c->setNormalized(0, 0, 0.9f), 3.0f);
    EXPECT_FLOAT_EQ(c->setValue(0, 0, 7.0f), 1.0f);
    // The layout still follows from the 64 loaded frames, whatever Imp Size was set to above.
    EXPECT_EQ(c->impulseLength(), 2048);
    const std::vector<float> x = noise(256, 5);
    const std::vector<float> out = run(*c, x);
    // The factor 0.1 comes from the last Level set, the -40 that was clamped to -20.
    for (size_t i = 0; i < x.size(); ++i)
        ASSERT_NEAR(out[i], 0.1f * x[i], 1e-6f);
    EXPECT_EQ(c->setValue(2, 0, 1.0f), -1.0f);
}

TEST(ImpulseConvolver, ProcessAllocatesNothing)
{
    // The two rates cover the full-rate and the half-rate path. 600 blocks are 19200 samples, more
    // than twice the loaded length, so work that does not fall into every block is run as well.
    for (float rate : {44100.0f, 96000.0f}) {
        auto c = makeConvolver(rate);
        load(*c, noise(8192, 6));
        SignalBlock in[2], out[2];
        for (int i = 0; i < 32; ++i)
            in[0].data[i] = in[1].data[i] = 0.25f;
        // Created after setup and load, which may allocate; only the processing is measured.
        brastel::test::AllocationCounter counter;
        for (int i = 0; i < 600; ++i)
            c->process(out, in, 0);
        EXPECT_EQ(counter.heapAllocations(), 0u);
    }
}
