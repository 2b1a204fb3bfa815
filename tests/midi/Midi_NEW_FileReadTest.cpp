/*
 * Feeds MIDI files built in memory to the reader and checks the result, the messages on the error
 * stream and the events left in the object. The usual path is smf() for the bytes, readInto() for
 * the read, then a look at the object's tracks. A fault in the header leaves the earlier content
 * as it was, while a fault in a track keeps the events read before it. Further tests cover named
 * files, annotated text as input, cut or altered data, and ticks at the edge of the integer range.
 */
#include "Midi_NEW_File.h"
#include "MidiTestHelpers.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

using miditest::bigEndian;
using miditest::bytes;
using miditest::CaptureStderr;
using miditest::smf;
using miditest::str;

namespace {

struct ReadResult {
    bool ok;
    std::string errors;
};

// The file object belongs to the caller, so its content and status can be checked after the read,
// or a second read tried on it. The capture covers just this one read: its text is copied into the
// result before the destructor gives std::cerr its own buffer back.
ReadResult readInto(Midi_NEW_File& file, const std::string& data)
{
    std::istringstream in(data);
    CaptureStderr capture;
    bool ok = file.read(in);
    return {ok, capture.text()};
}

// Zero delta time followed by the end-of-track event, ready to be added to a track's data.
const std::string kEot = str({0x00, 0xFF, 0x2F, 0x00});

TEST(Midi_NEW_FileReadTest, DefaultObject)
{
    Midi_NEW_File f;
    EXPECT_EQ(f.getTrackCount(), 1);
    EXPECT_EQ(f.eventCount(0), 0);
    EXPECT_EQ(f.getTicksPerQuarter(), 120);
    EXPECT_TRUE(f.isAbsoluteTicks());
    EXPECT_TRUE(f.isSplit());
    EXPECT_TRUE(f.status());
    EXPECT_EQ(f.getFileName(), "");
    EXPECT_FALSE(f.timeMapValid());
    EXPECT_FALSE(f.notesPaired());
    f.setMillisecondTicks();
    // The getter returns the raw division word here. Its high byte 0xE7 is -25, for 25 frames per
    // second, and its low byte 0x28 is 40 ticks per frame, so 25 * 40 = 1000 ticks make one
    // second.
    EXPECT_EQ(f.getTicksPerQuarter(), 0xE728);
}

TEST(Midi_NEW_FileReadTest, FormatZeroFile)
{
    // The delta 0x83 0x60 carries seven bits per byte: 3 * 128 + 96 = 480, one quarter note at
    // this division. That is the tick expected of the last two events.
    std::string track = str({0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20, 0x00, 0x90, 0x3C, 0x40,
                             0x83, 0x60, 0x80, 0x3C, 0x00}) + kEot;
    Midi_NEW_File f;
    ReadResult r = readInto(f, smf(0, 480, {track}));
    EXPECT_TRUE(r.ok) << r.errors;
    EXPECT_EQ(r.errors, "");
    EXPECT_TRUE(f.status());
    ASSERT_EQ(f.getTrackCount(), 1);
    ASSERT_EQ(f.eventCount(0), 4);
    const int ticks[4] = {0, 0, 480, 480};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(f.event(0, i).tick, ticks[i]);
        // A successful read numbers the events from 1, because 0 stands for an event without a
        // number.
        EXPECT_EQ(f.event(0, i).sequence, i + 1);
        EXPECT_EQ(f.event(0, i).track, 0);
    }
    EXPECT_TRUE(f.event(0, 0).isTempo());
    EXPECT_TRUE(f.event(0, 3).isEndOfTrack());
    EXPECT_TRUE(f.isAbsoluteTicks());
    EXPECT_EQ(f.getTicksPerQuarter(), 480);
}

TEST(Midi_NEW_FileReadTest, MessagesAsStored)
{
    // The text length 0x81 0x48 is 128 + 72 = 200, and 0x81 0x80 0x00 is 16384. They exercise
    // lengths of two and three bytes.
    std::string track0 = str({0x00, 0x90, 0x3C, 0x40, 0x00, 0x3E, 0x40,   // running status
                              0x00, 0xF0, 0x03, 0x7E, 0x01, 0xF7,          // SysEx
                              0x00, 0xF7, 0x00,                            // empty SysEx
                              0x00, 0xFF, 0x01, 0x81, 0x48}) + std::string(200, 'x') +
                         str({0x00, 0xFF, 0x7F, 0x81, 0x80, 0x00}) + std::string(16384, 'y') +
                         str({0x00, 0xF8, 0x00, 0xC1, 0x05}) + kEot;
    std::string track1 = str({0x10, 0xB0, 0x07, 0x64}) + kEot;
    Midi_NEW_File f;
    ReadResult r = readInto(f, smf(1, 96, {track0, track1}));
    ASSERT_TRUE(r.ok) << r.errors;
    ASSERT_EQ(f.getTrackCount(), 2);
    ASSERT_EQ(f.eventCount(0), 9);
    EXPECT_EQ(f.event(0, 0).bytes(), bytes({0x90, 0x3C, 0x40}));
    EXPECT_EQ(f.event(0, 1).bytes(), bytes({0x90, 0x3E, 0x40}));
    // A SysEx message is stored without its length byte, so the 0x03 is gone. With length 0 only
    // the status byte remains.
    EXPECT_EQ(f.event(0, 2).bytes(), bytes({0xF0, 0x7E, 0x01, 0xF7}));
    EXPECT_EQ(f.event(0, 3).bytes(), bytes({0xF7}));
    // Meta events do keep their length bytes: 0xFF, the type and two length bytes make the 4 in
    // front of the text. The longer event below has three length bytes, hence 5.
    EXPECT_EQ(f.event(0, 4).size(), 4 + 200);
    EXPECT_EQ(f.event(0, 4)[2], 0x81);
    EXPECT_EQ(f.event(0, 4)[3], 0x48);
    EXPECT_EQ(f.event(0, 5).size(), 5 + 16384);
    EXPECT_EQ(f.event(0, 6).bytes(), bytes({0xF8}));
    EXPECT_EQ(f.event(0, 7).bytes(), bytes({0xC1, 0x05}));
    // Sequence numbers continue from track to track.
    EXPECT_EQ(f.event(0, 8).sequence, 9);
    EXPECT_EQ(f.event(1, 0).sequence, 10);
    EXPECT_EQ(f.event(1, 0).tick, 16);
    EXPECT_EQ(f.event(1, 0).track, 1);
}

TEST(Midi_NEW_FileReadTest, SmpteDivisions)
{
    struct Case { int high; int ticks; const char* warnings; };
    // The high byte is the negative frame rate and the low byte the ticks per frame. 0xE8 is -24,
    // so 24 * 40 = 960 ticks per second. An unusual rate such as 26 brings a warning, but the read
    // still succeeds.
    const Case cases[] = {
        {0xE7, 1000, ""}, {0xE8, 960, ""}, {0xE3, 29 * 40, ""}, {0xE2, 1200, ""},
        {0xE6, 1040, "Warning: unknown FPS: 26\nUsing non-standard FPS: 26\n"},
    };
    for (const Case& c : cases) {
        Midi_NEW_File f;
        ReadResult r = readInto(f, smf(0, (c.high << 8) | 40, {kEot}));
        EXPECT_TRUE(r.ok);
        EXPECT_EQ(f.getTicksPerQuarter(), c.ticks);
        EXPECT_EQ(r.errors, c.warnings);
    }
}

