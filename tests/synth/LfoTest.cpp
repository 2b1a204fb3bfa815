/*
 * Checks Lfo block by block: the tests set rate, offset, amplitude and waveform, then call
 * tick(n), which moves the oscillator on by n samples and returns one value for the block.
 * Expected values are worked out from phase positions at 44100 Hz, so that must be the static
 * default rate when an Lfo is built. Further tests cover the glides, the fade-in, random waves
 * that repeat after a retrigger, and ticking without heap allocation.
 */
#include "Lfo.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using brastel::test::AllocationCounter;

TEST(Lfo, ConstructionValues) {
    Lfo l;
    EXPECT_EQ(l.waveform, 0);
    EXPECT_EQ(l.sampleRate, 44100.0f);
    EXPECT_EQ(l.frequency, 2.0f);
    EXPECT_EQ(l.samplesPerCycle, 22050.0f);
    EXPECT_FLOAT_EQ(l.radianStep, 6.2831855f / 22050.0f);
    EXPECT_FLOAT_EQ(l.cycleStep, 1.0f / 22050.0f);
    EXPECT_EQ(l.offset, 0.5f);
    EXPECT_EQ(l.doubledOffset, 1.0f);
    EXPECT_EQ(l.amplitude, 0.5f);
    EXPECT_EQ(l.fade, 1.0f);
    EXPECT_EQ(l.invert, 0);
    EXPECT_EQ(l.unipolar, 0);
    EXPECT_EQ(l.shapeValue, 0.0f);
    EXPECT_EQ(l.randomDepth, 0.0f);
    EXPECT_EQ(l.countdown, 0);
    EXPECT_EQ(l.randomDirection, 1);
    EXPECT_EQ(l.heldLevel, 1.0f);
    EXPECT_EQ(l.output, 0.0f);
    EXPECT_EQ(l.v, 0.02f);
    EXPECT_EQ(l.w, 0.02f);
    EXPECT_FLOAT_EQ(l.pulseLength, 2205.0f);
    EXPECT_EQ(l.offsetGlide.step, 0.001f);
    EXPECT_EQ(l.direction, 1.0f);
    Lfo::setDefaultSampleRate(48000.0f);
    Lfo m;
    EXPECT_EQ(m.sampleRate, 48000.0f);
    // The default is static and outlives this test. Left at 48000, it would shift the phase that
    // later tests reach with their fixed sample counts.
    Lfo::setDefaultSampleRate(44100.0f);
}

TEST(Lfo, WaveformSelectionAndRates) {
    Lfo l;
    l.setWaveform(3);
    l.tick(1000);
    // Type 7 is not kept: the waveform falls back to 0 and the phase restarts. Selecting 0 again
    // further down is no change, so the phase reached by then survives.
    l.setWaveform(7);
    EXPECT_EQ(l.waveform, 0);
    EXPECT_EQ(l.phase, 0.0f);
    l.tick(1000);
    const float phase = l.phase;
    l.setWaveform(0);
    EXPECT_EQ(l.phase, phase);
    for (float hz : {0.0f, -3.0f}) {
        l.setFrequency(hz);
        EXPECT_EQ(l.getFrequency(), 0.001f);
    }
    l.setFrequencyScaled(0.5f);
    EXPECT_EQ(l.getFrequency(), 5.0f);
    l.setOffsetAmplitudeRate(0.2f, 0.1f, 3.0f);
    EXPECT_EQ(l.doubledOffset, 0.4f);
    EXPECT_EQ(l.getFrequency(), 3.0f);
    // A rate of 0 freezes every phase until the frequency is set again.
    l.setSampleRate(0.0f);
    l.setFrequency(4.0f);
    l.setWaveform(4);
    l.tick(5000);
    EXPECT_EQ(l.phase, 0.0f);
}

TEST(Lfo, WaveformValues) {
    struct Case {
        int type;
        int samples; // from phase 0 at 1 Hz, 44100 Hz
        float expected;
    } cases[] = {
        {0, 11025, 1.0f},  {0, 33075, -1.0f}, {2, 11025, 1.0f},  {2, 22050, 0.0f},  {2, 33075, -1.0f},
        {3, 11025, 1.0f},  {3, 33075, -1.0f}, {4, 22050, 0.0050251f}, {4, 43000, 0.95994f},
        {5, 22050, -0.0050251f}, {5, 43000, -0.95994f}, {8, 20000, 1.0f},
    };
    // Offset 0 and amplitude 1 leave the bare waveform in the return value. At 1 Hz a cycle is
    // 44100 samples, so 11025 is a quarter, 33075 three quarters and 43000 about 0.975 of it.
    for (const Case& c : cases) {
        Lfo l;
        l.setOffsetAmplitudeRate(0.0f, 1.0f, 1.0f);
        l.setWaveform(c.type);
        EXPECT_NEAR(l.tick(c.samples), c.expected, 1e-3f) << c.type << " " << c.samples;
    }
}

TEST(Lfo, UnipolarInvertAndGlides) {
    Lfo l;
    l.setOffsetAmplitudeRate(0.5f, 0.25f, 1.0f);
    l.unipolar = 1;
    EXPECT_NEAR(l.tick(33075), 0.0f, 1e-4f); // the sine's low point sits at 0
    l.setInverted(1);
    // The sine is at 0 here, which unipolar mode lifts to the amplitude, 0.25. Inversion returns 1
    // - 0.25 = 0.75, while output keeps the value from before inversion.
    EXPECT_NEAR(l.tick(11025), 0.75f, 1e-4f); // back at phase 0: 0.25 before inversion
    EXPECT_NEAR(l.output, 0.25f, 1e-4f);
    l.setInverted(2);
    EXPECT_EQ(l.invert, 0);
    // The glides start from their own current values and move 0.001 per tick.
    Lfo g;
    // The offset field still holds 0.5, but the glide's own value starts at 0, so the first tick
    // sets offset to 0.001 rather than 0.499.
    g.glideOffsetAndAmplitude(0.01f, 0.0f);
    g.tick(1);
    EXPECT_FLOAT_EQ(g.offset, 0.001f);
    EXPECT_EQ(g.amplitude, 0.0f);
    for (int k = 0; k < 20; ++k)
        g.tick(1);
    // It stops once within 0.001 of the target.
    EXPECT_NEAR(g.offset, 0.01f, 0.001f);
    EXPECT_TRUE(g.offsetGlide.settled());
    g.glideOffsetAndAmplitude(0.0f, 0.0f);
    EXPECT_LT(g.offsetGlide.step, 0.0f);
}

TEST(Lfo, FadeInTakesAboutFiveSecondsAlongTheFourthPower) {
    Lfo l;
    l.setOffsetAmplitudeRate(0.0f, 1.0f, 1.0f);
    l.setFadeIn(1.0f);
    EXPECT_EQ(l.fade, 0.0f);
    const int block = 128;
    int blocks = 0;
    float depthAtHalf = -1.0f;
    // The block limit stops the loop if the fade stalls. Five seconds are 220500 samples, about
    // 1723 blocks of 128, far below 10000.
    while (l.fade < 1.0f && blocks < 10000) {
        const float before = l.fade;
        l.tick(block);
        ++blocks;
        if (depthAtHalf < 0.0f && before >= 0.5f)
            depthAtHalf = before * before * before * before;
    }
    const double seconds = blocks * block / 44100.0;
    EXPECT_NEAR(seconds, 5.0, 0.05);
    EXPECT_NEAR(depthAtHalf, 0.0625f, 0.005f);
    l.setFadeIn(0.0005f);
    EXPECT_EQ(l.fade, 1.0f);
}

TEST(Lfo, RetriggeredLfosReplayTheSameRandomWaves) {
    for (int type : {1, 6, 8}) {
        Lfo a, b;
        for (Lfo* l : {&a, &b}) {
            l->setOffsetAmplitudeRate(0.5f, 0.5f, 3.0f);
            l->setShapeValue(0.3f);
            l->setWaveform(type);
        }
        b.tick(777); // a different history before the retrigger
        // The retrigger has to reset the random state as well as the phase, or the 777 extra
        // samples in b would show in the exact comparisons below.
        const float first = a.retrigger(64, 0.25f, 0.0f);
        EXPECT_EQ(b.retrigger(64, 0.25f, 0.0f), first) << type;
        for (int k = 0; k < 500; ++k)
            ASSERT_EQ(a.tick(100 + k % 40), b.tick(100 + k % 40)) << type << " " << k;
    }
}

