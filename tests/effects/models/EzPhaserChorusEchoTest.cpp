// EZ-Phaser and Chorus Echo: their type table rows, read-back and display
// probe, settings, ramps, limits and texts, the phaser's notches against
// numpy, processing without allocation; and the dual filter kernel's
// flanger and phaser types run by these units.
#include "../rack-units/RackUnitChecks.h"
#include "BlockKernel.h"
#include "ChorusEcho.h"
#include "EmbeddedFilterUnits.h"
#include "EzPhaser.h"
#include "Flanger.h"
#include "ModelUnits.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>

using namespace rackchecks;

namespace {

// The two units come from this library; the rack units' registry is the
// helpers' own.
const bool modelUnitsRegistered = (registerModelUnits(), true);

// The magnitude of a signal's correlation with a complex tone (a one-bin DFT).
double toneLevel(const std::vector<float>& x, double hz, size_t from)
{
    std::complex<double> sum = 0.0;
    for (size_t i = from; i < x.size(); ++i)
        sum += static_cast<double>(x[i]) * std::polar(1.0, -2.0 * M_PI * hz * static_cast<double>(i) / 48000.0);
    return std::abs(sum) / static_cast<double>(x.size() - from);
}

// A second of noise through a new kernel at 48 kHz with the gain off: the
// left channel's output.
std::vector<float> kernelNoiseOutput(BlockKernelParams& p, unsigned seed)
{
    BlockKernel kernel;
    kernel.gainOff = 1;
    kernel.setSampleRate(48000.0f);
    kernel.process(p, 0);
    std::vector<float> l(48000), r(48000);
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> any(-0.3f, 0.3f);
    for (size_t i = 0; i < l.size(); ++i)
        l[i] = r[i] = any(random);
    for (size_t at = 0; at < l.size(); at += 128)
        kernel.render(l.data() + at, r.data() + at, 128);
    return l;
}


void runFrames(EffectUnit& u, int frames, float value = 0.0f)
{
    std::vector<float> l(frames, value), r(frames, value);
    run(u, l, r);
}

} // namespace

TEST(EzPhaserChorusEcho, TableRowsReadBackAndDisplayProbe)
{
    ASSERT_TRUE(modelUnitsRegistered);
    std::mt19937 random(13);
    for (int type : {22, 25}) {
        rackkit::expectTableRow(type);
        rackkit::expectReadBackChangesNothing(type, random);
        rackkit::expectProbeLeavesNoTrace(type, random);
    }
}

TEST(EzPhaser, StartsAtTheTypeTableDefaults)
{
    auto p = makeUnit<EzPhaser>(22);
    runFrames(*p, 32);
    EXPECT_FLOAT_EQ(p->centreHz(), 1144.0f);
    EXPECT_FLOAT_EQ(p->feedback(), 0.735f);
    EXPECT_FLOAT_EQ(p->getParameter(7), 0.935f);
    EXPECT_FLOAT_EQ(p->getParameter(9), 1.0f);
    EXPECT_EQ(p->stageCount(), 4);
    EXPECT_EQ(display(*p, 3), "on");
    EXPECT_EQ(display(*p, 0), "100");
    EXPECT_EQ(display(*p, 5), "0.052");
    const char* names[11] = {"% Mix", "Rate ", "Depth ", "Sync ", "Poles ", "MaxDelay  ", "FeedBack",
                             "Volume ", "", "Spread", "LFO "};
    for (int i = 0; i < 11; ++i)
        EXPECT_EQ(name(*p, i), names[i]);
    char text[kEffectTextSize];
    p->getProgramName(text);
    EXPECT_STREQ(text, "Init");
    // The defaults went into the program.
    EXPECT_FLOAT_EQ(p->program(0).values[6].load(), 0.735f);
    // "Eight" on the menu runs six stages.
    p->setParameter(4, 0.02f);
    EXPECT_EQ(p->stageCount(), 6);
    p->setParameter(10, 0.5f);
    EXPECT_EQ(display(*p, 10), "Random");
}

TEST(EzPhaser, MixReachesItsTargetInExactly128Frames)
{
    auto p = makeUnit<EzPhaser>(22);
    runFrames(*p, 512);
    ASSERT_FLOAT_EQ(p->wetRamp(0).current, 1.0f);
    for (float mix : {0.3f, 0.95f, 0.0f}) {
        const float before = p->wetRamp(0).current;
        p->setParameter(0, mix);
        runFrames(*p, 127);
        EXPECT_NE(p->wetRamp(0).current, mix);
        EXPECT_NE(p->dryRamp(1).current, 1.0f - mix);
        EXPECT_NEAR(p->wetRamp(0).current, mix + (before - mix) / 128.0f, 1e-5f);
        runFrames(*p, 1);
        EXPECT_EQ(p->wetRamp(0).current, mix);
        EXPECT_EQ(p->dryRamp(1).current, 1.0f - mix);
    }
}

TEST(EzPhaser, LimitsSweepAndSpread)
{
    auto p = makeUnit<EzPhaser>(22);
    p->setParameter(5, 0.01f);
    p->setParameter(6, 1.0f);
    runFrames(*p, 8);
    EXPECT_FLOAT_EQ(p->centreHz(), 110.0f);
    EXPECT_FLOAT_EQ(p->getParameter(5), 0.05f);
    EXPECT_FLOAT_EQ(p->feedback(), 0.95f);
    EXPECT_FLOAT_EQ(p->getParameter(6), 1.0f);

    // Depth 0: both bounds at the centre, coefficients still while the
    // oscillator runs.
    p->setParameter(5, 0.5f);
    p->setParameter(2, 0.0f);
    p->setParameter(3, 0.0f);
    p->setParameter(1, 0.5f);
    runFrames(*p, 64);
    EXPECT_EQ(p->sweepLow(), p->sweepHigh());
    const float first = p->coefficient(0, 0);
    for (int block = 0; block < 20; ++block) {
        runFrames(*p, 97);
        ASSERT_EQ(p->coefficient(0, 0), first);
    }
    const float t = 1100.0f / 22050.0f;
    EXPECT_FLOAT_EQ(first, (1.0f - t) / (1.0f + t));

    // Spread 0.99: every stage one coefficient; spread 0: a quarter of the
    // band apart per stage (four stages), wrapping at the top.
    p->setParameter(9, 0.99f);
    runFrames(*p, 8);
    for (int k = 1; k < 4; ++k)
        EXPECT_EQ(p->coefficient(0, k), p->coefficient(0, 0));
    p->setParameter(9, 0.0f);
    runFrames(*p, 8);
    float tk = t;
    for (int k = 0; k < 4; ++k) {
        EXPECT_FLOAT_EQ(p->coefficient(0, k), (1.0f - tk) / (1.0f + tk)) << k;
        EXPECT_FLOAT_EQ(p->coefficient(1, k), p->coefficient(0, k));
        tk += 0.25f;
        if (tk >= 1.0f)
            tk -= 1.0f;
    }
}

// Coefficients are worked out on every fourth frame only.
TEST(EzPhaser, CoefficientsUpdateEveryFourthFrame)
{
    auto p = makeUnit<EzPhaser>(22);
    p->setParameter(3, 0.0f);
    p->setParameter(1, 1.0f);  // 15 Hz: the sweep moves between updates
    runFrames(*p, 3);
    EXPECT_EQ(p->coefficient(0, 0), 0.0f);
    runFrames(*p, 1);
    const float first = p->coefficient(0, 0);
    EXPECT_NE(first, 0.0f);
    runFrames(*p, 3);
    EXPECT_EQ(p->coefficient(0, 0), first);
    runFrames(*p, 1);
    EXPECT_NE(p->coefficient(0, 0), first);
}

// Sweep bounds and the oscillator step follow the sample rate.
TEST(EzPhaser, FollowsTheSampleRate)
{
    auto slow = makeUnit<EzPhaser>(22);
    auto fast = makeUnit<EzPhaser>(22, 96000.0f);
    for (auto* p : {slow.get(), fast.get()}) {
        p->setParameter(3, 0.0f);
        p->setParameter(1, 0.2f);
        runFrames(*p, 8);
    }
    EXPECT_FLOAT_EQ(slow->sweepHigh() * 44100.0f, fast->sweepHigh() * 96000.0f);
    EXPECT_FLOAT_EQ(slow->lfoStep() * 44100.0f, fast->lfoStep() * 96000.0f);
    EXPECT_FLOAT_EQ(fast->lfoStep(), 3.0f / 96000.0f * 6.28318f);
}

// Sox noise through a static EZ-Phaser (Depth 0, no feedback, Mix 0.5):
// the notches sit where numpy puts them from the stage coefficient.
TEST(EzPhaser, StaticNotchesAgainstNumpy)
{
    if (!haveReferences())
        GTEST_SKIP() << "sox or python3 with numpy and scipy is not available";
    const std::string dir = brastel::test::makeTempDir("ezphaser");
    const std::vector<float> noise = soxNoise(dir, 2.0);
    for (float poles : {0.0f, 0.02f}) {
        auto p = makeUnit<EzPhaser>(22);
        p->setParameter(2, 0.0f);
        p->setParameter(6, 0.0f);
        p->setParameter(0, 0.5f);
        p->setParameter(7, 1.0f);
        p->setParameter(5, 0.7f);
        p->setParameter(4, poles);
        std::vector<float> l = noise, r = noise;
        run(*p, l, r);
        const std::vector<double> v =
            reference(dir, "allpass", noise, l, {1.0, p->coefficient(0, 0), static_cast<double>(p->stageCount()), 1.0});
        ASSERT_EQ(v.size(), 2u);
        EXPECT_GE(v[1], 2.0);
        EXPECT_LT(v[0], 3.0) << "notch off by Hz, poles " << poles;
    }
}

TEST(EzPhaser, ProcessingAndResetAllocateNothing)
{
    auto p = makeUnit<EzPhaser>(22);
    std::vector<float> l(4096), r(4096);
    for (size_t i = 0; i < l.size(); ++i)
        l[i] = r[i] = std::sin(0.02f * i);
    brastel::test::AllocationCounter counter;
    run(*p, l, r);
    p->reset();
    p->setSampleRate(48000.0f);
    run(*p, l, r);
    EXPECT_EQ(counter.heapAllocations(), 0u);
    for (float v : l)
        ASSERT_TRUE(std::isfinite(v));
}

// --- Chorus Echo ------------------------------------------------------------------

TEST(ChorusEcho, MixLevelToneAndTail)
{
    auto u = makeUnit<ChorusEcho>(25);
    // Program 0: Mix 0.5 gives sqrt 0.5 on both paths.
    runFrames(*u, 1);
    EXPECT_FLOAT_EQ(u->engine().dryGain, std::sqrt(0.5f));
    EXPECT_FLOAT_EQ(u->engine().wetGain, std::sqrt(0.5f));
    // The gains move by 0.001 per channel pass: two per frame.
    EXPECT_NEAR(u->engine().wetRamp.current, 0.002f, 1e-6f);
    runFrames(*u, 400);
    EXPECT_FLOAT_EQ(u->engine().wetRamp.current, std::sqrt(0.5f));

    u->setParameter(12, 1.0f);
    EXPECT_FLOAT_EQ(u->levelGain(), 13.0f);
    EXPECT_EQ(display(*u, 12), "13.0");
    u->setParameter(12, 0.25f);
    EXPECT_FLOAT_EQ(u->levelGain(), 0.5f);
    u->setParameter(12, 0.0f);
    std::vector<float> l(256, 0.5f), r(256, 0.5f);
    run(*u, l, r);
    for (float v : l)
        ASSERT_EQ(v, 0.0f);

    u->setParameter(9, 0.0f);
    EXPECT_EQ(display(*u, 9), "Dark");
    u->setParameter(9, 1.0f);
    EXPECT_EQ(display(*u, 9), "Bright");
    u->setParameter(9, 0.25f);
    EXPECT_EQ(display(*u, 9), "25.0");

    EXPECT_EQ(u->getTailKind(), 1);
    u->setParameter(2, 0.96f);
    EXPECT_EQ(u->getTailKind(), 2);
    u->setParameter(2, 0.95f);
    EXPECT_EQ(u->getTailKind(), 1);
}