TEST(Midi_NEW_FileReadTest, HeaderErrors)
{
    std::string good = smf(0, 96, {kEot});
    struct Case { std::string data; const char* errors; };
    const Case cases[] = {
        {"MTh", "In file : unexpected end of file.\nExpecting 'd' at fourth byte, but found nothing.\n"},
        {"M", "In file : unexpected end of file.\nExpecting 'T' at second byte, but found nothing.\n"},
        {"MTxd" + good.substr(4), "File  is not a MIDI file\nExpecting 'h' at third byte but got 'x'\n"},
        {"MThd" + bigEndian(8, 4) + good.substr(8),
         "File  is not a MIDI 1.0 Standard MIDI file.\nThe header size is 8 bytes.\n"},
        {smf(2, 96, {kEot}), "Error: cannot handle a type-2 MIDI file\n"},
        {smf(0, 96, {kEot, kEot}),
         "Error: Type 0 MIDI file can only contain one track\nInstead track count is: 2\n"},
    };
    for (const Case& c : cases) {
        Midi_NEW_File f;
        // This note is the marker: if a failed read had cleared or replaced the tracks, the counts
        // at the end of the loop would differ.
        f.appendNoteOn(0, 5, 0, 60, 100);
        ReadResult r = readInto(f, c.data);
        EXPECT_FALSE(r.ok);
        EXPECT_FALSE(f.status());
        EXPECT_EQ(r.errors, c.errors);
        // Nothing was accepted: the file is as it was.
        ASSERT_EQ(f.getTrackCount(), 1);
        EXPECT_EQ(f.eventCount(0), 1);
    }
}

TEST(Midi_NEW_FileReadTest, TrackErrorsKeepWhatWasRead)
{
    std::string t0 = str({0x00, 0x90, 0x3C, 0x40, 0x10, 0x80, 0x3C, 0x00}) + kEot;
    // The last field counts the events completed before the fault. When a whole note-on is
    // followed by a running-status key without a velocity, the first is kept and the cut one
    // dropped, which gives 1.
    struct Case { std::string second; const char* errors; int eventsInSecond; };
    const Case cases[] = {
        {"MTr", "In file : unexpected end of file.\nExpecting 'k' at fourth byte in track, but found nothing.\n", 0},
        {"MXrk" + bigEndian(4, 4) + kEot, "File  is not a MIDI file\nExpecting 'T' at second byte in track but got 'X'\n", 0},
        {"MTrk" + bigEndian(8, 4) + str({0x00, 0x90, 0x3C, 0x40, 0x00, 0x3C}),
         "Error: unexpected end of file.\n", 1},
        {"MTrk" + bigEndian(8, 4) + str({0x00, 0x90, 0x3C, 0x40}), "Error: unexpected end of file.\n", 1},
        {"MTrk" + bigEndian(8, 4) + str({0x00, 0x3C, 0x40}),
         "Error: running command with no previous command\n", 0},
        {"MTrk" + bigEndian(8, 4) + str({0x00, 0xFF, 0x01, 0x00, 0x00, 0x3C, 0x40}),
         "Error: running status not permitted with meta and sysex event.\nByte is 0x3c\n", 1},
        {"MTrk" + bigEndian(8, 4) + str({0x00, 0x90, 0x3C, 0x90}), "MIDI data byte too large: 144\n", 0},
        {"MTrk" + bigEndian(8, 4) + str({0x00, 0xFF, 0x01, 0x81, 0x81, 0x81, 0x81, 0x00}),
         "Error: cannot handle large VLVs\n", 0},
        {"MTrk" + bigEndian(8, 4) + str({0x80, 0x80, 0x80, 0x80, 0x80, 0x90, 0x3C, 0x40}),
         "VLV number is too large\n", 0},
        // Forged lengths: nothing is reserved for bytes that are not there.
        {"MTrk" + bigEndian(0xFFFFFFF0u, 4) + str({0x00, 0xF0, 0x8F, 0xFF, 0xFF, 0xFF, 0x7F, 1, 2}),
         "Error: unexpected end of file.\n", 0},
        {"MTrk" + bigEndian(8, 4) + str({0x00, 0xFF, 0x01, 0xFF, 0xFF, 0xFF, 0x7F, 'a'}),
         "Error: unexpected end of file.\n", 0},
    };
    for (const Case& c : cases) {
        Midi_NEW_File f;
        // The header declares two tracks but smf() gets only the valid one. Each case then adds
        // its own second chunk as raw bytes, so it can break the chunk name or the length too.
        ReadResult r = readInto(f, smf(1, 96, {t0}, 2) + c.second);
        EXPECT_FALSE(r.ok);
        EXPECT_FALSE(f.status());
        EXPECT_EQ(r.errors, c.errors);
        ASSERT_EQ(f.getTrackCount(), 2);
        EXPECT_EQ(f.eventCount(0), 3);
        // Both declared tracks exist even when the second chunk could not be opened; that track is
        // then empty.
        EXPECT_EQ(f.eventCount(1), c.eventsInSecond);
        EXPECT_EQ(f.event(0, 1).tick, 16);
        // A failed read ends without numbering the events, so even the intact first track stays at
        // 0, while its ticks are already absolute.
        EXPECT_EQ(f.event(0, 0).sequence, 0);
        EXPECT_TRUE(f.isAbsoluteTicks());
    }
}

TEST(Midi_NEW_FileReadTest, HostileCountsReserveNothingLarge)
{
    // 65535 declared tracks and a track length of 4 GB in a file of a few bytes.
    std::string data = smf(1, 96, {}, 65535) + "MTrk" + bigEndian(0xFFFFFFFFu, 4) + str({0x00, 0x90});
    Midi_NEW_File f;
    ReadResult r = readInto(f, data);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(f.getTrackCount(), 65535);
    // A track built on its own reserves at least 1000 slots. For 65535 tracks that would be over
    // 65 million, so the reader must size a track by the data present and leave the tracks it
    // never reaches at 0.
    EXPECT_LT(f.track(0).capacity(), 64);
    EXPECT_EQ(f.track(1).capacity(), 0);
}

TEST(Midi_NEW_FileReadTest, NoTracksAndNamedFiles)
{
    Midi_NEW_File empty;
    ReadResult r = readInto(empty, smf(1, 96, {}));
    // A header that declares no tracks is valid, and the object then has none, not the single
    // empty track it starts with.
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(empty.getTrackCount(), 0);

    std::string dir = brastel::test::makeTempDir("smfread");
    std::string path = dir + "/song.mid";
    ASSERT_TRUE(brastel::test::writeFileBytes(path, smf(0, 240, {str({0x00, 0xC0, 0x01}) + kEot})));
    Midi_NEW_File f(path);
    EXPECT_TRUE(f.status());
    EXPECT_EQ(f.getFileName(), "song.mid");
    EXPECT_EQ(f.eventCount(0), 2);
    EXPECT_EQ(f.getTicksPerQuarter(), 240);

    CaptureStderr capture;
    // A file that can't be opened fails without a message. The stored name and the status change,
    // but the two events from the earlier read stay.
    EXPECT_FALSE(f.read(dir + "/missing.mid"));
    EXPECT_EQ(capture.text(), "");
    EXPECT_FALSE(f.status());
    EXPECT_EQ(f.getFileName(), "missing.mid");
    EXPECT_EQ(f.eventCount(0), 2);
}

TEST(Midi_NEW_FileReadTest, AnnotatedTextInput)
{
    // The reader also takes a text form. Quoted text stands for its characters, bare pairs are hex
    // bytes, and an apostrophe marks a decimal number with its byte count in front, so 2'480 is
    // 480 in two bytes. A leading v writes a variable-length number: v480 becomes 0x83 0x60.
    const char* text =
        "\"MThd\" 4'6 2'0 2'1 2'480\n"
        "\"MTrk\" 4'12\n"
        "v0 90 '60 '64\n"
        "v480 80 '60 '0\n"
        "v0 ff 2f v0";
    Midi_NEW_File f;
    ReadResult r = readInto(f, text);
    EXPECT_TRUE(r.ok) << r.errors;
    ASSERT_EQ(f.eventCount(0), 3);
    EXPECT_EQ(f.event(0, 1).tick, 480);
    EXPECT_TRUE(f.event(0, 2).isEndOfTrack());

    Midi_NEW_File bad;
    r = readInto(bad, "01 02 03\n");
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.errors, "Bad MIDI data input\n");
    // The same object is read into again, so an earlier failure must not block the next read. Each
    // call has its own capture, which keeps the first message out of this result.
    r = readInto(bad, "");
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.errors, "Bad MIDI data input\n");
}

