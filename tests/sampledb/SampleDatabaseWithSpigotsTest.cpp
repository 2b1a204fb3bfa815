// Loading with streaming taps over libraries written by the fixture script
// (sox- and flac-made samples): progress and cancel, the gathered, reverse
// and global thinning rules, shared taps, whole preloads of small
// instruments, the sample-memory limit, progressive passes and the load
// mutex, releases while loads run, and the streaming settings.
#include "BDrumKit.h"
#include "DatabaseFixtures.h"
#include "DrumKitSession.h"
#include "DrumKitSessionPiece.h"
#include "FileReader.h"
#include "HitBundle.h"
#include "HitVelocity.h"
#include "InstrumentMultisample.h"
#include "LayerHitStack.h"
#include "MemoryUtilities.h"
#include "MultisampleZone.h"
#include "ObjectXmlSupport.h"
#include "SampleDatabaseWithSpigots.h"
#include "SampleFile.h"
#include "SampleFileSpigot.h"
#include "SampleLibrary.h"
#include "SampleWaveform.h"
#include "SampledInstrument.h"
#include "SpigotReader.h"
#include "StringList.h"
#include "ThreadPool.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

using brastel::test::makeTempDir;
using dbtest::countMessages;
using dbtest::makeLibrary;
using dbtest::RecordingListener;
using dbtest::RecordingSink;

namespace {

// One waveform with where it sits.
struct WaveAt {
    int pitch;
    int stack;
    int layer;
    int round;
    SampleWaveform* wave;
};

std::vector<WaveAt> wavesOf(InstrumentMultisample* instrument)
{
    std::vector<WaveAt> out;
    std::set<HitBundle*> seen;
    for (int z = 0; z < instrument->getZoneCount(); ++z) {
        HitBundle* bundle = instrument->getZone(z)->getHitBundle();
        if (!bundle || !seen.insert(bundle).second)
            continue;
        for (int s = 0; s < bundle->getLayerHitStackCount(); ++s) {
            LayerHitStack* stack = bundle->getLayerHitStack(s);
            for (int v = 0; v < stack->getHitVelocityCount(); ++v) {
                HitVelocity* layer = stack->getHitVelocity(v);
                for (int w = 0; w < layer->getWaveformCount(); ++w)
                    out.push_back({bundle->bundleKind % 1000, s, v, w, layer->getWaveform(w)});
            }
        }
    }
    return out;
}

std::string hexFloat(float value)
{
    uint32_t bits = 0;
    std::memcpy(&bits, &value, 4);
    char text[16];
    std::snprintf(text, sizeof text, "%08x", bits);
    return text;
}

int allocatedTaps(const SampleDatabaseWithSpigots& db)
{
    int n = 0;
    for (int i = 0; i < db.getSpigotCount(); ++i)
        n += db.getSpigot(i)->allocated ? 1 : 0;
    return n;
}

// A sink that also notes whether the loading thread held the load mutex at
// each progress report.
class LockNotingSink : public RecordingSink {
public:
    int reportProgress(SoundSourceObject* sound, LoadReporter* reporter, float fraction) override
    {
        if (fraction != -1.0f) {
            std::lock_guard<std::mutex> lock(mutex);
            held.push_back(SampleDatabaseWithSpigots::loadMutex().heldByCurrentThread());
        }
        if (onProgress)
            onProgress(sound, fraction);
        return RecordingSink::reportProgress(sound, reporter, fraction);
    }
    std::vector<bool> held;
    std::function<void(SoundSourceObject*, float)> onProgress;
};

// A stepper answering from a script and noting what it saw.
class ScriptedStepper : public ProgressiveLoadStepper {
public:
    int step(int stepNumber, SampleDatabaseWithSpigots*, InstrumentMultisample*, ThinRule& rule,
             LoadReporter*) override
    {
        steps.push_back(stepNumber);
        heldDuringStep.push_back(SampleDatabaseWithSpigots::loadMutex().heldByCurrentThread());
        // Another thread can take the load mutex while the stepper decides.
        otherThreadCouldLock.push_back(std::async(std::launch::async, [] {
                                           if (!SampleDatabaseWithSpigots::loadMutex().try_lock())
                                               return false;
                                           SampleDatabaseWithSpigots::loadMutex().unlock();
                                           return true;
                                       }).get());
        return answer(stepNumber, rule);
    }
    std::function<int(int, ThinRule&)> answer;
    std::vector<int> steps;
    std::vector<bool> heldDuringStep;
    std::vector<bool> otherThreadCouldLock;
};

// A database of its own over root/<library> with the recording listener and
// a reporter on a sink that notes the load mutex.
struct SpigotDatabase {
    explicit SpigotDatabase(const char* libraryName, const std::string& options,
                            const std::function<void(const std::string&)>& prepare = nullptr)
        : library(libraryName)
    {
        // The sub-pools streamed taps load and release on (before the pool starts).
        ThreadPool::configureSubPool(0, 2, "General Purpose", 2);
        ThreadPool::configureSubPool(1, 2, "Streaming", 2);
        root = makeTempDir("spigots");
        makeLibrary(root, libraryName, options);
        if (prepare)
            prepare(root + "/" + libraryName);
        StringList roots;
        roots.addCString(root.c_str());
        db.addListener(roots, &listener);
        reporter.sink = &sink;
        reporter.layer = 1;
        reporter.slot = 0;
    }
    ~SpigotDatabase() { db.removeListener(&listener); }

    InstrumentMultisample* load(const char* sound, int kind = 1, const ThinRule* rule = nullptr,
                                ProgressiveLoadStepper* stepper = nullptr, bool withReporter = true)
    {
        static const ThinRule keepAll(false);
        return static_cast<InstrumentMultisample*>(db.loadInstrumentForLayer(
            library.c_str(), sound, "", stepper, withReporter ? &reporter : nullptr, 1, kind, 0, nullptr, 1,
            rule ? rule : &keepAll, nullptr));
    }
    // The listener plays the sound with the rule (reversed when asked).
    void use(const char* sound, const ThinRule& rule, bool reversed = false)
    {
        RecordingListener::Use u;
        u.name = sound;
        u.rule = rule;
        u.reversed = reversed;
        listener.uses.push_back(u);
    }

    std::string root;
    std::string library;
    SampleDatabaseWithSpigots db{0};
    RecordingListener listener;
    LockNotingSink sink;
    LoadReporter reporter;
};

} // namespace

