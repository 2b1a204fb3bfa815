// A layer's FM and ring modulators and its unison stack as the product's
// master plays them: each patch is set up on a writer master's part, saved
// as the product saves patches, loaded into the player's part 0 and played
// through the master's host path. Bessel values and the unison ratios come
// from the python script beside these tests.
#include "MasterTestEngine.h"
#include "SavedPatchPlayer.h"
#include "ToneMeasures.h"
#include "VexoMasterAudio.h"

#include "ValueConversions.h"
#include "VexoEngine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

// A named namespace: the test sources are built together, and the
// neighbouring files keep names like these in their own.
namespace layermodulators {

constexpr double kRate = 48000.0;
constexpr int kBlock = 512;
constexpr int kA3 = 57;
constexpr int kA4 = 69;
constexpr int kSineType = 1;

// Part parameters of layer A (its voice block starts at 7).
constexpr int kAnalog = 7 + 21;
constexpr int kMultiplierType = 7 + 25;
constexpr int kMultiplier = 7 + 26;
constexpr int kFmFrequency = 7 + 16;
constexpr int kFmDepth = 7 + 17;
constexpr int kFmOn = 7 + 79;
constexpr int kFmKeyTrack = 7 + 80;
constexpr int kFmWaveform = 7 + 81;
constexpr int kFmScale = 7 + 82;
constexpr int kFmShape = 7 + 83;
constexpr int kRingOn = 7 + 86;
constexpr int kRingShape = 7 + 87;
constexpr int kRingFrequency = 7 + 90;
constexpr int kRingDepth = 7 + 91;
constexpr int kRingKeyTrack = 7 + 92;
constexpr int kRingWaveform = 7 + 93;
constexpr int kRingScale = 7 + 94;
constexpr int kUnisonCount = 7 + 95;
constexpr int kUnisonSpread = 7 + 96;
constexpr int kUnisonWidth = 7 + 97;
constexpr int kUnisonRange = 7 + 98;
constexpr int kUnisonOctave = 7 + 99;
constexpr int kUnisonDrift = 7 + 100;
constexpr int kPhaseSync = 7 + 101;

using Settings = std::vector<std::pair<int, float>>;

Settings operator+(Settings a, const Settings& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Every place these tests touch at a neutral value: modulators and the
// multiplier off, the modulators' waveforms sine, their scales 1.
const Settings kNeutral = {{kFmOn, 0.0f},
                           {kFmKeyTrack, 1.0f},
                           {kFmWaveform, indexToParameterValue(0)},
                           {kFmScale, 0.0f},
                           {kFmFrequency, 0.25f},
                           {kFmDepth, 0.0f},
                           {kFmShape, 0.0f},
                           {kFmShape + 1, 0.0f},
                           {kFmShape + 2, 0.0f},
                           {kRingOn, 0.0f},
                           {kRingKeyTrack, 1.0f},
                           {kRingWaveform, indexToParameterValue(0)},
                           {kRingScale, 0.0f},
                           {kRingFrequency, 0.25f},
                           {kRingDepth, 0.0f},
                           {kRingShape, 0.0f},
                           {kRingShape + 1, 0.0f},
                           {kRingShape + 2, 0.0f},
                           {kMultiplier, 0.0f},
                           {kMultiplierType, indexToParameterValue(0)},
                           {kAnalog, 0.0f},
                           {kUnisonCount, 1.0f},
                           {kUnisonSpread, 0.2f},
                           {kUnisonWidth, 0.0f},
                           {kUnisonRange, 0.0f},
                           {kUnisonOctave, indexToParameterValue(2)},
                           {kUnisonDrift, 0.0f},
                           {kPhaseSync, 1.0f}};

// FM on with a sine modulator at the frequency and depth values.
Settings fm(float frequency, float depth, bool keyTrack = true)
{
    return {{kFmOn, 1.0f}, {kFmKeyTrack, keyTrack ? 1.0f : 0.0f}, {kFmFrequency, frequency}, {kFmDepth, depth}};
}

Settings ring(float frequency, float depth)
{
    return {{kRingOn, 1.0f}, {kRingFrequency, frequency}, {kRingDepth, depth}};
}

// Unison on: the count, spread, range and width values.
Settings unison(float count, float spread, float range, float width)
{
    return {{kMultiplier, 1.0f},      {kMultiplierType, indexToParameterValue(0)},
            {kUnisonCount, count},    {kUnisonSpread, spread},
            {kUnisonRange, range},    {kUnisonWidth, width}};
}

// Reference figures from the python script, one line of numbers per query.
std::vector<std::vector<double>> reference(const std::vector<std::string>& queries)
{
    const std::string dir = brastel::test::makeTempDir("modulatorref");
    std::string input;
    for (const std::string& q : queries)
        input += q + "\n";
    EXPECT_TRUE(brastel::test::writeFileBytes(dir + "/queries.txt", input));
    std::string output;
    const int status = brastel::test::runCommand(
        brastel::test::systemPython() + " " +
            brastel::test::sourcePath("tests/master/scripts/modulator_reference.py") + " < " + dir + "/queries.txt",
        &output);
    EXPECT_EQ(status, 0);
    std::istringstream lines(output);
    std::vector<std::vector<double>> values;
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream numbers(line);
        std::vector<double> row;
        double v;
        while (numbers >> v)
            row.push_back(v);
        values.push_back(row);
    }
    EXPECT_EQ(values.size(), queries.size());
    values.resize(queries.size());
    return values;
}

// The level in dB of the strongest partial within hz +- width (in steps
// of a twentieth of a hertz), and where it lies.
std::pair<double, double> localPeak(const std::vector<float>& s, size_t first, size_t count, double hz, double width)
{
    std::pair<double, double> best = {-1000.0, hz};
    for (double f = hz - width; f <= hz + width; f += 0.05) {
        const double level = partialDecibels(s, first, count, kRate, f);
        if (level > best.first)
            best = {level, f};
    }
    return best;
}

double decibelsToRatio(double db)
{
    return std::pow(10.0, db / 20.0);
}

struct Stereo {
    std::vector<float> left, right;
};

// A writer master whose part 0 takes the settings and saves the patch, and
// a player master whose part 0 loads it and plays notes on channel 1.
class LayerModulators : public saved_patch::SavedPatchTest {
protected:
    // Layer A plays a sine with the neutral places, then the settings;
    // the patch goes through a saved file into the player.
    void load(const Settings& settings)
    {
        loadVoicePatch(writer, "layermodulatorsbase", synthesisPatch(kSineType));
        VexoEngine& w = part(writer);
        for (const auto& [index, value] : kNeutral + settings)
            w.setParameter(index, 0, 0, value);
        playSavedPatch(saveWriterPatch());
    }

