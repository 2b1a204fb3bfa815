// A layered part's edits and loads.
// - A layer edit with both layers selected, and with "share" on (the change
//   written in both layers). Target: 1 us per edit.
// - The part's audio block (128 frames, a note of layer A's loaded source
//   sounding) while a 100-sample instrument loads into layer B through the
//   background loader: "worst_block_us" is the slowest block seen. Target:
//   under 1000 us.
#include "LayeredPartEngine.h"
#include "AudioBlock.h"
#include "LibraryItemRef.h"
#include "PreferenceStore.h"
#include "SampleDatabaseWithSpigots.h"
#include "SingleDataBackgroundLoadManager.h"
#include "StringList.h"
#include "ThreadPool.h"
#include "ValueConversions.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include <unistd.h>

namespace {

constexpr int kLayerA = 7;
constexpr int kLayerB = 7 + 422;

std::unique_ptr<LayeredPartEngine> makePart(SampleDatabaseWithSpigots* database,
                                            SingleDataBackgroundLoadManager* loader)
{
    auto part = std::make_unique<LayeredPartEngine>(nullptr, database, nullptr, nullptr, 0, 6, loader, 0);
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
    for (int i = 0; i < 64; ++i)
        part->flushParameterChanges();
    LibraryItemRef organ;
    organ.setName("Organ");
    organ.library.assign("Keys");
    part->reloadLayerSlot(0, &organ, 1, 0, nullptr);
    part->auditionNote(48, 100, 1 << 30, 1);

    AudioBlockList block;
    block.setLength(128);
    AudioBlockList* outputs[1] = {&block};
    double worst = 0.0;
    long blocks = 0;
    // The same blocks with nothing loading, for comparison (a busy machine
    // shows in both).
    double idleWorst = 0.0;
    for (int i = 0; i < 2000; ++i) {
        const auto start = std::chrono::steady_clock::now();
        part->render(outputs, 128, 1.0f, 0.5f, 1, 0);
        const double us = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
        idleWorst = us > idleWorst ? us : idleWorst;
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    long slowBlocks = 0;
    for (auto _ : state) {
        LibraryItemRef big;
        big.setName("Big");
        big.library.assign("Keys");
        part->setLayerSoundSource(1, &big, nullptr, 0, 1);
        // Render until the load is done (at most 20 s of blocks).
        for (int i = 0; i < 200000; ++i) {
            const auto start = std::chrono::steady_clock::now();
            part->render(outputs, 128, 1.0f, 0.5f, 1, 0);
            const double us =
                std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
            worst = us > worst ? us : worst;
            slowBlocks += us > 1000.0 ? 1 : 0;
            ++blocks;
            if (part->loadsUnfinished() == 0 && i > 8)
                break;
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
        part->clearLayerSlot(1, 1, 3);
    }
    part->stopBackgroundJobs(1);
    library.listener.part = nullptr;
    state.counters["worst_block_us"] = worst;
    state.counters["blocks"] = static_cast<double>(blocks);
    state.counters["blocks_over_1ms"] = static_cast<double>(slowBlocks);
    state.counters["idle_worst_block_us"] = idleWorst;
    state.counters["target_us"] = 1000.0;
}
BENCHMARK(BM_AudioBlockWhileLoading)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace
