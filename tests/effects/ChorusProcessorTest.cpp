// The bucket-brigade chorus, the filtered chorus and the ensemble, and what
// every processor of the delay family owes the audio thread.
#include "ChorusProcessor.h"
#include "DelayVoiceProcessor.h"
#include "EnsembleProcessor.h"
#include "FilterReference.h"
#include "FilteredChorusProcessor.h"
#include "ProcessorTestKit.h"
#include "SectionChecks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cmath>
#include <functional>
#include <memory>

namespace {

// With 32-frame blocks this makes about 1378 blocks per second, so the 400 settling blocks used
// below last 0.29 s.
constexpr float kRate = 44100.0f;

void noiseBlocks(ProcessorRig& rig, unsigned seed)
{
    fillNoise(rig, seed);
}

// Delay range (ms) of a line's running delay over `blocks` blocks of noise.
template <typename Line>
void trackDelay(DspProcessor& p, const Line& line, int blocks, float& lo, float& hi)
{
    // line refers to a member of p, so each process call updates what is read here. blocks must be
    // above 400, or lo and hi keep their start values.
    ProcessorRig rig;
    lo = 1e9f;
    hi = -1e9f;
    for (int b = 0; b < blocks; ++b) {
        noiseBlocks(rig, b);
        p.process(rig.out, rig.in, 0);
        if (b < 400)
            continue; // the controls are still settling
        // modulatedDelay counts in 1/4096 of a sample: 22.05 samples are stored as about 90317,
        // which is 0.5 ms at 44100 Hz. It is read once per block, so a turning point between two
        // reads is missed by a little.
        const float ms = static_cast<float>(line.modulatedDelay) / 4096.0f / kRate * 1000.0f;
        lo = std::min(lo, ms);
        hi = std::max(hi, ms);
    }
}

} // namespace

// 1 / rate is the length of a sweep in seconds, 4 s at the slow end and 0.27 s at the fast end.
// The threshold maps a share of the cycle from 0..1 to -1..1 of its integer scale: 0.75 becomes
// 0.5, and 0.5191 becomes 0.0382. Looking at lfo[0] first and lfo[1] second shows that the setter
// reaches both.
TEST(ChorusProcessor, SpeedShapesTheSkewedTriangle)
{
    ChorusProcessor c;
    c.setup(2, 2, kRate);
    c.setNormalized(0, 0, 0.0f);
    EXPECT_NEAR(1.0f / c.lfo[0].rate, 4.0f, 1e-3f);
    EXPECT_EQ(c.lfo[0].waveform, 5);
    EXPECT_NEAR(c.lfo[0].skewThreshold / 2147450880.0f, 2.0f * 0.75f - 1.0f, 2e-5f);
    c.setNormalized(0, 0, 1.0f);
    EXPECT_NEAR(1.0f / c.lfo[1].rate, 0.27006f, 1e-4f);
    EXPECT_NEAR(c.lfo[1].skewThreshold / 2147450880.0f, 2.0f * 0.5191f - 1.0f, 2e-4f);
}

