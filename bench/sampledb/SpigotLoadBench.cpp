// Loading with streaming taps. Targets (Release build): a streamed load of an
// instrument of 1000 samples under 2 s, with the accounted memory equal to
// the sum of the heads; the worst simulated audio block while loads run
// under 1 ms; releaseUnusedSpigots over 2000 taps under 5 ms.
#include "BenchFolders.h"
#include "HitBundle.h"
#include "HitVelocity.h"
#include "InstrumentMultisample.h"
#include "LayerHitStack.h"
#include "LibraryItemRef.h"
#include "MultisampleZone.h"
#include "SampleDatabaseWithSpigots.h"
#include "SampleFileSpigot.h"
#include "SampleLibrary.h"
#include "SampleWaveform.h"
#include "SampledInstrument.h"
#include "SpigotReader.h"
#include "StringList.h"
#include "ThreadPool.h"
#include "WavSampleFile.h"

#include <benchmark/benchmark.h>

#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using benchfolders::makeTempFolder;

// Measures how a sample database behaves with streaming taps: the time and accounted memory of a
// load, the audio block times while loads run, and the cost of releasing unused taps. A library of
// two 1000-sample instruments is written to disk once per process, and each benchmark then opens
// it through its own Database fixture. The fixture's listener tells the database which sounds are
// in use, so adding a sound to that list or removing it decides what a release may close. Checks
// in the set-up abort the process, because figures from a broken library would mean nothing.
constexpr int kKeys = 50;
constexpr int kLayers = 5;
constexpr int kRounds = 2;
// The surplus over the head is 51000 - 49992 = 1008 frames, so no file fits wholly into its head
// and each tap has something left to stream.
constexpr int32_t kFrames = 51000; // a little more than the 49992-frame head

// A 24-bit stereo sine file.
void writeSine(const std::string& path, float frequency)
{
    std::vector<float> left(kFrames), right(kFrames);
    for (int32_t i = 0; i < kFrames; ++i) {
        left[i] = 0.5f * std::sin(6.2831853f * frequency * i / 44100.0f);
        right[i] = 0.5f * left[i];
    }
    float* channels[2] = {left.data(), right.data()};
    FILE* file = std::fopen(path.c_str(), "wb");
    // The || tests the file pointer first, so the writer is not called with a null file.
    if (!file || !WavSampleFile::writeFloat24File(file, kFrames, 2, 24, 44100, channels, 60, -1, -1))
        std::abort();
    std::fclose(file);
}

// A pitched instrument of kKeys x 2 stacks x kLayers x kRounds = 1000
// waveforms, each on a file of its own, and its zone map.
void addInstrument(SampleLibrary& library, const std::string& audioFolder, const std::string& name, int seed)
{
    auto* instrument = new SampledInstrument(("Samples " + name).c_str());
    instrument->pitchedFlag = 1;
    SampleFileSpigot placeholder; // saving writes only waveforms that have a tap
    for (int k = 0; k < kKeys; ++k) {
        auto* bundle = new HitBundle(("Pitch " + std::to_string(30 + k)).c_str());
        bundle->bundleKind = 30 + k;
        for (const char* stackName : {"DI", "Mic"}) {
            auto* stack = new LayerHitStack(stackName);
            for (int v = 0; v < kLayers; ++v) {
                auto* layer = new HitVelocity();
                // The integer step is 127 / 5 = 25, which gives the layers 1-25, 26-50, 51-75,
                // 76-100 and 101-127. The last one is set to 127 by hand, as the plain formula
                // would end at 125 and leave the two top velocities without a layer.
                layer->minimum = 1 + v * (127 / kLayers);
                layer->maximum = v == kLayers - 1 ? 127 : layer->minimum + 127 / kLayers - 1;
                for (int r = 0; r < kRounds; ++r) {
                    char file[64];
                    std::snprintf(file, sizeof file, "/%s-k%d%s-v%d-r%d.wav", name.c_str(), k, stackName, v, r);
                    const std::string path = audioFolder + file;
                    // Pitch depends on the instrument's seed, the key, the layer and the round:
                    // key 1, layer 2, round 1 of seed 0 gives 110 + 3 * 25 = 185 Hz. The stack is
                    // left out, so DI and Mic files of the same place hold the same tone.
                    writeSine(path, 110.0f + 3.0f * (seed + k * 20 + v * 2 + r));
                    auto* wave = new SampleWaveform();
                    wave->audioFilePath.assign(path.c_str());
                    wave->baseNote = 30 + k;
                    wave->roundRobinSequenceNum = r;
                    wave->setTap(&placeholder);
                    layer->addWaveform(wave);
                }
                stack->addHitVelocity(layer);
            }
            bundle->addLayerHitStack(stack);
        }
        instrument->bundles.addObject(bundle, 0);
    }
    instrument->loaded = 1;
    library.addSampledInstrument(instrument);
    InstrumentMultisample* built = library.buildInstrumentFromSampledInstrument(instrument);
    built->setName(name.c_str());
    library.save(nullptr, 0);
    // The waveforms were handed the address of placeholder, a local of this function, so the
    // bundles are unloaded after the save and before placeholder is destroyed.
    instrument->unloadHitBundles();
}

