/*
 * Compares block rendering with sample-by-sample playback and checks the players built on the same
 * breakpoint data. Tests fill an envelope with levels and lengths, hand it to a player, then drive
 * it with a mode: 0 while the note is held, 1 for the envelope's own release, 2 for a fast decay.
 * Value, running flag, loop flag and position come back and are checked against hand-worked
 * numbers or against a second generator that is ticked in step. DepthEnvelope and LayerEnvelope
 * are checked for how they map the raw level by depth, and one test counts allocations during
 * playback.
 */
#include "DepthEnvelope.h"
#include "EnvelopeGenerator.h"
#include "EnvelopeTestSupport.h"
#include "LayerEnvelope.h"
#include "StageEnvelope.h"
#include "StoredEnvelope.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using brastel::test::AllocationCounter;

namespace {

// The end level outside 0..1 that only a stored document can give.
struct RawLevels : BreakpointEnvelope {
    // Eight segments have nine levels, so index 8 is the end level.
    RawLevels() : BreakpointEnvelope(8) {}
    // Writes the inherited array directly, so neither the value nor the index is limited here; i
    // has to stay within 0..8.
    void setRawLevel(int i, float v) { levels_[i] = v; }
};

// Drops the running flag and the finished result, for tests that compare levels alone or just need
// to move on.
float tickValue(EnvelopeGenerator& g, int mode = 0) {
    float v;
    int running;
    g.tick(mode, v, running);
    return v;
}

} // namespace

TEST(EnvelopeBlocks, StartDelayReportsSilenceUntilItPasses) {
    BreakpointEnvelope e(3);
    fillEnvelope(e, {0.5f, 1.0f, 0.5f, 0.0f}, {1000, 1000, 100});
    EnvelopeGenerator g;
    // The 300 is the start delay in samples, counted down before the envelope itself moves.
    g.init(e, -1, 0, 0, 0.0f, 120.0f, false, 300, true);
    float value = -1.0f;
    // Starting at -1, which is not an expected result, shows that the silent blocks really write 0
    // to these outputs.
    int running = -1, loop = -1;
    // Two blocks of 128 use up 256 of the 300 delay samples, so both stay silent.
    for (int block = 0; block < 2; ++block) {
        g.advanceBlock(0, value, running, 128, &loop);
        EXPECT_EQ(value, 0.0f);
        EXPECT_EQ(running, 0);
        EXPECT_EQ(loop, 0);
    }
    EXPECT_EQ(g.position(), 0.0f);
    // The remaining 44 samples are fewer than one block, so this block plays in full. The position
    // ends at 128 and not at 84: the delay is not split within a block.
    g.advanceBlock(0, value, running, 128, &loop);
    EXPECT_EQ(running, 1);
    EXPECT_GT(value, 0.5f);
    EXPECT_FLOAT_EQ(g.position(), 128.0f);
}

TEST(EnvelopeBlocks, LinearBlockInsideASegmentMatchesTicks) {
    BreakpointEnvelope e(3);
    fillEnvelope(e, {0.1f, 0.9f, 0.5f, 0.0f}, {997, 1000, 100});
    // Two generators on the same data, one for blocks and one as the sample-by-sample reference;
    // both must receive the same number of samples to stay comparable.
    EnvelopeGenerator blocks(e, false, 0);
    EnvelopeGenerator ticks(e, false, 0);
    for (int i = 0; i < 40; ++i) {  // past the restart smoothing and 10 samples into the segment
        tickValue(blocks);
        tickValue(ticks);
    }
    float rendered[128];
    int finished[128];
    // 40 + 14 * 128 = 1832 samples stay short of the sustain point at 1997, while the eighth
    // block, from 936 to 1064, crosses the segment boundary at 997.
    for (int block = 0; block < 14; ++block) {
        int held = -1;
        blocks.renderBlock(128, 0, rendered, finished, nullptr, nullptr, &held);
        EXPECT_EQ(held, 0);
        for (int i = 0; i < 128; ++i) {
            // Exact equality is wanted: for linear segments the block path may not even round
            // differently from the ticks.
            ASSERT_EQ(rendered[i], tickValue(ticks)) << "block " << block << " sample " << i;
            ASSERT_EQ(finished[i], 0);
        }
        ASSERT_EQ(blocks.position(), ticks.position());
        ASSERT_EQ(blocks.currentSegment(), ticks.currentSegment());
    }
}

