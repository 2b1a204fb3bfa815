// The two-band equaliser and the auto-wah, and the finite-state sweep over
// every control of the phaser, vibrato, equaliser and wah processors.
#include "AnalogPhaserProcessor.h"
#include "AutoWahProcessor.h"
#include "ProcessorTestKit.h"
#include "TwoBandEqProcessor.h"
#include "VibratoProcessor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>

namespace {

// Exact equality is meant, as the same inputs through the same formula give the same bits. The
// filter's running state is not compared.
bool sameCoefficients(const Biquad& a, const Biquad& b)
{
    return a.b0 == b.b0 && a.b1 == b.b1 && a.b2 == b.b2 && a.a1 == b.a1 && a.a2 == b.a2;
}

bool flat(const Biquad& a)
{
    Biquad identity;
    identity.setFlat();
    return sameCoefficients(a, identity);
}

// Feeds the impulse to both inputs, returns the left output and divides by size, so a quiet
// impulse still gives a response of unit scale. The processor is used in its present state, so set
// it up first; length must be at least 1.
std::vector<float> impulseResponse(DspProcessor& p, size_t length, float size = 1.0f)
{
    ProcessorRig rig;
    std::vector<float> x(length, 0.0f), left, right;
    x[0] = size;
    rig.run(p, x, x, left, right);
    for (float& v : left)
        v /= size;
    return left;
}

} // namespace

TEST(TwoBandEqProcessor, NearZeroGainsAreFlatAndTheHighPassIgnoresTheGain)
{
    TwoBandEqProcessor eq;
    eq.setup(2, 2, 44100.0f);
    for (int mode = 0; mode < 2; ++mode) {
        // Controls 0 to 3 are gain, frequency, Q and mode of the first band, 4 to 7 the same for
        // the second.
        eq.setValue(3, 0, static_cast<float>(mode));
        eq.setValue(7, 0, static_cast<float>(mode));
        // 0.009 dB of either sign still counts as flat, 0.02 dB no longer does.
        eq.setValue(0, 0, 0.009f);
        eq.setValue(4, 0, -0.009f);
        EXPECT_TRUE(flat(eq.band1[0]) && flat(eq.band1[1])) << "mode " << mode;
        EXPECT_TRUE(flat(eq.band2[0]) && flat(eq.band2[1])) << "mode " << mode;
        eq.setValue(0, 0, 0.02f);
        EXPECT_FALSE(flat(eq.band1[0])) << "mode " << mode;
    }
    eq.setValue(3, 0, 2.0f);
    eq.setValue(1, 0, 1000.0f);
    eq.setValue(2, 0, 0.5f);
    const Biquad withGain = eq.band1[0];
    // Mode 2 has no use for the gain, so the coefficients must stay as saved.
    eq.setValue(0, 0, -18.0f);
    EXPECT_TRUE(sameCoefficients(eq.band1[0], withGain));
    Biquad expected;
    // The Q of 0.5 set above goes in as its reciprocal, 2.0.
    expected.setHighpass(TwoBandEqProcessor::prewarp(1000.0f, 44100.0f), 2.0f);
    EXPECT_TRUE(sameCoefficients(eq.band1[1], expected));
}

TEST(TwoBandEqProcessor, PrewarpAndOneChannel)
{
    EXPECT_FLOAT_EQ(TwoBandEqProcessor::prewarp(20000.0f, 44100.0f),
                    static_cast<float>(44100.0 / M_PI * std::tan(M_PI * 20000.0 / 44100.0)));
    // At rates where a corner would pass the Nyquist frequency it stays below it.
    EXPECT_TRUE(std::isfinite(TwoBandEqProcessor::prewarp(20000.0f, 32000.0f)));
    // 20000 Hz is above the Nyquist frequency of 16000 Hz here; unlimited, tan(pi * 20000 / 32000)
    // would be negative.
    EXPECT_GT(TwoBandEqProcessor::prewarp(20000.0f, 32000.0f), 0.0f);

    auto eq = std::make_unique<TwoBandEqProcessor>();
    eq->setup(1, 2, 44100.0f);
    eq->setValue(0, 0, 6.0f);
    ProcessorRig rig;
    for (int b = 0; b < 20; ++b) {
        fillNoise(rig, b);
        // With one channel set up, output 1 must not be written, so the 9.0 put there has to
        // survive.
        std::fill(rig.out[1].data, rig.out[1].data + kSignalBlockSize, 9.0f);
        eq->process(rig.out, rig.in, 0);
        ASSERT_EQ(rig.out[1].data[0], 9.0f);
        ASSERT_NE(rig.out[0].data[0], rig.in[0].data[0]);
    }
}

