/*
 * Checks a table-reading noise oscillator and a stereo random-noise source against values worked
 * out by hand. The oscillator tests read and set its public phase, increment and table pointer
 * directly, so a read can be predicted from its index. The stereo test repeats the random draws
 * and the width blend itself, passes them through two separately tuned ladder filters and expects
 * identical buffers. A last test renders both sources repeatedly while their settings change and
 * expects no heap use.
 */
#include "LadderFilter.h"
#include "NoiseTableOscillator.h"
#include "RandomNumbers.h"
#include "StereoNoiseSource.h"
#include "TestSupport.h"
#include "WavetableSets.h"

#include <gtest/gtest.h>

#include <vector>

namespace {
// A table whose entry i is i, so reads tell their index.
struct RampTable {
    float values[4096];
    RampTable() {
        for (int i = 0; i < 4096; ++i)
            values[i] = static_cast<float>(i);
        // Entry 0 holds 0.25 instead of 0, so a wrapped read of it cannot be mistaken for a
        // cleared value.
        values[0] = 0.25f;
    }
};
} // namespace

TEST(NoiseTableOscillator, LowFrequenciesPlayAtTheirOwnRate) {
    NoiseTableOscillator osc(5.0f, 44100.0f);
    EXPECT_FLOAT_EQ(osc.getFrequency(), 10.0f);
    EXPECT_FLOAT_EQ(osc.noiseIncrement, 4096.0f * 5.0f / 44100.0f);
    EXPECT_EQ(osc.noiseTableNumber, 0);
    EXPECT_GE(osc.noisePhase, 600.0f);
    EXPECT_LT(osc.noisePhase, 800.0f);
    // A whole table in 44100 / 5 frames.
    const float start = osc.noisePhase;
    // Each frame advances 4096 * 5 / 44100, about 0.464 entries, so 8820 frames cover 4096 entries
    // and the phase wraps back to where it began.
    for (int i = 0; i < 8820; ++i)
        osc.nextSample();
    EXPECT_NEAR(osc.noisePhase, start, 0.5f); // float steps add up

    // The table follows twice the frequency through the wavetable index.
    osc.setFrequency(131.0f);
    EXPECT_EQ(osc.noiseTableNumber, wavetableIndexFor(262));
    EXPECT_EQ(osc.noiseTable, noiseTableSet() + 25 * 4096);
    osc.setFrequency(0.0f);
    // A frequency of 0 is given the step of 0.002 Hz, so the phase still moves.
    EXPECT_FLOAT_EQ(osc.noiseIncrement, 4096.0f * 0.002f / 44100.0f);
    osc.setFrequencyEx(1, 8000.0f); // the keep-table flag is ignored
    EXPECT_EQ(osc.noiseTableNumber, 57);
}

TEST(NoiseTableOscillator, ReadsWrapAndPulseReadsLookBack) {
    static RampTable ramp;
    NoiseTableOscillator osc(100.0f, 44100.0f);
    osc.noiseTable = ramp.values;
    osc.noisePhase = 4096.0f; // the table is periodic: entry 0
    EXPECT_EQ(osc.nextSample(), 0.25f);
    EXPECT_GT(osc.noisePhase, 0.0f);
    EXPECT_LE(osc.noisePhase, 4096.0f);

    // Reads truncate to a whole entry. At width 0 the second read lies 40.96 entries back: 1000 -
    // 40.96 = 959.04 gives 959. At width 1 it lies 4055.04 back, and -3055.04 + 4096 = 1040.96
    // gives 1040. From phase 20 even the short distance wraps, to 4075.04.
    const struct {
        float width;
        float phase;
        float expected; // the read minus the one (0.98 w + 0.01) * 4096 entries behind
    } cases[] = {{0.0f, 1000.0f, 1000.0f - 959.0f}, {1.0f, 1000.0f, 1000.0f - 1040.0f}, {0.0f, 20.0f, 20.0f - 4075.0f}};
    for (const auto& c : cases) {
        osc.noisePhase = c.phase;
        EXPECT_FLOAT_EQ(osc.nextPulseSample(c.width), c.expected) << c.width << " " << c.phase;
        EXPECT_FLOAT_EQ(osc.noisePhase, c.phase + osc.noiseIncrement);
    }

    osc.noisePhase = 4000.0f;
    osc.noiseIncrement = 50.0f;
    std::vector<float> left(8), right(8);
    osc.render(left.data(), right.data(), 8, 0, nullptr, 0.0f, 0.0f, 0.0f);
    const float expected[] = {4000.0f, 4050.0f, 0.25f + 0.0f * 4.0f, 54.0f, 104.0f, 154.0f, 204.0f, 254.0f};
    // 4000, 4050, 4100 - 4096 = 4 -> entry 4, ...
    EXPECT_EQ(left[0], expected[0]);
    EXPECT_EQ(left[1], expected[1]);
    EXPECT_EQ(left[2], 4.0f);
    EXPECT_EQ(left[3], 54.0f);
    EXPECT_EQ(left, right);
}

TEST(StereoNoiseSource, WidthMixesTwoDrawsAndColourTunesTheLadders) {
    const struct {
        float width;
        float colour;
        float slope;
    } cases[] = {{0.0f, 0.0f, 0.0f}, {1.0f, 1.0f, 0.5f}, {0.5f, 0.3f, 1.0f}};
    for (const auto& c : cases) {
        StereoNoiseSource noise;
        noise.restart(440.0f, 48000.0f, 777);
        std::vector<float> left(128), right(128);
        noise.render(left.data(), right.data(), 128, 0, nullptr, c.colour, c.slope, c.width);

        // The same draws by hand, through ladders tuned the same way.
        const float w = 1.0f - (1.0f - c.width) * (1.0f - c.width);
        uint64_t s = 777;
        std::vector<float> l(128), r(128);
        for (int i = 0; i < 128; ++i) {
            // Each frame takes two generator steps, the first for u and the second for v; the
            // unsigned 64-bit product simply wraps.
            const uint64_t s1 = s * 196314165ULL + 907633515ULL;
            const uint64_t s2 = s1 * 196314165ULL + 907633515ULL;
            const float u = bipolarFromState(s1), v = bipolarFromState(s2);
            l[i] = 0.95f * u;
            // Width 0.5 gives w = 0.75, so right is 0.25 u + 0.7125 v, while left stays 0.95 u
            // whatever the width.
            r[i] = u + w * (0.95f * v - u);
            if (c.width == 0.0f) {
                ASSERT_EQ(r[i], u);
            }
            if (c.width == 1.0f) {
                ASSERT_NEAR(r[i], 0.95f * v, 1e-6f);
            }
            s = s2;
        }
        EXPECT_EQ(noise.seed, s);
        LadderFilter refL, refR;
        refL.setSampleRate(44100.0f);
        refR.setSampleRate(44100.0f);
        refL.setCutoffResonance(10000.0f, 0.5f);
        refR.setCutoffResonance(10000.0f, 0.5f);
        // The rate is written straight to the field after the first tuning, and the colour cutoff
        // is set last. The buffers are compared exactly below, which leaves no room for rounding
        // differences, so keep this order.
        refL.sampleRate = refR.sampleRate = 48000.0f;
        refL.setCutoffResonance(StereoNoiseSource::colourCutoff(c.colour), 0.2f);
        refR.setCutoffResonance(StereoNoiseSource::colourCutoff(c.colour), 0.2f);
        refL.processBlock(l.data(), 128, c.slope);
        refR.processBlock(r.data(), 128, c.slope);
        EXPECT_EQ(left, l);
        EXPECT_EQ(right, r);
    }
    EXPECT_FLOAT_EQ(StereoNoiseSource::colourCutoff(0.0f), 19000.0f);
    EXPECT_FLOAT_EQ(StereoNoiseSource::colourCutoff(1.0f), 2436.25f);

    StereoNoiseSource fresh;
    EXPECT_EQ(fresh.seed, 2222u);
    EXPECT_FLOAT_EQ(fresh.nextRandom(), bipolarFromState(2222ULL * 196314165ULL + 907633515ULL));
    float a, b;
    fresh.readSample(&a, &b);
    EXPECT_EQ(a, b);
    EXPECT_GE(a, -1.0f);
    EXPECT_LT(a, 1.0f);
}

TEST(NoiseSources, RenderingDoesNotAllocate) {
    NoiseTableOscillator pitched(300.0f, 44100.0f);
    StereoNoiseSource noise;
    std::vector<float> left(128), right(128);
    // The counter starts after the buffers and sources exist, so their own allocations are not
    // counted.
    brastel::test::AllocationCounter counter;
    for (int block = 0; block < 10; ++block) {
        pitched.render(left.data(), right.data(), 128, 0, nullptr, 0.0f, 0.0f, 0.0f);
        pitched.setFrequency(100.0f + 50.0f * block);
        noise.render(left.data(), right.data(), 128, 0, nullptr, 0.1f * block, 0.5f, 0.3f);
    }
    EXPECT_EQ(counter.heapAllocations(), 0u);
}
