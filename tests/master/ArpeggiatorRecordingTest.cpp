/*
 * Arms a recording on an Arpeggiator, plays steps into it by hand and checks the MIDI file that
 * comes out. The usual path is startRecording, a step event that starts the clock, a move of the
 * host's song position past the last bar, and pollRecording, which ends the recording and writes
 * the file. The fixture's host supplies position, tempo and held notes, while its listener keeps
 * what the recorder reports. File contents are compared by a Python script, and by midicsv where
 * that tool is installed.
 */
#include "ArpTestHost.h"
#include "TestSupport.h"
#include "Timers.h"
#include "WellKnownFolders.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <sstream>

namespace {

// Stores the arguments of each callback in call order, so a test can look at the first report, the
// last one or the number of them. The vectors keep growing over several recordings with one
// fixture: the second file's path is paths[1].
struct Listener : ArpRecordingListener {
    void recordingStateChanged(int state) override { states.push_back(state); }
    void recordingMessage(const char* text) override { messages.push_back(text); }
    void recordingFileName(const char* name) override { names.push_back(name); }
    // Both integers go into the same vector, so one call adds two entries; the reset test's {0, 0}
    // is a single report.
    void recordingPosition(int a, int b, float tempo) override
    {
        positions.push_back(a);
        positions.push_back(b);
        tempos.push_back(tempo);
    }
    void recordingFilePath(const char* path) override { paths.push_back(path); }
    std::vector<int> states;
    std::vector<std::string> messages;
    std::vector<std::string> names;
    std::vector<int> positions;
    std::vector<float> tempos;
    std::vector<std::string> paths;
};

// One note the file should hold. The beat is the song position, not counted from the start of the
// recording, and step and played are two velocities: {10, 1, 60, 100, 60} is key 60 at beat 10 for
// one beat, step velocity 100, key velocity 60.
struct Played {
    float beat, length;
    int key, step, played;
};

struct RecordingFixture {
    RecordingFixture()
    {
        // Upward mode with one held key and steps of value 0 makes every step play key 60, so the
        // expected notes can be written down without working out an order.
        host.setChoice(kArpMode, kArpModeUp);
        host.setChoice(kArpClock, 2);   // one beat per step: 24000 samples
        host.hold({60});
        installPattern(arp, makePattern({0, 0, 0, 0}, 480, 480));
    }
    // A step at a song position; the note lasts `beats`.
    void stepAt(float beat, float beats, int stepVelocity = 100)
    {
        // The song position has to be moved before the event is sent: the recorder works with the
        // host's position, and the first event sets the beat the bars are counted from.
        host.songPosition = beat;
        arp.onPlayerEvent(2, Arpeggiator::kValueBias, stepVelocity, beats * 24000.0f, beat, 0.0f, 0);
    }
    // Answers an empty string when the script accepts the file. Otherwise the script's output
    // comes back, or "exit status" if it printed nothing, so comparing with "" shows the reason in
    // the test log.
    std::string checkFile(const std::string& path, int tpq, int bars, float mix, float gate,
                          const std::vector<Played>& notes, const std::string& bends)
    {
        // Notes are joined as beat:length:key:step:played with commas between them; {4.5, 0.5, 60,
        // 100, 100} becomes 4.5:0.5:60:100:100.
        std::string list;
        for (const Played& p : notes) {
            char item[96];
            std::snprintf(item, sizeof item, "%s%g:%g:%d:%d:%d", list.empty() ? "" : ",", p.beat, p.length, p.key,
                          p.step, p.played);
            list += item;
        }
        std::ostringstream command;
        // The tempo is taken from the host at the time of the check, so a test must leave it as it
        // was while recording. An empty note list is sent as "-", and stderr is merged into the
        // output so that a Python error reaches the failure message.
        command << brastel::test::systemPython() << " "
                << brastel::test::sourcePath("tests/master/scripts/arp_recording.py") << " '" << path << "' "
                << tpq << " " << host.tempo << " " << bars << " 0 " << mix << " " << gate << " '"
                << (list.empty() ? "-" : list) << "' '" << bends << "' 2>&1";
        std::string output;
        const int status = brastel::test::runCommand(command.str(), &output);
        return status == 0 ? std::string() : output.empty() ? "exit status" : output;
    }
    // Must stay above arp: members are built in the order of declaration, and arp is given this
    // host's address.
    ArpTestHost host;
    Arpeggiator arp{&host};
    Listener listener;
};

// Reads the counter from the last three characters, so a name ending in _007 gives 7. The name
// must come without ".mid" and have at least three characters, or the start index wraps round and
// substr throws.
int counterOf(const std::string& name)
{
    return std::atoi(name.substr(name.size() - 3).c_str());
}

} // namespace

