// Voice readers on streaming taps. Targets (Release build, one core):
//   fast-path render of 128 stereo frames: 2 us or less;
//   256 readers rendering one block: a small share of the 2.9 ms block budget
//     (the "budgetShare" counter, 1.0 = the whole budget);
//   the general path (pitch array): within 4x of the fast path;
//   a render while another thread holds the tap's mutex: microseconds, as
//     without the holder;
//   100 taps streaming from sox files: loaded faster than they play (the
//     "loadPerPlay" counter stays below 1).
#include "SampleFile.h"
#include "SampleFileSpigot.h"
#include "SpigotReader.h"
#include "ThreadPool.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

constexpr double kBlockBudgetSeconds = 0.0029;

// A stereo tap over ten seconds of tones, shared by the benchmarks.
SampleFileSpigot& benchTap()
{
    static SampleFileSpigot* tap = [] {
        auto* t = new SampleFileSpigot;
        const int frames = 441000;
        std::vector<float> left(frames), right(frames);
        for (int i = 0; i < frames; ++i) {
            left[(size_t)i] = (float)std::sin(i * 0.031);
            right[(size_t)i] = (float)std::sin(i * 0.047);
        }
        t->setFromFloats(left.data(), 0, frames, 100000, 399999, 440.0f, 44100.0f, 60);
        t->setFromFloats(right.data(), 1, frames, 100000, 399999, 440.0f, 44100.0f, 60);
        return t;
    }();
    return *tap;
}

// Root note 60 sounds 523.25 Hz under the doubled-pitch convention.
constexpr float kUnityFrequency = 523.2511f;

void BM_SpigotFastPathStereo128_target2us(benchmark::State& state)
{
    SpigotReader reader;
    reader.attach(&benchTap(), 2, 0, 0, kUnityFrequency, 44100.0f);
    float outL[128], outR[128];
    for (auto _ : state) {
        if (reader.getPosition() > 90000.0)
            reader.setPosition(10.0);
        reader.render(outL, outR, 128, 0, nullptr, 0.8f, 0.8f, 0);
        benchmark::DoNotOptimize(outL);
    }
}
BENCHMARK(BM_SpigotFastPathStereo128_target2us);

void BM_SpigotFastPathInterpolated128(benchmark::State& state)
{
    SpigotReader reader;
    reader.attach(&benchTap(), 2, 0, 0, kUnityFrequency * 1.2345f, 44100.0f);
    float outL[128], outR[128];
    for (auto _ : state) {
        if (reader.getPosition() > 90000.0)
            reader.setPosition(10.25);
        reader.render(outL, outR, 128, 0, nullptr, 0.8f, 0.8f, 0);
        benchmark::DoNotOptimize(outL);
    }
}
BENCHMARK(BM_SpigotFastPathInterpolated128);

void BM_SpigotGeneralPathPitchArray128_targetWithin4xFast(benchmark::State& state)
{
    SpigotReader reader;
    reader.attach(&benchTap(), 2, 0, 0, kUnityFrequency, 44100.0f);
    std::vector<float> pitch(128);
    for (int j = 0; j < 128; ++j)
        pitch[(size_t)j] = kUnityFrequency * (1.2f + 0.001f * (float)j);
    float outL[128], outR[128];
    for (auto _ : state) {
        reader.render(outL, outR, 128, 1, pitch.data(), 0.8f, 0.8f, 0);
        benchmark::DoNotOptimize(outL);
    }
}
BENCHMARK(BM_SpigotGeneralPathPitchArray128_targetWithin4xFast);

