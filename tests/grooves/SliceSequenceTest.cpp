/*
 * Checks how SliceSequence edits, searches and combines its steps. Most sequences are built from
 * (begin, end, slice) triples and a length, at 480 ticks per quarter, and their begins are
 * compared after a call. The last entry is an end marker with slice -1 whose begin is the length,
 * so beginsOf lists it too. Edits work in place, so later checks in a test often depend on the
 * calls before them.
 */
#include "SliceSequence.h"
#include "SliceSequenceFixtures.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// A 4/4 sequence at 480 ticks per quarter from (begin, end, slice) triples and its length.
SliceSequence makeSequence(const std::vector<std::vector<int>>& steps, int length)
{
    std::unique_ptr<SliceSequence> made(sequencetest::newSequence(steps, length));
    return *made;
}

std::vector<int> beginsOf(const SliceSequence& s)
{
    std::vector<int> out;
    for (int i = 0; i < s.count(); ++i)
        out.push_back(s.stepAt(i)->begin);
    return out;
}

} // namespace

TEST(SliceSequence, OneBarHoldsOnlyItsMarker)
{
    SliceSequence one(1);
    ASSERT_EQ(one.count(), 1);
    // Four quarters of 4608 ticks make 18432. At 120 beats per minute they last 2 seconds, the
    // 88200 samples below.
    EXPECT_EQ(one.stepAt(0)->begin, 18432);
    EXPECT_EQ(one.stepAt(0)->end, 18432);
    EXPECT_EQ(one.stepAt(0)->sliceIndex, -1);
    EXPECT_FLOAT_EQ(one.getLengthInQuarters(), 4.0f);
    int beats = -1;
    EXPECT_EQ(one.getLengthInBars(&beats), 1);
    EXPECT_EQ(beats, 0);
    EXPECT_EQ(one.getLengthInSamples(44100.0f, 120.0f), 88200);

    std::vector<int> begins{0, 100, 1000};
    SliceSequence aligned(true, begins.data(), nullptr, nullptr, 2, 120.0f, 480, 3, 4, nullptr, nullptr);
    EXPECT_EQ(aligned.stepAt(2)->begin, 1440);  // rounded up to the 3/4 bar
    EXPECT_EQ(SliceSequence(false, begins.data(), nullptr, nullptr, -1, 120.0f, 480, 4, 4, nullptr, nullptr).count(),
              0);
}

TEST(SliceSequence, ShorteningRemovesStepsThatRunPastTheEnd)
{
    SliceSequence s = makeSequence({{0, 1920, 0}, {960, 2500, 1}, {1500, 2000, 2}}, 3840);
    // The new end is 1920. The steps ending at 2500 and 2000 are removed, while the one ending
    // exactly at 1920 stays.
    s.setLengthInBars(1);
    EXPECT_EQ(beginsOf(s), (std::vector<int>{0, 1920}));
    EXPECT_EQ(s.stepAt(1)->end, 1920);
    // Only the steps just before the end are looked at.
    SliceSequence t = makeSequence({{0, 100, 0}, {500, 2500, 1}, {960, 1920, 2}}, 3840);
    t.setLengthInBars(1);
    // The check runs back from the end and stops at the step that ends at 1920, so the one ending
    // at 2500 is not reached.
    EXPECT_EQ(beginsOf(t), (std::vector<int>{0, 500, 960, 1920}));
}

TEST(SliceSequence, SortingLeavesTheMarkerLast)
{
    SliceSequence s = makeSequence({{500, 600, 0}, {4000, 4100, 1}, {100, 200, 2}, {100, 150, 3}}, 1920);
    s.sortSteps(false);
    // With false the marker keeps its place although 1920 comes before 4000. With true it is
    // sorted like any step and lands at index 3.
    EXPECT_EQ(beginsOf(s), (std::vector<int>{100, 100, 500, 4000, 1920}));
    EXPECT_EQ(s.stepAt(0)->sliceIndex, 3);
    s.sortSteps(true);
    EXPECT_EQ(s.stepAt(3)->sliceIndex, -1);
}

