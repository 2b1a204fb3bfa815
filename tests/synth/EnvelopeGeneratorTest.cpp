/*
 * Drives EnvelopeGenerator tick by tick and checks segment timing, loops, both kinds of release,
 * speed, hold mode, seeking and segment shapes. Most tests build a small envelope, tick it through
 * tickOnce and compare with numbers worked out from levels and lengths; one compares with a Python
 * model run as a separate process. A segment ends when the position goes beyond its boundary, not
 * when it reaches it, so many expected tick counts are one higher than the length. SegmentShape is
 * also tested directly, as a function of the position from 0 to 1.
 */
#include "EnvelopeGenerator.h"
#include "EnvelopeTestSupport.h"
#include "KnobCurves.h"
#include "SegmentShape.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Everything one tick reports: the level, the running and loop flags, and the return value, which
// is true on the tick that completes the release.
struct Tick {
    float value;
    int running;
    int loop;
    bool finished;
};

Tick tickOnce(EnvelopeGenerator& g, int mode) {
    // Zeroing the struct first gives the flags a defined value before tick writes to them.
    Tick t{};
    t.finished = g.tick(mode, t.value, t.running, &t.loop);
    return t;
}

// Builds a comma-separated argument for the model script, without a trailing comma. The stream
// prints six significant digits, so levels need to be short decimals to arrive unchanged.
std::string joined(const std::vector<float>& v) {
    std::ostringstream s;
    for (size_t i = 0; i < v.size(); ++i)
        s << (i ? "," : "") << v[i];
    return s.str();
}

// Going through float is exact for lengths this small; from 1000000 on the stream would switch to
// exponent notation.
std::string joined(const std::vector<int>& v) {
    std::vector<float> f(v.begin(), v.end());
    return joined(f);
}

} // namespace

TEST(EnvelopeGenerator, ConstructionPlaysTheDefaultEnvelope) {
    EnvelopeGenerator g;
    EXPECT_EQ(g.segmentCount(), 8);
    EXPECT_EQ(g.lastSegmentIndex(), 7);
    // -1 stands for no loop.
    EXPECT_EQ(g.loopStart(), -1);
    EXPECT_EQ(g.speed(), 1.0f);
    EXPECT_EQ(g.speedKnob(), 0.5f);
    EXPECT_EQ(g.segmentStart(1), 1);  // the first length 0 plays as 1 sample
    // The second segment is 10 samples long, so it ends at 1 + 10 = 11.
    EXPECT_EQ(g.segmentStart(2), 11);
    EXPECT_EQ(g.value(), 1.0f);
}

TEST(EnvelopeGenerator, LinearSegmentsMatchTheModel) {
    const std::vector<float> levels = {0.0f, 1.0f, 0.5f, 0.0f};
    const std::vector<int> lengths = {20, 30, 15};
    BreakpointEnvelope e(3);
    fillEnvelope(e, levels, lengths);
    EnvelopeGenerator g(e, false, 0);
    // The sustain point lies at 20 + 30 = 50, so the release at tick 70 starts from a settled
    // level, and its 15 samples are over well before tick 100.
    const int releaseAt = 70, ticks = 100;
    std::vector<float> values;
    // Ticks count from 1, so that releaseAt names the same tick here and in the script's argument.
    for (int i = 1; i <= ticks; ++i)
        values.push_back(tickOnce(g, i < releaseAt ? 0 : 1).value);
    std::string out;
    // The quotes keep a path with spaces together as one argument. A failed run stops the test
    // here, before its output is parsed.
    ASSERT_EQ(brastel::test::runCommand(brastel::test::systemPython() + " '" +
                                            brastel::test::sourcePath("tests/synth/scripts/linear_envelope_model.py") +
                                            "' " + joined(levels) + " " + joined(lengths) + " " +
                                            std::to_string(releaseAt) + " " + std::to_string(ticks),
                                        &out),
              0);
    std::vector<float> expected;
    std::stringstream s(out);
    // Splits at the commas; stof stops at the first character that is not part of the number, so a
    // line end after the last item does no harm.
    for (std::string item; std::getline(s, item, ',');)
        expected.push_back(std::stof(item));
    // This has to be fatal, as the loop below indexes both vectors by the size of one.
    ASSERT_EQ(expected.size(), values.size());
    for (size_t i = 0; i < values.size(); ++i)
        EXPECT_NEAR(values[i], expected[i], 1e-6f) << "tick " << i + 1;
    EXPECT_TRUE(g.finished());
}

