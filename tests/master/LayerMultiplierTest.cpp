// A layer's voice multiplier as the product's master plays it: the drawbar
// organ and the grain ensemble of a synthesis layer, set up on a writer
// master's part, saved as the product saves patches, loaded into the
// player's part 0 and played through the master's host path. And the organ's
// tonewheel streams of a sampled layer, which follow the layer's type and
// multiplier on the main thread.
#include "LayerSourceLibrary.h"
#include "LayeredTestPart.h"
#include "MasterTestEngine.h"
#include "SavedPatchPlayer.h"
#include "ToneMeasures.h"
#include "VexoMasterAudio.h"

#include "AudioBlock.h"
#include "KnobCurves.h"
#include "LayeredSynthVoice.h"
#include "SampleVoice.h"
#include "SineInstrument.h"
#include "PreferenceStore.h"
#include "RandomNumbers.h"
#include "SynthLayer.h"
#include "TSSC.h"
#include "ValueConversions.h"
#include "VexoEngine.h"
#include "VoicePool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iomanip>
#include <map>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace layermultiplier {

constexpr double kRate = 48000.0;
constexpr int kBlock = 512;

// Part parameters of layer A (its places from 7 on).
constexpr int kLayerA = 7;
constexpr int kMultiplierType = kLayerA + 25;  // "vmt"
constexpr int kMultiplier = kLayerA + 26;      // "vma"
constexpr int kDrawbar1 = kLayerA + 32;        // the organ's 29 values follow
constexpr int kPedal1 = kDrawbar1 + 10;
constexpr int kPedal2 = kDrawbar1 + 11;
constexpr int kPercussionOn = kDrawbar1 + 16;
constexpr int kPercussionFast = kDrawbar1 + 18;
constexpr int kFoldback = kDrawbar1 + 25;
constexpr int kMutesDrawbar9 = kDrawbar1 + 26;
constexpr int kDamp = kDrawbar1 + 28;
constexpr int kGrainFirst = kLayerA + 150;  // "gran"; "ngrains" .. "granTrg" follow
constexpr int kSineType = 1;
constexpr int kOrganStep = 3;
constexpr int kGrainStep = 2;

// The footage of each manual drawbar as a multiple of the note.
constexpr double kFootages[9] = {0.5, 1.5, 1.0, 2.0, 3.0, 4.0, 5.0, 6.0, 8.0};

using Settings = std::vector<std::pair<int, float>>;

class LayerMultiplier : public saved_patch::SavedPatchTest {
protected:
    // Layer A plays a sine with the settings; the patch goes through a file
    // the writer saves into the player.
    void load(const Settings& settings)
    {
        loadVoicePatch(writer, "layermultiplierbase", synthesisPatch(kSineType));
        VexoEngine& w = part(writer);
        for (const auto& [index, value] : settings)
            w.setParameter(index, 0, 0, value);
        playSavedPatch(saveWriterPatch());
    }

    // The player's left output while the key sounds for seconds, from the
    // note's start (the master's latency skipped).
    std::vector<float> play(int key, double seconds)
    {
        // The voices' random choices (the grains' places, directions and pans) drawn
        // from one seed: the process seeds them from the clock, and a render of the
        // same patch would otherwise sound different in every run.
        randomState.store(0x5eed1234u, std::memory_order_relaxed);
        sendNote(player, 0x90, key, 100);
        std::vector<float> played;
        HostOutputs out(kBlock);
        const int blocks = int(seconds * kRate / kBlock) + 1;
        for (int b = 0; b < blocks; ++b) {
            player.processReplacing(nullptr, out.pointers, kBlock);
            played.insert(played.end(), out.data[0].begin(), out.data[0].end());
        }
        played.erase(played.begin(), played.begin() + std::min<std::ptrdiff_t>(player.renderLatency(),
                                                                                std::ptrdiff_t(played.size())));
        sendNote(player, 0x80, key, 0);
        settle(player, 60);
        return played;
    }