TEST(EnvelopeBlocks, CurvedBlocksRunStraightBetweenTicksAndShortBlocksTick) {
    BreakpointEnvelope e(3);
    fillEnvelope(e, {0.0f, 1.0f, 0.5f, 0.0f}, {2000, 500, 100}, {14, 18, 0}, {0.8f, 0.3f, 1.0f});
    EnvelopeGenerator blocks(e, false, 0);
    EnvelopeGenerator ticks(e, false, 0);
    for (int i = 0; i < 40; ++i) {
        tickValue(blocks);
        tickValue(ticks);
    }
    float rendered[128];
    int finished[128];
    blocks.renderBlock(128, 0, rendered, finished);
    std::vector<float> reference;
    for (int i = 0; i < 128; ++i)
        reference.push_back(tickValue(ticks));
    // The first sample is a real tick. The line then runs from index 1 to 126 and already arrives
    // at the curve value of the last sample, which index 127 repeats. The block therefore ends
    // where the ticks end, although it gets there one sample early.
    EXPECT_EQ(rendered[0], reference[0]);
    EXPECT_NEAR(rendered[126], reference[127], 1e-6f);
    EXPECT_EQ(rendered[127], rendered[126]);
    // The step from index 1 to 2 serves as the slope for the whole line; the second check limits
    // how far the line may stray from the true curve within a block.
    for (int i = 1; i < 126; ++i) {
        EXPECT_NEAR(rendered[i + 1] - rendered[i], rendered[2] - rendered[1], 1e-6f);  // a straight line
        EXPECT_NEAR(rendered[i], reference[i], 0.01f);
    }
    EXPECT_FLOAT_EQ(blocks.position(), ticks.position());
    // Blocks of one and two samples tick like everything else.
    for (int count : {1, 2, 1, 2}) {
        blocks.renderBlock(count, 0, rendered, finished);
        for (int i = 0; i < count; ++i)
            EXPECT_NEAR(rendered[i], tickValue(ticks), 1e-6f);
    }
}

TEST(EnvelopeBlocks, SustainReportsRunningOnlyInTheFirstBlockThere) {
    BreakpointEnvelope e(3);
    fillEnvelope(e, {0.0f, 1.0f, 0.4f, 0.0f}, {100, 100, 300});
    EnvelopeGenerator g(e, false, 0);
    float value;
    int running;
    std::vector<int> runs;
    // The sustain point lies at 100 + 100 = 200, inside the second block. The third block is the
    // first to begin there and still reports running; from the fourth on the flag is 0.
    for (int block = 0; block < 5; ++block) {
        g.advanceBlock(0, value, running, 128);
        runs.push_back(running);
    }
    EXPECT_EQ(runs, (std::vector<int>{1, 1, 1, 0, 0}));
    EXPECT_FLOAT_EQ(value, 0.4f);
    // Release: a block rendered with mode 0 repeats the level it began from.
    g.advanceBlock(1, value, running, 128);
    EXPECT_EQ(running, 1);
    EXPECT_LT(value, 0.4f);
    float rendered[16];
    int finished[16];
    int held = 0;
    // held must turn from 0 to 1 here, since the release has begun but the mode asks for a held
    // note.
    g.renderBlock(16, 0, rendered, finished, nullptr, nullptr, &held);
    EXPECT_EQ(held, 1);
    EXPECT_FLOAT_EQ(rendered[15], 0.4f);
    // Longer blocks than the local buffer tick through.
    bool done = g.advanceBlock(1, value, running, 1000);
    EXPECT_TRUE(done);
    EXPECT_EQ(running, 1);
    EXPECT_EQ(value, 0.0f);
}

