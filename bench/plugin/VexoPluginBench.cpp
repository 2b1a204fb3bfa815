// The plug-in shell's cost on the audio thread: processReplacing of the
// product's plug-in through the effect record (16 outputs) against the same
// master's processReplacing called directly, at 32, 128, 512 and 4096 frames.
// Target: the shell adds under 1 % (compare the two figures of one size), and
// processReplacing and processEvents allocate nothing (the "allocations"
// counter, made on the calling thread only, must read 0).
// The host's idle call with nothing pending for the main thread: target
// under 20 us.
// The worst 128-frame block of a live audio thread holding a 12-note chord,
// alone (argument 0) and beside a main thread that calls idle every 10 ms and
// restores the state every 200 ms (argument 1): target within 50 % of the
// block's 2.9 ms, and no allocation on the audio thread.
// Also a host's parameter calls with all 512 host parameters bound (target:
// under 1 us a call, no allocation), and a held chord rendered in blocks of
// 100 and of 128 frames (target: the two cost within 2 % per frame, no
// allocation).
#include "DadudOzuduv.h"
#include "MidiLearn.h"
#include "CountingAllocator.h"
#include "VexoPlugin.h"
#include "VstHost.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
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

// Every host parameter bound to a part parameter, one in eight with choices.
void bindEveryHostParameter(DadudOzuduv& master)
{
    static bool bound = false;
    if (bound)
        return;
    bound = true;
    master.clearLearns(1, 0);
    for (int h = 0; h < 512; ++h)
        master.addLearn(master.partParameterBase(h % 8) + 10 + h / 8, kLearnKindHostAutomation, h, -1, 0, 0, 0, 0,
                        nullptr, h % 8 == 0 ? 5 : 0, 0);
}

void BM_HostSetParameter(benchmark::State& state)
{
    Rig& r = rig();
    bindEveryHostParameter(*r.plugin->master());
    AEffect* effect = r.host.effect();
    int h = 0;
    float value = 0.0f;
    threadAllocations = 0;
    for (auto _ : state) {
        countingThisThread = true;
        effect->setParameter(effect, h, value);
        countingThisThread = false;
        h = (h + 1) & 511;
        value = value > 0.99f ? 0.0f : value + 0.013f;
    }
    state.counters["allocations"] = static_cast<double>(threadAllocations.load());
}

void BM_HostGetParameter(benchmark::State& state)
{
    Rig& r = rig();
    bindEveryHostParameter(*r.plugin->master());
    AEffect* effect = r.host.effect();
    int h = 0;
    threadAllocations = 0;
    for (auto _ : state) {
        countingThisThread = true;
        benchmark::DoNotOptimize(effect->getParameter(effect, h));
        countingThisThread = false;
        h = (h + 1) & 511;
    }
    state.counters["allocations"] = static_cast<double>(threadAllocations.load());
}

