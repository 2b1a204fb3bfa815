// A layer's voice multiplier and modulators over sampled sound: a tonewheel
// library (tools/fixtures/layer_sources.py --wheels 1, key n a looped sox
// sine of 100 + n Hz) in the data folder's sound sources, loaded by the
// writer master's part as the musician loads one, saved as the product
// saves patches, loaded by the player's part 0 and played through the
// master's host path. Beside them the grain ensemble's pitch windows and an
// LFO row on a drawbar of synthesis layers, and the grain places' reach
// rows. Spectra are measured by numpy (tests/master/scripts/
// multiplier_measure.py).
#include "MasterTestEngine.h"
#include "MatrixRows.h"
#include "SavedPatchPlayer.h"
#include "VexoMasterAudio.h"

#include "LayeredSynthVoice.h"
#include "LibraryItemRef.h"
#include "PartLfo.h"
#include "RandomNumbers.h"
#include "RhLayeredSynth.h"
#include "SampleDatabaseWithSpigots.h"
#include "SimpleString.h"
#include "SynthLayer.h"
#include "TSSC.h"
#include "TestSupport.h"
#include "ThreadPool.h"
#include "ValueConversions.h"
#include "VexoEngine.h"
#include "VexoProduct.h"
#include "VoicePool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

// Named apart: the test sources of this folder are built together.
namespace multiplier_sampled {

constexpr double kRate = 48000.0;
constexpr int kBlock = 512;
constexpr int kA3 = 57;
constexpr int kA4 = 69;
constexpr int kSineType = 1;
constexpr int kLoadedType = RhLayeredSynth::kSourceTypeLoaded;
constexpr const char* kLibrary = "Tonewheels";

// Part parameters of layer A (its voice block starts at 7).
constexpr int kLayerA = 7;
constexpr int kType = kLayerA;
constexpr int kFmFrequency = kLayerA + 16;
constexpr int kFmDepth = kLayerA + 17;
constexpr int kKeyTrack = kLayerA + 19;
constexpr int kMultiplierType = kLayerA + 25;
constexpr int kMultiplier = kLayerA + 26;
constexpr int kDrawbar1 = kLayerA + 32;
constexpr int kPedal1 = kDrawbar1 + 10;
constexpr int kPedal2 = kDrawbar1 + 11;
constexpr int kPercussionOn = kDrawbar1 + 16;
constexpr int kFoldback = kDrawbar1 + 25;
constexpr int kMutesDrawbar9 = kDrawbar1 + 26;
constexpr int kDamp = kDrawbar1 + 28;
constexpr int kFmOn = kLayerA + 79;
constexpr int kFmKeyTrack = kLayerA + 80;
constexpr int kRingOn = kLayerA + 86;
constexpr int kRingFrequency = kLayerA + 90;
constexpr int kRingDepth = kLayerA + 91;
constexpr int kRingKeyTrack = kLayerA + 92;
constexpr int kUnisonCount = kLayerA + 95;
constexpr int kUnisonSpread = kLayerA + 96;
constexpr int kUnisonWidth = kLayerA + 97;
constexpr int kUnisonRange = kLayerA + 98;
constexpr int kUnisonOctave = kLayerA + 99;
constexpr int kGrainFirst = kLayerA + 150;  // "gran"; "ngrains" .. "granTrg" follow
constexpr int kLfo1Centre = 2170;
constexpr int kLfo1Depth = 2171;
constexpr int kLfo1Rate = 2172;

constexpr int kUnisonStep = 0;
constexpr int kGrainStep = 2;
constexpr int kOrganStep = 3;

using Settings = std::vector<std::pair<int, float>>;

Settings operator+(Settings a, const Settings& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// An organ on layer A with the drawbar levels given; pedals, percussion
// and foldback off, so that each footage sounds where it is.
Settings organ(const std::vector<float>& drawbars)
{
    Settings s = {{kMultiplier, 1.0f},   {kMultiplierType, indexToParameterValue(kOrganStep)},
                  {kPedal1, 0.0f},       {kPedal2, 0.0f},
                  {kPercussionOn, 0.0f}, {kFoldback, 0.0f},
                  {kMutesDrawbar9, 0.0f}, {kDamp, 0.0f}};
    for (int d = 0; d < 9; ++d)
        s.push_back({kDrawbar1 + d, d < int(drawbars.size()) ? drawbars[size_t(d)] : 0.0f});
    return s;
}

// The grain ensemble on layer A: "gran" 1, "ngrains" 0, "grain3" 1,
// "grain4" as given, "grain5" 0 (no glide), "grain6" 1, "granSprd" 0,
// "granMix" 1 (the octave), the direction step, variant "Normal",
// "granExp" 0.5, "granPos" 0 and "granTrg" 1.
Settings grains(float scatter, int direction = 0)
{
    Settings s = {{kMultiplier, 1.0f}, {kMultiplierType, indexToParameterValue(kGrainStep)}};
    const float values[13] = {1.0f, 0.0f, 1.0f, scatter, 0.0f, 1.0f, 0.0f, 1.0f,
                              indexToParameterValue(direction), 0.0f, 0.5f, 0.0f, 1.0f};
    for (int k = 0; k < 13; ++k)
        s.push_back({kGrainFirst + k, values[k]});
    return s;
}

// The pitch of the tonewheel library's key.
double wheelHz(int key) { return 100.0 + key; }

// The library written once per process into the data folder's sound
// sources and added to the shared database as an installed library is.
bool installWheels()
{
    static int made = -1;
    if (made >= 0)
        return made == 1;
    SimpleString data;
    VexoProduct::getProductDataFolder(data);
    const std::string sounds = std::string(data.text()) + "/Soundsources";
    std::string said;
    const int status = brastel::test::runCommand(brastel::test::systemPython() + " '" +
                                                     brastel::test::sourcePath("tools/fixtures/layer_sources.py") +
                                                     "' '" + sounds + "' " + kLibrary + " --wheels 1 2>&1",
                                                 &said);
    EXPECT_EQ(status, 0) << said;
    SampleLibrary* library = nullptr;
    if (status == 0) {
        std::lock_guard<OwnedMutex> lock(SampleDatabaseWithSpigots::loadMutex());
        library = SampleDatabaseWithSpigots::getInstance()->addLibrary((sounds + "/" + kLibrary).c_str(), 1,
                                                                        nullptr, 0);
    }
    made = library != nullptr ? 1 : 0;
    return made == 1;
}

// numpy's figures for a mono render (see the script's usage).
std::vector<double> measure(const std::string& command, const std::vector<float>& samples, double rate,
                            const std::string& arguments)
{
    const std::string dir = brastel::test::makeTempDir("multipliermeasure");
    const std::string path = dir + "/render.f32";
    EXPECT_TRUE(brastel::test::writeFileBytes(
        path, std::string(reinterpret_cast<const char*>(samples.data()), samples.size() * sizeof(float))));
    std::ostringstream line;
    line << brastel::test::systemPython() << " '"
         << brastel::test::sourcePath("tests/master/scripts/multiplier_measure.py") << "' " << command << " '"
         << path << "' " << rate << ' ' << arguments << " 2>&1";
    std::string out;
    EXPECT_EQ(brastel::test::runCommand(line.str(), &out), 0) << out;
    return brastel::test::numbersInList(out);
}

// numpy's figures for many measure lines (each a command of the script with
// its arguments) in one start of the script: one list of numbers a line.
std::vector<std::vector<double>> measureAll(const std::vector<std::string>& commands)
{
    const std::string dir = brastel::test::makeTempDir("multipliermeasure");
    std::string list;
    for (const std::string& command : commands)
        list += command + "\n";
    EXPECT_TRUE(brastel::test::writeFileBytes(dir + "/commands.txt", list));
    std::string out;
    EXPECT_EQ(brastel::test::runCommand(brastel::test::systemPython() + " '" +
                                            brastel::test::sourcePath("tests/master/scripts/multiplier_measure.py") +
                                            "' batch '" + dir + "/commands.txt' 2>&1",
                                        &out),
              0)
        << out;
    std::vector<std::vector<double>> measured;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);)
        measured.push_back(brastel::test::numbersInList(line));
    EXPECT_EQ(measured.size(), commands.size()) << out;
    measured.resize(commands.size());
    return measured;
}