TEST(EnvelopeBlocks, LoopWrapsAreReportedPerBlock) {
    BreakpointEnvelope e(3);
    fillEnvelope(e, {0.0f, 1.0f, 0.5f, 0.0f}, {50, 50, 50});
    EnvelopeGenerator g(e, true, 0);
    float rendered[128];
    int finished[128];
    int loop = 0, wrap = -1;
    g.renderBlock(128, 0, rendered, finished, &loop, &wrap);
    EXPECT_EQ(loop, 1);
    // Position 100 still belongs to the segment before it, and tick 101 goes beyond it. The wrap
    // is counted from one, so 101 means the sample at index 100.
    EXPECT_EQ(wrap, 101);
    EXPECT_FLOAT_EQ(rendered[100], 0.5f);  // the loop restarts from the sustain level
    float value;
    int running;
    // The first block leaves the position at 128 - 100 = 28, so another 128 samples pass the
    // sustain point again.
    g.advanceBlock(0, value, running, 128, &loop);
    EXPECT_EQ(loop, 1);
}

TEST(EnvelopeBlocks, UpdateTakesNewDataWhileLooping) {
    BreakpointEnvelope e(3);
    fillEnvelope(e, {0.0f, 1.0f, 0.5f, 0.0f}, {100, 100, 100});
    // Without a loop nothing changes.
    EnvelopeGenerator plain(e, false, 0);
    for (int i = 0; i < 30; ++i)
        tickValue(plain);
    BreakpointEnvelope changed(3);
    fillEnvelope(changed, {0.0f, 0.2f, 0.1f, 0.0f}, {10, 10, 10});
    changed.setTime(2, 0.025f);
    plain.update(changed);
    // The old starts remain, 100 + 100 + 100 = 300; the changed lengths would have given 30.
    EXPECT_EQ(plain.segmentStart(3), 300);
    EXPECT_FLOAT_EQ(plain.position(), 30.0f);

    // The point before the last moved: playback goes on just before the sustain point.
    EnvelopeGenerator moved(e, true, 0);
    for (int i = 0; i < 30; ++i)
        tickValue(moved);
    BreakpointEnvelope longer(3);
    fillEnvelope(longer, {0.0f, 1.0f, 0.7f, 0.0f}, {200, 200, 100});
    longer.setTime(2, 0.05f);
    moved.update(longer);
    EXPECT_EQ(moved.segmentStart(2), 400);
    EXPECT_EQ(moved.currentSegment(), 1);
    // The new sustain point is 200 + 200 = 400, so the position jumps from 30 to 399, one sample
    // before it, and the segment changes from 0 to 1.
    EXPECT_FLOAT_EQ(moved.position(), 399.0f);
    EXPECT_EQ(moved.envelope().getLength(0), 200);

    // Unmoved: the position stays and the new lengths apply.
    EnvelopeGenerator same(e, true, 0);
    for (int i = 0; i < 130; ++i)
        tickValue(same);
    // The second length doubles but setTime is not called, unlike above, and the position stays.
    // New lengths alone do not count as a moved point.
    BreakpointEnvelope steeper(3);
    fillEnvelope(steeper, {0.0f, 1.0f, 0.5f, 0.0f}, {100, 200, 100});
    same.update(steeper);
    EXPECT_EQ(same.currentSegment(), 1);
    EXPECT_FLOAT_EQ(same.position(), 130.0f);
    EXPECT_EQ(same.segmentStart(2), 300);
}

TEST(StageEnvelope, LoadsEightSegmentsAndClampsTheLoopStart) {
    RawLevels e;
    fillEnvelope(e, {0.0f, 1.0f, 0.2f, 0.4f, 0.6f, 0.8f, 1.0f, 0.5f, 0.0f}, {0, 10, 10, 10, 10, 10, 10, 20});
    e.setRawLevel(8, 1.5f);
    // Loop start 7 would be the sustain segment itself, so it is brought down to 6, the last
    // segment before it.
    StageEnvelope s(e, 7, 0, 3);
    EXPECT_EQ(e.getLength(0), 1);  // corrected in the source
    EXPECT_EQ(s.loopStart(), 6);
    EXPECT_EQ(s.loopEnd(), 7);
    EXPECT_EQ(s.ownerValue(), 3);
    EXPECT_EQ(s.pointLevel(8), 1.5f);  // the end level is taken unclamped
    float value;
    int running;
    // The corrected lengths put segment 6 at 51 and the sustain point at 61. Tick 62 goes one
    // sample beyond, so the wrap lands on 51 + 1 = 52.
    for (int i = 0; i < 62; ++i)
        s.tick(0, value, running);
    EXPECT_EQ(s.position(), 52);  // the overshoot carries into the loop segment
    // Segment 6 loops from the sustain level 0.5 towards 0.5.
    EXPECT_EQ(s.currentSegment(), 6);
    // The source gives point 6 the level 1.0; the wrap replaces it in the player with the sustain
    // level, so that the loop continues without a jump.
    EXPECT_FLOAT_EQ(s.pointLevel(6), 0.5f);
    EXPECT_FLOAT_EQ(value, 0.5f);
    // The release runs to 1.5 without clamping.
    float last = 0.0f;
    bool finished = false;
    // The release takes 20 samples, so 30 ticks are enough and the bound just stops a release that
    // never ends.
    for (int i = 0; i < 30 && !finished; ++i)
        finished = s.tick(1, last, running);
    EXPECT_TRUE(finished);
    EXPECT_FLOAT_EQ(last, 1.5f);
    EXPECT_GT(value, 0.0f);

    StageEnvelope defaults;
    EXPECT_EQ(defaults.loopStart(), -1);
    // Passing true loops from segment 0 up to the sustain segment 7.
    StageEnvelope looping(e, true, 0);
    EXPECT_EQ(looping.loopStart(), 0);
    EXPECT_EQ(looping.loopEnd(), 7);
}

TEST(StageEnvelope, FastReleaseDecaysAndSustainIsHeld) {
    BreakpointEnvelope e(8);
    fillEnvelope(e, {0.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 0.8f, 0.25f}, {5, 5, 5, 5, 5, 5, 5, 100});
    StageEnvelope s(e, 0);
    float value;
    int running = 1;
    for (int i = 0; i < 100; ++i)
        s.tick(0, value, running);
    EXPECT_EQ(s.currentSegment(), 7);
    EXPECT_FLOAT_EQ(value, 0.8f);
    EXPECT_EQ(running, 0);
    // The first tick in mode 2 just starts the decay and repeats the sustain level, so the count
    // of factors below begins with the next tick.
    s.tick(2, value, running);
    EXPECT_FLOAT_EQ(value, 0.8f);
    for (int k = 1; k <= 1000; ++k) {
        ASSERT_FALSE(s.tick(2, value, running));
        // The tolerance grows with the value, as repeated float multiplication builds up a
        // relative error; the 1e-7 covers the small values near the end.
        ASSERT_NEAR(value, 0.8 * std::pow(0.995, k), 2e-5 * 0.8 * std::pow(0.995, k) + 1e-7) << k;
    }
    // After 1000 factors the level is about 0.005. The next tick finishes and jumps to the end
    // level 0.25, whatever the segment length of 100 says.
    EXPECT_TRUE(s.tick(2, value, running));
    EXPECT_FLOAT_EQ(value, 0.25f);
    s.tick(2, value, running);
    EXPECT_EQ(running, 0);
}

TEST(DepthEnvelope, DepthMappings) {
    // Above the centre both mappings give value * (2 * depth - 1): 0.6 * 0.5 = 0.3 at depth 0.75.
    // Below it the additive one gives (1 - value) * (1 - 2 * depth), 0.4 * 0.5 = 0.2 at 0.25, and
    // the gain one 1 - value * (1 - 2 * depth), 1 - 0.3 = 0.7.
    struct Case {
        float depth, value, additive, gain;
    } cases[] = {
        {0.5f, 0.7f, 0.0f, 1.0f},  {0.5005f, 0.7f, 0.0f, 1.0f}, {1.0f, 0.7f, 0.7f, 0.7f},
        {0.75f, 0.6f, 0.3f, 0.3f}, {0.0f, 0.7f, 0.3f, 0.3f},     {0.25f, 0.6f, 0.2f, 0.7f},
    };
    // Depth 0.5005 has to count as the centre: scaled by 0.001, the value 0.7 would give 0.0007,
    // well outside the tolerance.
    for (const Case& c : cases) {
        EXPECT_NEAR(DepthEnvelope::additiveMapping(c.value, c.depth), c.additive, 1e-6f) << c.depth;
        EXPECT_NEAR(DepthEnvelope::gainMapping(c.value, c.depth), c.gain, 1e-6f) << c.depth;
    }
    DepthEnvelope d;
    EXPECT_EQ(d.depth(), 1.0f);
    d.setDepth(3.0f);
    EXPECT_EQ(d.depth(), 1.0f);
    d.setDepth(-1.0f);
    EXPECT_EQ(d.depth(), 0.0f);

    StoredEnvelope stored(3);
    fillEnvelope(stored, {0.2f, 1.0f, 0.6f, 0.0f}, {100, 100, 100});
    d.init(stored, false, 0, 0.0f, 44100.0f, 120.0f, false, 0);
    d.setDepth(0.5f);
    float value;
    int running;
    // At the centre depth the level has no influence, which tells the two paths apart:
    // advanceBlock maps additively and gives 0, next maps as a gain and gives 1.
    for (int i = 0; i < 5; ++i) {
        d.advanceBlock(0, value, running, 64);
        EXPECT_EQ(value, 0.0f);
        d.next(0, value, running);
        EXPECT_EQ(value, 1.0f);
    }
}

TEST(LayerEnvelope, ModesKnobsAndMappings) {
    StoredEnvelope stored(3);
    fillEnvelope(stored, {0.2f, 1.0f, 0.6f, 0.0f}, {100, 100, 100});
    stored.loopFlag = 1;
    LayerEnvelope layer;
    layer.start(stored, true, 0, 0.0f, false, 48000.0f, 120.0f, 0);
    EXPECT_EQ(layer.mode(), LayerEnvelope::PlayPoints);
    EXPECT_EQ(layer.envelope().loopStart(), 0);
    // A negative knob reads back as the neutral 0.5 and is not clamped to 0, which would be the
    // slowest speed.
    layer.setSpeedKnob(-0.3f);
    EXPECT_EQ(layer.speedKnob(), 0.5f);
    layer.setSpeedKnob(0.75f);
    EXPECT_EQ(layer.speedKnob(), 0.75f);
    layer.setSpeedKnob(0.5f);
    // Depth 0.75 scales by 2 * 0.75 - 1 = 0.5, the factor in the checks below.
    layer.setDepth(0.75f);
    // Raw values from the block render, mapped values from advance.
    float raw[32];
    int finished[32];
    layer.renderBlock(32, 0, raw, finished);
    EXPECT_GT(raw[31], 0.2f);
    float value;
    int running;
    layer.advance(0, value, running, 32);
    // A block of 32 may differ a little from the generator's own level, hence the wide tolerance;
    // a count of 1 has to match closely.
    EXPECT_NEAR(value, 0.5f * layer.envelope().value(), 0.02f);
    layer.advance(0, value, running, 1);
    EXPECT_NEAR(value, 0.5f * layer.envelope().value(), 1e-6f);
    EXPECT_EQ(layer.value(), layer.envelope().value());

    // An external source: gain-mapped ticks and the glide as the value.
    int source = 0;
    stored.sourceKind = StoredEnvelope::ExternalSource;
    // The envelope holds the address of a local variable, so source has to outlive the playback
    // below.
    stored.externalSource = &source;
    layer.start(stored, false, 0, 0.0f, false, 44100.0f, 120.0f, 0);
    EXPECT_EQ(layer.mode(), LayerEnvelope::ExternalValue);
    layer.setDepth(0.5f);
    layer.renderBlock(32, 0, raw, finished);
    // Depth 0.5 maps as a gain to 1 whatever the level is, while value() gives the glide, still at
    // 0.
    EXPECT_EQ(raw[0], 1.0f);
    EXPECT_EQ(layer.value(), 0.0f);
    // A loop source that names no loop plays the points.
    stored.sourceKind = StoredEnvelope::LoopSource;
    layer.start(stored, false, 0, 0.0f, false, 44100.0f, 120.0f, 0);
    EXPECT_EQ(layer.mode(), LayerEnvelope::PlayPoints);
}

TEST(EnvelopeBlocks, TicksAndBlocksDoNotAllocate) {
    StoredEnvelope stored(4);
    fillEnvelope(stored, {0.0f, 1.0f, 0.3f, 0.6f, 0.0f}, {300, 200, 500, 200}, {0, 14, 18, 19}, {0.7f, 0.2f, 0.9f, 0.4f});
    EnvelopeGenerator g(stored, true, 0);
    DepthEnvelope d;
    d.init(stored, true, 0, 0.0f, 44100.0f, 120.0f, false, 64);
    LayerEnvelope layer;
    layer.start(stored, false, 0, 0.0f, false, 44100.0f, 120.0f, 0);
    StageEnvelope stage;
    float values[128];
    int finished[128];
    float value;
    int running, loop;
    // Counting starts after the players and their envelopes are built, so what their construction
    // allocates is left out.
    AllocationCounter counter;
    for (int block = 0; block < 40; ++block) {
        // Thirty blocks are held and looped where a loop is set, then ten run in mode 1, so the
        // release paths are counted too.
        const int mode = block < 30 ? 0 : 1;
        g.renderBlock(128, mode, values, finished, &loop);
        g.advanceBlock(mode, value, running, 100, &loop);
        g.advanceBlock(mode, value, running, 300, &loop);
        d.advanceBlock(mode, value, running, 128, &loop);
        d.next(mode, value, running, &loop);
        layer.renderBlock(128, mode, values, finished, &loop);
        layer.advance(mode, value, running, 128, &loop);
        for (int i = 0; i < 128; ++i) {
            g.next(mode, value, running, &loop);
            stage.tick(mode, value, running);
        }
    }
    EXPECT_EQ(counter.count(), 0u);
    EXPECT_EQ(counter.heapAllocations(), 0u);
}

TEST(StageEnvelope, SegmentShapes) {
    // Shape 4 takes its first falling step on tick 50, so tick 60 has made 11 steps: 0.9 - 11 *
    // 0.021 = 0.669. Shape 7 at tick 25 is halfway to the midpoint: 0.5 + 0.5 * 0.5 * 0.5 = 0.625.
    // Shape 12 has made six of its ten rising steps by tick 95: 6 * 0.05 = 0.3.
    struct Case {
        int shape;
        int tick;
        float expected;
    } cases[] = {
        {0, 50, 0.35f},    // linear 0.2 -> 0.5
        {4, 10, 0.41f},    // towards the intermediate 0.9 by 0.021 per tick
        {4, 45, 0.9f},     // and stopping there
        {4, 60, 0.669f},   // from the midpoint falling by the same step
        {4, 75, 0.5f},     // until at the next level
        {7, 25, 0.625f},   // from 1.0 easing to 0.5 by the midpoint
        {7, 60, 0.5f},
        {11, 99, 0.2f},    // hold
        {12, 30, 0.2f},    // dip: the level until the midpoint,
        {12, 60, 0.0f},    // then down to 0,
        {12, 95, 0.3f},    // and up to the next level in the last 10 samples
    };
    for (const Case& c : cases) {
        BreakpointEnvelope e(8);
        // Segment 0 alone carries the shape under test, from 0.2 to 0.5 in 100 samples; the
        // largest tick is 99, so no case leaves it.
        fillEnvelope(e, {0.2f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.0f},
                     {100, 100, 100, 100, 100, 100, 100, 100}, {c.shape, 0, 0, 0, 0, 0, 0, 0});
        StageEnvelope s(e, 0);
        float value = 0.0f;
        int running;
        for (int i = 0; i < c.tick; ++i)
            s.tick(0, value, running);
        EXPECT_NEAR(value, c.expected, 1e-5f) << "shape " << c.shape << " tick " << c.tick;
    }
}