    // An organ on layer A: the drawbar levels given, pedals, percussion and
    // foldback off (so that each footage sounds where it is).
    static Settings organ(const std::vector<float>& drawbars, float pedal1 = 0.0f, float pedal2 = 0.0f)
    {
        Settings s = {{kMultiplier, 1.0f},      {kMultiplierType, indexToParameterValue(kOrganStep)},
                      {kPedal1, pedal1},        {kPedal2, pedal2},
                      {kPercussionOn, 0.0f},    {kFoldback, 0.0f},
                      {kMutesDrawbar9, 0.0f},   {kDamp, 0.0f}};
        for (int d = 0; d < 9; ++d)
            s.push_back({kDrawbar1 + d, d < int(drawbars.size()) ? drawbars[size_t(d)] : 0.0f});
        return s;
    }

};

double rms(const std::vector<float>& s, size_t first, size_t count)
{
    double sum = 0.0;
    for (size_t i = first; i < first + count && i < s.size(); ++i)
        sum += double(s[i]) * s[i];
    return std::sqrt(sum / double(count));
}

// Each drawbar alone sounds one partial at its footage of the note.
TEST_F(LayerMultiplier, EachDrawbarSoundsItsFootage)
{
    const double note = 220.0;  // A3
    for (int d = 0; d < 9; ++d) {
        std::vector<float> bars(9, 0.0f);
        bars[size_t(d)] = 1.0f;
        load(organ(bars));
        const std::vector<float> s = play(57, 0.5);
        const std::vector<float> frame(s.begin() + long(0.2 * kRate), s.begin() + long(0.4 * kRate));
        ASSERT_GT(rms(frame, 0, frame.size()), 1e-3) << "drawbar " << d + 1;
        const double expected = kFootages[d] * note;
        const double f = strongestFrequency(frame, kRate, 2200.0);
        EXPECT_NEAR(f, expected, 0.005 * expected) << "drawbar " << d + 1;
        // Nothing else: the layer's own sine at the note is gone unless the
        // drawbar is the fundamental's.
        if (kFootages[d] != 1.0)
            EXPECT_LT(partialDecibels(s, size_t(0.2 * kRate), size_t(0.2 * kRate), kRate, note),
                      partialDecibels(s, size_t(0.2 * kRate), size_t(0.2 * kRate), kRate, expected) - 40.0)
                << "drawbar " << d + 1;
    }
}

// All nine at different settings: each partial's level follows the knob
// curve of its drawbar.
TEST_F(LayerMultiplier, DrawbarLevelsFollowTheirKnobs)
{
    const std::vector<float> bars = {1.0f, 0.9f, 0.8f, 0.7f, 0.6f, 0.5f, 0.75f, 0.85f, 0.95f};
    load(organ(bars));
    // A4: the footages 220 .. 3520 Hz lie at least 220 Hz apart.
    const std::vector<float> s = play(69, 0.7);
    const double reference = partialDecibels(s, size_t(0.2 * kRate), size_t(0.4 * kRate), kRate, 440.0 * kFootages[0]);
    for (int d = 1; d < 9; ++d) {
        const double level =
            partialDecibels(s, size_t(0.2 * kRate), size_t(0.4 * kRate), kRate, 440.0 * kFootages[d]);
        const double expected = 20.0 * std::log10(double(knobToGain(bars[size_t(d)])) / double(knobToGain(bars[0])));
        EXPECT_NEAR(level - reference, expected, 0.5) << "drawbar " << d + 1;
    }
}

// Fast percussion on the second harmonic: loud at the start, gone after
// half a second.
TEST_F(LayerMultiplier, FastPercussionIsSilentAfterHalfASecond)
{
    Settings s = organ({0.0f, 0.0f, 1.0f});
    s.push_back({kPercussionOn, 1.0f});
    s.push_back({kPercussionFast, 1.0f});
    load(s);
    const std::vector<float> out = play(57, 0.8);
    const double early = partialDecibels(out, 0, size_t(0.1 * kRate), kRate, 440.0);
    const double late = partialDecibels(out, size_t(0.55 * kRate), size_t(0.2 * kRate), kRate, 440.0);
    const double fundamental = partialDecibels(out, size_t(0.55 * kRate), size_t(0.2 * kRate), kRate, 220.0);
    EXPECT_GT(early, fundamental - 20.0);
    EXPECT_LT(late, fundamental - 60.0);
}