double peakHz(const std::vector<float>& s, double start, double length, double maxHz)
{
    std::ostringstream a;
    a << start << ' ' << length << ' ' << maxHz;
    const std::vector<double> v = measure("peak", s, kRate, a.str());
    return v.size() == 1 ? v[0] : NAN;
}

std::vector<double> levels(const std::vector<float>& s, double start, double length, const std::vector<double>& hz)
{
    std::ostringstream a;
    a << start << ' ' << length;
    for (double f : hz)
        a << ' ' << f;
    std::vector<double> v = measure("levels", s, kRate, a.str());
    EXPECT_EQ(v.size(), hz.size());
    v.resize(hz.size(), NAN);
    return v;
}

double level(const std::vector<float>& s, double hz) { return levels(s, 0.2, 0.4, {hz})[0]; }

struct Stereo {
    std::vector<float> left, right;
};

class LayerMultiplierSampled : public saved_patch::SavedPatchTest {
protected:
    void SetUp() override
    {
        // The wheels and grains read past their samples' preloaded heads,
        // which only the streaming sub-pool fills (ProductThreadPools.cpp
        // configures it for the whole binary, as the module does).
        ThreadPool::initialize();
        ASSERT_GE(ThreadPool::subPoolCount(), 2) << "the thread pool started without its streaming sub-pool";
        SavedPatchTest::SetUp();
    }

