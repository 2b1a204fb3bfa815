// A layer's pan and its waveshaper as the product's master plays them: each
// patch is set up on a writer master's part, saved as the product saves
// patches, loaded into the player's part 0 and played through the master's
// host path. Spectra, channel levels and the shaper's curves come from the
// python script beside these tests.
#include "MasterTestEngine.h"
#include "MatrixRows.h"
#include "SavedPatchPlayer.h"
#include "VexoMasterAudio.h"

#include "ModSourceTable.h"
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

namespace layer_pan_shaper {

constexpr double kRate = 48000.0;
constexpr int kBlock = 512;
constexpr int kSineType = 1;

// Part parameters of layer A.
constexpr int kPan = 18;
constexpr int kShaperOn = 416;
constexpr int kShaperType = 417;
constexpr int kShaperPosition = 418;
constexpr int kShaperDepth = 419;
constexpr int kShaperGain = 420;
constexpr int kShaperMix = 421;
constexpr int kShaperCrush = 423;
constexpr int kShaperReduce = 424;
constexpr int kFilterOn = 307;
constexpr int kCutoff = 310;
constexpr int kResonance = 311;
constexpr int kKeyTrackingCentre = 314;
constexpr int kVariant = 318;
constexpr int kFirstFilterOn = 319;
constexpr int kFirstFilterType = 320;
constexpr int kFirstCutoffOffset = 321;
constexpr int kFirstResonanceOffset = 322;
constexpr int kFirstVariantOffset = 323;
constexpr int kWarm24 = 15;
constexpr int kLfo1Centre = 2170;
constexpr int kLfo1Depth = 2171;
constexpr int kLfo1Rate = 2172;

constexpr int kA3 = 57;
constexpr double kA3Hz = 220.0;

using Settings = std::vector<std::pair<int, float>>;

Settings operator+(Settings a, const Settings& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// A writer master whose part 0 takes the settings and saves the patch, and
// a player master whose part 0 loads it and plays notes on channel 1; the
// played channels go to files the python script reads. Starting two masters
// is the slow part of these tests, so the suite shares one pair.
struct MasterPair {
    ScopedStore store;
    VexoDadudOzuduv writer;
    VexoDadudOzuduv player;
};

class LayerPanShaper : public testing::Test {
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
    void SetUp() override { folder = brastel::test::makeTempDir("layerpanshaper"); }

    VexoEngine& part(VexoDadudOzuduv& master) { return saved_patch::firstPart(master); }
    void settle(VexoDadudOzuduv& master, int blocks = 20) { saved_patch::settle(master, blocks); }

    // Layer A plays a sine with the settings (every place the tests set at
    // its default first); the patch goes through a saved file into the
    // player.
    void load(const Settings& settings, const std::function<void(VexoEngine&)>& more = {})
    {
        loadVoicePatch(writer, "panshaperbase", synthesisPatch(kSineType));
        VexoEngine& w = part(writer);
        const Settings defaults = {{kPan, 0.5f},        {kShaperOn, 0.0f},   {kShaperType, 0.0f},
                                   {kShaperPosition, 0.0f}, {kShaperDepth, 0.0f}, {kShaperGain, 1.0f},
                                   {kShaperMix, 0.0f},  {kShaperCrush, 0.0f}, {kShaperReduce, 0.0f},
                                   {kFilterOn, 0.0f},   {kFirstMatrixRow, 0.0f},   {kFirstMatrixRow + 1, 0.0f}};
        for (const auto& [index, value] : defaults)
            w.setParameter(index, 0, 0, value);
        if (more)
            more(w);
        for (const auto& [index, value] : settings)
            w.setParameter(index, 0, 0, value);
        saved_patch::playSavedPatch(player, saved_patch::saveWriterPatch(writer, folder, saved));
    }

    // The player's left and right outputs while the keys sound for seconds
    // (from the master's reported delay on), written to two files; their
    // paths, left first.
    std::pair<std::string, std::string> play(const std::vector<int>& keys, double seconds)
    {
        std::vector<HostNote> on;
        for (int key : keys)
            on.push_back({0x90, key, 100, 0});
        sendNotes(player, on);
        std::vector<float> channels[2];
        HostOutputs out(kBlock);
        const int blocks = int(seconds * kRate / kBlock) + 1;
        for (int b = 0; b < blocks; ++b) {
            player.processReplacing(nullptr, out.pointers, kBlock);
            for (int c = 0; c < 2; ++c)
                channels[c].insert(channels[c].end(), out.data[size_t(c)].begin(), out.data[size_t(c)].end());
        }
        std::vector<HostNote> off;
        for (int key : keys)
            off.push_back({0x80, key, 0, 0});
        sendNotes(player, off);
        settle(player, 60);
        std::string paths[2];
        for (int c = 0; c < 2; ++c) {
            channels[c].erase(channels[c].begin(),
                              channels[c].begin() + std::min<std::ptrdiff_t>(player.renderLatency(),
                                                                             std::ptrdiff_t(channels[c].size())));
            paths[c] = folder + "/played" + std::to_string(played) + (c == 0 ? "L" : "R") + ".raw";
            std::ofstream file(paths[c], std::ios::binary);
            file.write(reinterpret_cast<const char*>(channels[c].data()),
                       std::streamsize(channels[c].size() * sizeof(float)));
            EXPECT_TRUE(file.good());
        }
        ++played;
        return {paths[0], paths[1]};
    }

    // The numbers the python script prints for the arguments.
    std::vector<double> script(const std::string& arguments)
    {
        std::string out;
        EXPECT_EQ(brastel::test::runCommand(brastel::test::systemPython() + " " +
                                                brastel::test::sourcePath("tests/master/scripts/shaper_reference.py") +
                                                " " + arguments + " 2>&1",
                                            &out),
                  0)
            << out;
        return brastel::test::numbersInList(out);
    }

    // Partial levels 1 to count (index 0 unused) of a note at hz in a played
    // channel, over 0.3 s from 0.2 s on.
    std::vector<double> partials(const std::string& path, double hz, int count)
    {
        std::vector<double> l = script("partials '" + path + "' 48000 0.2 0.3 " + std::to_string(hz) + " " +
                                       std::to_string(count));
        EXPECT_EQ(l.size(), size_t(count));
        l.insert(l.begin(), 0.0);
        l.resize(size_t(count) + 1, NAN);
        return l;
    }

    // Routes a matrix row of the writer from a modulator to the target of a
    // part parameter.
    static void route(VexoEngine& w, int row, const ModOutput* source, int targetIndex, float depth)
    {
        routeMatrixRow(w, row, source, targetIndex, depth);
    }

    static MasterPair* pair;
    VexoDadudOzuduv& writer = pair->writer;
    VexoDadudOzuduv& player = pair->player;
    std::string folder;
    int saved = 0;
    int played = 0;
};

MasterPair* LayerPanShaper::pair = nullptr;

// Hard left mutes the right channel; a quarter of the way from the left
// keeps the left whole and halves the right.
TEST_F(LayerPanShaper, PanPlacesTheLayerBetweenTheChannels)
{
    struct Case {
        float pan;
        double low, high;  // the window of left minus right in dB
    };
    const Case cases[] = {{0.0f, 60.0, 1e9}, {0.25f, 5.7, 6.3}, {0.5f, -0.1, 0.1}, {1.0f, -1e9, -60.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "pan " << c.pan);
        load({{kPan, c.pan}});
        const auto [left, right] = play({kA3}, 0.6);
        const std::vector<double> db = script("levels '" + left + "' '" + right + "' 48000 0.2 0.3");
        ASSERT_EQ(db.size(), 2u);
        EXPECT_GT(std::max(db[0], db[1]), -40.0) << "the layer sounds";
        EXPECT_GE(db[0] - db[1], c.low);
        EXPECT_LE(db[0] - db[1], c.high);
        std::printf("pan %.2f: left %.2f dB, right %.2f dB\n", double(c.pan), db[0], db[1]);
    }
}

// A Key row on the pan gives each held voice its own place: C2 and C6 held
// together sound on opposite sides.
TEST_F(LayerPanShaper, AKeyRowOnThePanSpreadsHeldNotes)
{
    constexpr int kC2 = 36, kC6 = 84;
    const double low = 440.0 * std::pow(2.0, (kC2 - 69) / 12.0);
    const double high = 440.0 * std::pow(2.0, (kC6 - 69) / 12.0);
    load({{kPan, 0.5f}}, [](VexoEngine& w) { route(w, 0, &w.groupA(SynthEngine::kKey), kPan, 1.0f); });
    const std::pair<std::string, std::string> channels = play({kC2, kC6}, 0.6);
    auto balance = [&](double hz) {
        return partials(channels.first, hz, 1)[1] - partials(channels.second, hz, 1)[1];
    };
    const double lowSide = balance(low), highSide = balance(high);
    std::printf("key row: C2 left minus right %.2f dB, C6 %.2f dB\n", lowSide, highSide);
    EXPECT_LT(lowSide * highSide, 0.0) << "opposite sides";
    EXPECT_GE(std::fabs(lowSide - highSide), 6.0);
}

// LFO 1 on the pan swings the balance at the LFO's rate.
TEST_F(LayerPanShaper, AnLfoRowSwingsTheBalanceAtItsRate)
{
    float low = 0.0f, high = 1.0f;
    for (int i = 0; i < 40; ++i) {
        const float mid = 0.5f * (low + high);
        char text[64] = {};
        part(writer).getParameterDisplay(kLfo1Rate, text, mid);
        (std::atof(text) < 3.0 ? low : high) = mid;
    }
    load({{kLfo1Centre, 0.5f}, {kLfo1Depth, 1.0f}, {kLfo1Rate, high}},
         [](VexoEngine& w) { route(w, 0, &w.lfo(0)->output, kPan, 0.5f); });
    const auto [left, right] = play({kA3}, 2.2);
    const std::vector<double> swing = script("balance '" + left + "' '" + right + "' 48000 0.2 2.0 0.01");
    ASSERT_EQ(swing.size(), 2u);
    std::printf("LFO row: balance swings at %.2f Hz by %.2f dB\n", swing[0], swing[1]);
    EXPECT_NEAR(swing[0], 3.0, 0.2);
    EXPECT_GE(swing[1], 6.0);
}

// The shaper at unity gain with a dry mix and neither crush nor reduction
// leaves the sound as it is with the shaper off.
TEST_F(LayerPanShaper, ADryShaperLeavesTheSoundUnchanged)
{
    // Both renders are the first note after a load and follow a note of
    // the shaper-off patch, so any tail it leaves in the part is the same.
    load({});
    play({kA3}, 0.5);
    load({});
    const auto [offLeft, offRight] = play({kA3}, 0.5);
    load({{kShaperOn, 1.0f}, {kShaperType, indexToParameterValue(0)}, {kShaperDepth, 0.8f}});
    const auto [onLeft, onRight] = play({kA3}, 0.5);
    auto read = [](const std::string& path) {
        std::ifstream file(path, std::ios::binary | std::ios::ate);
        std::vector<float> s(size_t(file.tellg()) / sizeof(float));
        file.seekg(0);
        file.read(reinterpret_cast<char*>(s.data()), std::streamsize(s.size() * sizeof(float)));
        return s;
    };
    const std::vector<float> a = read(offLeft), b = read(onLeft);
    ASSERT_EQ(a.size(), b.size());
    double signal = 0.0, difference = 0.0;
    for (size_t i = 0; i < a.size(); ++i) {
        signal += double(a[i]) * a[i];
        difference += (double(b[i]) - a[i]) * (double(b[i]) - a[i]);
    }
    ASSERT_GT(signal, 1.0) << "the layer sounds";
    const double db = 10.0 * std::log10(difference / signal + 1e-30);
    std::printf("dry shaper: difference %.1f dB\n", db);

    EXPECT_LE(db, -80.0);
}

// Fully wet, each position of the editor's type switch at two depths gives
// the first ten harmonics of the shaper's curve applied to the sine. The
// sine's level at the shaper's input is not heard directly: it is the one
// level that explains one shaped spectrum, given the sine's level heard with
// the shaper off; every other case must then match with that same level.
TEST_F(LayerPanShaper, EachShaperTypeShapesTheSineAsItsCurve)
{
    load({});
    const double unity = partials(play({kA3}, 0.5).first, kA3Hz, 1)[1];
    ASSERT_GT(unity, -40.0) << "the layer sounds";
    auto shaped = [&](int step, float depth) {
        load({{kShaperOn, 1.0f},
              {kShaperType, indexToParameterValue(step)},
              {kShaperDepth, depth},
              {kShaperMix, 1.0f}});
        return partials(play({kA3}, 0.5).first, kA3Hz, 10);
    };
    auto text = [](double v) { return std::to_string(v); };
    const std::vector<double> calibration = shaped(3, 0.2f);
    std::string heard;
    for (int h = 1; h <= 10; ++h)
        heard += " " + text(calibration[size_t(h)]);
    const std::vector<double> fitted = script("fit 3 0.2 " + text(unity) + heard);
    ASSERT_EQ(fitted.size(), 2u);
    const double amplitude = fitted[0];
    std::printf("shaper input: sine amplitude %.4f (largest miss %.2f dB)\n", amplitude, fitted[1]);
    ASSERT_GT(amplitude, 0.2);
    ASSERT_LT(amplitude, 1.4);
    const double gain = unity - 20.0 * std::log10(amplitude);

    for (int step : {12, 0, 6, 5, 3}) {
        for (float depth : {0.2f, 0.8f}) {
            SCOPED_TRACE(testing::Message() << "type step " << step << ", depth " << depth);
            const std::vector<double> levels = step == 3 && depth == 0.2f ? calibration : shaped(step, depth);
            const std::vector<double> curve =
                script("shaper " + std::to_string(step) + " " + text(depth) + " 1 " + text(amplitude) + " 220 48000 10");
            ASSERT_EQ(curve.size(), 10u);
            std::string line;
            for (int h = 1; h <= 10; ++h) {
                const double expected = curve[size_t(h - 1)] + gain;
                char figures[48];
                std::snprintf(figures, sizeof figures, " %d: %.1f/%.1f", h, levels[size_t(h)], expected);
                line += figures;
                // Partials the curve holds within 50 dB of its input are
                // matched; those it leaves out must stay far below.
                const double relative = curve[size_t(h - 1)] - 20.0 * std::log10(amplitude);
                if (relative > -50.0)
                    EXPECT_NEAR(levels[size_t(h)], expected, 1.0) << "harmonic " << h;
                else if (relative < -90.0)
                    EXPECT_LT(levels[size_t(h)], unity - 50.0) << "harmonic " << h;
            }
            std::printf("shaper step %d depth %.1f (heard/curve dB):%s\n", step, double(depth), line.c_str());
        }
    }
}

// After the layer's filter, the shaper's new partials pass unfiltered: with
// a 500 Hz low-pass the partials above 2 kHz are far stronger than with
// the shaper before the filter.
TEST_F(LayerPanShaper, TheShaperPositionPutsItBeforeOrAfterTheFilter)
{
    const Settings filtered = {{kFilterOn, 1.0f},
                               {kFirstFilterOn, 1.0f},
                               {kFirstFilterType, indexToParameterValue(kWarm24)},
                               {kCutoff, float(std::cbrt((500.0 - 50.0) / 18950.0))},
                               {kResonance, 0.0f},
                               {kVariant, 0.5f},
                               {kFirstCutoffOffset, 0.5f},
                               {kFirstResonanceOffset, 0.5f},
                               {kFirstVariantOffset, 0.5f},
                               {kKeyTrackingCentre, indexToParameterValue(2)},
                               {kShaperOn, 1.0f},
                               {kShaperType, indexToParameterValue(0)},
                               {kShaperDepth, 0.8f},
                               {kShaperMix, 1.0f}};
    std::vector<double> levels[2];
    for (int position = 0; position < 2; ++position) {
        load(filtered + Settings{{kShaperPosition, indexToParameterValue(position)}});
        levels[position] = partials(play({kA3}, 0.5).first, kA3Hz, 20);
    }
    double before = -300.0, after = -300.0;  // the strongest partial above 2 kHz
    for (int h = 10; h <= 20; ++h) {
        before = std::max(before, levels[0][size_t(h)]);
        after = std::max(after, levels[1][size_t(h)]);
    }
    std::printf("position: strongest partial above 2 kHz %.1f dB before the filter, %.1f dB after\n", before,
                after);
    EXPECT_GE(after - before, 20.0);
}

} // namespace layer_pan_shaper