// Every prefix of a valid file fails cleanly, and so does every single-byte
// corruption of it (no crash, no overrun, no hang).
TEST(Midi_NEW_FileReadTest, TruncatedAndCorruptedFiles)
{
    std::string track = str({0x00, 0xFF, 0x03, 0x02, 'h', 'i', 0x00, 0x90, 0x3C, 0x40, 0x60, 0x3C, 0x00,
                             0x00, 0xF0, 0x02, 0x01, 0xF7, 0x00, 0xE0, 0x00, 0x40}) + kEot;
    // With two tracks, one of the cuts falls exactly after the first chunk. It must fail as well,
    // since the header promises another.
    std::string file = smf(1, 96, {track, track});
    // The loop stops one byte short of the full length, because the whole file is valid and would
    // not fail.
    for (size_t cut = 0; cut < file.size(); ++cut) {
        Midi_NEW_File f;
        ReadResult r = readInto(f, file.substr(0, cut));
        EXPECT_FALSE(r.ok) << cut;
        EXPECT_FALSE(r.errors.empty()) << cut;
    }
    for (size_t at = 0; at < file.size(); ++at) {
        for (int value : {0x00, 0x7F, 0x80, 0xFF}) {
            std::string broken = file;
            broken[at] = static_cast<char>(value);
            Midi_NEW_File f;
            // The result is left unchecked, as some changes still give a readable file, for
            // example 0x7F in place of the key 0x3C. What counts is that the call returns.
            readInto(f, broken);
        }
    }
}

} // namespace

TEST(Midi_NEW_FileReadTest, ATrackWhoseTimePassesTheLargestTickFailsTheRead)
{
    // The ninth delta of 0x0FFFFFFF takes the track's time past 2^31 - 1.
    std::string track = str({0x00, 0x90, 0x3C, 0x40});
    // Each round adds a delta of 268,435,455 and an empty text event. Eight of them reach
    // 2,147,483,640, just 7 below the largest 32-bit tick, and the ninth would go beyond it.
    for (int i = 0; i < 9; ++i)
        track += str({0xFF, 0xFF, 0xFF, 0x7F, 0xFF, 0x01, 0x00});
    track += str({0x00, 0x80, 0x00, 0x01}) + kEot;
    Midi_NEW_File f;
    std::istringstream in(smf(0, 480, {track}));
    CaptureStderr capture;
    EXPECT_FALSE(f.read(in));
    EXPECT_FALSE(f.status());
    // The message counts tracks from 1, so the track at index 0 is called track 1.
    EXPECT_NE(capture.text().find("Error: event time past the largest tick in track 1\n"), std::string::npos);
    // The events before it stay.
    ASSERT_EQ(f.getTrackCount(), 1);
    // The note-on and the eight text events that still fit make nine. The ninth text event and
    // what follows it are not stored.
    EXPECT_EQ(f.eventCount(0), 9);
    EXPECT_EQ(f.event(0, 8).tick, 8 * 0x0FFFFFFF);
}

TEST(Midi_NEW_FileReadTest, DurationsOfHandSetTicksStayInRange)
{
    Midi_NEW_File f;
    MidiEvent* on = f.appendNoteOn(0, INT32_MIN, 0, 60, 100);
    // The pointer to the note-on is used again after this second append, so appending must not
    // move events already in the list.
    MidiEvent* off = f.appendNoteOff(0, INT32_MAX, 0, 60);
    on->pairWith(off);
    // The true distance is 2^32 - 1, which does not fit in an int, so the duration is capped at
    // the largest value. One pairWith() call links both ends, and the note-off reports the same
    // positive length.
    EXPECT_EQ(on->durationInTicks(), INT32_MAX);
    EXPECT_EQ(off->durationInTicks(), INT32_MAX);
}