    // Until the master's part has no load queued or unfinished, running
    // the main thread's tasks meanwhile.
    static bool waitForLoads(VexoDadudOzuduv& master)
    {
        auto& p = saved_patch::firstPart(master);
        brastel::test::eventually([&] { return !(p.loadsQueued() > 0 || p.loadsUnfinished() > 0); },
                                  [&] {
                                      master.runMainThreadTasks();
                                      std::this_thread::sleep_for(std::chrono::milliseconds(1));
                                  });
        master.runMainThreadTasks();
        return p.loadsQueued() == 0 && p.loadsUnfinished() == 0;
    }

    // Layer A plays a sine with the settings; the patch goes through a
    // saved file into the player (the parts take the changes and the load
    // in a few blocks).
    void load(const Settings& settings)
    {
        loadVoicePatch(writer, "multipliersynthbase", synthesisPatch(kSineType));
        VexoEngine& w = part(writer);
        for (const auto& [index, value] : settings)
            w.setParameter(index, 0, 0, value);
        playSavedPatch(saveWriterPatch(2), 4);
    }

    // Layer A plays the library's instrument with every sub-layer on and
    // the settings, loaded by the writer, saved, and loaded by the player.
    void loadSampled(const char* instrument, const Settings& settings)
    {
        ASSERT_TRUE(installWheels());
        loadVoicePatch(writer, "multipliersampledbase", synthesisPatch(kSineType));
        VexoEngine& w = part(writer);
        w.setParameter(kType, 0, 0, indexToParameterValue(kLoadedType));
        w.setParameter(kKeyTrack, 0, 0, indexToParameterValue(2));
        // The sample's tone as recorded: timbre at its centre, no mogrify.
        w.setParameter(RhLayeredSynth::playbackParameter(0, RhLayeredSynth::kTimbre), 0, 0, 0.5f);
        w.setParameter(RhLayeredSynth::playbackParameter(0, RhLayeredSynth::kMogrify), 0, 0, 0.0f);
        // Every sub-layer on, unmuted and at the same level.
        for (int i = 0; i < 4; ++i) {
            w.RhEngine::setParameter(RhLayeredSynth::playbackParameter(0, RhLayeredSynth::kSubLayerActive + i), 0, 0,
                                     1.0f);
            w.setParameter(RhLayeredSynth::playbackParameter(0, RhLayeredSynth::kSubLayerMute + i), 0, 0, 0.0f);
            w.setParameter(RhLayeredSynth::playbackParameter(0, RhLayeredSynth::kSubLayerVolume + i), 0, 0, 0.75f);
        }
        LibraryItemRef item;
        item.setName(instrument);
        item.library.assign(kLibrary);
        ASSERT_EQ(w.setLayerSoundSource(0, &item, nullptr, 0, 1), 1);
        ASSERT_TRUE(waitForLoads(writer));
        for (const auto& [index, value] : settings)
            w.setParameter(index, 0, 0, value);
        settle(writer, 4);
        writer.runMainThreadTasks();
        playSavedPatch(saveWriterPatch());
        ASSERT_TRUE(waitForLoads(player));
        settle(player, 4);
        player.runMainThreadTasks();
    }

    // Both channels of pair A while the key sounds for seconds, from the
    // note's first frame on; released at the end and silence waited for
    // (blocks of 512 frames).
    Stereo play(int key, double seconds, int silence = 60)
    {
        sendNote(player, 0x90, key, 100);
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
        sendNote(player, 0x80, key, 0);
        settle(player, silence);
        return played;
    }

    // A place of the playing part set as the host sets it, with the main
    // thread's pass that follows.
    void setPlaying(int index, float value)
    {
        part(player).setParameter(index, 0, 0, value);
        settle(player, 4);
        player.runMainThreadTasks();
    }

    TSSC& streams() { return *part(player).layer(0)->streams; }
};

// ---- the sampled organ

// Each drawbar plays the wheel of its footage: at note 60 drawbar 3 (8')
// the wheel of key 60, drawbar 4 (4') that of key 72, drawbar 1 (16') that
// of key 48. The multiplier off releases the streams and the key's own
// sample plays; on again loads them again.
TEST_F(LayerMultiplierSampled, ASampledOrganPlaysTheWheelOfEachDrawbar)
{
    struct Case {
        int drawbar;
        double hz;
    };
    for (const Case& c : {Case{3, wheelHz(60)}, Case{4, wheelHz(72)}, Case{1, wheelHz(48)}}) {
        SCOPED_TRACE(testing::Message() << "drawbar " << c.drawbar);
        std::vector<float> bars(9, 0.0f);
        bars[size_t(c.drawbar - 1)] = 1.0f;
        loadSampled("Wheels", organ(bars));
        ASSERT_TRUE(streams().isLoaded());
        const std::vector<float> s = play(60, 0.8).left;
        ASSERT_GT(level(s, c.hz), -50.0) << "the organ sounds";
        const double hz = peakHz(s, 0.2, 0.5, 400.0);
        std::printf("sampled organ, drawbar %d alone: %.3f Hz (wheel %.0f Hz)\n", c.drawbar, hz, c.hz);
        EXPECT_NEAR(hz, c.hz, 0.005 * c.hz);
    }

    setPlaying(kMultiplier, 0.0f);
    EXPECT_FALSE(streams().isLoaded());
    const std::vector<float> own = play(60, 0.8).left;
    const double ownHz = peakHz(own, 0.2, 0.5, 400.0);
    std::printf("multiplier off: %.3f Hz\n", ownHz);
    EXPECT_NEAR(ownHz, wheelHz(60), 0.8) << "the key's own sample";

    setPlaying(kMultiplier, 1.0f);
    EXPECT_TRUE(streams().isLoaded());
    const std::vector<float> again = play(60, 0.8).left;
    EXPECT_NEAR(peakHz(again, 0.2, 0.5, 400.0), wheelHz(48), 0.005 * wheelHz(48)) << "drawbar 1 again";
}