TEST(EnvelopeGenerator, ShortLengthsPlayAsOneSampleAndAreCorrected) {
    BreakpointEnvelope e(4);
    fillEnvelope(e, {0.0f, 1.0f, 0.3f, 0.6f, 0.0f}, {0, -5, 1, 10});
    EnvelopeGenerator g(e, false, 0);
    // The constructor writes the corrected lengths back into the caller's envelope, so e itself is
    // changed by being played.
    EXPECT_EQ(e.getLength(0), 1);
    EXPECT_EQ(e.getLength(1), 1);
    // Three segments of one sample each: 1 + 1 + 1 = 3.
    EXPECT_EQ(g.segmentStart(3), 3);
    // Tick 1 ends segment 0, tick 2 enters segment 1, tick 3 segment 2, tick 4 the sustain point.
    std::vector<float> values;
    for (int i = 0; i < 5; ++i)
        values.push_back(tickOnce(g, 0).value);
    EXPECT_FLOAT_EQ(values[1], 1.0f);
    EXPECT_FLOAT_EQ(values[2], 0.3f);
    EXPECT_FLOAT_EQ(values[3], 0.6f);
    EXPECT_FLOAT_EQ(values[4], 0.6f);
    EXPECT_EQ(g.currentSegment(), 3);
}

TEST(EnvelopeGenerator, ATickOverSeveralBoundariesShowsTheSkippedPeak) {
    BreakpointEnvelope e(5);
    // A one-sample spike to 1 between two 0 levels, passed within one tick at ten times the speed.
    fillEnvelope(e, {0.0f, 0.0f, 1.0f, 0.0f, 0.2f, 0.0f}, {20, 1, 1, 40, 10});
    EnvelopeGenerator g(e, false, 0);
    g.setSpeedKnob(false, 1.0f);
    g.restart();
    EXPECT_EQ(g.speed(), 10.0f);
    tickOnce(g, 0);
    tickOnce(g, 0);
    // Two ticks reach position 20 exactly, which still belongs to segment 0.
    EXPECT_EQ(g.currentSegment(), 0);
    const Tick t = tickOnce(g, 0);  // position 30: past 20, 21 and 22
    EXPECT_EQ(g.currentSegment(), 3);
    // Position 30 lies in segment 3, where the level is near 0. The tick shows the level 1 of the
    // point it jumped over instead, so the spike is not lost at high speed.
    EXPECT_EQ(t.value, 1.0f);
}

TEST(EnvelopeGenerator, LoopRestartsFromTheSustainLevelKeepingTheOvershoot) {
    BreakpointEnvelope e(3);
    fillEnvelope(e, {0.2f, 1.0f, 0.6f, 0.0f}, {10, 10, 10});
    EnvelopeGenerator g(e, true, 0);
    EXPECT_EQ(g.loopStart(), 0);
    EXPECT_EQ(g.loopEnd(), 2);
    // Tempo 180 against the 120 at which the speed is 1 gives 180 / 120 = 1.5.
    g.setTempo(180.0f);
    g.setSpeedKnob(false, 0.5f);  // 1.5 samples per tick
    int wraps = 0;
    for (int i = 0; i < 200 && wraps < 3; ++i) {
        const float before = g.position();
        const Tick t = tickOnce(g, 0);
        EXPECT_GE(t.value, 0.2f);
        if (!t.loop)
            continue;
        ++wraps;
        // The wrap rounds the position to a whole sample and takes off the loop length of 20. In
        // the first pass 19.5 + 1.5 = 21 becomes 1; in the next 19 + 1.5 = 20.5 rounds up to 21
        // and becomes 1 again.
        const int rounded = static_cast<int>(before + 1.5f + 0.5f);
        EXPECT_EQ(g.position(), static_cast<float>(rounded - 20));
        EXPECT_EQ(g.currentSegment(), 0);
        EXPECT_FLOAT_EQ(t.value, 0.6f);
        // Point 0 had level 0.2; from the first wrap on it holds the sustain level.
        EXPECT_FLOAT_EQ(g.pointLevel(0), 0.6f);
        const Tick after = tickOnce(g, 0);
        // The rise starts at 0.6 on the wrap tick itself, although the position is already 1. One
        // tick later it has added 1.5 samples at (1.0 - 0.6) / 10 = 0.04 each, which gives 0.66.
        EXPECT_NEAR(after.value, 0.6f + 1.5f * (0.4f / 10.0f), 1e-6f);
    }
    EXPECT_EQ(wraps, 3);
}