TEST(ChorusProcessor, EffectZeroPassesTheInputAndFullEffectOnlyTheWetPath)
{
    auto c = std::make_unique<ChorusProcessor>();
    c->setup(2, 2, kRate);
    c->reset();
    c->setValue(2, 0, 0.0f);
    ProcessorRig rig;
    // The effect amount is smoothed, so the exact comparison waits 400 blocks and then uses the
    // last one, whose input and output are still in the rig.
    for (int block = 0; block < 400; ++block) {
        noiseBlocks(rig, block);
        c->process(rig.out, rig.in, 0);
    }
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < kSignalBlockSize; ++i)
            ASSERT_EQ(rig.out[ch].data[i], rig.in[ch].data[i]);

    // Full effect: the impulse response is the band-limited delay path alone,
    // about 12 Hz to 2.8 kHz, with nothing at the impulse's own time.
    c->setValue(2, 0, 100.0f);
    // This holds the delay still; a moving delay would have no single impulse response to measure.
    c->setValue(1, 0, 0.0f);
    // Silent blocks give the smoothed controls time to reach their new targets before the impulse.
    rig.runSilentBlocks(*c, 400);
    c->reset();
    // 65536 samples give a frequency step of 44100 / 65536 = 0.67 Hz, fine enough to place an edge
    // near 12 Hz.
    std::vector<float> impulse(65536, 0.0f), left, right;
    impulse[0] = 1.0f;
    rig.run(*c, impulse, impulse, left, right);
    EXPECT_LT(std::fabs(left[0]), 1e-6f); // the smoothed amount stops a hair short of 1
    // The analog chain: the +1.5 dB peak at 830 Hz (Q 1), three low-passes and
    // the band-pass.
    const double w = 2.0 * M_PI * 830.0, a = std::pow(10.0, 1.5 / 20.0);
    // Six numbers per section, in falling powers of s: three for the numerator, then three for the
    // denominator. In the first, the s^2 and w^2 terms cancel at s = jw and leave a gain of a, the
    // 1.5 dB. The low-passes have equal constant terms, so their gain at 0 Hz is 1. The last
    // denominator has real roots near 75.4 and 17592.4 rad/s, which are 12 Hz and 2800 Hz; their
    // sum is its middle term.
    const std::vector<double> chain = {1,    a * w, w * w, 1, w,         w * w,     0, 0, 3.6115e9,  1,
                                       12972, 3.6115e9, 0, 0, 2.2268e9,  1, 35439,    2.2268e9, 0, 0,
                                       8.4216e8, 1,     48410, 8.4216e8, 0, 17592.4, 0, 1, 17667.797, 1326396.5};
    // One "@" is given for each signal in the list passed to measure.
    std::vector<std::string> args = {"44100", "@"};
    // std::to_string prints six decimals, ample for coefficients that are 0 or at least 1.
    for (double v : chain)
        args.push_back(std::to_string(v));
    std::vector<double> m;
    std::string why;
    if (!measure("band", args, {&left}, m, why))
        GTEST_SKIP() << why;
    // m[1] and m[2] are the measured lower and upper band edges, m[4] and m[5] the same edges of
    // the reference chain.
    ASSERT_EQ(m.size(), 6u);
    // About 12 Hz to 2.8 kHz for the band-pass alone; the peak and the
    // low-passes narrow the chain's band.
    EXPECT_NEAR(m[1], m[4], 0.05 * m[4]);
    EXPECT_NEAR(m[2], m[5], 0.03 * m[5]);
    EXPECT_GT(m[1], 10.0);
    EXPECT_LT(m[1], 20.0);
    EXPECT_GT(m[2], 2000.0);
    EXPECT_LT(m[2], 2800.0);
}

TEST(ChorusProcessor, ChannelsSweepTogetherWhenLinkedAndThreeTenthsApartAfterReset)
{
    auto c = std::make_unique<ChorusProcessor>();
    c->setup(2, 2, kRate);
    EXPECT_EQ(c->lfo[0].phase, c->lfo[1].phase); // in step before the first reset
    c->reset();
    // The difference is 1288470592 units, and a full cycle spans 4294901760, so the gap is 0.3 of
    // a cycle.
    EXPECT_EQ(phaseGap(c->lfo[1].phase, c->lfo[0].phase), 0xCCCD0040u - 0x80008000u);
    EXPECT_NEAR(phaseGap(c->lfo[1].phase, c->lfo[0].phase) / 4294901760.0, 0.3, 1e-4);
    // Both channels get the same noise, so unequal outputs come from unequal modulation. The
    // linked round needs 200 equal blocks, the unlinked one a single block that differs. The reset
    // puts the 0.3 gap back for each round.
    for (int link = 0; link < 2; ++link) {
        c->reset();
        c->channelLink = link;
        ProcessorRig rig;
        bool same = true;
        for (int block = 0; block < 200; ++block) {
            noiseBlocks(rig, block);
            std::copy(rig.in[0].data, rig.in[0].data + kSignalBlockSize, rig.in[1].data);
            c->process(rig.out, rig.in, 0);
            same = same && std::equal(rig.out[0].data, rig.out[0].data + kSignalBlockSize, rig.out[1].data);
        }
        EXPECT_EQ(same, link == 1);
    }
}

TEST(ChorusProcessor, TempoSyncAtAQuarterNote)
{
    ChorusProcessor c;
    c.setup(2, 2, kRate);
    c.setTempo(120.0f);
    c.setValue(3, 0, 8.0f);
    c.setValue(4, 0, 1.0f);
    // A quarter note at 120 beats per minute lasts 0.5 s, hence the factor 2 for two cycles per
    // second. The step is per block: 32 / 44100 * 2 is 0.00145 of a cycle, or about 689 blocks for
    // a whole one.
    for (const PhaseLfo& l : c.lfo)
        EXPECT_EQ(l.step, lfoPhaseUnits(32.0f / kRate * kLfoCycle * 2.0f));
    // Synced modulators take their phase from the song position.
    c.reset();
    c.setPosition(0.125 + 3.0);
    // Position 3.125 is 12.5 quarter notes of 0.25 each. The phase is signed and a cycle starts at
    // 0x80008000, so the half cycle left over lands on 0.
    EXPECT_EQ(c.lfo[0].phase, 0);
    EXPECT_NEAR(phaseGap(c.lfo[1].phase, c.lfo[0].phase) / 4294901760.0, 0.3, 1e-6);
}

TEST(ChorusProcessor, SweepBetweenFourAndAHalfAndSixAndAHalfMilliseconds)
{
    auto c = std::make_unique<ChorusProcessor>();
    c->setup(2, 2, kRate);
    c->reset();
    c->setNormalized(0, 0, 1.0f);
    c->setValue(1, 0, 100.0f);
    float lo, hi;
    // After the first 400 blocks 1600 are read, which is 1.16 s or a little over four sweeps of
    // 0.27 s, so both ends are reached.
    trackDelay(*c, c->line0, 2000, lo, hi);
    EXPECT_NEAR(lo, 4.51f, 0.01f);
    EXPECT_NEAR(hi, 6.49f, 0.01f);
}

TEST(ChorusProcessor, FixedSectionsMatchScipy)
{
    ChorusProcessor c;
    c.setup(2, 2, kRate);
    const double lp[3][2] = {{3.6115e9, 12972}, {2.2268e9, 35439}, {8.4216e8, 48410}};
    // The band-pass goes in first, so the three low-passes land at want[1] to want[3], the same
    // indexes as their cascade lanes. The last list of each case holds the frequencies in Hz to
    // compare at; for the band-pass these include both edges.
    std::vector<ReferenceCase> cases;
    cases.push_back({kRate, {0, 17592.4, 0, 1, 17667.797, 1326396.5}, {12, 150, 2800}});
    for (const auto& l : lp)
        cases.push_back({kRate, {0, 0, l[0], 1, l[1], l[0]}, {100, 1000, 5000}});
    std::vector<ReferenceResult> want;
    std::string why;
    if (!computeBilinearReference(cases, want, why))
        GTEST_SKIP() << why;
    expectSection(sectionCoefficients(c.bandpass[0]), want[0], "band-pass 0");
    expectSection(sectionCoefficients(c.bandpass[1]), want[0], "band-pass 1");
    for (int k = 0; k < 3; ++k)
        for (int ch = 0; ch < 2; ++ch)
            expectSection(laneCoefficients(c.cascade[ch], k + 1), want[k + 1], "low-pass lane");
}

// Without the link the second output must equal its input bit for bit from the first block on,
// with no settling time. The link is a plain field write, and the very next block must differ in
// at least one sample.
TEST(FilteredChorusProcessor, UnlinkedSecondChannelIsTheDryInput)
{
    auto c = std::make_unique<FilteredChorusProcessor>();
    c->setup(2, 2, kRate);
    c->reset();
    ProcessorRig rig;
    for (int block = 0; block < 100; ++block) {
        noiseBlocks(rig, block);
        c->process(rig.out, rig.in, 0);
        for (int i = 0; i < kSignalBlockSize; ++i)
            ASSERT_EQ(rig.out[1].data[i], rig.in[1].data[i]);
    }
    c->channelLink = 1;
    noiseBlocks(rig, 7);
    c->process(rig.out, rig.in, 0);
    EXPECT_FALSE(std::equal(rig.out[1].data, rig.out[1].data + kSignalBlockSize, rig.in[1].data));
}