TEST(SampleDatabaseWithSpigots, AddListenerFillsThePoolAndDiscoversOnce)
{
    SpigotDatabase fixture("Alpha", "--instruments 1");
    EXPECT_EQ(fixture.db.getSpigotCount(), 2000);
    EXPECT_EQ(fixture.db.initialised, 1);
    EXPECT_EQ(fixture.db.getLibraryCount(), 1);
    RecordingListener second;
    StringList roots;
    roots.addCString(fixture.root.c_str());
    fixture.db.addListener(roots, &second);
    EXPECT_EQ(fixture.db.getSpigotCount(), 2000);
    EXPECT_EQ(fixture.db.getLibraryCount(), 1);
    EXPECT_EQ(fixture.db.listeners.count(), 2);
    fixture.db.removeListener(&second);
    EXPECT_EQ(fixture.db.listeners.count(), 1);
}

TEST(SampleDatabaseWithSpigots, ProgressRunsThroughReadingAttachingAndDone)
{
    SpigotDatabase fixture("Alpha", "--instruments 2 --keys 3");
    InstrumentMultisample* instrument = fixture.load("Inst 0");
    ASSERT_NE(instrument, nullptr);
    EXPECT_EQ(instrument->tapsAttached.load(), 1);
    EXPECT_TRUE(fixture.listener.messages.empty());
    EXPECT_TRUE(fixture.sink.messages.empty());
    // Reading 0 .. 0.12 (three zones), attaching 0.12 .. 1.0, 1.0 while the
    // load mutex is held, then 2.0 without it and without a reporter.
    const std::vector<float> expected{0.0f,  0.03f, 0.06f, 0.09f, 0.12f, 0.12f, 0.12f + 0.88f / 3,
                                      0.12f + 2 * 0.88f / 3, 1.0f, 1.0f, 2.0f};
    std::vector<float> progress = fixture.sink.progress();
    ASSERT_EQ(progress.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_NEAR(progress[i], expected[i], 1e-6) << i;
    std::vector<bool> held(expected.size(), true);
    held.back() = false;
    EXPECT_EQ(fixture.sink.held, held);
    EXPECT_FALSE(fixture.sink.withReporter.back());
    EXPECT_TRUE(fixture.sink.failures.empty());
    // Cancel polls before each stack (3 zones x 2 stacks) and memory reports
    // around the attach step.
    EXPECT_EQ(std::count(fixture.sink.fractions.begin(), fixture.sink.fractions.end(), -1.0f), 6);
    ASSERT_EQ(fixture.sink.memoryReports.size(), 2u);
    EXPECT_EQ(fixture.sink.memoryReports[0], 0.0f);
    EXPECT_EQ(fixture.sink.memoryReports[1], fixture.db.memoryInUse.load());
    EXPECT_FALSE(SampleDatabaseWithSpigots::loadMutex().heldByCurrentThread());

    // A cancel while attaching: the sound comes back flagged not attached,
    // the reporter hears loadFailed(1) and no done report.
    fixture.sink.fractions.clear();
    fixture.sink.answer = [](float fraction, int) { return fraction > 0.3f && fraction < 0.5f ? 1 : 0; };
    InstrumentMultisample* cancelled = fixture.load("Inst 1");
    ASSERT_NE(cancelled, nullptr);
    EXPECT_EQ(cancelled->tapsAttached.load(), 0);
    EXPECT_EQ(fixture.sink.failures, std::vector<int>{1});
    EXPECT_EQ(fixture.sink.progress().back(), 0.12f + 0.88f / 3);

    // A cancel while reading: no sound, loadFailed(1) again.
    fixture.sink.answer = [](float, int call) { return call == 0 ? 1 : 0; };
    fixture.db.releaseUnusedSpigots();
    fixture.sink.fractions.clear();
    EXPECT_EQ(fixture.load("Inst 1"), nullptr);
    EXPECT_EQ(fixture.sink.failures, (std::vector<int>{1, 1}));
    EXPECT_EQ(fixture.load("Nothing"), nullptr);
    EXPECT_EQ(fixture.sink.failures, (std::vector<int>{1, 1, 1}));
    EXPECT_FALSE(SampleDatabaseWithSpigots::loadMutex().heldByCurrentThread());
}

TEST(SampleDatabaseWithSpigots, ReversedKindAttachesTwiceAndThinLockSparesTheReversePass)
{
    // Twelve keys 36..47: the zones of keys 36 (0..36) and 47 (47..127)
    // hold C notes.
    SpigotDatabase fixture("Alpha", "--instruments 2 --keys 12 --layers 2 --rounds 2");
    ThinRule all(false);
    fixture.use("Inst 0", all);
    InstrumentMultisample* instrument = fixture.load("Inst 0", kSpigotWholeWithReversed);
    ASSERT_NE(instrument, nullptr);
    EXPECT_EQ(instrument->tapsAttached.load(), 1);
    const std::set<int> cKeys{36, 47};
    int reversed = 0;
    for (const WaveAt& w : wavesOf(instrument)) {
        SampleFileSpigot* tap = w.wave->getTap();
        ASSERT_NE(tap, nullptr);
        const bool reverseRuleKeeps = cKeys.count(w.pitch) && w.layer == 0 && w.round == 0;
        EXPECT_EQ(tap->mode, reverseRuleKeeps ? kSpigotWholeWithReversed : kSpigotStreamed)
            << w.pitch << "/" << w.stack << "/" << w.layer << "/" << w.round;
        reversed += reverseRuleKeeps ? 1 : 0;
    }
    EXPECT_EQ(reversed, 2 * 2);
    // One streamed tap per key file and one reversible tap per C key's file.
    EXPECT_EQ(fixture.db.activeSpigotCount.load(), 12 + 2);

    // Thin lock: a normal load takes the editor's rule (one velocity layer,
    // one round robin, every key); a use that plays the sound reversed still
    // adds the reverse pass under its own rule (the C keys only).
    ThinRule global(false);
    global.set(ThinRule::kSingleVelocity, 0, 1, 0);
    fixture.db.setGlobalThinRule(global);
    fixture.db.thinLock = 1;
    fixture.use("Inst 1", all, true);
    InstrumentMultisample* locked = fixture.load("Inst 1", kSpigotStreamed);
    fixture.db.thinLock = 0;
    ASSERT_NE(locked, nullptr);
    for (const WaveAt& w : wavesOf(locked)) {
        SampleFileSpigot* tap = w.wave->getTap();
        const bool globalKeeps = w.layer == 0 && w.round == 0;
        SCOPED_TRACE(std::to_string(w.pitch) + "/" + std::to_string(w.layer) + "/" + std::to_string(w.round));
        if (!globalKeeps) {
            EXPECT_EQ(tap, nullptr);
            continue;
        }
        ASSERT_NE(tap, nullptr);
        EXPECT_EQ(tap->mode, cKeys.count(w.pitch) ? kSpigotWholeWithReversed : kSpigotStreamed);
    }
}

TEST(SampleDatabaseWithSpigots, UnusedSoundsGetTheReverseRuleCombinedWithTheCallers)
{
    SpigotDatabase fixture("Alpha", "--instruments 2 --keys 12 --layers 2 --rounds 2");
    const std::set<int> cKeys{36, 47};
    // No listener uses the sound: the reverse rule, made no wider by a
    // caller asking for more.
    ThinRule wider(false);
    wider.set(ThinRule::kLayersReachingRange, 37, 2, 0);
    InstrumentMultisample* instrument = fixture.load("Inst 0", kSpigotStreamed, &wider);
    ASSERT_NE(instrument, nullptr);
    EXPECT_EQ(fixture.listener.thinQueries, 1);
    for (const WaveAt& w : wavesOf(instrument)) {
        const bool kept = cKeys.count(w.pitch) && w.layer == 0 && w.round == 0;
        EXPECT_EQ(w.wave->getTap() != nullptr, kept) << w.pitch << "/" << w.layer << "/" << w.round;
    }
    EXPECT_EQ(instrument->thinRule.pitchChoice, 36);
    EXPECT_EQ(instrument->thinRule.velocityChoice, ThinRule::kSingleVelocity);

    // A caller asking for every key lowers the pitch choice: every zone, but
    // still one layer and one round robin.
    ThinRule everyKey(false);
    everyKey.set(ThinRule::kLayersReachingRange, 0, 2, 0);
    fixture.listener.inUse = {instrument};
    InstrumentMultisample* second = fixture.load("Inst 1", kSpigotStreamed, &everyKey);
    ASSERT_NE(second, nullptr);
    int kept = 0;
    for (const WaveAt& w : wavesOf(second)) {
        EXPECT_EQ(w.wave->getTap() != nullptr, w.layer == 0 && w.round == 0);
        kept += w.wave->getTap() ? 1 : 0;
    }
    EXPECT_EQ(kept, 12 * 2);

    // A changed rule detaches everything first: the first sound, now used
    // with every key, gets taps on the other keys too, and its C keys find
    // their shared taps again.
    std::map<int, SampleFileSpigot*> before;
    for (const WaveAt& w : wavesOf(instrument))
        if (w.wave->getTap())
            before[w.pitch * 10 + w.stack] = w.wave->getTap();
    ThinRule oneLayer(false);
    oneLayer.set(ThinRule::kSingleVelocity, 0, 1, 0);
    fixture.use("Inst 0", oneLayer);
    ASSERT_EQ(fixture.load("Inst 0", kSpigotStreamed, &everyKey), instrument);
    for (const WaveAt& w : wavesOf(instrument)) {
        EXPECT_EQ(w.wave->getTap() != nullptr, w.layer == 0 && w.round == 0);
        if (before.count(w.pitch * 10 + w.stack) && w.layer == 0 && w.round == 0) {
            EXPECT_EQ(w.wave->getTap(), before[w.pitch * 10 + w.stack]);
        }
    }
}

TEST(SampleDatabaseWithSpigots, TwelveVelocityLayersPreloadNinetySecondsThirteenThePreloadFrames)
{
    // Six keys of one layer in two stacks: 12 layers. Seven keys with one
    // stack file taken away: 13.
    SpigotDatabase twelve("Twelve", "--keys 6 --layers 1 --rounds 1");
    SpigotDatabase thirteen("Thirteen", "--keys 7 --layers 1 --rounds 1", [](const std::string& library) {
        ASSERT_EQ(std::remove((library + "/SampledInstruments/Samples 0/Pitch 36/Mic.xml").c_str()), 0);
    });
    struct Case {
        SpigotDatabase* fixture;
        int layers;
        int32_t frames;
        float seconds;
    };
    const Case cases[] = {
        {&twelve, 12, 90 * 44100 / 12 * 12, 90.0f},
        {&thirteen, 13, 50000 / 12 * 12, 0.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.layers);
        InstrumentMultisample* instrument = c.fixture->load("Inst 0");
        ASSERT_NE(instrument, nullptr);
        EXPECT_EQ(instrument->countWaveforms(), c.layers);
        int taps = 0, channels = 0;
        for (const WaveAt& w : wavesOf(instrument)) {
            SampleFileSpigot* tap = w.wave->getTap();
            ASSERT_NE(tap, nullptr);
            EXPECT_EQ(tap->preloadFrames, c.frames);
            EXPECT_EQ(tap->maxStartSeconds, c.seconds);
            if (taps == 0)
                channels = tap->channelCount;
            EXPECT_EQ(tap->channelCount, channels);
            ++taps;
        }
        EXPECT_EQ(taps, c.layers);
        // The accounted memory is the heads of the allocated taps, a float
        // per frame and channel.
        EXPECT_EQ(c.fixture->db.memoryInUse.load(),
                  4.0f * channels * c.frames * c.fixture->db.activeSpigotCount.load());
    }
}

TEST(SampleDatabaseWithSpigots, ZonesOnOneFileShareATapUnlessTheirVolumesDiffer)
{
    // Three sampled instruments of one key each playing the same file; the
    // zone map "Shared" plays them with Volume 1.0, 1.0 and 1.002, and a
    // fourth zone names an instrument nobody has.
    std::string sharedFile;
    SpigotDatabase fixture("Alpha", "--instruments 1 --keys 1 --layers 1 --rounds 1", [&](const std::string& lib) {
        sharedFile = lib + "/SampledInstruments/Samples 0/AudioFiles/k36.wav";
        for (const char* twin : {"Twin A", "Twin B"}) {
            std::string folder = lib + "/SampledInstruments/" + twin;
            ASSERT_EQ(brastel::test::runCommand("mkdir -p '" + folder + "/Pitch 36'"), 0);
            objecttest::writeText(folder + "/SampledInstrument.xml",
                                  objecttest::objectFileText("<SampledInstrument ATTRIB_VALUE_DATA=\"\" PitchedInstr=\"1\" "
                                                             "Level=\"3f800000\"/>\n"));
            objecttest::writeText(folder + "/Pitch 36/HitBundle.xml",
                                  objecttest::objectFileText("<HitBundle BundleKind=\"36\" Level=\"3f800000\"/>\n"));
            objecttest::writeText(folder + "/Pitch 36/Close.xml",
                                  objecttest::objectFileText(
                                      "<LayerHitStack Level=\"3f800000\"><HitVelocity Level=\"3f800000\" "
                                      "Minimum=\"1\" Maximum=\"127\"><SampleWaveform RoundRobinSequenceNum=\"0\" "
                                      "BaseNote=\"36\" AudioFilePath=\""
                                      + sharedFile
                                      + "\" Level=\"3f800000\" A440=\"3f800000\"/></HitVelocity>"
                                        "</LayerHitStack>\n"));
        }
        auto zone = [](int key, const std::string& volume, const char* instrument) {
            return "<MultisampleZone MinPitch=\"" + std::to_string(key) + "\" MaxPitch=\"" + std::to_string(key)
                   + "\" MinVelocity=\"0\" MaxVelocity=\"127\" HitKind=\"36\" Volume=\"" + volume
                   + "\" Pitch=\"3f800000\" fixVel=\"-1\"><SoundGroupWithNames UnderKitSession=\"0\" "
                     "LibraryName=\".\" SampledInstrumentName=\""
                   + instrument + "\"/></MultisampleZone>";
        };
        objecttest::writeText(lib + "/InstrumentMultisamples/Shared.zmap",
                              objecttest::objectFileText("<InstrumentMultisample ATTRIB_VALUE_DATA=\"\">"
                                                         + zone(60, hexFloat(1.0f), "Samples 0")
                                                         + zone(61, hexFloat(1.0f), "Twin A")
                                                         + zone(62, hexFloat(1.002f), "Twin B")
                                                         + zone(63, hexFloat(1.0f), "Nobody")
                                                         + "</InstrumentMultisample>\n"));
    });
    InstrumentMultisample* shared = fixture.load("Shared");
    ASSERT_NE(shared, nullptr);
    EXPECT_EQ(shared->tapsAttached.load(), 1);
    ASSERT_EQ(shared->getZoneCount(), 4);
    auto tapOf = [&](int zone) {
        HitBundle* bundle = shared->getZone(zone)->getHitBundle();
        return bundle ? bundle->getLayerHitStack(0)->getHitVelocity(0)->getWaveform(0)->getTap() : nullptr;
    };
    ASSERT_NE(tapOf(0), nullptr);
    EXPECT_EQ(tapOf(1), tapOf(0));
    ASSERT_NE(tapOf(2), nullptr);
    EXPECT_NE(tapOf(2), tapOf(0));
    EXPECT_NEAR(tapOf(2)->level, 1.002f, 1e-6);
    EXPECT_EQ(std::string(tapOf(0)->path.text()), sharedFile);
    // The zone without a resolved group attached nothing.
    EXPECT_EQ(shared->getZone(3)->group(), nullptr);
    EXPECT_EQ(fixture.db.activeSpigotCount.load(), 2);
}

TEST(SampleDatabaseWithSpigots, MemoryLimitWarnsOncePerAttachStepAndFailsNearlyFull)
{
    SpigotDatabase fixture("Alpha", "--instruments 4 --keys 6 --layers 1 --rounds 1");
    const float gib = 1073741824.0f;
    fixture.db.setStreamingSettings(0, 0, 0, 0, 1, 0.0f, 10.0f * gib);
    EXPECT_EQ(fixture.db.memoryLimit.load(), 10.0f * gib);
    const std::string warning = "Warning:  You are nearing the sample memory limit.   Use Lite versions of Patches, "
                                "or decrease pre-load memory size on System page.";
    // 8.05 GiB accounted: every new tap crosses 80 %, one warning per step.
    fixture.db.setExtraAccountedBytes(8.05f * gib);
    ASSERT_NE(fixture.load("Inst 0"), nullptr);
    EXPECT_EQ(fixture.sink.messages, std::vector<std::string>{warning});
    EXPECT_TRUE(fixture.sink.failures.empty());
    // A reversed load has two attach steps.
    fixture.use("Inst 1", ThinRule(false));
    ASSERT_NE(fixture.load("Inst 1", kSpigotWholeWithReversed), nullptr);
    EXPECT_EQ(countMessages(fixture.sink.messages, warning), 3);

    // 9.81 GiB: the first new tap reaches 98 %; the load fails.
    fixture.sink.messages.clear();
    fixture.db.setExtraAccountedBytes(9.81f * gib);
    InstrumentMultisample* failed = fixture.load("Inst 2");
    ASSERT_NE(failed, nullptr);
    EXPECT_EQ(failed->tapsAttached.load(), 0);
    EXPECT_EQ(fixture.sink.messages,
              std::vector<std::string>{"Sample memory limit has been reached (10.00 gb). Before loading again, "
                                       "increase memory limit on System page, or use Lite versions of Patches, or "
                                       "decrease pre-load memory size on System page, or clear unused parts."});
    EXPECT_EQ(fixture.sink.failures, std::vector<int>{1});
    // The tap that crossed stays attached until a release.
    int attached = 0;
    for (const WaveAt& w : wavesOf(failed))
        attached += w.wave->getTap() ? 1 : 0;
    EXPECT_EQ(attached, 1);

    // Without an explicit limit the budget applies: used up, the message
    // names the effective limit (budget plus the memory in use).
    fixture.sink.messages.clear();
    fixture.db.releaseUnusedSpigots();
    EXPECT_EQ(fixture.db.activeSpigotCount.load(), 0);
    fixture.db.setStreamingSettings(0, 0, 0, 0, 1, 0.0f, 0.0f);
    fixture.db.setExtraAccountedBytes(4e12f);
    ASSERT_NE(fixture.load("Inst 3"), nullptr);
    ASSERT_EQ(fixture.sink.messages.size(), 1u);
    char expected[256];
    std::snprintf(expected, sizeof expected,
                  "Sample memory is not available (%.2f gb). Before loading again, use Lite versions of Patches, "
                  "or decrease pre-load memory size on System page, or clear unused parts.",
                  static_cast<double>((memoryBudget() + fixture.db.memoryInUse.load()) / gib));
    EXPECT_EQ(fixture.sink.messages[0], expected);
}

TEST(SampleDatabaseWithSpigots, ProgressiveStepsRunWithoutTheLoadMutexAndHandItBack)
{
    SpigotDatabase fixture("Alpha", "--instruments 4 --keys 12 --layers 2 --rounds 1");
    struct Case {
        const char* sound;
        std::function<int(int, ThinRule&)> answer;
        std::vector<int> steps;
        bool succeeds;
        int attachedWaves; // of 12 keys x 2 stacks x 2 layers
    };
    const Case cases[] = {
        // Finished at once: success with nothing attached.
        {"Inst 0", [](int, ThinRule&) { return 2; }, {0}, true, 0},
        // The C keys first, a skipped step, then everything, then done.
        {"Inst 1",
         [](int step, ThinRule& rule) {
             if (step == 0)
                 rule.set(0, 36, 0, 0);
             return step == 0 ? 1 : step == 1 ? 7 : step == 2 ? 1 : 2;
         },
         {0, 1, 2, 3},
         true,
         48},
        // Aborted after a first pass: the load fails, the pass stays.
        {"Inst 2",
         [](int step, ThinRule& rule) {
             rule.set(0, 36, 0, 0);
             return step == 0 ? 1 : 0;
         },
         {0, 1},
         false,
         8},
        // Every step skipped: ten questions, success, nothing attached.
        {"Inst 3", [](int, ThinRule&) { return 5; }, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sound);
        fixture.sink.fractions.clear();
        fixture.sink.held.clear();
        fixture.sink.failures.clear();
        ScriptedStepper stepper;
        stepper.answer = c.answer;
        InstrumentMultisample* instrument = fixture.load(c.sound, kSpigotStreamed, nullptr, &stepper);
        ASSERT_NE(instrument, nullptr);
        EXPECT_EQ(stepper.steps, c.steps);
        EXPECT_EQ(stepper.heldDuringStep, std::vector<bool>(c.steps.size(), false));
        EXPECT_EQ(stepper.otherThreadCouldLock, std::vector<bool>(c.steps.size(), true));
        EXPECT_EQ(instrument->tapsAttached.load(), c.succeeds ? 1 : 0);
        EXPECT_EQ(fixture.sink.failures, c.succeeds ? std::vector<int>{} : std::vector<int>{1});
        int attached = 0;
        for (const WaveAt& w : wavesOf(instrument))
            attached += w.wave->getTap() ? 1 : 0;
        EXPECT_EQ(attached, c.attachedWaves);
        // The load had the mutex back for its done report, and gave it up after.
        std::vector<float> progress = fixture.sink.progress();
        if (c.succeeds) {
            ASSERT_GE(progress.size(), 2u);
            EXPECT_EQ(progress[progress.size() - 2], 1.0f);
            EXPECT_TRUE(fixture.sink.held[fixture.sink.held.size() - 2]);
            EXPECT_EQ(progress.back(), 2.0f);
        }
        EXPECT_FALSE(SampleDatabaseWithSpigots::loadMutex().heldByCurrentThread());
        EXPECT_TRUE(SampleDatabaseWithSpigots::loadMutex().try_lock());
        SampleDatabaseWithSpigots::loadMutex().unlock();
    }
}

TEST(SampleDatabaseWithSpigots, ReleasesWaitForTheLastLoadAndSpareTapsWithReaders)
{
    SpigotDatabase fixture("Alpha", "--instruments 4 --keys 3 --layers 1 --rounds 1");
    // Loaded and then used by nobody.
    InstrumentMultisample* idle = fixture.load("Inst 0");
    ASSERT_NE(idle, nullptr);
    const int idleTaps = fixture.db.activeSpigotCount.load();
    ASSERT_EQ(idleTaps, 3);

    // A release asked for in the middle of a load does nothing.
    int releasesMidLoad = 0;
    fixture.sink.onProgress = [&](SoundSourceObject*, float fraction) {
        if (fraction > 0.5f && fraction < 0.9f) {
            fixture.db.releaseUnusedSpigots();
            ++releasesMidLoad;
            EXPECT_EQ(fixture.db.findLibrary("Alpha")->findInstrumentMultisample("Inst 0"), idle);
            EXPECT_EQ(idle->getZone(0)->getHitBundle()->getLayerHitStack(0)->getHitVelocity(0)->getWaveform(0)
                          ->getTap()
                          ->allocated,
                      1);
        }
    };
    InstrumentMultisample* used = fixture.load("Inst 1");
    fixture.sink.onProgress = nullptr;
    ASSERT_NE(used, nullptr);
    EXPECT_EQ(releasesMidLoad, 1);
    // The load's own release at its end took the idle sound away but kept
    // the sound it hands back.
    EXPECT_EQ(fixture.db.findLibrary("Alpha")->findInstrumentMultisample("Inst 0"), nullptr);
    EXPECT_EQ(fixture.db.findLibrary("Alpha")->findInstrumentMultisample("Inst 1"), used);
    EXPECT_EQ(fixture.db.activeSpigotCount.load(), 3);
    EXPECT_EQ(allocatedTaps(fixture.db), 3);

    // Two loads at once: the one that finishes first releases nothing; the
    // last one releases what neither keeps.
    fixture.listener.inUse = {used};
    std::promise<void> firstWaits;
    std::promise<void> goOn;
    std::shared_future<void> go = goOn.get_future().share();
    ScriptedStepper stepper;
    stepper.answer = [&](int step, ThinRule&) {
        if (step == 0) {
            firstWaits.set_value();
            go.wait();
            return 1;
        }
        return 2;
    };
    InstrumentMultisample* slow = nullptr;
    std::thread slowLoad([&] { slow = fixture.load("Inst 2", kSpigotStreamed, nullptr, &stepper, false); });
    firstWaits.get_future().wait();
    // The other load finishes while the slow one waits between passes.
    InstrumentMultisample* quick = fixture.load("Inst 3");
    ASSERT_NE(quick, nullptr);
    fixture.db.releaseUnusedSpigots();
    EXPECT_EQ(fixture.db.findLibrary("Alpha")->findInstrumentMultisample("Inst 3"), quick);
    EXPECT_EQ(fixture.db.activeSpigotCount.load(), 6);
    goOn.set_value();
    slowLoad.join();
    ASSERT_NE(slow, nullptr);
    // The slow load finished last: the quick sound (used by nobody) went,
    // the slow one (handed back) and the used one stayed.
    EXPECT_EQ(fixture.db.findLibrary("Alpha")->findInstrumentMultisample("Inst 3"), nullptr);
    EXPECT_EQ(fixture.db.activeSpigotCount.load(), 6);

    // A tap with a reader stays through a release, and goes after it.
    fixture.listener.inUse.clear();
    SampleFileSpigot* tap = wavesOf(used)[0].wave->getTap();
    ASSERT_NE(tap, nullptr);
    SpigotReader reader;
    ASSERT_EQ(reader.attach(tap, 2, 0, 0, 261.63f, 44100.0f), 1);
    fixture.db.releaseUnusedSpigots();
    EXPECT_EQ(tap->allocated, 1);
    EXPECT_EQ(fixture.db.activeSpigotCount.load(), 1);
    EXPECT_EQ(tap->countReaders(), 1);
    EXPECT_EQ(fixture.db.findLibrary("Alpha")->getInstrumentMultisampleCount(), 0);
    ASSERT_EQ(reader.detach(), 1);
    fixture.db.releaseUnusedSpigots();
    EXPECT_EQ(tap->allocated, 0);
    EXPECT_EQ(fixture.db.activeSpigotCount.load(), 0);
    EXPECT_EQ(fixture.db.memoryInUse.load(), 0.0f);
}

TEST(SampleDatabaseWithSpigots, LoadsWithoutReporterAreNeverCancelled)
{
    SpigotDatabase fixture("Alpha", "--instruments 1 --keys 3");
    auto* queued = new SampleDatabaseWithSpigots::QueuedLoad;
    queued->libraryName.assign("Alpha");
    queued->soundName.assign("Inst 0");
    queued->database = &fixture.db;
    SampleDatabaseWithSpigots::runQueuedLoad(queued);
    InstrumentMultisample* instrument = fixture.db.findLibrary("Alpha")->findInstrumentMultisample("Inst 0");
    ASSERT_NE(instrument, nullptr);
    EXPECT_EQ(instrument->tapsAttached.load(), 1);
    for (const WaveAt& w : wavesOf(instrument))
        EXPECT_NE(w.wave->getTap(), nullptr);
    EXPECT_TRUE(fixture.sink.fractions.empty());
    // Disabled loads do nothing at all.
    EXPECT_EQ(fixture.db.loadInstrumentForLayer("Alpha", "Inst 0", "", nullptr, &fixture.reporter, 0, 1, 0, nullptr,
                                                1, nullptr, nullptr),
              nullptr);
    EXPECT_TRUE(fixture.sink.fractions.empty());
}

TEST(SampleDatabaseWithSpigots, UnreadableSampleFilesFailTheAttachWithTheirText)
{
    SpigotDatabase fixture("Alpha", "--instruments 1 --keys 3 --formats wav,flac,aiff", [](const std::string& lib) {
        // Keys 36, 41 and 46 in WAV, FLAC and AIFF; the middle zone attaches first.
        ASSERT_EQ(std::remove((lib + "/SampledInstruments/Samples 0/AudioFiles/k41.flc").c_str()), 0);
    });
    InstrumentMultisample* instrument = fixture.load("Inst 0");
    ASSERT_NE(instrument, nullptr);
    EXPECT_EQ(instrument->tapsAttached.load(), 0);
    EXPECT_EQ(fixture.sink.failures, std::vector<int>{1});
    ASSERT_EQ(fixture.listener.messages.size(), 1u);
    SimpleString text;
    sampleFileErrorText(1, text);
    EXPECT_EQ(fixture.listener.messages[0].rfind(std::string(text.text()) + ": ", 0), 0u)
        << fixture.listener.messages[0];
    EXPECT_NE(fixture.listener.messages[0].find("k41.flc"), std::string::npos);
    EXPECT_EQ(fixture.db.activeSpigotCount.load(), 0);
}

TEST(SampleDatabaseWithSpigots, InsertedSamplesGetAStreamedTap)
{
    SpigotDatabase fixture("Alpha", "--instruments 1 --keys 1");
    std::string wav = fixture.root + "/inserted.wav";
    ASSERT_EQ(brastel::test::runCommand("sox -D -n -r 44100 -c 1 -b 16 -t wavpcm '" + wav + "' synth 0.2 sine 330 2>/dev/null"),
              0);
    fixture.db.insertSample("Nowhere", nullptr, 60, 100, wav.c_str(), 0);
    EXPECT_EQ(fixture.db.activeSpigotCount.load(), 0);
    fixture.db.insertSample("Alpha", nullptr, 60, 100, wav.c_str(), 0);
    InstrumentMultisample* unnamed =
        fixture.db.findLibrary("Alpha")->findInstrumentMultisample("UnnamedInstrumentNotFromIM_DB_0_0");
    ASSERT_NE(unnamed, nullptr);
    ASSERT_EQ(unnamed->getZoneCount(), 1);
    ASSERT_NE(unnamed->getZone(0)->group(), nullptr);
    SampleWaveform* wave = unnamed->getFirstWaveform();
    ASSERT_NE(wave, nullptr);
    SampleFileSpigot* tap = wave->getTap();
    ASSERT_NE(tap, nullptr);
    EXPECT_EQ(tap->mode, kSpigotStreamed);
    EXPECT_EQ(tap->channelCount, 1);
    EXPECT_EQ(fixture.db.activeSpigotCount.load(), 1);
}

TEST(SampleDatabaseWithSpigots, StreamingSettingsClampAndStore)
{
    SampleDatabaseWithSpigots db(0);
    struct Case {
        int preload, bytes, second, readAhead;
        float limit;
        int wantPreload, wantBytes;
        float wantLimit;
    };
    const float budget = memoryBudget();
    const Case cases[] = {
        {500, 50, 1, 1, -1.0f, 1000, 100, budget},
        {60000, 500000, 0, 0, 5e9f, 60000, 480000, 5e9f},
        {0, 0, 1, 1, 0.0f, 60000, 480000, 0.0f},
        {1000, 4096, 0, 1, -5.0f, 1000, 4096, budget},
    };
    for (const Case& c : cases) {
        db.setStreamingSettings(c.preload, c.bytes, 1, c.second, c.readAhead, 3.0f, c.limit);
        EXPECT_EQ(db.preloadFrames.load(), c.wantPreload);
        EXPECT_EQ(db.bytesPerRead.load(), c.wantBytes);
        EXPECT_EQ(db.memoryLimit.load(), c.wantLimit);
        EXPECT_EQ(SampleDatabaseWithSpigots::storedStreamingFlag(), c.second);
    }
    // The alias sets the same fields.
    db.configureStreaming(2000, 0, 0, 0, 1, 0.0f, 7.0f);
    EXPECT_EQ(db.preloadFrames.load(), 2000);
    EXPECT_EQ(db.memoryLimit.load(), 7.0f);
}

TEST(SampleDatabaseWithSpigots, TheInstanceIsMadeOnceForAllThreads)
{
    std::vector<std::future<SampleDatabaseWithSpigots*>> askers;
    for (int i = 0; i < 8; ++i)
        askers.push_back(std::async(std::launch::async, [] { return SampleDatabaseWithSpigots::getInstance(); }));
    SampleDatabaseWithSpigots* first = askers[0].get();
    ASSERT_NE(first, nullptr);
    for (size_t i = 1; i < askers.size(); ++i)
        EXPECT_EQ(askers[i].get(), first);
    EXPECT_EQ(SampleDatabaseWithSpigots::getInstance(), first);
    EXPECT_EQ(first->fullyInMemory, 0);
    EXPECT_EQ(first->preloadFrames.load(), 50000);
    EXPECT_EQ(first->memoryLimit.load(), 0.0f);
}

TEST(SampleDatabaseWithSpigots, KitsLoadWithoutTapsAndSessionsMarkTheirTaps)
{
    SpigotDatabase fixture("Alpha", "--instruments 1 --keys 1 --drums");
    int found = -1;
    auto* kit = static_cast<BDrumKit*>(fixture.db.loadKitForLayer("Alpha", "Rock", "", 1, 1, 2, &found, 1));
    ASSERT_NE(kit, nullptr);
    EXPECT_EQ(found, 0);
    EXPECT_EQ(kit->tapsAttached.load(), 1);
    EXPECT_EQ(kit->roundRobinMode.load(), 2);
    ASSERT_GT(kit->countPieces(), 0);
    DrumKitSessionPiece* kick = kit->getPiece(0);
    ASSERT_EQ(kick->loaded, 1);
    // The kit path attaches nothing itself.
    EXPECT_EQ(fixture.db.activeSpigotCount.load(), 0);

    // A tap given to a piece's waveform by hand is marked through its session.
    SampleWaveform* wave = kick->getHitBundleAt(0)->getLayerHitStack(0)->getHitVelocity(0)->getWaveform(0);
    const std::string hit = fixture.root + "/Alpha/DrumKitSessions/Studio/Kick/AudioFiles/hit.wav";
    wave->audioFilePath.assign(hit.c_str());
    ASSERT_EQ(fixture.db.createSpigot(wave, kSpigotStreamed, 0, nullptr, 1.0f, 1.0f), 1);
    SampleFileSpigot* tap = wave->getTap();
    ASSERT_NE(tap, nullptr);
    EXPECT_EQ(tap->rootNote, 60);
    tap->inUseMark = 0;
    DrumKitSession* studio = fixture.db.findDrumKitSession("Studio", "Alpha", nullptr);
    ASSERT_NE(studio, nullptr);
    fixture.db.markSessionSpigotsInUse(studio);
    EXPECT_EQ(tap->inUseMark, 1);
    // releaseSpigot gives a tap without readers back to the pool.
    fixture.db.releaseSpigot(tap);
    EXPECT_EQ(tap->allocated, 0);
    EXPECT_EQ(fixture.db.activeSpigotCount.load(), 0);
}

TEST(SampleDatabaseWithSpigots, FactorsThatAreNoNumberPlayAtTheReference)
{
    // Zone maps whose "Pitch" and "Volume" bits are no finite number, or a
    // pitch below zero.
    SpigotDatabase fixture("Alpha", "--instruments 1 --keys 1 --layers 1 --rounds 1", [](const std::string& lib) {
        auto zoneMap = [](const char* pitch, const char* volume) {
            return objecttest::objectFileText(
                std::string("<InstrumentMultisample ATTRIB_VALUE_DATA=\"\"><MultisampleZone MinPitch=\"0\" "
                            "MaxPitch=\"127\" MinVelocity=\"0\" MaxVelocity=\"127\" HitKind=\"36\" Volume=\"")
                + volume + "\" Pitch=\"" + pitch
                + "\" fixVel=\"-1\"><SoundGroupWithNames UnderKitSession=\"0\" LibraryName=\".\" "
                  "SampledInstrumentName=\"Samples 0\"/></MultisampleZone></InstrumentMultisample>\n");
        };
        objecttest::writeText(lib + "/InstrumentMultisamples/NoNumber.zmap", zoneMap("7fc00000", "7f800000"));
        objecttest::writeText(lib + "/InstrumentMultisamples/Below.zmap", zoneMap("bf800000", "3f000000"));
    });
    struct Case {
        const char* sound;
        float level;
    };
    for (const Case& c : {Case{"NoNumber", 1.0f}, Case{"Below", 0.5f}}) {
        SCOPED_TRACE(c.sound);
        InstrumentMultisample* instrument = fixture.load(c.sound);
        ASSERT_NE(instrument, nullptr);
        EXPECT_EQ(instrument->tapsAttached.load(), 1);
        for (const WaveAt& w : wavesOf(instrument)) {
            SampleFileSpigot* tap = w.wave->getTap();
            ASSERT_NE(tap, nullptr);
            EXPECT_EQ(tap->aReference, 440.0f);
            EXPECT_EQ(tap->level, c.level);
        }
    }
}

TEST(SampleDatabaseWithSpigots, MemoryInUseIsReportedEveryHundredNewTaps)
{
    SpigotDatabase fixture("Alpha", "--instruments 1 --keys 1 --layers 1 --rounds 1");
    std::string wav = fixture.root + "/short.wav";
    ASSERT_EQ(brastel::test::runCommand("sox -D -n -r 44100 -c 1 -b 16 -t wavpcm '" + wav + "' synth 0.05 sine 220 2>/dev/null"),
              0);
    SampleWaveform wave;
    wave.audioFilePath.assign(wav.c_str());
    wave.baseNote = 57;
    // Levels 0.01 apart: every call opens a tap of its own.
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ(fixture.db.createSpigot(&wave, kSpigotStreamed, 0, &fixture.reporter, 1.0f, 1.0f + 0.01f * i), 1);
    EXPECT_EQ(fixture.db.activeSpigotCount.load(), 100);
    EXPECT_TRUE(fixture.sink.memoryReports.empty());
    ASSERT_EQ(fixture.db.createSpigot(&wave, kSpigotStreamed, 0, &fixture.reporter, 1.0f, 2.0f), 1);
    ASSERT_EQ(fixture.sink.memoryReports.size(), 1u);
    EXPECT_EQ(fixture.sink.memoryReports[0], fixture.db.memoryInUse.load());
    EXPECT_EQ(fixture.db.memoryInUse.load(), 101 * 4.0f * 49992);  // mono heads
    // The same request again shares the last tap: nothing new, nothing reported.
    ASSERT_EQ(fixture.db.createSpigot(&wave, kSpigotStreamed, 0, &fixture.reporter, 1.0f, 2.0005f), 1);
    EXPECT_EQ(fixture.db.activeSpigotCount.load(), 101);
    EXPECT_EQ(fixture.sink.memoryReports.size(), 1u);
    wave.setTap(nullptr);
    fixture.db.releaseUnusedSpigots();
    EXPECT_EQ(fixture.db.activeSpigotCount.load(), 0);
}

// A tap made again for new values (the zone editor's offsets) reads the file
// its predecessor found, through a link file or inside a packed archive, with
// the same head; once that file is gone, the path is looked for afresh.
TEST(SampleDatabaseWithSpigots, ATapForNewValuesReadsTheFileItsPredecessorFound)
{
    SpigotDatabase fixture("Alpha", "--instruments 1 --keys 1 --layers 1 --rounds 1");
    const std::string dir = fixture.root + "/found";
    const std::string tree = dir + "/Lib";
    auto sox = [](const std::string& path, const char* seconds) {
        return brastel::test::runCommand("sox -D -n -r 44100 -c 1 -b 16 '" + path + "' synth " + seconds
                                         + " sine 330 2>/dev/null");
    };
    ASSERT_EQ(brastel::test::runCommand("mkdir -p '" + tree + "/Samples'"), 0);
    ASSERT_EQ(sox(dir + "/real.wav", "0.3"), 0);
    ASSERT_EQ(sox(dir + "/later.wav", "0.2"), 0);
    ASSERT_EQ(sox(tree + "/Samples/inside.flac", "0.3"), 0);
    ASSERT_EQ(brastel::test::runCommand("mv '" + tree + "/Samples/inside.flac' '" + tree + "/Samples/inside.wav'"), 0);
    ASSERT_TRUE(brastel::test::writeFileBytes(tree + "/Samples/0.txt", std::string(501, 'a')));
    ASSERT_EQ(brastel::test::runCommand(brastel::test::systemPython() + " '"
                                        + brastel::test::sourcePath("tools/dbarchive.py") + "' pack '" + tree + "' '"
                                        + dir + "/Lib.db' >/dev/null 2>&1"),
              0);
    ASSERT_EQ(brastel::test::runCommand("rm -rf '" + tree + "'"), 0);
    ASSERT_EQ(makeLinkFile((dir + "/link.wav").c_str(), (dir + "/real.wav").c_str(), 0), 1);

    struct Case {
        std::string path;
        std::string physical;
    };
    for (const Case& c : {Case{dir + "/link.wav", dir + "/real.wav"}, Case{tree + "/Samples/inside.wav", dir + "/Lib.db"}}) {
        SCOPED_TRACE(c.path);
        SampleWaveform wave;
        wave.audioFilePath.assign(c.path.c_str());
        wave.baseNote = 57;
        ASSERT_EQ(fixture.db.createSpigot(&wave, kSpigotStreamed, 0, nullptr, 1.0f, 1.0f), 1);
        SampleFileSpigot* first = wave.getTap();
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(std::string(first->physicalPath.text()), c.physical);
        ASSERT_EQ(fixture.db.createSpigot(&wave, kSpigotStreamed, 0, nullptr, 1.0f, 2.0f), 1);
        SampleFileSpigot* second = wave.getTap();
        ASSERT_NE(second, nullptr);
        ASSERT_NE(second, first);
        EXPECT_EQ(second->level, 2.0f);
        EXPECT_EQ(std::string(second->physicalPath.text()), c.physical);
        EXPECT_EQ(second->channelOffset[0], first->channelOffset[0]);
        EXPECT_EQ(second->sourceFormat, first->sourceFormat);
        ASSERT_EQ(second->getFrameCount(), first->getFrameCount());
        ASSERT_TRUE(first->headBuffer[0] && second->headBuffer[0]);
        ASSERT_EQ(second->headBuffer[0]->size, first->headBuffer[0]->size);
        EXPECT_EQ(std::memcmp(second->headBuffer[0]->data, first->headBuffer[0]->data,
                              size_t(first->headBuffer[0]->size)),
                  0);
    }

    // The linked file moves away and the link names another: the next tap
    // follows the link again.
    SampleWaveform moved;
    moved.audioFilePath.assign((dir + "/link.wav").c_str());
    moved.baseNote = 57;
    ASSERT_EQ(fixture.db.createSpigot(&moved, kSpigotStreamed, 0, nullptr, 1.0f, 3.0f), 1);
    const int32_t before = moved.getTap()->getFrameCount();
    ASSERT_EQ(brastel::test::runCommand("mv '" + dir + "/real.wav' '" + dir + "/gone.wav'"), 0);
    ASSERT_EQ(makeLinkFile((dir + "/link.wav").c_str(), (dir + "/later.wav").c_str(), 0), 1);
    ASSERT_EQ(fixture.db.createSpigot(&moved, kSpigotStreamed, 0, nullptr, 1.0f, 4.0f), 1);
    EXPECT_EQ(std::string(moved.getTap()->physicalPath.text()), dir + "/later.wav");
    EXPECT_LT(moved.getTap()->getFrameCount(), before);
}

// A streamed tap counts the head it holds: a float per frame and channel. A
// library of 100 mono files counts half of one of 100 stereo files, and fits
// under a limit of 1.5 times what its heads really take without the notice
// of a nearly full memory. The files are sox's, a second long at 192 kHz so
// that the head (192000 frames) holds all of each.
TEST(SampleDatabaseWithSpigots, StreamedHeadsCountEachChannelOnce)
{
    const std::string warning = "Warning:  You are nearing the sample memory limit.   Use Lite versions of Patches, "
                                "or decrease pre-load memory size on System page.";
    constexpr int kFiles = 100;
    constexpr int kFrames = 192000;
    struct Library {
        float counted = 0.0f;
        double realBytes = 0.0;
        std::vector<std::string> messages;
    };
    auto stream = [&](int channels, float limit) {
        Library result;
        SpigotDatabase fixture("Alpha", "--instruments 1 --keys 1 --layers 1 --rounds 1");
        fixture.db.setStreamingSettings(kFrames, 0, 0, 0, 1, 0.0f, limit);
        const std::string first = fixture.root + "/tone-" + std::to_string(channels) + "-0.wav";
        EXPECT_EQ(brastel::test::runCommand("sox -D -n -r 192000 -c " + std::to_string(channels) +
                                            " -b 16 -t wavpcm '" + first + "' synth 1 sine 220 2>/dev/null"),
                  0);
        std::vector<std::unique_ptr<SampleWaveform>> waves;
        for (int i = 0; i < kFiles; ++i) {
            const std::string path = fixture.root + "/tone-" + std::to_string(channels) + "-" + std::to_string(i) + ".wav";
            // Copied in the process: a child process a copy (three hundred of them)
            // cost more than the rest of the test.
            std::error_code copied;
            if (i > 0)
                EXPECT_TRUE(std::filesystem::copy_file(first, path, copied)) << path << ": " << copied.message();
            waves.push_back(std::make_unique<SampleWaveform>());
            waves.back()->audioFilePath.assign(path.c_str());
            waves.back()->baseNote = 57;
            EXPECT_EQ(fixture.db.createSpigot(waves.back().get(), kSpigotStreamed, 0, &fixture.reporter, 1.0f, 1.0f), 1)
                << path;
        }
        EXPECT_EQ(fixture.db.activeSpigotCount.load(), kFiles);
        for (const auto& wave : waves) {
            SampleFileSpigot* tap = wave->getTap();
            EXPECT_NE(tap, nullptr);
            if (tap == nullptr)
                continue;
            EXPECT_EQ(tap->channelCount, channels);
            EXPECT_EQ(tap->getFrameCount(), kFrames);
            for (PageAlignedBuffer* head : tap->headBuffer)
                if (head)
                    result.realBytes += head->size;
        }
        result.counted = fixture.db.memoryInUse.load();
        result.messages = fixture.sink.messages;
        for (const auto& wave : waves)
            if (SampleFileSpigot* tap = wave->getTap())
                fixture.db.releaseSpigot(tap);
        return result;
    };

    const Library mono = stream(1, 0.0f);
    const Library stereo = stream(2, 0.0f);
    EXPECT_DOUBLE_EQ(mono.realBytes, double(kFiles) * 4.0 * kFrames);
    EXPECT_DOUBLE_EQ(stereo.realBytes, 2.0 * mono.realBytes);
    EXPECT_FLOAT_EQ(mono.counted, float(mono.realBytes));
    EXPECT_FLOAT_EQ(stereo.counted, 2.0f * mono.counted);

    const Library limited = stream(1, float(1.5 * mono.realBytes));
    EXPECT_EQ(countMessages(limited.messages, warning), 0);
    EXPECT_TRUE(limited.messages.empty()) << (limited.messages.empty() ? "" : limited.messages.front());
    EXPECT_FLOAT_EQ(limited.counted, mono.counted);
}