// Below the manual's range the pedal drawbars play and the manual ones do not.
TEST_F(LayerMultiplier, LowNotesPlayThePedalDrawbars)
{
    load(organ(std::vector<float>(9, 1.0f), 0.0f, 0.0f));
    const std::vector<float> manualOnly = play(35, 0.4);
    load(organ(std::vector<float>(9, 0.0f), 1.0f, 0.0f));
    const std::vector<float> pedal = play(35, 0.4);
    const size_t first = size_t(0.1 * kRate), count = size_t(0.25 * kRate);
    EXPECT_GT(rms(pedal, first, count), 1e-3);
    EXPECT_LT(rms(manualOnly, first, count), 1e-3 * rms(pedal, first, count));
}

// The loud partial over the quiet one of A4 played by grains, as the median
// of five notes: grains pick times, scatter and pans at random, and one note
// in a few lands near 20 dB where a plain patch shows about 8 dB.
template <typename Play>
double medianOctaveMargin(Play play, double loud = 880.0, double quiet = 220.0)
{
    std::vector<double> margins;
    for (int note = 0; note < 5; ++note) {
        const std::vector<float> out = play();
        const size_t first = size_t(0.2 * kRate), count = size_t(0.9 * kRate);
        if (rms(out, first, count) <= 1e-4)
            return -1000.0; // silence is no margin at all
        margins.push_back(partialDecibels(out, first, count, kRate, loud) -
                          partialDecibels(out, first, count, kRate, quiet));
    }
    std::sort(margins.begin(), margins.end());
    return margins[2];
}

// The grain ensemble's octave jumps: "Up" puts the upper octave far over the
// lower one, "Down" the reverse.
TEST_F(LayerMultiplier, GrainDirectionPicksTheOctave)
{
    struct Case {
        int direction;
        double loud, quiet;
    };
    for (const Case& c : {Case{0, 880.0, 220.0}, Case{1, 220.0, 880.0}}) {
        Settings s = {{kMultiplier, 1.0f}, {kMultiplierType, indexToParameterValue(kGrainStep)}};
        // "gran", "ngrains" 0, "grain3", "grain4" 0, "grain5" 0 (no glide), "grain6",
        // "granSprd" 0, "granMix" (the octave interval), direction, variant
        // "Normal", "granExp", "granPos" 0 and "granTrg" 1.
        const float values[13] = {1.0f, 0.0f, 1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 1.0f,
                                  indexToParameterValue(c.direction), 0.0f, 0.5f, 0.0f, 1.0f};
        for (int k = 0; k < 13; ++k)
            s.push_back({kGrainFirst + k, values[k]});
        load(s);
        EXPECT_GT(medianOctaveMargin([&] { return play(69, 1.2); }, c.loud, c.quiet), 20.0)
            << "direction " << c.direction;
    }
}

// The voices of part 0 whose layer-A grain rooms are built (a synthesis
// layer's grains play the layer oscillator's ensemble over its
// sub-oscillators; a sample voice's partials serve only a sampled layer), and
// all the voices of its pool.
std::pair<int, int> grainRoomVoices(VexoEngine& engine)
{
    int built = 0, all = 0;
    VoicePool& pool = engine.voicePool(1);
    for (int p = 0; p < VoicePool::kPlaces; ++p) {
        auto* voice = dynamic_cast<LayeredSynthVoice*>(static_cast<VoiceBase*>(pool.objectAt(p)));
        if (voice == nullptr)
            continue;
        ++all;
        built += voice->layerOscillator(0).ensembleBuilt() && voice->layerOscillator(0).subsBuilt();
    }
    return {built, all};
}

// A part's voices cost no grain pages until its sound plays grains; a patch
// that switches a layer to grains has every voice built before the switch
// (on the main thread) or the main thread's next pass (from another thread)
// is done, and the next note plays its grains.
TEST_F(LayerMultiplier, GrainRoomsAreBuiltOnTheMainThreadBeforeTheNextNote)
{
    Settings grains = {{kMultiplier, 1.0f}, {kMultiplierType, indexToParameterValue(kGrainStep)}};
    const float values[13] = {1.0f, 0.0f, 1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 1.0f, indexToParameterValue(0),
                              0.0f, 0.5f, 0.0f, 1.0f};
    for (int k = 0; k < 13; ++k)
        grains.push_back({kGrainFirst + k, values[k]});

    // A fresh master and a plain patch: no voice is built for grains.
    auto [fresh, freshAll] = grainRoomVoices(part(player));
    EXPECT_GT(freshAll, 0);
    EXPECT_EQ(fresh, 0);
    load({});
    auto [plain, plainAll] = grainRoomVoices(part(player));
    EXPECT_GT(plainAll, 0);
    EXPECT_EQ(plain, 0);

    // Switched on the main thread: built when the change returns.
    for (const auto& [index, value] : grains)
        part(player).setParameter(index, 0, 0, value);
    auto [built, all] = grainRoomVoices(part(player));
    EXPECT_EQ(built, all);
    EXPECT_GT(medianOctaveMargin([&] { return play(69, 1.2); }), 20.0);

    // From another thread (a host's automation): left to the main thread's
    // next pass, which builds the voices before the next note.
    VexoEngine& writerPart = part(writer);
    std::thread other([&] {
        for (const auto& [index, value] : grains)
            writerPart.setParameter(index, 0, 0, value);
    });
    other.join();
    EXPECT_EQ(grainRoomVoices(writerPart).first, 0);
    EXPECT_NE(writerPart.pendingMainThreadTasks() & RhLayeredSynth::kTaskVoiceRooms, 0);
    writer.runMainThreadTasks();
    auto [late, lateAll] = grainRoomVoices(writerPart);
    EXPECT_EQ(late, lateAll);

    // A saved grain patch loaded by a fresh master: built when the load returns.
    VexoDadudOzuduv second;
    startPlaying(second);
    EXPECT_EQ(grainRoomVoices(saved_patch::firstPart(second)).first, 0);
    saved_patch::playSavedPatch(second, saveWriterPatch());
    auto [loaded, loadedAll] = grainRoomVoices(saved_patch::firstPart(second));
    EXPECT_EQ(loaded, loadedAll);
}

// A built-in source plays its one looped sample, never partials: a layer
// switched to one builds none, and every note of a twelve-note chord sounds
// (the voices share the source's tap, whose places partials would fill).
TEST_F(LayerMultiplier, EveryNoteOfABuiltInSourceChordSounds)
{
    load({{kLayerA, indexToParameterValue(RhLayeredSynth::kBuiltInTypeFirst)}});
    VexoEngine& playing = part(player);
    int voices = 0, sources = 0, built = 0;
    VoicePool& pool = playing.voicePool(1);
    for (int p = 0; p < VoicePool::kPlaces; ++p)
        if (auto* voice = dynamic_cast<LayeredSynthVoice*>(static_cast<VoiceBase*>(pool.objectAt(p)))) {
            ++voices;
            if (voice->builtInSourceBuilt(0)) {
                ++sources;
                built += voice->builtInSource(0).partialsBuilt();
            }
        }
    EXPECT_GT(voices, 12);
    EXPECT_EQ(sources, voices) << "every voice has the layer's source when the load returns";
    EXPECT_EQ(built, 0);

    // C4 .. B4 at once: the fundamentals lie 15 Hz and more apart, below
    // every second partial.
    for (int key = 60; key < 72; ++key)
        sendNote(player, 0x90, key, 100);
    std::vector<float> played;
    HostOutputs out(kBlock);
    for (int b = 0; b < int(0.8 * kRate / kBlock); ++b) {
        player.processReplacing(nullptr, out.pointers, kBlock);
        played.insert(played.end(), out.data[0].begin(), out.data[0].end());
    }
    for (int key = 60; key < 72; ++key)
        sendNote(player, 0x80, key, 0);
    settle(player, 60);
    std::vector<double> levels;
    for (int key = 60; key < 72; ++key)
        levels.push_back(partialDecibels(played, size_t(0.25 * kRate), size_t(0.5 * kRate), kRate,
                                         440.0 * std::pow(2.0, (key - 69) / 12.0)));
    const double loudest = *std::max_element(levels.begin(), levels.end());
    EXPECT_GT(loudest, -60.0);
    for (int k = 0; k < 12; ++k)
        EXPECT_GT(levels[size_t(k)], loudest - 12.0) << "key " << 60 + k;
}

// The reach table of the organ and grain places: each row sets its
// parameter to two values in a saved patch, renders A3 (or the row's key)
// at each and expects the level of one partial to move by the row's window.
// Renders of equal settings are shared.
TEST_F(LayerMultiplier, ReachTableOrganAndGrainPlacesChangeTheSound)
{
    constexpr double kNone = 1e9;
    struct Row {
        const char* name;
        int index;
        float a, b;
        Settings base;
        int key;
        double hz, from, seconds;  // the partial measured over seconds from `from`
        double low, high;          // the window of level(b) - level(a)
    };
    const Settings drawbar9 = organ({0, 0, 0, 0, 0, 0, 0, 0, 1.0f});
    const Settings drawbar4 = organ({0, 0, 0, 1.0f});
    std::vector<Row> rows = {
        {"vma", kMultiplier, 1.0f, 0.0f, drawbar4, 57, 440.0, 0.2, 0.2, -kNone, -20.0},
        {"vmt", kMultiplierType, indexToParameterValue(kOrganStep), indexToParameterValue(1), drawbar4, 57, 440.0,
         0.2, 0.2, -kNone, -20.0},
        {"pedal drawbar 1", kPedal1, 0.0f, 1.0f, drawbar9, 35, 61.735, 0.1, 0.3, 20.0, kNone},
        {"pedal drawbar 2", kPedal2, 0.0f, 1.0f, drawbar9, 35, 6.0 * 61.735, 0.1, 0.3, 20.0, kNone},
        {"percussion", kPercussionOn, 0.0f, 1.0f, drawbar9, 57, 440.0, 0.0, 0.1, 20.0, kNone},
    };
    for (int d = 0; d < 9; ++d)
        rows.push_back({"drawbar", kDrawbar1 + d, 0.0f, 1.0f, d == 8 ? drawbar4 : drawbar9, 57, 220.0 * kFootages[d],
                        0.2, 0.2, 20.0, kNone});
    Settings grains = {{kMultiplier, 1.0f}, {kMultiplierType, indexToParameterValue(kGrainStep)}};
    const float values[13] = {1.0f, 0.0f, 1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.5f, 0.0f, 1.0f};
    for (int k = 0; k < 13; ++k)
        grains.push_back({kGrainFirst + k, values[k]});
    rows.push_back({"granPDir", kGrainFirst + 8, indexToParameterValue(0), indexToParameterValue(1), grains, 69, 880.0,
                    0.2, 0.9, -kNone, -20.0});

    std::map<std::string, std::vector<float>> renders;
    auto level = [&](const Row& row, float value) {
        Settings settings = row.base;
        settings.push_back({row.index, value});
        // Renders are shared by what the saved patch holds and how long the
        // note plays, not by how the row spells it: a row's first value is
        // often its base's own.
        std::map<int, float> held;
        for (const auto& [i, v] : settings)
            held[i] = v;
        const double seconds = row.from + row.seconds + 0.05;
        std::ostringstream key;
        key << std::setprecision(9) << row.key << ' ' << seconds;
        for (const auto& [i, v] : held)
            key << ' ' << i << '=' << v;
        auto found = renders.find(key.str());
        if (found == renders.end()) {
            load(settings);
            found = renders.emplace(key.str(), play(row.key, seconds)).first;
        }
        return partialDecibels(found->second, size_t(row.from * kRate), size_t(row.seconds * kRate), kRate, row.hz);
    };
    for (const Row& row : rows) {
        const double from = level(row, row.a);
        const double to = level(row, row.b);
        std::printf("reach %-16s %4d  %.3f -> %.3f  %8.2f -> %8.2f dB\n", row.name, row.index, double(row.a),
                    double(row.b), from, to);
        EXPECT_GE(to - from, row.low) << row.name << " " << row.index;
        EXPECT_LE(to - from, row.high) << row.name << " " << row.index;
    }
    std::printf("reach: %zu rows, %zu renders\n", rows.size(), renders.size());
}

// ---- the stream set of a sampled organ layer

// The layer's stream set loads when an organ layer plays its loaded source
// and is released otherwise; a change from another thread than the main
// one leaves the set alone until the main thread's next pass.
TEST(LayerMultiplierStreams, StreamsFollowTypeAndMultiplierOnTheMainThread)
{
    LayerSourceLibrary library;
    // Loads in place, not in the background.
    writePreferenceString("RhEngine", "ProgressiveSoundsourceLoading", "0.0", false);
    std::unique_ptr<SlotsTestPart> part = library.makePart();
    LibraryItemRef item;
    nameItem(item, "Organ");
    ASSERT_NE(part->reloadLayerSlot(0, &item, 1, 0, nullptr), nullptr);
    TSSC& streams = *part->layer(0)->streams;
    auto set = [&](int place, float value) {
        part->setParameter(RhLayeredSynth::layerParameter(0, place), 0, 0, value);
    };
    set(RhLayeredSynth::kTypePlace, indexToParameterValue(RhLayeredSynth::kSourceTypeLoaded));
    set(RhLayeredSynth::kMultiplierTypePlace, indexToParameterValue(kOrganStep));
    set(RhLayeredSynth::kMultiplierPlace, 1.0f);
    EXPECT_TRUE(streams.isLoaded());
    set(RhLayeredSynth::kMultiplierPlace, 0.0f);
    EXPECT_FALSE(streams.isLoaded());
    set(RhLayeredSynth::kMultiplierPlace, 1.0f);
    EXPECT_TRUE(streams.isLoaded());
    set(RhLayeredSynth::kMultiplierTypePlace, indexToParameterValue(kGrainStep));
    EXPECT_FALSE(streams.isLoaded());

    // From another thread: only marked.
    std::thread other([&] { set(RhLayeredSynth::kMultiplierTypePlace, indexToParameterValue(kOrganStep)); });
    other.join();
    EXPECT_FALSE(streams.isLoaded());
    EXPECT_NE(part->pendingMainThreadTasks() & RhLayeredSynth::kTaskLayerStreams, 0);
    part->runMainThreadTasks();
    EXPECT_TRUE(streams.isLoaded());
    std::thread off([&] { set(RhLayeredSynth::kTypePlace, indexToParameterValue(kSineType)); });
    off.join();
    EXPECT_TRUE(streams.isLoaded());
    part->runMainThreadTasks();
    EXPECT_FALSE(streams.isLoaded());
    library.forget(part.get());
    part.reset();
    writePreferenceString("RhEngine", "ProgressiveSoundsourceLoading", "1.0", false);
}

// ---- a sampled organ over its tonewheel streams

// A tonewheel library in memory: key n (24 to 114) holds its own sample, a
// sox-made sine of 100 + n Hz looped over one second, at root key n.
struct WheelInstrument {
    static constexpr float kRate = 44100.0f;

    WheelInstrument() : instrument(std::make_unique<InstrumentMultisample>("Wheels"))
    {
        const std::string dir = brastel::test::makeTempDir("wheels");
        for (int n = 24; n <= 114; ++n) {
            const std::string path = dir + "/k" + std::to_string(n) + ".f32";
            std::ostringstream command;
            command << "sox -n -r 44100 -e floating-point -b 32 -c 1 -t raw " << path << " synth 1 sine "
                    << (100 + n) << " vol 0.5";
            if (brastel::test::runCommand(command.str()) != 0)
                return;
            const std::string bytes = brastel::test::readFileBytes(path);
            std::vector<float> samples(bytes.size() / sizeof(float));
            std::memcpy(samples.data(), bytes.data(), samples.size() * sizeof(float));
            add(samples, n);
        }
    }
    ~WheelInstrument()
    {
        instrument.reset();
        groups.clear();
    }

    void add(const std::vector<float>& samples, int key)
    {
        auto tap = std::make_unique<SampleFileSpigot>();
        const int32_t n = static_cast<int32_t>(samples.size());
        tap->setFromFloats(samples.data(), 0, n, 0, n - 1, 440.0f, kRate, key);
        auto group = std::make_unique<SampledInstrument>("Wheel");
        instrument->zones.addObject(makeSampleZone(tap.get(), group.get(), key, key, key), 0);
        taps.push_back(std::move(tap));
        groups.push_back(std::move(group));
    }