TEST(FilteredChorusProcessor, DepthAndSpeedRanges)
{
    struct Case {
        float depth;
        float centre, swing; // ms
    };
    // At depth 0 the delay still moves, between about 5.96 and 6.04 ms; at depth 1 it runs from
    // 4.5625 to 6.8125 ms. Depth therefore shifts the centre as well as widening the swing.
    const Case cases[] = {{0.0f, 6.0f, 0.0416667f}, {1.0f, 5.6875f, 1.125f}};
    for (const Case& k : cases) {
        auto c = std::make_unique<FilteredChorusProcessor>();
        c->setup(2, 2, kRate);
        c->reset();
        c->setNormalized(0, 0, 0.0f);
        EXPECT_NEAR(c->lfo.rate, 0.3f, 1e-5f);
        c->setNormalized(1, 0, k.depth);
        float lo, hi;
        // A sweep at 0.3 Hz takes 3.333 s. Of the 5000 blocks 4600 are read, which is 3.338 s,
        // just over one sweep; with fewer blocks an end of it could be missed.
        trackDelay(*c, c->line0, 5000, lo, hi);
        EXPECT_NEAR((lo + hi) / 2.0f, k.centre, 0.002f) << k.depth;
        EXPECT_NEAR((hi - lo) / 2.0f, k.swing, 0.002f) << k.depth;
    }
    // The rate is read without a setup call, so it has to follow from the control alone and not
    // from the sample rate.
    FilteredChorusProcessor c;
    c.setNormalized(0, 0, 1.0f);
    EXPECT_NEAR(c.lfo.rate, 6.24f, 1e-4f);
}

TEST(FilteredChorusProcessor, SweepRateMeasuredOnASine)
{
    std::vector<float> sine;
    std::string why;
    if (!soxSine(44100, 1000, 3.0, sine, why))
        GTEST_SKIP() << why;
    auto c = std::make_unique<FilteredChorusProcessor>();
    c->setup(2, 2, kRate);
    c->reset();
    // The fastest and widest sweep, with the band opened to 100 Hz and 9 kHz so that the 1 kHz
    // tone gets through.
    c->setNormalized(0, 0, 1.0f);
    c->setNormalized(1, 0, 1.0f);
    c->setNormalized(2, 0, 0.0f);
    c->setNormalized(3, 0, 1.0f);
    ProcessorRig rig;
    std::vector<float> left, right;
    rig.run(*c, sine, sine, left, right);
    std::vector<double> m;
    if (!measure("delay", {"44100", "1000", "@", "@", "0.5"}, {&sine, &left}, m, why))
        GTEST_SKIP() << why;
    ASSERT_EQ(m.size(), 3u);
    // m[0] and m[1] are the shortest and longest delay in ms, m[2] the sweep rate in Hz. Taking
    // the difference drops any fixed delay. A sweep lasts about 221 blocks and travels 4.5 ms, so
    // the delay moves some 0.02 ms per block, within the 0.05 allowed.
    EXPECT_NEAR(m[2], 6.24, 0.1);
    // +-1.125 ms, less what the sampling of a fast triangle once per block misses.
    EXPECT_NEAR(m[1] - m[0], 2.25, 0.05);
}