TEST(SliceSequence, LookupsByTime)
{
    SliceSequence s = makeSequence({{0, 480, 0}, {480, 960, 1}, {960, 1920, 2}}, 1920);
    struct Case { float quarters; int first; int last; };
    // The first lookup takes the first entry at or after the time, marker included: 2.5 is tick
    // 1200 and gives 3. The last lookup also accepts a step slightly ahead: 0.9 is tick 432 and
    // gives step 1 at 480. Before all steps it gives -1.
    for (Case c : {Case{0.0f, 0, 0}, Case{0.9f, 1, 1}, Case{1.0f, 1, 1}, Case{2.5f, 3, 2}, Case{-1.0f, 0, -1}}) {
        EXPECT_EQ(s.firstStepIndexAt(c.quarters), c.first) << c.quarters;
        EXPECT_EQ(s.lastStepIndexAt(c.quarters), c.last) << c.quarters;
    }
    int first, last;
    // The end of the range is excluded, so step 2 at tick 960 is left out. An empty range gives
    // 99999 and -1, so a loop from first to last does nothing.
    s.stepRangeIn(0.5f, 2.0f, &first, &last);
    EXPECT_EQ(first, 1);
    EXPECT_EQ(last, 1);
    s.stepRangeIn(3.0f, 4.0f, &first, &last);
    EXPECT_EQ(first, 99999);
    EXPECT_EQ(last, -1);
    EXPECT_FLOAT_EQ(s.stepBeginSeconds(1, 120.0f), 0.5f);
    EXPECT_FLOAT_EQ(s.stepBeginSeconds(9, 120.0f), 0.0f);
    float quarters = 0.0f;
    EXPECT_EQ(s.getBarOfSlice(2, &quarters), 0);
    EXPECT_FLOAT_EQ(quarters, 2.0f);
}

TEST(SliceSequence, WrapShiftFollowsItsRule)
{
    struct Case { int begin; int delta; int expected; };
    // Within 8 ticks of the loop's end a step wraps to 0; further out it wraps by the length.
    const Case cases[] = {{1900, 20, 0}, {1900, 28, 0}, {1900, 29, 9}, {1900, 30, 10}, {1900, 12, 0}, {1900, 11, 1911}, {10, -15, 0},
                          {10, -19, 1911}, {100, 0, 100}, {100, 50, 150}};
    for (Case c : cases) {
        SliceSequenceStep step;
        step.init(c.begin, c.begin + 30, 0, 127, -1);
        step.wrapShift(c.delta, 1920);
        // 1900 + 28 = 1928 is 8 past the end and gives 0, while 1929 wraps to 9. On the near side
        // 1912 gives 0 and 1911 stays; 10 - 19 = -9 wraps to 1911.
        EXPECT_EQ(step.begin, c.expected) << c.begin << " + " << c.delta;
        // Begin and end move together, so a step at 1911 may end past the loop, at 1941.
        EXPECT_EQ(step.end - step.begin, 30);
    }
}

TEST(SliceSequence, RotationToOnsets)
{
    SliceSequence base = makeSequence({{240, 480, 0}, {242, 480, 1}, {960, 1200, 2}, {1440, 1900, 3}}, 1920);
    SliceSequence first = base;
    first.rotateToOnset(1);
    EXPECT_EQ(beginsOf(first), (std::vector<int>{0, 2, 720, 1200, 1920}));
    SliceSequence wrapped = base;
    // count() is 5, one more than the four steps, and comes round to 1.
    wrapped.rotateToOnset(base.count());
    EXPECT_EQ(beginsOf(wrapped), beginsOf(first));
    SliceSequence second = base;
    second.rotateToOnset(2);  // the onset at 960 (242 is the same onset as 240)
    // 240 - 960 is -720, and adding 1920 gives 1200. The steps are put back in time order and the
    // marker stays.
    EXPECT_EQ(beginsOf(second), (std::vector<int>{0, 480, 1200, 1202, 1920}));
    SliceSequence none = base;
    none.rotateToOnset(0);
    EXPECT_EQ(beginsOf(none), beginsOf(base));
}

TEST(SliceSequence, MergeChainsAndTheirWalks)
{
    SliceSequence s = makeSequence({{0, 480, 0}, {481, 960, 1}, {962, 1440, 2}, {1500, 1900, 3}}, 1920);
    s.stepAt(0)->merge = 1;
    s.stepAt(1)->merge = 1;
    const SliceSequenceStep* last = nullptr;
    // Gaps of 1 and 2 ticks still join, so the chain from step 0 ends with step 2 at 1440. At 120
    // beats per minute 960 ticks last a second, which gives 1.5.
    EXPECT_FLOAT_EQ(s.stepEndSeconds(0, &last, 120.0f), 1440.0f / 960.0f);
    EXPECT_EQ(last, s.stepAt(2));
    EXPECT_EQ(s.findMergeNeighbour(s.stepAt(0), false), s.stepAt(1));
    EXPECT_EQ(s.findMergeNeighbour(s.stepAt(2), true), s.stepAt(1));
    EXPECT_EQ(s.findMergeNeighbour(s.stepAt(2), false), nullptr);
    // Without a pointer for the last step the chain is not followed, and the step's own end
    // counts.
    EXPECT_FLOAT_EQ(s.stepEndSeconds(0, nullptr, 120.0f), 0.5f);
    // Other channels do not join.
    s.stepAt(1)->channel = 1;
    last = nullptr;
    EXPECT_FLOAT_EQ(s.stepEndSeconds(0, &last, 120.0f), 0.5f);
    EXPECT_EQ(last, nullptr);

    // A chain that leads back to itself ends.
    SliceSequence loop = makeSequence({{0, 480, 0}, {480, 480, 1}, {480, 480, 2}}, 960);
    // Steps 1 and 2 have no length and both lie at 480, so each begins where the other ends and an
    // unguarded walk would go round forever.
    for (int i = 0; i < 3; ++i)
        loop.stepAt(i)->merge = 1;
    last = nullptr;
    loop.stepEndSeconds(1, &last, 120.0f);
    EXPECT_NE(last, nullptr);
}

TEST(SliceSequence, EditingLengthsAndEnds)
{
    SliceSequence s = makeSequence({{0, 10, 0}, {10, 20, 1}, {480, 500, 2}, {960, 970, 3}}, 1920);
    s.extendStepEnds();
    EXPECT_EQ(s.stepAt(0)->end, 10);  // already reaches the next begin
    EXPECT_EQ(s.stepAt(1)->end, 479);
    EXPECT_EQ(s.stepAt(3)->end, 1919);
    s.removeCloseSteps();
    // The step at 10 is too close to the one at 0 and goes. The marker now lies at 1919, where the
    // last step ends.
    EXPECT_EQ(beginsOf(s), (std::vector<int>{0, 480, 960, 1919}));

    SliceSequence t = makeSequence({{0, 480, 0}, {480, 1400, 1}, {1500, 1900, 2}}, 1920);
    t.truncateToQuarters(3.0f);
    EXPECT_EQ(t.stepAt(1)->end, 1400);
    // Truncating to tick 1440 removes no step: the one at 1500 is pulled back onto the new end.
    EXPECT_EQ(t.stepAt(2)->begin, 1440);
    EXPECT_EQ(t.stepAt(3)->begin, 1440);
    t.shiftStepsFrom(1.0f, 0.5f);
    EXPECT_EQ(beginsOf(t), (std::vector<int>{0, 720, 1680, 1680}));
    // The shift before this moved everything from tick 480 on by 240, marker included; a negative
    // shift changes nothing.
    t.shiftStepsFrom(1.0f, -0.5f);
    EXPECT_EQ(beginsOf(t), (std::vector<int>{0, 720, 1680, 1680}));
}

TEST(SliceSequence, StepEditsKeepTheMarkerLast)
{
    SliceSequence s = makeSequence({{0, 480, 0}}, 1920);
    SliceSequenceStep step;
    step.init(960, 1200, 5, 100, -1);
    // An index past the end is held back so that the step goes in front of the marker.
    s.insertStepBefore(&step, 10);
    EXPECT_EQ(s.stepAt(1)->sliceIndex, 5);
    EXPECT_EQ(s.stepAt(2)->sliceIndex, -1);
    s.insertStepAfter(&step, 10);
    EXPECT_EQ(s.stepAt(3)->sliceIndex, -1);
    step.sliceIndex = 6;
    s.insertStepAt(&step, 0.5f);
    EXPECT_EQ(s.stepAt(1)->sliceIndex, 6);
    s.removeStep(1);
    // This and the next two calls change nothing: an index out of range, a null step and a
    // negative index.
    s.removeStep(99);
    s.insertStepBefore(nullptr, 0);
    s.insertStepBefore(&step, -1);
    EXPECT_EQ(s.count(), 4);
}

