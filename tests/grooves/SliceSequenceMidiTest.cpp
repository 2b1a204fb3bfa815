/*
 * Checks how SliceSequence::fromMidiFile turns the notes of a MIDI file into steps. A test passes
 * python lines that fill a mido file, a script saves it in a fresh folder, and the steps read back
 * are compared in ticks. Note 36 becomes slice 0 and lower notes are left out; the last step is an
 * end marker with slice -1. Times in the python lines count from the event before, so the expected
 * ticks are running sums.
 */
#include "SliceSequence.h"
#include "SimpleString.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

// Writes a MIDI file with mido: `body` is python that fills `mid` (a MidiFile).
std::string midoFile(const std::string& name, int ticks, int type, const std::string& body)
{
    std::string dir = brastel::test::makeTempDir("mid");
    std::string script = dir + "/make.py";
    std::string path = dir + "/" + name;
    brastel::test::writeFileBytes(script, "import mido\nfrom mido import Message, MetaMessage, MidiTrack\n"
                                          "mid = mido.MidiFile(type=" + std::to_string(type)
                                              + ", ticks_per_beat=" + std::to_string(ticks) + ")\n" + body
                                              + "\nmid.save('" + path + "')\n");
    // EXPECT and not ASSERT, because a gtest ASSERT returns without a value and does not compile
    // in a function that returns a string.
    EXPECT_EQ(brastel::test::runCommand(brastel::test::systemPython() + " '" + script + "'"), 0);
    return path;
}

std::unique_ptr<SliceSequence> read(const std::string& path)
{
    // The caller owns what fromMidiFile returns; null means that the file gave no sequence.
    return std::unique_ptr<SliceSequence>(SliceSequence::fromMidiFile(SimpleString(path.c_str())));
}

} // namespace

TEST(SliceSequenceMidi, SingleTrackWithTempoAndMeter)
{
    std::string path = midoFile("a.mid", 96, 0, R"(
t = MidiTrack(); mid.tracks.append(t)
t.append(MetaMessage('set_tempo', tempo=500000 * 120 // 90, time=0))
t.append(MetaMessage('time_signature', numerator=3, denominator=4, time=0))
t.append(Message('note_on', note=36, velocity=100, time=0))
t.append(Message('note_off', note=36, velocity=0, time=48))
t.append(Message('note_on', note=38, velocity=80, time=48))
t.append(Message('note_on', note=38, velocity=0, time=96))
)");
    auto s = read(path);
    ASSERT_NE(s, nullptr);
    EXPECT_FLOAT_EQ(s->ticksPerQuarter, 96.0f);
    // 500000 * 120 // 90 is 666666 microseconds per quarter, a trace above 90 beats per minute,
    // hence the tolerance.
    EXPECT_NEAR(s->tempo, 90.0f, 0.01f);
    EXPECT_EQ(s->numerator, 3);
    ASSERT_EQ(s->count(), 3);
    EXPECT_EQ(s->stepAt(0)->sliceIndex, 0);
    EXPECT_EQ(s->stepAt(0)->end, 48);
    EXPECT_EQ(s->stepAt(1)->sliceIndex, 2);
    EXPECT_EQ(s->stepAt(1)->begin, 96);
    // The note-on with velocity 0 ends the note, at 48 + 48 + 96 = 192. The marker lies there too
    // and is not moved to the 3/4 bar's end at 288.
    EXPECT_EQ(s->stepAt(1)->end, 192);
    EXPECT_EQ(s->stepAt(1)->velocity, 80);
    EXPECT_EQ(s->stepAt(2)->begin, 192);
    EXPECT_EQ(s->stepAt(2)->sliceIndex, -1);
}

TEST(SliceSequenceMidi, OverlapsLowNotesAndMissingNoteOffs)
{
    for (int ticks : {480, 960}) {
        std::string path = midoFile("b.mid", ticks, 1, R"(
q = mid.ticks_per_beat
meta = MidiTrack(); mid.tracks.append(meta)
meta.append(MetaMessage('set_tempo', tempo=500000, time=0))
t = MidiTrack(); mid.tracks.append(t)
# 40 held over 41; 35 is below the slices; 42 is never released; 43 closes the bar.
t.append(Message('note_on', note=40, velocity=100, time=0))
t.append(Message('note_on', note=41, velocity=100, time=q // 2))
t.append(Message('note_on', note=35, velocity=100, time=0))
t.append(Message('note_off', note=41, velocity=0, time=q // 4))
t.append(Message('note_off', note=35, velocity=0, time=0))
t.append(Message('note_off', note=40, velocity=0, time=q // 4))
t.append(Message('note_on', note=42, velocity=100, time=q // 2))
t.append(Message('note_on', note=43, velocity=100, time=q))
t.append(Message('note_off', note=43, velocity=0, time=q))
)");
        auto s = read(path);
        ASSERT_NE(s, nullptr) << ticks;
        ASSERT_EQ(s->count(), 5) << ticks;
        int q = ticks;
        EXPECT_EQ(s->stepAt(0)->sliceIndex, 4);
        EXPECT_EQ(s->stepAt(0)->end, q);          // its own note-off, not the first one
        EXPECT_EQ(s->stepAt(1)->sliceIndex, 5);
        EXPECT_EQ(s->stepAt(1)->end, q / 2 + q / 4);
        EXPECT_EQ(s->stepAt(2)->sliceIndex, 6);
        EXPECT_EQ(s->stepAt(2)->end, 2 * q + q / 2);  // the next onset
        // The marker lies at the last note-off, 1680 ticks when a quarter has 480.
        EXPECT_EQ(s->stepAt(4)->begin, 3 * q + q / 2);
        // Note 35 would come out as 35 - 36 = -1, the marker's own value, so it must not appear
        // among the steps.
        for (int i = 0; i < s->count() - 1; ++i)
            EXPECT_GE(s->stepAt(i)->sliceIndex, 0);
    }
}

TEST(SliceSequenceMidi, FilesWithoutPlayableNotes)
{
    std::string low = midoFile("c.mid", 480, 0, R"(
t = MidiTrack(); mid.tracks.append(t)
t.append(Message('note_on', note=30, velocity=100, time=0))
t.append(Message('note_off', note=30, velocity=0, time=100))
)");
    // Note 30 is below 36, so no step remains, and the result is null instead of a sequence with
    // just a marker.
    EXPECT_EQ(read(low), nullptr);
    EXPECT_EQ(read(brastel::test::sandboxDir() + "/missing.mid"), nullptr);
    std::string junk = brastel::test::makeTempDir("junk") + "/junk.mid";
    brastel::test::writeFileBytes(junk, "MThd\x00\x00\x00\x06");
    EXPECT_EQ(read(junk), nullptr);
}
