/*
 * Checks a low frequency oscillator that runs at one tick per 32 samples, and a delay line whose
 * read position it moves. The phase is a signed 32-bit integer that wraps around: INT32_MIN starts
 * a cycle and 0 is its middle. A tick returns the value at the current phase and then adds the
 * step, which follows from the tick rate and either the rate in Hz or the tempo. The delay tests
 * call setRate before reset, because reset already takes the first oscillator value and scales it
 * by the depth.
 */
#include "ModulatedDelayLfo.h"
#include "PhaseLfo.h"
#include "SignalBlock.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

TEST(PhaseLfo, StepUsesTheCycleConstant)
{
    PhaseLfo lfo;
    // 4294901760 (twice 2147450880) / 1378.125 is 3116482; a full 2^32 would give 3116529 instead.
    EXPECT_EQ(lfo.step, 3116482); // 1 Hz at 1378.125 ticks per second
    lfo.set(0, 0.015f, 0.5f);
    EXPECT_EQ(lfo.step, 46747);
    EXPECT_EQ(lfo.skewThreshold, 0);
    // With s as the phase scaled to -1..1, the rise is 2s + 1 and the fall is -2s + 1, so both
    // meet at 1 for s = 0.
    EXPECT_FLOAT_EQ(lfo.riseSlope, 2.0f);
    EXPECT_FLOAT_EQ(lfo.riseOffset, 1.0f);
    EXPECT_FLOAT_EQ(lfo.fallSlope, -2.0f);
    EXPECT_FLOAT_EQ(lfo.fallOffset, 1.0f);
    lfo.set(5, 1.0f, 0.75f);
    // Skew 0.75 maps to s = 2 * 0.75 - 1 = 0.5.
    EXPECT_EQ(lfo.skewThreshold, static_cast<int32_t>(2147450880.0f * 0.5f));
}

TEST(PhaseLfo, WaveformsAtKnownPhases)
{
    // 1 << 30 is three quarters into the cycle. Waveform 4 has no row because its values are
    // random.
    struct Case { int waveform; int32_t phase; float value; } cases[] = {
        {0, INT32_MIN, 1.0f}, {0, 0, -1.0f}, {0, 1 << 30, 0.0f},
        {1, 5, 1.0f}, {1, -5, -1.0f}, {1, 0, 1.0f},
        {2, 1 << 30, 0.5f}, {2, INT32_MIN, -1.0f},
        {3, 0, 0.0f}, {3, 1 << 30, 1.0f},
        {5, INT32_MIN, -1.0f}, {5, 0, 1.0f}, {5, 1 << 30, 0.0f},
    };
    for (const Case& c : cases) {
        PhaseLfo lfo;
        lfo.set(c.waveform, 1.0f, 0.5f);
        lfo.phase = c.phase;
        EXPECT_NEAR(lfo.tick(), c.value, 2e-3f) << c.waveform << " " << c.phase;
    }
}

TEST(PhaseLfo, SkewedTriangleTurnsAtTheSkewPoint)
{
    PhaseLfo lfo;
    lfo.set(5, 1.0f, 0.25f); // turns a quarter into the cycle
    lfo.phase = -1073725440; // 0.25 of the way from the start (s = -0.5)
    EXPECT_NEAR(lfo.tick(), 1.0f, 1e-3f);
    lfo.phase = INT32_MIN;
    EXPECT_NEAR(lfo.tick(), -1.0f, 1e-5f);
    lfo.phase = INT32_MAX;
    EXPECT_NEAR(lfo.tick(), -1.0f, 1e-3f);
}

TEST(PhaseLfo, PhaseWrapsAndTickAtHalfEqualsTick)
{
    PhaseLfo a, b;
    a.set(3, 3.7f, 0.5f);
    b.set(3, 3.7f, 0.5f);
    a.phase = b.phase = INT32_MAX - 10;
    // 1000 ticks at 3.7 Hz are about 2.7 cycles, so the phase wraps several times.
    for (int i = 0; i < 1000; ++i)
        EXPECT_FLOAT_EQ(a.tick(), b.tickAt(0.5f));
    EXPECT_EQ(a.phase, b.phase);
    // A quarter cycle ahead of a sine is its cosine.
    PhaseLfo c;
    c.set(3, 1.0f, 0.5f);
    c.phase = 0;
    // tickAt takes 0.5 as no shift, so 0.75 reads a quarter cycle ahead while the stored phase
    // moves by one plain step.
    EXPECT_NEAR(c.tickAt(0.75f), 1.0f, 1e-3f);
    EXPECT_EQ(c.phase, c.step);
}

