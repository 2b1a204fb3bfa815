// The plug-in shell's cost on the audio thread: processReplacing of the
// product's plug-in through the effect record (16 outputs) against the same
// master's processReplacing called directly, at 32, 128, 512 and 4096 frames.
// Target: the shell adds under 1 % (compare the two figures of one size), and
// processReplacing and processEvents allocate nothing (the "allocations"
// counter, made on the calling thread only, must read 0).
// The host's idle call with nothing pending for the main thread: target
// under 20 us.
#include "DadudOzuduv.h"
#include "CountingAllocator.h"
#include "VexoPlugin.h"
#include "VstHost.h"

#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// The product's data folder goes to a fresh temporary folder, removed at exit.
void useTemporaryDataFolders()
{
    static char folder[512];
    const char* tmp = std::getenv("TMPDIR");
    std::snprintf(folder, sizeof folder, "%s/brastel-shell-XXXXXX", tmp && *tmp ? tmp : "/tmp");
    if (!mkdtemp(folder))
        std::abort();
    setenv("XDG_DATA_HOME", folder, 1);
    std::atexit([] { std::system((std::string("rm -rf '") + folder + "'").c_str()); });
}

AEffect* entry(VstHostCallback host) { return startVexoPlugin(host); }

struct Rig {
    Rig()
    {
        useTemporaryDataFolders();
        host.start(entry);
        host.startPlaying(44100.0f, 4096);
        for (auto& b : buffers)
            b.assign(4096, 0.0f);
        for (int i = 0; i < 16; ++i)
            outputs[i] = buffers[i].data();
        plugin = static_cast<VexoPlugin*>(host.effect()->object);
    }
    // A chord on channel 1 at the block's start and its release halfway, through
    // the shell or straight to the master.
    void playEvents(int frames, bool direct = false)
    {
        for (int i = 0; i < 8; ++i) {
            VstMidiEvent& e = events[i];
            e = VstMidiEvent{};
            e.type = kVstMidiEventType;
            e.byteSize = sizeof e;
            e.deltaFrames = i < 4 ? 0 : frames / 2;
            e.midiData[0] = static_cast<char>(i < 4 ? 0x90 : 0x80);
            e.midiData[1] = static_cast<char>(60 + 4 * (i % 4));
            e.midiData[2] = 100;
            slots()[i] = reinterpret_cast<VstEvent*>(&e);
        }
        list()->numEvents = 8;
        if (direct)
            plugin->master()->processEvents(list());
        else
            host.processEvents(list());
    }
    VstHost host;
    VexoPlugin* plugin = nullptr;
    std::vector<float> buffers[16];
    float* outputs[16];
    VstMidiEvent events[8];
    // An event list with room for eight pointers.
    VstEvents* list() { return reinterpret_cast<VstEvents*>(listStorage); }
    VstEvent** slots() { return reinterpret_cast<VstEvent**>(listStorage + offsetof(VstEvents, events)); }
    alignas(VstEvents) unsigned char listStorage[sizeof(VstEvents) + 6 * sizeof(VstEvent*)] = {};
};

Rig& rig()
{
    static Rig* r = new Rig;
    return *r;
}

void BM_ProcessReplacingThroughTheShell(benchmark::State& state)
{
    Rig& r = rig();
    const int frames = static_cast<int>(state.range(0));
    AEffect* effect = r.host.effect();
    threadAllocations = 0;
    for (auto _ : state) {
        countingThisThread = true;
        r.playEvents(frames);
        effect->processReplacing(effect, nullptr, r.outputs, frames);
        countingThisThread = false;
        benchmark::DoNotOptimize(r.outputs[0][0]);
    }
    state.counters["allocations"] = static_cast<double>(threadAllocations.load());
    state.SetItemsProcessed(state.iterations() * frames);
}

void BM_ProcessReplacingOfTheMasterDirectly(benchmark::State& state)
{
    Rig& r = rig();
    const int frames = static_cast<int>(state.range(0));
    DadudOzuduv* master = r.plugin->master();
    for (auto _ : state) {
        r.playEvents(frames, true);
        master->processReplacing(nullptr, r.outputs, frames);
        benchmark::DoNotOptimize(r.outputs[0][0]);
    }
    state.SetItemsProcessed(state.iterations() * frames);
}

// The idle body when no work waits: undo queue, the parts' main-thread tasks,
// the audio notices and the run loop, all empty.
void BM_IdleWithNothingPending(benchmark::State& state)
{
    Rig& r = rig();
    r.host.dispatch(kPluginIdle);
    for (auto _ : state)
        benchmark::DoNotOptimize(r.host.dispatch(kPluginIdle));
}

BENCHMARK(BM_ProcessReplacingThroughTheShell)->Arg(32)->Arg(128)->Arg(512)->Arg(4096)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ProcessReplacingOfTheMasterDirectly)->Arg(32)->Arg(128)->Arg(512)->Arg(4096)->Unit(benchmark::kMicrosecond);

} // namespace
BENCHMARK(BM_IdleWithNothingPending)->Unit(benchmark::kMicrosecond);
