/*
 * Builds small Midi_NEW_File objects with the append calls, regroups their events by joining,
 * splitting or absorbing tracks, and checks the order, tick and track field of what comes out.
 * Other tests number, pair and clean events, or turn ticks into seconds and back. Steps within a
 * test build on the state left by earlier ones, so their order matters. A CaptureStderr object
 * stands before calls whose warnings are checked or kept off the test output.
 */
#include "Midi_NEW_File.h"
#include "MidiTestHelpers.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <sstream>

using miditest::bytes;
using miditest::CaptureStderr;

namespace {

TEST(Midi_NEW_FileTracksTest, JoinAndSplitByTrackNumber)
{
    Midi_NEW_File f;
    f.appendTracks(2);
    f.appendNoteOn(0, 0, 0, 60, 100);
    f.appendNoteOff(0, 20, 0, 60);
    f.appendTempo(1, 0, 100);
    f.appendController(1, 30, 0, 7, 1);
    f.appendPatchChange(2, 10, 1, 5);
    f.appendNoteOn(2, 5, 1, 50, 100); // out of order within its track
    // The join merges by tick, giving 0, 0, 5, 10, 20, 30. At tick 0 the tempo from track 1 comes
    // ahead of the note-on from track 0.
    f.joinAllTracks();
    EXPECT_TRUE(f.isJoined());
    ASSERT_EQ(f.getTrackCount(), 1);
    ASSERT_EQ(f.eventCount(0), 6);
    EXPECT_TRUE(f.event(0, 0).isTempo());
    EXPECT_TRUE(f.event(0, 1).isNoteOn());
    EXPECT_EQ(f.event(0, 2).tick, 5);
    EXPECT_EQ(f.event(0, 3).tick, 10);
    EXPECT_EQ(f.event(0, 5).tick, 30);
    // Events keep their old track number through the join, so the split can be predicted: the
    // highest number is 2, which makes 3 tracks. Event 0 is the tempo from track 1, and event 3 is
    // the patch change at tick 10 from track 2.
    EXPECT_EQ(f.trackCountWhenSplit(), 3);
    EXPECT_EQ(f.splitTrackOf(0, 0), 1);
    EXPECT_EQ(f.splitTrackOf(3), 2);

    f.splitByTrackNumber();
    EXPECT_TRUE(f.isSplit());
    ASSERT_EQ(f.getTrackCount(), 3);
    for (int t = 0; t < 3; ++t) {
        ASSERT_EQ(f.eventCount(t), 2);
        EXPECT_LE(f.event(t, 0).tick, f.event(t, 1).tick);
        EXPECT_EQ(f.event(t, 0).track, t);
        EXPECT_EQ(f.splitTrackOf(t, 1), t);
    }
    // Track 2 received tick 10 before tick 5; after the round trip it is in tick order.
    EXPECT_EQ(f.event(2, 0).tick, 5);
    EXPECT_EQ(f.splitTrackOf(1), 0);
}

TEST(Midi_NEW_FileTracksTest, OneTrackJoinsByModeOnly)
{
    Midi_NEW_File f;
    f.appendNoteOn(0, 10, 0, 60, 100);
    f.appendNoteOn(0, 5, 0, 61, 100);
    f.joinAllTracks();
    EXPECT_TRUE(f.isJoined());
    // With a single track the join switches the mode but does not sort, so tick 10 still stands
    // before tick 5.
    EXPECT_EQ(f.event(0, 0).tick, 10);
    // Going from 10 to 5 gives a delta of -5, which convertToDeltaTicks reports on stderr.
    CaptureStderr capture;
    f.convertToDeltaTicks();
    f.splitByTrackNumber();
    EXPECT_TRUE(f.isJoined());
    EXPECT_TRUE(f.isDeltaTicks());
    EXPECT_EQ(f.trackCountWhenSplit(), 1);
}

TEST(Midi_NEW_FileTracksTest, DeltaModeSurvivesJoinSplitAndMerge)
{
    Midi_NEW_File f;
    f.appendTracks(1);
    f.appendNoteOn(0, 0, 0, 60, 100);
    f.appendNoteOn(0, 30, 0, 62, 100);
    f.appendNoteOn(1, 10, 0, 64, 100);
    f.appendNoteOn(1, 20, 0, 65, 100);
    f.convertToDeltaTicks();
    f.joinAllTracks();
    EXPECT_TRUE(f.isDeltaTicks());
    // The joined absolute ticks are 0, 10, 20, 30, so the deltas are 0 and three times 10.
    const int joinedDeltas[4] = {0, 10, 10, 10};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(f.event(0, i).tick, joinedDeltas[i]);
    f.splitByTrackNumber();
    EXPECT_TRUE(f.isDeltaTicks());
    // Deltas are worked out anew for each track: ticks 0 and 30 give 0 and 30, ticks 10 and 20
    // give 10 and 10.
    EXPECT_EQ(f.event(0, 1).tick, 30);
    EXPECT_EQ(f.event(1, 0).tick, 10);
    EXPECT_EQ(f.event(1, 1).tick, 10);
    // The first argument is the track that receives, the second the one that is emptied and
    // removed. Here track 0 goes away, so the merged track 1 moves down to index 0.
    f.absorbTrack(1, 0);
    EXPECT_TRUE(f.isDeltaTicks());
    ASSERT_EQ(f.getTrackCount(), 1);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(f.event(0, i).tick, joinedDeltas[i]);
}

TEST(Midi_NEW_FileTracksTest, SplitByChannel)
{
    Midi_NEW_File f;
    f.appendTempo(0, 0, 120);
    f.appendNoteOn(0, 0, 0, 60, 100);
    f.appendNoteOff(0, 10, 0, 60);
    f.appendNoteOn(0, 5, 9, 36, 100);
    f.appendNoteOff(0, 15, 9, 36);
    f.splitByChannel();
    EXPECT_TRUE(f.isSplit());
    // Track 0 takes the events without a channel and channel c goes to track c + 1. The highest
    // channel used is 9, so the tracks run from 0 to 10, with 2 to 9 left empty.
    ASSERT_EQ(f.getTrackCount(), 11);
    EXPECT_EQ(f.eventCount(0), 1);
    EXPECT_TRUE(f.event(0, 0).isTempo());
    EXPECT_EQ(f.eventCount(1), 2);
    for (int t = 2; t <= 9; ++t)
        EXPECT_EQ(f.eventCount(t), 0);
    ASSERT_EQ(f.eventCount(10), 2);
    EXPECT_EQ(f.event(10, 0).channel(), 9);
    // Splitting by channel moves the event but leaves its track field at the old number.
    EXPECT_EQ(f.event(10, 0).track, 0);

    Midi_NEW_File onlyMeta;
    onlyMeta.appendTempo(0, 0, 120);
    onlyMeta.splitByChannel();
    EXPECT_EQ(onlyMeta.getTrackCount(), 2);
}

TEST(Midi_NEW_FileTracksTest, AbsorbTrack)
{
    Midi_NEW_File f;
    f.appendTracks(3);
    f.appendNoteOn(0, 10, 0, 60, 100);
    f.appendNoteOn(1, 0, 0, 61, 100);
    f.appendNoteOn(2, 5, 0, 62, 100);
    f.appendNoteOn(3, 7, 0, 63, 100);
    // Track 2 is merged into track 0 by tick, 5 before 10. The old track 3 then closes the gap at
    // index 2, and its events are renumbered to match.
    f.absorbTrack(0, 2);
    ASSERT_EQ(f.getTrackCount(), 3);
    ASSERT_EQ(f.eventCount(0), 2);
    EXPECT_EQ(f.event(0, 0).tick, 5);
    EXPECT_EQ(f.event(0, 0).track, 0);
    EXPECT_EQ(f.event(0, 1).tick, 10);
    EXPECT_EQ(f.event(1, 0).keyNumber(), 61);
    EXPECT_EQ(f.event(2, 0).keyNumber(), 63);
    EXPECT_EQ(f.event(2, 0).track, 2);
    // Absorbing a track into itself, or from a track that does not exist, changes nothing.
    f.absorbTrack(1, 1);
    f.absorbTrack(0, 9);
    EXPECT_EQ(f.getTrackCount(), 3);
}

TEST(Midi_NEW_FileTracksTest, NumberingPairingCleaning)
{
    Midi_NEW_File f;
    f.appendTracks(1);
    f.appendNoteOn(0, 0, 0, 60, 100);
    f.appendNoteOff(0, 10, 0, 60);
    f.appendNoteOn(1, 0, 0, 62, 100);
    f.appendNoteOff(1, 10, 0, 62);
    f.appendEvent(1, 20, {});
    // The five events, the empty one included, get 1 to 5, and the return value is the next free
    // number. Track 1 therefore starts at 3.
    EXPECT_EQ(f.numberAllEvents(), 6);
    EXPECT_EQ(f.event(1, 0).sequence, 3);
    // Three events take 100 to 102, so 103 is next.
    EXPECT_EQ(f.numberTrackEvents(1, 100), 103);
    f.resetTrackSequenceNumbers(1);
    EXPECT_EQ(f.event(1, 0).sequence, 0);
    EXPECT_EQ(f.event(0, 0).sequence, 1);
    f.resetAllSequenceNumbers();
    EXPECT_EQ(f.event(0, 0).sequence, 0);
    {
        CaptureStderr capture;
        // For a missing track the start number comes back unchanged, so a running count can go on.
        EXPECT_EQ(f.numberTrackEvents(2, 4), 4);
        f.resetTrackSequenceNumbers(-1);
        EXPECT_EQ(capture.text(), "Warning: track 2 does not exist.\nWarning: track -1 does not exist.\n");
    }
    f.removeAllEmptyEvents();
    EXPECT_EQ(f.eventCount(1), 2);
    EXPECT_EQ(f.pairAllNotes(), 2);
    EXPECT_TRUE(f.notesPaired());
    // A pair is linked by the address of the partner inside the track.
    EXPECT_EQ(f.event(1, 0).pairedEvent(), &f.event(1, 1));
    f.unpairAllNotes();
    EXPECT_FALSE(f.notesPaired());
    EXPECT_FALSE(f.event(1, 0).isPaired());
}

TEST(Midi_NEW_FileTracksTest, TimeMapWithTempoChange)
{
    Midi_NEW_File f;
    f.setTicksPerQuarter(480);
    f.appendNoteOn(0, 0, 0, 60, 100);
    f.appendTempo(0, 960, 60);
    f.appendNoteOff(0, 1440, 0, 60);
    // Without a tempo event the rate is 120 quarters a minute, so 480 ticks last half a second.
    // The call also builds the time map, which is why the map is valid on the next line.
    EXPECT_DOUBLE_EQ(f.secondsAtTick(480), 0.5);
    EXPECT_TRUE(f.timeMapValid());
    EXPECT_DOUBLE_EQ(f.event(0, 0).seconds, 0.0);
    EXPECT_DOUBLE_EQ(f.event(0, 1).seconds, 1.0);
    // The first 960 ticks take 1 second. From there tempo 60 makes 480 ticks a full second, so
    // tick 1440 falls at 2.0.
    EXPECT_DOUBLE_EQ(f.event(0, 2).seconds, 2.0);
    EXPECT_DOUBLE_EQ(f.secondsAtTick(1200), 1.5);
    EXPECT_DOUBLE_EQ(f.secondsAtTick(960), 1.0);
    EXPECT_DOUBLE_EQ(f.tickAtSeconds(1.5), 1200.0);
    EXPECT_DOUBLE_EQ(f.tickAtSeconds(2.0), 1440.0);
    // Ticks and seconds outside the range of the events give -1.
    EXPECT_EQ(f.secondsAtTick(-1), -1.0);
    EXPECT_EQ(f.secondsAtTick(1441), -1.0);
    EXPECT_EQ(f.tickAtSeconds(2.5), -1.0);
    EXPECT_DOUBLE_EQ(f.secondsOfEvent(0, 2), 2.0);
    EXPECT_EQ(f.totalTicks(), 1440);
    EXPECT_DOUBLE_EQ(f.totalQuarters(), 3.0);
    EXPECT_DOUBLE_EQ(f.totalSeconds(), 2.0);
    EXPECT_TRUE(f.isSplit());
    EXPECT_EQ(f.getTrackCount(), 1);

    // An appended event invalidates the map.
    f.appendNoteOn(0, 1920, 0, 62, 100);
    EXPECT_FALSE(f.timeMapValid());
    // The query rebuilds the map: tick 1920 lies 480 ticks, or one second, after the old end at
    // 2.0.
    EXPECT_DOUBLE_EQ(f.totalSeconds(), 3.0);
}

TEST(Midi_NEW_FileTracksTest, TimeMapInterpolatesBothHalves)
{
    Midi_NEW_File f;
    f.setTicksPerQuarter(480);
    f.appendNoteOn(0, 0, 0, 60, 100);
    f.appendNoteOff(0, 960, 0, 60);
    // No event lies at 720 or 240, so both are interpolated between the entries at ticks 0 and
    // 960, one in each half of that span.
    EXPECT_DOUBLE_EQ(f.secondsAtTick(720), 0.75);
    EXPECT_DOUBLE_EQ(f.secondsAtTick(240), 0.25);
    EXPECT_EQ(f.secondsAtTick(2000), -1.0);
    ASSERT_EQ(f.timeMap().size(), 2u);
}

TEST(Midi_NEW_FileTracksTest, TimeMapKeepsTracksAndModes)
{
    Midi_NEW_File f;
    f.setTicksPerQuarter(100);
    f.appendTracks(2); // the last track stays empty
    f.appendTempo(0, 0, 60);
    f.appendNoteOn(1, 100, 0, 60, 100);
    f.appendNoteOn(1, 50, 0, 61, 100);
    {
        CaptureStderr capture;
        f.convertToDeltaTicks();
        EXPECT_NE(capture.text().find("negative delta tick value: -50"), std::string::npos);
    }
    // Tempo 60 with 100 ticks per quarter puts tick 100 at one second. Building the map needs
    // absolute, merged ticks, yet the delta mode and all three tracks are there afterwards.
    EXPECT_DOUBLE_EQ(f.totalSeconds(), 1.0);
    EXPECT_TRUE(f.isDeltaTicks());
    EXPECT_TRUE(f.isSplit());
    EXPECT_EQ(f.getTrackCount(), 3);
    // Each track is left sorted.
    f.convertToAbsoluteTicks();
    EXPECT_EQ(f.event(1, 0).tick, 50);
    EXPECT_EQ(f.event(1, 1).tick, 100);
    EXPECT_EQ(f.totalTicks(), 100);

    Midi_NEW_File noDivision;
    noDivision.setTicksPerQuarter(0);
    noDivision.appendNoteOn(0, 0, 0, 60, 1);
    // With zero ticks per quarter there is no rate to convert with, so seconds come out as -1 and
    // quarters as 0.
    EXPECT_EQ(noDivision.secondsAtTick(0), -1.0);
    EXPECT_EQ(noDivision.totalSeconds(), -1.0);
    EXPECT_EQ(noDivision.totalQuarters(), 0.0);
    Midi_NEW_File empty;
    EXPECT_EQ(empty.totalTicks(), 0);
}

TEST(Midi_NEW_FileTracksTest, TotalsTakeTheLongestTrack)
{
    Midi_NEW_File f;
    f.setTicksPerQuarter(480);
    f.appendTracks(1);
    f.appendNoteOn(0, 4800, 0, 60, 100);
    f.appendNoteOn(1, 960, 0, 60, 100);
    // The longest track is not the last one: 4800 ticks are 10 quarters, or 5 seconds at 120 a
    // minute.
    EXPECT_EQ(f.totalTicks(), 4800);
    EXPECT_DOUBLE_EQ(f.totalSeconds(), 5.0);
    EXPECT_DOUBLE_EQ(f.totalQuarters(), 10.0);
}

} // namespace
