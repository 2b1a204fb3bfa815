/*
 * Checks the operations that reorder or extend a NoteList: inverting, expanding over octaves,
 * stairs, join and sorting. Most tests run a table of cases: listOf builds the input, the
 * operation changes the list in place, and notesOf reads back the pitches for comparison.
 * Velocities and octave fields are not part of that comparison, so separate checks cover them.
 */
#include "NoteList.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// The notes get the same velocity and octave 0, so only their pitch tells them apart.
NoteList listOf(const std::vector<int>& notes)
{
    NoteList list;
    for (int n : notes)
        list.addNote(n, 100, 0);
    return list;
}

std::vector<int> notesOf(const NoteList& list)
{
    std::vector<int> out;
    for (int i = 0; i < list.count(); ++i)
        out.push_back(list.itemAt(i)->note);
    return out;
}

} // namespace

TEST(NoteListOrderings, InvertByOctaves)
{
    struct Case {
        std::vector<int> notes;
        int n;
        std::vector<int> expected;
    };
    // A positive n sorts upwards and raises one note after another by 12; a negative n sorts
    // downwards and lowers them. With n = 4 on 60, 64, 67 all three are raised, then the first
    // again: 72 becomes 84.
    const Case cases[] = {
        {{60, 64, 67}, 1, {72, 64, 67}},
        {{60, 64, 67}, -1, {55, 64, 60}},      // descending order kept
        {{67, 60, 64}, 2, {72, 76, 67}},       // sorted first
        {{60, 64, 67}, 3, {72, 76, 79}},
        {{60, 64, 67}, -3, {55, 52, 48}},
        {{60, 64, 67}, 4, {84, 76, 79}},       // wraps to the first item again
        {{60, 60}, 1, {72, 60}},               // equal notes still move a whole octave
        {{60, 64, 67}, 0, {60, 64, 67}},
        {{}, 2, {}},
    };
    for (const Case& c : cases) {
        NoteList list = listOf(c.notes);
        list.invertByOctaves(c.n);
        EXPECT_EQ(notesOf(list), c.expected) << "n=" << c.n;
    }
}

TEST(NoteListOrderings, ExpandOctavesReturnsOctaveOfIndex)
{
    struct Case {
        std::vector<int> notes;
        int n;
        int index;
        std::vector<int> expected;
        int octave;
    };
    // A positive n repeats the whole list per octave, a negative one puts the octaves of each note
    // side by side. Index 4 therefore falls on 84 in the first case, two octaves up, and on 76 in
    // the second, one octave up.
    const Case cases[] = {
        {{60, 64}, 3, 4, {60, 64, 72, 76, 84, 88}, 2},
        {{60, 64}, -3, 4, {60, 72, 84, 64, 76, 88}, 1},
        {{60, 64}, 1, 1, {60, 64}, 0},
        {{60, 64}, -1, 0, {60, 64}, 0},
        {{60, 64}, 2, 9, {60, 64, 72, 76}, 0},   // index outside the list
        {{}, 4, 0, {}, 0},
    };
    for (const Case& c : cases) {
        NoteList list = listOf(c.notes);
        EXPECT_EQ(list.expandOctaves(c.n, c.index), c.octave) << "n=" << c.n;
        EXPECT_EQ(notesOf(list), c.expected) << "n=" << c.n;
    }
    // Octave fields and velocities of the copies.
    NoteList list;
    list.addNote(60, 90, 0);
    list.addNote(64, 70, 0);
    // The list becomes 60, 72, 64, 76, so item 1 is the copy of the first note and item 3 that of
    // the second.
    list.expandOctaves(-2, 0);
    ASSERT_EQ(list.count(), 4);
    EXPECT_EQ(list.itemAt(1)->octave, 1);
    EXPECT_EQ(list.itemAt(1)->velocity, 90);
    EXPECT_EQ(list.itemAt(3)->velocity, 70);
}

TEST(NoteListOrderings, ExpansionsStopAtCapacity)
{
    NoteList list;
    for (int i = 0; i < 100; ++i)
        list.addNote(i, 1, 0);
    // Four octaves of 100 notes would need 400 items. The last one kept is index 3 * 100 + 20 =
    // 320, so the copying stops in the middle of an octave.
    list.expandOctaves(4, 0);
    EXPECT_EQ(list.count(), NoteList::kCapacity);
    EXPECT_EQ(list.itemAt(NoteList::kCapacity - 1)->note, 20 + 36);   // third copy, item 20

    NoteList alternating;
    for (int i = 0; i < 100; ++i)
        alternating.addNote(i, 1, 0);
    alternating.expandOctaves(-4, 0);
    EXPECT_EQ(alternating.count(), NoteList::kCapacity);
    // Each note takes four places here, and 320 / 4 = 80.
    EXPECT_EQ(alternating.itemAt(320)->note, 80);   // item 80, its own octave
}

TEST(NoteListOrderings, StairsAndJoin)
{
    struct Case {
        int count;
        bool up;
        std::vector<int> expected;
    };
    // The pattern goes two steps on and one back, so from five notes on the result is longer than
    // the input. An even count ends on the far end; an odd count above one ends a step before it.
    const Case stairs[] = {
        {1, true, {1}},          {2, true, {1, 2}},          {2, false, {2, 1}},
        {3, true, {1, 3, 2}},    {3, false, {3, 1, 2}},      {4, true, {1, 3, 2, 4}},
        {4, false, {4, 2, 3, 1}}, {5, true, {1, 3, 2, 4, 3, 5, 4}},
        {6, true, {1, 3, 2, 4, 3, 5, 4, 6}},
    };
    for (const Case& c : stairs) {
        std::vector<int> notes;
        for (int i = 1; i <= c.count; ++i)
            notes.push_back(i);
        NoteList list = listOf(notes);
        list.stairs(c.up);
        EXPECT_EQ(notesOf(list), c.expected) << c.count << (c.up ? " up" : " down");
    }
    // Takes notes from the two ends in turn; with an odd count the middle one comes last.
    const std::pair<std::vector<int>, std::vector<int>> joins[] = {
        {{1, 2, 3, 4, 5}, {1, 5, 2, 4, 3}},
        {{1, 2, 3, 4}, {1, 4, 2, 3}},
        {{7}, {7}},
    };
    for (const auto& j : joins) {
        NoteList list = listOf(j.first);
        list.join();
        EXPECT_EQ(notesOf(list), j.second);
    }
}

TEST(NoteListOrderings, SortByNoteAndTraceLeaveItemsIntact)
{
    NoteList list;
    // The velocities 1, 2, 3 mark the order of adding, so the checks below show whether each item
    // moved as a whole.
    list.addNote(67, 1, 0);
    list.addNote(60, 2, 1);
    list.addNote(64, 3, 2);
    list.sortByNote();
    list.trace("sorted");
    ASSERT_EQ(notesOf(list), (std::vector<int>{60, 64, 67}));
    EXPECT_EQ(list.itemAt(0)->velocity, 2);
    EXPECT_EQ(list.itemAt(0)->octave, 1);
    EXPECT_EQ(list.itemAt(2)->velocity, 1);
}