    // Both channels of pair A while the key sounds for seconds (released at
    // the end, then silence waited for), from the note's first frame on.
    Stereo play(int key, double seconds, int tailBlocks = 40)
    {
        sendNotes(player, {{0x90, key, 100, 0}});
        Stereo played;
        HostOutputs out(kBlock);
        const int blocks = int(seconds * kRate / kBlock) + 1;
        for (int b = 0; b < blocks; ++b) {
            player.processReplacing(nullptr, out.pointers, kBlock);
            played.left.insert(played.left.end(), out.data[0].begin(), out.data[0].end());
            played.right.insert(played.right.end(), out.data[1].begin(), out.data[1].end());
        }
        const auto latency = std::min<std::ptrdiff_t>(player.renderLatency(), std::ptrdiff_t(played.left.size()));
        played.left.erase(played.left.begin(), played.left.begin() + latency);
        played.right.erase(played.right.begin(), played.right.begin() + latency);
        sendNotes(player, {{0x80, key, 0, 0}});
        settle(player, tailBlocks);
        return played;
    }

    // The peak A of the sine modulator (its table's soft knee keeps it
    // below 1): ring modulated at depth 1, A4's sidebands at 220 and 660 Hz
    // are each A / 2 of the plain carrier.
    double modulatorPeak()
    {
        load({});
        const double carrier = level(play(kA4, 0.45).left, 440.0);
        load(ring(0.25f, 1.0f));
        const std::vector<float> s = play(kA4, 0.45).left;
        const double side = 0.5 * (level(s, 220.0) + level(s, 660.0));
        const double peak = 2.0 * decibelsToRatio(side - carrier);
        std::printf("modulator peak %.4f\n", peak);
        EXPECT_GT(peak, 0.5);
        EXPECT_LE(peak, 1.0);
        return peak;
    }

    // dB of the partial at hz over 0.2 s from 0.2 s on.
    static double level(const std::vector<float>& s, double hz)
    {
        return partialDecibels(s, size_t(0.2 * kRate), size_t(0.2 * kRate), kRate, hz);
    }

};

// A sine modulator at half the carrier (ratio mode, frequency 0.25): the
// sidebands at 220 and 660 Hz stand to the carrier as J1(b) to J0(b), with
// the index b the depth value times the modulator's peak (the carrier
// swings by depth / 2 x the modulator's signal, over a modulator at half
// its frequency). Off, nothing but the carrier.
TEST_F(LayerModulators, FmSidebandsFollowTheBesselFunctions)
{
    const double peak = modulatorPeak();
    const std::vector<float> depths = {0.1f, 0.2f, 0.4f, 0.6f, 0.8f};
    std::vector<std::string> queries;
    for (float d : depths)
        queries.push_back("bessel " + std::to_string(d * peak));
    const std::vector<std::vector<double>> ratios = reference(queries);
    for (size_t i = 0; i < depths.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "depth " << depths[i]);
        load(fm(0.25f, depths[i]));
        const std::vector<float> s = play(kA4, 0.45).left;
        const double carrier = level(s, 440.0);
        ASSERT_GT(carrier, -40.0) << "the layer sounds";
        const double upper = decibelsToRatio(level(s, 660.0) - carrier);
        const double lower = decibelsToRatio(level(s, 220.0) - carrier);
        ASSERT_EQ(ratios[i].size(), 1u);
        EXPECT_NEAR(upper, ratios[i][0], 0.05 * ratios[i][0]);
        // Below the carrier the third lower sideband folds onto the first
        // (440 - 3 x 220 = -220 Hz); it stays small up to an index of 0.5.
        if (depths[i] <= 0.5f)
            EXPECT_NEAR(lower, ratios[i][0], 0.05 * ratios[i][0]);
        else
            EXPECT_NEAR(lower, ratios[i][0], 0.2 * ratios[i][0]);
    }

    load(fm(0.25f, 0.8f) + Settings{{kFmOn, 0.0f}});
    const std::vector<float> off = play(kA4, 0.45).left;
    const double carrier = level(off, 440.0);
    ASSERT_GT(carrier, -40.0);
    for (double hz : {220.0, 660.0, 880.0})
        EXPECT_LT(level(off, hz) - carrier, -70.0) << hz << " Hz";
}

// Without key tracking the modulator keeps one frequency, 2000 x the
// frequency value: A3 and A4 get their sidebands 200 Hz either side.
TEST_F(LayerModulators, FixedFmFrequencyGivesTheSameSidebandDistanceOnEveryNote)
{
    load(fm(0.1f, 0.5f, false));
    for (int key : {kA3, kA4}) {
        SCOPED_TRACE(key);
        const double hz = 440.0 * std::pow(2.0, (key - 69) / 12.0);
        const std::vector<float> s = play(key, 0.45).left;
        const double carrier = level(s, hz);
        ASSERT_GT(carrier, -40.0);
        const double upper = level(s, hz + 200.0) - carrier;
        const double lower = level(s, hz - 200.0) - carrier;
        EXPECT_GT(upper, -30.0) << "a sideband 200 Hz above";
        EXPECT_NEAR(lower, upper, 0.5) << "and one 200 Hz below";
        // Neither the key-tracked distance (half the carrier) nor twice 200 Hz.
        EXPECT_GT(upper - (level(s, 1.5 * hz) - carrier), 20.0);
        EXPECT_GT(upper - (level(s, hz + 400.0) - carrier), 20.0);
    }
}