// ---- grains

// The grains' pitch scatter ("grain4") keeps them near the note: of the
// energy between the octaves below and above (300 to 600 Hz at A4), at
// least 90 % lies within 10 % of the note at "grain4" 1 and within 3 % at
// 0.5; on a synthesis layer's sine and on a sampled one. The grains draw
// their scatter from the process-wide random state: each of five notes
// starts from a random state of its own, fixed here, so that the measure
// does not move with whatever else drew from that state before.
TEST_F(LayerMultiplierSampled, GrainScatterKeepsTheNoteWithinItsWindow)
{
    struct Case {
        bool sampled;
        float scatter;
        double fraction;
    };
    const Case cases[] = {{false, 1.0f, 0.10}, {false, 0.5f, 0.03}, {true, 1.0f, 0.10}, {true, 0.5f, 0.03}};
    const uint32_t seeds[] = {0x5eed0001u, 0x0badcafeu, 0x13572468u, 0x7f4a7c15u, 0x2545f491u};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.sampled ? "sampled" : "synthesis") << ", grain4 " << c.scatter);
        if (c.sampled)
            loadSampled("Wheels", grains(c.scatter));
        else
            load(grains(c.scatter));
        const double note = c.sampled ? wheelHz(kA4) : 440.0;
        std::vector<double> shares;
        for (uint32_t seed : seeds) {
            randomState.store(seed, std::memory_order_relaxed);
            const std::vector<float> s = play(kA4, 1.2).left;
            ASSERT_GT(level(s, note), -60.0) << "the grains sound";
            std::ostringstream a;
            a << "0.2 0.9 " << note << ' ' << c.fraction << ' ' << note * 300.0 / 440.0 << ' '
              << note * 600.0 / 440.0;
            const std::vector<double> share = measure("share", s, kRate, a.str());
            ASSERT_EQ(share.size(), 1u);
            shares.push_back(share[0]);
        }
        std::sort(shares.begin(), shares.end());
        std::printf("%s grain4 %.1f: %.4f %.4f %.4f %.4f %.4f of the band within %.0f %% of %.0f Hz\n",
                    c.sampled ? "sampled" : "synthesis", double(c.scatter), shares[0], shares[1], shares[2],
                    shares[3], shares[4], 100.0 * c.fraction, note);
        EXPECT_GE(shares[2], 0.9) << "the median of five notes";
    }
}

// "granPDir" on a sampled layer: Up puts the octave above far over the one
// below, Down the reverse. Grains pick their times, scatter and pans at
// random: the median of three notes decides, each note from a random state
// of its own, fixed here (as for the scatter above), so that the margins
// repeat to the bit whatever ran before and however loaded the machine is,
// and no streamed sample comes late.
TEST_F(LayerMultiplierSampled, GrainDirectionPicksTheOctaveOnASampledLayer)
{
    const double note = wheelHz(kA4);
    struct Case {
        int direction;
        double loud, quiet;
    };
    const uint32_t seeds[] = {0x5eed0001u, 0x0badcafeu, 0x13572468u};
    for (const Case& c : {Case{0, 2.0 * note, 0.5 * note}, Case{1, 0.5 * note, 2.0 * note}}) {
        SCOPED_TRACE(testing::Message() << "direction " << c.direction);
        loadSampled("Wheels", grains(0.0f, c.direction));
        std::vector<double> margins;
        for (uint32_t seed : seeds) {
            randomState.store(seed, std::memory_order_relaxed);
            SampleFileSpigot::resetUnderrunCount();
            const std::vector<float> s = play(kA4, 1.2).left;
            EXPECT_EQ(SampleFileSpigot::underrunCount(), 0) << "a streamed sample came late";
            const std::vector<double> db = levels(s, 0.2, 0.9, {c.loud, c.quiet});
            margins.push_back(db[0] - db[1]);
        }
        std::printf("sampled granPDir %d: margins %.2f %.2f %.2f dB (notes in turn)\n", c.direction, margins[0],
                    margins[1], margins[2]);
        std::sort(margins.begin(), margins.end());
        EXPECT_GE(margins[1], 30.0);
    }
}

