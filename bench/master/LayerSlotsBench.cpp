// A layered part's edits and loads.
// - A layer edit with both layers selected, and with "share" on (the change
//   written in both layers). Target: 1 us per edit.
// - The part's audio block (128 frames, a note of layer A's loaded source
//   sounding) while a 100-sample instrument loads into layer B through the
//   background loader: "worst_block_us" is the slowest block seen. Target:
//   under 1000 us. Beside it, what the audio thread itself did in its
//   blocks: "worst_block_cpu_us" (the most CPU time one block took), the
//   context switches inside blocks ("waits": the thread blocked, on a lock
//   or a page brought from disk; "preempted": the scheduler took the core)
//   and the page faults inside blocks; "slow_blocks_preempted" counts the
//   blocks over 1 ms in which the thread was preempted; "engine_busy_blocks"
//   the blocks that found the engine mutex held elsewhere (such a block
//   passes silent, since the render only try-locks it). Argument 0 renders
//   on an ordinary thread; argument 1 at a real-time priority, as hosts run
//   their audio threads ("realtime" says whether the system granted it).
#include "LayeredPartEngine.h"
#include "AudioBlock.h"
#include "LibraryItemRef.h"
#include "PreferenceStore.h"
#include "SampleDatabaseWithSpigots.h"
#include "SingleDataBackgroundLoadManager.h"
#include "StringList.h"
#include "ThreadPool.h"
#include "ValueConversions.h"
#include "VoiceBase.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

namespace {

constexpr int kLayerA = 7;
constexpr int kLayerB = 7 + 422;

// A part that tells whether a voice sounds.
class BenchPart : public LayeredPartEngine {
public:
    using LayeredPartEngine::LayeredPartEngine;
    bool anyVoiceActive() const { return activeVoiceHead_->next != activeVoiceHead_.get(); }
};

std::unique_ptr<BenchPart> makePart(SampleDatabaseWithSpigots* database, SingleDataBackgroundLoadManager* loader)
{
    auto part = std::make_unique<BenchPart>(nullptr, database, nullptr, nullptr, 0, 6, loader, 0);
    part->setSampleRate(48000.0f);
    for (int i = 0; i < 64; ++i)
        part->flushParameterChanges();
    return part;
}

void BM_LayerEditBothSelected(benchmark::State& state)
{
    auto part = makePart(nullptr, nullptr);
    part->setParameter(276, 0, 0, 1.0f);
    part->setParameter(698, 0, 0, 1.0f);
    part->setParameter(RhLayeredSynth::kShare, 0, 0, state.range(0) ? 1.0f : 0.0f);
    for (int i = 0; i < 64; ++i)
        part->flushParameterChanges();
    // A linked place with share, a place only the selection links without.
    const int index = state.range(0) ? kLayerB + 22 : kLayerA + 10;
    float v = 0.0f;
    for (auto _ : state) {
        v = v > 0.9f ? 0.0f : v + 0.01f;
        // The marks for the deferred pass are bits: they need no pass here.
        benchmark::DoNotOptimize(part->editLayerParameter(index, 0, v));
    }
    state.counters["target_us"] = 1.0;
}
BENCHMARK(BM_LayerEditBothSelected)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// The fixture script: beside this source, or up from the binary's folder.
std::string fixtureScript()
{
    const std::string relative = "tools/fixtures/layer_sources.py";
    std::string here = __FILE__;
    const size_t cut = here.rfind("bench/master/");
    if (cut != std::string::npos && std::ifstream(here.substr(0, cut) + relative).good())
        return here.substr(0, cut) + relative;
    char exe[4096] = {};
    const ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
    std::string folder = n > 0 ? std::string(exe, static_cast<size_t>(n)) : std::string();
    for (size_t slash = folder.rfind('/'); slash != std::string::npos && slash > 0; slash = folder.rfind('/')) {
        folder.resize(slash);
        if (std::ifstream(folder + "/" + relative).good())
            return folder + "/" + relative;
    }
    return relative;
}

struct Library {
    Library()
    {
        ThreadPool::configureSubPool(0, 2, "General Purpose", 2);
        ThreadPool::configureSubPool(1, 2, "Streaming", 2);
        const char* tmp = std::getenv("TMPDIR");
        root = std::string(tmp && *tmp ? tmp : "/tmp") + "/layer-slots-bench-" + std::to_string(::getpid());
        const std::string script = fixtureScript();
        const std::string command = "python3 '" + script + "' '" + root + "' Keys --big 100";
        ok = std::system(command.c_str()) == 0;
        StringList roots;
        roots.addCString(root.c_str());
        database.addListener(roots, &listener);
    }
    ~Library()
    {
        database.removeListener(&listener);
        std::system(("rm -rf '" + root + "'").c_str());
    }
    struct Listener : SampleDatabaseListener {
        RhLayeredSynth* part = nullptr;
        void collectSoundsInUse(PointerArray& sounds) override
        {
            struct Add : PartSoundSourceVisitor {
                PointerArray& list;
                explicit Add(PointerArray& l) : list(l) {}
                void visitSoundSource(SoundSourceObject* o) override { list.addPointer(o); }
            } add(sounds);
            if (part)
                part->visitLayerSources(add);
        }
        void getThinInformationFromAll(const LibraryItemRef&, int&, ThinRule&, int&) override {}
        void showMessage(const char*, int) override {}
        void indexesLoaded(PointerArray&) override {}
    };
    std::string root;
    bool ok = false;
    SampleDatabaseWithSpigots database{0};
    Listener listener;
    SingleDataBackgroundLoadManager loader;
};

// The calling thread's CPU time, context switches and page faults.
struct ThreadUsage {
    double cpuUs = 0.0;
    long waits = 0;
    long preempted = 0;
    long minorFaults = 0;
    long majorFaults = 0;

    static ThreadUsage now()
    {
        ThreadUsage u;
        timespec t{};
        ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        u.cpuUs = static_cast<double>(t.tv_sec) * 1e6 + static_cast<double>(t.tv_nsec) / 1e3;
        rusage r{};
        ::getrusage(RUSAGE_THREAD, &r);
        u.waits = r.ru_nvcsw;
        u.preempted = r.ru_nivcsw;
        u.minorFaults = r.ru_minflt;
        u.majorFaults = r.ru_majflt;
        return u;
    }
};

// Wall and CPU time of the worst block, and what happened inside blocks.
struct BlockMeter {
    double worstUs = 0.0;
    double worstCpuUs = 0.0;
    long blocks = 0;
    long slowBlocks = 0;
    long slowPreempted = 0;
    long blocksWithNote = 0;
    long engineBusy = 0;
    ThreadUsage inBlocks;
    std::vector<double> cpuTimes;

    BlockMeter() { cpuTimes.reserve(1 << 18); }
    // The CPU time below which the given share of the blocks stayed.
    double cpuQuantile(double q) const
    {
        if (cpuTimes.empty())
            return 0.0;
        std::vector<double> sorted(cpuTimes);
        std::sort(sorted.begin(), sorted.end());
        return sorted[static_cast<size_t>(q * static_cast<double>(sorted.size() - 1))];
    }

    template <class F>
    void measure(F&& render)
    {
        const ThreadUsage before = ThreadUsage::now();
        const auto start = std::chrono::steady_clock::now();
        render();
        const double us = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
        const ThreadUsage after = ThreadUsage::now();
        worstUs = us > worstUs ? us : worstUs;
        const double cpu = after.cpuUs - before.cpuUs;
        worstCpuUs = cpu > worstCpuUs ? cpu : worstCpuUs;
        cpuTimes.push_back(cpu);
        inBlocks.waits += after.waits - before.waits;
        inBlocks.preempted += after.preempted - before.preempted;
        inBlocks.minorFaults += after.minorFaults - before.minorFaults;
        inBlocks.majorFaults += after.majorFaults - before.majorFaults;
        ++blocks;
        if (us > 1000.0) {
            ++slowBlocks;
            slowPreempted += after.preempted > before.preempted ? 1 : 0;
        }
    }