TEST(PhaseLfo, RandomHoldDrawsTwicePerCycle)
{
    PhaseLfo lfo;
    lfo.set(4, 10.0f, 0.5f);
    lfo.phase = kLfoStartPhase;
    const int ticksPerCycle = static_cast<int>(std::ceil(4294967296.0 / lfo.step));
    // Taken before the first tick: exactly two draws, both seen as later changes, mean that the
    // first tick draws nothing.
    uint32_t before = noiseState.load();
    float last = lfo.tick();
    int changes = 0;
    for (int i = 1; i < ticksPerCycle; ++i) {
        const float v = lfo.tick();
        if (v != last)
            ++changes;
        last = v;
    }
    uint32_t after = noiseState.load();
    // Two draws advance the shared generator by exactly two steps.
    uint32_t expected = before;
    for (int i = 0; i < 2; ++i)
        expected = expected * 1103515245u + 12345u;
    EXPECT_EQ(after, expected);
    EXPECT_EQ(changes, 2);
    EXPECT_GE(last, -1.0f);
    EXPECT_LE(last, 1.0f);
}

TEST(ModulatedDelayLfo, ConstructionSetsTheSlowTriangle)
{
    ModulatedDelayLfo d(1000);
    EXPECT_EQ(d.size, 1024);
    EXPECT_EQ(d.lfo.step, 46747);
    EXPECT_FLOAT_EQ(d.lfo.rate, 0.015f);
    // The phase stands one 1 Hz step past the start, although the step itself is already the one
    // for 0.015 Hz.
    EXPECT_EQ(d.lfo.phase, static_cast<int32_t>(0x80008000u + 3116482u));
    EXPECT_FLOAT_EQ(d.lfo.tempo, 120.0f);
    EXPECT_FLOAT_EQ(d.depth, 0.0f);
    EXPECT_FLOAT_EQ(d.feedback, 0.5f);
    d.setSampleRate(88200.0f);
    EXPECT_FLOAT_EQ(d.lfo.tickRate, 2756.25f);
    EXPECT_EQ(d.lfo.step, lfoPhaseUnits(d.lfo.tickPeriod * kLfoCycle * 0.015f));
    // These fields are written directly, so the next setSampleRate has to turn them into a step.
    // Two bars of four beats at 120 bpm last 4 s, or 0.25 Hz.
    d.lfo.tempoSync = 1;
    d.lfo.syncBars = 2.0f;
    d.setSampleRate(44100.0f);
    EXPECT_EQ(d.lfo.step, lfoPhaseUnits(d.lfo.tickPeriod * kLfoCycle * (120.0f / 480.0f)));
}

TEST(ModulatedDelayLfo, ResetStartsAtTheGivenPhase)
{
    ModulatedDelayLfo d(1000);
    d.setRate(10.0f, 2.0f);
    d.reset(0.5f);
    // The first value is the triangle at phase 0 (-1), and the phase is one step on.
    EXPECT_EQ(d.lfo.phase, d.lfo.step);
    // The offset has 16 fractional bits, so depth 10 gives -655360.
    EXPECT_EQ(d.modOffset, static_cast<int32_t>(-1.0f * 10.0f * 65536.0f));
    EXPECT_EQ(d.primed, 1);
}