TEST(ArpeggiatorRecording, ArmingNeedsTheArpeggiatorOn)
{
    RecordingFixture f;
    // A value just above zero still counts as off.
    f.host.values[kArpOnOff] = 0.01f;
    // The counter is static and moves on with other recordings in the same process, so the test
    // compares it before and after instead of expecting a fixed number.
    const int counter = Arpeggiator::recordingCounter();
    f.arp.startRecording(&f.listener, 2);
    EXPECT_EQ(f.listener.messages, std::vector<std::string>{"Cannot record: Arp is Off."});
    EXPECT_TRUE(f.listener.states.empty());
    EXPECT_EQ(f.arp.recordingState(), Arpeggiator::kRecordIdle);
    EXPECT_EQ(Arpeggiator::recordingCounter(), counter);
}

TEST(ArpeggiatorRecording, TwoBarsFromTheFirstNote)
{
    RecordingFixture f;
    f.host.patch = "Warm Pad";
    // With half a mix, step velocity 100 and key velocity 60 give 80, the velocity looked for in
    // the file below.
    f.host.values[kArpVelMix] = 0.5f;
    f.host.values[kArpLen] = 0.5f;
    f.host.held = {{60, 60}};
    f.arp.startRecording(&f.listener, 2);
    ASSERT_EQ(f.arp.recordingState(), Arpeggiator::kRecordWaiting);
    ASSERT_EQ(f.listener.names.size(), 1u);
    // This name is announced on arming. A second one follows when the file is written, with a
    // counter one higher, and that is the one the path uses.
    const std::string armed = f.listener.names[0];
    SimpleString date;
    currentTimestamp(date, 0);
    EXPECT_EQ(armed.rfind(std::string("Arp_Warm Pad_") + date.text() + "_", 0), 0u) << armed;
    EXPECT_EQ(f.listener.messages.back(), "Waiting for notes ...");
    EXPECT_EQ(f.listener.states, std::vector<int>{Arpeggiator::kRecordWaiting});

    std::vector<Played> played;
    // Six notes, at beats 10, 11.5, 13, 14.5, 16 and 17.5.
    for (float beat = 10.0f; beat < 18.0f; beat += 1.5f) {
        f.stepAt(beat, 1.0f);
        played.push_back({beat, 1.0f, 60, 100, 60});
    }
    // The bars count from the first note, not from arming: 10 plus two bars of four beats gives
    // 18.
    EXPECT_FLOAT_EQ(f.arp.recordingStartBeat(), 10.0f);
    EXPECT_FLOAT_EQ(f.arp.recordingEndBeat(), 18.0f);
    // The last note would end after the second bar: it is cut.
    f.host.values[kArpLen] = 1.0f;
    // At full gate this note would last from 17.5 to 19.5, beyond the end at 18.
    f.stepAt(17.5f, 2.0f);
    played.push_back({17.5f, 2.0f, 60, 100, 60});
    // A note at exactly the end is neither recorded nor ends the recording.
    f.stepAt(18.0f, 1.0f);
    EXPECT_EQ(f.arp.recordingState(), Arpeggiator::kRecordRunning);
    EXPECT_EQ(f.arp.recordedNoteCount(), static_cast<int>(played.size()));
    // The end has to be passed, not just reached: a poll at 18.0 keeps recording and one at 18.01
    // finishes.
    f.host.songPosition = 18.0f;
    f.arp.pollRecording(nullptr);
    EXPECT_EQ(f.arp.recordingState(), Arpeggiator::kRecordRunning);
    EXPECT_EQ(f.listener.messages.back(), "Recording in progress ...");
    f.host.songPosition = 18.01f;
    int step = -1;
    EXPECT_TRUE(f.arp.pollRecording(&step));
    EXPECT_EQ(step, 18);
    EXPECT_EQ(f.arp.recordingState(), Arpeggiator::kRecordFinished);
    EXPECT_EQ(f.listener.messages.back(), "Recording finished");
    EXPECT_EQ(f.listener.states.back(), Arpeggiator::kRecordFinished);
    ASSERT_EQ(f.listener.names.size(), 2u);
    ASSERT_EQ(f.listener.paths.size(), 1u);
    const std::string written = f.listener.names[1];
    EXPECT_EQ(counterOf(written), counterOf(armed) + 1);
    SimpleString folder;
    temporaryPath(folder, nullptr);
    EXPECT_EQ(f.listener.paths[0], std::string(folder.text()) + "/" + written + ".mid");

    // The gate is read when each note is recorded: 0.5 for all but the cut one.
    std::vector<Played> expected = played;
    // The bound leaves out the last entry, which was recorded at full gate; the six before it
    // shrink from one beat to half a beat.
    for (size_t i = 0; i + 1 < expected.size(); ++i)
        expected[i].length *= 0.5f;
    EXPECT_EQ(f.checkFile(f.listener.paths[0], 480, 2, 0.5f, 1.0f, expected, "-"), "");
    // 500000 microseconds per quarter is 120 beats per minute, and a note-on of velocity 0 ends a
    // note. Two bars are 8 * 480 = 3840 ticks, so the cut note ends one tick earlier, at 3839.
    if (brastel::test::haveTool("midicsv")) {
        std::string csv;
        ASSERT_EQ(brastel::test::runCommand("midicsv '" + f.listener.paths[0] + "'", &csv), 0);
        EXPECT_NE(csv.find("Time_signature, 4, 2, 24, 8"), std::string::npos) << csv;
        EXPECT_NE(csv.find("Tempo, 500000"), std::string::npos) << csv;
        EXPECT_NE(csv.find("Note_on_c, 0, 60, 80"), std::string::npos) << csv;
        EXPECT_NE(csv.find("3839, Note_on_c, 0, 60, 0"), std::string::npos) << csv;   // cut to 7.9999 beats
    }
    // Nothing more is recorded once the file is written.
    f.stepAt(19.0f, 1.0f);
    EXPECT_EQ(f.arp.recordedNoteCount(), static_cast<int>(played.size()));
}

