// The sample voice on sample files made by outside tools (sox, flac and
// python's wave module), its pitch and release fade measured with numpy.
#include "OscillatorAnalysis.h"
#include "SampleFile.h"
#include "SampleVoice.h"
#include "TestSupport.h"
#include "ValueText.h"
#include "VoiceTestSupport.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

using namespace voice_test;
using brastel::test::haveTool;
using brastel::test::makeTempDir;
using brastel::test::runCommand;

namespace {

// The result ends in a space, so callers append the script's command and arguments directly.
std::string fixtureScript() {
    return brastel::test::systemPython() + " '" + brastel::test::sourcePath("tests/synth/scripts/voice_fixtures.py") +
           "' ";
}

// Gives an empty list when the command fails, so callers have to check the size before indexing.
std::vector<double> numbers(const std::string& command) {
    std::string output;
    std::vector<double> values;
    if (runCommand(command, &output) != 0)
        return values;
    std::istringstream in(output);
    double v;
    while (in >> v)
        values.push_back(v);
    return values;
}

// A whole tap opened from a file, with the root note the database would give it.
std::unique_ptr<SampleFileSpigot> openTap(const std::string& path, int rootNote) {
    int error = 0;
    SampleFile* file = openSampleFile(path.c_str(), &error);
    // Callers get nullptr for a file that cannot be opened as well as for one the tap refuses, and
    // assert on it before use.
    if (!file || error)
        return nullptr;
    auto tap = std::make_unique<SampleFileSpigot>();
    if (tap->openFile(file, kSpigotWhole, 0, rootNote, 440.0f, 1.0f, 0.5f, nullptr) != 0)
        return nullptr;
    return tap;
}

// Plays one note for blocks * 128 frames and returns the left channel. The tap and finder are
// borrowed and must outlive the call; the voice is local, so each call starts afresh. With the
// default releaseAt of -1 no block number matches and the note is never released.
std::vector<float> renderNote(SampleFileSpigot* tap, int note, int blocks, LayerZoneFinder* finder = nullptr,
                              int releaseAt = -1, float releaseKnob = 0.0f) {
    VoiceSampleChoice entry;
    entry.slots[0] = {tap, nullptr, 1.0f, 0.0f, 0.75f};
    entry.releaseKnob = releaseKnob;
    SampleVoice voice;
    voice.start(nullptr, nullptr, 2, 0, 2, noteToFrequencyAt(note, 440.0f), 44100.0f, 0, &entry, 0, nullptr, finder,
                note, 100, 0, nullptr, 1, nullptr);
    voice.setFrequency(voice.frequency);
    std::vector<float> out;
    float left[128], right[128];
    for (int b = 0; b < blocks; ++b) {
        if (b == releaseAt)
            voice.released = 1;
        voice.render(left, right, 128, 0, nullptr, 0, 0, 0);
        out.insert(out.end(), left, left + 128);
    }
    return out;
}

// Returns 0.0 if the analysis gave no rows, which makes the caller's comparison fail without
// indexing an empty list.
double measuredPitch(const std::vector<float>& signal) {
    const std::string path = oscillator_analysis::writeFloats("pitch.f32", signal.data(), signal.size());
    const auto rows = oscillator_analysis::analyse("pitch '" + path + "' 44100");
    return rows.empty() ? 0.0 : rows[0][0];
}

bool haveTools() {
    return haveTool("sox") && haveTool("flac");
}

} // namespace

TEST(SampleVoiceFiles, SoxSinesInAiffAndFlacPlayAtTheNotesPitch) {
    if (!haveTools())
        GTEST_SKIP() << "sox and flac are needed";
    const std::string dir = makeTempDir("voicefiles");
    const std::string aiff = dir + "/c4.aif";
    const std::string wav = dir + "/c4.wav";
    const std::string flac = dir + "/c4.flc"; // the libraries' name for FLAC-coded samples
    // The -D option turns off sox's dither, so no random noise is added to the samples. The sine
    // is tuned to note 60, which is also the root given to openTap.
    ASSERT_EQ(runCommand("sox -D -n -r 44100 -c 1 -b 16 '" + aiff + "' synth 1.5 sine 261.6256"), 0);
    ASSERT_EQ(runCommand("sox -D -n -r 44100 -c 1 -b 16 '" + wav + "' synth 1.5 sine 261.6256"), 0);
    ASSERT_EQ(runCommand("flac -s -f -o '" + flac + "' '" + wav + "'"), 0);
    struct Case {
        std::string path;
        int note;
        double pitch;
    } cases[] = {{aiff, 60, 261.6256}, {aiff, 72, 523.2511}, {flac, 67, 391.9954}, {flac, 55, 195.9977}};
    for (const Case& c : cases) {
        auto tap = openTap(c.path, 60);
        ASSERT_TRUE(tap) << c.path;
        const std::vector<float> out = renderNote(tap.get(), c.note, 80);
        // Notes away from the root change the reading speed: 72 reads at twice the speed, so 80 *
        // 128 = 10240 output frames use 20480 of the file's 66150. The tolerance of 0.1 % is under
        // 2 cents.
        EXPECT_NEAR(measuredPitch(out), c.pitch, c.pitch * 0.001) << c.path << " note " << c.note;
    }
}

