// The background loader and waveform bundles:
//  - addLoadJob on the caller's thread while a worker drains the queue on the
//    pool: target under 20 us per job;
//  - importing a bundle of 17 waveform files (1 MiB each) into a layer's own
//    list, every member read again: printed, no target.
// The data folder points at a temporary folder for the run.
#include "LibraryItemRef.h"
#include "SingleDataBackgroundLoadManager.h"
#include "SoundSourceLoadTarget.h"
#include "SynthEngine.h"
#include "TableWaveform.h"
#include "ThreadPool.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

class NullTarget : public SoundSourceLoadTarget {
public:
    int loadQueuedJob(SoundSourceLoadJob*, int) override { return 1; }
};

class BenchEngine : public SynthEngine {
public:
    BenchEngine() : SynthEngine(nullptr, 1, 0, 0, 2974, 1, 2754, 0, 4, nullptr) {}
    void applyParameterChange(int, float) override {}
    int render(AudioBlockList**, int, float, float, int, int) override { return 1; }
    int resolveItemPath(const SimpleString&, LibraryItemRef*, SimpleString&) override { return 0; }
};

// A temporary data folder for the whole run, removed at exit.
char benchFolder[4096];

const char* benchDataFolder()
{
    if (!benchFolder[0]) {
        const char* tmp = std::getenv("TMPDIR");
        std::snprintf(benchFolder, sizeof benchFolder, "%s/brastel-bundles-XXXXXX", tmp && *tmp ? tmp : "/tmp");
        if (!mkdtemp(benchFolder))
            std::abort();
        setenv("XDG_DATA_HOME", benchFolder, 1);
        std::atexit([] { std::system((std::string("rm -rf '") + benchFolder + "'").c_str()); });
    }
    return benchFolder;
}

// Writes the bundle "Bench17" below the engine's bundle folder; its path.
std::string writeBundle(SynthEngine& engine, int members)
{
    SimpleString folder;
    engine.getBundleArchiveFolder(folder);
    const std::string bundle = std::string(folder.text()) + "/Bench17";
    std::system(("mkdir -p '" + bundle + "'").c_str());
    std::vector<float> frames(TableWaveform::kBundleBytes / 4);
    std::string list = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<WaveformBundle";
    for (int m = 0; m < members; ++m) {
        for (size_t i = 0; i < frames.size(); ++i)
            frames[i] = float(m) + float(i % 4096) / 4096.0f;
        char name[32];
        std::snprintf(name, sizeof name, "Member %02d.mrvwf", m);
        std::ofstream(bundle + "/" + name, std::ios::binary)
            .write(reinterpret_cast<const char*>(frames.data()), std::streamsize(frames.size() * 4));
        list += " wf" + std::to_string(m) + "=\"" + name + "\"";
    }
    list += " />\n";
    std::ofstream(bundle + "/archiveMetadata.wfbarmd") << list;
    return bundle;
}

} // namespace

static void BM_AddLoadJob(benchmark::State& state)
{
    benchDataFolder();
    ThreadPool::configureSubPool(0, 2, "General Purpose", 2);
    NullTarget target;
    LibraryItemRef ref;
    ref.name.assign("Bench Sound");
    ref.library.assign("Bench Library");
    ref.path.assign("/bench/Bench Library");
    // A patch load queues up to six jobs (two layers, three slots each); the
    // worker drains them between batches, outside the timing.
    constexpr int kBatch = 6;
    {
        SingleDataBackgroundLoadManager loader;
        int inBatch = 0;
        for (auto _ : state) {
            benchmark::DoNotOptimize(loader.addLoadJob(&target, 0, inBatch % 2, &ref, inBatch % 3, nullptr));
            if (++inBatch == kBatch) {
                state.PauseTiming();
                while (loader.queuedJobCount() != 0 || loader.isWorkerRunning() != 0)
                    usleep(20);
                inBatch = 0;
                state.ResumeTiming();
            }
        }
    }
    state.counters["target_us"] = 20.0;
    state.SetLabel("per job, target under 20 us");
}
BENCHMARK(BM_AddLoadJob)->Unit(benchmark::kMicrosecond);

static void BM_Import17MemberBundle(benchmark::State& state)
{
    benchDataFolder();
    BenchEngine engine;
    const std::string bundle = writeBundle(engine, 17);
    for (auto _ : state) {
        state.PauseTiming();
        engine.needsBundleImport(0, -1, nullptr);  // every place is read again
        state.ResumeTiming();
        if (engine.importBundle(bundle.c_str(), 0, -1) != 1)
            state.SkipWithError("import failed");
    }
    state.SetLabel("17 members of 1 MiB, printed");
}
BENCHMARK(BM_Import17MemberBundle)->Unit(benchmark::kMillisecond);