TEST(ArpeggiatorRecording, TicksFollowThePatternResolution)
{
    RecordingFixture f;
    // The pattern's resolution becomes the file's ticks per quarter, so beat 4.5, which is 1.5
    // beats after the start at 3.0, falls on 1.5 * 4608 = 6912.
    installPattern(f.arp, makePattern({0, 0}, 4608, 4608));
    f.arp.startRecording(&f.listener, 1);
    f.stepAt(3.0f, 0.5f);
    f.stepAt(4.5f, 0.5f);
    // One bar from beat 3 ends at 7, so this position is past it and the next poll writes the
    // file.
    f.host.songPosition = 7.5f;
    f.arp.pollRecording(nullptr);
    ASSERT_EQ(f.listener.paths.size(), 1u);
    // The note at beat 1.5 of the recording starts at tick 6912.
    EXPECT_EQ(f.checkFile(f.listener.paths[0], 4608, 1, 0.0f, 1.0f, {{3.0f, 0.5f, 60, 100, 100}, {4.5f, 0.5f, 60, 100, 100}},
                          "-"),
              "");
    if (brastel::test::haveTool("midicsv")) {
        std::string csv;
        ASSERT_EQ(brastel::test::runCommand("midicsv '" + f.listener.paths[0] + "'", &csv), 0);
        EXPECT_NE(csv.find("6912, Note_on_c, 0, 60, 100"), std::string::npos) << csv;
    }
}

TEST(ArpeggiatorRecording, EndingWithoutNotesWritesNothing)
{
    RecordingFixture f;
    f.arp.startRecording(&f.listener, 1);
    // A step of no length with held notes starts the recording.
    f.host.songPosition = 2.0f;
    // The event is enough to set the start at beat 2 and the end at 6, although no note is
    // recorded.
    f.arp.onPlayerEvent(2, Arpeggiator::kValueBias, 100, 0.0f, 2.0f, 0.0f, 0);
    EXPECT_EQ(f.arp.recordingState(), Arpeggiator::kRecordRunning);
    f.host.songPosition = 6.5f;
    f.arp.pollRecording(nullptr);
    // Back to idle rather than finished, because no file was written.
    EXPECT_EQ(f.arp.recordingState(), Arpeggiator::kRecordIdle);
    EXPECT_EQ(f.listener.messages.back(), "Recording over. No notes received.");
    EXPECT_EQ(f.listener.states.back(), Arpeggiator::kRecordIdle);
    EXPECT_TRUE(f.listener.paths.empty());
    std::string listing;
    SimpleString folder;
    temporaryPath(folder, nullptr);
    // Counts files that carry the announced counter. The command's status is not checked, since
    // grep -c exits with 1 when it prints 0.
    brastel::test::runCommand("ls '" + std::string(folder.text()) + "' | grep -c '^Arp_Patch_.*_"
                                  + f.listener.names[0].substr(f.listener.names[0].size() - 3) + ".mid'",
                              &listing);
    EXPECT_EQ(listing, "0\n");
}

