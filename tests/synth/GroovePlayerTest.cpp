/*
 * Plays short click loops through the groove player and checks when hits fall due, which slice
 * they read and what the listener is told. A Rig joins pool, player, listener and loop; a test
 * gives it a loop with use, starts the player and renders frame by frame. Timing is judged twice
 * over: by the onsets found in the rendered samples and by the frame stamped on each listener
 * event. At 44100 Hz and 120 BPM a quarter is 22050 frames or 480 ticks, and the four-quarter loop
 * is 88200 frames or 1920 ticks. Most expected numbers come from these.
 */
#include "GrooveTestSupport.h"

#include "GrooveSettings.h"
#include "ModComponent.h"
#include "RandomNumbers.h"
#include "SoundComponent.h"
#include "TimeSignatureChoice.h"
#include "ValueConversions.h"

#include <gtest/gtest.h>

#include <climits>

using namespace groovetest;

namespace {

// A player on a pool of its own whose component holds every hit whole.
struct Rig {
    // The order of the members matters: they are destroyed from the last to the first, so the
    // player goes before the pool it was given.
    std::string dir = brastel::test::makeTempDir("groove");
    ModComponent pool{1, false};
    GroovePlayer player{0, 1, 440.0f, 44100.0f};
    RecordingListener listener;
    std::unique_ptr<Loop> loop;

    // Tests compare onsets with exact frames, so the component must not fade the clicks in or cut
    // them short.
    Rig() { pool.componentAt(0)->setAmpEnvelopeTimes(0.0f, 0.0f, 1.0f, 0.0f); }

    // Four clicks a quarter apart at 120 BPM, cut into four one-quarter slices.
    MemoryAudioFile* clicks()
    {
        auto* audio = new MemoryAudioFile(makeClickTrack(dir, 4, 0.5).c_str(), "clicks");
        // Four clicks half a second apart make 4 * 0.5 * 44100 frames; the slice tables rely on
        // this length.
        EXPECT_EQ(audio->frameCount, 88200);
        return audio;
    }
    // Has to come before start, which passes the loop on. The Rig owns the loop and the player
    // gets it by reference, so a second call would destroy the loop the player was prepared with.
    void use(std::unique_ptr<Loop> l)
    {
        loop = std::move(l);
        player.setComponentPool(&pool);
        player.prepareLoop(*loop);
    }
    // Starts forwards in play mode 0 with the Rig's listener. Tests that need reversed playing or
    // another mode call the player's start themselves.
    int start(int positionFrames = 0, int snap = 1, GrooveSettings* settings = nullptr)
    {
        return player.start(loop.get(), snap, 0, 0, nullptr, 1.0f, 1.0f, 1.0f, 0, positionFrames, &listener, 0, 0, 0,
                            0, settings, 0);
    }
    // n frames through the pool, one at a time; the left channel.
    std::vector<float> render(int n)
    {
        std::vector<float> out;
        out.reserve(static_cast<size_t>(n));
        // The tempo is taken over once for each call, so a test changes hostTempo between two
        // calls of render, not within one.
        player.updateTempo();
        for (int i = 0; i < n; ++i) {
            float l = 0, r = 0;
            player.readSample(&l, &r);
            out.push_back(l);
            // Counted up after the frame is read, so an event carries the index of the frame that
            // raised it. The count runs on over several calls of render.
            ++listener.frame;
        }
        return out;
    }
};

// First frame and end of each slice; the end is the next slice's first frame.
const std::vector<std::pair<int, int>> kQuarterSlices{{0, 22050}, {22050, 44100}, {44100, 66150}, {66150, 88200}};

// Notes 36 to 39, each a quarter long, become steps on slices 0 to 3. A failed parse is reported
// with EXPECT, as ASSERT cannot be used in a function that returns a value.
std::unique_ptr<Loop> quarterLoop(Rig& rig)
{
    SimpleString midi(makeMidiSequence(rig.dir, "36:0:480 37:480:960 38:960:1440 39:1440:1920").c_str());
    SliceSequence* seq = SliceSequence::fromMidiFile(midi);
    EXPECT_NE(seq, nullptr);
    return makeLoop(rig.clicks(), kQuarterSlices, seq);
}

} // namespace

TEST(GroovePlayer, HitsLieAQuarterApartAndFollowTheTempoWithoutARebuild)
{
    Rig rig;
    rig.use(quarterLoop(rig));
    EXPECT_EQ(rig.start(), 1);
    ASSERT_EQ(rig.player.status(), 0);
    ASSERT_EQ(rig.player.hitCount(), 4);
    for (int i = 0; i < 4; ++i) {
        EXPECT_FLOAT_EQ(rig.player.hitAt(i)->start, 22050.0f * i) << i;
        EXPECT_FLOAT_EQ(rig.player.hitAt(i)->duration, 22050.0f) << i;
        EXPECT_EQ(rig.player.hitAt(i)->velocity, 100);
        // A hit reads two frames less than its slice holds: 22050 - 2.
        EXPECT_EQ(rig.player.hitAt(i)->frames, 22048);
    }
    // The entry after the last hit marks the loop end; hitCount does not include it.
    EXPECT_FLOAT_EQ(rig.player.hitAt(4)->start, 88200.0f);

    // Two cycles at 120 BPM: a click every quarter.
    std::vector<float> out = rig.render(2 * 88200);
    std::vector<int> expected;
    for (int k = 0; k < 8; ++k)
        expected.push_back(22050 * k);
    EXPECT_EQ(findOnsets(out, rig.dir), expected);

    // The host slows to 60 BPM in the middle of a hit: the rest of it and
    // every later distance double, from the same hits.
    const GrooveHit* hits = rig.player.hitAt(0);
    // Exactly two cycles have been played, so this stretch begins on a hit and its first onset is
    // at 0.
    std::vector<float> before = rig.render(1280);
    rig.listener.hostTempo = 60.0f;
    std::vector<float> after = rig.render(4 * 44100);
    EXPECT_EQ(rig.player.hitAt(0), hits);
    EXPECT_FLOAT_EQ(rig.player.buildTempo(), 120.0f);
    before.insert(before.end(), after.begin(), after.end());
    std::vector<int> slow = findOnsets(before, rig.dir);
    ASSERT_GE(slow.size(), 4u);
    EXPECT_EQ(slow[0], 0);
    // 1280 frames of the quarter are played at the old tempo, and the other 20770 take twice as
    // long: 1280 + 41540 = 42820.
    EXPECT_NEAR(slow[1], 1280 + 2 * (22050 - 1280), 2);
    for (size_t k = 2; k < slow.size(); ++k)
        EXPECT_EQ(slow[k] - slow[k - 1], 44100) << k;
}

TEST(GroovePlayer, AtSixtyBeatsHitsLieTwiceAsFarApart)
{
    Rig rig;
    // Set before the start, so the hits are built at this tempo, with 44100 frames to the quarter.
    rig.listener.hostTempo = 60.0f;
    rig.use(quarterLoop(rig));
    rig.start();
    EXPECT_FLOAT_EQ(rig.player.hitAt(1)->start, 44100.0f);
    // The extra 100 frames take in the first hit of the second cycle at 176400.
    std::vector<int> onsets = findOnsets(rig.render(4 * 44100 + 100), rig.dir);
    EXPECT_EQ(onsets, (std::vector<int>{0, 44100, 88200, 132300, 176400}));
}

TEST(GroovePlayer, AMergeChainSoundsFromItsFirstStepAndItsContinuationIsSilent)
{
    Rig rig;
    SliceSequence* seq = makeSequence({{0, 480, 0}, {480, 960, 1}, {960, 1920, 2}}, 1920);
    // Joins the first step to the second: one hit of two quarters, while the second step keeps its
    // place in the list without audio or duration.
    seq->stepAt(0)->merge = 1;
    rig.use(makeLoop(rig.clicks(), kQuarterSlices, seq));
    rig.start();
    ASSERT_EQ(rig.player.hitCount(), 3);
    const GrooveHit* first = rig.player.hitAt(0);
    EXPECT_FLOAT_EQ(first->duration, 44100.0f);
    EXPECT_EQ(first->frames, 44100 - 2);
    EXPECT_EQ(rig.player.hitAt(1)->left, nullptr);
    EXPECT_FLOAT_EQ(rig.player.hitAt(1)->duration, 0.0f);

    std::vector<float> out = rig.render(40000);
    // The first lane still plays the chain.
    EXPECT_EQ(rig.player.laneState(0), 1);
    // Code 2 reports a hit that falls due without sounding. It still carries its place in the
    // loop, but slice -1.
    auto silent = rig.listener.ofCode(2);
    ASSERT_EQ(silent.size(), 1u);
    EXPECT_EQ(silent[0].frame, 22050);
    EXPECT_EQ(silent[0].e.hitIndex, 1);
    EXPECT_EQ(silent[0].e.slice, -1);
    EXPECT_FLOAT_EQ(silent[0].e.startFrames, 22050.0f);
    EXPECT_FLOAT_EQ(silent[0].e.startQuarters, 1.0f);
    EXPECT_EQ(silent[0].e.loop, rig.loop.get());
    // The chain reads on through the second slice's click.
    EXPECT_EQ(findOnsets(out, rig.dir), (std::vector<int>{0, 22050}));
}

TEST(GroovePlayer, ANewHitTakesLaneZeroWhenAllTwelveAreBusy)
{
    Rig rig;
    std::vector<std::pair<int, int>> ranges;
    std::vector<std::vector<int>> steps;
    // All thirteen steps span the whole loop, so they fall due on the same frame and none ends
    // before the last needs a lane.
    for (int i = 0; i < 13; ++i) {
        ranges.push_back({i * 1000, i * 1000 + 1000});
        steps.push_back({0, 1920, i});
    }
    rig.use(makeLoop(rig.clicks(), ranges, makeSequence(steps, 1920)));
    rig.start();
    ASSERT_EQ(rig.player.hitCount(), 13);
    rig.render(1);
    for (int lane = 0; lane < GroovePlayer::kLanes; ++lane)
        EXPECT_EQ(rig.player.laneState(lane), 1) << lane;
    // Hits 0 to 11 have filled lanes 0 to 11 in order; the thirteenth replaces the one in lane 0,
    // and the others stay.
    EXPECT_EQ(rig.player.lane(0).left, rig.player.hitAt(12)->left);
    EXPECT_EQ(rig.player.lane(11).left, rig.player.hitAt(11)->left);
}

TEST(GroovePlayer, LocatingNearALoopBoundaryStartsAtTheLoopStart)
{
    Rig rig;
    rig.use(quarterLoop(rig));
    rig.start();
    // The countdown is one frame more than the distance to the hit: the first
    // frame rendered checks it before counting down.
    struct Case { float frames; int result; int hit; int countdown; };
    // Up to 4 frames past the loop start still count as the start, while 10 frames past do not:
    // the next hit is then 22050 - 10 = 22040 away, which gives 22041. From 70000 the next hit is
    // the first of the following cycle, 18200 frames on.
    const Case cases[] = {{88200.0f + 3.0f, 1, 0, 0}, {88200.0f + 4.0f, 1, 0, 0}, {2 * 88200.0f + 2.0f, 1, 0, 0},
                          {88200.0f + 10.0f, 1, 1, 22041}, {30000.0f, 1, 2, 14101}, {70000.0f, 1, 0, 18201}};
    // The cases share one player, so a result must not depend on where the preceding call left it.
    for (Case k : cases) {
        EXPECT_EQ(rig.player.locate(k.frames), k.result) << k.frames;
        EXPECT_EQ(rig.player.hitIndex(), k.hit) << k.frames;
        EXPECT_EQ(rig.player.countdown(), k.countdown) << k.frames;
    }
    EXPECT_EQ(rig.player.locate(0.0f), 1);
}

TEST(GroovePlayer, FillsWaitForTheNextBar)
{
    struct Case { int numerator; int denominator; float barQuarters; };
    // The bar is numerator * 4 / denominator quarters, so 6/8 is as long as 3/4.
    const Case cases[] = {{3, 4, 3.0f}, {6, 8, 3.0f}, {7, 4, 7.0f}, {4, 4, 4.0f}};
    for (Case k : cases) {
        Rig rig;
        int bar = static_cast<int>(k.barQuarters * 480);
        SliceSequence* seq = makeSequence({{0, 480, 0}, {480, bar, 1}}, bar, 480, k.numerator, k.denominator);
        auto loop = makeLoop(rig.clicks(), kQuarterSlices, seq);
        loop->fill = 1;
        rig.use(std::move(loop));
        // One quarter into the host's bar: the fill waits for the rest of it.
        rig.start(22050);
        // In 3/4 this is 66150 - 22050 = 44100 frames.
        EXPECT_EQ(rig.player.countdown(), static_cast<int>(k.barQuarters * 22050) - 22050) << k.numerator;
        // One frame into the bar still counts as its beginning; the fill does not wait for a whole
        // bar.
        rig.start(1);
        EXPECT_EQ(rig.player.countdown(), 0) << k.numerator;

        // Starts afresh, as the start before it left no wait. Nothing has been rendered yet, so
        // the listener's frames count from this start.
        rig.start(22050);
        int wait = rig.player.countdown();
        rig.render(wait + 10);
        // A fill announces its beginning with code 0, where an ordinary loop sends code 1.
        auto first = rig.listener.ofCode(0);
        ASSERT_EQ(first.size(), 1u);
        EXPECT_NEAR(first[0].frame, wait, 1) << k.numerator;
        // The fill's last hit is reported, and after it the fill waits.
        rig.render(bar * 46 + 100);
        // A tick is 22050 / 480 = 45.94 frames, so 46 for each tick, with the extra 100, reaches
        // past the fill's end.
        EXPECT_EQ(rig.listener.ofCode(4).size(), 1u);
        EXPECT_EQ(rig.player.isWaiting(), 1);
    }
}

TEST(GroovePlayer, ListenerHearsEveryEventWithItsArguments)
{
    Rig rig;
    auto loop = makeLoop(rig.clicks(), kQuarterSlices,
                         makeSequence({{0, 480, 0}, {480, 960, 1}, {960, 1920, 2}}, 1920));
    loop->setSliceAc(1, 0);  // the second slice keeps quiet
    rig.use(std::move(loop));
    rig.start();
    rig.render(88200);

    auto first = rig.listener.ofCode(1);
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first[0].frame, 0);
    auto audible = rig.listener.ofCode(5);
    // Hits 0 and 2 sound; the quiet hit sends one every 4411th frame of its 22050.
    std::vector<int> frames;
    for (const auto& r : audible)
        frames.push_back(r.frame);
    // Four reports fit into the quiet hit: 4 * 4411 = 17644, while a fifth at 22055 would fall
    // after its end at 22050. The hits that sound are reported only once.
    EXPECT_EQ(frames, (std::vector<int>{0, 22050 + 4411, 22050 + 2 * 4411, 22050 + 3 * 4411, 22050 + 4 * 4411, 44100}));
    EXPECT_EQ(audible[0].e.hitIndex, 0);
    EXPECT_EQ(audible[0].e.slice, 0);
    EXPECT_FLOAT_EQ(audible.back().e.startQuarters, 2.0f);
    EXPECT_EQ(audible.back().e.hitIndex, 2);
    EXPECT_EQ(audible.back().e.slice, 2);
    auto silent = rig.listener.ofCode(2);
    ASSERT_EQ(silent.size(), 1u);
    EXPECT_EQ(silent[0].e.velocity, 127);
    EXPECT_FLOAT_EQ(silent[0].e.durationFrames, 22050.0f);
    EXPECT_FLOAT_EQ(silent[0].e.leadInFrames, 0.0f);
    EXPECT_EQ(silent[0].e.slice, -1);
    // Reaching the end of the loop is not a stop; code 3 comes only with the call below.
    EXPECT_EQ(rig.listener.ofCode(3).size(), 0u);
    rig.player.stop();
    auto stopped = rig.listener.ofCode(3);
    ASSERT_EQ(stopped.size(), 1u);
    EXPECT_EQ(stopped[0].e.loop, rig.loop.get());
    // The player lets go of the listener when it stops, after telling it.
    EXPECT_EQ(rig.player.listener, nullptr);

    // An answer other than 0 keeps audible hits silent.
    Rig quiet;
    quiet.listener.silenceAudible = true;
    quiet.use(quarterLoop(quiet));
    quiet.start();
    std::vector<float> out = quiet.render(30000);
    EXPECT_EQ(findOnsets(out, quiet.dir).size(), 0u);
    // Two due hits, and the periodic ones while the silenced hits last.
    EXPECT_EQ(quiet.listener.ofCode(5).size(), 7u);
}

TEST(GroovePlayer, HistoryGivesThePlayedCycles)
{
    // Both ways of recording must give the same steps; with the flag set, a step may be one tick
    // off.
    for (int eventsOnly : {0, 1}) {
        Rig rig;
        // Declared after the Rig, so it is destroyed before the pool and the loop it uses.
        GroovePlayer recorder(eventsOnly, 1, 440.0f, 44100.0f);
        rig.use(quarterLoop(rig));
        recorder.setComponentPool(&rig.pool);
        recorder.prepareLoop(*rig.loop);
        recorder.start(rig.loop.get(), 1, 0, 0, nullptr, 1.0f, 1.0f, 1.0f, 0, 0, &rig.listener, 0, 0, 0, 0, nullptr,
                       0);
        SliceSequence taken(1);
        // Without a startHistory before it, there is nothing to take.
        EXPECT_EQ(recorder.takeHistory(&taken, 1, nullptr, nullptr, nullptr), -1);
        EXPECT_EQ(recorder.startHistory(), 1);
        recorder.updateTempo();
        float l = 0, r = 0;
        for (int i = 0; i < 30000; ++i)
            recorder.readSample(&l, &r);
        // Still recording: the hits left in this cycle.
        EXPECT_EQ(recorder.takeHistory(&taken, 1, nullptr, nullptr, nullptr), 2);
        for (int i = 0; i < 2 * 88200; ++i)
            recorder.readSample(&l, &r);
        float tempo = 0;
        int key = -1;
        SimpleString name;
        EXPECT_EQ(recorder.takeHistory(&taken, 1, &tempo, &key, &name), 0);
        EXPECT_NEAR(tempo, 120.0f, 1e-3f);
        EXPECT_EQ(key, 0);
        EXPECT_STREQ(name.text(), "test loop");
        // Four steps and the marker at the loop end.
        ASSERT_EQ(taken.count(), 5) << eventsOnly;
        for (int i = 0; i < 4; ++i) {
            EXPECT_NEAR(taken.stepAt(i)->begin, 480 * i, eventsOnly ? 1 : 0) << i;
            EXPECT_EQ(taken.stepAt(i)->sliceIndex, i);
            // Repeats the float division and product, as truncating a result just under 100 would
            // give 99.
            EXPECT_EQ(taken.stepAt(i)->velocity, static_cast<int>(100.0f / 127.0f * 127.0f));
        }
        EXPECT_EQ(taken.lengthInTicks(), 1920);
        // A successful take uses the history up; another needs a new startHistory.
        EXPECT_EQ(recorder.takeHistory(&taken, 1, nullptr, nullptr, nullptr), -1);
        EXPECT_GE(recorder.cycleCount(), 2);
    }
}

TEST(GroovePlayer, SliceRangesAreHeldToTheAudioAndWholeFilesPlayOnce)
{
    Rig rig;
    // The second slice lies past the end of the audio, the third runs over it.
    rig.use(makeLoop(rig.clicks(), {{0, 22050}, {90000, 95000}, {66150, 120000}},
                     makeSequence({{0, 480, 0}, {480, 960, 1}, {960, 1920, 2}}, 1920)));
    rig.start();
    ASSERT_EQ(rig.player.status(), 0);
    // A range outside the audio makes a silent hit and leaves the status at 0; only a missing
    // slice, as below, makes the build fail.
    EXPECT_EQ(rig.player.hitAt(1)->left, nullptr);
    // The end is pulled back from 120000 to the 88200 frames there are, less the usual two.
    EXPECT_EQ(rig.player.hitAt(2)->frames, 88200 - 66150 - 2);
    rig.render(50000);
    EXPECT_EQ(rig.listener.ofCode(2).size(), 1u);

    // A step naming a missing slice silences the player.
    Rig broken;
    broken.use(makeLoop(broken.clicks(), kQuarterSlices, makeSequence({{0, 480, 7}}, 1920)));
    broken.start();
    EXPECT_EQ(broken.player.status(), -1);
    // Starts at 1, so that the 0 expected below must have been written by the player.
    float l = 1, r = 1;
    EXPECT_EQ(broken.player.renderFrame(&l, &r, 0), 1);
    EXPECT_EQ(l, 0.0f);

    // Whole-file playing: one slice once, then the player reports silence.
    Rig whole;
    whole.use(quarterLoop(whole));
    whole.player.startWholeFile(whole.loop.get(), 2, 1.0f);
    ASSERT_EQ(whole.player.hitCount(), 1);
    EXPECT_FLOAT_EQ(whole.player.hitAt(0)->duration, 22050.0f);
    // The hit points straight into the loop's audio, so the loop has to outlive the playing.
    EXPECT_EQ(whole.player.hitAt(0)->left, whole.loop->audio->getChannel(0) + 44100);
    EXPECT_EQ(whole.player.hitAt(0)->right, whole.loop->audio->getChannel(1) + 44100);
    std::vector<float> out = whole.render(30000);
    EXPECT_EQ(findOnsets(out, whole.dir), (std::vector<int>{0}));
    int done = 0;
    // The slice's 22050 frames are long over after 30000, so the end must be reported soon; the
    // bound keeps the loop from running forever.
    for (int i = 0; i < 100 && !done; ++i)
        done = whole.player.renderFrame(&l, &r, 0);
    EXPECT_EQ(done, 1);
}

TEST(GroovePlayer, ReversedHitsPlayFromTheLoopEnd)
{
    Rig rig;
    // Mirrored in a loop of 1920 ticks, a step begins at 1920 less its end: the step ending at
    // 1920 moves to 0, and the one ending at 480 moves to 1440 ticks, which is frame 66150.
    rig.use(makeLoop(rig.clicks(), kQuarterSlices, makeSequence({{0, 480, 0}, {960, 1920, 2}}, 1920)));
    rig.player.start(rig.loop.get(), 1, 0, 1, nullptr, 1.0f, 1.0f, 1.0f, 0, 0, &rig.listener, 0, 0, 0, 0, nullptr, 0);
    ASSERT_EQ(rig.player.hitCount(), 2);
    // The long last step now comes first, the first step last.
    EXPECT_EQ(rig.player.hitAt(0)->slice, 2);
    EXPECT_FLOAT_EQ(rig.player.hitAt(0)->start, 0.0f);
    EXPECT_EQ(rig.player.hitAt(1)->slice, 0);
    EXPECT_FLOAT_EQ(rig.player.hitAt(1)->start, 88200.0f - 22050.0f);
    // Only the order is turned round: each click still comes at the head of its hit, so the slices
    // themselves are read forwards.
    EXPECT_EQ(findOnsets(rig.render(88200), rig.dir), (std::vector<int>{0, 66150}));
}

TEST(GroovePlayer, PositionQueriesFollowTheSchedule)
{
    Rig rig;
    rig.use(quarterLoop(rig));
    rig.start();
    rig.render(30000);
    EXPECT_NEAR(rig.player.getPlayPosition(), 30000.0f, 2.0f);
    GrooveHit previous;
    float frames = 0;
    int countdown = 0;
    // The answer is false here although the hit and the frames are filled in, so a caller must not
    // read it as nothing found.
    EXPECT_FALSE(rig.player.getPreviousHit(&previous, &frames, &countdown));
    EXPECT_EQ(previous.slice, 1);
    EXPECT_FLOAT_EQ(frames, 22050.0f);
    int index = -1, slice = -1, wholeFile = -1;
    EXPECT_EQ(rig.player.lastHitInfo(&index, &slice, &wholeFile), 1);
    EXPECT_EQ(index, 1);
    EXPECT_EQ(wholeFile, 0);
    EXPECT_FLOAT_EQ(rig.player.quartersOfFrames(22050.0f), 1.0f);
    int cycles = -1;
    float quarters = 0;
    rig.player.getCyclePosition(88200 * 2, &cycles, &quarters);
    EXPECT_EQ(cycles, 2);
    // The cycle count comes from the frames passed in, the quarters from the player's own place at
    // frame 30000, about 1.36.
    EXPECT_NEAR(quarters, 30000.0f / 22050.0f, 0.01f);
    // Hit 0 ends on the very frame where hit 1 starts; touching does not count as overlapping.
    EXPECT_TRUE(rig.player.hitOverlaps(0, 1) == false);
    EXPECT_EQ(rig.player.firstStartedHit(), 0);
    EXPECT_EQ(rig.player.findPreviousSoundingHit(3), 2);
    EXPECT_FLOAT_EQ(rig.player.getEffectiveTempo(), 120.0f);
    rig.player.setTempoScale(2.0f);
    EXPECT_FLOAT_EQ(rig.player.getEffectiveTempo(), 240.0f);
    // Class changes of the loop's slices reach the hits.
    rig.loop->setSliceClass(3, 5);
    rig.player.refreshSliceClasses(rig.loop.get());
    EXPECT_EQ(rig.player.hitAt(3)->hitClass, 5);
}

TEST(GroovePlayer, SteadyPlayingRebuildingAndVaryingAllocateNothing)
{
    Rig rig;
    rig.use(quarterLoop(rig));
    GrooveSettings settings;
    settings.enable = 1.0f;
    settings.gridOn = 1.0f;
    settings.tolerance = 0.5f;
    settings.gridChoice = indexToParameterValue(3);
    TimeSignatureChoice threeFour(3, 0);
    rig.start(0, 1, &settings);
    // Played before counting begins, so anything set up by the first frames is left out of the
    // count.
    rig.render(1000);
    std::vector<float> out(4096);
    brastel::test::AllocationCounter counter;
    rig.player.updateTempo();
    // Calls the player itself, as the Rig's render builds a vector of its own. The two channels
    // share the buffer made above, 2048 samples apart.
    for (int block = 0; block < 3 * 88200 / 128; ++block)
        rig.player.render(out.data(), out.data() + 2048, 128, 0, nullptr, 0, 0, 0);
    EXPECT_EQ(counter.heapAllocations(), 0u);
    rig.player.applyVariation(&threeFour, 2, 1, 1);
    // Checked after each step, so a failure shows which of them allocated.
    EXPECT_EQ(counter.heapAllocations(), 0u);
    rig.player.varyKeepingPosition(nullptr, 1, 0);
    EXPECT_EQ(counter.heapAllocations(), 0u);
    rig.start(0, 1, &settings);
    EXPECT_EQ(counter.heapAllocations(), 0u);
    for (int block = 0; block < 100; ++block)
        rig.player.render(out.data(), out.data() + 2048, 128, 0, nullptr, 0, 0, 0);
    EXPECT_EQ(counter.heapAllocations(), 0u);
    EXPECT_EQ(rig.player.status(), 0);
}

TEST(GroovePlayer, PlayModesOnceAndRandom)
{
    // Mode 2 plays the hits once, then waits and falls silent.
    Rig once;
    once.use(quarterLoop(once));
    once.player.start(once.loop.get(), 1, 0, 0, nullptr, 1.0f, 1.0f, 1.0f, 0, 0, &once.listener, 0, 0, 0, 0, nullptr,
                      2);
    std::vector<float> out = once.render(2 * 88200);
    // Two cycles' worth of frames are rendered, yet only the four hits of the first are heard.
    EXPECT_EQ(findOnsets(out, once.dir), (std::vector<int>{0, 22050, 44100, 66150}));
    EXPECT_EQ(once.player.isWaiting(), 1);
    float l = 0, r = 0;
    EXPECT_EQ(once.player.renderFrame(&l, &r, 0), 1);

    // Mode 1 starts at a random hit, never at one without duration.
    Rig random;
    SliceSequence* seq = makeSequence({{0, 480, 0}, {480, 960, 1}, {960, 1440, 2}, {1440, 1920, 3}}, 1920);
    // The hits are built anew from the steps at each start below, so this one setting holds for
    // all rounds.
    seq->stepAt(1)->merge = 1;  // the third step continues the second: a hit of no duration
    random.use(makeLoop(random.clicks(), kQuarterSlices, seq));
    std::vector<int> seen(4, 0);
    for (int round = 0; round < 40; ++round) {
        random.player.start(random.loop.get(), 1, 0, 0, nullptr, 1.0f, 1.0f, 1.0f, 0, 0, &random.listener, 0, 0, 0,
                            0, nullptr, 1);
        ASSERT_EQ(random.player.status(), 0);
        int first = random.player.hitIndex();
        ASSERT_GE(first, 0);
        ASSERT_LT(first, 4);
        ++seen[static_cast<size_t>(first)];
    }
    // If the four hits were drawn evenly, hit 2 would be missed in all 40 rounds about once in
    // 100000 runs (0.75 to the power of 40), so its absence is no accident.
    EXPECT_EQ(seen[2], 0);
    EXPECT_GT(seen[0] + seen[1] + seen[3], 0);
}

TEST(GroovePlayer, WholeFileRangesAreHeldToTheAudio)
{
    Rig rig;
    rig.use(makeLoop(rig.clicks(), {{0, 22050}, {90000, 95000}, {66150, 120000}}, makeSequence({{0, 480, 0}}, 1920)));
    // An end past the audio stops at its last frame.
    rig.player.startWholeFile(rig.loop.get(), 2, 1.0f);
    ASSERT_EQ(rig.player.status(), 0);
    // One frame less than the same slice gets when it is played from a sequence: 22047 instead of
    // 22048.
    EXPECT_EQ(rig.player.hitAt(0)->frames, 88199 - 66150 - 2);
    // A range wholly past the audio is a silent hit.
    rig.player.startWholeFile(rig.loop.get(), 1, 1.0f);
    ASSERT_EQ(rig.player.status(), 0);
    // Silent but valid: the status stays 0 and rendering goes on.
    EXPECT_EQ(rig.player.hitAt(0)->left, nullptr);
    std::vector<float> out = rig.render(5000);
    EXPECT_EQ(findOnsets(out, rig.dir).size(), 0u);
    // Missing or negative slices fail the build.
    rig.player.startWholeFile(rig.loop.get(), 5, 1.0f);
    EXPECT_EQ(rig.player.status(), -1);
    rig.player.startWholeFile(rig.loop.get(), -1, 1.0f);
    EXPECT_EQ(rig.player.status(), -1);
}

TEST(GroovePlayer, LiveJumpsPickOtherHitsOnTheSameGrid)
{
    Rig rig;
    rig.use(quarterLoop(rig));
    SoundComponent* c = rig.pool.componentAt(0);
    c->randomOn = 1;
    c->jumpChance = 1.0f;
    // The random state is shared by the whole program; setting it makes the draws begin alike in
    // each run, so the check for a jump does not hang on chance.
    randomState.store(12345u);
    rig.start();
    rig.render(4 * 88200);
    auto due = rig.listener.ofCode(5);
    // Four cycles of four hits: a jump changes which hit plays, not how many fall due.
    ASSERT_EQ(due.size(), 16u);
    bool jumped = false;
    for (size_t k = 0; k < due.size(); ++k) {
        // Hits still come a quarter apart, whichever hit plays.
        EXPECT_EQ(due[k].frame, static_cast<int>(k) * 22050) << k;
        ASSERT_GE(due[k].e.hitIndex, 0);
        ASSERT_LT(due[k].e.hitIndex, 4);
        // A hit other than the next in order, with 0 following 3, can only come from a jump.
        if (k > 0 && due[k].e.hitIndex != (due[k - 1].e.hitIndex + 1) % 4)
            jumped = true;
    }
    EXPECT_TRUE(jumped);
    // Without the live flag nobody jumps.
    Rig calm;
    // The second argument is the live flag. The component has the same jump settings as before, so
    // the flag alone makes the difference.
    GroovePlayer steady(0, 0, 440.0f, 44100.0f);
    calm.use(quarterLoop(calm));
    calm.pool.componentAt(0)->randomOn = 1;
    calm.pool.componentAt(0)->jumpChance = 1.0f;
    steady.setComponentPool(&calm.pool);
    steady.prepareLoop(*calm.loop);
    steady.start(calm.loop.get(), 1, 0, 0, nullptr, 1.0f, 1.0f, 1.0f, 0, 0, &calm.listener, 0, 0, 0, 0, nullptr, 0);
    steady.updateTempo();
    float l = 0, r = 0;
    for (int i = 0; i < 88200; ++i) {
        steady.readSample(&l, &r);
        ++calm.listener.frame;
    }
    auto order = calm.listener.ofCode(5);
    ASSERT_EQ(order.size(), 4u);
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(order[static_cast<size_t>(k)].e.hitIndex, k);
}

TEST(GroovePlayer, StartingAtAQuarterWrapsAndPullsBackOntoAHit)
{
    struct Case { float quarters; int hit; int countdown; };
    // Five quarters wrap to one; 1.1 lies within an eighth of a quarter after the hit at 1 and is
    // pulled back onto it; 1.5 lies further and waits for the hit at 2.
    const Case cases[] = {{5.0f, 1, 0}, {1.1f, 1, 0}, {1.5f, 2, 11025}, {-1.0f, 3, 0}};
    for (Case k : cases) {
        Rig rig;
        rig.use(quarterLoop(rig));
        // Set directly, since startAtQuarter takes no listener.
        rig.player.listener = &rig.listener;
        rig.player.startAtQuarter(rig.loop.get(), 1.0f, 0, nullptr, 0, nullptr, k.quarters, 1.0f);
        ASSERT_EQ(rig.player.status(), 0) << k.quarters;
        EXPECT_EQ(rig.player.hitIndex(), k.hit) << k.quarters;
        EXPECT_NEAR(rig.player.countdown(), k.countdown, 1) << k.quarters;
    }
    // The first sound is the located hit's click.
    Rig rig;
    rig.use(quarterLoop(rig));
    rig.player.startAtQuarter(rig.loop.get(), 1.0f, 0, nullptr, 0, nullptr, 2.0f, 1.0f);
    std::vector<int> onsets = findOnsets(rig.render(44100 + 100), rig.dir);
    // Hits 2 and 3 come first, then the loop wraps to hit 0 at 44100.
    EXPECT_EQ(onsets, (std::vector<int>{0, 22050, 44100}));
}