// Removes the written library when the process ends.
struct RemovedAtExit {
    std::string folder;
    ~RemovedAtExit()
    {
        if (!folder.empty())
            benchfolders::removeTree(folder);
    }
};

// root/Big with "Big 0" and "Big 1", written once per process.
const std::string& libraryRoot()
{
    // As a function static it is built on the first call and destroyed at normal process exit,
    // after the benchmarks have run. root refers to its folder member, so assigning root below
    // also tells the destructor what to remove.
    static RemovedAtExit written;
    std::string& root = written.folder;
    if (root.empty()) {
        root = makeTempFolder("spigotload");
        const std::string audio = root + "/Audio";
        // Has to come before addInstrument, because fopen does not create missing folders and
        // writeSine aborts when it cannot open its file.
        std::system(("mkdir -p '" + audio + "'").c_str());
        SampleLibrary library((root + "/Big").c_str());
        addInstrument(library, audio, "Big 0", 0);
        addInstrument(library, audio, "Big 1", 1);
        for (int i = 0; i < library.getSampledInstrumentCount(); ++i)
            library.getSampledInstrument(i)->unloadHitBundles();
    }
    return root;
}

// Stands in for the players of the sounds. The mutex guards inUse because the benchmarks change
// the list while the database may ask for it.
class UsingListener : public SampleDatabaseListener {
public:
    void collectSoundsInUse(PointerArray& sounds) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        for (SoundSourceObject* sound : inUse)
            sounds.addPointer(sound);
    }
    void getThinInformationFromAll(const LibraryItemRef&, int& count, ThinRule& rule, int&) override
    {
        // Every use plays every sample.
        rule = ThinRule(false);
        ++count;
    }
    void showMessage(const char* text, int) override { std::fprintf(stderr, "%s\n", text); }
    void indexesLoaded(PointerArray&) override {}
    std::mutex mutex;
    std::vector<SoundSourceObject*> inUse;
};

// The destructor removes the listener in its body, while both members are still alive. Members are
// destroyed in reverse order, so listener goes before db, and without the explicit removal db
// would be left holding a pointer to a dead listener.
struct Database {
    Database()
    {
        ThreadPool::configureSubPool(0, 2, "General Purpose", 2);
        ThreadPool::configureSubPool(1, 2, "Streaming", 2);
        StringList roots;
        roots.addCString(libraryRoot().c_str());
        db.addListener(roots, &listener);
    }
    ~Database() { db.removeListener(&listener); }
    InstrumentMultisample* load(const char* name)
    {
        auto* sound = static_cast<InstrumentMultisample*>(
            db.loadInstrumentForLayer("Big", name, "", nullptr, nullptr, 1, 1, 0, nullptr, 1, nullptr, nullptr));
        if (!sound || !sound->tapsAttached.load())
            std::abort();
        // The sound is listed as in use once the load has returned with its taps attached, and it
        // stays listed until a benchmark takes it out.
        std::lock_guard<std::mutex> lock(listener.mutex);
        listener.inUse.push_back(sound);
        return sound;
    }
    SampleDatabaseWithSpigots db{0};
    UsingListener listener;
};

// Works out what the accounting should show. A head of 49992 frames adds 8 * 49992 = 399936, so
// 1000 of them make 399936000. That is 6249000 * 64, and since 6249000 is below 2^24, float holds
// this sum and its partial sums exactly, which lets the caller compare with ==.
float sumOfHeads(const SampleDatabaseWithSpigots& db)
{
    float sum = 0.0f;
    for (int i = 0; i < db.getSpigotCount(); ++i) {
        SampleFileSpigot* tap = db.getSpigot(i);
        if (tap->allocated)
            sum += 8.0f * static_cast<float>(tap->preloadFrames);
    }
    return sum;
}