// Each response is measured at the set frequency and checked twice: against an analogue prototype
// tuned to the prewarped frequency, and against the decibels in the case table.
TEST(TwoBandEqProcessor, GainAtTheSetFrequencyHoldsAtEveryRate)
{
    struct Case {
        int band;
        int mode;
        float freq, gainDb, q;
        double expectDb;
    };
    const Case cases[] = {
        {0, 1, 1000.0f, 9.0f, 2.0f, 9.0},
        {1, 1, 12000.0f, -6.0f, 1.0f, -6.0},
        {1, 2, 15000.0f, 0.0f, 0.70710678f, -3.0103},
    };
    // All responses first, then one run of the measurement over all of them.
    std::vector<std::vector<float>> responses;
    std::vector<std::string> args;
    std::vector<double> expected;
    for (float rate : {44100.0f, 48000.0f, 96000.0f}) {
        for (const Case& c : cases) {
            auto eq = std::make_unique<TwoBandEqProcessor>();
            eq->setup(2, 2, rate);
            const int base = c.band * 4;
            eq->setValue(base + 3, 0, static_cast<float>(c.mode));
            eq->setValue(base + 1, 0, c.freq);
            eq->setValue(base + 2, 0, c.q);
            eq->setValue(base + 0, 0, c.gainDb);
            eq->reset();
            responses.push_back(impulseResponse(*eq, 16384));
            const double w = 2.0 * M_PI * TwoBandEqProcessor::prewarp(c.freq, rate);
            std::vector<double> proto;
            if (c.mode == 1) {
                // At the centre frequency only the middle terms of the prototype remain, so up /
                // down is the gain. A boost goes into the numerator: 9 dB gives a = 2.818 and up /
                // down = 2.818. A cut goes into the denominator: -6 dB gives a = 1.995 and up /
                // down = 0.501.
                const double a = std::pow(10.0, std::fabs(c.gainDb) / 20.0);
                const double up = c.gainDb > 0 ? a : 1.0, down = c.gainDb > 0 ? 1.0 : a;
                proto = {1, up * w / c.q, w * w, 1, down * w / c.q, w * w};
            } else {
                // At the corner the outer terms of the denominator cancel and the magnitude equals
                // Q, so 0.7071 gives the expected -3.01 dB.
                proto = {0, 0, w * w, 1, w / c.q, w * w};
            }
            args.insert(args.end(), {std::to_string(rate), "@", std::to_string(c.freq)});
            for (double v : proto)
                args.push_back(std::to_string(v));
            expected.push_back(c.expectDb);
        }
    }
    // Addresses are taken only now, because each push_back into the growing responses could have
    // moved its elements.
    std::vector<const std::vector<float>*> signals;
    for (const auto& r : responses)
        signals.push_back(&r);
    std::vector<double> m;
    std::string why;
    // When measure can't do its work it says why, and the test is skipped rather than failed.
    if (!measure("gain", args, signals, m, why))
        GTEST_SKIP() << why;
    ASSERT_EQ(m.size(), 2 * expected.size());
    for (size_t k = 0; k < expected.size(); ++k) {
        // Two values come back per response, the measured gain first and the prototype's second.
        EXPECT_NEAR(m[2 * k], m[2 * k + 1], 0.01) << "case " << k;
        EXPECT_NEAR(m[2 * k], expected[k], 0.02) << "case " << k;
    }
}

TEST(AutoWahProcessor, ControlsAtZeroGiveTheFixedPeak)
{
    // Position 0 gives a high, narrow peak at 425 Hz, position 1 a lower and wider one at 2140 Hz.
    float gainDb, freq, q, out;
    AutoWahProcessor::peakAt(0.0f, gainDb, freq, q, out);
    EXPECT_FLOAT_EQ(gainDb, 39.0f);
    EXPECT_FLOAT_EQ(freq, 425.0f);
    EXPECT_FLOAT_EQ(q, 9.0f);
    EXPECT_FLOAT_EQ(out, 0.119f);
    AutoWahProcessor::peakAt(1.0f, gainDb, freq, q, out);
    EXPECT_NEAR(gainDb, 26.0f, 1e-4f);
    EXPECT_NEAR(freq, 2140.0f, 0.01f);
    EXPECT_NEAR(q, 2.3f, 1e-5f);

    auto wah = std::make_unique<AutoWahProcessor>();
    wah->setup(2, 2, 44100.0f);
    // With these three at 0 nothing moves the sweep, so the position stays 0 and one fixed filter
    // can be measured.
    for (int k : {0, 2, 3})
        wah->setNormalized(k, 0, 0.0f);
    wah->reset();
    // A tiny impulse keeps the squared path out of the measurement.
    const std::vector<float> ir = impulseResponse(*wah, 65536, 1e-4f);
    EXPECT_EQ(wah->lastPosition, 0.0f);
    const double w = 2.0 * M_PI * 425.0, a = std::pow(10.0, 39.0 / 20.0);
    std::vector<std::string> args = {"44100", "@"};
    // A peak prototype like the equaliser's, with a = 10^(39 / 20) = 89.1 and Q 9.
    for (double v : {1.0, a * w / 9.0, w * w, 1.0, w / 9.0, w * w})
        args.push_back(std::to_string(v));
    std::vector<double> m;
    std::string why;
    if (!measure("band", args, {&ir}, m, why))
        GTEST_SKIP() << why;
    ASSERT_EQ(m.size(), 6u);
    // m holds the peak frequency, lower edge and upper edge, first as measured and then for the
    // prototype. The width is frequency over Q: 425 / 9 = 47.2 Hz.
    EXPECT_NEAR(m[0], 425.0, 2.0);
    EXPECT_NEAR(m[0], m[3], 2.0);
    EXPECT_NEAR(m[2] - m[1], m[5] - m[4], 2.0);
    EXPECT_NEAR(m[2] - m[1], 425.0 / 9.0, 4.0);
    std::vector<double> level;
    args = {"44100", "@", "425", "1", std::to_string(a * w / 9.0), std::to_string(w * w), "1", std::to_string(w / 9.0),
            std::to_string(w * w)};
    ASSERT_TRUE(measure("gain", args, {&ir}, level, why)) << why;
    // The output factor 0.119 takes 18.5 dB off the 39 dB peak, which leaves about 20.5 dB.
    EXPECT_NEAR(level[0], 39.0 + 20.0 * std::log10(0.119), 0.05);
}

TEST(AutoWahProcessor, DepthSweepsTheWholeRangeAndTheClampHolds)
{
    struct Case {
        float filter, depth;
        float lo, hi;
    };
    // The sweep adds to the filter control and is held at 1: from 0 it covers the whole range,
    // from 0.5 only 0.5 to 1, and from 1 it stands still.
    const Case cases[] = {{0.0f, 1.0f, 0.0f, 1.0f}, {1.0f, 1.0f, 1.0f, 1.0f}, {0.5f, 1.0f, 0.5f, 1.0f}};
    for (const Case& c : cases) {
        auto wah = std::make_unique<AutoWahProcessor>();
        wah->setup(2, 2, 44100.0f);
        wah->setNormalized(0, 0, c.filter);
        wah->setNormalized(2, 0, c.depth);
        wah->setValue(1, 0, 2.0f);
        wah->reset();
        // Starting the pedal at its target keeps any glide towards it out of the lowest and
        // highest position.
        wah->pedal.current = wah->pedal.target;
        ProcessorRig rig;
        float lo = 2.0f, hi = -1.0f;
        for (int b = 0; b < 2000; ++b) {
            rig.runSilentBlocks(*wah, 1);
            lo = std::min(lo, wah->lastPosition);
            hi = std::max(hi, wah->lastPosition);
        }
        EXPECT_NEAR(lo, c.lo, 0.01f) << c.filter;
        EXPECT_NEAR(hi, c.hi, 0.01f) << c.filter;
    }
}

TEST(AutoWahProcessor, PolarityAndTheEnvelopeOfChannelZero)
{
    float positions[2];
    for (int polarity = 0; polarity < 2; ++polarity) {
        auto wah = std::make_unique<AutoWahProcessor>();
        wah->setup(2, 2, 44100.0f);
        // The middle position leaves room both ways, and depth 0 stops the sweep, so only the
        // envelope can move it.
        wah->setNormalized(0, 0, 0.5f);
        wah->setNormalized(2, 0, 0.0f);
        wah->setNormalized(3, 0, 0.5f);
        wah->setValue(5, 0, static_cast<float>(polarity));
        wah->reset();
        ProcessorRig rig;
        // Loud input on channel 1 only moves nothing.
        for (int b = 0; b < 300; ++b) {
            fillNoise(rig, b);
            std::fill(rig.in[0].data, rig.in[0].data + kSignalBlockSize, 0.0f);
            wah->process(rig.out, rig.in, 0);
        }
        EXPECT_EQ(wah->modulator.envelope, 0.0f);
        EXPECT_NEAR(wah->lastPosition, 0.5f, 1e-4f);
        for (int b = 0; b < 300; ++b) {
            fillNoise(rig, b);
            blockScale(rig.in[0].data, 0.05f);
            wah->process(rig.out, rig.in, 0);
        }
        positions[polarity] = wah->lastPosition;
    }
    // Polarity 0 lets a louder input push the position up, polarity 1 pushes it down.
    EXPECT_GT(positions[0], 0.55f);
    EXPECT_LT(positions[1], 0.45f);
}