TEST(GroovePlayer, HistoryJoinsSeveralCycles)
{
    Rig rig;
    rig.use(quarterLoop(rig));
    rig.start();
    rig.player.startHistory();
    // Three whole cycles and a little more, so that at least the two asked for are complete.
    rig.render(3 * 88200 + 100);
    SliceSequence taken(1);
    EXPECT_EQ(rig.player.takeHistory(&taken, 2, nullptr, nullptr, nullptr), 0);
    // Two cycles one after the other: eight steps and the marker at two loop lengths.
    ASSERT_EQ(taken.count(), 9);
    for (int i = 0; i < 8; ++i) {
        // The second cycle's ticks run on from the first's end: its first step, number 4, begins
        // at 1920.
        EXPECT_EQ(taken.stepAt(i)->begin, 480 * i) << i;
        EXPECT_EQ(taken.stepAt(i)->sliceIndex, i % 4) << i;
    }
    EXPECT_EQ(taken.lengthInTicks(), 2 * 1920);
    // More cycles than were played give the ones there are (at most sixteen).
    rig.player.startHistory();
    rig.render(88200);
    EXPECT_EQ(rig.player.takeHistory(&taken, 40, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(taken.lengthInTicks() % 1920, 0);
    // However many cycles are asked for, the result stays within sixteen loop lengths and holds
    // whole loops only.
    EXPECT_LE(taken.lengthInTicks(), 16 * 1920);
}

TEST(GroovePlayer, ASetSequenceLengthMovesTheLoopEnd)
{
    struct Case {
        float beats;
        int setAtFrame;           // frames played before the length is set
        float loopEnd;            // the hit after the last, in frames
        std::vector<int> frames;  // where the hits become due ...
        std::vector<int> hits;    // ... and which
    };
    // Four one-quarter hits at 120 BPM, 22050 frames apart, loop end 88200.
    const Case cases[] = {
        {4.0f, 0, 88200.0f, {0, 22050, 44100, 66150, 88200, 110250}, {0, 1, 2, 3, 0, 1}},
        {2.0f, 0, 44100.0f, {0, 22050, 44100, 66150, 88200, 110250}, {0, 1, 0, 1, 0, 1}},
        {3.0f, 0, 66150.0f, {0, 22050, 44100, 66150, 88200, 110250}, {0, 1, 2, 0, 1, 2}},
        {6.0f, 0, 132300.0f, {0, 22050, 44100, 66150}, {0, 1, 2, 3}},
        // Shortened while hit 1 plays: the loop end follows it.
        {2.0f, 30000, 44100.0f, {0, 22050, 44100, 66150, 88200, 110250}, {0, 1, 0, 1, 0, 1}},
        // No length: nothing changes.
        {0.0f, 0, 88200.0f, {0, 22050, 44100, 66150, 88200, 110250}, {0, 1, 2, 3, 0, 1}},
        {-1.0f, 0, 88200.0f, {0, 22050, 44100, 66150, 88200, 110250}, {0, 1, 2, 3, 0, 1}},
    };
    // Every case plays 131000 frames, just short of 132300, the end of the six-beat loop. That
    // loop therefore shows only its four hits and the empty stretch after them.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.beats) + " at " + std::to_string(c.setAtFrame));
        Rig rig;
        rig.use(quarterLoop(rig));
        ASSERT_EQ(rig.start(), 1);
        rig.render(c.setAtFrame);
        rig.player.setSequenceLength(c.beats);
        // Entry 4 stays the loop end even when it moves in front of hits 2 and 3, which are then
        // no longer reached.
        EXPECT_FLOAT_EQ(rig.player.hitAt(4)->start, c.loopEnd);
        rig.render(131000 - c.setAtFrame);
        std::vector<int> frames;
        std::vector<int> hits;
        for (const auto& r : rig.listener.ofCode(5)) {
            frames.push_back(r.frame);
            hits.push_back(r.e.hitIndex);
        }
        EXPECT_EQ(frames, c.frames);
        EXPECT_EQ(hits, c.hits);
    }

    // A new start builds the whole loop again.
    Rig rig;
    rig.use(quarterLoop(rig));
    rig.start();
    // Set to a single beat, so the full loop expected below can come only from the new start.
    rig.player.setSequenceLength(1.0f);
    rig.start();
    EXPECT_FLOAT_EQ(rig.player.hitAt(4)->start, 88200.0f);
    rig.render(88200);
    EXPECT_EQ(rig.listener.ofCode(5).size(), 4u);
}