TEST(ChorusEcho, NamesLabelsAndChoices)
{
    auto u = makeUnit<ChorusEcho>(25);
    EXPECT_EQ(name(*u, 6), "Feed Polarity");
    // The phase sign in ISO-8859-1.
    EXPECT_EQ(label(*u, 6), "\xF8");
    EXPECT_EQ(label(*u, 1), "ms");
    EXPECT_EQ(label(*u, 3), "Time");
    const char* modes[4] = {"CHORUS1", "CHORUS2", "ECHO", "BPM"};
    for (int m = 0; m < 4; ++m) {
        u->setParameter(5, m / 50.0f);
        EXPECT_EQ(display(*u, 5), modes[m]);
        EXPECT_FLOAT_EQ(u->getParameter(5), m / 50.0f);
        EXPECT_FLOAT_EQ(u->program(0).values[5].load(), m / 50.0f);
    }
    EXPECT_EQ(label(*u, 1), "");
    u->setParameter(1, 0.15f);
    EXPECT_EQ(display(*u, 1), "1/4");
    u->setParameter(10, 0.02f);
    EXPECT_EQ(display(*u, 10), "WET");
    u->setParameter(6, 1.0f);
    EXPECT_EQ(display(*u, 6), "Inverted");
    EXPECT_EQ(display(*u, 13), "Off");
    EXPECT_FALSE(u->setParameterFromText(7, "0.5"));
    EXPECT_TRUE(u->setParameterFromText(0, "1.5"));
    EXPECT_FLOAT_EQ(u->getParameter(0), 1.0f);
    char text[kEffectTextSize];
    ASSERT_TRUE(u->getProgramNameIndexed(0, 6, text));
    EXPECT_STREQ(text, "Basic Chorus");
    EXPECT_FALSE(u->getProgramNameIndexed(0, 7, text));
}

TEST(ChorusEcho, DelayLengthsByMode)
{
    auto u = makeUnit<ChorusEcho>(25);
    u->setParameter(5, 0.0f);
    u->setParameter(1, 1.0f);
    runFrames(*u, 1);
    // Before the first processed sample the lengths apply at once.
    EXPECT_EQ(u->engine().targetShort, 3300);
    EXPECT_EQ(u->engine().targetLong, 4400);
    EXPECT_FLOAT_EQ(u->engine().currentLong, 4400.0f);
    EXPECT_EQ(display(*u, 1), "100.00");
    // Later changes glide over 10000 frames.
    u->setParameter(1, 0.0f);
    runFrames(*u, 5000);
    EXPECT_NEAR(u->engine().currentLong, 4400.0f - 0.5f * (4400.0f - 44.0f), 1.0f);
    runFrames(*u, 5000);
    EXPECT_NEAR(u->engine().currentLong, 44.0f, 0.5f);
    // BPM at 120 beats per minute: "1/4" is 22000 samples, the short one
    // (5 - 4.75 x) ms less.
    u->setParameter(5, 0.06f);
    u->setParameter(1, 0.15f);
    runFrames(*u, 1);
    EXPECT_EQ(u->engine().targetLong, 22000);
    EXPECT_EQ(u->engine().targetShort, static_cast<int64_t>((500.0 - (5.0 - 4.75 * 0.15)) * 44.0));
    EXPECT_FLOAT_EQ(u->engine().currentLong, 22000.0f);
    u->setTempo(60.0f);
    runFrames(*u, 1);
    EXPECT_EQ(u->engine().targetLong, 44000);
}