TEST(FilteredChorusProcessor, BandOfTheOwnersSettingsMatchesScipy)
{
    FilteredChorusProcessor c;
    c.setup(2, 2, kRate);
    c.setNormalized(2, 0, 0.0f);
    c.setNormalized(3, 0, 1.0f);
    const double w0 = 2.0 * M_PI * 100.0, w1 = 2.0 * M_PI * 9000.0;
    // The factors 1.25 and 1.42 are 1 / Q, so Q is 0.8 for the high-pass and about 0.704 for the
    // low-pass.
    std::vector<ReferenceCase> cases = {
        {kRate, {1, 0, 0, 1, 1.25 * w0, w0 * w0}, {50, 100, 1000}},
        {kRate, {0, 0, w1 * w1, 1, 1.42 * w1, w1 * w1}, {1000, 9000, 15000}},
    };
    std::vector<ReferenceResult> want;
    std::string why;
    if (!computeBilinearReference(cases, want, why))
        GTEST_SKIP() << why;
    // Lanes 1 and 2 share one reference because the same low-pass is applied twice. Lane 3 must be
    // a section that leaves the signal alone.
    for (int ch = 0; ch < 2; ++ch) {
        expectSection(laneCoefficients(c.cascade[ch], 0), want[0], "high-pass");
        expectSection(laneCoefficients(c.cascade[ch], 1), want[1], "low-pass 1");
        expectSection(laneCoefficients(c.cascade[ch], 2), want[1], "low-pass 2");
        expectSection(laneCoefficients(c.cascade[ch], 3), {1, 0, 0, 0, 0, {0, 0, 0}}, "pass");
    }
}

TEST(EnsembleProcessor, MixZeroIsDryAndMixOneIsFourTenthsOfTheTaps)
{
    auto e = std::make_unique<EnsembleProcessor>();
    e->setup(2, 2, kRate);
    e->reset();
    e->setNormalized(0, 0, 0.5f);
    e->setValue(1, 0, 0.0f);
    e->setValue(2, 0, 100.0f);
    ProcessorRig rig;
    // Lets depth and mix reach their targets. After the reset, silence also leaves the input
    // filters at rest.
    rig.runSilentBlocks(*e, 400);
    // Depth 0: every tap sits at 0.5 ms.
    for (const ModulatedDelayLine* l : {&e->section[0].line0, &e->section[0].line1, &e->section[1].line2})
        EXPECT_NEAR(l->modulatedDelay / 4096.0f, 0.0005f * kRate, 0.01f);

    // So the wet output is 3 x 0.4 x the band-passed input 22.05 samples late.
    Biquad band = e->section[0].input;
    // The filter was copied before any noise ran, so it starts from the same silent state as the
    // processor's own. A copy taken after the run would begin with leftover state.
    const std::vector<float> x = noise(32 * 64, 3);
    std::vector<float> filtered(x.size()), left, right;
    for (size_t at = 0; at < x.size(); at += 32)
        band.processBlock(filtered.data() + at, x.data() + at);
    rig.run(*e, x, x, left, right);
    const int32_t fixed = e->section[0].line0.modulatedDelay;
    // The 22.05 samples split into 22 whole ones and a fraction of about 0.05, which blends in the
    // next older sample.
    const int whole = fixed >> 12;
    const float frac = (fixed & 0xFFF) / 4096.0f;
    // Starting at 64 keeps n - whole - 1, which reaches 23 samples back, inside the array.
    for (size_t n = 64; n < x.size(); ++n) {
        const float tap = filtered[n - whole] + (filtered[n - whole - 1] - filtered[n - whole]) * frac;
        ASSERT_NEAR(left[n], 1.2f * tap, 1e-5f) << n;
    }

    // After 400 blocks the smoothed mix has to be exactly 0, since the outputs are compared with
    // == and no tolerance.
    e->setValue(2, 0, 0.0f);
    rig.runSilentBlocks(*e, 400);
    rig.run(*e, x, x, left, right);
    EXPECT_EQ(left, x);
    EXPECT_EQ(right, x);
}

TEST(EnsembleProcessor, OneOutputRunsSectionZeroAndLinkSharesTheLfos)
{
    auto e = std::make_unique<EnsembleProcessor>();
    e->setup(2, 1, kRate);
    e->reset();
    e->setValue(1, 0, 100.0f);
    // With one output section 1 must not run at all, so its modulator has to stand still over the
    // 50 blocks.
    const int32_t phase = e->section[1].lfo[0].phase;
    ProcessorRig rig;
    for (int block = 0; block < 50; ++block) {
        noiseBlocks(rig, block);
        // The value 7 marks the second output buffer, which process must leave untouched.
        std::fill(rig.out[1].data, rig.out[1].data + kSignalBlockSize, 7.0f);
        e->process(rig.out, rig.in, 0);
        ASSERT_EQ(rig.out[1].data[5], 7.0f);
    }
    EXPECT_EQ(e->section[1].lfo[0].phase, phase);

    for (int link = 0; link < 2; ++link) {
        // The same object is set up again with two outputs, so nothing of the one-output layout
        // may carry over.
        e->setup(2, 2, kRate);
        e->reset();
        e->channelLink = link;
        bool same = true;
        for (int block = 0; block < 200; ++block) {
            noiseBlocks(rig, block);
            std::copy(rig.in[0].data, rig.in[0].data + kSignalBlockSize, rig.in[1].data);
            e->process(rig.out, rig.in, 0);
            same = same && std::equal(rig.out[0].data, rig.out[0].data + kSignalBlockSize, rig.out[1].data);
        }
        EXPECT_EQ(same, link == 1);
    }
}

TEST(EnsembleProcessor, InputBandPassMatchesScipy)
{
    EnsembleProcessor e;
    e.setup(2, 2, 48000.0f);
    // The denominator has real roots near 502.6 and 18849 rad/s, so the band runs from about 80 Hz
    // to 3 kHz. The reference has to use the same 48000 Hz as the setup call.
    std::vector<ReferenceCase> cases = {{48000.0, {0, 18849, 0, 1, 19351.64, 9474262}, {100, 500, 3000}}};
    std::vector<ReferenceResult> want;
    std::string why;
    if (!computeBilinearReference(cases, want, why))
        GTEST_SKIP() << why;
    for (const EnsembleSection& s : e.section)
        expectSection(sectionCoefficients(s.input), want[0], "ensemble band-pass");
    // LFO rates at the middle speed.
    e.setNormalized(0, 0, 0.5f);
    // One speed control drives three different rates, the third below a third of the first, so the
    // taps do not move in step.
    EXPECT_NEAR(e.section[0].lfo[0].rate, 3.187f, 0.01f);
    EXPECT_NEAR(e.section[0].lfo[1].rate, 3.946f, 0.01f);
    EXPECT_NEAR(e.section[0].lfo[2].rate, 0.901f, 0.01f);
}

TEST(DelayFamilyProcessors, ProcessAllocatesNothingAndStaysFinite)
{
    const std::function<DspProcessor*()> makers[] = {
        [] { return new FlangerProcessor; },        [] { return new FeedbackChorusProcessor; },
        [] { return new StereoChorusProcessor; },   [] { return new ChorusProcessor; },
        [] { return new FilteredChorusProcessor; }, [] { return new EnsembleProcessor; },
    };
    for (const auto& make : makers) {
        std::unique_ptr<DspProcessor> p(make());
        ProcessorInfo info;
        p->describe(info);
        // Setup and reset are repeated on the same object, so moving to the higher rate must work
        // on a processor that has already run.
        for (float rate : {44100.0f, 192000.0f}) {
            p->setup(2, 2, rate);
            p->reset();
            ProcessorRig rig;
            // The settings put the controls at 0, 0.5 and 1, with the link on for the middle one.
            // There is no reset between them, so each starts with the signal state of the one
            // before, and the controls jump.
            for (int setting = 0; setting < 3; ++setting) {
                for (int k = 0; k < info.paramCount; ++k)
                    p->setNormalized(k, 0, setting * 0.5f);
                p->channelLink = setting == 1;
                // Created after the setters, so it counts the block loop alone. The text after
                // ASSERT_TRUE is built on failure only and adds nothing to a passing run.
                brastel::test::AllocationCounter counter;
                for (int block = 0; block < 300; ++block) {
                    noiseBlocks(rig, block);
                    // The last setting combines controls at 1 with a left input 30 times louder,
                    // the hardest case here for staying finite.
                    blockScale(rig.in[0].data, setting == 2 ? 30.0f : 1.0f);
                    p->process(rig.out, rig.in, 0);
                    for (int ch = 0; ch < 2; ++ch)
                        for (int i = 0; i < kSignalBlockSize; ++i)
                            ASSERT_TRUE(std::isfinite(rig.out[ch].data[i])) << info.params[0].name;
                }
                EXPECT_EQ(counter.heapAllocations(), 0u);
            }
        }
    }
}