void BM_StreamedLoadOf1000Samples(benchmark::State& state)
{
    // Writes the library before the loop, so that the cost of creating the files stays out of the
    // timing.
    libraryRoot();
    float accounted = 0.0f;
    float heads = 0.0f;
    int taps = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // A fresh database for each iteration makes each load start without taps from the one
        // before. It lives on the heap so that its destruction can happen while the timer is
        // paused.
        auto* fixture = new Database;
        state.ResumeTiming();
        fixture->load("Big 0");
        state.PauseTiming();
        accounted = fixture->db.memoryInUse.load();
        heads = sumOfHeads(fixture->db);
        taps = fixture->db.activeSpigotCount.load();
        delete fixture;
        state.ResumeTiming();
    }
    state.counters["taps"] = taps;
    state.counters["memoryInUse_MB"] = accounted / 1e6;
    state.counters["sum_of_heads_MB"] = heads / 1e6;
    state.SetLabel(accounted == heads && taps == 1000 ? "memoryInUse = sum of heads; target under 2 s"
                                                      : "MISMATCH of memoryInUse and heads; target under 2 s");
}
BENCHMARK(BM_StreamedLoadOf1000Samples)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_WorstAudioBlockWhileLoading(benchmark::State& state)
{
    libraryRoot();
    Database fixture;
    InstrumentMultisample* playing = fixture.load("Big 0");
    // 32 readers on taps of the playing sound.
    std::vector<SampleFileSpigot*> taps;
    // Takes one waveform per zone, from the first stack and the third layer (velocities 51-75),
    // until there are 32 or the zones run out.
    for (int z = 0; z < playing->getZoneCount() && taps.size() < 32; ++z) {
        HitBundle* bundle = playing->getZone(z)->getHitBundle();
        taps.push_back(bundle->getLayerHitStack(0)->getHitVelocity(2)->getWaveform(0)->getTap());
    }
    std::vector<double> times;
    // 2^20 entries at one per 2.9 ms or more last for at least 50 minutes of blocks.
    times.reserve(1 << 20); // no allocation inside the timed loop
    bool realtime = false;
    for (auto _ : state) {
        std::atomic<bool> loading{true};
        std::thread audio([&] {
            // An audio thread runs at a real-time priority where the system grants one.
            sched_param param{};
            param.sched_priority = 80;
            realtime = pthread_setschedparam(pthread_self(), SCHED_FIFO, &param) == 0;
            std::vector<SpigotReader> readers(taps.size());
            for (size_t i = 0; i < taps.size(); ++i)
                readers[i].attach(taps[i], 2, 0, 0, 261.63f * (1.0f + 0.01f * i), 44100.0f);
            float left[128], right[128];
            while (loading.load()) {
                const auto start = std::chrono::steady_clock::now();
                // One timed block covers all readers, including the resetPosition call for a
                // reader whose render returns non-zero.
                for (SpigotReader& reader : readers) {
                    if (reader.render(left, right, 128, 0, nullptr, 0.5f, 0.5f, 1))
                        reader.resetPosition(0, 1, 0.0f);
                }
                times.push_back(
                    std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
                std::this_thread::sleep_for(std::chrono::microseconds(2900)); // one 128-frame period
            }
            for (SpigotReader& reader : readers)
                reader.detach();
        });
        // Loads and releases of another sound while the audio thread plays.
        for (int round = 0; round < 2; ++round) {
            InstrumentMultisample* other = fixture.load("Big 1");
            {
                // The inner scope frees the mutex before the release below. collectSoundsInUse
                // locks the same non-recursive mutex, so a callback from within the release would
                // otherwise block for good.
                std::lock_guard<std::mutex> lock(fixture.listener.mutex);
                fixture.listener.inUse.erase(
                    std::find(fixture.listener.inUse.begin(), fixture.listener.inUse.end(), other));
            }
            fixture.db.releaseUnusedSpigots();
        }
        loading.store(false);
        // After the join, times and realtime can be read without a lock, since the audio thread
        // was their sole writer. It also makes sure the readers are detached before fixture and
        // its taps go.
        audio.join();
    }
    std::sort(times.begin(), times.end());
    // Picks from the sorted times by index: with 1500 blocks, 0.999 gives 1498, the second
    // longest. The min keeps the index inside the vector, and an empty vector gives 0.
    auto at = [&](double q) { return times.empty() ? 0.0 : times[std::min(times.size() - 1, size_t(q * times.size()))]; };
    state.counters["worst_block_ms"] = times.empty() ? 0.0 : times.back();
    state.counters["p999_block_ms"] = at(0.999);
    state.counters["median_block_ms"] = at(0.5);
    state.counters["blocks"] = static_cast<double>(times.size());
    state.SetLabel(realtime ? "32 readers x 128 frames, SCHED_FIFO; target under 1 ms"
                            : "32 readers x 128 frames, normal priority; target under 1 ms");
}
BENCHMARK(BM_WorstAudioBlockWhileLoading)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_ReleaseUnusedSpigotsOver2000Taps(benchmark::State& state)
{
    libraryRoot();
    // Argument 0 keeps both sounds listed as in use, and argument 1 empties the list before each
    // release.
    const bool inUse = state.range(0) == 0;
    Database fixture;
    int taps = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // Reloads, untimed, when no active taps remain, so that a release which closed them all is
        // followed by one that again has taps to work on.
        if (fixture.db.activeSpigotCount.load() == 0) {
            fixture.load("Big 0");
            fixture.load("Big 1");
        }
        // Read before the release, since afterwards the count would no longer show how many taps
        // the timed call had to go through.
        taps = fixture.db.activeSpigotCount.load();
        if (!inUse) {
            std::lock_guard<std::mutex> lock(fixture.listener.mutex);
            fixture.listener.inUse.clear();
        }
        state.ResumeTiming();
        fixture.db.releaseUnusedSpigots();
    }
    state.counters["taps"] = taps;
    state.SetLabel(inUse ? "2000 taps in use; target under 5 ms" : "2000 taps closed; target under 5 ms");
}
BENCHMARK(BM_ReleaseUnusedSpigotsOver2000Taps)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace
