// MIDI and note-list files made to overflow the tick arithmetic, byte for byte
// as they were found: each is refused or read by the reader's own rules, and
// what is kept can be worked on and written without undefined behaviour.
#include "MidiNoteFile.h"
#include "MidiTestHelpers.h"
#include "Midi_NEW_File.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <climits>
#include <sstream>

using miditest::CaptureStderr;

namespace {

std::string fromHex(const std::string& hex)
{
    std::string out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        out += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    return out;
}

std::string repeated(const std::string& piece, int count)
{
    std::string out;
    for (int i = 0; i < count; ++i)
        out += piece;
    return out;
}

} // namespace

TEST(MidiHostileFiles, DeltasSummingPastTheLargestTickFailTheReadAndKeepDurationsInRange)
{
    // The track's length field announces 9 MB; eight text events each 0x0FFFFFFF
    // ticks after the one before, then a note off and a note on 96 ticks later.
    const std::string file = fromHex("4d546864000000060000000101e04d54726b00903c40"
                                     + repeated("ffffff7fff0100", 8) + "008000016090004bff00ff2f00");
    Midi_NEW_File f;
    std::istringstream in(file);
    std::string errors;
    {
        CaptureStderr capture;
        EXPECT_FALSE(f.read(in));
        errors = capture.text();
    }
    EXPECT_FALSE(f.status());
    EXPECT_NE(errors.find("Error: event time past the largest tick in track 1\n"), std::string::npos) << errors;
    ASSERT_EQ(f.getTrackCount(), 1);
    // The eight texts and the note off at 8 x 0x0FFFFFFF stay; the note on does not.
    ASSERT_EQ(f.eventCount(0), 9);
    EXPECT_EQ(f.event(0, 8).tick, 8 * 0x0FFFFFFF);
    f.pairAllNotes();
    for (int e = 0; e < f.eventCount(0); ++e) {
        EXPECT_GE(f.event(0, e).durationInTicks(), 0);
        EXPECT_LE(f.event(0, e).tick, INT_MAX);
    }
}

TEST(MidiHostileFiles, NoteListsOfHugeDeltasAreDamagedAndWhatTheyHoldWritesSafely)
{
    // Track chunks without a length: the bytes that follow "MTrk" are read as
    // one, and the running notes after it lie near the top of the tick range.
    const struct {
        std::string bytes;
        int pitch, tick, comesBack;
    } cases[] = {
        {fromHex("4d54726b9696969696feffff0096009696969696060000000096000000"), 0, 1876950912, 1},
        // A pitch of 150 is no MIDI data byte: it is kept as read, but cannot
        // be written as a note that reads back.
        {fromHex("4d54726b4d969696969696962f969696969696964f698b1f8b1f4a00002f"), 150, 1657113391, 0},
    };
    const std::string dir = brastel::test::makeTempDir("hostilenotes");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tick);
        const std::string path = dir + "/in.mid";
        ASSERT_TRUE(brastel::test::writeFileBytes(path, c.bytes));
        MidiNoteFile read;
        EXPECT_EQ(read.readFile(SimpleString(path.c_str())), 0);
        ASSERT_EQ(read.noteOnCount(), 1);
        EXPECT_EQ(read.noteOffCount(), 0);
        int count = 1, pitch = -1, tick = -1, velocity = -1;
        read.copyNoteOns(&pitch, &tick, count);
        read.copyNoteOnVelocities(&velocity, count);
        EXPECT_EQ(pitch, c.pitch);
        EXPECT_EQ(tick, c.tick);
        EXPECT_EQ(velocity, 150);

        // The note held to the largest tick: the writer's time arithmetic
        // passed the int range at both ends of the note.
        int offTick = INT_MAX;
        MidiNoteFile writer;
        writer.setNotes(1, &pitch, &velocity, &tick, &offTick, read.getTicksPerQuarter());
        EXPECT_EQ(offTick, INT_MAX);
        const std::string copy = dir + "/copy.mid";
        ASSERT_EQ(writer.writeFile(SimpleString(copy.c_str()), SimpleString("notes"), 0, true), 1);
        MidiNoteFile back;
        back.readFile(SimpleString(copy.c_str()));
        ASSERT_EQ(back.noteOnCount(), c.comesBack);
        if (c.comesBack) {
            int backPitch = -1, backTick = -1;
            back.copyNoteOns(&backPitch, &backTick, count);
            EXPECT_EQ(backPitch, c.pitch);
            EXPECT_EQ(backTick, c.tick);
        }
    }
}