TEST(EnvelopeGenerator, FastReleaseDecaysThenJumpsToTheEndLevel) {
    BreakpointEnvelope e(3);
    fillEnvelope(e, {0.0f, 1.0f, 0.8f, 0.3f}, {5, 5, 50});
    EnvelopeGenerator g(e, false, 0);
    for (int i = 0; i < 20; ++i)
        tickOnce(g, 0);
    // The first tick in mode 2 starts the decay and still gives the sustain level, so k = 1 below
    // is the first factor of 0.995.
    const Tick begin = tickOnce(g, 2);
    EXPECT_FLOAT_EQ(begin.value, 0.8f);
    EXPECT_TRUE(g.fastRelease());
    for (int k = 1; k <= 1000; ++k) {
        const Tick t = tickOnce(g, 2);
        ASSERT_FALSE(t.finished) << k;
        ASSERT_NEAR(t.value, 0.8 * std::pow(0.995, k), 2e-5 * 0.8 * std::pow(0.995, k) + 1e-7) << k;
    }
    // The decay lasts 1000 ticks regardless of the release length of 50, then jumps to the end
    // level without gliding.
    const Tick end = tickOnce(g, 2);
    EXPECT_TRUE(end.finished);
    EXPECT_FLOAT_EQ(end.value, 0.3f);
    int running = 1;
    float value;
    // After the end the level stays and running drops to 0, which the finishing tick does not
    // show.
    g.next(2, value, running);
    EXPECT_EQ(running, 0);
    EXPECT_FLOAT_EQ(value, 0.3f);
}

TEST(EnvelopeGenerator, ReleaseAfterRestartRunsItsFullLength) {
    BreakpointEnvelope e(3);
    fillEnvelope(e, {0.0f, 1.0f, 0.5f, 0.0f}, {5, 5, 40}, {0, 0, 14});
    EnvelopeGenerator g(e, false, 0);
    // The middle note uses the fast release; the notes around it show that nothing of that mode is
    // carried over.
    for (int note = 0; note < 3; ++note) {
        for (int i = 0; i < 20; ++i)
            tickOnce(g, 0);
        EXPECT_FLOAT_EQ(tickOnce(g, note == 1 ? 2 : 1).value, 0.5f) << note;
        // Starting at 1 counts the finishing tick, which leaves the loop before the increment: 40
        // + 1 = 41 for the envelope's release and 1000 + 1 = 1001 for the fast one.
        int ticks = 1;
        while (!tickOnce(g, note == 1 ? 2 : 1).finished && ticks < 5000)
            ++ticks;
        EXPECT_EQ(ticks, note == 1 ? 1001 : 41) << note;
        // A legato retrigger: the release that follows is the envelope's own again.
        g.restart();
        EXPECT_EQ(g.releaseRemaining(), 40.0f);
    }
}