// Ring modulation by a sine at 220 Hz: at depth 1 only the sum and the
// difference sound; at depth 0.5 the carrier keeps (1 - r) against the
// sidebands' r x A / 2 (A the modulator's peak).
TEST_F(LayerModulators, RingModulationSplitsTheCarrierIntoSumAndDifference)
{
    load(ring(0.25f, 1.0f));
    const std::vector<float> full = play(kA4, 0.45).left;
    const double side = std::min(level(full, 220.0), level(full, 660.0));
    EXPECT_GT(side, -40.0);
    EXPECT_LE(level(full, 440.0), side - 30.0);

    const double peak = modulatorPeak();
    load(ring(0.25f, 0.5f));
    const std::vector<float> half = play(kA4, 0.45).left;
    const double expected = 20.0 * std::log10((1.0 - 0.5) / (0.5 * peak / 2.0));
    EXPECT_NEAR(level(half, 440.0) - level(half, 220.0), expected, 1.0);
    EXPECT_NEAR(level(half, 440.0) - level(half, 660.0), expected, 1.0);

    load(ring(0.25f, 1.0f) + Settings{{kRingOn, 0.0f}});
    const std::vector<float> off = play(kA4, 0.45).left;
    EXPECT_LT(level(off, 220.0) - level(off, 440.0), -70.0);
}

// Eight unison voices in the narrow range: a peak within half a hertz of
// each of 440 x r_j (4 s of sound: the voices lie about 1.2 Hz apart).
TEST_F(LayerModulators, UnisonVoicesSoundAtTheirRatios)
{
    const std::vector<double> ratios = reference({"unison 0.2 0"})[0];
    ASSERT_EQ(ratios.size(), 8u);
    load(unison(1.0f, 0.2f, 0.0f, 0.0f));
    const std::vector<float> s = play(kA4, 4.6).left;
    const size_t first = size_t(0.4 * kRate), count = size_t(4.0 * kRate);
    const double main = partialDecibels(s, first, count, kRate, 440.0);
    ASSERT_GT(main, -50.0);
    for (size_t j = 0; j < ratios.size(); ++j) {
        SCOPED_TRACE(testing::Message() << "voice " << j);
        const double hz = 440.0 * ratios[j];
        const auto [peak, at] = localPeak(s, first, count, hz, 0.5);
        EXPECT_NEAR(at, hz, 0.5);
        EXPECT_GT(peak, main - 12.0) << "the voice sounds";
        // Between two neighbouring voices the spectrum dips.
        EXPECT_GT(peak - partialDecibels(s, first, count, kRate, hz + (ratios[j] > 1.0 ? 0.6 : -0.6)), 3.0);
    }
}

// The voice count at 0: only r0 and r1 sound beside the own output; the
// wide range at full spread reaches an octave either way; width 1 puts the
// even voices right and the odd ones left.
TEST_F(LayerModulators, UnisonCountRangeAndWidth)
{
    const std::vector<std::vector<double>> ref = reference({"unison 0.5 0", "unison 1 1"});
    const std::vector<double>& narrow = ref[0];
    ASSERT_EQ(narrow.size(), 8u);
    {
        SCOPED_TRACE("two voices");
        load(unison(0.0f, 0.5f, 0.0f, 0.0f));
        const std::vector<float> s = play(kA4, 2.4).left;
        const size_t first = size_t(0.3 * kRate), count = size_t(2.0 * kRate);
        const double r0 = localPeak(s, first, count, 440.0 * narrow[0], 0.3).first;
        const double r1 = localPeak(s, first, count, 440.0 * narrow[1], 0.3).first;
        EXPECT_GT(r0, -40.0);
        EXPECT_NEAR(r0, r1, 1.0);
        for (size_t j = 2; j < 8; ++j)
            EXPECT_LE(localPeak(s, first, count, 440.0 * narrow[j], 0.3).first, std::min(r0, r1) - 30.0)
                << "voice " << j;
    }
    {
        SCOPED_TRACE("wide");
        load(unison(1.0f, 1.0f, 1.0f, 0.0f));
        const std::vector<float> s = play(kA4, 0.45).left;
        EXPECT_NEAR(ref[1][0] * 440.0, 880.0, 1.0);
        EXPECT_NEAR(ref[1][1] * 440.0, 220.0, 1.0);
        const double own = level(s, 440.0);
        EXPECT_GT(level(s, 440.0 * ref[1][0]), own - 12.0);
        EXPECT_GT(level(s, 440.0 * ref[1][1]), own - 12.0);
        load(unison(1.0f, 1.0f, 1.0f, 0.0f) + Settings{{kMultiplier, 0.0f}});
        const std::vector<float> off = play(kA4, 0.45).left;
        EXPECT_LT(level(off, 880.0) - level(off, 440.0), -60.0) << "the multiplier off";
    }
    {
        SCOPED_TRACE("width");
        load(unison(0.0f, 1.0f, 1.0f, 1.0f));
        const Stereo s = play(kA4, 0.45);
        const double r0 = 440.0 * ref[1][0], r1 = 440.0 * ref[1][1];
        EXPECT_GE(level(s.right, r0) - level(s.left, r0), 20.0) << "r0 right";
        EXPECT_GE(level(s.left, r1) - level(s.right, r1), 20.0) << "r1 left";
    }
}