    std::vector<std::unique_ptr<SampleFileSpigot>> taps;
    std::vector<std::unique_ptr<SampledInstrument>> groups;
    std::unique_ptr<InstrumentMultisample> instrument;
};

// An organ voice copies the wheels' current blocks, so the part's pass
// (which advances them) may render it as well; a sample voice renders once a
// block to keep its pitch.
std::vector<float> renderVoices(LayeredTestPart& part, int blocks, bool partPass = true)
{
    return renderVoicesLeft(part, blocks, partPass);
}

TEST(LayerMultiplierStreams, ASampledOrganPlaysTheWheelOfEachDrawbar)
{
    if (!brastel::test::haveTool("sox"))
        GTEST_SKIP() << "sox missing";
    WheelInstrument wheels;
    ASSERT_EQ(wheels.taps.size(), 91u);
    LayeredTestPart part;
    part.setLayerSource(1, false);
    part.setValue(RhLayeredSynth::playbackParameter(0, RhLayeredSynth::kSubLayerActive), 1.0f);
    part.setValue(RhLayeredSynth::playbackParameter(0, RhLayeredSynth::kSubLayerVolume), 0.75f);
    for (int j = 0; j < 4; ++j)
        part.applyParameterChange(RhLayeredSynth::playbackParameter(0, RhLayeredSynth::kSubLayerMute + j), 0.0f);
    part.applyParameterChange(RhLayeredSynth::playbackParameter(0, RhLayeredSynth::kTimbre), 0.5f);
    part.applyParameterChange(RhLayeredSynth::playbackParameter(0, RhLayeredSynth::kMogrify), 0.0f);
    part.layerSources(0).setSource(wheels.instrument.get(), 0, 0, 127);
    part.setChoice(RhLayeredSynth::layerParameter(0, RhLayeredSynth::kKeyTrackPlace), 2);
    TSSC& streams = *part.layer(0)->streams;
    const int first = RhLayeredSynth::layerParameter(0, 0);
    part.setParameter(first + 25, 0, 0, indexToParameterValue(kOrganStep));
    part.setParameter(first + 26, 0, 0, 1.0f);
    ASSERT_TRUE(streams.isLoaded());

    struct Case {
        int drawbar;
        double hz;
    };
    for (const Case& c : {Case{3, 160.0}, Case{4, 172.0}, Case{1, 148.0}}) {
        for (int d = 1; d <= 9; ++d)
            part.setParameter(first + 32 + d - 1, 0, 0, d == c.drawbar ? 1.0f : 0.0f);
        part.setParameter(first + 32 + 25, 0, 0, 0.0f);  // no foldback
        part.flushParameterChanges();
        part.send(0x90, 60, 100);
        const std::vector<float> out = renderVoices(part, 200);
        part.send(0x80, 60, 0);
        renderVoices(part, 200);
        const std::vector<float> frame(out.begin() + 8192, out.begin() + 8192 + 16384);
        double energy = 0.0;
        for (float v : frame)
            energy += double(v) * v;
        ASSERT_GT(energy, 1e-3) << "drawbar " << c.drawbar;
        EXPECT_NEAR(strongestFrequency(frame, WheelInstrument::kRate, 400.0), c.hz, 0.005 * c.hz)
            << "drawbar " << c.drawbar;
    }

    // The multiplier off: the streams go and the key's own sample plays.
    part.setParameter(first + 26, 0, 0, 0.0f);
    EXPECT_FALSE(streams.isLoaded());
    part.send(0x90, 60, 100);
    const std::vector<float> sample = renderVoices(part, 200, false);
    part.send(0x80, 60, 0);
    renderVoices(part, 200, false);
    const std::vector<float> frame(sample.begin() + 8192, sample.begin() + 8192 + 16384);
    EXPECT_NEAR(strongestFrequency(frame, WheelInstrument::kRate, 400.0), 160.0, 0.8);
    part.setParameter(first + 26, 0, 0, 1.0f);
    EXPECT_TRUE(streams.isLoaded());
    part.layerSources(0).setSource(nullptr, 0, -1, -1);
    part.setParameter(first + 26, 0, 0, 0.0f);
}

}  // namespace layermultiplier
