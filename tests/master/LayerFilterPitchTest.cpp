// A layer's filter, filter envelope, key tracking, tuning, part pitch and
// glide as the product's master plays them: each patch is set up on a
// writer master's part, saved as the product saves patches, loaded into the
// player's part 0 and played through the master's host path. Reference
// slopes and glide lines come from the python script beside these tests.
#include "MasterTestEngine.h"
#include "MatrixRows.h"
#include "SavedPatchPlayer.h"
#include "ToneMeasures.h"
#include "VexoMasterAudio.h"

#include "LayeredSynthVoice.h"
#include "ModSourceTable.h"
#include "PartLfo.h"
#include "ValueConversions.h"
#include "VexoEngine.h"
#include "VoicePool.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

constexpr double kRate = 48000.0;
constexpr int kBlock = 512;

// Part parameters of layer A.
constexpr int kTune = 13;
constexpr int kFineTune = 14;
constexpr int kFineScale = 15;
constexpr int kGlideOn = 17;
constexpr int kGlideTime = 20;
constexpr int kFilterEnvelope = 277;  // first place of layer A's filter envelope
constexpr int kFilterSimple = kFilterEnvelope + 1;  // builds attack, decay, sustain and release
constexpr int kFilterVelocitySensitivity = kFilterEnvelope + 13;
constexpr int kFilterAttack = kFilterEnvelope + 19;
constexpr int kFilterHold = kFilterEnvelope + 20;
constexpr int kFilterDecay = kFilterEnvelope + 21;
constexpr int kFilterSustain = kFilterEnvelope + 22;
constexpr int kFilterOn = 307;
constexpr int kParallel = 308;
constexpr int kCutoff = 310;
constexpr int kResonance = 311;
constexpr int kKeyTracking = 312;
constexpr int kKeyTrackingInvert = 313;
constexpr int kKeyTrackingCentre = 314;
constexpr int kEnvelopeDepth = 315;
constexpr int kEnvelopeDepthInvert = 316;
constexpr int kFirstFilterOn = 319;
constexpr int kFirstFilterType = 320;
constexpr int kVariant = 318;
constexpr int kFirstCutoffOffset = 321;
constexpr int kFirstResonanceOffset = 322;
constexpr int kSecondFilterOn = 324;
constexpr int kSecondFilterType = 325;  // its cutoff, resonance and variant offsets follow
constexpr int kFilterGain = 338;
constexpr int kFirstVariantOffset = 323;
constexpr int kPartPitch = 2494;
constexpr int kFirstRow = 1695;
constexpr int kLfo1Rate = 2172;
constexpr int kLfo1Depth = 2171;
constexpr int kLfo1Centre = 2170;

// Filter types as the type places store them: the kernel's numbers of the menu's
// "LPF Crisp 12db", "LPF Warm 24db" and "LPF Smooth 24db".
constexpr int kCrisp12 = 23;
constexpr int kWarm24 = 15;
constexpr int kSmooth24 = 16;

constexpr int kSineType = 1;
constexpr int kSawsquareType = 5;

using Settings = std::vector<std::pair<int, float>>;

// The knob value of a cutoff in Hz (the cutoff curve 50 + 18950 v^3).
float cutoffKnob(double hz)
{
    return float(std::cbrt((hz - 50.0) / 18950.0));
}

// The knob of an envelope stage time in seconds (20 v^2).
float stageKnob(double seconds)
{
    return float(std::sqrt(seconds / 20.0));
}

// Layer A's filter on with filter 1 of the type, at a cutoff in Hz
// and no resonance; the filter's offsets and variant at their centres
// (a patch without the module leaves them at 0), key tracking about 60.
Settings filterOn(int entry, double hz)
{
    return {{kFilterOn, 1.0f},
            {kFirstFilterOn, 1.0f},
            {kFirstFilterType, indexToParameterValue(entry)},
            {kCutoff, cutoffKnob(hz)},
            {kResonance, 0.0f},
            {kVariant, 0.5f},
            {kFirstCutoffOffset, 0.5f},
            {kFirstResonanceOffset, 0.5f},
            {kFirstVariantOffset, 0.5f},
            {kKeyTrackingCentre, indexToParameterValue(2)}};
}

Settings operator+(Settings a, const Settings& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Reference figures from the python script, one per query line.
std::vector<double> reference(const std::vector<std::string>& queries)
{
    const std::string dir = brastel::test::makeTempDir("filterref");
    std::string input;
    for (const std::string& q : queries)
        input += q + "\n";
    EXPECT_TRUE(brastel::test::writeFileBytes(dir + "/queries.txt", input));
    std::string output;
    const int status = brastel::test::runCommand(
        brastel::test::systemPython() + " " + brastel::test::sourcePath("tests/master/scripts/filter_reference.py") +
            " < " + dir + "/queries.txt",
        &output);
    EXPECT_EQ(status, 0);
    std::istringstream lines(output);
    std::vector<double> values;
    double v;
    while (lines >> v)
        values.push_back(v);
    EXPECT_EQ(values.size(), queries.size());
    values.resize(queries.size(), NAN);
    return values;
}

// A writer master whose part 0 takes the settings and saves the patch, and
// a player master whose part 0 loads it and plays notes on channel 1.
class LayerFilterPitch : public saved_patch::SavedPatchTest {
protected:
    // Layer A plays the synthesis waveform of the type step with the
    // settings; the patch goes through a saved file into the player.
    void load(int typeStep, const Settings& settings, const std::function<void(VexoEngine&)>& more = {})
    {
        playSavedPatch(save(typeStep, settings, more));
    }

    // The writer's patch with the settings, saved as the product saves
    // patches; the file's path.
    std::string save(int typeStep, const Settings& settings, const std::function<void(VexoEngine&)>& more = {})
    {
        prepare(writer, typeStep, settings, more);
        return saveWriterPatch();
    }

    // The master's part 0 plays the synthesis waveform of the type step on
    // layer A, every place the cases set at its default, then the settings.
    VexoEngine& prepare(VexoDadudOzuduv& master, int typeStep, const Settings& settings,
                        const std::function<void(VexoEngine&)>& more = {})
    {
        loadVoicePatch(master, "layerfilterbase", synthesisPatch(typeStep));
        VexoEngine& w = part(master);
        // A patch without an element keeps what the part had: every place
        // the cases set starts from its default here.
        const Settings defaults = {{kFilterOn, 0.0f},
                                   {kFilterVelocitySensitivity, 0.0f},
                                   {kKeyTracking, 0.0f},
                                   {kKeyTrackingInvert, 0.0f},
                                   {kEnvelopeDepth, 0.0f},
                                   {kEnvelopeDepthInvert, 0.0f},
                                   {kTune, 0.5f},
                                   {kFineTune, 0.5f},
                                   {kPartPitch, 0.5f},
                                   {kGlideOn, 0.0f},
                                   {kFirstRow, 0.0f},
                                   {kFirstRow + 1, 0.0f}};
        for (const auto& [index, value] : defaults)
            w.setParameter(index, 0, 0, value);
        if (more)
            more(w);
        for (const auto& [index, value] : settings)
            w.setParameter(index, 0, 0, value);
        return w;
    }

    // The player's left output while the keys sound for seconds (released
    // at the end, then silence waited for).
    std::vector<float> play(const std::vector<int>& keys, double seconds, int velocity = 100, int tailBlocks = 60)
    {
        std::vector<HostNote> on;
        for (int key : keys)
            on.push_back({0x90, key, velocity, 0});
        sendNotes(player, on);
        std::vector<float> played;
        HostOutputs out(kBlock);
        const int blocks = int(seconds * kRate / kBlock) + 1;
        for (int b = 0; b < blocks; ++b) {
            player.processReplacing(nullptr, out.pointers, kBlock);
            played.insert(played.end(), out.data[0].begin(), out.data[0].end());
        }
        // The master's reported latency: the notes start that many frames in.
        played.erase(played.begin(), played.begin() + std::min<std::ptrdiff_t>(player.renderLatency(),
                                                                                std::ptrdiff_t(played.size())));
        std::vector<HostNote> off;
        for (int key : keys)
            off.push_back({0x80, key, 0, 0});
        sendNotes(player, off);
        settle(player, tailBlocks);
        return played;
    }

    // Partial levels 1 to count of a note at hz, over 0.4 s from 0.3 s on.
    std::vector<double> partials(const std::vector<float>& s, double hz, int count)
    {
        std::vector<double> levels(size_t(count) + 1, 0.0);
        for (int h = 1; h <= count; ++h)
            levels[size_t(h)] = partialDecibels(s, size_t(0.3 * kRate), size_t(0.4 * kRate), kRate, hz * h);
        return levels;
    }

    // Centroids of 20 ms frames over the first seconds.
    std::vector<double> centroids(const std::vector<float>& s, double seconds)
    {
        std::vector<double> c;
        const size_t frame = size_t(0.02 * kRate);
        for (size_t first = 0; first + frame <= size_t(seconds * kRate); first += frame)
            c.push_back(centroidHz(s, first, frame, kRate, 8000.0));
        return c;
    }

    // The display text of a part parameter of the player.
    std::string display(int index)
    {
        char text[64] = {};
        part(player).getParameterDisplay(index, text, part(player).getParameter(index));
        return text;
    }

    // Routes a matrix row of the writer from a modulator to the target of a
    // part parameter.
    static void route(VexoEngine& w, int row, const ModOutput* source, int targetIndex, float depth)
    {
        routeMatrixRow(w, row, source, targetIndex, depth);
    }

};

// Sawsquare at 110 Hz through the low-pass types at 0.5 kHz against the
// same note with the filter off: the loss of the 20th partial, the 2nd
// kept, and the growth of the loss from the 10th to the 20th partial as
// the nominal order gives it.
TEST_F(LayerFilterPitch, LowPassTypesCutTheirNominalSlope)
{
    constexpr int kA2 = 45;
    constexpr double kHz = 110.0;
    load(kSawsquareType, {{kFilterOn, 0.0f}});
    const std::vector<double> open = partials(play({kA2}, 0.8), kHz, 20);
    ASSERT_GT(open[1], -40.0) << "the layer sounds";

    struct Case {
        int entry;
        int order;
        double low, high;  // the window of the growth from partial 10 to 20
    };
    const Case cases[] = {{kWarm24, 4, 19.0, 25.0}, {kCrisp12, 2, 9.0, 13.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "filter type " << c.entry);
        const std::vector<double> ref = reference({"loss " + std::to_string(c.order) + " 500 2200",
                                                   "loss " + std::to_string(c.order) + " 500 1100"});
        load(kSawsquareType, filterOn(c.entry, 500.0));
        const std::vector<double> cut = partials(play({kA2}, 0.8), kHz, 20);
        const double loss20 = open[20] - cut[20];
        const double growth = loss20 - (open[10] - cut[10]);
        if (c.order == 4)
            EXPECT_GE(loss20, 40.0);
        EXPECT_NEAR(open[2] - cut[2], 0.0, 4.0) << "the 2nd partial passes";
        EXPECT_GE(growth, c.low);
        EXPECT_LE(growth, c.high);
        EXPECT_NEAR(growth, ref[0] - ref[1], 5.0) << "against the nominal order";
    }

    // The cutoff an octave higher each time: the 20th partial's loss
    // shrinks by at least 10 dB per octave.
    std::vector<double> losses;
    for (double hz : {250.0, 500.0, 1000.0, 2000.0}) {
        load(kSawsquareType, filterOn(kSmooth24, hz));
        losses.push_back(open[20] - partials(play({kA2}, 0.8), kHz, 20)[20]);
    }
    for (size_t i = 1; i < losses.size(); ++i)
        EXPECT_GE(losses[i - 1] - losses[i], 10.0) << "octave " << i;

    // Resonance lifts the partial nearest the cutoff (the 5th, 550 Hz).
    for (int entry : {kWarm24, kSmooth24}) {
        SCOPED_TRACE(testing::Message() << "resonance, filter type " << entry);
        load(kSawsquareType, filterOn(entry, 500.0));
        const double flat = partials(play({kA2}, 0.8), kHz, 5)[5];
        load(kSawsquareType, filterOn(entry, 500.0) + Settings{{kResonance, 0.5f}});
        EXPECT_GE(partials(play({kA2}, 0.8), kHz, 5)[5] - flat, 20.0);
    }
}

// Key tracking 1 about note 60: note 72 at cutoff v sounds as note 72
// untracked at 2v; inverted, as at v / 2.
// The voices of a part of each element whose kernel is built, and all voices.
std::pair<std::vector<int>, int> builtKernels(VexoEngine& part)
{
    std::vector<int> built(2, 0);
    int all = 0;
    VoicePool& pool = part.voicePool(1);
    for (int p = 0; p < VoicePool::kPlaces; ++p) {
        auto* voice = dynamic_cast<LayeredSynthVoice*>(static_cast<VoiceBase*>(pool.objectAt(p)));
        if (voice == nullptr)
            continue;
        ++all;
        for (int e = 0; e < 2; ++e)
            built[size_t(e)] += voice->kernelBuilt(e);
    }
    return {built, all};
}

// A part's voices hold no filter kernel until a layer's filter is on: a
// loaded patch with layer A's filter on has every voice's first kernel built
// when the load returns, and its first note is filtered; switched on from
// another thread (a host's automation), the main thread's next pass builds
// them.
TEST_F(LayerFilterPitch, KernelsAreBuiltOnTheMainThreadBeforeTheFirstFilteredNote)
{
    constexpr int kA2 = 45;
    constexpr double kHz = 110.0;
    load(kSawsquareType, {{kFilterOn, 0.0f}});
    auto [plain, plainAll] = builtKernels(part(player));
    EXPECT_GT(plainAll, 0);
    EXPECT_EQ(plain, std::vector<int>({0, 0}));
    const std::vector<double> open = partials(play({kA2}, 0.8), kHz, 20);
    ASSERT_GT(open[1], -40.0) << "the layer sounds";

    load(kSawsquareType, filterOn(kWarm24, 500.0));
    auto [loaded, all] = builtKernels(part(player));
    EXPECT_EQ(loaded, std::vector<int>({all, 0}));
    const std::vector<double> cut = partials(play({kA2}, 0.8), kHz, 20);
    EXPECT_GE(open[20] - cut[20], 40.0) << "the first note after the load is filtered";

    VexoDadudOzuduv fresh;
    startPlaying(fresh);
    VexoEngine& freshPart = prepare(fresh, kSawsquareType, {{kFilterOn, 0.0f}});
    EXPECT_EQ(builtKernels(freshPart).first, std::vector<int>({0, 0}));
    std::thread other([&] { freshPart.setParameter(kFilterOn, 0, 0, 1.0f); });
    other.join();
    EXPECT_EQ(builtKernels(freshPart).first, std::vector<int>({0, 0}));
    EXPECT_NE(freshPart.pendingMainThreadTasks() & RhLayeredSynth::kTaskVoiceRooms, 0);
    fresh.runMainThreadTasks();
    auto [late, lateAll] = builtKernels(freshPart);
    EXPECT_EQ(late, std::vector<int>({lateAll, 0}));
}

TEST_F(LayerFilterPitch, KeyTrackingScalesTheCutoffByTheLayersNote)
{
    constexpr int kC5 = 72;
    const double hz = 440.0 * std::pow(2.0, (kC5 - 69) / 12.0);
    const float v = 0.3f;
    auto at = [&](float knob, float tracking, float invert) {
        Settings s = filterOn(kWarm24, 1000.0) +
                     Settings{{kCutoff, knob}, {kKeyTracking, tracking}, {kKeyTrackingInvert, invert}};
        load(kSawsquareType, s);
        return partials(play({kC5}, 0.8), hz, 12);
    };
    const std::vector<double> tracked = at(v, 1.0f, 0.0f);
    const std::vector<double> doubled = at(2.0f * v, 0.0f, 0.0f);
    const std::vector<double> inverted = at(v, 1.0f, 1.0f);
    const std::vector<double> halved = at(0.5f * v, 0.0f, 0.0f);
    const std::vector<double> plain = at(v, 0.0f, 0.0f);
    for (int h = 1; h <= 12; ++h) {
        SCOPED_TRACE(h);
        EXPECT_NEAR(tracked[size_t(h)], doubled[size_t(h)], 1.0);
        EXPECT_NEAR(inverted[size_t(h)], halved[size_t(h)], 1.0);
    }
    // And the tracking changes something at all.
    EXPECT_GT(tracked[10] - plain[10], 6.0);
}

// The filter envelope sweeps the cutoff: up and back with depth 1, down
// when inverted, not at all at depth 0; a soft note moves it less when
// the envelope follows velocity.
TEST_F(LayerFilterPitch, TheFilterEnvelopeSweepsTheCutoff)
{
    constexpr int kA2 = 45;
    const Settings sweep = filterOn(kWarm24, 200.0) + Settings{{kFilterAttack, stageKnob(0.3)},
                                                              {kFilterHold, 0.0f},
                                                              {kFilterDecay, stageKnob(0.3)},
                                                              {kFilterSustain, 0.0f},
                                                              {kFilterSimple, 1.0f}};
    auto run = [&](const Settings& extra, int velocity) {
        load(kSawsquareType, sweep + extra);
        return centroids(play({kA2}, 1.0, velocity), 1.0);
    };
    const std::vector<double> up = run({{kEnvelopeDepth, 1.0f}}, 127);
    // The peak: the middle of the frames within 5 % of the highest (the
    // open filter passes everything for a while around it).
    const size_t peak = size_t(std::max_element(up.begin() + 1, up.end()) - up.begin());
    double sum = 0.0;
    int near = 0;
    for (size_t i = 0; i < up.size(); ++i)
        if (up[i] >= 0.95 * up[peak]) {
            sum += (double(i) + 0.5) * 0.02;
            ++near;
        }
    EXPECT_NEAR(sum / near, 0.3, 0.05);
    const double base = up[up.size() - 1];
    EXPECT_GT(up[peak], 2.0 * base) << "the sweep opens the filter";
    EXPECT_NEAR(up[size_t(0.8 / 0.02)], base, 0.1 * base) << "back by 0.8 s";

    const std::vector<double> down = run({{kEnvelopeDepth, 1.0f}, {kEnvelopeDepthInvert, 1.0f}}, 127);
    EXPECT_LT(*std::min_element(down.begin() + 5, down.begin() + 25), 0.9 * down[down.size() - 1])
        << "inverted, the sweep closes it";

    const std::vector<double> flat = run({{kEnvelopeDepth, 0.0f}}, 127);
    const auto [low, high] = std::minmax_element(flat.begin() + 2, flat.end());
    EXPECT_LT(*high - *low, 0.05 * *low);

    const Settings sensitive = {{kEnvelopeDepth, 1.0f}, {kFilterVelocitySensitivity, 1.0f}};
    const std::vector<double> hard = run(sensitive, 127);
    const std::vector<double> soft = run(sensitive, 40);
    const double hardRise = *std::max_element(hard.begin(), hard.end()) - hard.back();
    const double softRise = *std::max_element(soft.begin(), soft.end()) - soft.back();
    EXPECT_GT(hardRise, 0.0);
    EXPECT_LE(softRise, 0.5 * hardRise);
}

// A3 retuned by the layer's coarse and fine tune and by the part's pitch:
// the pitch heard matches each value's text within 3 cents.
TEST_F(LayerFilterPitch, TuneFineTuneAndPartPitchMoveTheNote)
{
    constexpr int kA3 = 57;
    struct Case {
        Settings settings;
        int shown;  // the parameter whose text gives the shift
        double hz;
    };
    const Case cases[] = {
        {{{kTune, 0.75f}}, kTune, 880.0},
        {{{kFineTune, 0.75f}, {kFineScale, indexToParameterValue(12)}}, kFineTune, 311.13},
        {{{kPartPitch, 0.75f}}, kPartPitch, 440.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "parameter " << c.shown);
        load(kSineType, c.settings);
        const std::vector<float> s = play({kA3}, 0.5);
        const double heard = sinePitch(s, size_t(0.1 * kRate), size_t(0.3 * kRate), kRate);
        EXPECT_NEAR(heard, c.hz, c.hz * 0.003);
        const std::string text = display(c.shown);
        ASSERT_NE(text.find("cents"), std::string::npos) << text;
        const double cents = std::atof(text.c_str());
        EXPECT_NEAR(1200.0 * std::log2(heard / 220.0), cents, 3.0) << text;
    }
}

// With glide on at "2.00 sec", A4 after a released A3 runs the line from
// 220 Hz to 440 Hz over two seconds less a block; with glide off it starts
// at 440 Hz; the first note after a load has nothing to glide from.
TEST_F(LayerFilterPitch, GlideRunsFromThePartsLastNote)
{
    constexpr int kA3 = 57;
    constexpr int kA4 = 69;
    // A load does not take a patch's layer glide time (it moves to the
    // part's glide), so the playing part takes it directly.
    load(kSineType, {{kGlideOn, 1.0f}});
    part(player).setParameter(kGlideTime, 0, 0, 0.5f);
    settle(player);
    EXPECT_EQ(display(kGlideTime), "2.00 sec");
    const std::vector<float> first = play({kA3}, 0.3);
    EXPECT_NEAR(sinePitch(first, 0, size_t(0.02 * kRate), kRate), 220.0, 220.0 * 0.02)
        << "no glide from nothing";
    const std::vector<float> gliding = play({kA4}, 2.4);

    std::vector<std::string> queries;
    std::vector<double> heard;
    constexpr double kFrame = 0.02;
    for (double t = 0.0; t + kFrame <= 2.3; t += kFrame) {
        queries.push_back("glide 220 440 0.5 48000 " + std::to_string(t + kFrame / 2.0));
        heard.push_back(sinePitch(gliding, size_t(t * kRate), size_t(kFrame * kRate), kRate));
    }
    const std::vector<double> line = reference(queries);
    for (size_t i = 0; i < heard.size(); ++i)
        EXPECT_NEAR(heard[i], line[i], 0.02 * line[i]) << "frame at " << double(i) * kFrame << " s";

    load(kSineType, {{kGlideOn, 0.0f}});
    part(player).setParameter(kGlideTime, 0, 0, 0.5f);
    settle(player);
    play({kA3}, 0.3);
    const std::vector<float> direct = play({kA4}, 0.3);
    EXPECT_NEAR(sinePitch(direct, 0, size_t(0.02 * kRate), kRate), 440.0, 440.0 * 0.01);
}

// Matrix rows reach the voices every block: LFO 1 at 4 Hz on the cutoff
// swings the centroid at 4 Hz and on the tune gives a 4 Hz vibrato.
TEST_F(LayerFilterPitch, MatrixRowsReachTheVoicesEveryBlock)
{
    constexpr int kA2 = 45;
    // The rate knob whose text reads 4 Hz (the text rises with the knob).
    float low = 0.0f, high = 1.0f;
    for (int i = 0; i < 40; ++i) {
        const float mid = 0.5f * (low + high);
        char text[64] = {};
        part(writer).getParameterDisplay(kLfo1Rate, text, mid);
        (std::atof(text) < 4.0 ? low : high) = mid;
    }
    const float fourHertz = high;

    // The rate of the strongest swing of a series between 1 and 8 Hz (a
    // scan in 0.01 Hz steps; faster beats of the frames are left out).
    auto swingHz = [](const std::vector<double>& series, double frameSeconds) {
        double mean = 0.0;
        for (double x : series)
            mean += x;
        mean /= double(series.size());
        double best = 0.0, bestHz = 0.0;
        for (double hz = 1.0; hz <= 8.0; hz += 0.01) {
            double re = 0.0, im = 0.0;
            for (size_t i = 0; i < series.size(); ++i) {
                const double phase = 2.0 * M_PI * hz * double(i) * frameSeconds;
                re += (series[i] - mean) * std::cos(phase);
                im -= (series[i] - mean) * std::sin(phase);
            }
            if (re * re + im * im > best) {
                best = re * re + im * im;
                bestHz = hz;
            }
        }
        return bestHz;
    };

    {
        SCOPED_TRACE("LFO 1 to the cutoff");
        load(kSawsquareType, filterOn(kWarm24, 600.0) + Settings{{kLfo1Centre, 0.5f}, {kLfo1Depth, 1.0f}, {kLfo1Rate, fourHertz}},
             [](VexoEngine& w) { route(w, 0, &w.lfo(0)->output, kCutoff, 0.1f); });
        EXPECT_EQ(display(kLfo1Rate), "4.00 Hz");
        const std::vector<double> c = centroids(play({kA2}, 2.0), 2.0);
        const std::vector<double> held(c.begin() + 10, c.end());
        EXPECT_NEAR(swingHz(held, 0.02), 4.0, 0.25);
        const auto [low, high] = std::minmax_element(held.begin(), held.end());
        EXPECT_GT(*high, 1.3 * *low) << "the cutoff swings";
    }
    {
        SCOPED_TRACE("LFO 1 to the tune");
        load(kSineType, {{kLfo1Centre, 0.5f}, {kLfo1Depth, 1.0f}, {kLfo1Rate, fourHertz}},
             [](VexoEngine& w) { route(w, 0, &w.lfo(0)->output, kTune, 0.02f); });
        EXPECT_EQ(display(kLfo1Rate), "4.00 Hz");
        const std::vector<float> s = play({kA2}, 2.0);
        std::vector<double> pitch;
        for (double t = 0.2; t + 0.01 <= 2.0; t += 0.01)
            pitch.push_back(sinePitch(s, size_t(t * kRate), size_t(0.02 * kRate), kRate));
        EXPECT_NEAR(swingHz(pitch, 0.01), 4.0, 0.25);
        const auto [low, high] = std::minmax_element(pitch.begin(), pitch.end());
        EXPECT_GT(*high / *low, 1.01) << "the pitch swings";
    }
}

// A Key row on the cutoff gives each voice its own cutoff: C2 and C6 held
// together each sound as when held alone.
TEST_F(LayerFilterPitch, AKeyRowGivesEachHeldNoteItsOwnCutoff)
{
    constexpr int kC2 = 36;
    constexpr int kC6 = 84;
    const double low = 440.0 * std::pow(2.0, (kC2 - 69) / 12.0);
    const double high = 440.0 * std::pow(2.0, (kC6 - 69) / 12.0);
    load(kSawsquareType, filterOn(kWarm24, 150.0), [](VexoEngine& w) {
        route(w, 0, &w.groupA(SynthEngine::kKey), kCutoff, 0.4f);
    });
    const std::vector<float> lowAlone = play({kC2}, 0.8);
    const std::vector<float> highAlone = play({kC6}, 0.8);
    const std::vector<float> both = play({kC2, kC6}, 0.8);
    // The high note's partials are every 16th of the low note's: the low
    // note is compared on the partials below the 16th, the high note on
    // what the chord holds beyond the low note alone.
    std::vector<float> highInChord(both.size());
    for (size_t i = 0; i < both.size(); ++i)
        highInChord[i] = both[i] - lowAlone[i];
    const std::vector<double> a = partials(lowAlone, low, 15);
    const std::vector<double> b = partials(both, low, 15);
    for (int h = 1; h <= 15; ++h)
        if (a[size_t(h)] > -90.0)
            EXPECT_NEAR(b[size_t(h)], a[size_t(h)], 1.0) << "low note, partial " << h;
    const std::vector<double> c = partials(highAlone, high, 6);
    const std::vector<double> d = partials(highInChord, high, 6);
    for (int h = 1; h <= 6; ++h)
        EXPECT_NEAR(d[size_t(h)], c[size_t(h)], 1.0) << "high note, partial " << h;
    // And the cutoffs differ: against each note's filter-off level, the
    // low note's 15th partial (981 Hz) loses far more than the high note's
    // fundamental (1047 Hz) beside it.
    load(kSawsquareType, {{kFilterOn, 0.0f}});
    const std::vector<double> lowOpen = partials(play({kC2}, 0.8), low, 15);
    const std::vector<double> highOpen = partials(play({kC6}, 0.8), high, 6);
    EXPECT_GT((lowOpen[15] - a[15]) - (highOpen[1] - c[1]), 10.0);
}


// The reach table: one row per part parameter of a layer's filter, filter
// envelope, tuning, part pitch and glide. Each row sets the parameter to
// two values on the playing part (as the host and the editor set it),
// renders a short note at each, measures both with the row's measure and
// expects the change from the first value to the second within its window.
// Renders are shared between rows that play the same settings. Rows not
// asserted are parts the voice does not play; every row that changes
// nothing is printed.
TEST_F(LayerFilterPitch, ReachTableEachParameterChangesTheSoundAsItShould)
{
    constexpr int kA2 = 45;
    constexpr int kA3 = 57;
    constexpr int kA4 = 69;
    constexpr double kNone = 1e9;

    enum Measure {
        kPartial,    // dB of a partial of A2 over 0.15-0.45 s
        kSweep,      // octaves of the centroid at 0.3 s over that at 0.03 s
        kCents,      // cents of A3's pitch over 0.1-0.4 s against 220 Hz
        kGlideLag,   // cents of A4's pitch 0.1-0.14 s in, after a released A3, against 440 Hz
    };
    struct Base {
        int typeStep;
        int velocity;
        Settings settings;
    };
    const Settings filtered = filterOn(kWarm24, 500.0);
    const Settings sweep = filterOn(kWarm24, 200.0) + Settings{{kFilterAttack, stageKnob(0.3)},
                                                              {kFilterHold, 0.0f},
                                                              {kFilterDecay, stageKnob(0.3)},
                                                              {kFilterSustain, 0.0f},
                                                              {kFilterSimple, 1.0f}};
    const Base bases[] = {
        /* 0 */ {kSawsquareType, 100, filtered},
        /* 1 */ {kSawsquareType, 100, filtered + Settings{{kKeyTracking, 1.0f}}},
        /* 2 */ {kSawsquareType, 100, filtered + Settings{{kSecondFilterOn, 1.0f},
                                                          {kSecondFilterType, indexToParameterValue(kWarm24)},
                                                          {kSecondFilterType + 1, 0.5f},
                                                          {kSecondFilterType + 2, 0.5f},
                                                          {kSecondFilterType + 3, 0.5f}}},
        /* 3 */ {kSawsquareType, 127, sweep + Settings{{kEnvelopeDepth, 1.0f}}},
        /* 4 */ {kSawsquareType, 40, sweep + Settings{{kEnvelopeDepth, 1.0f}}},
        /* 5 */ {kSineType, 100, {}},
        /* 6 */ {kSineType, 100, {{kFineTune, 0.75f}, {kFineScale, indexToParameterValue(12)}}},
        /* 7 */ {kSineType, 100, {{kGlideOn, 1.0f}, {kGlideTime, 0.5f}}},
    };
    struct Row {
        const char* name;
        int index;
        float a, b;
        int base;
        Measure measure;
        int harmonic;
        double low, high;  // the window of measure(b) - measure(a)
        bool asserted;
    };
    const Row rows[] = {
        {"filter on", kFilterOn, 1.0f, 0.0f, 0, kPartial, 20, 30.0, kNone, true},
        {"filter 1 on", kFirstFilterOn, 1.0f, 0.0f, 0, kPartial, 20, 30.0, kNone, true},
        {"filter 1 type", kFirstFilterType, indexToParameterValue(kWarm24), indexToParameterValue(kCrisp12), 0,
         kPartial, 20, 10.0, kNone, true},
        {"filter 2 on", kSecondFilterOn, 0.0f, 1.0f, 2, kPartial, 20, -kNone, -20.0, true},
        {"filter 2 type", kSecondFilterType, indexToParameterValue(kWarm24), indexToParameterValue(kCrisp12), 2,
         kPartial, 20, 10.0, kNone, true},
        {"filters in parallel", kParallel, 0.0f, 1.0f, 2, kPartial, 20, 20.0, kNone, true},
        {"cutoff", kCutoff, cutoffKnob(500.0), cutoffKnob(2000.0), 0, kPartial, 20, 20.0, kNone, true},
        {"resonance", kResonance, 0.0f, 0.5f, 0, kPartial, 5, 15.0, kNone, true},
        {"key tracking", kKeyTracking, 0.0f, 1.0f, 0, kPartial, 10, -kNone, -20.0, true},
        {"key tracking invert", kKeyTrackingInvert, 0.0f, 1.0f, 1, kPartial, 10, 20.0, kNone, true},
        {"key tracking centre", kKeyTrackingCentre, indexToParameterValue(2), indexToParameterValue(0), 1, kPartial,
         10, 20.0, kNone, true},
        {"filter gain", kFilterGain, 0.5f, 1.0f, 0, kPartial, 1, -kNone, kNone, false},
        {"filter envelope depth", kEnvelopeDepth, 1.0f, 0.0f, 3, kSweep, 0, -kNone, -1.0, true},
        {"filter envelope invert", kEnvelopeDepthInvert, 0.0f, 1.0f, 3, kSweep, 0, -kNone, -1.0, true},
        {"filter envelope attack", kFilterAttack, stageKnob(0.3), stageKnob(0.05), 3, kSweep, 0, -kNone, -1.0, true},
        {"filter envelope velocity", kFilterVelocitySensitivity, 0.0f, 1.0f, 4, kSweep, 0, -kNone, -0.5, true},
        {"tune", kTune, 0.5f, 0.75f, 5, kCents, 0, 2397.0, 2403.0, true},
        {"fine tune", kFineTune, 0.5f, 0.75f, 6, kCents, 0, 597.0, 603.0, true},
        {"fine scale", kFineScale, indexToParameterValue(12), indexToParameterValue(2), 6, kCents, 0, -503.0, -497.0,
         true},
        {"part pitch", kPartPitch, 0.5f, 0.75f, 5, kCents, 0, 1197.0, 1203.0, true},
        {"glide on", kGlideOn, 1.0f, 0.0f, 7, kGlideLag, 0, 1000.0, 1200.0, true},
        {"glide time", kGlideTime, 0.5f, 0.1f, 7, kGlideLag, 0, 1000.0, 1200.0, true},
    };

    // A patch without an element keeps what the part had: every render
    // first sets what any base or row sets, then its base, then its row.
    const Settings neutral = {{kParallel, 0.0f},
                              {kSecondFilterOn, 0.0f},
                              {kSecondFilterType, indexToParameterValue(kWarm24)},
                              {kSecondFilterType + 1, 0.5f},
                              {kSecondFilterType + 2, 0.5f},
                              {kSecondFilterType + 3, 0.5f},
                              {kFilterGain, 0.5f},
                              {kFilterAttack, stageKnob(0.3)},
                              {kFilterHold, 0.0f},
                              {kFilterDecay, stageKnob(0.3)},
                              {kFilterSustain, 0.0f},
                              {kFilterSimple, 1.0f},
                              {kFineScale, indexToParameterValue(12)},
                              {kGlideTime, 0.5f}};
    // Renders by the settings they play, so rows on one base share them.
    std::map<std::string, std::vector<float>> renders;
    auto render = [&](const Base& base, bool glide, int index, float value) -> const std::vector<float>& {
        std::map<int, float> merged(neutral.begin(), neutral.end());
        for (const auto& [i, v] : base.settings)
            merged[i] = v;
        merged[index] = value;
        std::ostringstream key;
        key << base.typeStep << ' ' << base.velocity << ' ' << glide;
        for (const auto& [i, v] : merged)
            key << ' ' << i << '=' << v;
        auto found = renders.find(key.str());
        if (found != renders.end())
            return found->second;
        prepare(player, base.typeStep, Settings(merged.begin(), merged.end()));
        settle(player, 4);
        if (glide)
            play({kA3}, 0.15, base.velocity, 2);
        return renders[key.str()] = play({glide ? kA4 : (base.typeStep == kSineType ? kA3 : kA2)},
                                         glide ? 0.15 : 0.45, base.velocity, 8);
    };
    auto measure = [&](const Row& row, float value) {
        const Base& base = bases[row.base];
        const std::vector<float>& s = render(base, row.measure == kGlideLag, row.index, value);
        switch (row.measure) {
        case kPartial:
            return partialDecibels(s, size_t(0.15 * kRate), size_t(0.3 * kRate), kRate, 110.0 * row.harmonic);
        case kSweep: {
            const size_t frame = size_t(0.02 * kRate);
            return std::log2(centroidHz(s, size_t(0.29 * kRate), frame, kRate, 8000.0) /
                             centroidHz(s, size_t(0.02 * kRate), frame, kRate, 8000.0));
        }
        case kCents:
            return 1200.0 * std::log2(sinePitch(s, size_t(0.1 * kRate), size_t(0.3 * kRate), kRate) / 220.0);
        case kGlideLag:
            return 1200.0 * std::log2(sinePitch(s, size_t(0.1 * kRate), size_t(0.04 * kRate), kRate) / 440.0);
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
        if (row.asserted) {
            EXPECT_GE(change, row.low) << row.name;
            EXPECT_LE(change, row.high) << row.name;
        }
    }
    std::printf("reach: rows that change nothing:%s\n", unchanged.empty() ? " none" : unchanged.c_str());
}


#if defined(BRASTEL_RENDERER) && defined(BRASTEL_MODULE)
// The same layers as a user renders them: patches saved by the master, a
// song written by python3-mido, each patch rendered by the renderer program
// through the product's module at 48 kHz, and the WAV files measured by
// numpy and scipy. A filtered sawsquare keeps its nominal slope, and key
// tracking doubles the cutoff an octave above its centre.
TEST_F(LayerFilterPitch, TheRendererPlaysTheFilterAndKeyTrackingOfSavedPatches)
{
    using brastel::test::numbersInList;
    using brastel::test::runCommand;
    using brastel::test::sourcePath;
    const std::string module = BRASTEL_MODULE;
    std::string said;
    ASSERT_TRUE(brastel::test::installFactoryDataOf(module, &said)) << said;
    const std::string script =
        brastel::test::systemPython() + " " + sourcePath("tests/master/scripts/layer_render.py") + " ";
    auto numbers = [&](const std::string& command) {
        std::string out;
        EXPECT_EQ(runCommand(command + " 2>&1", &out), 0) << out;
        return numbersInList(out);
    };

    // A2, then C5, on channel 1.
    constexpr int kA2 = 45, kC5 = 72;
    const std::string song = folder + "/tones.mid";
    const std::vector<double> at = numbers(script + "song '" + song + "' 1 " + std::to_string(kA2) + " 0.1 0.85 1 " +
                                           std::to_string(kC5) + " 1.2 1.95");
    ASSERT_EQ(at.size(), 2u);
    auto render = [&](const std::string& patch) {
        const std::string wav = patch + ".wav";
        std::string out;
        EXPECT_EQ(runCommand(std::string(BRASTEL_RENDERER) + " --module '" + module + "' --rate 48000 --patch '" +
                                 patch + "' --tail 0.1 '" + song + "' '" + wav + "' 2>&1",
                             &out),
                  0)
            << out;
        return wav;
    };
    // The filter off; "LPF Warm 24db" at 0.5 kHz untracked; the same at
    // half the cutoff knob, tracked about note 60, so that C5, an octave
    // above, plays at the whole knob.
    const std::string open = render(save(kSawsquareType, {{kFilterOn, 0.0f}}));
    const std::string cut = render(save(kSawsquareType, filterOn(kWarm24, 500.0)));
    const std::string tracked = render(save(
        kSawsquareType, filterOn(kWarm24, 500.0) + Settings{{kCutoff, 0.5f * cutoffKnob(500.0)}, {kKeyTracking, 1.0f}}));

    // The module's notes sound its reported delay after their events.
    const double delay = double(player.renderLatency()) / kRate;
    ASSERT_GT(delay, 0.0);
    auto levels = [&](const std::string& wav, size_t note, double hz, int count) {
        const std::vector<double> l = numbers(script + "partials '" + wav + "' " + std::to_string(at[note] + delay + 0.3) +
                                              " 0.4 " + std::to_string(hz) + " " + std::to_string(count));
        EXPECT_EQ(l.size(), size_t(count));
        std::vector<double> byPartial(size_t(count) + 1, NAN);
        std::copy(l.begin(), l.begin() + std::min(l.size(), size_t(count)), byPartial.begin() + 1);
        return byPartial;
    };
    const double a2 = 110.0;
    const double c5 = 440.0 * std::pow(2.0, 3.0 / 12.0);

    const std::vector<double> openA2 = levels(open, 0, a2, 20);
    const std::vector<double> cutA2 = levels(cut, 0, a2, 20);
    ASSERT_GT(openA2[1], -40.0) << "the layer sounds";
    const std::vector<double> ref = reference({"loss 4 500 2200", "loss 4 500 1100"});
    const double loss20 = openA2[20] - cutA2[20];
    const double growth = loss20 - (openA2[10] - cutA2[10]);
    EXPECT_GE(loss20, 40.0);
    EXPECT_NEAR(openA2[2] - cutA2[2], 0.0, 4.0) << "the 2nd partial passes";
    EXPECT_GE(growth, 19.0);
    EXPECT_LE(growth, 25.0);
    EXPECT_NEAR(growth, ref[0] - ref[1], 5.0) << "against the nominal order";

    const std::vector<double> plainC5 = levels(cut, 1, c5, 12);
    const std::vector<double> trackedC5 = levels(tracked, 1, c5, 12);
    double worst = 0.0;
    for (int h = 1; h <= 12; ++h) {
        EXPECT_NEAR(trackedC5[size_t(h)], plainC5[size_t(h)], 1.0) << "C5, partial " << h;
        worst = std::max(worst, std::fabs(trackedC5[size_t(h)] - plainC5[size_t(h)]));
    }
    // Below the centre the tracked cutoff falls: A2 loses far more.
    const double darker = cutA2[10] - levels(tracked, 0, a2, 10)[10];
    EXPECT_GT(darker, 10.0);
    std::printf("rendered: 20th partial loss %.1f dB, growth from the 10th %.1f dB (nominal %.1f); tracked C5 within "
                "%.2f dB of untracked at twice the knob; tracked A2's 10th partial %.1f dB lower\n",
                loss20, growth, ref[0] - ref[1], worst, darker);
}
#endif

} // namespace