TEST(EnvelopeGenerator, SpeedKnobScalesTimesAndAPendingKnobWaitsForTheWrap) {
    BreakpointEnvelope e(3);
    fillEnvelope(e, {0.0f, 1.0f, 0.5f, 0.0f}, {500, 500, 100});
    // The sustain point is at 1000, so the expected count is 1000 / speed + 1. The knob gives a
    // tenth of the speed at 0, ten times at 1, and a value as close to the centre as 0.5005 counts
    // as 0.5.
    struct Case {
        float knob;
        float speed;
        int ticks;
    } cases[] = {{0.5f, 1.0f, 1001}, {0.0f, 0.1f, 10001}, {1.0f, 10.0f, 101}, {0.5005f, 1.0f, 1001}};
    for (const Case& c : cases) {
        EnvelopeGenerator g(e, false, 0);
        g.setSpeedKnob(false, c.knob);
        g.restart();
        EXPECT_FLOAT_EQ(g.speed(), c.speed);
        int ticks = 0;
        while (g.currentSegment() < 2 && ticks < 20000) {
            tickOnce(g, 0);
            ++ticks;
        }
        // The allowance grows with the count, since small rounding errors add up over slow
        // playback: 1 + 10001 / 500 = 21 ticks at speed 0.1, in whole numbers.
        EXPECT_NEAR(ticks, c.ticks, 1 + c.ticks / 500) << c.knob;
    }
    EnvelopeGenerator looping(e, true, 0);
    // With true the new knob value is kept back. The speed must stay 1 through the whole pass and
    // change on the tick that reports the loop.
    looping.setSpeedKnob(true, 1.0f);
    EXPECT_EQ(looping.speed(), 1.0f);
    int ticks = 0;
    while (!tickOnce(looping, 0).loop && ticks < 5000) {
        ++ticks;
        ASSERT_EQ(looping.speed(), 1.0f);
    }
    EXPECT_EQ(looping.speed(), 10.0f);
    EXPECT_EQ(looping.speedKnob(), 1.0f);
}

TEST(EnvelopeGenerator, OutputStaysInTheUnitRangeForEveryShape) {
    for (int shape = 0; shape <= 21; ++shape) {
        for (bool loop : {false, true}) {
            BreakpointEnvelope e(4);
            // The end level 1.7 lies above the range, so the release in particular has to be
            // limited to pass.
            fillEnvelope(e, {0.9f, 0.0f, 1.0f, 0.1f, 1.7f}, {40, 23, 35, 60}, {shape, shape, shape, shape},
                 {0.9f, 0.2f, 0.6f, 0.05f});
            EnvelopeGenerator g(e, loop, 0);
            g.setStepsPerTick(2);
            for (int i = 0; i < 600; ++i) {
                // The note is held for 300 ticks and released in mode 1. From tick 450 even shapes
                // switch to mode 2 while odd ones stay in mode 1, so a change of release mode is
                // covered as well.
                const int mode = i < 300 ? 0 : (i < 450 || shape % 2 ? 1 : 2);
                const Tick t = tickOnce(g, mode);
                ASSERT_GE(t.value, 0.0f) << shape << " " << i;
                ASSERT_LE(t.value, 1.0f) << shape << " " << i;
                if (i == 200)
                    g.restart();  // a jump that the start smoother spreads
            }
            EXPECT_TRUE(g.finished()) << shape;
        }
    }
}

TEST(EnvelopeGenerator, HoldModeWaitsAtEachBoundary) {
    BreakpointEnvelope e(3);
    fillEnvelope(e, {0.0f, 1.0f, 0.5f, 0.0f}, {10, 10, 10});
    EnvelopeGenerator g;
    // The seventh argument turns hold mode on; the start delay after it is 0.
    g.init(e, -1, 0, 0, 0.0f, 120.0f, true, 0, true);
    // Fifty ticks are more than the 30 samples of the whole envelope, yet playback waits at the
    // end of segment 0 with its target level 1.0.
    for (int i = 0; i < 50; ++i)
        tickOnce(g, 0);
    EXPECT_EQ(g.currentSegment(), 0);
    EXPECT_FLOAT_EQ(tickOnce(g, 0).value, 1.0f);
    // Grants a single boundary: the next tick enters segment 1, and playback then waits at the end
    // of that one.
    g.stepOnce();
    tickOnce(g, 0);
    EXPECT_EQ(g.currentSegment(), 1);
    for (int i = 0; i < 50; ++i)
        tickOnce(g, 0);
    EXPECT_EQ(g.currentSegment(), 1);
}

