/*
 * Checks an event list from building through sorting to pairing. Most tests fill a track with raw
 * message bytes through ev(), run one list operation and read the result back by index. The
 * comparison rules are tried first on single pairs of events and then through sortByTime(), also
 * with input on which the rules contradict each other. Pairing is checked by comparing event
 * addresses, so a link has to lead to an event held in the same list.
 */
#include "MidiTrack.h"
#include "MidiTestHelpers.h"

#include <gtest/gtest.h>

#include <random>

using miditest::bytes;

namespace {

// The event is created with new and nothing here deletes it, so the result must go straight to a
// call that takes ownership, as appendOwned() does. A sequence of 0 means unnumbered, which makes
// a sort fall back on the kind of message.
MidiEvent* ev(int tick, std::initializer_list<int> b, int sequence = 0)
{
    MidiEvent* e = new MidiEvent(tick, 0, bytes(b));
    e->sequence = sequence;
    return e;
}

TEST(MidiTrackTest, EmptyListEdgeCases)
{
    MidiTrack t;
    EXPECT_GE(t.capacity(), 1000);
    t.sortByTime();
    EXPECT_EQ(t.size(), 0);
    EXPECT_EQ(t.pairNotes(), 0);
    // The return value is the next unused number: an empty list gives back its start value 5,
    // while one event takes 5 and the call returns 6.
    EXPECT_EQ(t.numberEvents(5), 5);
    t.removeEmptyEvents();
    t.appendOwned(ev(3, {0x90, 1, 1}));
    t.sortByTime();
    EXPECT_EQ(t.at(0).tick, 3);
    EXPECT_EQ(t.numberEvents(5), 6);
    EXPECT_EQ(t.at(0).sequence, 5);
}

TEST(MidiTrackTest, AppendCopyIsUnpairedAndOwned)
{
    MidiTrack t;
    MidiEvent on(0, 2, bytes({0x90, 60, 100})), off(10, 2, bytes({0x80, 60, 0}));
    on.pairWith(&off);
    on.seconds = 2.0;
    on.sequence = 9;
    EXPECT_EQ(t.appendCopy(on), 0);
    // The link to the note-off is dropped in the copy, since it would lead to an event outside
    // this list. Track, seconds and sequence are carried over.
    EXPECT_FALSE(t.at(0).isPaired());
    EXPECT_EQ(t.at(0).track, 2);
    EXPECT_EQ(t.at(0).seconds, 2.0);
    EXPECT_EQ(t.at(0).sequence, 9);
    EXPECT_EQ(&t.last(), &t.at(0));

    MidiTrack other;
    other.appendOwned(ev(1, {0xB0, 1, 2}));
    t.swapContents(other);
    EXPECT_EQ(t.size(), 1);
    EXPECT_EQ(t.at(0).tick, 1);
    // Since the swap, other holds the copied note-on, so the move hands over one event and leaves
    // other empty.
    MidiTrack moved(std::move(other));
    EXPECT_EQ(moved.size(), 1);
    EXPECT_EQ(other.size(), 0);
    MidiTrack copy(moved);
    EXPECT_EQ(copy.size(), 1);
    // Different addresses show that copying a track duplicates its events, so clearing the copy
    // does not touch those of moved.
    EXPECT_NE(&copy.at(0), &moved.at(0));
    copy.clear();
    EXPECT_EQ(copy.size(), 0);
}

TEST(MidiTrackTest, RulesOfCompareEventsForSort)
{
    MidiEvent tempo(0, 0, bytes({0xFF, 0x51, 3, 7, 0xA1, 0x20}));
    MidiEvent eot(0, 0, bytes({0xFF, 0x2F, 0}));
    MidiEvent on(0, 0, bytes({0x90, 60, 100}));
    MidiEvent offZero(0, 0, bytes({0x90, 60, 0}));
    MidiEvent off(0, 0, bytes({0x80, 60, 0}));
    MidiEvent cc7(0, 0, bytes({0xB0, 7, 0}));
    MidiEvent cc7high(0, 0, bytes({0xB0, 7, 127}));
    MidiEvent cc10(0, 0, bytes({0xB0, 10, 0}));
    MidiEvent patch(0, 0, bytes({0xC0, 5}));
    MidiEvent later(1, 0, bytes({0xFF, 0x51, 3, 7, 0xA1, 0x20}));
    MidiEvent empty;

    // The tick outranks the kind: an end-of-track at tick 0 comes before a tempo at tick 1,
    // although within one tick it would come last.
    EXPECT_LT(compareEventsForSort(eot, later), 0);
    EXPECT_GT(compareEventsForSort(later, on), 0);
    // An end-of-track compares greater even than itself, and so does a note-on below. Code that
    // sorts with these rules can't count on equal events giving 0.
    EXPECT_GT(compareEventsForSort(eot, eot), 0);
    EXPECT_GT(compareEventsForSort(eot, on), 0);
    EXPECT_LT(compareEventsForSort(on, eot), 0);
    EXPECT_LT(compareEventsForSort(tempo, patch), 0);
    EXPECT_GT(compareEventsForSort(patch, tempo), 0);
    // At one tick a note-off goes before a note-on, so a repeated key is released before it is
    // struck again. A note-on with velocity 0 ranks as a note-off.
    EXPECT_GT(compareEventsForSort(on, off), 0);
    EXPECT_LT(compareEventsForSort(offZero, on), 0);
    EXPECT_GT(compareEventsForSort(off, cc7), 0);
    EXPECT_LT(compareEventsForSort(cc7, offZero), 0);
    EXPECT_EQ(compareEventsForSort(patch, cc7), 0);
    EXPECT_EQ(compareEventsForSort(empty, patch), 0);
    // Controllers are ordered by number first and by value second: 7 before 10, then value 0
    // before 127.
    EXPECT_LT(compareEventsForSort(cc7, cc10), 0);
    EXPECT_LT(compareEventsForSort(cc7, cc7high), 0);
    EXPECT_EQ(compareEventsForSort(cc7, cc7), 0);
    EXPECT_GT(compareEventsForSort(on, on), 0);
    // A note-on without a third byte counts as a note-on here.
    MidiEvent shortOn(0, 0, bytes({0x90, 60}));
    EXPECT_GT(compareEventsForSort(shortOn, patch), 0);

    // Sequence numbers decide first when both events carry one.
    tempo.sequence = 7;
    on.sequence = 3;
    // By kind the tempo would go first, but 7 against 3 puts it after the note-on. Once one of the
    // two is back at 0, the kind decides again.
    EXPECT_GT(compareEventsForSort(tempo, on), 0);
    on.sequence = 0;
    EXPECT_LT(compareEventsForSort(tempo, on), 0);
}

TEST(MidiTrackTest, SortOrdersOneTickByKind)
{
    MidiTrack t;
    t.appendOwned(ev(0, {0xFF, 0x2F, 0}));
    t.appendOwned(ev(0, {0x90, 60, 100}));
    t.appendOwned(ev(0, {0x80, 60, 0}));
    t.appendOwned(ev(0, {0xB0, 10, 0}));
    t.appendOwned(ev(0, {0xFF, 0x51, 3, 7, 0xA1, 0x20}));
    t.appendOwned(ev(0, {0xB0, 7, 127}));
    t.appendOwned(ev(0, {0xB0, 7, 0}));
    t.sortByTime();
    ASSERT_EQ(t.size(), 7);
    EXPECT_TRUE(t.at(0).isTempo());
    EXPECT_EQ(t.at(1).bytes(), bytes({0xB0, 7, 0}));
    EXPECT_EQ(t.at(2).bytes(), bytes({0xB0, 7, 127}));
    EXPECT_EQ(t.at(3).bytes(), bytes({0xB0, 10, 0}));
    EXPECT_TRUE(t.at(4).isNoteOff());
    EXPECT_TRUE(t.at(5).isNoteOn());
    EXPECT_TRUE(t.at(6).isEndOfTrack());
}

TEST(MidiTrackTest, SortBySequenceAndTick)
{
    MidiTrack t;
    // This event has the lowest sequence number but the latest tick, and must still end up last.
    t.appendOwned(ev(5, {0xFF, 0x2F, 0}, 1));
    t.appendOwned(ev(0, {0xFF, 0x51, 3, 7, 0xA1, 0x20}, 7));
    t.appendOwned(ev(0, {0x90, 60, 100}, 3));
    t.sortByTime();
    EXPECT_TRUE(t.at(0).isNoteOn());
    EXPECT_TRUE(t.at(1).isTempo());
    EXPECT_TRUE(t.at(2).isEndOfTrack());
}

TEST(MidiTrackTest, SortKeepsListOrderOfTies)
{
    MidiTrack t;
    // Patch changes tie with each other, so only a stable sort keeps them in the order they were
    // added. Tick 0 gets patches 0, 3, 6 and so on, and these must still rise after the sort.
    for (int i = 0; i < 40; ++i)
        t.appendOwned(ev(i % 3, {0xC0, i}));
    t.sortByTime();
    int previousTick = -1, previousPatch = -1;
    for (int i = 0; i < t.size(); ++i) {
        if (t.at(i).tick != previousTick)
            previousPatch = -1;
        EXPECT_GE(t.at(i).tick, previousTick);
        EXPECT_GT(t.at(i)[1], previousPatch);
        previousTick = t.at(i).tick;
        previousPatch = t.at(i)[1];
    }
}

// The rules are not a strict weak order; sorting many clashing events must
// still finish, keep every event, and order by tick.
TEST(MidiTrackTest, SortSurvivesInconsistentRules)
{
    // The fixed seed gives the same events on every run, so a failure can be repeated.
    std::mt19937 rng(1234);
    MidiTrack t;
    const int count = 3000;
    for (int i = 0; i < count; ++i) {
        int kind = static_cast<int>(rng() % 6);
        int tick = static_cast<int>(rng() % 4);
        // Mixing numbered and unnumbered events makes the rules run in circles. Take a note-on
        // numbered 3, a controller numbered 7 and an unnumbered note-off at one tick: the note-on
        // precedes the controller by number, the controller precedes the note-off by kind, and the
        // note-off precedes the note-on by kind.
        int seq = (rng() % 2) ? static_cast<int>(rng() % 50) : 0;
        switch (kind) {
        case 0: t.appendOwned(ev(tick, {0xB0, static_cast<int>(rng() % 3), static_cast<int>(rng() % 2)}, seq)); break;
        case 1: t.appendOwned(ev(tick, {0xC0, 1}, seq)); break;
        case 2: t.appendOwned(ev(tick, {0x90, 60, 100}, seq)); break;
        case 3: t.appendOwned(ev(tick, {0xFF, 0x2F, 0}, seq)); break;
        case 4: t.appendOwned(ev(tick, {0xFF, 0x03, 0}, seq)); break;
        default: t.appendOwned(ev(tick, {0x80, 60, 0}, seq)); break;
        }
    }
    t.sortByTime();
    ASSERT_EQ(t.size(), count);
    for (int i = 1; i < count; ++i)
        ASSERT_LE(t.at(i - 1).tick, t.at(i).tick);
}

TEST(MidiTrackTest, PairNotesLastInFirstOut)
{
    MidiTrack t;
    t.appendOwned(ev(0, {0x90, 60, 100}));
    t.appendOwned(ev(10, {0x90, 60, 90}));
    t.appendOwned(ev(15, {0x91, 60, 90}));
    t.appendOwned(ev(20, {0x80, 60, 0}));
    t.appendOwned(ev(30, {0x90, 60, 0}));
    t.appendOwned(ev(40, {0x80, 61, 0}));
    // The note-off at tick 20 closes the latest open note, from tick 10. The note-on with velocity
    // 0 at tick 30 acts as a note-off and closes the one from tick 0, which gives the duration of
    // 30. The result counts pairs, not events.
    EXPECT_EQ(t.pairNotes(), 2);
    EXPECT_EQ(t.at(3).pairedEvent(), &t.at(1));
    EXPECT_EQ(t.at(4).pairedEvent(), &t.at(0));
    EXPECT_FALSE(t.at(2).isPaired()); // channel 1 is not closed by channel 0
    EXPECT_FALSE(t.at(5).isPaired());
    EXPECT_EQ(t.at(0).durationInTicks(), 30);
    // Pairing again starts fresh.
    EXPECT_EQ(t.pairNotes(), 2);
    t.unpairAll();
    for (int i = 0; i < t.size(); ++i)
        EXPECT_FALSE(t.at(i).isPaired());
}

TEST(MidiTrackTest, PairSwitchControllers)
{
    MidiTrack t;
    t.appendOwned(ev(0, {0xB0, 64, 0}));   // off without on: ignored
    t.appendOwned(ev(1, {0xB0, 64, 127})); // opens
    t.appendOwned(ev(2, {0xB0, 64, 100})); // on after on: nothing
    t.appendOwned(ev(3, {0xB0, 64, 0}));   // closes the 127
    t.appendOwned(ev(4, {0xB0, 64, 10}));  // off after off: nothing
    t.appendOwned(ev(5, {0xB1, 64, 127})); // other channel
    t.appendOwned(ev(6, {0xB0, 7, 127}));  // not a switch
    t.appendOwned(ev(7, {0xB0, 7, 0}));
    // Only note pairs are counted, so the result is 0 although one pedal pair gets linked. Unlike
    // notes, a switch pairs its first on with the next off, and a repeated on in between stays
    // unpaired.
    EXPECT_EQ(t.pairNotes(), 0);
    EXPECT_FALSE(t.at(0).isPaired());
    EXPECT_EQ(t.at(1).pairedEvent(), &t.at(3));
    EXPECT_FALSE(t.at(2).isPaired());
    EXPECT_FALSE(t.at(4).isPaired());
    EXPECT_FALSE(t.at(5).isPaired());
    EXPECT_FALSE(t.at(6).isPaired());

    const int switches[18] = {64, 65, 66, 67, 68, 69, 80, 81, 82, 83, 84, 85, 86, 87, 88, 89, 90, 122};
    for (int number = 0; number < 128; ++number) {
        MidiTrack s;
        // The values 64 and 63 sit on either side of the threshold: 64 is the lowest that counts
        // as on, 63 the highest that counts as off.
        s.appendOwned(ev(0, {0xB3, number, 64}));
        s.appendOwned(ev(1, {0xB3, number, 63}));
        s.pairNotes();
        bool isSwitch = std::find(std::begin(switches), std::end(switches), number) != std::end(switches);
        EXPECT_EQ(s.at(0).isPaired(), isSwitch) << number;
    }
}

TEST(MidiTrackTest, RemoveEmptyEventsKeepsOrder)
{
    MidiTrack t;
    for (int i = 0; i < 10; ++i) {
        if (i % 2)
            t.appendOwned(new MidiEvent());
        else
            t.appendOwned(ev(i, {0xC0, i}));
    }
    t.removeEmptyEvents();
    ASSERT_EQ(t.size(), 5);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(t.at(i).tick, 2 * i);
    t.resetSequenceNumbers();
    // Five events remain and take the numbers 1 to 5, so the next free one is 6.
    EXPECT_EQ(t.numberEvents(1), 6);
    t.resetSequenceNumbers();
    EXPECT_EQ(t.at(4).sequence, 0);
}

} // namespace
