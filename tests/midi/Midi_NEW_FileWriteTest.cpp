/*
 * Writes Midi_NEW_File objects as MIDI files, hex dumps and annotated text, and compares the
 * output with bytes spelled out in the tests. The helper written() captures a whole file in memory
 * together with its success flag and messages, and trackData() cuts one track chunk out of it.
 * Tests of modes and failures also check that the object keeps its events and tick mode after a
 * write. Tests that need real paths work in temporary directories.
 */
#include "Midi_NEW_File.h"
#include "MidiTestHelpers.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <unistd.h>

using miditest::bytes;
using miditest::CaptureStderr;
using miditest::str;
using miditest::toVector;

namespace {

// Stderr is captured even when the caller passes no errors pointer, so expected messages stay out
// of the test output. Both pointers may be null.
std::string written(Midi_NEW_File& f, bool* ok = nullptr, std::string* errors = nullptr)
{
    std::ostringstream out;
    CaptureStderr capture;
    bool result = f.write(out);
    if (ok)
        *ok = result;
    if (errors)
        *errors = capture.text();
    return out.str();
}

// The data of track chunk `index` of a written file.
std::string trackData(const std::string& file, int index)
{
    // The header chunk takes 14 bytes: a 4-byte tag, a 4-byte length and 6 bytes of data.
    size_t pos = 14;
    // The loop ends only when it reaches the index, so the chunk asked for must exist in the file.
    for (int i = 0;; ++i) {
        // The length is big-endian and follows the 4-byte tag. The casts to uint8_t matter because
        // a plain char may be signed, and a byte of 0x80 or more would then spoil the sum.
        uint32_t length = (uint8_t(file[pos + 4]) << 24) | (uint8_t(file[pos + 5]) << 16) |
                          (uint8_t(file[pos + 6]) << 8) | uint8_t(file[pos + 7]);
        if (i == index)
            return file.substr(pos + 8, length);
        pos += 8 + length;
    }
}

// What an untouched object writes: format 0, one track, 0x78 = 120 ticks per quarter, and a track
// of 4 bytes that holds only its end.
const std::string kDefaultFile = str({0x4D, 0x54, 0x68, 0x64, 0x00, 0x00, 0x00, 0x06, 0x00, 0x00, 0x00, 0x01,
                                      0x00, 0x78, 0x4D, 0x54, 0x72, 0x6B, 0x00, 0x00, 0x00, 0x04, 0x00, 0xFF,
                                      0x2F, 0x00});

TEST(Midi_NEW_FileWriteTest, DefaultFileBytes)
{
    Midi_NEW_File f;
    bool ok = false;
    EXPECT_EQ(written(f, &ok), kDefaultFile);
    EXPECT_TRUE(ok);
    EXPECT_TRUE(f.isAbsoluteTicks());

    f.appendTracks(1);
    std::string two = written(f);
    // Bytes 8 to 11 hold the format and the track count; a second track turns format 0 into format
    // 1.
    EXPECT_EQ(two.substr(8, 4), str({0, 1, 0, 2}));
    // The second chunk starts at 26, after 14 header bytes, 8 bytes of tag and length, and 4 bytes
    // of track data.
    EXPECT_EQ(two.substr(26), str({0x4D, 0x54, 0x72, 0x6B, 0, 0, 0, 4, 0x00, 0xFF, 0x2F, 0x00}));
}

TEST(Midi_NEW_FileWriteTest, NotesAndEndOfTrack)
{
    Midi_NEW_File f;
    f.appendNoteOn(0, 0, 0, 60, 100);
    f.appendNoteOff(0, 480, 0, 60);
    // The delta 480 is 3 * 128 + 96, written as 83 60. A plain note-off is stored as a note-on
    // with velocity 0, so its status is 90.
    EXPECT_EQ(trackData(written(f), 0), str({0x00, 0x90, 0x3C, 0x64, 0x83, 0x60, 0x90, 0x3C, 0x00, 0x00, 0xFF, 0x2F, 0x00}));

    // A stored end-of-track is dropped; the chunk ends at the last event.
    Midi_NEW_File g;
    g.appendNoteOffWithVelocity(0, 480, 0, 60, 5);
    g.appendMetaEvent(0, 960, 0x2F, std::string());
    // Only the form with a velocity uses status 80. The end-of-track follows with delta 0, not
    // with the 480 ticks that the dropped event was away.
    EXPECT_EQ(trackData(written(g), 0), str({0x83, 0x60, 0x80, 0x3C, 0x05, 0x00, 0xFF, 0x2F, 0x00}));
}

TEST(Midi_NEW_FileWriteTest, AppenderBytes)
{
    Midi_NEW_File f;
    // The pointers returned by the append calls are read only after the whole array is built, so
    // an event must keep its address while its track grows.
    struct Case { MidiEvent* event; std::vector<uint8_t> bytes; };
    // Tempo is stored as microseconds per quarter: 60,000,000 / 90 rounds to 666,667, or 0A 2C 2B.
    // Time signatures store the lower number as a power of two, so 8 becomes 3. Pitch bend maps -1
    // to 1 onto 0 to 16383 and clamps 5.0 to the top.
    const Case cases[] = {
        {f.appendTempo(0, 0, 120), bytes({0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20})},
        {f.appendTempo(0, 0, 90), bytes({0xFF, 0x51, 0x03, 0x0A, 0x2C, 0x2B})},
        {f.appendTimeSignature(0, 0, 4, 4, 24, 8), bytes({0xFF, 0x58, 0x04, 0x04, 0x02, 0x18, 0x08})},
        {f.appendTimeSignature(0, 0, 6, 8, 24, 8), bytes({0xFF, 0x58, 0x04, 0x06, 0x03, 0x18, 0x08})},
        {f.appendPitchBend(0, 0, 0, 0.0), bytes({0xE0, 0x00, 0x40})},
        {f.appendPitchBend(0, 0, 0, -1.0), bytes({0xE0, 0x00, 0x00})},
        {f.appendPitchBend(0, 0, 0, 1.0), bytes({0xE0, 0x7F, 0x7F})},
        {f.appendPitchBend(0, 0, 20, 0.0), bytes({0xEF, 0x00, 0x40})},
        {f.appendPitchBend(0, 0, 3, 5.0), bytes({0xE3, 0x7F, 0x7F})},
        {f.appendController(0, 0, 17, 7, 200), bytes({0xB1, 0x07, 0x48})},
        {f.appendPatchChange(0, 0, 2, 130), bytes({0xC2, 0x02})},
        {f.appendSustainPedal(0, 0, 1, 70), bytes({0xB1, 0x40, 0x46})},
        {f.appendSustainPedalDown(0, 0, 1), bytes({0xB1, 0x40, 0x7F})},
        {f.appendSustainPedalUp(0, 0, 1), bytes({0xB1, 0x40, 0x00})},
        {f.appendText(0, 0, "ab"), bytes({0xFF, 0x01, 0x02, 'a', 'b'})},
        {f.appendNotice(0, 0, "ab"), bytes({0xFF, 0x02, 0x02, 'a', 'b'})},
        {f.appendTrackName(0, 0, "ab"), bytes({0xFF, 0x03, 0x02, 'a', 'b'})},
        {f.appendInstrumentName(0, 0, "ab"), bytes({0xFF, 0x04, 0x02, 'a', 'b'})},
        {f.appendLyric(0, 0, "ab"), bytes({0xFF, 0x05, 0x02, 'a', 'b'})},
        {f.appendMarker(0, 0, "ab"), bytes({0xFF, 0x06, 0x02, 'a', 'b'})},
        {f.appendCuePoint(0, 0, "ab"), bytes({0xFF, 0x07, 0x02, 'a', 'b'})},
        {f.appendMetaEvent(0, 0, 0xFF, bytes({1, 2})), bytes({0xFF, 0x7F, 0x02, 1, 2})},
        {f.appendEvent(0, 0, bytes({0xF0, 0x7E, 0x01, 0xF7})), bytes({0xF0, 0x7E, 0x01, 0xF7})},
    };
    // Out-of-range input is treated in two ways. The pitch bend call clamps channel 20 to 15,
    // while the controller call wraps channel 17 to 1. Data values keep their low seven bits: 200
    // becomes 72, patch 130 becomes 2 and meta type FF becomes 7F.
    for (const Case& c : cases) {
        ASSERT_NE(c.event, nullptr);
        EXPECT_EQ(c.event->bytes(), c.bytes);
        EXPECT_EQ(c.event->track, 0);
    }
    // Only track 0 exists here; appending to a missing track adds nothing and returns null.
    EXPECT_EQ(f.appendNoteOn(3, 0, 0, 60, 1), nullptr);

    Midi_NEW_File g;
    g.appendEvent(0, 0, bytes({0xF0, 0x7E, 0x01, 0xF7}));
    // In memory a SysEx event has no length. The writer puts it in after F0, counting the 3 bytes
    // that follow.
    EXPECT_EQ(trackData(written(g), 0), str({0x00, 0xF0, 0x03, 0x7E, 0x01, 0xF7, 0x00, 0xFF, 0x2F, 0x00}));
}

TEST(Midi_NEW_FileWriteTest, AppendEventCopy)
{
    Midi_NEW_File f;
    f.appendTracks(2);
    MidiEvent e(10, 2, bytes({0x90, 60, 1}));
    // Without a track argument the event's own track field, 2, picks the destination.
    MidiEvent* copy = f.appendEventCopy(e);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(f.eventCount(2), 1);
    EXPECT_EQ(copy->tick, 10);
    // An explicit track wins over the field, and the copy's field is set to match.
    copy = f.appendEventCopy(1, e);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->track, 1);
    EXPECT_EQ(f.eventCount(1), 1);
    // No track 7 exists, so the copy is refused.
    e.track = 7;
    EXPECT_EQ(f.appendEventCopy(e), nullptr);
}