TEST(ArpeggiatorRecording, SlideRampsAndJumps)
{
    RecordingFixture f;
    f.arp.startRecording(&f.listener, 1);
    f.stepAt(0.0f, 0.25f);
    // The bend is placed at the host's position, here beat 1 or tick 480, so the ramp runs over
    // the whole first beat.
    f.host.songPosition = 1.0f;
    // From the last bend (0 at tick 0) to 2 semitones up, one beat later.
    f.arp.recordBend(0, 0.0f, 8192.0f + 2.0f * 8192.0f / 24.0f);
    f.host.songPosition = 4.5f;
    f.arp.pollRecording(nullptr);
    ASSERT_EQ(f.listener.paths.size(), 1u);
    // The bend text reads as number of events, first value and last value, in shares of the full
    // range: two of 24 semitones are 0.083333.
    EXPECT_EQ(f.checkFile(f.listener.paths[0], 480, 1, 0.0f, 1.0f, {{0.0f, 0.25f, 60, 100, 100}}, "9:0:0.083333"),
              "");

    // Jumps write one event; values past the 14 bits are clamped and reported.
    f.arp.startRecording(&f.listener, 1);
    // The song goes back to the start for a second recording with the same objects, and its first
    // step sets a new start beat.
    f.host.songPosition = 0.0f;
    f.stepAt(0.0f, 0.25f);
    f.host.songPosition = 0.5f;
    // The largest 14-bit value is 16383, so 30000 is held there and shows up as 1 in the expected
    // bends; the 0 that follows shows up as -1.
    f.arp.recordBend(1, 0.0f, 30000.0f);
    f.arp.recordBend(1, 24000.0f, 0.0f);
    f.host.songPosition = 4.5f;
    f.arp.pollRecording(nullptr);
    // The whole list is searched because finishing the recording adds later messages after the
    // warning.
    EXPECT_NE(std::find(f.listener.messages.begin(), f.listener.messages.end(), " Bend too large for MIDI file"),
              f.listener.messages.end());
    ASSERT_EQ(f.listener.paths.size(), 2u);
    EXPECT_EQ(f.checkFile(f.listener.paths[1], 480, 1, 0.0f, 1.0f, {{0.0f, 0.25f, 60, 100, 100}}, "2:1:-1"), "");
}

TEST(ArpeggiatorRecording, SlidesOfTheStepsAreRecorded)
{
    RecordingFixture f;
    f.host.setChoice(kArpClock, 4);   // quarter-beat steps of 6000 samples
    installPattern(f.arp, makePattern({2, 0}, 1152, 4608, {}, {0.5f, -1.0f}));
    f.arp.startRecording(&f.listener, 1);
    f.stepAt(0.0f, 0.25f);   // starts the recording, plays 62
    f.host.songPosition = 0.25f;
    // Value 2 over held key 60 gives the 62 expected at beat 0.25, while the event before it
    // carries value 0 and gives 60. The start of 0.0 points the slide lookup at the pattern's
    // first step, the one with a slide of 0.5.
    f.arp.onPlayerEvent(2, Arpeggiator::kValueBias - 2, 100, 6000.0f, 0.0f, 0.0f, 0);
    f.host.songPosition = 4.5f;
    f.arp.pollRecording(nullptr);
    ASSERT_EQ(f.listener.paths.size(), 1u);
    // The curve's points, recorded as bends from the last one (0 at tick 0):
    // a ramp down to the start two semitones below at the step (9 events),
    // the glide back to the centre (9 events) and the held centre (1 event).
    // The first step's own slide came before the recording started.
    EXPECT_EQ(f.checkFile(f.listener.paths[0], 4608, 1, 0.0f, 1.0f,
                          {{0.0f, 0.25f, 60, 100, 100}, {0.25f, 0.25f, 62, 100, 100}},
                          "9:0:-0.083333;9:-0.083333:0;1:0:0"),
              "");
}

TEST(ArpeggiatorRecording, ResetAndDroppedEvents)
{
    RecordingFixture f;
    f.arp.startRecording(&f.listener, 1);
    f.stepAt(0.0f, 0.5f);
    for (int i = 0; i < 1100; ++i)
        f.arp.recordBend(1, static_cast<float>(i), 8192.0f + (i % 2) * 100.0f);
    EXPECT_GT(f.arp.droppedRecordEvents(), 0);
    // Room is left for 1024 events. The step before the loop already used two, so 1100 jumps leave
    // 1100 + 2 - 1024 = 78 without a place.
    EXPECT_EQ(f.arp.droppedRecordEvents(), 1100 + 2 - 1024);

    f.arp.resetRecording();
    EXPECT_EQ(f.arp.recordingState(), Arpeggiator::kRecordIdle);
    EXPECT_EQ(f.listener.messages.back(), "Reset done");
    EXPECT_EQ(f.listener.positions, (std::vector<int>{0, 0}));
    EXPECT_FLOAT_EQ(f.listener.tempos.back(), 120.0f);
    EXPECT_EQ(f.listener.states.back(), Arpeggiator::kRecordIdle);
    // Well past the end at beat 4. A reset has thrown the recording away, so this poll must not
    // write a file.
    f.host.songPosition = 10.0f;
    f.arp.pollRecording(nullptr);
    EXPECT_TRUE(f.listener.paths.empty());
}

TEST(ArpeggiatorRecording, AudioThreadRecordsWithoutAllocating)
{
    RecordingFixture f;
    f.host.setChoice(kArpClock, 4);
    installPattern(f.arp, makePattern({2, 0, 57, 96}, 1152, 4608, {}, {0.5f, -1.0f, -1.0f, -1.0f}));
    f.host.hold({60, 64, 67});
    f.arp.startRecording(&f.listener, 4);
    // Created after the pattern is installed and the recording armed, so that only the work of the
    // loop is counted.
    brastel::test::AllocationCounter counter;
    for (int i = 0; i < 32; ++i) {
        f.host.songPosition = 0.25f * i;
        // Every fourth step plays one transposed note and the others the three-note chord, 8 + 24
        // * 3 = 80 notes in all, within the first 8 of the 16 beats armed.
        f.arp.onPlayerEvent(2, Arpeggiator::kValueBias - (i % 4 == 0 ? 2 : 57), 100, 6000.0f, 0.25f * i,
                            6000.0f * i, 0);
        f.arp.recordBend(0, 100.0f, 8192.0f + 300.0f * (i % 3));
    }
    EXPECT_EQ(counter.count(), 0u);
    EXPECT_GT(f.arp.recordedNoteCount(), 32);
    EXPECT_EQ(f.arp.droppedRecordEvents(), 0);
}

// A note caught late joins the chord already recorded: it starts with it and
// lasts the whole step.
TEST(ArpeggiatorRecording, LateNotesStartWithTheirStep)
{
    RecordingFixture f;
    installPattern(f.arp, makePattern({57, 0}, 480, 480));
    f.host.hold({60, 64});
    f.arp.startRecording(&f.listener, 1);
    f.host.songPosition = 4.0f;
    f.arp.onPlayerEvent(2, Arpeggiator::kValueBias - 57, 100, 24000.0f, 4.0f, 0.0f, 0);
    f.host.hold({60, 64, 67});
    // Marks the chord's first two keys as already playing, so the late catch starts 67 alone.
    f.host.sounding = {60, 64};
    f.host.songPosition = 4.4f;
    // Still the first step, with 0.6 of it left: 14400 of 24000 samples, matching the song
    // position of 4.4.
    f.host.playerStep = ArpPlayerStep{0, 57 - Arpeggiator::kValueBias, 24000.0f, 24000.0f * 0.6f};
    f.arp.catchLateNote();
    ASSERT_EQ(f.host.started.size(), 3u);
    EXPECT_EQ(f.host.started[2].note, 67);
    // What is heard lasts for the rest of the step, while the file below gets the note from beat
    // 4.0 for a full beat.
    EXPECT_NEAR(f.host.started[2].length, 14400, 1);
    f.host.songPosition = 9.0f;
    f.arp.pollRecording(nullptr);
    ASSERT_EQ(f.listener.paths.size(), 1u);
    EXPECT_EQ(f.checkFile(f.listener.paths[0], 480, 1, 0.0f, 1.0f,
                          {{4.0f, 1.0f, 60, 100, 100}, {4.0f, 1.0f, 64, 100, 100}, {4.0f, 1.0f, 67, 100, 100}}, "-"),
              "");
}