TEST(Lfo, RandomStepsIgnoreTheLevelValue) {
    Lfo l;
    l.setOffsetAmplitudeRate(0.0f, 1.0f, 50.0f);
    l.setWaveform(8);
    EXPECT_EQ(l.randomDepth, 1.0f);
    l.setLevelValue(0.2f);
    EXPECT_EQ(l.randomDepth, 1.0f);
    float low = 2.0f, high = -2.0f;
    // At 50 Hz a cycle is 882 samples, so 2000 ticks of 441 cover 1000 cycles, enough held levels
    // to come near both ends of the range.
    for (int k = 0; k < 2000; ++k) {
        l.tick(441);
        EXPECT_GT(l.heldLevel, 0.0f);
        EXPECT_LE(l.heldLevel, 1.0f);
        low = std::min(low, l.heldLevel);
        high = std::max(high, l.heldLevel);
    }
    EXPECT_LT(low, 0.1f);
    EXPECT_GT(high, 0.9f);
    l.setWaveform(3);
    l.setLevelValue(0.2f);
    EXPECT_EQ(l.randomDepth, 0.2f);
}

TEST(Lfo, PhaseStaysInOneCycleWhenATickSpansSeveral) {
    for (int type : {3, 4, 5, 8}) {
        Lfo l;
        l.setOffsetAmplitudeRate(0.5f, 0.5f, 40.0f);
        l.setWaveform(type);
        for (int k = 0; k < 50; ++k) {
            // A cycle is 1102.5 samples, and the last tick of 5909 spans about 5.4 of them. Taking
            // off a single cycle per tick would leave the phase above 1.
            const float value = l.tick(4096 + 37 * k); // about 3.7 cycles a tick
            ASSERT_GE(l.phase, 0.0f) << type;
            ASSERT_LT(l.phase, 1.0f) << type;
            ASSERT_GE(value, -1e-6f) << type;
            ASSERT_LE(value, 1.0f + 1e-6f) << type;
        }
    }
}

TEST(Lfo, ChaoticOscillatorStaysBoundedAndSpikes) {
    Lfo l;
    l.setOffsetAmplitudeRate(0.5f, 0.5f, 5.0f);
    l.setWaveform(6);
    float low = 10.0f, high = -10.0f;
    for (int k = 0; k < 2000; ++k) {
        const float value = l.tick(64);
        ASSERT_TRUE(std::isfinite(value));
        low = std::min(low, value);
        high = std::max(high, value);
    }
    EXPECT_EQ(l.randomDepth, 0.4f);
    EXPECT_GT(high - low, 0.1f);
    // Long blocks only count the cycle.
    const float v = l.v;
    // A block this long does not step the oscillator, so v stays as it was and the result is a
    // fixed level: 0.5 * 1.1 / 4.3 + 0.5, about 0.628.
    EXPECT_FLOAT_EQ(l.tick(4000), 0.5f * 1.1f / 4.3f + 0.5f);
    EXPECT_EQ(l.v, v);
    l.setSampleRate(0.0f);
    l.setFrequency(5.0f);
    l.tick(4000); // a cycle of no samples leaves the counter at 0
    EXPECT_EQ(l.counter, 0);
}

TEST(Lfo, TickNeverAllocates) {
    std::vector<Lfo> lfos(9);
    for (int t = 0; t < 9; ++t) {
        lfos[t].setWaveform(t);
        lfos[t].setShapeValue(0.4f);
    }
    // Counting starts after the vector is built and the waveforms are set, so that setup may
    // allocate.
    AllocationCounter counter;
    for (int k = 0; k < 100; ++k)
        for (Lfo& l : lfos)
            l.tick(128);
    lfos[6].retrigger(128, 0.5f, 0.3f);
    EXPECT_EQ(counter.count(), 0u);
}