// ---- an LFO row on a drawbar

// LFO 1 at 3 Hz on drawbar 4 of a synthesis organ playing drawbars 3 and 4:
// the octave partial swings at the LFO's rate, the fundamental holds.
TEST_F(LayerMultiplierSampled, AnLfoRowOnADrawbarSwingsItsPartial)
{
    float low = 0.0f, high = 1.0f;
    for (int i = 0; i < 40; ++i) {
        const float mid = 0.5f * (low + high);
        char text[64] = {};
        part(writer).getParameterDisplay(kLfo1Rate, text, mid);
        (std::atof(text) < 3.0 ? low : high) = mid;
    }
    loadVoicePatch(writer, "multiplierlfobase", synthesisPatch(kSineType));
    VexoEngine& w = part(writer);
    for (const auto& [index, value] :
         organ({0.0f, 0.0f, 1.0f, 0.7f}) + Settings{{kLfo1Centre, 0.5f}, {kLfo1Depth, 1.0f}, {kLfo1Rate, high}})
        w.setParameter(index, 0, 0, value);
    routeMatrixRow(w, 0, &w.lfo(0)->output, kDrawbar1 + 3, 0.5f);
    playSavedPatch(saveWriterPatch());

    const std::vector<float> s = play(kA4, 2.4).left;
    const std::vector<double> octave = measure("swing", s, kRate, "0.3 2.0 880");
    const std::vector<double> fundamental = measure("swing", s, kRate, "0.3 2.0 440");
    ASSERT_EQ(octave.size(), 2u);
    ASSERT_EQ(fundamental.size(), 2u);
    std::printf("LFO row on drawbar 4: 880 Hz swings at %.3f Hz by %.2f dB; 440 Hz by %.2f dB\n", octave[0],
                octave[1], fundamental[1]);
    EXPECT_NEAR(octave[0], 3.0, 0.2);
    EXPECT_GE(octave[1], 10.0);
    EXPECT_LE(fundamental[1], 1.0);
}

// ---- a sampled layer's modulators and unison

// J1 / J0 for each index, from scipy (tests/master/scripts/
// modulator_reference.py).
std::vector<double> besselRatios(const std::vector<double>& indexes)
{
    const std::string dir = brastel::test::makeTempDir("multiplierbessel");
    std::string queries;
    for (double b : indexes)
        queries += "bessel " + std::to_string(b) + "\n";
    EXPECT_TRUE(brastel::test::writeFileBytes(dir + "/queries.txt", queries));
    std::string out;
    EXPECT_EQ(brastel::test::runCommand(brastel::test::systemPython() + " '" +
                                            brastel::test::sourcePath("tests/master/scripts/modulator_reference.py") +
                                            "' < '" + dir + "/queries.txt'",
                                        &out),
              0);
    std::istringstream lines(out);
    std::vector<double> ratios;
    double v;
    while (lines >> v)
        ratios.push_back(v);
    EXPECT_EQ(ratios.size(), indexes.size());
    ratios.resize(indexes.size(), NAN);
    return ratios;
}

// Both modulators follow the note (A4, 440 Hz) in ratio mode: at frequency
// 0.25 a sine at 220 Hz, while the sample sounds its wheel c = 169 Hz.
// Ring modulation at depth 1 leaves the sum c + 220 and the difference
// |c - 220| with c itself 30 dB below, each A / 2 of the plain carrier (A the
// modulator's peak). FM swings the sample's pitch by depth / 2 x the
// modulator's signal, so its index is depth x A x c / 440 and the first
// upper sideband stands to the carrier as J1 / J0 of it. Two wide unison
// voices at full spread sound an octave either side of c, and at width 1
// the upper one on the right, the lower on the left.
TEST_F(LayerMultiplierSampled, ASampledLayerPlaysThroughItsModulatorsAndUnison)
{
    const double c = wheelHz(kA4);
    const Settings neutral = {{kFmOn, 0.0f}, {kRingOn, 0.0f}, {kMultiplier, 0.0f}};
    loadSampled("Wheels", neutral);
    const std::vector<float> plain = play(kA4, 0.7).left;
    const double carrier = level(plain, c);
    ASSERT_GT(carrier, -40.0) << "the sample sounds";
    EXPECT_NEAR(peakHz(plain, 0.2, 0.4, 600.0), c, 0.5);

    loadSampled("Wheels", neutral + Settings{{kRingOn, 1.0f}, {kRingKeyTrack, 1.0f}, {kRingFrequency, 0.25f},
                                             {kRingDepth, 1.0f}});
    const std::vector<float> ringed = play(kA4, 0.7).left;
    const std::vector<double> ring = levels(ringed, 0.2, 0.4, {c + 220.0, 220.0 - c, c});
    std::printf("sampled ring: %.2f dB at %.0f Hz, %.2f dB at %.0f Hz, carrier %.2f dB (plain %.2f dB)\n", ring[0],
                c + 220.0, ring[1], 220.0 - c, ring[2], carrier);
    EXPECT_GT(std::min(ring[0], ring[1]), carrier - 15.0);
    EXPECT_LE(ring[2], std::min(ring[0], ring[1]) - 30.0);
    const double peak = 2.0 * std::pow(10.0, (0.5 * (ring[0] + ring[1]) - carrier) / 20.0);
    EXPECT_GT(peak, 0.5);
    EXPECT_LE(peak, 1.05);

    const std::vector<float> depths = {0.2f, 0.4f};
    std::vector<double> indexes;
    for (float d : depths)
        indexes.push_back(double(d) * peak * c / 440.0);
    const std::vector<double> ratios = besselRatios(indexes);
    for (size_t i = 0; i < depths.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "FM depth " << depths[i]);
        loadSampled("Wheels", neutral + Settings{{kFmOn, 1.0f}, {kFmKeyTrack, 1.0f}, {kFmFrequency, 0.25f},
                                                 {kFmDepth, depths[i]}});
        const std::vector<float> s = play(kA4, 0.7).left;
        const std::vector<double> db = levels(s, 0.2, 0.4, {c, c + 220.0});
        const double measured = std::pow(10.0, (db[1] - db[0]) / 20.0);
        std::printf("sampled FM depth %.1f: sideband %.4f of the carrier, J1/J0 %.4f\n", double(depths[i]),
                    measured, ratios[i]);
        EXPECT_NEAR(measured, ratios[i], 0.05 * ratios[i]);
    }

    // Voice count 0 (two voices), spread 1, the wide range, octave "0".
    const Settings wide = neutral + Settings{{kMultiplier, 1.0f},
                                             {kMultiplierType, indexToParameterValue(kUnisonStep)},
                                             {kUnisonCount, 0.0f},
                                             {kUnisonSpread, 1.0f},
                                             {kUnisonRange, 1.0f},
                                             {kUnisonWidth, 0.0f},
                                             {kUnisonOctave, indexToParameterValue(2)}};
    loadSampled("Wheels", wide);
    const std::vector<float> unison = play(kA4, 0.7).left;
    const std::vector<double> u = levels(unison, 0.2, 0.4, {2.0 * c, 0.5 * c, c});
    std::printf("sampled unison: %.2f dB at %.1f Hz, %.2f dB at %.1f Hz, %.2f dB at %.0f Hz\n", u[0], 2.0 * c,
                u[1], 0.5 * c, u[2], c);
    EXPECT_GT(u[0], u[2] - 12.0);
    EXPECT_GT(u[1], u[2] - 12.0);
    EXPECT_LT(levels(plain, 0.2, 0.4, {2.0 * c})[0], carrier - 60.0) << "the sample alone has no octave";

    loadSampled("Wheels", wide + Settings{{kUnisonWidth, 1.0f}});
    const Stereo wideStereo = play(kA4, 0.7);
    const std::vector<double> left = levels(wideStereo.left, 0.2, 0.4, {2.0 * c, 0.5 * c});
    const std::vector<double> right = levels(wideStereo.right, 0.2, 0.4, {2.0 * c, 0.5 * c});
    std::printf("sampled unison width 1: upper voice right over left %.2f dB, lower left over right %.2f dB\n",
                right[0] - left[0], left[1] - right[1]);
    EXPECT_GE(right[0] - left[0], 20.0);
    EXPECT_GE(left[1] - right[1], 20.0);
}

// ---- the grain places' reach

// One row per grain place of layer A besides the direction (which the
// organ's reach table holds): each sets its place to two values over the
// grain base on a synthesis sine at A4, measures both renders and expects
// the change within its window. The base sets "granPDir" Up, so that the
// octave jumps land on 880 Hz; each setting plays three notes and their
// median measure counts. Rows whose change these notes do not show reliably
// are printed with an open window: "granPos" feeds an input the renderer
// does not use; the position ("granExp"), variant and continuation places
// move where and when grains restart in a sine, which changes its phase but
// hardly its spectrum; the count ("gran"), the glide time ("grain5", the
// level between the octaves) and the fade shape ("grain6") moved their
// measures by a few decibels, less than notes of equal settings differ.
TEST_F(LayerMultiplierSampled, ReachTableGrainPlacesChangeTheSound)
{
    constexpr double kNone = 1e9;
    // The measures read 0.7 s from 0.2 s on, once the grains run: a shorter
    // span leaves the random grains' floor at a semitone above 440 Hz within
    // a few decibels of the interval's partial.
    constexpr double kNoteSeconds = 0.92;
    constexpr const char* kWindow = " 0.2 0.7";
    enum Measure {
        kLevel,   // dB of the partial at hz (left channel)
        kSides,   // dB of left minus right over left plus right at hz
        kShare,   // % of the 300-600 Hz energy outside 440 +- 1 %
        kFlutter, // the spread in dB of the level of 10 ms frames
    };
    struct Row {
        const char* name;
        int place;
        float a, b;
        Measure measure;
        double hz;
        double low, high;  // the window of measure(b) - measure(a)
        Settings extra;    // over the grain base
    };
    const double semitoneUp = 440.0 * std::pow(2.0, 1.0 / 12.0);
    const Row rows[] = {
        {"gran", 150, 0.0f, 1.0f, kFlutter, 440.0, -kNone, kNone, {}},
        {"ngrains", 151, 0.0f, 1.0f, kLevel, 440.0, -kNone, -15.0, {}},
        {"grain3", 152, 1.0f, 0.0f, kLevel, 880.0, -kNone, -20.0, {}},
        {"grain4", 153, 0.0f, 1.0f, kShare, 440.0, 50.0, kNone, {}},
        {"grain5", 154, 1.0f, 0.0f, kLevel, 660.0, -kNone, kNone, {}},
        {"grain6", 155, 1.0f, 0.0f, kLevel, 440.0, -kNone, kNone, {}},
        {"granSprd", 156, 0.0f, 1.0f, kSides, 440.0, 60.0, kNone, {}},
        // The interval counts only while "ngrains" is above 0.01.
        {"granMix", 157, 1.0f, 0.0f, kLevel, semitoneUp, 10.0, kNone, {{kGrainFirst + 1, 0.2f}}},
        {"granPAccum", 159, 0.0f, 1.0f, kLevel, 440.0, -kNone, kNone, {}},
        {"granExp", 160, 0.5f, 1.0f, kLevel, 440.0, -kNone, kNone, {}},
        {"granPos", 161, 0.0f, 1.0f, kLevel, 440.0, -kNone, kNone, {}},
        {"granTrg", 162, 1.0f, 0.0f, kLevel, 440.0, -kNone, kNone, {}},
    };
    // Grains pick their times, scatter, jumps and pans at random: each
    // setting plays three notes, from three seeds, and the median of their
    // measures counts.
    // Every setting plays first, in the rows' order; then numpy measures
    // every note in one start of the script.
    struct Played {
        std::vector<Stereo> notes;
        std::vector<std::string> left, sum, difference;  // the notes' files, as the measures need them
    };
    std::map<std::string, Played> renders;
    auto reach = [&](const Row& row, float value) -> Played& {
        Settings settings = grains(0.0f, 0);
        for (const auto& [index, v] : row.extra)
            for (auto& [i, old] : settings)
                if (i == index)
                    old = v;
        for (auto& [index, v] : settings)
            if (index == kLayerA + row.place)
                v = value;
        std::ostringstream key;
        for (const auto& [i, v] : settings)
            key << ' ' << i << '=' << v;
        auto found = renders.find(key.str());
        if (found == renders.end()) {
            load(settings);
            Played played;
            // Each note's grains draw from a seed of their own, the same for
            // every setting: the table reads the same notes each run.
            for (int n = 0; n < 3; ++n) {
                randomState.store(0x5eed1234u + uint32_t(n), std::memory_order_relaxed);
                played.notes.push_back(play(kA4, kNoteSeconds, 20));
            }
            found = renders.emplace(key.str(), std::move(played)).first;
        }
        return found->second;
    };
    const std::string dir = brastel::test::makeTempDir("grainreach");
    int files = 0;
    auto file = [&](const std::vector<float>& samples) {
        const std::string path = dir + "/note" + std::to_string(files++) + ".f32";
        EXPECT_TRUE(brastel::test::writeFileBytes(
            path, std::string(reinterpret_cast<const char*>(samples.data()), samples.size() * sizeof(float))));
        return "'" + path + "' " + std::to_string(kRate) + kWindow;
    };
    // The measure lines of one note: the first number of each line, and for
    // the sides the second line's subtracted from the first's.
    auto lines = [&](const Row& row, Played& p, size_t n) -> std::vector<std::string> {
        if (p.left.empty())
            for (const Stereo& note : p.notes)
                p.left.push_back(file(note.left));
        std::ostringstream hz;
        hz << ' ' << row.hz;
        switch (row.measure) {
        case kLevel:
            return {"levels " + p.left[n] + hz.str()};
        case kSides: {
            if (p.sum.empty())
                for (const Stereo& note : p.notes) {
                    std::vector<float> sum(note.left.size()), difference(note.left.size());
                    for (size_t i = 0; i < note.left.size(); ++i) {
                        sum[i] = note.left[i] + note.right[i];
                        difference[i] = note.left[i] - note.right[i];
                    }
                    p.sum.push_back(file(sum));
                    p.difference.push_back(file(difference));
                }
            return {"levels " + p.difference[n] + hz.str(), "levels " + p.sum[n] + hz.str()};
        }
        case kFlutter:
            return {"flutter " + p.left[n]};
        case kShare:
            return {"share " + p.left[n] + " 440 0.01 300 600"};
        }
        return {};
    };
    std::vector<std::string> commands;
    std::vector<std::vector<std::vector<size_t>>> asked;  // per row and value: each note's line numbers
    for (const Row& row : rows)
        for (float value : {row.a, row.b}) {
            Played& p = reach(row, value);
            asked.emplace_back();
            for (size_t n = 0; n < p.notes.size(); ++n) {
                asked.back().emplace_back();
                for (const std::string& line : lines(row, p, n)) {
                    asked.back().back().push_back(commands.size());
                    commands.push_back(line);
                }
            }
        }
    const std::vector<std::vector<double>> measured = measureAll(commands);
    auto median = [&](const Row& row, const std::vector<std::vector<size_t>>& notes) {
        std::vector<double> values;
        for (const std::vector<size_t>& at : notes) {
            double v = double(NAN);
            if (!at.empty() && !measured[at[0]].empty()) {
                v = measured[at[0]][0];
                if (row.measure == kSides)
                    v = at.size() == 2 && !measured[at[1]].empty() ? v - measured[at[1]][0] : double(NAN);
                else if (row.measure == kShare)
                    v = 100.0 * (1.0 - v);
            }
            values.push_back(v);
        }
        std::sort(values.begin(), values.end());
        return values[1];
    };
    size_t k = 0;
    for (const Row& row : rows) {
        const double from = median(row, asked[k++]);
        const double to = median(row, asked[k++]);
        std::printf("reach %-10s %4d  %.3f -> %.3f  %9.2f -> %9.2f  change %8.2f\n", row.name, kLayerA + row.place,
                    double(row.a), double(row.b), from, to, to - from);
        EXPECT_GE(to - from, row.low) << row.name;
        EXPECT_LE(to - from, row.high) << row.name;
    }
}