TEST(ModulationProcessors, EveryControlStaysFiniteAtEveryRate)
{
    const std::function<DspProcessor*()> makers[] = {
        [] { return new AnalogPhaserProcessor(1); }, [] { return new AnalogPhaserProcessor(2); },
        [] { return new AnalogPhaserProcessor(3); }, [] { return new DelayVibratoProcessor; },
        [] { return new PhaseVibratoProcessor; },    [] { return new TwoBandEqProcessor; },
        [] { return new AutoWahProcessor; },
    };
    for (const auto& make : makers) {
        std::unique_ptr<DspProcessor> p(make());
        ProcessorInfo info;
        p->describe(info);
        for (float rate : {44100.0f, 96000.0f, 192000.0f}) {
            // The same object is set up again for each rate, so setup must also work on a used
            // processor.
            p->setup(2, 2, rate);
            p->reset();
            ProcessorRig rig;
            uint32_t seed = 7;
            for (int setting = 0; setting < 12; ++setting) {
                // Corners first, then seeded random settings of every control.
                for (int k = 0; k < info.paramCount; ++k) {
                    seed = seed * 1664525u + 1013904223u;
                    // Settings 0 to 2 put every control at 0, 0.5 and 1. After that the top 24
                    // bits of seed divided by 2^24 give a value from 0 to just under 1, which a
                    // float holds exactly. The unsigned product may wrap, which is well defined.
                    const float x = setting < 3 ? setting * 0.5f : static_cast<float>(seed >> 8) / 16777216.0f;
                    p->setNormalized(k, 0, x);
                }
                p->channelLink = setting & 1;
                // Created after the controls are set, so only process has to do without the heap.
                brastel::test::AllocationCounter counter;
                for (int block = 0; block < 200; ++block) {
                    fillNoise(rig, block);
                    // True for settings 2, 5, 8 and 11. The sample index runs on across blocks,
                    // which keeps the sine free of jumps.
                    if (setting % 3 == 2) {
                        // A loud sine on both inputs.
                        for (int i = 0; i < kSignalBlockSize; ++i)
                            rig.in[0].data[i] = rig.in[1].data[i] =
                                8.0f * std::sin(0.05f * static_cast<float>(block * kSignalBlockSize + i));
                    }
                    p->process(rig.out, rig.in, 0);
                    for (int ch = 0; ch < 2; ++ch)
                        for (int i = 0; i < kSignalBlockSize; ++i)
                            ASSERT_TRUE(std::isfinite(rig.out[ch].data[i]))
                                << info.params[0].name << " rate " << rate << " setting " << setting;
                }
                EXPECT_EQ(counter.heapAllocations(), 0u);
            }
        }
    }
}

TEST(ModulationProcessors, DescribeTheirTables)
{
    // The second parameter's name tells the phaser variants apart: 1 has "Depth" there and 3 has
    // "Resonance".
    struct Case {
        std::function<DspProcessor*()> make;
        int count, tag, flag;
        const char* second;
    };
    const Case cases[] = {
        {[] { return new AnalogPhaserProcessor(1); }, 5, 2, 1, "Depth"},
        {[] { return new AnalogPhaserProcessor(3); }, 5, 2, 1, "Resonance"},
        {[] { return new DelayVibratoProcessor; }, 5, 2, 1, "Depth"},
        {[] { return new PhaseVibratoProcessor; }, 5, 3, 1, "Depth"},
        {[] { return new TwoBandEqProcessor; }, 9, 6, 0, "P1 Freq"},
        {[] { return new AutoWahProcessor; }, 8, 5, 0, "Speed"},
    };
    for (const Case& c : cases) {
        std::unique_ptr<DspProcessor> p(c.make());
        ProcessorInfo info;
        ASSERT_EQ(p->describe(info), 1);
        EXPECT_EQ(info.paramCount, c.count);
        EXPECT_EQ(info.tag, c.tag);
        EXPECT_EQ(info.flag, c.flag);
        EXPECT_EQ(info.latency, 0);
        EXPECT_STREQ(info.params[1].name, c.second);
    }
}
