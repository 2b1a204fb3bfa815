// Multis of eight filled parts (seven of the built-in synthesis patch at full
// polyphony, one sampled; in the heavy kind the seven also play both layers
// through filters, grains and unison), saved by the product's master, in the
// module of this build loaded through its entry point. Argument 0 is the
// plain kind, 1 the heavy one.
// - The peak resident size of a renderer process playing an eight-part song
//   with the multi (sampled every 5 ms); target 600 MB.
// - Restoring the multi (setChunk on the main thread, idle calls every 10 ms)
//   into an instance whose audio thread renders 128-frame blocks at the pace
//   of the clock with a chord held on every part: the longest processReplacing
//   while the restore runs and in the 100 blocks after it returned, against
//   the block's budget (2.9 ms), with its processor time on the audio thread
//   and the times the audio thread gave up the processor inside a call
//   (target 0), beside the longest of blocks 400 to 500
//   after it (what the restored sound itself costs), and the heap
//   allocations on the audio thread in the first 100 blocks (target 0).
#include "BenchProcess.h"
#include "CountingAllocator.h"
#include "RenderState.h"
#include "SongRenderer.h"
#include "VstHost.h"
#include "../../tests/plugin/FilledMultiWriter.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

// Named apart: the benchmark files of this folder compile as one unit.
namespace filled_bench {

std::string modulePath() { return SongRenderer::modulePath(BRASTEL_BUNDLE_FOLDER); }

using benchdata::residentMegabytes;

// A fresh data folder with the factory files, the filled multi and the song.
struct Filled {
    Filled()
    {
        const std::string bundle = BRASTEL_BUNDLE_FOLDER;
        const std::string tools = benchdata::toolsFolderOf(BRASTEL_DEMO_SCRIPT);
        folder = benchdata::factoryDataFolder("filled-bench", bundle, tools);
        song = std::string(folder) + "/eight.mid";
        if (!filled_multi::writeSong(folder, song, 8))
            std::abort();
        const std::string builtIn = bundle + "/Contents/Resources/Patches/Built-in Synth.prt_brs";
        for (int heavy = 0; heavy < 2; ++heavy) {
            multi[heavy] = std::string(folder) + (heavy ? "/Eight heavy.mlt_brs" : "/Eight filled.mlt_brs");
            std::string error;
            if (!filled_multi::writeMulti(builtIn, tools, multi[heavy], heavy != 0) ||
                !multiStateFromFile(multi[heavy], state[heavy], error))
                std::abort();
        }
    }
    static Filled& instance()
    {
        static Filled* filled = new Filled;
        return *filled;
    }
    std::string folder;
    std::string multi[2], song, state[2];
};

// The largest resident size seen every 5 ms while it runs.
class ResidentPeak {
public:
    ResidentPeak()
        : thread_([this] {
              while (running_.load()) {
                  peak_ = std::max(peak_, residentMegabytes());
                  std::this_thread::sleep_for(std::chrono::milliseconds(5));
              }
          })
    {
    }
    double stop()
    {
        running_.store(false);
        thread_.join();
        return std::max(peak_, residentMegabytes());
    }

private:
    std::atomic<bool> running_{true};
    double peak_ = 0.0;
    std::thread thread_;
};

// The renderer's peak resident size over one render of the song, in a child
// process of its own, so that the figure holds the module and nothing that
// an earlier benchmark left; negative when the render failed.
double renderedPeak(const Filled& filled, int heavy)
{
    int link[2];
    if (pipe(link) != 0)
        return -1.0;
    const pid_t child = fork();
    if (child == 0) {
        close(link[0]);
        ResidentPeak resident;
        SongRenderer renderer;
        RenderOptions options;
        options.module = BRASTEL_BUNDLE_FOLDER;
        options.multiFile = filled.multi[heavy];
        options.midiFile = filled.song;
        options.wavFile = std::string(filled.folder) + "/eight.wav";
        options.blockSize = 128;
        options.tailSeconds = 0.5;
        const int status = renderer.render(options);
        double peak = resident.stop();
        if (status != 0) {
            std::fprintf(stderr, "%s\n", renderer.error().c_str());
            peak = -1.0;
        }
        const ssize_t written = write(link[1], &peak, sizeof peak);
        _exit(written == sizeof peak ? 0 : 1);
    }
    close(link[1]);
    double peak = -1.0;
    if (child < 0 || read(link[0], &peak, sizeof peak) != sizeof peak)
        peak = -1.0;
    close(link[0]);
    int status = 0;
    if (child > 0)
        waitpid(child, &status, 0);
    return peak;
}

void BM_EightFilledPartsPlayingASong(benchmark::State& state)
{
    Filled& filled = Filled::instance();
    const double before = residentMegabytes();
    double peak = 0.0;
    for (auto _ : state) {
        const double took = renderedPeak(filled, static_cast<int>(state.range(0)));
        if (took < 0.0) {
            state.SkipWithError("the render failed");
            return;
        }
        peak = std::max(peak, took);
    }
    state.counters["resident_MB"] = peak;
    state.counters["before_load_MB"] = before;
    state.counters["target_resident_MB"] = 600.0;
}
BENCHMARK(BM_EightFilledPartsPlayingASong)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_RestoreEightFilledPartsWhileRendering(benchmark::State& state)
{
    Filled& filled = Filled::instance();
    const std::string& restored = filled.state[state.range(0)];
    constexpr int kBlock = 128;
    constexpr double kBudget = kBlock / 44100.0;
    double worst = 0.0, worstProcessor = 0.0, worstAfter = 0.0, worstSteady = 0.0, restoreSeconds = 0.0;
    long duringRestore = 0, waits = 0;
    long allocations = 0, counted = 0;
    bool realTime = true;
    // Another instance stays open meanwhile, as in a song of two tracks: the
    // module and its workers stay in the process between the iterations.
    VstHost keeper;
    if (!keeper.load(modulePath().c_str())) {
        state.SkipWithError(keeper.error().c_str());
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        VstHost host;
        if (!host.load(modulePath().c_str())) {
            state.SkipWithError(host.error().c_str());
            return;
        }
        host.startPlaying(44100.0f, kBlock);
        state.ResumeTiming();
        const filled_multi::RestoreFigures figures = filled_multi::restoreWhileRendering(
            host, restored,
            [&] {
                countingThisThread = true;
                counted = -threadAllocations.load();
            },
            [&] {
                countingThisThread = false;
                return counted + threadAllocations.load();
            },
            500, true);
        state.PauseTiming();
        if (!figures.accepted) {
            state.SkipWithError("the multi was refused");
            return;
        }
        worst = std::max(worst, figures.longestDuringRestore);
        worstProcessor = std::max(worstProcessor, figures.longestProcessorDuringRestore);
        waits += figures.waits;
        worstAfter = std::max(worstAfter, figures.longestAfter);
        worstSteady = std::max(worstSteady, figures.longestLater);
        duringRestore += figures.blocksDuringRestore;
        restoreSeconds += figures.restoreSeconds;
        allocations += figures.allocations;
        realTime = realTime && figures.realTimePriority;
        host.unload();
        state.ResumeTiming();
    }
    state.counters["worst_during_restore_ms"] = 1e3 * worst;
    state.counters["worst_cpu_during_restore_ms"] = 1e3 * worstProcessor;
    state.counters["audio_thread_waits"] = static_cast<double>(waits);
    state.counters["blocks_during_restore"] = static_cast<double>(duringRestore) / static_cast<double>(state.iterations());
    state.counters["worst_later_ms"] = 1e3 * worstSteady;
    state.counters["worst_after_restore_ms"] = 1e3 * worstAfter;
    state.counters["budget_ms"] = 1e3 * kBudget;
    state.counters["restore_ms"] = 1e3 * restoreSeconds / static_cast<double>(state.iterations());
    state.counters["audio_thread_allocations"] = static_cast<double>(allocations);
    state.counters["target_allocations"] = 0.0;
    state.counters["audio_thread_real_time"] = realTime ? 1.0 : 0.0;
}
BENCHMARK(BM_RestoreEightFilledPartsWhileRendering)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(2);

} // namespace filled_bench