TEST(Midi_NEW_FileWriteTest, UnsortedEventsAreClampedAndReported)
{
    Midi_NEW_File f;
    f.appendNoteOn(0, 100, 0, 60, 100);
    f.appendNoteOff(0, 50, 0, 60);
    bool ok = true;
    std::string errors;
    std::string file = written(f, &ok, &errors);
    // A negative delta makes the write fail, yet the file is still written in full.
    EXPECT_FALSE(ok);
    EXPECT_EQ(errors, "Error: negative delta tick value: -50\n"
                      "Timestamps must be sorted first (use Midi_NEW_File::sortTracks() before writing).\n");
    // The second event's delta of 50 - 100 = -50 is written as 0, since a delta time in the file
    // cannot be negative.
    EXPECT_EQ(trackData(file, 0), str({0x64, 0x90, 0x3C, 0x64, 0x00, 0x90, 0x3C, 0x00, 0x00, 0xFF, 0x2F, 0x00}));
    // The write works with deltas, so even after a failure it has to bring back the absolute mode
    // and the ticks as they were, 100 and 50.
    EXPECT_TRUE(f.isAbsoluteTicks());
    EXPECT_EQ(f.event(0, 0).tick, 100);
    EXPECT_EQ(f.event(0, 1).tick, 50);

    f.sortTracks();
    EXPECT_EQ(f.event(0, 0).tick, 50);
    EXPECT_TRUE(written(f, &ok) != "");
    EXPECT_TRUE(ok);
}

TEST(Midi_NEW_FileWriteTest, VariableLengthLimits)
{
    // A variable-length number holds 7 bits a byte in at most 4 bytes, so (1 << 28) - 1 is the
    // largest. The next value is clamped to it and the write reports failure.
    struct Case { int tick; std::string bytes; bool ok; };
    const Case cases[] = {
        {0, str({0x00}), true}, {127, str({0x7F}), true}, {128, str({0x81, 0x00}), true},
        {(1 << 28) - 1, str({0xFF, 0xFF, 0xFF, 0x7F}), true},
        {1 << 28, str({0xFF, 0xFF, 0xFF, 0x7F}), false},
    };
    for (const Case& c : cases) {
        Midi_NEW_File f;
        f.appendPatchChange(0, c.tick, 0, 1);
        // Starting from the opposite of the expected result makes the check fail if written()
        // never sets the flag.
        bool ok = !c.ok;
        std::string errors;
        std::string data = trackData(written(f, &ok, &errors), 0);
        // The delta time is the first thing in the track data, so comparing the front is enough.
        EXPECT_EQ(data.substr(0, c.bytes.size()), c.bytes) << c.tick;
        EXPECT_EQ(ok, c.ok) << c.tick;
        EXPECT_EQ(errors, c.ok ? "" : "Error: number too large to convert to VLV\n");
    }
}

TEST(Midi_NEW_FileWriteTest, TickModesSurviveWriting)
{
    Midi_NEW_File f;
    f.appendNoteOn(0, 10, 0, 60, 100);
    f.appendNoteOff(0, 30, 0, 60);
    f.convertToDeltaTicks();
    EXPECT_TRUE(f.isDeltaTicks());
    // Ticks 10 and 30 become deltas 10 and 20.
    EXPECT_EQ(f.event(0, 1).tick, 20);
    std::string deltaFile = written(f);
    EXPECT_TRUE(f.isDeltaTicks());
    EXPECT_EQ(f.event(0, 1).tick, 20);
    CaptureStderr capture;
    // Deltas depend on the event before them, so sorting is refused in this mode. The warning ends
    // without a line feed.
    f.sortTracks();
    EXPECT_EQ(capture.text(), "Warning: Sorting only allowed in absolute tick mode.");
    f.convertToAbsoluteTicks();
    EXPECT_EQ(f.event(0, 1).tick, 30);
    // The same events give the same bytes whichever tick mode they are held in.
    EXPECT_EQ(written(f), deltaFile);
    EXPECT_EQ(f.event(0, 1).tick, 30);
}

TEST(Midi_NEW_FileWriteTest, NamedFilesAndStreamErrors)
{
    std::string dir = brastel::test::makeTempDir("smfwrite");
    Midi_NEW_File f;
    EXPECT_TRUE(f.write(dir + "/out.mid"));
    EXPECT_EQ(brastel::test::readFileBytes(dir + "/out.mid"), kDefaultFile);

    CaptureStderr capture;
    EXPECT_FALSE(f.write(dir + "/missing/out.mid"));
    EXPECT_EQ(capture.text(), "Error: could not write: " + dir + "/missing/out.mid\n");
    // A path that cannot be opened makes the call return false but leaves the status true, unlike
    // the full device below.
    EXPECT_TRUE(f.status());

    // A full device: the failure is reported.
    if (access("/dev/full", W_OK) == 0) {
        // At 4 bytes an event this is about 80,000 bytes, so the device has to refuse data while
        // the file is being written.
        Midi_NEW_File big;
        for (int i = 0; i < 20000; ++i)
            big.appendNoteOn(0, i, 0, 60, 100);
        EXPECT_FALSE(big.write("/dev/full"));
        EXPECT_FALSE(big.status());
    }
    std::ostringstream broken;
    broken.setstate(std::ios::badbit);
    EXPECT_FALSE(f.write(broken));
}

TEST(Midi_NEW_FileWriteTest, HexDump)
{
    Midi_NEW_File f;
    std::ostringstream out;
    // The default file has 26 bytes: at 4 a line that is six full lines and one of two bytes,
    // which makes 7 line feeds.
    EXPECT_TRUE(f.writeHexDump(out, 4));
    std::string text = out.str();
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 7);
    EXPECT_EQ(text.substr(0, 12), "4d 54 68 64\n");
    EXPECT_EQ(text.substr(text.size() - 7), "\n2f 00\n");

    std::ostringstream one;
    f.writeHexDump(one, 0);
    // A width of 0 puts it all on one line. Two digits for each of 26 bytes and a space between
    // them come to 26 * 3 - 1 characters, with no space or line feed at the end.
    EXPECT_EQ(one.str().size(), 26u * 3 - 1);
    EXPECT_EQ(one.str().find('\n'), std::string::npos);

    std::ostringstream defaults;
    f.writeHexDump(defaults, -1);
    // A negative width falls back to 25 bytes a line, so the first line feed stands after 25 * 3 -
    // 1 characters.
    EXPECT_EQ(defaults.str().find('\n'), 25u * 3 - 1);

    std::string dir = brastel::test::makeTempDir("smfhex");
    EXPECT_TRUE(f.writeHexDump(dir + "/dump.txt", 4));
    EXPECT_EQ(brastel::test::readFileBytes(dir + "/dump.txt"), text);
}

TEST(Midi_NEW_FileWriteTest, AnnotatedTextReadsBack)
{
    Midi_NEW_File f;
    f.appendTracks(1);
    f.setTicksPerQuarter(480);
    f.appendTempo(0, 0, 100);
    f.appendTimeSignature(0, 0, 3, 4);
    f.appendTrackName(1, 0, "bass");
    f.appendNoteOn(1, 0, 2, 40, 90);
    f.appendNoteOff(1, 240, 2, 40);
    for (bool comments : {false, true}) {
        std::ostringstream text;
        // Both forms must read back alike; only the one with comments names the events.
        EXPECT_TRUE(comments ? f.writeAnnotatedTextWithComments(text) : f.writeAnnotatedText(text));
        EXPECT_EQ(text.str().find("; tempo") != std::string::npos, comments);
        std::istringstream in(text.str());
        Midi_NEW_File back;
        ASSERT_TRUE(back.read(in));
        // Comparing the written bytes covers the header, the ticks and the events of both tracks
        // at once.
        EXPECT_EQ(written(back), written(f));
    }
    std::ostringstream streamed;
    streamed << f;
    // The stream operator uses the form with comments. Key 40 is 20 below C4, which is E2.
    EXPECT_NE(streamed.str().find("; note-on E2"), std::string::npos);

    std::string dir = brastel::test::makeTempDir("smftext");
    EXPECT_TRUE(f.writeAnnotatedText(dir + "/a.txt"));
    // The constructor takes a path and reads annotated text as well as binary files.
    Midi_NEW_File fromFile(dir + "/a.txt");
    EXPECT_TRUE(fromFile.status());
    EXPECT_EQ(written(fromFile), written(f));
}

TEST(Midi_NEW_FileWriteTest, TracksAddAndRemove)
{
    Midi_NEW_File f;
    // The only track cannot be removed, so the count stays at 1.
    f.removeTrack(0);
    EXPECT_EQ(f.getTrackCount(), 1);
    EXPECT_EQ(f.appendTrack(), 1);
    EXPECT_EQ(f.appendTracks(1), 2);
    f.appendNoteOn(2, 0, 0, 1, 1);
    f.removeTrack(1);
    ASSERT_EQ(f.getTrackCount(), 2);
    EXPECT_EQ(f.eventCount(1), 1);
    // Track 2 moves down to index 1, but its events keep the old number 2 in their track field.
    // This differs from absorbTrack, which renumbers them.
    EXPECT_EQ(f.event(1, 0).track, 2);
    f.removeTrack(5);
    EXPECT_EQ(f.getTrackCount(), 2);
    f.reserveEvents(1, 50000);
    EXPECT_GE(f.track(1).capacity(), 50000);
    CaptureStderr capture;
    f.sortTrack(2);
    f.sortTrack(-1);
    EXPECT_EQ(capture.text(), "Warning: track 2 does not exist.\nWarning: track -1 does not exist.\n");
}

TEST(Midi_NEW_FileWriteTest, ByteOrderWriters)
{
    std::ostringstream out;
    // The argument's type picks the overload and with it the number of bytes, so the casts are
    // needed: a bare 0x1234 is an int and not a 16-bit value.
    Midi_NEW_File::writeLittleEndian(out, uint16_t(0x1234));
    Midi_NEW_File::writeLittleEndian(out, int16_t(-2));
    Midi_NEW_File::writeLittleEndian(out, uint32_t(0x01020304));
    Midi_NEW_File::writeLittleEndian(out, int32_t(-1));
    Midi_NEW_File::writeLittleEndian(out, 1.0f);
    Midi_NEW_File::writeLittleEndian(out, 1.0);
    Midi_NEW_File::writeBigEndian(out, uint16_t(0x1234));
    Midi_NEW_File::writeBigEndian(out, uint32_t(0x01020304));
    Midi_NEW_File::writeBigEndian(out, 1.0f);
    Midi_NEW_File::writeBigEndian(out, 1.0);
    EXPECT_EQ(out.str(), str({0x34, 0x12, 0xFE, 0xFF, 4, 3, 2, 1, 0xFF, 0xFF, 0xFF, 0xFF,
                              0, 0, 0x80, 0x3F, 0, 0, 0, 0, 0, 0, 0xF0, 0x3F,
                              0x12, 0x34, 1, 2, 3, 4, 0x3F, 0x80, 0, 0, 0x3F, 0xF0, 0, 0, 0, 0, 0, 0}));
}

} // namespace

// The text event's last three bytes look just like an end-of-track. A writer that judged by the
// last bytes of the data would leave out the real one and produce a track without an end.
TEST(Midi_NEW_FileWriteTest, EveryTrackEndsWithAnEndOfTrackWhateverItsLastEventHolds)
{
    // A text event whose text is FF 2F 00, then the track's two end-of-track events.
    const std::string file = str({'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0, 0x60, 'M', 'T', 'r', 'k', 0, 0, 0,
                                  11, 0x00, 0xFF, 0x01, 0x03, 0xFF, 0x2F, 0x00, 0x00, 0xFF, 0x2F, 0x00});
    Midi_NEW_File f;
    std::istringstream in(file);
    ASSERT_TRUE(f.read(in));
    std::string out = written(f);
    // The 11 bytes are 7 for the text event with its delta and 4 for a single end-of-track.
    EXPECT_EQ(trackData(out, 0), str({0x00, 0xFF, 0x01, 0x03, 0xFF, 0x2F, 0x00, 0x00, 0xFF, 0x2F, 0x00}));

    // What was written reads back as the same events.
    Midi_NEW_File back;
    std::istringstream again(out);
    ASSERT_TRUE(back.read(again));
    ASSERT_EQ(back.eventCount(0), 2);
    EXPECT_EQ(toVector(back.event(0, 0)), toVector(f.event(0, 0)));
    // Byte 0 of a meta event is FF and byte 1 its type; type 2F shows that the second event is the
    // end-of-track.
    EXPECT_EQ(back.event(0, 1)[1], 0x2F);
}
