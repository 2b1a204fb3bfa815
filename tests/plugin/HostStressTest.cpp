// The module under what a careless or busy host sends: the tests' own host
// program (it knows only the plug-in interface's declarations and loads the
// module through its entry point) drives it, and python3 with numpy checks
// the audio and the states it wrote.
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

using namespace brastel::test;

namespace {

const std::string kModule = BRASTEL_MODULE;
const std::string kHost = BRASTEL_HOST_STRESS;

std::string quoted(const std::string& text) { return "'" + text + "'"; }

std::string run(const std::string& command, int* status = nullptr)
{
    std::string out;
    const int s = runCommand(command + " 2>&1", &out);
    if (status)
        *status = s;
    return out;
}

std::string host(const std::string& arguments, int* status = nullptr)
{
    return run(quoted(kHost) + " " + arguments, status);
}

std::string script(const std::string& arguments)
{
    return run(systemPython() + " " + quoted(sourcePath("tests/plugin/scripts/host_stress.py")) + " " + arguments);
}

std::vector<double> numbers(const std::string& text)
{
    std::vector<double> out;
    std::istringstream in(text);
    double v;
    while (in >> v)
        out.push_back(v);
    return out;
}

// "KEY value" lines of the host's output.
std::map<std::string, double> keyed(const std::string& text)
{
    std::map<std::string, double> out;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string key;
        double value;
        if (words >> key >> value)
            out[key] = value;
    }
    return out;
}

std::string bundleFolder() { return kModule.substr(0, kModule.rfind("/Contents/")); }

// The state the tests start from, made once for the process: its first
// part plays the built-in patch over the module's default state. The tests
// only read it; starting a sanitizer instance of the module for it before
// every test cost seconds each. `failure` says what went wrong, "" when made.
struct SoundingState {
    std::string path;
    std::string failure;
};

SoundingState makeSoundingState()
{
    SoundingState made;
    const std::string dir = makeTempDir("stress-state");
    const std::string bundle = bundleFolder();
    int status = -1;
    const std::string chunk = host("chunk " + quoted(kModule) + " " + quoted(dir + "/default.xml"), &status);
    if (status != 0) {
        made.failure = "the module gave no default state: " + chunk;
        return made;
    }
    const std::string patch = bundle + "/Contents/Resources/Patches/Built-in Synth.prt_brs";
    const std::string path = dir + "/sounding.xml";
    const std::string written =
        script("sounding " + quoted(dir + "/default.xml") + " " + quoted(patch) + " " + quoted(path));
    if (!written.empty()) {
        made.failure = "the sounding state was not written: " + written;
        return made;
    }
    made.path = path;
    return made;
}

struct HostStress : ::testing::Test {
    void SetUp() override
    {
        // The product's factory files in this test's data folder, as the
        // installer puts them (a quick check when they are there already).
        int installed = -1;
        const std::string said =
            run("bash " + quoted(sourcePath("tools/install-data")) + " " + quoted(bundleFolder()), &installed);
        ASSERT_EQ(installed, 0) << said;
        static const SoundingState sounding = makeSoundingState();
        ASSERT_EQ(sounding.failure, "");
        state_ = sounding.path;
        dir = makeTempDir("stress");
    }
    const std::string& state() const { return state_; }
    std::string dir;

private:
    std::string state_;
};

} // namespace

