// The reach table of a layer's harmony places: each row sets one place of
// layer A to two values in a patch saved by the product's part, plays the note through the
// player master and expects the measure to move by the row's window; rows of
// places nothing reads expect no change, with the reason. Renders of equal
// settings are shared. The measures come from the harmony script by numpy.
#include "MasterTestEngine.h"
#include "SavedPatchPlayer.h"
#include "VexoMasterAudio.h"

#include "PartParameterLayout.h"
#include "ValueConversions.h"
#include "VexoEngine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <iomanip>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace layer_harmony_reach {

constexpr double kRate = 48000.0;
constexpr int kBlock = 512;
constexpr int kSineType = 1;
constexpr double kNone = 1e9;

// Places inside a layer.
constexpr int kMultiplierType = 25;  // "vmt"
constexpr int kMultiplier = 26;      // "vma"
constexpr int kPhaseSync = 101;      // "uvps"
constexpr int kHarmony = 102;        // row r of voice i at 102 + 5 r + i
constexpr int kMode = 147;
constexpr int kMix = 148;
enum HarmonyRow { kOn = 0, kLevel, kPan, kTune, kSemitones, kShape, kSymmetry, kSync, kWave };

constexpr int kA3 = 57, kE4 = 64;

// The measures read a quarter of a second from 0.1 s on: long enough to
// part the fifth from a semitone above it (a Blackman-Harris window's main
// lobe is four bins wide either side, 16 Hz here, against 19.6 Hz).
constexpr double kHeld = 0.36;
constexpr const char* kWindow = " 48000 0.1 0.25 ";

using Settings = std::vector<std::pair<int, float>>;  // part parameter, value

Settings operator+(Settings a, const Settings& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

double noteHz(int note) { return 440.0 * std::pow(2.0, (note - 69) / 12.0); }

class LayerHarmonyReach : public saved_patch::SavedPatchTest {
protected:
    // One master: the patches are written on the player's part 1, muted and
    // on channel 16, so the notes on channel 1 reach part 0 alone (starting
    // the fixture's second master costs as much as many renders).
    static constexpr int kWriterPart = 1;

    void SetUp() override
    {
        startPlaying(player);
        folder = brastel::test::makeTempDir("savedpatch");
        player.setParameter(313 + kWriterPart, 0, 0, indexToParameterValue(15));
        player.setParameter(180 + kWriterPart, 0, 0, 1.0f);
    }

    int index(int layer, int place) const { return PartLayout::layerFirstIndex(layer) + place; }
    int harmonyIndex(int layer, int row, int voice) const { return index(layer, kHarmony + 5 * row + voice); }

    // Every harmony place of the layer at its neutral value: voices off at
    // unity level, centred, untuned, no interval, no shape offsets, the
    // layer's own waveform; chromatic, mix 0, the voices in phase.
    Settings neutral(int layer) const
    {
        Settings s = {{index(layer, kMultiplier), 0.0f}, {index(layer, kMultiplierType), 0.0f},
                      {index(layer, kPhaseSync), 1.0f},  {index(layer, kMode), 0.0f},
                      {index(layer, kMix), 0.0f}};
        const float values[9] = {0.0f, 0.75f, 0.5f, 0.5f, indexToParameterValue(24), 0.5f, 0.5f, 0.5f, 0.0f};
        for (int row = 0; row < 9; ++row)
            for (int i = 0; i < 4; ++i)
                s.push_back({harmonyIndex(layer, row, i), values[row]});
        for (int row = 0; row < 9; ++row)
            s.push_back({index(layer, kHarmony + 5 * row + 4), 0.0f});
        return s;
    }

    // Voice `voice` of the layer on at the interval with the mix given.
    Settings harmony(int layer, int voice, int semitones, float mix) const
    {
        return {{index(layer, kMultiplier), 1.0f},
                {index(layer, kMultiplierType), indexToParameterValue(1)},
                {harmonyIndex(layer, kOn, voice), 1.0f},
                {harmonyIndex(layer, kSemitones, voice), indexToParameterValue(semitones + 24)},
                {index(layer, kMix), mix}};
    }

    // The left channel of the key held for kHeld seconds in a saved patch
    // of the settings, written to a file; its path. The writing part's
    // changes reach it in a block; the player's load is settled in a few.
    std::string render(const Settings& settings, int key)
    {
        loadVoicePatch(player, "harmonyreachbase", synthesisPatch(kSineType), kWriterPart);
        VexoEngine& w = *static_cast<VexoEngine*>(player.part(kWriterPart));
        for (const auto& [i, v] : neutral(0) + settings)
            w.setParameter(i, 0, 0, v);
        playSavedPatch(saved_patch::saveWriterPatch(player, folder, saved, 2, kWriterPart), 4);
        sendNote(player, 0x90, key, 100);
        std::vector<float> left;
        HostOutputs out(kBlock);
        const int blocks = int(kHeld * kRate / kBlock) + 1;
        for (int b = 0; b < blocks; ++b) {
            player.processReplacing(nullptr, out.pointers, kBlock);
            left.insert(left.end(), out.data[0].begin(), out.data[0].end());
        }
        sendNote(player, 0x80, key, 0);
        settle(player, 8);
        left.erase(left.begin(),
                   left.begin() + std::min<std::ptrdiff_t>(player.renderLatency(), std::ptrdiff_t(left.size())));
        const std::string path = folder + "/reach" + std::to_string(renders++) + ".raw";
        std::ofstream file(path, std::ios::binary);
        file.write(reinterpret_cast<const char*>(left.data()), std::streamsize(left.size() * sizeof(float)));
        EXPECT_TRUE(file.good());
        return path;
    }

    // The measures of a table, one command of the reference script a line,
    // in one start of the script: the first number each line prints.
    std::vector<double> numbers(const std::vector<std::string>& commands) const
    {
        std::string list;
        for (const std::string& command : commands)
            list += command + "\n";
        const std::string path = folder + "/measures.txt";
        EXPECT_TRUE(brastel::test::writeFileBytes(path, list));
        std::string out;
        EXPECT_EQ(brastel::test::runCommand(brastel::test::systemPython() + " " +
                                                brastel::test::sourcePath("tests/master/scripts/harmony_reference.py") +
                                                " batch '" + path + "' 2>&1",
                                            &out),
                  0)
            << out;
        std::vector<double> first;
        std::istringstream lines(out);
        for (std::string line; std::getline(lines, line);) {
            const std::vector<double> l = brastel::test::numbersInList(line);
            first.push_back(l.empty() ? double(NAN) : l[0]);
        }
        EXPECT_EQ(first.size(), commands.size()) << out;
        first.resize(commands.size(), double(NAN));
        return first;
    }

    int renders = 0;
};

enum Measure {
    kToneLevel,  // dB of the tone at hz
    kUpperLevel, // dB of partials 2..10 of the tone at hz against its first
};

struct Row {
    std::string name;
    int index;
    float a, b;
    Settings context;
    int key;
    Measure measure;
    double hz;
    double low, high;  // the window of measure(b) - measure(a)
    const char* reason; // for rows expecting no change: why nothing hears them
};

TEST_F(LayerHarmonyReach, EveryHarmonyPlaceReachesTheSoundAsItShould)
{
    const double fifth = noteHz(kE4);
    std::vector<Row> rows;
    {
        const int layer = 0;
        const Settings alone;
        const std::string prefix = "A ";
        for (int v = 0; v < 4; ++v) {
            const std::string n = std::to_string(v + 1);
            const Settings both = alone + harmony(layer, v, 7, 0.5f);
            const Settings only = alone + harmony(layer, v, 7, 1.0f);
            auto at = [&](int row) { return harmonyIndex(layer, row, v); };
            rows.push_back({prefix + "Act" + n, at(kOn), 1.0f, 0.0f, both, kA3, kToneLevel, fifth, -kNone, -40.0,
                            nullptr});
            // Half the knob is a quarter of the gain (the knob's square law).
            rows.push_back({prefix + "lvl" + n, at(kLevel), 0.75f, 0.375f, both, kA3, kToneLevel, fifth, -12.6, -11.4,
                            nullptr});
            // Hard right leaves the left channel without the voice.
            rows.push_back({prefix + "pan" + n, at(kPan), 0.5f, 1.0f, both, kA3, kToneLevel, fifth, -kNone, -40.0,
                            nullptr});
            // The whole knob tunes the voice a semitone up, away from the fifth.
            rows.push_back({prefix + "tun" + n, at(kTune), 0.5f, 1.0f, both, kA3, kToneLevel, fifth, -kNone, -40.0,
                            nullptr});
            rows.push_back({prefix + "smi" + n, at(kSemitones), indexToParameterValue(31),
                            indexToParameterValue(36), both, kA3, kToneLevel, fifth, -kNone, -40.0, nullptr});
            // The offsets move the voice's morph, shape and sync away from
            // the layer's: a sine voice gains partials.
            rows.push_back({prefix + "shp" + n, at(kShape), 0.5f, 1.0f, only, kA3, kUpperLevel, fifth, 6.0, kNone,
                            nullptr});
            rows.push_back({prefix + "symm" + n, at(kSymmetry), 0.5f, 1.0f, only, kA3, kUpperLevel, fifth, 6.0, kNone,
                            nullptr});
            rows.push_back({prefix + "syn" + n, at(kSync), 0.5f, 0.0f, only, kA3, kUpperLevel, fifth, 6.0, kNone,
                            nullptr});
            // Waveform step 3 plays the third table kind instead of the
            // layer's sine.
            rows.push_back({prefix + "wfm" + n, at(kWave), 0.0f, indexToParameterValue(3), only, kA3, kUpperLevel,
                            fifth, 6.0, kNone, nullptr});
        }
        const Settings voice1 = alone + harmony(layer, 0, 7, 0.5f);
        for (int row = 0; row < 9; ++row)
            rows.push_back({prefix + "harmony place " + std::to_string(kHarmony + 5 * row + 4),
                            index(layer, kHarmony + 5 * row + 4), 0.0f, 1.0f, voice1, kA3, kToneLevel, fifth, -0.5,
                            0.5, "no voice reads the fifth place of a harmony row"});
        // C major: +2 from E4 is G4 (two scale steps), not F#4.
        rows.push_back({prefix + "mod", index(layer, kMode), 0.0f, indexToParameterValue(1),
                        alone + harmony(layer, 0, 2, 0.5f), kE4, kToneLevel, noteHz(67), 30.0, kNone, nullptr});
        rows.push_back({prefix + "mix", index(layer, kMix), 0.5f, 0.0f, voice1, kA3, kToneLevel, fifth, -kNone, -40.0,
                        nullptr});
        rows.push_back({prefix + "vma", index(layer, kMultiplier), 1.0f, 0.0f, voice1, kA3, kToneLevel, fifth, -kNone,
                        -40.0, nullptr});
        rows.push_back({prefix + "vmt", index(layer, kMultiplierType), indexToParameterValue(1),
                        indexToParameterValue(0), voice1, kA3, kToneLevel, fifth, -kNone, -40.0, nullptr});
        rows.push_back({prefix + "uvps", index(layer, kPhaseSync), 1.0f, 0.0f, voice1, kA3, kToneLevel, fifth, -0.5,
                        0.5, "the phase switch scatters the voices' start phases, not their levels"});
    }

    // Every render first, then all their measures at once.
    std::map<std::string, std::string> played;
    std::vector<std::string> commands;
    std::map<std::string, size_t> measureOf;
    auto command = [&](const Row& row, float value) {
        Settings settings = row.context;
        settings.push_back({row.index, value});
        // Renders are shared by what the saved patch holds, not by how the
        // row spells it: a row's first value is often the context's own.
        std::map<int, float> held;
        for (const auto& [i, v] : neutral(0) + settings)
            held[i] = v;
        std::ostringstream key;
        key << std::setprecision(9) << row.key;
        for (const auto& [i, v] : held)
            key << ' ' << i << '=' << v;
        auto found = played.find(key.str());
        if (found == played.end())
            found = played.emplace(key.str(), render(settings, row.key)).first;
        const std::string path = "'" + found->second + "'" + kWindow + std::to_string(row.hz);
        const std::string line = row.measure == kToneLevel ? "tones " + path : "harmonics " + path + " 10";
        if (measureOf.emplace(line, commands.size()).second)
            commands.push_back(line);
        return measureOf[line];
    };
    std::vector<std::pair<size_t, size_t>> pairs;
    for (const Row& row : rows)
        pairs.push_back({command(row, row.a), command(row, row.b)});
    const std::vector<double> measured = numbers(commands);
    for (size_t r = 0; r < rows.size(); ++r) {
        const Row& row = rows[r];
        const double from = measured[pairs[r].first];
        const double to = measured[pairs[r].second];
        std::printf("reach %-26s %4d  %.3f -> %.3f  %8.2f -> %8.2f dB%s%s\n", row.name.c_str(), row.index,
                    double(row.a), double(row.b), from, to, row.reason ? "  (no change: " : "",
                    row.reason ? (std::string(row.reason) + ")").c_str() : "");
        EXPECT_GE(to - from, row.low) << row.name << " " << row.index;
        EXPECT_LE(to - from, row.high) << row.name << " " << row.index;
    }
    std::printf("reach: %zu rows, %d renders\n", rows.size(), renders);
}

} // namespace layer_harmony_reach