TEST(SliceSequence, AppendingAndMerging)
{
    SliceSequence a = makeSequence({{0, 480, 0}}, 1920);
    std::vector<int> begins{0, 4608}, ends{4608}, slices{7};
    SliceSequence b(false, begins.data(), ends.data(), slices.data(), 1, 120.0f, 4608, 4, 4, nullptr, nullptr);
    // Ticks are converted, so the 4608-tick quarter of b becomes 480, placed at the old end of a.
    a.appendSequence(b);
    EXPECT_EQ(beginsOf(a), (std::vector<int>{0, 1920, 2400}));
    EXPECT_EQ(a.stepAt(1)->sliceIndex, 7);
    EXPECT_EQ(a.stepAt(1)->end, 2400);

    // A one-bar pattern laid over a two-bar one repeats.
    SliceSequence two = makeSequence({{0, 480, 0}, {1920, 2400, 1}}, 3840);
    SliceSequence one = makeSequence({{960, 1200, 2}}, 1920);
    two.merge(&one);
    EXPECT_EQ(beginsOf(two), (std::vector<int>{0, 960, 1920, 2880, 3840}));
    EXPECT_EQ(two.stepAt(3)->sliceIndex, 2);
    SliceSequence shifted = makeSequence({{0, 480, 0}}, 1920);
    // The offset of 10 ticks moves both the step, 960 to 970, and the end, 1920 to 1930.
    shifted.mergeSequence(&one, 10);
    EXPECT_EQ(beginsOf(shifted), (std::vector<int>{0, 970, 1930}));
}

TEST(SliceSequence, RegionsMoveStepsAndPushLaterOnes)
{
    SliceSequence source = makeSequence({{0, 480, 0}, {480, 960, 1}, {960, 1440, 2}, {1440, 1920, 3}}, 1920);
    SliceSequence dest = makeSequence({{0, 480, 9}}, 480);
    // The numbers are length, source start and destination in quarters: ticks 960 to 1920 of the
    // source go to 480. The marker there is pushed on by 960 to 1440.
    dest.insertRegion(&source, 2.0f, 2.0f, 1.0f);
    EXPECT_EQ(beginsOf(dest), (std::vector<int>{0, 480, 960, 1440}));
    EXPECT_EQ(dest.stepAt(1)->sliceIndex, 2);
    EXPECT_EQ(dest.stepAt(2)->sliceIndex, 3);
    // A region past the source's end is moved back inside it.
    SliceSequence clamp = makeSequence({}, 0);
    // The source ends at quarter 4, so a region of one quarter starting there is taken from
    // quarter 3 instead.
    clamp.insertRegion(&source, 1.0f, 4.0f, 0.0f);
    ASSERT_EQ(clamp.count(), 2);
    EXPECT_EQ(clamp.stepAt(0)->sliceIndex, 3);
    EXPECT_EQ(clamp.stepAt(0)->begin, 0);
    EXPECT_EQ(clamp.stepAt(1)->begin, 480);
    SliceSequence many = makeSequence({}, 0);
    const float lengths[] = {1.0f, 1.0f}, from[] = {3.0f, 0.0f}, to[] = {0.0f, 1.0f};
    many.insertRegions(&source, 2, lengths, from, to, 0.0f, 0.0f);
    EXPECT_EQ(many.stepAt(0)->sliceIndex, 3);
    EXPECT_EQ(many.stepAt(1)->sliceIndex, 0);
    EXPECT_EQ(many.stepAt(2)->begin, 960);
}

TEST(SliceSequence, ShiftByClassOfTheLoopsSlices)
{
    struct Classes : SliceClassLookup {
        bool sliceClass(int sliceIndex, int* classNumber) const override
        {
            if (sliceIndex < 0 || sliceIndex > 2)
                return false;
            *classNumber = sliceIndex == 1 ? 7 : 3;
            return true;
        }
    } loop;
    SliceSequence s = makeSequence({{0, 100, 0}, {480, 600, 1}, {960, 1000, 2}, {1200, 1300, 5}}, 1920);
    const SliceClassOffset offsets[] = {{7, 1.0f}, {3, 0.0f}, {7, 2.0f}};
    // The first entry for a class wins: slice 1 has class 7 and moves one quarter, from 480 to
    // 960, not two. Slice 5 has no class and stays at 1200.
    s.shiftByClass(offsets, 3, &loop);
    EXPECT_EQ(beginsOf(s), (std::vector<int>{0, 960, 960, 1200, 1920}));
    s.shiftByClass(nullptr, 0, &loop);
    s.shiftByClass(offsets, 3, nullptr);
    EXPECT_EQ(s.count(), 5);
}