TEST_F(HostStress, BadValuesOnEveryParameterActAsTheNearestValidValuesAndNeverReachTheState)
{
    // Twenty host parameters bound through learns in the state: the part
    // gain, the master tuning, the master gain, the part's level and pan and
    // fifteen of the first layer's oscillator values.
    const std::string learns = dir + "/learns.xml";
    const std::string bound = script("learns " + quoted(state()) + " " + quoted(learns) + " 20");
    ASSERT_NE(bound.find("SYNTHENG gain"), std::string::npos) << bound;
    ASSERT_NE(bound.find("MasterEngineBaseParamBlock tunV"), std::string::npos) << bound;

    int status = -1;
    const std::string said = host("values " + quoted(kModule) + " " + quoted(learns) + " " +
                                      quoted(dir + "/bad.wav") + " " + quoted(dir + "/bad.xml"),
                                  &status);
    ASSERT_EQ(status, 0) << said;
    const auto values = keyed(said);
    EXPECT_EQ(values.at("BOUND"), 20) << said;
    EXPECT_EQ(values.at("OUTSIDE"), 0) << "getParameter answered outside 0..1: " << said;
    const std::string nearest = host("nearest " + quoted(kModule) + " " + quoted(learns) + " " +
                                         quoted(dir + "/near.wav") + " " + quoted(dir + "/near.xml"),
                                     &status);
    ASSERT_EQ(status, 0) << nearest;

    // Every sample a number; -1, 2, NaN and both infinities sound exactly as
    // 0, 1, no change, 1 and 0 do.
    const std::vector<double> audio = numbers(script("audio " + quoted(dir + "/bad.wav")));
    ASSERT_EQ(audio.size(), 2u);
    EXPECT_EQ(audio[0], 0) << "samples that are no number";
    EXPECT_GT(audio[1], 0.001) << "the note sounds";
    std::printf("peak with every bound value at its ends: %.3f\n", audio[1]);
    const std::vector<double> difference =
        numbers(script("difference " + quoted(dir + "/bad.wav") + " " + quoted(dir + "/near.wav")));
    ASSERT_EQ(difference.size(), 1u);
    EXPECT_EQ(difference[0], 0.0);

    // The state saved afterwards holds only numbers.
    const std::vector<double> stored = numbers(script("finite " + quoted(dir + "/bad.xml")));
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_GT(stored[0], 1000);
    EXPECT_EQ(stored[1], 0) << "stored floats that are no number";
}

TEST_F(HostStress, AParameterBoundToTheMasterTuningNeitherSilencesNorRetunesTheInstrument)
{
    // Host parameter 0 bound to the master tuning alone, then written -1, 2,
    // NaN and both infinities, each followed by a new C5 over a held C4.
    const std::string learn = dir + "/tuning.xml";
    const std::string made = script("learn " + quoted(state()) + " " + quoted(learn) + " MasterEngineBaseParamBlock tunV");
    ASSERT_TRUE(made.empty()) << made;
    int status = -1;
    const std::string said = host("values " + quoted(kModule) + " " + quoted(learn) + " " +
                                      quoted(dir + "/tuning.wav") + " " + quoted(dir + "/tuning-after.xml"),
                                  &status);
    ASSERT_EQ(status, 0) << said;
    EXPECT_EQ(keyed(said).at("BOUND"), 1) << said;
    // The host's pieces: 20 blocks of 512 frames with C4 alone, then five
    // writes of 40 blocks each. The tuning comes from the preference, so
    // every piece sounds and C5 keeps 523.25 Hz.
    const std::string measured = script("pitches " + quoted(dir + "/tuning.wav") + " 10240 20480");
    const std::vector<double> pieces = numbers(measured);
    ASSERT_EQ(pieces.size(), 10u) << measured;
    for (std::size_t k = 0; k < 5; ++k) {
        EXPECT_GT(pieces[2 * k], 0.01) << "piece " << k << " sounds: " << measured;
        EXPECT_NEAR(pieces[2 * k + 1], 523.25, 0.5) << "piece " << k << ": " << measured;
    }
}

TEST_F(HostStress, EveryTextFitsAnEightByteBufferBeforeAnUnmappedPage)
{
    int status = -1;
    const std::string said = host("texts " + quoted(kModule), &status);
    // A write beyond a buffer ends the host with a fault.
    ASSERT_EQ(status, 0) << said;
    const auto values = keyed(said);
    EXPECT_EQ(values.at("REQUESTS"), 3 * 512 + 8);
    EXPECT_EQ(values.at("UNTERMINATED"), 0);
}