TEST(SampleVoiceFiles, AWavWithASmplLoopSustainsPastItsEnd) {
    const std::string dir = makeTempDir("voicesmpl");
    const std::string path = dir + "/e4.wav";
    // 330.75 Hz (recorded as note 64: 44100 / 330.75 = 133.33 frames a period),
    // 0.3 s with a loop of 6400 frames that holds exactly 48 periods.
    ASSERT_EQ(runCommand(fixtureScript() + "smplwav '" + path + "' 330.75 13230 64 3200 9599"), 0);
    auto tap = openTap(path, 64);
    ASSERT_TRUE(tap);
    EXPECT_EQ(tap->loopStart, 3200);
    EXPECT_EQ(tap->loopEnd, 9599);

    VoiceSampleChoice entry;
    entry.slots[0] = {tap.get(), nullptr, 1.0f, 0.0f, 0.75f};
    SampleVoice voice;
    // Note 76 is an octave above the root 64, so the voice reads at speed 2 and should sound at
    // 661.5 Hz.
    voice.start(nullptr, nullptr, 2, 0, 2, noteToFrequencyAt(76, 440.0f), 44100.0f, 0, &entry, 0, nullptr, nullptr, 76,
                100, 0, nullptr, 1, nullptr);
    voice.setFrequency(voice.frequency);
    EXPECT_TRUE(voice.isSustaining());
    // Two seconds at speed 2 would need 88200 frames of a 13230-frame file.
    std::vector<float> out;
    float left[128], right[128];
    // 690 blocks are 88320 output frames, or 176640 source positions at speed 2, so the voice goes
    // round the loop about 26 times.
    for (int b = 0; b < 690; ++b) {
        voice.render(left, right, 128, 0, nullptr, 0, 0, 0);
        out.insert(out.end(), left, left + 128);
    }
    EXPECT_FALSE(voice.isFinished());
    const std::vector<float> late(out.end() - 16384, out.end());
    // The last 16384 frames lie far past the file's end; the level check rules out a voice that
    // still runs but has gone silent.
    EXPECT_GT(rms(late.data(), static_cast<int>(late.size())), 0.3);
    EXPECT_NEAR(measuredPitch(late), 661.5, 661.5 * 0.002);
}

TEST(SampleVoiceFiles, TheReleaseFadeMeasuredWithNumpyFollowsItsSquaredRamp) {
    if (!haveTool("sox"))
        GTEST_SKIP() << "sox is needed";
    const std::string dir = makeTempDir("voicefade");
    const std::string wav = dir + "/a.wav";
    ASSERT_EQ(runCommand("sox -D -n -r 44100 -c 1 -b 16 '" + wav + "' synth 3 sine 220"), 0);
    auto tap = openTap(wav, 57);
    ASSERT_TRUE(tap);
    // The release tap is silent, so it adds nothing to the output and only the fade of the main
    // sample is measured. It must live as long as the finder that is given its pointer.
    auto quiet = makeTap(std::vector<float>(2000, 0.0f), 0, 1999, 57);
    for (float knob : {0.0f, 0.2f}) {
        FakeZoneFinder finder;
        finder.setReleaseTap(0, quiet.get());
        const std::vector<float> faded = renderNote(tap.get(), 57, 120, &finder, 20, knob);
        const std::vector<float> reference = renderNote(tap.get(), 57, 120);
        const std::string out = oscillator_analysis::writeFloats("faded.f32", faded.data(), faded.size());
        const std::string ref = oscillator_analysis::writeFloats("reference.f32", reference.data(), reference.size());
        // Knob 0 gives 256 frames and 0.2 gives 4410 + 256 = 4666. The fade starts at 21 * 128 =
        // 2688, so even the longer one ends at 7354, well inside the 15360 frames rendered, and
        // leaves silence to check.
        const int length = static_cast<int>(44100.0f * 0.5f * knob + 256.0f);
        // The block after the one that found the release samples starts the fade.
        const std::vector<double> m = numbers(fixtureScript() + "fadegain '" + out + "' '" + ref + "' " +
                                              std::to_string(21 * 128) + " " + std::to_string(length));
        ASSERT_EQ(m.size(), 3u) << knob;
        EXPECT_LT(m[0], 2e-3) << knob;  // largest deviation from the squared ramp
        EXPECT_LT(m[1], 0.035) << knob; // the last 16 samples of a ramp to 0
        EXPECT_LT(m[2], 1e-6) << knob;  // and silent after it
    }
}
