// Our MIDI files against an independent reader (python3-mido) and files
// written by outside tools (mido, abc2midi).
#include "MidiNoteFile.h"
#include "Midi_NEW_File.h"
#include "MidiTestHelpers.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <sstream>

using brastel::test::runCommand;

namespace {

// The first word of the arguments picks what the script does: dump lists events, seconds converts
// ticks to time, make writes the sample files.
std::string midiScript(const std::string& arguments)
{
    return brastel::test::systemPython() + " " + brastel::test::sourcePath("tools/fixtures/midi_files.py") +
           " " + arguments;
}

// The same listing as the script's "dump": every event with its absolute tick.
std::string ourDump(Midi_NEW_File& f)
{
    std::ostringstream out;
    // The type is derived from the track count, not asked of the file object: one track prints 0,
    // more print 1. Files compared through this listing have to follow that rule.
    out << "type " << (f.getTrackCount() == 1 ? 0 : 1) << " tracks " << f.getTrackCount() << " tpq "
        << f.getTicksPerQuarter() << "\n";
    for (int t = 0; t < f.getTrackCount(); ++t) {
        for (int i = 0; i < f.eventCount(t); ++i) {
            const MidiEvent& e = f.event(t, i);
            out << t << " " << e.tick << " ";
            for (int b = 0; b < e.size(); ++b) {
                // Room for a space, two hex digits and the terminating zero, which is the longest
                // piece printed per byte.
                char hex[4];
                std::snprintf(hex, sizeof hex, b ? " %02x" : "%02x", e[b]);
                out << hex;
            }
            out << "\n";
        }
    }
    return out.str();
}

TEST(Midi_NEW_FileOutsideTest, MidoReadsWhatWeWrite)
{
    Midi_NEW_File f;
    f.setTicksPerQuarter(480);
    // A new file object already has one track, so this makes two: track 0 for the tempo map and
    // track 1 for the notes.
    f.appendTracks(1);
    f.appendTrackName(0, 0, "tempo map");
    f.appendTempo(0, 0, 120);
    f.appendTimeSignature(0, 0, 6, 8);
    // 60,000,000 / 90 is 666,666.67 microseconds per quarter, rounded to 666,667, which is the 0a
    // 2c 2b looked for below.
    f.appendTempo(0, 1920, 90);
    f.appendTempo(0, 2880, 150);
    f.appendPatchChange(1, 0, 3, 19);
    f.appendController(1, 0, 3, 7, 99);
    for (int i = 0; i < 12; ++i) {
        f.appendNoteOn(1, i * 320, 3, 48 + i, 60 + i);
        f.appendNoteOff(1, i * 320 + 300, 3, 48 + i);
    }
    // A quarter of the upward range is 8192 + 0.25 * 8192 = 10240. Split into 7-bit halves, low
    // one first, that is 00 50.
    f.appendPitchBend(1, 100, 3, 0.25);
    f.appendSustainPedalDown(1, 200, 3);
    f.appendSustainPedalUp(1, 3000, 3);
    f.appendEvent(1, 3100, miditest::bytes({0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7}));
    f.appendNoteOffWithVelocity(1, 3200, 3, 40, 33);
    f.appendMarker(1, 3300, "fin");
    // The bend, the pedal and the later events were added after notes with higher ticks. A MIDI
    // file stores the time between neighbours, which can't be negative, so the tracks must be in
    // time order before writing.
    f.sortTracks();

    std::string dir = brastel::test::makeTempDir("tomido");
    std::string path = dir + "/ours.mid";
    ASSERT_TRUE(f.write(path));
    std::string theirs;
    ASSERT_EQ(runCommand(midiScript("dump " + path), &theirs), 0) << theirs;

    // The listing is made from the file read back, because writing adds the end-of-track events
    // that the script also sees.
    Midi_NEW_File back(path);
    ASSERT_TRUE(back.status());
    EXPECT_EQ(ourDump(back), theirs);
    // Some lines show choices made when writing: a plain note-off is stored as a note-on with
    // velocity 0 (93 30 00), and the end-of-track takes the tick of the last event, here 11 * 320
    // + 300 = 3820.
    for (const char* line : {"type 1 tracks 2 tpq 480\n", "0 0 ff 51 03 07 a1 20\n", "0 1920 ff 51 03 0a 2c 2b\n",
                             "1 300 93 30 00\n", "1 3100 f0 7e 7f 09 01 f7\n", "1 100 e3 00 50\n",
                             "1 3820 ff 2f 00\n", "0 2880 ff 2f 00\n"})
        EXPECT_NE(theirs.find(line), std::string::npos) << line << theirs;

    // The tempo map against mido's tick2second.
    const int ticks[] = {0, 100, 960, 1920, 2000, 2400, 2880, 3000, 3300};
    std::string arguments = "seconds " + path;
    for (int t : ticks)
        arguments += " " + std::to_string(t);
    std::string seconds;
    ASSERT_EQ(runCommand(midiScript(arguments), &seconds), 0) << seconds;
    std::istringstream in(seconds);
    for (int t : ticks) {
        // If the script prints too few numbers, the value stays at -1 and the comparison fails.
        // For tick 2400 the time is four quarters at 0.5 s plus one at 0.666667 s, about 2.666667
        // s.
        double expected = -1;
        in >> expected;
        // Ticks between events are interpolated; inside one tempo that is exact.
        EXPECT_NEAR(f.secondsAtTick(t), expected, 1e-9) << t;
    }
}

TEST(Midi_NEW_FileOutsideTest, WeReadWhatMidoAndAbc2midiWrite)
{
    std::string dir = brastel::test::makeTempDir("frommido");
    ASSERT_EQ(runCommand(midiScript("make " + dir)), 0);
    const char* tune =
        "X:1\nT:Reading\nM:3/4\nL:1/8\nQ:1/4=90\nK:G\n"
        "GA B2 d2|\"D7\"c2 A2 F2|G6|]\n"
        "V:2\n%%MIDI program 33\nG,,6|D,6|G,,6|]\n";
    ASSERT_TRUE(brastel::test::writeFileBytes(dir + "/tune.abc", tune));
    // The converter's output is discarded, so its exit status is the only sign of failure here.
    ASSERT_EQ(runCommand("cd '" + dir + "' && abc2midi tune.abc -o tune.mid >/dev/null 2>&1"), 0);

    for (const char* name : {"mido-format0.mid", "mido-format1.mid", "tune.mid"}) {
        std::string path = dir + "/" + name;
        std::string theirs;
        ASSERT_EQ(runCommand(midiScript("dump " + path), &theirs), 0);
        Midi_NEW_File f(path);
        EXPECT_TRUE(f.status()) << name;
        EXPECT_EQ(ourDump(f), theirs) << name;

        // The note-list reader finds the same note-ons.
        MidiNoteFile notes;
        ASSERT_EQ(notes.readFile(SimpleString(path.c_str())), 1);
        int noteOns = 0;
        for (int t = 0; t < f.getTrackCount(); ++t)
            for (int i = 0; i < f.eventCount(t); ++i)
                noteOns += f.event(t, i).isNoteOn() ? 1 : 0;
        // Without this, two readers that both found no notes would agree and the next check would
        // pass.
        EXPECT_GT(noteOns, 0);
        EXPECT_EQ(notes.noteOnCount(), noteOns) << name;
        EXPECT_EQ(notes.getTicksPerQuarter(), f.getTicksPerQuarter());

        // Written again by us, the file reads back to the same events
        // (a stored end-of-track moves to the last event's tick).
        std::ostringstream bytes;
        EXPECT_TRUE(f.write(bytes)) << name;
        std::istringstream in(bytes.str());
        Midi_NEW_File again(in);
        ASSERT_EQ(again.getTrackCount(), f.getTrackCount());
        for (int t = 0; t < f.getTrackCount(); ++t) {
            // Equal counts show that writing does not add a second end-of-track to a track that
            // already has one.
            ASSERT_EQ(again.eventCount(t), f.eventCount(t)) << name;
            for (int i = 0; i + 1 < f.eventCount(t); ++i) {
                EXPECT_EQ(again.event(t, i).tick, f.event(t, i).tick);
                EXPECT_EQ(again.event(t, i).bytes(), f.event(t, i).bytes());
            }
        }
    }
}

} // namespace
