/*
 * Fixes the rules of MidiEvent as a value and as one half of a note pair. Copying and assigning
 * carry over the time, track and bytes but not the pairing, which is a mutual link between two
 * particular objects. Pairing again or unpairing has to update both ends, and durations are read
 * from the link.
 */
#include "MidiEvent.h"
#include "MidiTestHelpers.h"

#include <gtest/gtest.h>

using miditest::bytes;

namespace {

TEST(MidiEventTest, DefaultAndClear)
{
    MidiEvent e;
    EXPECT_EQ(e.tick, 0);
    EXPECT_EQ(e.track, 0);
    EXPECT_EQ(e.seconds, 0.0);
    EXPECT_EQ(e.sequence, 0);
    EXPECT_EQ(e.size(), 0);
    EXPECT_FALSE(e.isPaired());
    EXPECT_EQ(e.durationInTicks(), 0);
    EXPECT_EQ(e.durationInSeconds(), 0.0);

    MidiEvent f(10, 2, bytes({0x90, 60, 100}));
    f.seconds = 1.5;
    f.sequence = 7;
    f.clear();
    // A cleared event holds -1 in its fields, unlike a new one, which holds 0; resetFields goes
    // back to 0.
    EXPECT_EQ(f.tick, -1);
    EXPECT_EQ(f.track, -1);
    EXPECT_EQ(f.seconds, -1.0);
    EXPECT_EQ(f.sequence, -1);
    EXPECT_EQ(f.size(), 0);
    f.resetFields();
    EXPECT_EQ(f.tick, 0);
}

TEST(MidiEventTest, CopiesAreNotPaired)
{
    MidiEvent on(0, 1, bytes({0x90, 60, 100})), off(480, 1, bytes({0x80, 60, 0}));
    on.seconds = 0.25;
    on.sequence = 3;
    on.pairWith(&off);
    MidiEvent copy(on);
    // off can point back at one partner only, so a paired copy would break the mutual link.
    EXPECT_FALSE(copy.isPaired());
    EXPECT_EQ(copy.tick, 0);
    EXPECT_EQ(copy.track, 1);
    EXPECT_EQ(copy.seconds, 0.25);
    EXPECT_EQ(copy.sequence, 3);
    EXPECT_EQ(copy.bytes(), on.bytes());
    EXPECT_TRUE(on.isPaired());
    EXPECT_EQ(off.pairedEvent(), &on);

    MidiEvent assigned;
    assigned.assign(on);
    EXPECT_FALSE(assigned.isPaired());
    EXPECT_EQ(assigned.tick, 0);
    // Assigning an event to itself must not empty the bytes before they are read.
    assigned.assign(assigned);
    EXPECT_EQ(assigned.bytes(), on.bytes());
    // Each int is cut to its low eight bits, so 0x1B0 is stored as 0xB0. The sequence and seconds
    // go back to 0.
    assigned.assign(std::vector<int>{0x1B0, 7, 100});
    EXPECT_EQ(assigned.bytes(), bytes({0xB0, 7, 100}));
    EXPECT_EQ(assigned.sequence, 0);
    EXPECT_EQ(assigned.seconds, 0.0);
}

TEST(MidiEventTest, PairingIsMutualAndMoves)
{
    MidiEvent e1, e2, e3;
    e1.pairWith(&e2);
    EXPECT_EQ(e1.pairedEvent(), &e2);
    EXPECT_EQ(e2.pairedEvent(), &e1);
    // Taking a new partner must release e2, or e2 would still point at e1.
    e1.pairWith(&e3);
    EXPECT_EQ(e1.pairedEvent(), &e3);
    EXPECT_EQ(e3.pairedEvent(), &e1);
    EXPECT_FALSE(e2.isPaired());
    // Unpairing from either end frees both.
    e3.unpair();
    EXPECT_FALSE(e1.isPaired());
    EXPECT_FALSE(e3.isPaired());
    e2.pairWith(&e3);
    e1.pairWith(&e3); // takes e3 from e2
    EXPECT_FALSE(e2.isPaired());
    EXPECT_EQ(e3.pairedEvent(), &e1);
}

TEST(MidiEventTest, DurationsAreAbsolute)
{
    // The note off lies before the note on, so the plain difference is 240 - 480 = -240; both ends
    // report 240.
    MidiEvent on(480, 0, bytes({0x90, 60, 100})), off(240, 0, bytes({0x80, 60, 0}));
    on.seconds = 1.0;
    off.seconds = 0.5;
    on.pairWith(&off);
    EXPECT_EQ(on.durationInTicks(), 240);
    EXPECT_EQ(off.durationInTicks(), 240);
    EXPECT_DOUBLE_EQ(on.durationInSeconds(), 0.5);
    EXPECT_DOUBLE_EQ(off.durationInSeconds(), 0.5);
}

} // namespace