// A chord held over the whole run, rendered through the shell in blocks of
// the given size; the per-frame figure is what compares.
void BM_HeldChordInBlocks(benchmark::State& state)
{
    Rig& r = rig();
    const int frames = static_cast<int>(state.range(0));
    AEffect* effect = r.host.effect();
    r.playEvents(0);
    for (int i = 0; i < 4; ++i) {
        r.events[i].deltaFrames = 0;
        r.slots()[i] = reinterpret_cast<VstEvent*>(&r.events[i]);
    }
    r.list()->numEvents = 4;  // the note-ons only
    r.host.processEvents(r.list());
    for (int i = 0; i < 64; ++i)
        effect->processReplacing(effect, nullptr, r.outputs, frames);
    threadAllocations = 0;
    for (auto _ : state) {
        countingThisThread = true;
        effect->processReplacing(effect, nullptr, r.outputs, frames);
        countingThisThread = false;
        benchmark::DoNotOptimize(r.outputs[0][0]);
    }
    state.counters["allocations"] = static_cast<double>(threadAllocations.load());
    state.counters["ns_per_frame"] = benchmark::Counter(static_cast<double>(state.iterations()) * frames * 1e-9,
                                                        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    // Releases the chord, so the next run starts from silence.
    for (int i = 0; i < 4; ++i)
        r.events[i].midiData[0] = static_cast<char>(0x80);
    r.host.processEvents(r.list());
    for (int i = 0; i < 400; ++i)
        effect->processReplacing(effect, nullptr, r.outputs, 128);
}

// A live audio thread, blocks paced by the clock, with a 12-note chord held on
// channel 1; the benchmark's own thread is the host's main thread.
void BM_WorstBlockBesideIdleAndRestores(benchmark::State& state)
{
    Rig& r = rig();
    const bool busy = state.range(0) != 0;
    AEffect* effect = r.host.effect();
    void* data = nullptr;
    const VstIntPtr size = r.host.dispatch(kPluginGetChunk, 0, 0, &data);
    const std::string saved = data && size > 0 ? std::string(static_cast<const char*>(data), size_t(size)) : "";
    constexpr int kFrames = 128;
    constexpr int kChord = 12;
    constexpr double kBlockSeconds = kFrames / 44100.0;
    using Clock = std::chrono::steady_clock;
    for (auto _ : state) {
        std::atomic<bool> running{true};
        std::atomic<long> worstNs{0};
        std::atomic<long> blocks{0};
        threadAllocations = 0;
        std::thread audio([&] {
            VstMidiEvent notes[kChord];
            alignas(VstEvents) unsigned char storage[sizeof(VstEvents) + (kChord - 2) * sizeof(VstEvent*)] = {};
            auto* list = reinterpret_cast<VstEvents*>(storage);
            auto* slots = reinterpret_cast<VstEvent**>(storage + offsetof(VstEvents, events));
            for (int i = 0; i < kChord; ++i) {
                notes[i] = VstMidiEvent{};
                notes[i].type = kVstMidiEventType;
                notes[i].byteSize = sizeof notes[i];
                notes[i].midiData[0] = static_cast<char>(0x90);
                notes[i].midiData[1] = static_cast<char>(48 + 2 * i);
                notes[i].midiData[2] = 100;
                slots[i] = reinterpret_cast<VstEvent*>(&notes[i]);
            }
            list->numEvents = kChord;
            const Clock::time_point begin = Clock::now();
            long worst = 0, n = 0;
            while (running.load(std::memory_order_relaxed)) {
                countingThisThread = true;
                const Clock::time_point start = Clock::now();
                // The chord again after every restore has let it go.
                if (n % 64 == 0)
                    r.host.processEvents(list);
                effect->processReplacing(effect, nullptr, r.outputs, kFrames);
                const long ns = long(std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - start).count());
                countingThisThread = false;
                // The first blocks start the voices and fill the caches.
                if (n >= 16)
                    worst = std::max(worst, ns);
                ++n;
                std::this_thread::sleep_until(begin + std::chrono::duration_cast<Clock::duration>(
                                                          std::chrono::duration<double>(n * kBlockSeconds)));
            }
            worstNs.store(worst);
            blocks.store(n);
        });
        const Clock::time_point end = Clock::now() + std::chrono::seconds(3);
        Clock::time_point nextRestore = Clock::now() + std::chrono::milliseconds(200);
        while (Clock::now() < end) {
            if (busy) {
                r.host.dispatch(kPluginIdle);
                if (Clock::now() >= nextRestore && !saved.empty()) {
                    r.host.dispatch(kPluginSetChunk, 0, VstIntPtr(saved.size()), const_cast<char*>(saved.data()));
                    nextRestore += std::chrono::milliseconds(200);
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        running.store(false);
        audio.join();
        state.SetIterationTime(double(blocks.load()) * kBlockSeconds);
        state.counters["worst_block_us"] = double(worstNs.load()) / 1000.0;
        state.counters["worst_of_budget_pct"] = double(worstNs.load()) / (kBlockSeconds * 1e9) * 100.0;
        state.counters["blocks"] = double(blocks.load());
        state.counters["allocations"] = double(threadAllocations.load());
    }
    // Lets the chord go, so the next run starts from silence.
    r.host.dispatch(kPluginSetChunk, 0, VstIntPtr(saved.size()), const_cast<char*>(saved.data()));
    r.host.dispatch(kPluginIdle);
}

BENCHMARK(BM_HostSetParameter);
BENCHMARK(BM_HostGetParameter);
BENCHMARK(BM_HeldChordInBlocks)->Arg(100)->Arg(128)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ProcessReplacingThroughTheShell)->Arg(32)->Arg(128)->Arg(512)->Arg(4096)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ProcessReplacingOfTheMasterDirectly)->Arg(32)->Arg(128)->Arg(512)->Arg(4096)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WorstBlockBesideIdleAndRestores)->Arg(0)->Arg(1)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
BENCHMARK(BM_IdleWithNothingPending)->Unit(benchmark::kMicrosecond);
