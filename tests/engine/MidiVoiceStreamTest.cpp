// Random note streams written by python3-mido as Standard MIDI files, read
// through our MIDI file reader and played into a part whose pool holds eight
// synthesis voices: starts, releases and steals after every message against
// an independent python3 model of the voice rules (the age-times-key score
// in exact integers, so old voices rank as they should); and the harmony
// targets of every scale mode against python3 scale tables.
#include "HarmonicsParamBlock.h"
#include "Midi_NEW_File.h"
#include "PartParameterLayout.h"
#include "SynthEngine.h"
#include "SynthVoice.h"
#include "TestSupport.h"
#include "VoicePartEngine.h"
#include "TuningTable.h"
#include "ValueConversions.h"
#include "VoicePool.h"
#include "VstEventRecords.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The script gets this count as its last argument and the test loops over the same count, so
// stream0 to stream5 must all exist.
constexpr int kStreams = 6;
constexpr int kPoolVoices = 8;
constexpr int kLimit = 6;
// Converts the file's ticks into the frames by which voices are aged. Age enters the steal score,
// so the reference model has to age by the same amount per tick.
constexpr int kFramesPerTick = 100;

class StreamPartEngine : public VoicePartEngine {
public:
    StreamPartEngine() : VoicePartEngine(kPoolVoices, false)
    {
        // The parameter is a step counted from zero, so step 5 stands for a limit of six voices.
        // The limit is below the eight pool voices, so voices are released by the limit while the
        // pool still has room.
        setParameter(2496, 0, 0, indexToParameterValue(kLimit - 1));
        setParameter(2520, 0, 0, 0.0f);
        setParameter(2510, 0, 0, 0.0f);
    }
    // Writes one key/releaseOffsetSet/released entry per active voice, in list order, so a wrong
    // order fails the comparison as much as a wrong voice. The walk ends at a null link or at the
    // list's end marker; with no active voice the text is empty.
    std::string listing()
    {
        std::string out;
        for (VoiceBase* v = firstActive(); v != nullptr && v != listEnd(); v = v->next) {
            if (!out.empty())
                out += ' ';
            out += std::to_string(v->key) + "/" + std::to_string(v->releaseOffsetSet) + "/" +
                   std::to_string(v->released);
        }
        return out;
    }
};

std::vector<std::string> readLines(const std::string& path)
{
    // A file that can't be opened gives an empty vector, which the test meets as a failed bound
    // check. Blank lines are kept, since one stands for a moment with no active voice.
    std::ifstream in(path);
    std::vector<std::string> lines;
    std::string line;
    while (std::getline(in, line))
        lines.push_back(line);
    return lines;
}

class MidiVoiceStreamTest : public ::testing::Test {
protected:
    // The script runs once for both tests. A failure here can't stop them, so each begins by
    // asserting the stored status.
    static void SetUpTestSuite()
    {
        folder_ = new std::string(brastel::test::makeTempDir("voicestream"));
        const std::string command = brastel::test::systemPython() + " " +
                                    brastel::test::sourcePath("tests/engine/scripts/voice_stream_reference.py") +
                                    " " + *folder_ + " " + std::to_string(kStreams);
        status_ = brastel::test::runCommand(command);
    }
    static void TearDownTestSuite()
    {
        delete folder_;
        folder_ = nullptr;
    }
    static std::string* folder_;
    static int status_;
};

std::string* MidiVoiceStreamTest::folder_ = nullptr;
int MidiVoiceStreamTest::status_ = -1;

} // namespace

TEST_F(MidiVoiceStreamTest, StartsReleasesAndStealsMatchTheModel)
{
    ASSERT_EQ(status_, 0);
    int compared = 0;
    int stolen = 0;
    for (int n = 0; n < kStreams; ++n) {
        const std::string base = *folder_ + "/stream" + std::to_string(n);
        Midi_NEW_File file;
        ASSERT_TRUE(file.read(base + ".mid")) << n;
        ASSERT_EQ(file.getTrackCount(), 1);
        // The ageing below subtracts the previous event's tick, which only works on absolute
        // ticks.
        file.convertToAbsoluteTicks();
        const std::vector<std::string> expected = readLines(base + ".txt");
        StreamPartEngine engine;
        int last = 0;
        size_t line = 0;
        for (int i = 0; i < file.eventCount(0); ++i) {
            const MidiEvent& e = file.event(0, i);
            // Only three-byte channel messages reach the engine. Meta and system messages and the
            // two-byte channel messages are skipped and use up no expected line.
            if (e.size() < 3 || e[0] < 0x80 || e[0] >= 0xF0)
                continue;
            // Voices age before the message is played, so a steal sees their age at that moment.
            // Events at ticks 10 and 14 give 400 frames. Skipped events leave last alone, so their
            // time is carried into the next message.
            engine.ageActive((e.tick - last) * kFramesPerTick);
            last = e.tick;
            engine.send(e[0], e[1], e[2]);
            ASSERT_LT(line, expected.size()) << n;
            ASSERT_EQ(engine.listing(), expected[line]) << "stream " << n << " message " << line;
            ++line;
            ++compared;
        }
        EXPECT_EQ(line, expected.size()) << n;
        // Counts listing lines with at least one voice that has both flags set, not the voices
        // themselves.
        for (const std::string& l : expected)
            stolen += l.find("/1/1") != std::string::npos;
    }
    EXPECT_GT(compared, 300);
    EXPECT_GT(stolen, 0);  // the limit ran and released voices
}

TEST_F(MidiVoiceStreamTest, HarmonyTargetsMatchTheScaleTables)
{
    ASSERT_EQ(status_, 0);
    StreamPartEngine engine;
    const TuningTable& tuning = engine.tuning();
    std::ifstream in(*folder_ + "/harmony.txt");
    int mode, note, semitones, target;
    int checked = 0;
    while (in >> mode >> note >> semitones >> target) {
        HarmonicsSettings h;
        h.mode = mode;
        h.semitones[0] = semitones;
        engine.computeHarmonyRatios(h, note, tuning);
        const float expected = tuning.noteFrequency(target, 0.0f, 440.0f) / tuning.noteFrequency(note, 0.0f, 440.0f);
        ASSERT_NEAR(h.ratio[0], expected, expected * 1e-6f) << mode << " " << note << " " << semitones;
        // Modes 1 to 12 give row 0, 13 to 24 row 1, 25 to 36 row 2, and higher modes stay on row
        // 2. diatonicOffset takes a row but no mode, so it is compared only for the first mode of
        // each twelve.
        const int row = mode > 36 ? 2 : (mode - 1) / 12;
        if (mode != 0 && (mode - 1) % 12 == 0)
            ASSERT_EQ(note + SynthEngine::diatonicOffset(note, semitones, row), target)
                << mode << " " << note << " " << semitones;
        ++checked;
    }
    // A missing or cut-off table ends the loop early without an error, so the full count of 18122
    // cases is required.
    EXPECT_EQ(checked, 41 * 26 * 17);
}
