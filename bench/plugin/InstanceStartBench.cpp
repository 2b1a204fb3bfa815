// How soon the module of this build is ready, loaded through its entry point
// as a host loads it:
// - entry point to the end of the first resume (open, sample rate, block
//   size, resume) of 1 and of 8 instances held at once; target 150 ms an
//   instance. The very first instance of the process (which also builds what
//   every later one shares) is timed once, before the iterations, and printed
//   as first_instance_ms, with its processor time as first_instance_cpu_ms
//   and its page faults as first_instance_page_faults.
//   Beside the time: the process's processor time
//   (every thread), its page faults and its resident size with the
//   instances alive (target 300 MB for one);
// - the first process call after the first resume, made on a thread of its
//   own as a host's audio thread is, at 128 frames and 48 kHz: target half
//   the block's 2.67 ms;
// - nine instances resumed and left idle (no process or idle calls from the
//   host) for 10 s: the processor time of the whole process over that time,
//   as a share of one core; target 1 %;
// - the first 2 s after the built-in patch (polyphony at its top) is restored
//   into a fresh instance, with a 64-note chord in the first block: target at
//   least 10 times faster than real time.
#include "BenchProcess.h"
#include "RenderState.h"
#include "SongRenderer.h"
#include "VstHost.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <thread>

#include <sys/resource.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

std::string modulePath() { return SongRenderer::modulePath(BRASTEL_BUNDLE_FOLDER); }

double processorSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

double threadProcessorSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

long minorFaults()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

using benchdata::residentMegabytes;

// A fresh data folder with the factory files an installer puts there, and the
// first instance of the process timed.
struct Setting {
    Setting()
    {
        const std::string bundle = BRASTEL_BUNDLE_FOLDER;
        folder = benchdata::factoryDataFolder("start-bench", bundle, benchdata::toolsFolderOf(BRASTEL_DEMO_SCRIPT));
        patch = bundle + "/Contents/Resources/Patches/Built-in Synth.prt_brs";
        const Clock::time_point start = Clock::now();
        const double processorStart = processorSeconds();
        const long faultsStart = minorFaults();
        VstHost first;
        if (!first.load(modulePath().c_str()))
            std::abort();
        first.startPlaying(44100.0f, 128);
        firstSeconds = secondsSince(start);
        // On a loaded machine the wall time mostly measures the others.
        firstProcessorSeconds = processorSeconds() - processorStart;
        firstFaults = static_cast<double>(minorFaults() - faultsStart);
    }
    static Setting& instance()
    {
        static Setting* setting = new Setting;
        return *setting;
    }
    std::string folder;
    std::string patch;
    double firstSeconds = 0.0;
    double firstProcessorSeconds = 0.0;
    double firstFaults = 0.0;
};