    void report(benchmark::State& state, const std::string& prefix) const
    {
        state.counters[prefix + "worst_block_us"] = worstUs;
        state.counters[prefix + "worst_block_cpu_us"] = worstCpuUs;
        state.counters[prefix + "median_block_cpu_us"] = cpuQuantile(0.5);
        state.counters[prefix + "p999_block_cpu_us"] = cpuQuantile(0.999);
        state.counters[prefix + "blocks"] = static_cast<double>(blocks);
        state.counters[prefix + "blocks_over_1ms"] = static_cast<double>(slowBlocks);
        state.counters[prefix + "slow_blocks_preempted"] = static_cast<double>(slowPreempted);
        state.counters[prefix + "blocks_with_note"] = static_cast<double>(blocksWithNote);
        state.counters[prefix + "engine_busy_blocks"] = static_cast<double>(engineBusy);
        state.counters[prefix + "waits"] = static_cast<double>(inBlocks.waits);
        state.counters[prefix + "preempted"] = static_cast<double>(inBlocks.preempted);
        state.counters[prefix + "minor_faults"] = static_cast<double>(inBlocks.minorFaults);
        state.counters[prefix + "major_faults"] = static_cast<double>(inBlocks.majorFaults);
    }
};

void BM_AudioBlockWhileLoading(benchmark::State& state)
{
    Library library;
    if (!library.ok) {
        state.SkipWithError("the fixture library could not be written");
        return;
    }
    writePreferenceString("RhEngine", "ProgressiveSoundsourceLoading", "1.0", false);
    auto part = makePart(&library.database, &library.loader);
    library.listener.part = part.get();
    for (int layer = 0; layer < 2; ++layer) {
        for (int i = 0; i < 4; ++i)
            part->RhEngine::setParameter(RhLayeredSynth::playbackParameter(layer, RhLayeredSynth::kSubLayerActive + i),
                                         0, 0, 1.0f);
    }
    part->RhEngine::setParameter(RhLayeredSynth::layerParameter(0, RhLayeredSynth::kTypePlace), 0, 0,
                                 indexToParameterValue(RhLayeredSynth::kSourceTypeLoaded));
    // Layer A on.
    part->RhEngine::setParameter(RhLayeredSynth::layerParameter(0, 196), 0, 0, 1.0f);
    for (int i = 0; i < 64; ++i)
        part->flushParameterChanges();
    LibraryItemRef organ;
    organ.setName("Organ");
    organ.library.assign("Keys");
    part->reloadLayerSlot(0, &organ, 1, 0, nullptr);
    part->auditionNote(48, 100, 1 << 30, 1);

    // The rendering thread at a real-time priority when asked (and allowed);
    // its own policy comes back at the end.
    int policy = SCHED_OTHER;
    sched_param ordinary{};
    pthread_getschedparam(pthread_self(), &policy, &ordinary);
    bool realtime = false;
    if (state.range(0)) {
        sched_param fifo{};
        fifo.sched_priority = 10;
        realtime = pthread_setschedparam(pthread_self(), SCHED_FIFO, &fifo) == 0;
    }

    AudioBlockList block;
    block.setLength(128);
    AudioBlockList* outputs[1] = {&block};
    // One block as a host plays it; each slot load stops the part's voices,
    // so the note is played again whenever none sounds.
    auto renderBlock = [&](BlockMeter& meter) {
        if (!part->anyVoiceActive())
            part->auditionNote(48, 100, 1 << 30, 1);
        else
            ++meter.blocksWithNote;
        // The render only try-locks the engine: held elsewhere, the block
        // would pass silent.
        if (part->tryLockEngine())
            part->unlockEngine();
        else
            ++meter.engineBusy;
        meter.measure([&] { part->render(outputs, 128, 1.0f, 0.5f, 1, 0); });
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    };
    // The same blocks with nothing loading, for comparison (a busy machine
    // shows in both).
    BlockMeter idle;
    for (int i = 0; i < 2000; ++i)
        renderBlock(idle);
    BlockMeter loading;
    for (auto _ : state) {
        LibraryItemRef big;
        big.setName("Big");
        big.library.assign("Keys");
        part->setLayerSoundSource(1, &big, nullptr, 0, 1);
        // Render until the load is done (at most 20 s of blocks).
        for (int i = 0; i < 200000; ++i) {
            renderBlock(loading);
            if (part->loadsUnfinished() == 0 && i > 8)
                break;
        }
        part->clearLayerSlot(1, 1, 3);
    }
    if (realtime)
        pthread_setschedparam(pthread_self(), policy, &ordinary);
    part->stopBackgroundJobs(1);
    library.listener.part = nullptr;
    state.counters["realtime"] = realtime ? 1.0 : 0.0;
    loading.report(state, "");
    idle.report(state, "idle_");
    state.counters["target_us"] = 1000.0;
}
BENCHMARK(BM_AudioBlockWhileLoading)->Arg(0)->Arg(1)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace
