/*
 * Checks SliceSequence::retime, which rebuilds a sequence bar by bar in another time signature by
 * taking beats in the order a map gives, and the texts and tables of the choices behind it.
 * Helpers space the steps evenly and number their slices, so the slice list afterwards shows which
 * source beat landed in each place. retime needs a spare from SliceSequencePool; the pool is a
 * single shared instance, so a test that empties it has to give the spares back.
 */
#include "SimpleString.h"
#include "SliceSequence.h"
#include "SliceSequencePool.h"
#include "TestSupport.h"
#include "TimeSignatureChoice.h"
#include "ValueConversions.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Evenly spaced steps (slice = step number) at 480 ticks per quarter.
SliceSequence spacedSteps(int count, int spacing, int length, int numerator = 4, int denominator = 4)
{
    std::vector<int> begins, ends, slices;
    for (int i = 0; i < count; ++i) {
        begins.push_back(i * spacing);
        ends.push_back(i * spacing + spacing * 5 / 6);
        slices.push_back(i);
    }
    // begins holds one entry more than ends and slices: the end marker, which count leaves out.
    begins.push_back(length);
    return SliceSequence(false, begins.data(), ends.data(), slices.data(), count, 120.0f, 480, numerator,
                         denominator, nullptr, nullptr);
}

// One step per quarter.
SliceSequence quarterSteps(int quarters, int length, int numerator = 4, int denominator = 4)
{
    return spacedSteps(quarters, 480, length, numerator, denominator);
}

std::vector<int> slicesOf(const SliceSequence& s)
{
    std::vector<int> out;
    for (int i = 0; i < s.count() - 1; ++i)
        out.push_back(s.stepAt(i)->sliceIndex);
    return out;
}

} // namespace

TEST(Retime, FourFourToThreeFourA)
{
    SliceSequence s = quarterSteps(8, 3840);
    TimeSignatureChoice choice(3, 0);
    ASSERT_EQ(s.retime(&choice), 0);
    // Two bars of 1920 ticks become two of 1440. Each takes its source beats 2, 1, 3, so the
    // second bar gives 4 + 2, 4 + 1, 4 + 3, and step 4 is that bar's second beat.
    EXPECT_EQ(s.lengthInTicks(), 2880);
    EXPECT_EQ(slicesOf(s), (std::vector<int>{2, 1, 3, 6, 5, 7}));
    EXPECT_EQ(s.stepAt(0)->begin, 0);
    EXPECT_EQ(s.stepAt(0)->end, 400);
    EXPECT_EQ(s.stepAt(4)->begin, 1440 + 480);
    // The sequence keeps its own signature fields.
    EXPECT_EQ(s.numerator, 4);
}

TEST(Retime, BarCountToleratesSixTicks)
{
    for (int extra : {5, 7}) {
        SliceSequence s = quarterSteps(8, 3840 + extra);
        TimeSignatureChoice choice(3, 0);
        ASSERT_EQ(s.retime(&choice), 0);
        // With 5 extra ticks there are still two bars, 2 * 1440 = 2880; with 7 a third bar is
        // counted, 3 * 1440 = 4320.
        EXPECT_EQ(s.lengthInTicks(), extra == 5 ? 2880 : 4320) << extra;
    }
}

TEST(Retime, IdentityAndFifthBeatsDropped)
{
    SliceSequence s = quarterSteps(8, 3840);
    TimeSignatureChoice b(4, 1);
    ASSERT_EQ(s.retime(&b), 0);
    SliceSequence original = quarterSteps(8, 3840);
    ASSERT_EQ(s.count(), original.count());
    for (int i = 0; i < s.count(); ++i) {
        EXPECT_EQ(s.stepAt(i)->begin, original.stepAt(i)->begin) << i;
        EXPECT_EQ(s.stepAt(i)->sliceIndex, original.stepAt(i)->sliceIndex) << i;
    }

    // Two 5/4 bars of 2400 ticks lose their fifth beats, slices 4 and 9, so slice 5 moves from
    // 2400 to 1920.
    SliceSequence five = quarterSteps(10, 4800, 5, 4);
    ASSERT_EQ(five.retime(&b), 0);
    EXPECT_EQ(five.lengthInTicks(), 3840);
    EXPECT_EQ(slicesOf(five), (std::vector<int>{0, 1, 2, 3, 5, 6, 7, 8}));
    EXPECT_EQ(five.stepAt(4)->begin, 1920);

    // Eighth-note maps: 6/8 A takes eighths 0 1 3 2 3 7.
    SliceSequence eighths = spacedSteps(8, 240, 1920);
    TimeSignatureChoice sixEight(9, 0);
    ASSERT_EQ(eighths.retime(&sixEight), 0);
    EXPECT_EQ(eighths.lengthInTicks(), 1440);
    // A source beat may be taken more than once, as eighth 3 is here. Slice 7 fills the sixth
    // place, at 5 * 240 = 1200.
    EXPECT_EQ(slicesOf(eighths), (std::vector<int>{0, 1, 3, 2, 3, 7}));
    EXPECT_EQ(eighths.stepAt(5)->begin, 1200);
}

TEST(Retime, ChoicesThatDoNothing)
{
    SliceSequence s = quarterSteps(4, 1920);
    TimeSignatureChoice original(0, 0), host(1, 0), outside(20, 0);
    // Each refusal leaves the steps alone: -1 for the original signature, -4 for the host choice
    // or one out of range, -2 for null.
    EXPECT_EQ(s.retime(&original), -1);
    EXPECT_EQ(s.retime(&host), -4);
    EXPECT_EQ(s.retime(&outside), -4);
    EXPECT_EQ(s.retime(nullptr), -2);
    EXPECT_EQ(slicesOf(s), (std::vector<int>{0, 1, 2, 3}));
    // "Original" with another variant uses the 4/4 maps.
    TimeSignatureChoice originalD(0, 3);
    ASSERT_EQ(s.retime(&originalD), 0);
    EXPECT_EQ(slicesOf(s), (std::vector<int>{0, 3, 2, 1}));
    // A variant beyond the signature's count leaves the bars empty.
    TimeSignatureChoice beyond(2, 9);
    ASSERT_EQ(s.retime(&beyond), 0);
    EXPECT_EQ(s.count(), 1);
    EXPECT_EQ(s.lengthInTicks(), 960);
}

TEST(TimeSignatureChoices, TextsParameterValuesAndSignatures)
{
    struct Case { int choice; int variant; bool slash; const char* text; };
    // The letter comes from the variant, 2 giving C, and -1 leaves it out. "Host" ignores the
    // variant, and the unknown choice 30 reads as 4/4.
    const Case cases[] = {{8, 2, true, "5/8 C"}, {8, 2, false, "5-8 C"}, {1, 3, true, "Host"},
                          {0, 0, true, "Original"}, {4, -1, true, "4/4"}, {30, 0, true, "4/4 A"}};
    for (const Case& c : cases) {
        SimpleString text("");
        timeSignatureChoiceText(c.choice, c.variant, &text, c.slash);
        EXPECT_STREQ(text.text(), c.text);
    }
    // A null text must be accepted.
    timeSignatureChoiceText(3, 0, nullptr, true);

    struct Index { int index; int choice; int variant; };
    // Each choice spans 20 indices, so 87 is 4 * 20 + 7. A remainder past the last variant is held
    // to it: 95 leaves 15 but gives 7, and 25 leaves 5 but gives 0. Choice 15 has no variants,
    // hence -1.
    for (Index c : {Index{87, 4, 7}, Index{95, 4, 7}, Index{300, 15, -1}, Index{41, 2, 1}, Index{25, 1, 0}}) {
        TimeSignatureChoice choice;
        choice.fromParameterValue(indexToParameterValue(c.index));
        EXPECT_EQ(choice.getChoice(), c.choice) << c.index;
        EXPECT_EQ(choice.getVariant(), c.variant) << c.index;
    }
    TimeSignatureChoice h(4, 7);
    EXPECT_EQ(parameterValueToIndex(h.toParameterValue()), 87);

    const int counts[15] = {8, 1, 4, 8, 8, 4, 4, 8, 7, 6, 7, 8, 10, 6, 9};
    for (int c = 0; c < 15; ++c)
        EXPECT_EQ(variantCount(c), counts[c]);
    EXPECT_EQ(variantCount(15), 0);
    EXPECT_FLOAT_EQ(barLengthInQuarters(12), 5.5f);
    EXPECT_FLOAT_EQ(barLengthInQuarters(1), 4.0f);
    TimeSignatureChoice found;
    // A negative variant becomes 0. A signature that matches no choice, such as 3/8 below, gives
    // choice 0.
    choiceFromSignature(&found, 13, 8, -2);
    EXPECT_EQ(found.getChoice(), 14);
    EXPECT_EQ(found.getVariant(), 0);
    choiceFromSignature(&found, 3, 8, 1);
    EXPECT_EQ(found.getChoice(), 0);
    SliceSequence odd(1);
    odd.numerator = 4;
    odd.denominator = 2;
    float bar = 0.0f;
    EXPECT_EQ(odd.getTimeSignatureChoice(nullptr, nullptr, &bar), 0);
    EXPECT_FLOAT_EQ(bar, 4.0f);
    int count = 0;
    // Choice 12 has 10 variants, so 9 is the last and 10 gives null. The map has one entry for
    // each of the bar's 11 eighths.
    const signed char* map = beatMap(12, 9, &count);
    ASSERT_EQ(count, 11);
    EXPECT_EQ(map[0], 6);
    EXPECT_EQ(map[10], 7);
    EXPECT_EQ(beatMap(12, 10, &count), nullptr);
}

TEST(Retime, WarmPoolAllocatesNothing)
{
    SliceSequencePool::instance().fill(4);
    // Four bars of 64 steps, re-timed to 7/8 and back to 4/4.
    std::vector<int> begins, ends, slices;
    for (int i = 0; i < 64; ++i) {
        begins.push_back(i * 120);
        ends.push_back(i * 120 + 100);
        slices.push_back(i % 16);
    }
    begins.push_back(7680);
    SliceSequence s(false, begins.data(), ends.data(), slices.data(), 64, 120.0f, 480, 4, 4, nullptr, nullptr);
    // The pool and this reserve are set up before the counter starts, since a vector growing
    // inside retime would count as an allocation.
    s.steps.reserve(256);
    TimeSignatureChoice seven(10, 2), four(4, 4);
    brastel::test::AllocationCounter counter;
    EXPECT_EQ(s.retime(&seven), 0);
    EXPECT_EQ(s.retime(&four), 0);
    EXPECT_EQ(counter.count(), 0u);
    EXPECT_GT(s.count(), 10);
}

TEST(Retime, WithoutASpareTheSequenceStays)
{
    SliceSequencePool& pool = SliceSequencePool::instance();
    pool.fill(2);
    std::vector<SliceSequence*> taken;
    while (SliceSequence* spare = pool.take())
        taken.push_back(spare);
    EXPECT_EQ(pool.spareCount(), 0);
    SliceSequence s = quarterSteps(4, 1920);
    TimeSignatureChoice choice(3, 0);
    EXPECT_EQ(s.retime(&choice), -3);
    EXPECT_EQ(slicesOf(s), (std::vector<int>{0, 1, 2, 3}));
    for (SliceSequence* spare : taken)
        pool.give(spare);
    EXPECT_EQ(s.retime(&choice), 0);
    // A taken spare comes reset to one bar.
    SliceSequence* spare = pool.take();
    ASSERT_NE(spare, nullptr);
    EXPECT_EQ(spare->count(), 1);
    pool.give(spare);
}

TEST(Retime, SequencesFarLongerThanAnyLoopStayAsTheyAre)
{
    SliceSequencePool::instance().fill(2);
    TimeSignatureChoice choice(3, 0);
    // 4096 bars of 4/4 still re-time; a step at the end of the int range makes
    // over a million bars, which are refused rather than walked one by one.
    SliceSequence longest = quarterSteps(4, 4096 * 1920);
    EXPECT_EQ(longest.retime(&choice), 0);
    // 2147483000 / 1920 is about 1.1 million bars. The refusal returns -3, the same code as an
    // empty pool, and leaves steps and end marker in place.
    SliceSequence endless = quarterSteps(4, 2147483000);
    EXPECT_EQ(endless.retime(&choice), -3);
    EXPECT_EQ(slicesOf(endless), (std::vector<int>{0, 1, 2, 3}));
    EXPECT_EQ(endless.stepAt(endless.count() - 1)->begin, 2147483000);
}
