// A layer's harmony voices as the product's master plays them: each patch is
// set up on a writer master's part, saved as the product saves patches,
// loaded into the player's part 0 and played through the master's host path
// (and once through the renderer program and the product's module). The
// scale targets, the levels the crossfade and pan laws give and every
// spectrum come from the python script beside these tests.
#include "MasterTestEngine.h"
#include "MatrixRows.h"
#include "SavedPatchPlayer.h"
#include "VexoMasterAudio.h"

#include "PartLfo.h"
#include "ValueConversions.h"
#include "VexoEngine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace layer_harmony_voices {

constexpr double kRate = 48000.0;
constexpr int kBlock = 512;
constexpr int kSineType = 1;

// Part parameters of layer A (its places from 7 on).
constexpr int kMultiplierType = 32;  // "vmt"
constexpr int kMultiplier = 33;      // "vma"
constexpr int kPhaseSync = 108;      // "uvps"
constexpr int kVoiceOn = 109;        // "Act1" .. "Act4"
constexpr int kLevel = 114;          // "lvl1" ..
constexpr int kPan = 119;
constexpr int kTune = 124;
constexpr int kSemitones = 129;
constexpr int kShape = 134;
constexpr int kSymmetry = 139;
constexpr int kSync = 144;
constexpr int kWave = 149;
constexpr int kMode = 154;
constexpr int kMix = 155;
constexpr int kLfo1Centre = 2170;
constexpr int kLfo1Depth = 2171;
constexpr int kLfo1Rate = 2172;

constexpr int kHarmonyType = 1;
constexpr float kUnityLevel = 0.75f;  // the level knob's unity gain
constexpr int kMajorOnC = 1;

constexpr int kA3 = 57, kC4 = 60, kE4 = 64, kFSharp4 = 66;

using Settings = std::vector<std::pair<int, float>>;