void BM_EntryToFirstResume(benchmark::State& state)
{
    Setting& setting = Setting::instance();
    const int count = static_cast<int>(state.range(0));
    double total = 0.0;
    double worst = 0.0;
    double processor = 0.0;
    double faults = 0.0;
    double resident = 0.0;
    for (auto _ : state) {
        std::vector<std::unique_ptr<VstHost>> hosts;
        const double processorStart = processorSeconds();
        const long faultsStart = minorFaults();
        const Clock::time_point start = Clock::now();
        for (int i = 0; i < count; ++i) {
            hosts.push_back(std::make_unique<VstHost>());
            if (!hosts.back()->load(modulePath().c_str())) {
                state.SkipWithError(hosts.back()->error().c_str());
                return;
            }
            hosts.back()->startPlaying(44100.0f, 128);
        }
        const double took = secondsSince(start);
        processor += processorSeconds() - processorStart;
        faults += static_cast<double>(minorFaults() - faultsStart);
        total += took;
        worst = took > worst ? took : worst;
        state.PauseTiming();
        resident = std::max(resident, residentMegabytes());
        hosts.clear();
        state.ResumeTiming();
    }
    state.counters["ms"] = 1e3 * total / static_cast<double>(state.iterations());
    state.counters["worst_ms"] = 1e3 * worst;
    state.counters["target_ms"] = 150.0 * count;
    state.counters["first_instance_ms"] = 1e3 * setting.firstSeconds;
    state.counters["first_instance_cpu_ms"] = 1e3 * setting.firstProcessorSeconds;
    state.counters["first_instance_page_faults"] = setting.firstFaults;
    state.counters["cpu_ms"] = 1e3 * processor / static_cast<double>(state.iterations());
    state.counters["page_faults"] = faults / static_cast<double>(state.iterations());
    state.counters["resident_MB"] = resident;
    if (count == 1)
        state.counters["target_resident_MB"] = 300.0;
}
BENCHMARK(BM_EntryToFirstResume)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_FirstProcessAfterResume(benchmark::State& state)
{
    Setting::instance();
    constexpr int kBlock = 128;
    constexpr float kRate = 48000.0f;
    std::vector<std::vector<float>> buffers(16, std::vector<float>(kBlock));
    std::vector<float*> outputs;
    for (auto& b : buffers)
        outputs.push_back(b.data());
    double total = 0.0, totalProcessor = 0.0, totalSecond = 0.0;
    double worst = 0.0;
    for (auto _ : state) {
        state.PauseTiming();
        VstHost host;
        if (!host.load(modulePath().c_str())) {
            state.SkipWithError(host.error().c_str());
            return;
        }
        host.startPlaying(kRate, kBlock);
        double took = 0.0, processor = 0.0, second = 0.0;
        // A host's audio thread is not the thread that resumed the instance.
        std::thread audio([&] {
            const double processorStart = threadProcessorSeconds();
            const Clock::time_point start = Clock::now();
            host.processReplacing(nullptr, outputs.data(), kBlock);
            took = secondsSince(start);
            processor = threadProcessorSeconds() - processorStart;
            const Clock::time_point next = Clock::now();
            host.processReplacing(nullptr, outputs.data(), kBlock);
            second = secondsSince(next);
        });
        audio.join();
        state.ResumeTiming();
        total += took;
        totalProcessor += processor;
        totalSecond += second;
        worst = std::max(worst, took);
    }
    state.counters["first_process_cpu_ms"] = 1e3 * totalProcessor / double(state.iterations());
    state.counters["second_process_ms"] = 1e3 * totalSecond / double(state.iterations());
    const double budget = kBlock / double(kRate);
    state.counters["first_process_ms"] = 1e3 * total / double(state.iterations());
    state.counters["worst_ms"] = 1e3 * worst;
    state.counters["budget_share"] = total / double(state.iterations()) / budget;
    state.counters["target_budget_share"] = 0.5;
}
BENCHMARK(BM_FirstProcessAfterResume)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_NineIdleInstances(benchmark::State& state)
{
    Setting::instance();
    constexpr double kSeconds = 10.0;
    double share = 0.0;
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<std::unique_ptr<VstHost>> hosts;
        for (int i = 0; i < 9; ++i) {
            hosts.push_back(std::make_unique<VstHost>());
            if (!hosts.back()->load(modulePath().c_str())) {
                state.SkipWithError(hosts.back()->error().c_str());
                return;
            }
            hosts.back()->startPlaying(48000.0f, 128);
        }
        // What the first seconds after a resume still finish is not idling.
        std::this_thread::sleep_for(std::chrono::seconds(1));
        state.ResumeTiming();
        const double processorStart = processorSeconds();
        const Clock::time_point start = Clock::now();
        std::this_thread::sleep_for(std::chrono::duration<double>(kSeconds));
        share += (processorSeconds() - processorStart) / secondsSince(start);
        state.PauseTiming();
        hosts.clear();
        state.ResumeTiming();
    }
    state.counters["core_share"] = share / double(state.iterations());
    state.counters["target_core_share"] = 0.01;
}
BENCHMARK(BM_NineIdleInstances)->Unit(benchmark::kSecond)->Iterations(1);

void BM_FirstTwoSecondsOfASixtyFourNoteChord(benchmark::State& state)
{
    Setting& setting = Setting::instance();
    constexpr int kBlock = 128;
    constexpr int kBlocks = 2 * 44100 / kBlock;
    std::vector<std::vector<float>> buffers(16, std::vector<float>(kBlock));
    std::vector<float*> outputs;
    for (auto& b : buffers)
        outputs.push_back(b.data());
    std::vector<VstMidiEvent> notes(64);
    std::vector<unsigned char> list(sizeof(VstEvents) + 64 * sizeof(VstEvent*));
    auto* header = reinterpret_cast<VstEvents*>(list.data());
    for (int k = 0; k < 64; ++k) {
        VstMidiEvent& e = notes[static_cast<size_t>(k)];
        e = VstMidiEvent{};
        e.type = kVstMidiEventType;
        e.byteSize = sizeof e;
        e.midiData[0] = static_cast<char>(0x90);
        e.midiData[1] = static_cast<char>(36 + k);
        e.midiData[2] = 100;
        header->events[k] = reinterpret_cast<VstEvent*>(&e);
    }
    header->numEvents = 64;
    double rendered = 0.0;
    double took = 0.0;
    for (auto _ : state) {
        state.PauseTiming();
        VstHost host;
        if (!host.load(modulePath().c_str())) {
            state.SkipWithError(host.error().c_str());
            return;
        }
        host.startPlaying(44100.0f, kBlock);
        void* data = nullptr;
        const VstIntPtr size = host.dispatch(kPluginGetChunk, 0, 0, &data);
        std::string restored, error;
        if (!patchStateFromFile(setting.patch, std::string(static_cast<const char*>(data), static_cast<size_t>(size)),
                                restored, error)) {
            state.SkipWithError(error.c_str());
            return;
        }
        state.ResumeTiming();
        const Clock::time_point start = Clock::now();
        host.dispatch(kPluginSetChunk, 0, static_cast<VstIntPtr>(restored.size()), restored.data());
        host.processEvents(header);
        for (int b = 0; b < kBlocks; ++b)
            host.processReplacing(nullptr, outputs.data(), kBlock);
        took += secondsSince(start);
        rendered += kBlocks * kBlock / 44100.0;
    }
    state.counters["realtime_factor"] = rendered / took;
    state.counters["target_realtime_factor"] = 10.0;
}
BENCHMARK(BM_FirstTwoSecondsOfASixtyFourNoteChord)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