void BM_Spigot256ReadersOneBlock_budgetShare(benchmark::State& state)
{
    std::vector<std::unique_ptr<SpigotReader>> readers;
    for (int i = 0; i < 256; ++i) {
        readers.emplace_back(new SpigotReader);
        readers.back()->attach(&benchTap(), 2, 0, 0, kUnityFrequency * (0.5f + 0.01f * (float)i), 44100.0f);
        readers.back()->setPosition(10.0 + i * 97.0);
    }
    float outL[128], outR[128];
    double total = 0.0;
    for (auto _ : state) {
        auto begin = std::chrono::steady_clock::now();
        for (auto& r : readers)
            r->render(outL, outR, 128, 0, nullptr, 0.1f, 0.1f, 1);
        double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
        state.SetIterationTime(seconds);
        total += seconds;
        benchmark::DoNotOptimize(outL);
    }
    if (state.iterations() > 0)
        state.counters["budgetShare"] = total / ((double)state.iterations() * kBlockBudgetSeconds);
}
BENCHMARK(BM_Spigot256ReadersOneBlock_budgetShare)->UseManualTime();

void BM_SpigotRenderWhileMutexHeld_targetMicroseconds(benchmark::State& state)
{
    SpigotReader reader;
    reader.attach(&benchTap(), 2, 0, 0, kUnityFrequency * 1.1f, 44100.0f);
    std::atomic<bool> held{false}, release{false};
    std::thread holder([&] {
        std::lock_guard<std::mutex> lock(benchTap().mutex);
        held = true;
        while (!release)
            std::this_thread::sleep_for(std::chrono::microseconds(50));
    });
    while (!held)
        std::this_thread::yield();
    float outL[128], outR[128];
    for (auto _ : state) {
        if (reader.getPosition() > 90000.0)
            reader.setPosition(10.0);
        reader.render(outL, outR, 128, 0, nullptr, 0.8f, 0.8f, 0);
        benchmark::DoNotOptimize(outL);
    }
    release = true;
    holder.join();
}
BENCHMARK(BM_SpigotRenderWhileMutexHeld_targetMicroseconds);

// 100 streamed taps of 5-second sox files, each with one reader attached: the
// time until every tap holds its whole file, per second of playback.
void BM_Spigot100TapsStreaming_targetLoadPerPlayBelow1(benchmark::State& state)
{
    ThreadPool::configureSubPool(0, 2, "General Purpose", 2);
    ThreadPool::configureSubPool(1, 2, "Streaming", 2);
    char pattern[] = "/tmp/brastel-spigot-bench-XXXXXX";
    if (!mkdtemp(pattern)) {
        state.SkipWithError("no temporary folder");
        return;
    }
    const std::string folder = pattern;
    const double seconds = 5.0;
    std::string master = folder + "/master.wav";
    if (std::system(("sox -D -n -r 44100 -c 2 -b 16 '" + master + "' synth 5 sine 440 sine 660 2>/dev/null").c_str()) !=
        0) {
        state.SkipWithError("sox failed");
        return;
    }
    std::vector<std::string> paths;
    for (int i = 0; i < 100; ++i) {
        paths.push_back(folder + "/s" + std::to_string(i) + ".wav");
        std::system(("cp '" + master + "' '" + paths.back() + "'").c_str());
    }
    double worst = 0.0;
    for (auto _ : state) {
        std::vector<std::unique_ptr<SampleFileSpigot>> taps;
        std::vector<std::unique_ptr<SpigotReader>> readers;
        for (const std::string& path : paths) {
            int error = 0;
            SampleFile* file = openSampleFile(path.c_str(), &error);
            taps.emplace_back(new SampleFileSpigot);
            taps.back()->openFile(file, kSpigotStreamed, 50000, 60, 440.0f, 1.0f, 0.5f, nullptr);
        }
        auto begin = std::chrono::steady_clock::now();
        for (auto& tap : taps) {
            readers.emplace_back(new SpigotReader);
            readers.back()->attach(tap.get(), 2, 0, 0, kUnityFrequency, 44100.0f);
        }
        for (auto& tap : taps) {
            while (tap->file && tap->file->stream.availableFrames.load() < tap->frameCount)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
        worst = std::max(worst, elapsed / seconds);
        readers.clear();
        taps.clear();
    }
    state.counters["loadPerPlay"] = worst;
    std::system(("rm -rf '" + folder + "'").c_str());
}
BENCHMARK(BM_Spigot100TapsStreaming_targetLoadPerPlayBelow1)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