Settings operator+(Settings a, const Settings& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

float semitoneStep(int semitones) { return indexToParameterValue(semitones + 24); }

// Voice 1 on at the interval, unity level, centred, untuned and with no
// shape offsets; the harmony voices on at mix 0.5 with the voices in phase.
Settings harmony(int semitones, float mix = 0.5f)
{
    return {{kMultiplier, 1.0f},
            {kMultiplierType, indexToParameterValue(kHarmonyType)},
            {kPhaseSync, 1.0f},
            {kVoiceOn, 1.0f},
            {kSemitones, semitoneStep(semitones)},
            {kMix, mix}};
}

std::string python() { return brastel::test::systemPython(); }

// A writer master whose part 0 takes the settings and saves the patch, and
// a player master whose part 0 loads it and plays notes on channel 1. The
// suite shares one pair: starting masters is the slow part.
struct MasterPair {
    ScopedStore store;
    VexoDadudOzuduv writer;
    VexoDadudOzuduv player;
};

class LayerHarmonyVoices : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        pair = new MasterPair;
        startPlaying(pair->writer);
        startPlaying(pair->player);
    }
    static void TearDownTestSuite()
    {
        delete pair;
        pair = nullptr;
    }
    void SetUp() override { folder = brastel::test::makeTempDir("layerharmony"); }

    VexoEngine& part(VexoDadudOzuduv& master) { return saved_patch::firstPart(master); }

    // Layer A plays a sine with every harmony place at its default first,
    // then the settings; the patch is saved.
    std::string save(const Settings& settings, const std::function<void(VexoEngine&)>& more = {})
    {
        loadVoicePatch(writer, "harmonybase", synthesisPatch(kSineType));
        VexoEngine& w = part(writer);
        Settings defaults = {{kMultiplier, 0.0f}, {kMultiplierType, 0.0f}, {kPhaseSync, 1.0f}, {kMode, 0.0f},
                             {kMix, 0.0f},        {kFirstMatrixRow, 0.0f}, {kFirstMatrixRow + 1, 0.0f}};
        for (int i = 0; i < 4; ++i)
            defaults = defaults + Settings{{kVoiceOn + i, 0.0f}, {kLevel + i, kUnityLevel}, {kPan + i, 0.5f},
                                           {kTune + i, 0.5f},   {kSemitones + i, semitoneStep(0)},
                                           {kShape + i, 0.5f},  {kSymmetry + i, 0.5f},
                                           {kSync + i, 0.5f},   {kWave + i, 0.0f}};
        for (const auto& [index, value] : defaults)
            w.setParameter(index, 0, 0, value);
        if (more)
            more(w);
        for (const auto& [index, value] : settings)
            w.setParameter(index, 0, 0, value);
        return saved_patch::saveWriterPatch(writer, folder, saved);
    }

    void load(const Settings& settings, const std::function<void(VexoEngine&)>& more = {})
    {
        saved_patch::playSavedPatch(player, save(settings, more));
    }

    // The player's left output while the keys sound for seconds (from the
    // master's reported delay on), each key a block after the one before,
    // written to a file; its path.
    std::string play(const std::vector<int>& keys, double seconds)
    {
        std::vector<float> left;
        HostOutputs out(kBlock);
        for (int key : keys) {
            sendNotes(player, {{0x90, key, 100, 0}});
            player.processReplacing(nullptr, out.pointers, kBlock);
            left.insert(left.end(), out.data[0].begin(), out.data[0].end());
        }
        const int blocks = int(seconds * kRate / kBlock) + 1;
        for (int b = 0; b < blocks; ++b) {
            player.processReplacing(nullptr, out.pointers, kBlock);
            left.insert(left.end(), out.data[0].begin(), out.data[0].end());
        }
        std::vector<HostNote> off;
        for (int key : keys)
            off.push_back({0x80, key, 0, 0});
        sendNotes(player, off);
        saved_patch::settle(player, 60);
        left.erase(left.begin(),
                   left.begin() + std::min<std::ptrdiff_t>(player.renderLatency(), std::ptrdiff_t(left.size())));
        const std::string path = folder + "/played" + std::to_string(played++) + ".raw";
        std::ofstream file(path, std::ios::binary);
        file.write(reinterpret_cast<const char*>(left.data()), std::streamsize(left.size() * sizeof(float)));
        EXPECT_TRUE(file.good());
        return path;
    }

    // The numbers the python script prints for the arguments.
    static std::vector<double> script(const std::string& arguments)
    {
        std::string out;
        EXPECT_EQ(brastel::test::runCommand(python() + " " +
                                                brastel::test::sourcePath("tests/master/scripts/harmony_reference.py") +
                                                " " + arguments + " 2>&1",
                                            &out),
                  0)
            << out;
        return brastel::test::numbersInList(out);
    }

    // Levels in dB of the tones at the frequencies over 0.3 s from 0.2 s on.
    static std::vector<double> tones(const std::string& path, const std::vector<double>& hz)
    {
        std::string list;
        for (double f : hz)
            list += " " + std::to_string(f);
        std::vector<double> l = script("tones '" + path + "' 48000 0.2 0.3" + list);
        EXPECT_EQ(l.size(), hz.size());
        l.resize(hz.size(), NAN);
        return l;
    }

    // The note and its frequency a harmony voice plays over note.
    static std::pair<int, double> target(int mode, int note, int semitones)
    {
        const std::vector<double> t = script("target " + std::to_string(mode) + " " + std::to_string(note) + " " +
                                             std::to_string(semitones));
        EXPECT_EQ(t.size(), 2u);
        return t.size() == 2 ? std::make_pair(int(t[0]), t[1]) : std::make_pair(-1, 0.0);
    }

    static double noteHz(int note) { return 440.0 * std::pow(2.0, (note - 69) / 12.0); }

    // A3 with voice 1 a fifth up at mix 0.5: both sound, the fifth by the
    // crossfade and pan laws below the note.
    void expectFifthAtMixLevels()
    {
        load(harmony(7));
        const std::pair<int, double> fifth = target(0, kA3, 7);
        ASSERT_EQ(fifth.first, 64);
        const std::vector<double> l = tones(play({kA3}, 0.6), {noteHz(kA3), fifth.second});
        const std::vector<double> expected = script("relative 0.5 0.5");
        ASSERT_EQ(expected.size(), 1u);
        std::printf("A3 +7: %.2f Hz at %.2f dB, %.2f Hz at %.2f dB (%.2f dB apart, laws %.2f dB)\n", noteHz(kA3), l[0], fifth.second, l[1], l[0] - l[1],
                    -expected[0]);
        EXPECT_GT(l[0], -40.0) << "the note sounds";
        EXPECT_NEAR(l[1] - l[0], expected[0], 0.5);
        EXPECT_NEAR(l[1] - l[0], -2.5, 0.5);
    }

    // Mode 1 (C major) at +2 scale steps: each note adds the scale note the
    // transcribed rule names, not the chromatic +2; C4 and E4 held together
    // (E4 started last) each keep their own: C4 adds E4, E4 adds G4, and
    // nothing sounds at the third E4's interval would give C4.
    void expectScaleTargets()
    {
        load(harmony(2) + Settings{{kMode, indexToParameterValue(kMajorOnC)}});
        const std::vector<double> law = script("relative 0.5 0.5");
        ASSERT_EQ(law.size(), 1u);
        for (int note : {kE4, kFSharp4}) {
            SCOPED_TRACE(testing::Message() << "note " << note);
            const std::pair<int, double> t = target(kMajorOnC, note, 2);
            const std::vector<double> l = tones(play({note}, 0.6), {noteHz(note), t.second, noteHz(note + 2)});
            std::printf("mode 1 +2: note %d adds %d: %.2f dB, %.2f dB; chromatic +2 %.2f dB\n", note, t.first, l[0], l[1], l[2]);
            EXPECT_GT(l[0], -40.0) << "the note sounds";
            EXPECT_NEAR(l[1] - l[0], law[0], 0.5) << "the scale note";
            EXPECT_LT(l[2], l[0] - 40.0) << "not the chromatic step";
        }
        EXPECT_EQ(target(kMajorOnC, kE4, 2).first, 67);
        EXPECT_EQ(target(kMajorOnC, kFSharp4, 2).first, 71);

        const std::pair<int, double> fromC = target(kMajorOnC, kC4, 2);
        const std::pair<int, double> fromE = target(kMajorOnC, kE4, 2);
        ASSERT_EQ(fromC.first, kE4);
        ASSERT_EQ(fromE.first, 67);
        // E4's interval (three semitones) on C4 would sound D#4.
        const double borrowed = noteHz(kC4 + (fromE.first - kE4));
        const std::vector<double> l = tones(play({kC4, kE4}, 0.6), {noteHz(kC4), fromE.second, borrowed});
        std::printf("chord C4+E4: C4 %.2f dB, G4 %.2f dB, D#4 %.2f dB\n", l[0],
                    l[1], l[2]);
        EXPECT_GT(l[0], -40.0) << "the chord sounds";
        EXPECT_NEAR(l[1] - l[0], law[0], 1.0) << "E4 adds G4";
        EXPECT_LT(l[2], l[0] - 40.0) << "C4 keeps its own interval";
    }

    static MasterPair* pair;
    VexoDadudOzuduv& writer = pair->writer;
    VexoDadudOzuduv& player = pair->player;
    std::string folder;
    int saved = 0;
    int played = 0;
};

MasterPair* LayerHarmonyVoices::pair = nullptr;

TEST_F(LayerHarmonyVoices, AFifthSoundsBesideTheNoteAtTheCrossfadeLevels)
{
    expectFifthAtMixLevels();
}

// With the multiplier off, or the mix at either end, only one of the two
// sounds: the note alone at mix 0, the harmony voice alone at mix 1.
TEST_F(LayerHarmonyVoices, OffOrAtTheMixEndsOnlyOneSounds)
{
    struct Case {
        const char* name;
        Settings settings;
        bool voiceSounds;
    };
    const Case cases[] = {
        {"multiplier off", harmony(7) + Settings{{kMultiplier, 0.0f}}, false},
        {"mix 0", harmony(7, 0.0f), false},
        {"mix 1", harmony(7, 1.0f), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        load(c.settings);
        const std::vector<double> l = tones(play({kA3}, 0.6), {noteHz(kA3), noteHz(64)});
        std::printf("%s: A3 %.2f dB, E4 %.2f dB\n", c.name, l[0], l[1]);
        const double heard = c.voiceSounds ? l[1] : l[0];
        const double gone = c.voiceSounds ? l[0] : l[1];
        EXPECT_GT(heard, -40.0);
        EXPECT_LT(gone, heard - 60.0);
    }
}

TEST_F(LayerHarmonyVoices, AScaleModeGivesEachNoteItsOwnScaleStep)
{
    expectScaleTargets();
}

// LFO 1 at 3 Hz on the harmony voice's level, on its tune and on the mix:
// a held note's harmony voice swings at the LFO's rate.
TEST_F(LayerHarmonyVoices, LfoRowsMoveTheHarmonyVoicesOfAHeldNote)
{
    float low = 0.0f, high = 1.0f;
    for (int i = 0; i < 40; ++i) {
        const float mid = 0.5f * (low + high);
        char text[64] = {};
        part(writer).getParameterDisplay(kLfo1Rate, text, mid);
        (std::atof(text) < 3.0 ? low : high) = mid;
    }
    const Settings lfo = {{kLfo1Centre, 0.5f}, {kLfo1Depth, 1.0f}, {kLfo1Rate, high}};
    const double fifth = noteHz(64);
    struct Case {
        const char* name;
        int target;
        std::string measure;
        double least;
    };
    const Case cases[] = {
        {"level", kLevel, "level %s 48000 0.3 1.8 " + std::to_string(fifth) + " 0.04", 6.0},
        {"mix (the note)", kMix, "level %s 48000 0.3 1.8 " + std::to_string(noteHz(kA3)) + " 0.04", 3.0},
        {"tune (Hz)", kTune, "pitch %s 48000 0.3 1.8 290 370 0.06", 10.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int target = c.target;
        load(harmony(7) + lfo, [&](VexoEngine& w) { routeMatrixRow(w, 0, &w.lfo(0)->output, target, 0.5f); });
        const std::string path = play({kA3}, 2.2);
        std::string command = c.measure;
        command.replace(command.find("%s"), 2, "'" + path + "'");
        const std::vector<double> swing = script(command);
        ASSERT_EQ(swing.size(), 2u);
        std::printf("LFO row on the %s: swings at %.2f Hz by %.2f\n", c.name, swing[0], swing[1]);
        EXPECT_NEAR(swing[0], 3.0, 0.2);
        EXPECT_GE(swing[1], c.least);
    }
    // Without a row the fifth holds still.
    load(harmony(7) + lfo);
    const std::vector<double> still = script("level '" + play({kA3}, 2.2) + "' 48000 0.3 1.8 " +
                                             std::to_string(fifth) + " 0.04");
    ASSERT_EQ(still.size(), 2u);
    EXPECT_LT(still[1], 0.5);
}

#if defined(BRASTEL_RENDERER) && defined(BRASTEL_MODULE)
// A saved patch as a user renders it: the renderer program plays the notes
// (each from start to end seconds) through the product's module at 48 kHz
// and writes a WAV file; for each note, the levels in dB of the tones at the
// frequencies over 0.4 s from 0.3 s after the note's start.
std::vector<std::vector<double>> renderedTones(const std::string& patch,
                                               const std::vector<std::pair<int, std::pair<double, double>>>& notes,
                                               const std::vector<std::vector<double>>& hz, double latency)
{
    using brastel::test::numbersInList;
    using brastel::test::runCommand;
    using brastel::test::sourcePath;
    const std::string module = BRASTEL_MODULE;
    std::string said;
    EXPECT_TRUE(brastel::test::installFactoryDataOf(module, &said)) << said;
    const std::string render = python() + " " + sourcePath("tests/master/scripts/layer_render.py") + " ";
    auto numbers = [&](const std::string& command) {
        std::string out;
        EXPECT_EQ(runCommand(command + " 2>&1", &out), 0) << out;
        return numbersInList(out);
    };
    const std::string song = patch + ".mid";
    std::string quadruples;
    for (const auto& [key, span] : notes)
        quadruples += " 1 " + std::to_string(key) + " " + std::to_string(span.first) + " " + std::to_string(span.second);
    const std::vector<double> at = numbers(render + "song '" + song + "'" + quadruples);
    EXPECT_EQ(at.size(), notes.size());
    const std::string wav = patch + ".wav";
    EXPECT_EQ(runCommand(std::string("timeout 600 ") + BRASTEL_RENDERER + " --module '" + module +
                             "' --rate 48000 --patch '" + patch + "' --tail 0.1 '" + song + "' '" + wav + "' 2>&1",
                         &said),
              0)
        << said;
    std::vector<std::vector<double>> levels;
    for (size_t n = 0; n < notes.size() && n < at.size(); ++n) {
        std::vector<double> l;
        for (double f : hz[n]) {
            const std::vector<double> one = numbers(render + "partials '" + wav + "' " +
                                                    std::to_string(at[n] + latency + 0.3) + " 0.4 " +
                                                    std::to_string(f) + " 1");
            l.push_back(one.size() == 1 ? one[0] : double(NAN));
        }
        levels.push_back(l);
    }
    return levels;
}

// The fifth as a user renders it: the saved patch through the renderer
// program and the product's module, the WAV file measured by numpy.
TEST_F(LayerHarmonyVoices, TheRendererPlaysTheHarmonyVoicesOfASavedPatch)
{
    const double latency = double(player.renderLatency()) / kRate;
    const auto levels = renderedTones(save(harmony(7)), {{kA3, {0.1, 1.0}}}, {{noteHz(kA3), noteHz(64)}},
                                      latency);
    ASSERT_EQ(levels.size(), 1u);
    const double note = levels[0][0], voice = levels[0][1];
    std::printf("rendered A3 +7: %.2f dB and %.2f dB (%.2f dB apart)\n", note, voice, note - voice);
    EXPECT_GT(note, -40.0);
    EXPECT_NEAR(voice - note, -2.5, 0.5);
}

#endif

} // namespace layer_harmony_voices