// The reach table of the modulator and unison places: one row per part
// parameter. Each row sets the parameter to two values over its base,
// renders A4 at each, measures both with the row's measure and expects the
// change within its window; every row that changes nothing is printed.
// The shape rows are printed only: a modulator's three shapes shape only
// the layer's own loaded waveforms, which these patches do not load; the
// phase-sync row moves the voices' start phases and the two drift rows
// (drift depth, "Synth Analog") move the voices' pitches by random amounts,
// which one short note's levels do not show reliably.
TEST_F(LayerModulators, ReachTableEachModulatorPlaceChangesTheSound)
{
    constexpr double kNone = 1e9;
    enum Measure {
        kLevel,   // dB of the partial at hz
        kRight,   // dB of the right channel's partial at hz over the left's
        kSpread,  // dB of the partials at 440 +- 5 Hz over 0.4-1.4 s
    };
    struct Row {
        const char* name;
        int index;
        float a, b;
        Settings base;
        Measure measure;
        double hz;
        double low, high;
    };
    const Settings fmBase = fm(0.25f, 0.5f);
    const Settings ringBase = ring(0.25f, 1.0f);
    const Settings unisonBase = unison(0.0f, 1.0f, 1.0f, 0.0f);
    const Row rows[] = {
        {"fm", kFmOn, 0.0f, 1.0f, fmBase, kLevel, 660.0, 40.0, kNone},
        {"fm key track", kFmKeyTrack, 1.0f, 0.0f, fmBase, kLevel, 660.0, -kNone, -20.0},
        {"fm frequency", kFmFrequency, 0.25f, 0.5f, fmBase, kLevel, 880.0, 10.0, kNone},
        {"fm depth", kFmDepth, 0.1f, 0.5f, fmBase, kLevel, 660.0, 8.0, kNone},
        {"fm waveform", kFmWaveform, indexToParameterValue(0), indexToParameterValue(1), fmBase, kLevel, 1100.0,
         10.0, kNone},
        {"fm scale", kFmScale, 0.0f, indexToParameterValue(2), fmBase, kLevel, 1100.0, 10.0, kNone},
        {"fm shape", kFmShape, 0.0f, 1.0f, fmBase + Settings{{kFmWaveform, indexToParameterValue(1)}}, kLevel,
         1100.0, -kNone, kNone},
        {"fm symmetry", kFmShape + 1, 0.0f, 1.0f, fmBase, kLevel, 1100.0, -kNone, kNone},
        {"fm hard sync", kFmShape + 2, 0.0f, 1.0f, fmBase, kLevel, 1100.0, -kNone, kNone},
        {"ring", kRingOn, 0.0f, 1.0f, ringBase, kLevel, 440.0, -kNone, -30.0},
        {"ring key track", kRingKeyTrack, 1.0f, 0.0f, ringBase, kLevel, 660.0, -kNone, -20.0},
        {"ring frequency", kRingFrequency, 0.25f, 0.5f, ringBase, kLevel, 880.0, 20.0, kNone},
        {"ring depth", kRingDepth, 1.0f, 0.0f, ringBase, kLevel, 440.0, 30.0, kNone},
        {"ring waveform", kRingWaveform, indexToParameterValue(0), indexToParameterValue(2), ringBase, kLevel, 1100.0,
         10.0, kNone},
        {"ring scale", kRingScale, 0.0f, indexToParameterValue(2), ringBase, kLevel, 660.0, 5.5, 6.5},
        {"ring shape", kRingShape, 0.0f, 1.0f, ringBase, kLevel, 1100.0, -kNone, kNone},
        {"ring symmetry", kRingShape + 1, 0.0f, 1.0f, ringBase, kLevel, 1100.0, -kNone, kNone},
        {"ring hard sync", kRingShape + 2, 0.0f, 1.0f, ringBase, kLevel, 1100.0, -kNone, kNone},
        {"multiplier", kMultiplier, 0.0f, 1.0f, unisonBase, kLevel, 880.0, 40.0, kNone},
        {"multiplier type", kMultiplierType, indexToParameterValue(0), indexToParameterValue(1), unisonBase, kLevel,
         880.0, -kNone, -40.0},
        {"unison count", kUnisonCount, 0.0f, 1.0f, unisonBase, kLevel, 660.0, 20.0, kNone},
        {"unison spread", kUnisonSpread, 1.0f, 0.5f, unisonBase, kLevel, 880.0, -kNone, -30.0},
        {"unison range", kUnisonRange, 1.0f, 0.0f, unisonBase, kLevel, 880.0, -kNone, -30.0},
        {"unison width", kUnisonWidth, 0.0f, 1.0f, unisonBase, kRight, 880.0, 20.0, kNone},
        {"unison octave", kUnisonOctave, indexToParameterValue(2), indexToParameterValue(3), unisonBase, kLevel,
         1760.0, 20.0, kNone},
        {"unison drift", kUnisonDrift, 0.0f, 1.0f, unisonBase + Settings{{kAnalog, 1.0f}}, kSpread, 0.0, -kNone,
         kNone},
        {"synth analog", kAnalog, 0.0f, 1.0f, unison(1.0f, 0.0f, 0.0f, 0.0f), kSpread, 0.0, -kNone, kNone},
        {"phase sync", kPhaseSync, 1.0f, 0.0f, unisonBase, kLevel, 880.0, -kNone, kNone},
    };
    // Each base is loaded through a saved patch once; a row then sets its
    // parameter on the playing part, as the host and the editor set it.
    // Renders by the settings they play, so rows on one base share them.
    std::map<std::string, Stereo> renders;
    std::string loaded;
    auto measure = [&](const Row& row, float value) {
        std::ostringstream base;
        for (const auto& [i, v] : row.base)
            base << ' ' << i << '=' << v;
        // A value the base itself sets plays the base's own render.
        bool own = false;
        for (const auto& [i, v] : row.base)
            if (i == row.index)
                own = v == value;
        std::ostringstream key;
        key << (row.measure == kSpread) << base.str() << " |";
        if (!own)
            key << ' ' << row.index << '=' << value;
        auto found = renders.find(key.str());
        if (found == renders.end()) {
            if (loaded != base.str()) {
                load(row.base);
                loaded = base.str();
            }
            const float before = part(player).getParameter(row.index);
            part(player).setParameter(row.index, 0, 0, value);
            // No release tail of the row before reaches this render.
            part(player).stopVoices(2);
            settle(player, 4);
            found = renders.emplace(key.str(), play(kA4, row.measure == kSpread ? 1.5 : 0.45)).first;
            part(player).setParameter(row.index, 0, 0, before);
        }
        const Stereo& s = found->second;
        switch (row.measure) {
        case kLevel:
            return level(s.left, row.hz);
        case kRight:
            return level(s.right, row.hz) - level(s.left, row.hz);
        case kSpread: {
            const size_t first = size_t(0.4 * kRate), count = size_t(1.0 * kRate);
            double sum = 0.0;
            for (double hz : {435.0, 437.0, 443.0, 445.0})
                sum += partialDecibels(s.left, first, count, kRate, hz);
            return sum / 4.0;
        }
        }
        return double(NAN);
    };
    std::string unchanged;
    for (const Row& row : rows) {
        const double from = measure(row, row.a);
        const double to = measure(row, row.b);
        const double change = to - from;
        std::printf("reach %-26s %4d  %.3f -> %.3f  %9.2f -> %9.2f  change %8.2f\n", row.name, row.index,
                    double(row.a), double(row.b), from, to, change);
        if (!(std::fabs(change) > 0.05))
            unchanged += std::string(" ") + row.name + " (" + std::to_string(row.index) + ")";
        EXPECT_GE(change, row.low) << row.name;
        EXPECT_LE(change, row.high) << row.name;
    }
    std::printf("reach: rows that change nothing:%s\n", unchanged.empty() ? " none" : unchanged.c_str());
    std::printf("reach: %zu rows, %zu renders\n", std::size(rows), renders.size());
}

} // namespace layermodulators