TEST_F(HostStress, ClosingTheLastInstanceEndsEveryThreadAndIdleCostsNothing)
{
    // Each instance of the sanitizer build takes seconds to start: a few
    // cycles show what a hundred would.
    int status = -1;
    const std::string said = host("cycles " + quoted(kModule) + " 3 2", &status);
    ASSERT_EQ(status, 0) << said;
    const auto values = keyed(said);
    // The pool starts with its first job, so one short-lived instance may
    // leave the count as it was; right after the last close a worker may
    // still be on its way out, so the count is taken after the idle wait.
    const double before = values.at("THREADS_BEFORE");
    EXPECT_EQ(values.at("THREADS_IDLE"), before) << said;
    EXPECT_LT(values.at("IDLE_CPU"), 0.02) << said;
    EXPECT_EQ(values.at("THREADS_REOPENED"), values.at("THREADS_ONE")) << said;
    EXPECT_EQ(values.at("THREADS_UNLOADED"), before) << said;
    // Instances alive together share the pool: never more threads than as
    // many single instances would start, and each idles as cheaply as one.
    const double one = values.at("THREADS_ONE") - before;
    EXPECT_LE(values.at("THREADS_ALIVE") - before, 2 * one) << said;
    EXPECT_EQ(values.at("ALIVE"), 2) << said;
    EXPECT_LT(values.at("IDLE_CPU_ALIVE"), 2 * 0.04) << said;
    std::printf("%s", said.c_str());
}

TEST_F(HostStress, AnIdleInstanceSleepsBetweenItsTicksAndAnEmptyIdlePassIsShort)
{
    int status = -1;
    const std::string said = host("idle " + quoted(kModule) + " 2", &status);
    ASSERT_EQ(status, 0) << said;
    const auto values = keyed(said);
    // Bounds for the sanitizer build on a shared machine, where one bare
    // 10-ms timed wait alone costs about 1 % of a core (a Release module's
    // targets: 1 % and 20 us).
    EXPECT_LT(values.at("IDLE_CPU"), 0.04) << said;
    EXPECT_LT(values.at("IDLE_PASS_US"), 400.0) << said;
    std::printf("%s", said.c_str());
}

TEST_F(HostStress, AStateReadIntoAFreshInstanceKeepsTheLayersOrganSettings)
{
    const std::string distinct = dir + "/distinct.xml";
    const std::vector<double> count = numbers(script("distinct " + quoted(state()) + " " + quoted(distinct)));
    ASSERT_EQ(count.size(), 1u);
    EXPECT_GT(count[0], 1500);
    int status = -1;
    const std::string said =
        host("roundtrip " + quoted(kModule) + " " + quoted(distinct) + " " + quoted(dir + "/back.xml"), &status);
    ASSERT_EQ(status, 0) << said;
    const std::string compared = script("compare " + quoted(distinct) + " " + quoted(dir + "/back.xml") + " TONEWHEEL");
    const std::vector<double> result = numbers(compared.substr(0, compared.find('\n')));
    ASSERT_EQ(result.size(), 2u) << compared;
    EXPECT_EQ(result[0], 2 * 27) << compared;
    EXPECT_EQ(result[1], 0) << compared;
}

TEST_F(HostStress, EveryValueOfAStateComesBackFromAFreshInstanceSaveThoseThePartRecomputes)
{
    // Every float of the first part a value of its own, read into a fresh
    // instance and saved again; then that save through one more instance.
    const std::string distinct = dir + "/distinct.xml";
    const std::vector<double> count = numbers(script("distinct " + quoted(state()) + " " + quoted(distinct)));
    ASSERT_EQ(count.size(), 1u);
    int status = -1;
    const std::string back = dir + "/back.xml";
    std::string said = host("roundtrip " + quoted(kModule) + " " + quoted(distinct) + " " + quoted(back), &status);
    ASSERT_EQ(status, 0) << said;
    const std::string again = dir + "/again.xml";
    said = host("roundtrip " + quoted(kModule) + " " + quoted(back) + " " + quoted(again), &status);
    ASSERT_EQ(status, 0) << said;

    // The checker knows, with the reason, each stored value no reader
    // restores (summaries of envelope shapes, buttons, keys kept for older
    // readers); every other value must come back as it was.
    const std::string first = script("restored " + quoted(distinct) + " " + quoted(back));
    const std::vector<double> result = numbers(first.substr(0, first.find('\n')));
    ASSERT_EQ(result.size(), 3u) << first;
    EXPECT_EQ(result[0], count[0]) << first;
    EXPECT_EQ(result[2], 0) << "values a reader dropped:\n" << first;
    // What the part recomputes is a small, known share of the state.
    EXPECT_LT(result[1], 0.15 * result[0]) << first;
    std::printf("%s", first.c_str());

    // What the part recomputed, it recomputes alike: a second trip changes
    // nothing at all.
    const std::string second = script("compare " + quoted(back) + " " + quoted(again));
    const std::vector<double> stable = numbers(second.substr(0, second.find('\n')));
    ASSERT_EQ(stable.size(), 2u) << second;
    EXPECT_EQ(stable[0], count[0]) << second;
    EXPECT_EQ(stable[1], 0) << second;
}

TEST_F(HostStress, NotesStartAndEndAtTheirOwnFramesAndWildOffsetsStayInTheBlock)
{
    // Five notes of A4, each with three 8192-frame blocks: a first note and
    // a second one held through the first block (the reference), one that
    // ends at frame 4000 of the block it starts in at frame 10, and notes at
    // the offsets INT_MAX and -5.
    int status = -1;
    const std::string wav = dir + "/offsets.wav";
    const std::string said = host("offsets " + quoted(kModule) + " " + quoted(state()) + " " + quoted(wav) +
                                      " 10 - 10 - 10 4000 2147483647 - -5 -",
                                  &status);
    ASSERT_EQ(status, 0) << said;
    // The plug-in's reported delay moves every note by the same frames.
    const std::size_t delayAt = said.find("DELAY ");
    ASSERT_NE(delayAt, std::string::npos) << said;
    const double delay = std::atof(said.c_str() + delayAt + 6);
    std::vector<double> notes = numbers(script("notes " + quoted(wav) + " 24576 1"));
    ASSERT_EQ(notes.size(), 10u);
    for (double& frame : notes)
        frame -= delay;
    // A triangle starts at zero: its first sounding frame follows the note's frame.
    EXPECT_NEAR(notes[4], 10, 1) << "the note starts at frame 10";
    const double lasted = notes[5] - notes[4];
    EXPECT_NEAR(lasted, 3990, 4) << "frames from the note's start until it parts from the held one";
    std::printf("the note lasted %.0f frames\n", lasted);
    EXPECT_NEAR(notes[6], 8191, 1) << "offset INT_MAX: the block's last frame";
    EXPECT_NEAR(notes[8], 0, 1) << "offset -5: the block's first frame";
}

TEST_F(HostStress, SixtyFourKeysInTheFirstBlockAfterARestoreAllSoundAsWhenTheVoicesWereLongReady)
{
    // The built-in patch (its polyphony at the top) restored on the host's
    // main thread while its audio thread renders; 64 keys from C2 up in the
    // first block after the restore returned, and the same chord 1 s later.
    int status = -1;
    const std::string first = dir + "/first.wav";
    const std::string said = host("restore " + quoted(kModule) + " " + quoted(state()) + " " + quoted(first) + " 64",
                                  &status);
    ASSERT_EQ(status, 0) << said;
    const std::string later = dir + "/later.wav";
    const std::string reference =
        host("restore " + quoted(kModule) + " " + quoted(state()) + " " + quoted(later) + " 64 344", &status);
    ASSERT_EQ(status, 0) << reference;
    const auto values = keyed(said);
    std::printf("restore %.1f ms, slowest block %.3f ms of %.3f ms\n", values.at("RESTORE_MS"),
                values.at("WORST_BLOCK_MS"), values.at("BUDGET_MS"));
    // Every key's fundamental, 0.2 s to 1.2 s after the chord, as loud as in
    // the chord that found its voices long made (3 dB: a key without a voice
    // leaves its fundamental to the other keys' overtones at most).
    const double from = values.at("DELAY") / 44100.0 + 0.2;
    const std::string span = " " + std::to_string(from) + " " + std::to_string(from + 1.0) + " 36 64";
    const std::vector<double> now = numbers(script("fundamentals " + quoted(first) + span));
    const std::vector<double> ready = numbers(script("fundamentals " + quoted(later) + span));
    ASSERT_EQ(now.size(), 64u);
    ASSERT_EQ(ready.size(), 64u);
    int sounding = 0;
    for (size_t k = 0; k < 64; ++k) {
        EXPECT_NEAR(now[k], ready[k], 3.0) << "key " << 36 + k;
        sounding += std::fabs(now[k] - ready[k]) <= 3.0 ? 1 : 0;
    }
    std::printf("fundamentals as loud as with voices long ready: %d of 64\n", sounding);
}