TEST(ModulatedDelayLfo, WithoutDepthItIsAPlainFeedbackDelay)
{
    ModulatedDelayLfo d(256);
    d.setRate(0.0f, 1.0f);
    d.feedback = 0.0f;
    d.reset(0.5f);
    // clear() puts the read index `delay` (128) samples behind the write index.
    SignalBlock in, out;
    in.data[0] = 1.0f;
    int found = -1;
    for (int block = 0; block < 8 && found < 0; ++block) {
        d.process(out.data, in.data);
        in.data[0] = 0.0f;
        for (int i = 0; i < 32; ++i)
            if (out.data[i] != 0.0f) {
                EXPECT_FLOAT_EQ(out.data[i], 1.0f);
                found = block * 32 + i;
            }
    }
    EXPECT_EQ(found, 128);
}

TEST(ModulatedDelayLfo, UnmodulatedAllpassIsTheSchroederSection)
{
    // Neither delay length is set, so the comparison relies on both classes having the same
    // default for size 512.
    ModulatedDelayLfo d(512);
    DelayLine ref(512);
    d.setRate(0.0f, 0.5f);
    d.feedback = ref.feedback = 0.6f;
    d.reset(0.2f);
    ref.clear();
    SignalBlock in, out, expected;
    for (int block = 0; block < 40; ++block) {
        // 320 samples of sine, then 960 of silence in which the feedback tail is compared.
        for (int i = 0; i < 32; ++i)
            in.data[i] = std::sin(0.1f * static_cast<float>(block * 32 + i)) * (block < 10 ? 1.0f : 0.0f);
        d.processAllpass(out.data, in.data);
        ref.processAllpass(expected.data, in.data);
        for (int i = 0; i < 32; ++i)
            ASSERT_FLOAT_EQ(out.data[i], expected.data[i]) << block << " " << i;
    }
}

TEST(ModulatedDelayLfo, ModulationShiftsTheDelay)
{
    // At the reset phase the triangle is -1: the read position moves `depth`
    // samples toward the write index, so the delay shrinks from 256 to 252.
    ModulatedDelayLfo d(512);
    // At 0.01 Hz the read position drifts by less than 0.001 samples before the impulse arrives.
    d.setRate(4.0f, 0.01f);
    d.feedback = 0.0f;
    d.reset(0.5f);
    SignalBlock in, out;
    in.data[0] = 1.0f;
    std::vector<float> y;
    for (int block = 0; block < 9; ++block) {
        d.process(out.data, in.data);
        in.data[0] = 0.0f;
        y.insert(y.end(), out.data, out.data + 32);
    }
    float sum = 0.0f;
    for (float v : y)
        sum += std::fabs(v);
    EXPECT_NEAR(sum, 1.0f, 1e-4f);
    EXPECT_NEAR(y[252], 1.0f, 0.01f);
}

TEST(PhaseLfo, BlockRateSyncAndSongPosition)
{
    PhaseLfo l;
    l.setBlockRate(48000.0f);
    EXPECT_FLOAT_EQ(l.tickRate, 1500.0f);
    EXPECT_EQ(l.step, lfoPhaseUnits(32.0f / 48000.0f * kLfoCycle * 1.0f));
    l.setTempo(90.0f);
    l.setSyncLength(0.5f);
    EXPECT_EQ(l.step, lfoPhaseUnits(32.0f / 48000.0f * kLfoCycle * 1.0f)); // still free
    l.setSyncOn(true);
    // Half a bar at 90 bpm: 90 / (240 * 0.5) = 0.75 Hz.
    EXPECT_EQ(l.step, lfoPhaseUnits(32.0f / 48000.0f * kLfoCycle * (90.0f / 120.0f)));

    l.restartAt(0.25f);
    // Phase 0 is the middle of the cycle, so a start at 0.25 lies a quarter cycle below it.
    EXPECT_EQ(l.phase, lfoPhaseUnits(-0.25f * kLfoCycle));
    // Two and a quarter half-note cycles in, shifted by the quarter cycle start:
    // half way through a cycle, the phase 0.
    l.syncToPosition(1.125);
    EXPECT_EQ(l.phase, 0);
    l.setSyncOn(false);
    // With sync on, 0.3 would land at 0.6 + 0.25 = 0.85 of a cycle, well away from phase 0.
    l.syncToPosition(0.3);
    EXPECT_EQ(l.phase, 0); // free LFOs ignore the song position
}