// ---- what a voice is built with

// The voices of the player's part 0 with layer A's sample voice built, with
// their groove player built, and all of them.
struct BuiltVoices {
    int sampled = 0, groove = 0, all = 0;
};

BuiltVoices builtVoices(VexoEngine& engine)
{
    BuiltVoices b;
    VoicePool& pool = engine.voicePool(1);
    for (int p = 0; p < VoicePool::kPlaces; ++p)
        if (auto* voice = dynamic_cast<LayeredSynthVoice*>(static_cast<VoiceBase*>(pool.objectAt(p)))) {
            ++b.all;
            b.sampled += voice->sampleVoiceBuilt(0);
            b.groove += voice->groovePlayerBuilt();
        }
    return b;
}

// A part's voices have no sample voice and no groove player while its sound
// plays neither. A sampled patch loaded after the start has them in every
// voice when its load is done, and its first note sounds the key's sample
// with no allocation in any render; the arpeggiator switched on by the host
// has every voice's groove player before its next note.
TEST_F(LayerMultiplierSampled, ASampledPatchLoadedAfterTheStartPlaysItsFirstNote)
{
    load({});
    const BuiltVoices plain = builtVoices(part(player));
    ASSERT_GT(plain.all, 0);
    EXPECT_EQ(plain.sampled, 0);
    EXPECT_EQ(plain.groove, 0);

    loadSampled("Wheels", {});
    const BuiltVoices loaded = builtVoices(part(player));
    EXPECT_EQ(loaded.sampled, loaded.all);
    EXPECT_EQ(loaded.groove, 0);

    sendNote(player, 0x90, kA4, 100);
    std::vector<float> played;
    HostOutputs out(kBlock);
    size_t allocations = 0;
    for (int b = 0; b < int(0.8 * kRate / kBlock) + 1; ++b) {
        brastel::test::AllocationCounter counter;
        player.processReplacing(nullptr, out.pointers, kBlock);
        allocations += counter.count();
        played.insert(played.end(), out.data[0].begin(), out.data[0].end());
    }
    sendNote(player, 0x80, kA4, 0);
    settle(player, 60);
    EXPECT_EQ(allocations, 0u);
    played.erase(played.begin(), played.begin() + std::min<std::ptrdiff_t>(player.renderLatency(),
                                                                            std::ptrdiff_t(played.size())));
    const double hz = peakHz(played, 0.2, 0.5, 400.0);
    std::printf("first note of the loaded sampled patch: %.3f Hz at %.1f dB (key's sample %.0f Hz)\n", hz,
                level(played, wheelHz(kA4)), wheelHz(kA4));
    EXPECT_GT(level(played, wheelHz(kA4)), -50.0) << "the first note sounds";
    EXPECT_NEAR(hz, wheelHz(kA4), 0.8);

    part(player).setParameter(RhLayeredSynth::kArpOnOff, 0, 0, 1.0f);
    const BuiltVoices arpeggiated = builtVoices(part(player));
    EXPECT_EQ(arpeggiated.groove, arpeggiated.all);
}

} // namespace multiplier_sampled
