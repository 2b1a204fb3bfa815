/*
 * Checks MidiNoteFile, which reads the notes, tempo, time signature and division of a Standard
 * MIDI File and writes note lists back as a single track. Most reading tests assemble a file byte
 * by byte, save it through readBytes, and collect the result with notesOf. The writing tests go
 * the other way: setNotes and then writeFile, with the output compared byte for byte. A result of
 * 1 means success and 0 failure, but a failed read can still leave notes behind. The last tests
 * call the low-level steps one at a time and probe ticks at the limits of a 32-bit int.
 */
#include "MidiNoteFile.h"
#include "MidiTestHelpers.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <unistd.h>

using miditest::bigEndian;
using miditest::smf;
using miditest::str;

namespace {

// Delta 0 and the end-of-track event, appended to the event bytes of most test tracks.
const std::string kEot = str({0x00, 0xFF, 0x2F, 0x00});

// Note-ons and note-offs are kept as separate lists in the order they were read; nothing here
// pairs an off with its on.
struct Notes {
    std::vector<int> onPitches, onTicks, velocities, offPitches, offTicks;
};

// Sizes each buffer from the reported count before copying. The count is passed by reference and
// overwritten with the number copied, so the velocity call uses the number the note-on call left
// in it, and count must be set again for the note-offs.
Notes notesOf(const MidiNoteFile& f)
{
    Notes n;
    int count = f.noteOnCount();
    n.onPitches.resize(static_cast<size_t>(count));
    n.onTicks.resize(static_cast<size_t>(count));
    n.velocities.resize(static_cast<size_t>(count));
    f.copyNoteOns(n.onPitches.data(), n.onTicks.data(), count);
    f.copyNoteOnVelocities(n.velocities.data(), count);
    count = f.noteOffCount();
    n.offPitches.resize(static_cast<size_t>(count));
    n.offTicks.resize(static_cast<size_t>(count));
    f.copyNoteOffs(n.offPitches.data(), n.offTicks.data(), count);
    return n;
}

// Writes the bytes to a file in a temporary directory, because readFile takes a path, and returns
// its result for the caller to check.
int readBytes(MidiNoteFile& f, const std::string& bytes)
{
    std::string path = brastel::test::makeTempDir("notes") + "/in.mid";
    EXPECT_TRUE(brastel::test::writeFileBytes(path, bytes));
    return f.readFile(SimpleString(path.c_str()));
}

TEST(MidiNoteFileTest, Defaults)
{
    MidiNoteFile f;
    EXPECT_EQ(f.getTicksPerQuarter(), 960);
    EXPECT_EQ(f.getTempo(), 120.0f);
    int num = 0, den = 0;
    f.getTimeSignature(num, den);
    EXPECT_EQ(num, 4);
    EXPECT_EQ(den, 4);
    EXPECT_EQ(f.noteOnCount(), 0);
    EXPECT_EQ(f.readFile(SimpleString("/nonexistent/file.mid")), 0);
}

TEST(MidiNoteFileTest, OneNote)
{
    MidiNoteFile f;
    // 0x83 0x60 is 3 * 128 + 96 = 480 ticks. The second event is a note-on with velocity 0 and has
    // to be listed as a note-off.
    ASSERT_EQ(readBytes(f, smf(0, 480, {str({0x00, 0x90, 60, 100, 0x83, 0x60, 0x90, 60, 0}) + kEot})), 1);
    Notes n = notesOf(f);
    EXPECT_EQ(n.onPitches, std::vector<int>{60});
    EXPECT_EQ(n.onTicks, std::vector<int>{0});
    EXPECT_EQ(n.velocities, std::vector<int>{100});
    EXPECT_EQ(n.offPitches, std::vector<int>{60});
    EXPECT_EQ(n.offTicks, std::vector<int>{480});
    EXPECT_EQ(f.getTicksPerQuarter(), 480);
    // No tempo event was read, so this is the exact default and not a computed value.
    EXPECT_EQ(f.getTempo(), 120.0f);
}

TEST(MidiNoteFileTest, RunningStatusAcrossMetaAndSysex)
{
    // 90 3C 64, then a tempo, a time signature and a SysEx, then a data byte
    // with no status: the running status is the last status byte, so after
    // the meta events the note bytes need their status again; after 90 they
    // do not.
    std::string track = str({0x00, 0x90, 0x3C, 0x64, 0x00, 0x3C, 0x00,
                             0x00, 0xFF, 0x51, 0x03, 0x09, 0x27, 0xC0,
                             0x00, 0xFF, 0x58, 0x04, 0x06, 0x03, 0x18, 0x08,
                             0x00, 0xF0, 0x05, 1, 2, 3, 4, 0xF7,
                             0x10, 0x90, 0x40, 0x50, 0x10, 0x40, 0x00}) + kEot;
    MidiNoteFile f;
    ASSERT_EQ(readBytes(f, smf(0, 96, {track})), 1);
    Notes n = notesOf(f);
    EXPECT_EQ(n.onPitches, (std::vector<int>{60, 64}));
    // The events before the second note have delta 0, so its tick is just 0x10; its note-off
    // follows another 16 ticks later.
    EXPECT_EQ(n.onTicks, (std::vector<int>{0, 16}));
    EXPECT_EQ(n.offPitches, (std::vector<int>{60, 64}));
    EXPECT_EQ(n.offTicks, (std::vector<int>{0, 32}));
    // 09 27 C0 is 600000 microseconds per quarter, and 60000000 / 600000 is 100.
    EXPECT_EQ(f.getTempo(), 100.0f);
    int num, den;
    f.getTimeSignature(num, den);
    EXPECT_EQ(num, 6);
    EXPECT_EQ(den, 8);
}

TEST(MidiNoteFileTest, RunningStatusOfAMetaEvent)
{
    // After a meta event the running status is FF: the next event's bytes
    // without a status read as another meta event (here a 6/8 time signature).
    std::string track = str({0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20,
                             0x00, 0x58, 0x04, 0x06, 0x03, 0x18, 0x08}) + kEot;
    MidiNoteFile f;
    ASSERT_EQ(readBytes(f, smf(0, 96, {track})), 1);
    int num, den;
    f.getTimeSignature(num, den);
    EXPECT_EQ(num, 6);
    EXPECT_EQ(den, 8);
}

TEST(MidiNoteFileTest, TempoInSinglePrecision)
{
    MidiNoteFile f;
    ASSERT_EQ(readBytes(f, smf(0, 96, {str({0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20}) + kEot})), 1);
    // The expected value repeats the division in float and then takes the reciprocal, because the
    // rounding of both steps is part of the result: it lands just below 120. Computing in double
    // or dividing only once could give exactly 120 and fail the next check.
    float expected = 1.0f / (500000.0f / 60000000.0f);
    EXPECT_EQ(f.getTempo(), expected);
    EXPECT_NE(f.getTempo(), 120.0f);
    EXPECT_NEAR(f.getTempo(), 119.99999f, 1e-5f);
}

TEST(MidiNoteFileTest, ChunksAndHeaderVariants)
{
    // A header of length 8, an unknown chunk between tracks, two tracks whose
    // ticks each start at 0.
    std::string header = "MThd" + bigEndian(8, 4) + str({0, 1, 0, 2, 0x01, 0xE0, 0xAA, 0xBB});
    std::string t1 = str({0x00, 0x90, 60, 1, 0x10, 0x80, 60, 0}) + kEot;
    std::string t2 = str({0x05, 0x91, 62, 2, 0x10, 0x81, 62, 0}) + kEot;
    std::string file = header + "MTrk" + bigEndian(uint32_t(t1.size()), 4) + t1 + "XTRA" + bigEndian(3, 4) +
                       "abc" + "MTrk" + bigEndian(uint32_t(t2.size()), 4) + t2;
    MidiNoteFile f;
    ASSERT_EQ(readBytes(f, file), 1);
    Notes n = notesOf(f);
    // The second track starts again from 0, so its note is at 5 and ends at 5 + 16 = 21 rather
    // than following on from tick 16.
    EXPECT_EQ(n.onTicks, (std::vector<int>{0, 5}));
    EXPECT_EQ(n.offTicks, (std::vector<int>{16, 21}));
    EXPECT_EQ(f.getTicksPerQuarter(), 480);

    // Time-code division.
    MidiNoteFile smpte;
    // As a signed 16-bit number 0xE728 is -6360. The high bit marks a time-code division, so the
    // read fails, but the negative value can still be queried.
    EXPECT_EQ(readBytes(smpte, smf(0, 0xE728, {kEot})), 0);
    EXPECT_LT(smpte.getTicksPerQuarter(), 0);

    // No chunks at all: the defaults remain.
    MidiNoteFile none;
    // A file that opens but holds no chunks counts as success; only the settings and the empty
    // lists show that nothing was found.
    EXPECT_EQ(readBytes(none, "junk"), 1);
    EXPECT_EQ(none.getTicksPerQuarter(), 960);
    EXPECT_EQ(none.noteOnCount(), 0);
}

TEST(MidiNoteFileTest, StrayFirstNoteOffIsDropped)
{
    // The note-off for 50 comes before the first note-on and is not recorded, so on and off lists
    // still match by index here.
    std::string track = str({0x00, 0x80, 50, 0, 0x00, 0x90, 60, 100, 0x10, 0x80, 60, 0}) + kEot;
    MidiNoteFile f;
    ASSERT_EQ(readBytes(f, smf(0, 96, {track})), 1);
    Notes n = notesOf(f);
    EXPECT_EQ(n.onPitches, std::vector<int>{60});
    EXPECT_EQ(n.offPitches, std::vector<int>{60});
}

TEST(MidiNoteFileTest, TruncatedFilesEndAtTheEndOfTheFile)
{
    // A declared track length of 2 GB over a few bytes: the read ends at the
    // end of the file with the notes read so far.
    std::string track = str({0x00, 0x90, 60, 100, 0x10, 0x90, 62, 100, 0x10, 0x90});
    std::string file = "MThd" + bigEndian(6, 4) + str({0, 0, 0, 1, 0, 96}) + "MTrk" + bigEndian(0x7FFFFFF0u, 4) + track;
    MidiNoteFile f;
    ASSERT_EQ(readBytes(f, file), 1);
    // The third note-on stops after its status byte, so it has no key or velocity and is not
    // counted.
    EXPECT_EQ(f.noteOnCount(), 2);

    // Every prefix of a file reads without hanging.
    std::string whole = smf(0, 96, {str({0x00, 0xFF, 0x03, 0x02, 'a', 'b', 0x00, 0x90, 60, 100, 0x00, 0xF0, 0x02, 1, 0xF7,
                                         0x10, 0x80, 60, 0}) + kEot});
    // The cuts fall inside tags, lengths, deltas, text and SysEx data, and run from an empty file
    // to the whole one. Each must return 1, since a short file is not treated as an error.
    for (size_t cut = 0; cut <= whole.size(); ++cut) {
        MidiNoteFile g;
        EXPECT_EQ(readBytes(g, whole.substr(0, cut)), 1) << cut;
    }
}

TEST(MidiNoteFileTest, CopiesAreLimited)
{
    MidiNoteFile f;
    ASSERT_EQ(readBytes(f, smf(0, 96, {str({0x00, 0x90, 1, 1, 0x00, 0x90, 2, 1, 0x00, 0x90, 3, 1}) + kEot})), 1);
    int pitches[10], ticks[10];
    // On entry count is the room in the buffers and on return the number copied: 10 becomes 3.
    int count = 10;
    f.copyNoteOns(pitches, ticks, count);
    EXPECT_EQ(count, 3);
    EXPECT_EQ(pitches[2], 3);
    // With room for nothing, the buffers must not be written.
    int untouched[2] = {-7, -7};
    count = 0;
    f.copyNoteOns(untouched, untouched, count);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(untouched[0], -7);
    count = 5;
    f.copyNoteOffs(pitches, ticks, count);
    EXPECT_EQ(count, 0);
}

TEST(MidiNoteFileTest, WritesTheOneNoteFile)
{
    MidiNoteFile f;
    int pitches[1] = {60}, velocities[1] = {100}, on[1] = {0}, off[1] = {480};
    f.setNotes(1, pitches, velocities, on, off, 960);
    f.setTempo(120.0f);
    std::string path = brastel::test::makeTempDir("notewrite") + "/one.mid";
    ASSERT_EQ(f.writeFile(SimpleString(path.c_str()), SimpleString("A"), 0, true), 1);
    // The track length 0x19 is 25: 5 bytes for the name, 7 for the tempo, 4 for the note-on, 5 for
    // the note-off with its two-byte delta 83 60, and 4 for the end of track.
    EXPECT_EQ(brastel::test::readFileBytes(path),
              str({0x4D, 0x54, 0x68, 0x64, 0x00, 0x00, 0x00, 0x06, 0x00, 0x00, 0x00, 0x01, 0x03, 0xC0,
                   0x4D, 0x54, 0x72, 0x6B, 0x00, 0x00, 0x00, 0x19,
                   0x00, 0xFF, 0x03, 0x01, 0x41, 0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20,
                   0x00, 0x90, 0x3C, 0x64, 0x83, 0x60, 0x80, 0x3C, 0x00, 0x00, 0xFF, 0x2F, 0x00}));

    // And the reader reads it back.
    MidiNoteFile back;
    ASSERT_EQ(back.readFile(SimpleString(path.c_str())), 1);
    Notes n = notesOf(back);
    EXPECT_EQ(n.onTicks, std::vector<int>{0});
    EXPECT_EQ(n.offTicks, std::vector<int>{480});
    EXPECT_EQ(back.getTicksPerQuarter(), 960);
}

TEST(MidiNoteFileTest, WriterOrdersAndRaises)
{
    MidiNoteFile f;
    // Note 2 starts where note 1 ends (off first); note 3 has off == on.
    int pitches[3] = {60, 62, 64}, velocities[3] = {90, 91, 92}, on[3] = {0, 100, 200}, off[3] = {100, 300, 200};
    // setNotes writes into the caller's off array: a note that ends where it starts has its end
    // moved one tick later, 200 to 201. The array must therefore be writable.
    f.setNotes(3, pitches, velocities, on, off, 96);
    EXPECT_EQ(off[2], 201);
    std::string path = brastel::test::makeTempDir("noteorder") + "/three.mid";
    ASSERT_EQ(f.writeFile(SimpleString(path.c_str()), SimpleString(""), 5, false), 1);
    std::string bytes = brastel::test::readFileBytes(path);
    // 22 is the 14-byte file header plus the 8-byte head of the track chunk.
    std::string trackData = bytes.substr(22);
    // Events are merged by time, not by note. At tick 100 the end of 60 comes before the start of
    // 62; 64 then starts at 200 and ends at 201, and 62 ends 0x63 = 99 ticks later at 300. Channel
    // 5 gives status 95 and 85, and the false argument leaves out the tempo event.
    EXPECT_EQ(trackData, str({0x00, 0xFF, 0x03, 0x00,
                              0x00, 0x95, 60, 90, 0x64, 0x85, 60, 0, 0x00, 0x95, 62, 91,
                              0x64, 0x95, 64, 92, 0x01, 0x85, 64, 0, 0x63, 0x85, 62, 0,
                              0x00, 0xFF, 0x2F, 0x00}));
    // The four bytes at offset 18 hold the track length, which must equal the number of bytes that
    // follow.
    EXPECT_EQ(bytes.substr(18, 4), bigEndian(uint32_t(trackData.size()), 4));

    MidiNoteFile empty;
    std::string emptyPath = brastel::test::makeTempDir("noteempty") + "/e.mid";
    // With no notes set, the file still gets its name, the default tempo of 120 and an end of
    // track.
    ASSERT_EQ(empty.writeFile(SimpleString(emptyPath.c_str()), SimpleString("x"), 0, true), 1);
    EXPECT_EQ(brastel::test::readFileBytes(emptyPath).substr(22),
              str({0x00, 0xFF, 0x03, 0x01, 'x', 0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20, 0x00, 0xFF, 0x2F, 0x00}));
}

TEST(MidiNoteFileTest, WriteFailures)
{
    MidiNoteFile f;
    EXPECT_EQ(f.writeFile(SimpleString("/nonexistent/dir/x.mid"), SimpleString("a"), 0, true), 0);
    // On Linux /dev/full opens normally and then refuses the data, which tests a write error apart
    // from a failed open. The check skips this part where the device is absent.
    if (access("/dev/full", W_OK) == 0) {
        // 3000 notes make about 24000 bytes of events, more than a usual stdio buffer, so write
        // errors can appear before the file is closed.
        std::vector<int> pitches(3000, 60), velocities(3000, 100), on(3000), off(3000);
        for (int i = 0; i < 3000; ++i) {
            on[static_cast<size_t>(i)] = i * 10;
            off[static_cast<size_t>(i)] = i * 10 + 5;
        }
        MidiNoteFile big;
        big.setNotes(3000, pitches.data(), velocities.data(), on.data(), off.data(), 96);
        EXPECT_EQ(big.writeFile(SimpleString("/dev/full"), SimpleString("a"), 0, true), 0);
    }
}

TEST(MidiNoteFileTest, StandAloneSteps)
{
    std::string path = brastel::test::makeTempDir("notesteps") + "/steps.bin";
    FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    MidiNoteFile f;
    int count = 0;
    MidiNoteFile::writeVariableLength(file, 480, count);
    MidiNoteFile::writeVariableLength(file, 127, count);
    MidiNoteFile::writeVariableLength(file, 16384, count);
    // A negative value takes a single byte, 0x7F, the low seven bits of -1.
    MidiNoteFile::writeVariableLength(file, -1, count);
    EXPECT_EQ(count, 2 + 1 + 3 + 1);
    count = 0;
    // The second argument picks the event: 2 writes a time signature, 3 a key signature and 0 the
    // end of track. The third is the delta, so the end of track starts with 0A. Each call adds the
    // bytes it wrote to count.
    f.writeMetaEvent(file, 2, 0, 6, nullptr, 8, count);
    f.writeMetaEvent(file, 3, 0, 2, nullptr, 0, count);
    f.writeMetaEvent(file, 0, 10, 0, nullptr, 0, count);
    // A note event is three bytes with no delta in front. With 3 as the third argument they are
    // all zero; with 1 the status is 81 and pitch 130 is masked to 2.
    f.writeNoteEvent(file, 1, 3, 60, 100, count);
    f.writeNoteEvent(file, 1, 1, 130, 100, count);
    EXPECT_EQ(count, 8 + 6 + 4 + 3 + 3);
    std::fclose(file);
    EXPECT_EQ(brastel::test::readFileBytes(path),
              str({0x83, 0x60, 0x7F, 0x81, 0x80, 0x00, 0x7F,
                   0x00, 0xFF, 0x58, 0x04, 0x06, 0x03, 0x18, 0x08,
                   0x00, 0xFF, 0x59, 0x02, 0x02, 0x00,
                   0x0A, 0xFF, 0x2F, 0x00,
                   0x00, 0x00, 0x00,
                   0x81, 0x02, 0x64}));

    // The text starts right after the type, with no length byte, and ends at the zero.
    // applyMetaEvent edits it in place, turning brackets and the dash into spaces while keeping
    // the length, so the buffer must be writable.
    uint8_t name[] = {0xFF, 0x03, 'B', 'a', 's', 's', ' ', '(', 'L', 'i', 'v', 'e', ')', ' ', '-', ' ', '2', 0};
    f.applyMetaEvent(name);
    EXPECT_STREQ(reinterpret_cast<char*>(name + 2), "Bass  Live    2");

    ASSERT_TRUE(brastel::test::writeFileBytes(path, str({0x01, 0xE0, 0x00})));
    file = std::fopen(path.c_str(), "rb");
    int format = -1, tracks = -1;
    int16_t division = -1;
    // Three bytes cover the format and half of the track count. The missing low byte reads as FF,
    // giving 0x00FF, the division comes out as 0, and the call still returns 1.
    EXPECT_EQ(MidiNoteFile::readHeaderValues(file, format, tracks, division), 1);
    EXPECT_EQ(format, 0x01E0);
    EXPECT_EQ(tracks, 0x00FF);
    EXPECT_EQ(division, 0);
    std::fclose(file);

    ASSERT_TRUE(brastel::test::writeFileBytes(path, str({0x83, 0x60, 0x81})));
    file = std::fopen(path.c_str(), "rb");
    // The counter holds the bytes left in the track and drops by one for each byte read: 83 60
    // takes it from 10 to 8.
    int64_t counter = 10;
    EXPECT_EQ(MidiNoteFile::readVariableLength(file, counter), 480u);
    EXPECT_EQ(counter, 8);
    // With nothing left in the counter, the continuation bit of 0x81 is not followed; the value is
    // 0x81 & 0x7F = 1.
    counter = 0;
    EXPECT_EQ(MidiNoteFile::readVariableLength(file, counter), 1u); // spent counter: one byte
    EXPECT_EQ(counter, -1);
    EXPECT_EQ(MidiNoteFile::readVariableLength(file, counter), 0u); // end of file
    std::fclose(file);

    // The reading constructor on an open file.
    std::string mid = smf(0, 192, {str({0x00, 0x90, 60, 100}) + kEot});
    ASSERT_TRUE(brastel::test::writeFileBytes(path, mid));
    file = std::fopen(path.c_str(), "rb");
    MidiNoteFile fromFile(file);
    EXPECT_EQ(fromFile.noteOnCount(), 1);
    EXPECT_EQ(fromFile.getTicksPerQuarter(), 192);
    // The constructor reads from the file but leaves it open, so closing it here must still
    // succeed.
    EXPECT_EQ(std::fclose(file), 0);

    fromFile.setTimeSignature(3, 8);
    fromFile.setTempo(90.0f);
    fromFile.resetSettings();
    int num, den;
    fromFile.getTimeSignature(num, den);
    // 44 stands for 4/4. The reset restores time signature, division and tempo but keeps the
    // notes.
    EXPECT_EQ(num * 10 + den, 44);
    EXPECT_EQ(fromFile.getTicksPerQuarter(), 960);
    EXPECT_EQ(fromFile.getTempo(), 120.0f);
    EXPECT_EQ(fromFile.noteOnCount(), 1);
}

} // namespace

TEST(MidiNoteFileTest, ATrackWhoseTimePassesTheLargestTickIsDamaged)
{
    // Deltas of 0x0FFFFFFF add up past 2^31 - 1 at the ninth; what came before stays.
    std::string track = str({0x00, 0x90, 60, 100});
    for (int i = 0; i < 9; ++i)
        track += str({0xFF, 0xFF, 0xFF, 0x7F, 0x80, 60, 0});
    MidiNoteFile f;
    EXPECT_EQ(readBytes(f, smf(0, 480, {track + kEot})), 0);
    Notes n = notesOf(f);
    EXPECT_EQ(n.onTicks, std::vector<int>{0});
    // 8 * 0x0FFFFFFF is 2147483640, just 7 below the largest int, so eight note-offs fit and the
    // ninth cannot.
    ASSERT_EQ(n.offTicks.size(), 8u);
    EXPECT_EQ(n.offTicks.back(), 8 * 0x0FFFFFFF);
}

TEST(MidiNoteFileTest, NotesAnywhereInTheIntRangeWriteAndReadBack)
{
    // Float times of ticks near the ends of the range truncate back into it.
    const int pitches[] = {60, 62, 64};
    const int velocities[] = {100, 90, 80};
    const int ons[] = {INT32_MIN, 0, INT32_MAX};
    int offs[] = {INT32_MIN, 10, INT32_MAX};
    MidiNoteFile writer;
    writer.setNotes(3, pitches, velocities, ons, offs, 480);
    // The first note has equal on and off ticks and is lengthened by one. The last also has equal
    // ticks, but adding one to INT32_MAX would overflow, so it stays.
    EXPECT_EQ(offs[0], INT32_MIN + 1);
    EXPECT_EQ(offs[2], INT32_MAX);
    std::string path = brastel::test::makeTempDir("notesout") + "/out.mid";
    ASSERT_EQ(writer.writeFile(SimpleString(path.c_str()), SimpleString("range"), 0, true), 1);
    // The notes before the last one come back; the last lies at the largest
    // tick, where the times written as deltas from the first pass the range.
    MidiNoteFile back;
    // The result is not checked, because the last note may fail to read; the two before it are
    // what must survive.
    back.readFile(SimpleString(path.c_str()));
    Notes n = notesOf(back);
    // An assertion rather than an expectation, since the lines below index the list.
    ASSERT_GE(n.onPitches.size(), 2u);
    EXPECT_EQ(n.onPitches[0], 60);
    EXPECT_EQ(n.onPitches[1], 62);
}
