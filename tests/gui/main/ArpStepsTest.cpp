// The arpeggiator page's step records on their own: the conversions to and from the
// engine's pattern, the step menu's codes and looks, and the edit menu's reorderings.
#include "ArpSteps.h"

#include "SliceSequence.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

namespace arpsteps {

constexpr double kHalfBeat = 0.5;
constexpr float kTpq = 960.0f;
constexpr int kStep = 480;

ArpStep note(int velocity, float start = 0.0f, float end = 0.0f, int modifier = 0, float slide = -1.0f)
{
    ArpStep s;
    s.kind = kArpStepNote;
    s.velocity = velocity;
    s.startOffset = start;
    s.endOffset = end;
    s.modifier = modifier;
    s.slide = slide;
    return s;
}

ArpStep tie(int velocity, int modifier = 0, float slide = -1.0f)
{
    ArpStep s = note(velocity, 0, 0, modifier, slide);
    s.kind = kArpStepTie;
    return s;
}

void expectSameStep(const ArpStep& got, const ArpStep& want, int i)
{
    EXPECT_EQ(got.kind, want.kind) << i;
    EXPECT_EQ(got.velocity, want.velocity) << i;
    EXPECT_EQ(got.modifier, want.modifier) << i;
    EXPECT_NEAR(got.startOffset, want.startOffset, 1e-3) << i;
    EXPECT_NEAR(got.endOffset, want.endOffset, 1e-3) << i;
    EXPECT_FLOAT_EQ(got.slide, want.slide) << i;
}

TEST(ArpSteps, TiesOffsetsAndStepsBeyondTheLengthSurviveTheRoundTrip)
{
    // Ten steps long: a note with two ties and a late start and early end, a chord
    // step, a sliding note tied on with its slide, notes beyond the length.
    std::vector<ArpStep> pattern(ArpStepList::kSteps);
    pattern[0] = note(100, 0.25f, -0.5f, 3);
    pattern[1] = tie(90);
    pattern[2] = tie(80);
    pattern[4] = note(64, -0.25f, 0.0f, 57);
    pattern[5] = note(30, 0.0f, -0.75f, -7, 0.6f);
    pattern[6] = tie(30, -7, 0.6f);
    pattern[9] = note(127, 0.0f, 0.0f, 78);
    pattern[12] = note(55, 0.0f, 0.0f, 12, 0.3f);
    pattern[13] = tie(44);
    pattern[31] = note(7, 0.0f, 0.0f, 95);
    const int length = 10;

    ArpStepList steps;
    for (int i = 0; i < ArpStepList::kSteps; ++i)
        steps.at(i) = pattern[std::size_t(i)];
    SliceSequence sequence(1);
    arpStepsToSequence(steps, kHalfBeat, kTpq, length, sequence);

    // One step per record and the end marker at the pattern's length.
    ASSERT_EQ(sequence.count(), ArpStepList::kSteps + 1);
    EXPECT_FLOAT_EQ(sequence.ticksPerQuarter, kTpq);
    EXPECT_EQ(sequence.stepAt(ArpStepList::kSteps)->begin, length * kStep);
    // The first note: three steps from a quarter step late, half a step short.
    EXPECT_EQ(sequence.stepAt(0)->begin, 120);
    EXPECT_EQ(sequence.stepAt(0)->end, 120 + 3 * kStep - 120 - 240);
    EXPECT_EQ(sequence.stepAt(1)->begin, sequence.stepAt(1)->end);
    EXPECT_EQ(sequence.stepAt(4)->begin, 4 * kStep - 120);
    EXPECT_EQ(sequence.stepAt(4)->sliceIndex, 57);
    EXPECT_FLOAT_EQ(sequence.stepAt(5)->speed, 0.6f);
    // The note on the last step ends at the pattern's end.
    EXPECT_EQ(sequence.stepAt(9)->end, length * kStep);
    // Beyond the length: kept with the mark, at tick 0, zero length.
    for (int s : {12, 13, 31}) {
        EXPECT_EQ(sequence.stepAt(s)->begin, 0) << s;
        EXPECT_EQ(sequence.stepAt(s)->end, 0) << s;
        EXPECT_EQ(sequence.stepAt(s)->velocity, pattern[std::size_t(s)].velocity + 3000) << s;
    }

    ArpStepList back;
    back.at(20) = note(1);  // every record is read anew
    arpLoadStepsFromSequence(back, kHalfBeat, sequence);
    for (int i = 0; i < length; ++i)
        expectSameStep(back.at(i), pattern[std::size_t(i)], i);
    // Steps beyond the length come back off, with their velocity, modifier and slide.
    for (int i = length; i < ArpStepList::kSteps; ++i) {
        ArpStep want = pattern[std::size_t(i)];
        want.kind = kArpStepOff;
        want.startOffset = want.endOffset = 0.0f;
        expectSameStep(back.at(i), want, i);
    }

    // Written again from what was read, the pattern is the same.
    SliceSequence again(1);
    arpStepsToSequence(back, kHalfBeat, kTpq, length, again);
    ASSERT_EQ(again.count(), sequence.count());
    for (int i = 0; i < again.count(); ++i) {
        EXPECT_EQ(again.stepAt(i)->begin, sequence.stepAt(i)->begin) << i;
        EXPECT_EQ(again.stepAt(i)->end, sequence.stepAt(i)->end) << i;
        EXPECT_EQ(again.stepAt(i)->velocity, sequence.stepAt(i)->velocity) << i;
    }
}

TEST(ArpSteps, ANoteAmongTheTicksOfALongerNoteCutsItAndALongerPatternReadsPast32)
{
    // An engine pattern (not written by the page): a note of three steps with a note
    // in its second step, and 34 steps.
    SliceSequence sequence(1);
    sequence.steps.clear();
    sequence.ticksPerQuarter = kTpq;
    SliceSequenceStep s;
    s.init(0, 3 * kStep, 5, 100, -1);
    sequence.appendStep(&s);
    s.init(kStep, 2 * kStep, 0, 90, -1);
    sequence.appendStep(&s);
    for (int i = 2; i < 34; ++i) {
        s.init(i * kStep, i * kStep, 0, 70, -1);
        sequence.appendStep(&s);
    }
    s.init(34 * kStep, 0, 0, 127, -1);
    sequence.appendStep(&s);

    ArpStepList steps;
    arpLoadStepsFromSequence(steps, kHalfBeat, sequence);
    EXPECT_EQ(steps.at(0).kind, kArpStepNote);
    EXPECT_FLOAT_EQ(steps.at(0).endOffset, 0.0f) << "a cut note keeps no end correction";
    EXPECT_EQ(steps.at(1).kind, kArpStepNote);
    EXPECT_EQ(steps.at(2).kind, kArpStepOff);
    EXPECT_EQ(steps.count(), 34);
    EXPECT_EQ(steps.at(33).velocity, 70);
}

TEST(ArpSteps, StepMenuEntriesGiveTheirModifierCodes)
{
    struct Case {
        int entry;
        float slideBefore;
        int modifier;
        float slide;
    };
    const Case cases[] = {
        {0, 0.4f, 0, -1.0f},     {1, -1.0f, 24, -1.0f},  {25, 0.3f, 0, -1.0f},   {49, -1.0f, -24, -1.0f},
        {50, -1.0f, 24, 0.6f},   {74, 0.25f, 0, 0.25f},  {98, -1.0f, -24, 0.6f}, {99, 0.5f, 57, 0.5f},
        {107, -1.0f, 65, -1.0f}, {108, -1.0f, 78, -1.0f}, {109, 0.2f, 79, 0.2f}, {110, -1.0f, 89, -1.0f},
        {118, -1.0f, 97, -1.0f},
    };
    for (const Case& c : cases) {
        ArpStep step;
        step.modifier = 11;
        step.slide = c.slideBefore;
        arpApplyStepEntry(c.entry, step);
        EXPECT_EQ(step.modifier, c.modifier) << c.entry;
        EXPECT_FLOAT_EQ(step.slide, c.slide) << c.entry;
        // The look of the code selects the entry it came from.
        EXPECT_EQ(arpModifierLook(step.modifier, step.slide).entry, c.entry == 25 ? 0 : c.entry) << c.entry;
    }
}

TEST(ArpSteps, ModifierLooksCoverTheTableAndUnknownCodesSelectNone)
{
    struct Case {
        int modifier;
        float slide;
        const char* label;
        int entry;
        int colours;
        int dividerLines;
        int dividerStyle;
    };
    const Case cases[] = {
        {0, -1.0f, "", 0, 0, 0, 0},       {5, -1.0f, "+5", 20, 1, 0, 0},   {-24, -1.0f, "-24", 49, 1, 0, 0},
        {-3, 0.6f, "-3", 77, 2, 0, 0},    {0, 0.2f, "+0", 74, 2, 0, 0},    {57, -1.0f, "Chd", 99, 2, 0, 0},
        {65, -1.0f, "- - -", 107, 2, 0, 0}, {78, -1.0f, "Lo", 108, 2, 0, 0}, {79, -1.0f, "Hi", 109, 2, 0, 0},
        {89, -1.0f, "", 110, 2, 4, 0},    {94, -1.0f, "", 115, 2, 6, 1},   {97, -1.0f, "", 118, 2, 6, 2},
        // Codes the menu does not hold: its own entry is "None".
        {30, -1.0f, "+30", 0, 1, 0, 0},   {55, 0.5f, "+55", 0, 2, 0, 0},   {56, -1.0f, "", 0, 0, 0, 0},
        {70, -1.0f, "", 0, 2, 0, 0},      {77, -1.0f, "", 0, 0, 0, 0},     {85, -1.0f, "", 0, 0, 0, 0},
        {88, -1.0f, "", 0, 0, 0, 0},      {108, -1.0f, "", 0, 2, 5, 0},    {109, -1.0f, "", 0, 0, 0, 0},
        {-25, -1.0f, "", 0, 0, 0, 0},     {100000, -1.0f, "", 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        const ArpModifierLook look = arpModifierLook(c.modifier, c.slide);
        EXPECT_STREQ(look.label, c.label) << c.modifier;
        EXPECT_EQ(look.entry, c.entry) << c.modifier;
        EXPECT_GE(look.entry, 0);
        EXPECT_LT(look.entry, kArpEntryCount);
        EXPECT_EQ(look.colours, c.colours) << c.modifier;
        EXPECT_EQ(look.slideBar, c.slide >= 0.0f && c.colours == 2 && c.modifier <= 55) << c.modifier;
        EXPECT_EQ(look.dividerLines, c.dividerLines) << c.modifier;
        EXPECT_EQ(look.dividerStyle, c.dividerStyle) << c.modifier;
    }
    const ArpModifierLook lo = arpModifierLook(78, -1.0f);
    EXPECT_EQ(lo.back[0], 212);
    EXPECT_EQ(lo.shadow[2], 25);
}

// Steps as kinds: N note, T tie, . off; each record remembers its place by velocity.
void fillKinds(ArpStepList& steps, const char* kinds)
{
    for (int i = 0; kinds[i]; ++i) {
        steps.at(i).kind = kinds[i] == 'N' ? kArpStepNote : kinds[i] == 'T' ? kArpStepTie : kArpStepOff;
        steps.at(i).velocity = i;
    }
}

std::vector<int> places(std::vector<ArpStep*>& list)
{
    std::vector<int> out;
    for (ArpStep* s : list)
        out.push_back(s->velocity);
    return out;
}

std::vector<int> placesOf(ArpStepList& steps, int n)
{
    std::vector<int> out;
    for (int i = 0; i < n; ++i)
        out.push_back(steps.at(i).velocity);
    return out;
}

TEST(ArpSteps, ReversedGroupsKeepEachNoteWithItsTiesInOrder)
{
    struct Case {
        const char* kinds;
        std::vector<int> order;
    };
    const Case cases[] = {
        {"N.NTT.N", {6, 5, 2, 3, 4, 1, 0}},
        {"TTN", {2, 0, 1}},
        {"NTNT", {2, 3, 0, 1}},
        {"N", {0}},
    };
    for (const Case& c : cases) {
        ArpStepList steps;
        fillKinds(steps, c.kinds);
        std::vector<ArpStep*> out;
        arpCollectReversedGroups(steps, int(std::strlen(c.kinds)), out);
        EXPECT_EQ(places(out), c.order) << c.kinds;
    }
}

TEST(ArpSteps, ReorderingDropsTheRecordsBeyondTheLengthAndRotationKeepsThem)
{
    ArpStepList steps;
    fillKinds(steps, "NTN.N.");
    steps.at(7).velocity = 77;
    steps.rotate(4, true);
    EXPECT_EQ(placesOf(steps, 8), (std::vector<int>{1, 2, 3, 0, 4, 5, 127, 77}));
    steps.rotate(4, false);
    EXPECT_EQ(placesOf(steps, 8), (std::vector<int>{0, 1, 2, 3, 4, 5, 127, 77}));

    std::vector<ArpStep*> order;
    arpCollectReversedGroups(steps, 4, order);
    steps.reorder(order);
    EXPECT_EQ(placesOf(steps, 4), (std::vector<int>{3, 2, 0, 1}));
    EXPECT_EQ(steps.count(), 4);
    EXPECT_EQ(steps.at(7).velocity, 127) << "a dropped record reads as a new one";
}

TEST(ArpSteps, AShuffleKeepsNotesWithTheirTiesAndGivesUpAfterAHundredAttempts)
{
    const char* kinds = "NTTN.NTN";
    const int n = int(std::strlen(kinds));
    std::minstd_rand source(7);
    for (int round = 0; round < 20; ++round) {
        ArpStepList steps;
        fillKinds(steps, kinds);
        ASSERT_TRUE(arpShuffleSteps(steps, n, [&] { return std::uint32_t(source()); }));
        std::vector<int> got = placesOf(steps, n);
        std::vector<int> sorted = got;
        std::sort(sorted.begin(), sorted.end());
        EXPECT_EQ(sorted, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7})) << "each record once";
        for (int i = 0; i < n; ++i) {
            // A tie stands right after the record before it in the original.
            if (kinds[got[std::size_t(i)]] == 'T') {
                ASSERT_GT(i, 0);
                EXPECT_EQ(got[std::size_t(i - 1)], got[std::size_t(i)] - 1) << round;
            }
        }
    }

    // A note with its tie fits only at place 0 of two; a source that always draws 1
    // never finds room.
    ArpStepList steps;
    fillKinds(steps, "NT");
    int draws = 0;
    EXPECT_FALSE(arpShuffleSteps(steps, 2, [&] {
        ++draws;
        return 1u;
    }));
    EXPECT_EQ(draws, 100 * 100);
    EXPECT_EQ(placesOf(steps, 2), (std::vector<int>{0, 1}));
}

} // namespace arpsteps