TEST(EnvelopeGenerator, SeekAndPositionQueries) {
    BreakpointEnvelope e(3);
    fillEnvelope(e, {0.0f, 1.0f, 0.5f, 0.0f}, {100, 100, 100}, {0, 14, 0});
    EnvelopeGenerator g(e, false, 0);
    g.seek(25.0f, false);
    EXPECT_EQ(g.currentSegment(), 0);
    EXPECT_FLOAT_EQ(g.position(), 25.0f);
    // A quarter of the way along the line from 0 to 1.
    EXPECT_NEAR(g.value(), 0.25f, 1e-6f);
    g.seek(150.0f, false);
    EXPECT_EQ(g.currentSegment(), 1);
    EXPECT_FLOAT_EQ(g.position(), 150.0f);
    g.seek(250.0f, false);  // at or beyond the sustain point: nothing
    EXPECT_FLOAT_EQ(g.position(), 150.0f);
    EXPECT_FLOAT_EQ(g.getProgress(), 0.5f);
    // 150 + 10.4 = 160.4 comes back as the whole sample 160.
    EXPECT_EQ(g.advancePosition(false, 10.4f), 160);
    // A looping envelope seeks modulo the sustain start.
    EnvelopeGenerator looping(e, 425.0f);
    EXPECT_EQ(looping.ownerValue(), -1);
    EXPECT_FLOAT_EQ(looping.position(), 25.0f);
}

TEST(SegmentShape, HitsAndBump) {
    SegmentShape three;
    // Three hits fill six equal slots, hit and gap in turn, and are read at the slot centres. The
    // heights are 1, 1/2 and 3/4 of 0.8, that is 0.8, 0.4 and 0.6; at the end the shape gives the
    // target level 0.4.
    three.set(21, 0.8f, 0.2f, 0.4f);
    const float expectedThree[] = {0.8f, 0.0f, 0.4f, 0.0f, 0.6f, 0.0f};
    for (int k = 0; k < 6; ++k)
        EXPECT_FLOAT_EQ(three.valueAt((k + 0.5f) / 6.0f), expectedThree[k]) << k;
    EXPECT_FLOAT_EQ(three.valueAt(1.0f), 0.4f);
    EXPECT_FLOAT_EQ(three.valueAt(0.9995f), 0.4f);
    SegmentShape four;
    // Four hits use eight slots, with heights 1, 1/2, 3/4 and 1/2 of the curvature value 1.0.
    four.set(20, 1.0f, 0.0f, 0.25f);
    const float expectedFour[] = {1.0f, 0.0f, 0.5f, 0.0f, 0.75f, 0.0f, 0.5f, 0.0f};
    for (int k = 0; k < 8; ++k)
        EXPECT_FLOAT_EQ(four.valueAt((k + 0.5f) / 8.0f), expectedFour[k]) << k;
    // Beyond 1 the target level is held.
    EXPECT_FLOAT_EQ(four.valueAt(2.0f), 0.25f);
    // The bump, shape 19, is counted as a multi-hit shape too, although it has no gaps.
    EXPECT_TRUE(isMultiHitShape(19) && isMultiHitShape(21) && !isMultiHitShape(18));

    SegmentShape bump;
    bump.set(19, 0.5f, 0.2f, 0.6f);  // no bend: the straight line
    EXPECT_FLOAT_EQ(bump.valueAt(0.0f), 0.2f);
    EXPECT_FLOAT_EQ(bump.valueAt(0.5f), 0.4f);
    EXPECT_FLOAT_EQ(bump.valueAt(1.0f), 0.6f);
    bump.set(19, 1.0f, 0.2f, 0.6f);  // bent fully towards 1 at the middle
    EXPECT_NEAR(bump.valueAt(0.5f), 1.0f, 1e-4f);
    bump.set(19, 0.0f, 0.2f, 0.6f);  // and towards 0
    EXPECT_NEAR(bump.valueAt(0.5f), 0.0f, 1e-4f);
    SegmentShape other;
    // Shape 15 reaches 1 at the position named by its curvature value, here 0.3, even with both
    // levels at 0.
    other.set(15, 0.3f, 0.0f, 0.0f);
    EXPECT_EQ(other.valueAt(0.3f), 1.0f);
}

TEST(EnvelopeGenerator, StepHoldAndCurvedShapes) {
    const float c = powerCurveAt(0.5f, 6.4f);  // curvature 0.8 or 0.2: exponent 6.4
    CurveShape exponential;
    exponential.setCurve(1.1f);  // curvature 0.5, shape 18
    const float e = exponential.exponentialAt(0.5f);
    struct Case {
        int shape;
        float curvature;
        int tick;
        float expected;
        float tolerance;
        // The hit shapes use 600 samples, so a slot lasts 100 samples with three hits and 75 with
        // four. Tick 345 is then 45 samples into the slot that starts at 300, past the 31 ticks a
        // smoothed step needs to settle.
        int length = 100;
    } cases[] = {
        {3, 0.6f, 40, 0.6f, 1e-6f},           // two steps: the intermediate level first
        {3, 0.6f, 50, 0.6f, 0.02f},           // the second step starts smoothed
        {3, 0.6f, 85, 0.9f, 1e-6f},           // and is complete 31 ticks later
        {7, 0.6f, 25, 0.825f, 1e-4f},         // jump to 0.6, ease-out towards 0.9 by the midpoint
        {7, 0.6f, 60, 0.9f, 1e-6f},
        {11, 0.6f, 99, 0.2f, 1e-6f},          // hold
        {14, 0.8f, 50, 0.2f + 0.7f * c, 1e-4f},
        {14, 0.2f, 50, 0.2f + 0.7f * (1.0f - c), 1e-4f},  // mirrored
        {18, 0.5f, 50, 0.2f + 0.7f * e, 1e-3f},
        {19, 0.5f, 50, 0.2f + 0.7f * 0.5f, 1e-3f},        // an unbent bump is the straight line
        {21, 0.8f, 60, 0.8f, 1e-4f, 600},                 // the first of three hits
        {21, 0.8f, 150, 0.0f, 1e-4f, 600},
        {21, 0.8f, 250, 0.4f, 1e-4f, 600},                // the second, at half height
        {20, 0.8f, 345, 0.6f, 1e-4f, 600},                // four hits: the third at three quarters
    };
    for (const Case& k : cases) {
        BreakpointEnvelope e(3);
        // Only the first segment varies, from 0.2 to 0.9. For shape 7 at tick 25, halfway to the
        // midpoint, that gives 0.9 - 0.3 * 0.5 * 0.5 = 0.825.
        fillEnvelope(e, {0.2f, 0.9f, 0.4f, 0.0f}, {k.length, 100, 100}, {k.shape, 0, 0}, {k.curvature, 1.0f, 1.0f});
        EnvelopeGenerator g(e, false, 0);
        float value = 0.0f;
        for (int i = 0; i < k.tick; ++i)
            value = tickOnce(g, 0).value;
        EXPECT_NEAR(value, k.expected, k.tolerance) << "shape " << k.shape << " tick " << k.tick;
    }
}

TEST(EnvelopeGenerator, RestartGlidesFromTheOldValue) {
    BreakpointEnvelope e(3);
    fillEnvelope(e, {0.2f, 0.9f, 0.8f, 0.0f}, {1000, 10, 10});
    EnvelopeGenerator g(e, false, 0);
    // The sustain point is at 1010, so 1100 ticks leave the level at rest on 0.8 before the
    // restart.
    for (int i = 0; i < 1100; ++i)
        tickOnce(g, 0);
    g.restart();
    std::vector<float> values;
    for (int i = 0; i < 40; ++i)
        values.push_back(tickOnce(g, 0).value);
    EXPECT_GT(values[0], 0.75f);  // still near the sustain level 0.8
    // The attack rises by 0.7 / 1000 = 0.0007 per tick, so the 32nd tick gives 0.2224 with nothing
    // left of the old level.
    EXPECT_NEAR(values[31], 0.2f + 32 * 0.0007f, 1e-5f);  // the step has settled: the plain attack line
    // The glide has to fall faster than the attack rises, so the values drop on every tick up to
    // index 30; index 31 is already the attack line and is left out.
    for (int i = 1; i < 31; ++i)
        EXPECT_LT(values[i], values[i - 1]);  // falling towards the attack start
}