// An echo: a click comes back after the long delay (both channels at
// depth 0 sit in the middle of the sweep), fed back with the polarity.
TEST(ChorusEcho, EchoAndSecondResetSilence)
{
    auto u = makeUnit<ChorusEcho>(25);
    u->setParameter(5, 0.04f);  // ECHO
    u->setParameter(1, 0.0f);   // 25 ms and 24.6875 ms
    u->setParameter(4, 0.0f);
    u->setParameter(2, 0.5f);
    u->setParameter(6, 1.0f);
    u->setParameter(0, 1.0f);
    u->setParameter(9, 1.0f);  // tone wide open
    std::vector<float> l(6000, 0.0f), r(6000, 0.0f);
    l[0] = r[0] = 1.0f;
    run(*u, l, r);
    const double d = 0.5 * (u->engine().currentShort + u->engine().currentLong);
    int peak = 0;
    for (int i = 1; i < 3000; ++i)
        if (std::fabs(l[i]) > std::fabs(l[peak]))
            peak = i;
    EXPECT_NEAR(peak, d, 2.0);
    int second = 3000;
    for (int i = 3000; i < 6000; ++i)
        if (std::fabs(l[i]) > std::fabs(l[second]))
            second = i;
    EXPECT_NEAR(second, 2.0 * d, 3.0);
    EXPECT_LT(l[second] * l[peak], 0.0f);

    u->reset();
    std::vector<float> z(6000, 0.0f), zr(6000, 0.0f);
    brastel::test::AllocationCounter counter;
    run(*u, z, zr);
    EXPECT_EQ(counter.heapAllocations(), 0u);
    // Silence, but for the tone filter's tiny offset against denormals.
    for (float v : z)
        ASSERT_LT(std::fabs(v), 1e-20f);
}

// The kernel's flanger and phaser types with these units: the flanger's comb
// peaks where the kernel's tuning puts its delay, the phaser's feedback
// peak where its six equal all-passes turn the phase by a whole cycle.
TEST(KernelUnits, CombAndPhaserWhereTheKernelTunesThem)
{
    registerKernelFlanger();
    registerKernelPhaser();
    BlockKernelParams p;
    resetParameters(p);
    p.gainFlag = 1.0f;
    p.typeA = 21;
    p.cutoff = 0.2f;
    p.resonance = 0.8f;
    p.spread = 0.5f;
    {
        const std::vector<float> l = kernelNoiseOutput(p, 5);
        // MaxDelay k: b = 50 ms k at any rate; both taps half of it back.
        const double delay = 0.5 * 0.05 * 48000.0 * 0.2;
        const double f0 = 48000.0 / delay;
        // Peaks at multiples of f0 (no inversion for type 21), troughs between.
        for (int n = 1; n <= 4; ++n) {
            const double peak = toneLevel(l, n * f0, 4800);
            const double trough = toneLevel(l, (n + 0.5) * f0, 4800);
            EXPECT_GT(peak, 3.0 * trough) << n;
        }
    }
    p.typeA = 22;
    p.cutoff = 0.3f;
    {
        const std::vector<float> l = kernelNoiseOutput(p, 6);
        // Centre knob 1 - (1 - k)^2 of 2200 Hz; depth 1 and a stopped
        // oscillator put every stage at twice the centre.
        const double knob = 1.0 - 0.7 * 0.7;
        const double t = 2.0 * 2200.0 * knob / 24000.0;
        const double coefficient = (1.0 - t) / (1.0 + t);
        // Six stages of (z^-1 - a) / (1 - a z^-1): the first frequency where
        // the chain's phase is a whole cycle is a feedback peak.
        double peakHz = 0.0;
        for (double hz = 10.0; hz < 20000.0; hz += 1.0) {
            const std::complex<double> z = std::polar(1.0, -2.0 * M_PI * hz / 48000.0);
            const std::complex<double> stage = (z - coefficient) / (1.0 - coefficient * z);
            if (std::arg(std::pow(stage, 6) * z) > 0.0 && std::arg(std::pow(stage, 6) * z) < 0.01) {
                peakHz = hz;
                break;
            }
        }
        ASSERT_GT(peakHz, 0.0);
        EXPECT_GT(toneLevel(l, peakHz, 4800), 2.0 * toneLevel(l, 0.5 * peakHz, 4800));
        EXPECT_GT(toneLevel(l, peakHz, 4800), 2.0 * toneLevel(l, 2.0 * peakHz, 4800));
    }
    registerFlangerMaker(nullptr);
    registerPhaserMaker(nullptr);
}
