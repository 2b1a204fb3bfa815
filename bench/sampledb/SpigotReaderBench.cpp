// Voice readers on streaming taps. Targets (Release build, one core):
//   fast-path render of 128 stereo frames: 2 us or less;
//   256 readers rendering one block: a small share of the 2.9 ms block budget
//     (the "budgetShare" counter, 1.0 = the whole budget);
//   the general path (pitch array): within 4x of the fast path;
//   a render while another thread holds the tap's mutex: microseconds, as
//     without the holder;
//   100 taps streaming from sox files: loaded faster than they play (the
//     "loadPerPlay" counter stays below 1);
//   a pitch-array block against a plain Catmull-Rom loop over the same data
//     with the same per-frame speeds, timed side by side: "ratio" within 1.3;
//   256 voices, 512 frames at 48 kHz ("realTimeShare", 1.0 = all of the
//     512 frames' duration): a quarter with pitch arrays under 0.15, all of
//     them with pitch arrays under 0.20.
#include "SampleFile.h"
#include "SampleFileSpigot.h"
#include "SpigotReader.h"
#include "ThreadPool.h"

#include <benchmark/benchmark.h>

#include <algorithm>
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

// Times SpigotReader::render on its fast and general paths, alone, in groups of 256 voices, and
// while another thread holds the tap's mutex. Those benchmarks share one tap filled from memory,
// so disk access plays no part in them; the last one instead opens 100 files and waits until they
// are fully streamed. Readers are attached before the timed rendering starts, and several loops
// move the position back so that a long run stays in the early part of the data. Where preparation
// must stay out of the figure, the code takes its own times and reports them through
// SetIterationTime or counters.
constexpr double kBlockBudgetSeconds = 0.0029;

// A stereo tap over ten seconds of tones, shared by the benchmarks.
SampleFileSpigot& benchTap()
{
    // The lambda runs once, on the first call, and later calls return the same tap. It is never
    // deleted, so no destructor runs for it at process exit.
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
        // At one source frame per output frame a block moves the position by 128, so starting from
        // 10 this takes effect after 704 blocks (10 + 704 * 128 = 90122). The test comes before
        // the render, so the position can pass 90000 by one block at most.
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
    // The factor 1.2345 moves the position by about 158 source frames per block of 128, so
    // positions fall between frames and need interpolation, unlike in the unity benchmark above.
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
    // The speeds rise from 1.2 to 1.327 times unity within the block, so each frame has a step of
    // its own.
    for (int j = 0; j < 128; ++j)
        pitch[(size_t)j] = kUnityFrequency * (1.2f + 0.001f * (float)j);
    float outL[128], outR[128];
    for (auto _ : state) {
        reader.render(outL, outR, 128, 1, pitch.data(), 0.8f, 0.8f, 0);
        benchmark::DoNotOptimize(outL);
    }
}
BENCHMARK(BM_SpigotGeneralPathPitchArray128_targetWithin4xFast);

double secondsSince(std::chrono::steady_clock::time_point begin)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
}

// Interpolates between b (t = 0) and c (t = 1), with a and d as the outer neighbours that shape
// the slopes. The cubic is written in nested form to save multiplications. Points on a line stay
// on it: 0, 1, 2, 3 with t = 0.5 give 1.5.
inline float plainCatmullRom(float a, float b, float c, float d, float t)
{
    return ((((d - a) * 0.5f + (b - c) * 1.5f) * t + (c * 2.0f + (a - b * 2.5f) - d * 0.5f)) * t + (c - a) * 0.5f) *
               t +
           b;
}

// Runs the reader and a hand-written loop in turn within each iteration, so that changes in clock
// speed or machine load affect both sums about equally. The figure that counts is their quotient,
// not the iteration time the library prints, which covers both.
void BM_SpigotPitchArrayVsPlainLoop128_targetRatioWithin1_3(benchmark::State& state)
{
    SampleFileSpigot& tap = benchTap();
    SpigotReader reader;
    reader.attach(&tap, 2, 0, 0, kUnityFrequency, 44100.0f);
    std::vector<float> pitch(128);
    for (int j = 0; j < 128; ++j)
        pitch[(size_t)j] = kUnityFrequency * (1.2f + 0.3f * std::sin(0.05f * (float)j));
    // Factor from a pitch in Hz to source frames per output frame. Taking it from the reader gives
    // the plain loop the same steps.
    const double ratio = reader.getRatio();
    const float* left = tap.wholeData[0];
    const float* right = tap.wholeData[1];
    float outL[128], outR[128], plainL[128], plainR[128];
    // Starting at 10.25 keeps the first read, left[i - 1], inside the array. At the upper end a
    // block adds at most about 192 frames to 90000, far below the 441000 available.
    double readerSeconds = 0.0, plainSeconds = 0.0, plainPosition = 10.25;
    for (auto _ : state) {
        if (reader.getPosition() > 90000.0)
            reader.setPosition(10.25);
        auto begin = std::chrono::steady_clock::now();
        reader.render(outL, outR, 128, 1, pitch.data(), 0.8f, 0.8f, 0);
        benchmark::DoNotOptimize(outL);
        readerSeconds += secondsSince(begin);

        // The plain loop: the same interpolation, speeds and gains, nothing else.
        if (plainPosition > 90000.0)
            plainPosition = 10.25;
        begin = std::chrono::steady_clock::now();
        double p = plainPosition;
        for (int j = 0; j < 128; ++j) {
            const double u = std::floor(p);
            const float t = (float)(p - u);
            const int32_t i = (int32_t)u;
            plainL[j] = 0.8f * plainCatmullRom(left[i - 1], left[i], left[i + 1], left[i + 2], t);
            plainR[j] = 0.8f * plainCatmullRom(right[i - 1], right[i], right[i + 1], right[i + 2], t);
            // The pitches here lie between about 471 and 785 Hz, so the limits of 10 and 20000
            // never change a value, but the loop still pays for the clamping.
            p += std::min(20000.0, std::max(10.0, (double)pitch[(size_t)j])) * ratio;
        }
        plainPosition = p;
        benchmark::DoNotOptimize(plainL);
        benchmark::DoNotOptimize(plainR);
        plainSeconds += secondsSince(begin);
    }
    state.counters["ratio"] = plainSeconds > 0.0 ? readerSeconds / plainSeconds : 0.0;
    state.counters["reader_ns"] = state.iterations() ? readerSeconds * 1e9 / (double)state.iterations() : 0.0;
    state.counters["plain_ns"] = state.iterations() ? plainSeconds * 1e9 / (double)state.iterations() : 0.0;
    state.SetLabel("target: ratio <= 1.3");
}
BENCHMARK(BM_SpigotPitchArrayVsPlainLoop128_targetRatioWithin1_3);

// 256 voices with their own speeds render 512 frames (four blocks) at 48 kHz;
// every `pitchedEvery`-th voice follows a pitch array with vibrato.
void runVoiceShare(benchmark::State& state, int pitchedEvery)
{
    std::vector<std::unique_ptr<SpigotReader>> readers;
    for (int i = 0; i < 256; ++i) {
        readers.emplace_back(new SpigotReader);
        readers.back()->attach(&benchTap(), 2, 0, 0, kUnityFrequency * (0.5f + 0.006f * (float)i), 48000.0f);
        // Start positions run from 10 to 258325, so the voices read from different parts of the
        // tap instead of sharing the same few cached frames.
        readers.back()->setPosition(10.0 + i * 1013.0);
    }
    std::vector<float> pitch(256 * 128);
    float mixL[128], mixR[128];
    double total = 0.0;
    int blockIndex = 0;
    for (auto _ : state) {
        double iteration = 0.0;
        // blockIndex goes on counting across iterations, so the vibrato phase continues from one
        // block to the next without a jump: frame 127 of block 0 is followed by 128.
        for (int block = 0; block < 4; ++block, ++blockIndex) {
            for (int v = 0; v < 256; ++v)
                for (int j = 0; j < 128; ++j)
                    pitch[(size_t)(v * 128 + j)] =
                        kUnityFrequency * (0.5f + 0.006f * (float)v) *
                        (1.0f + 0.02f * std::sin(0.001f * (float)(blockIndex * 128 + j) + (float)v));
            // The clock starts after the pitch arrays are filled, so the sine calls above are not
            // charged to the readers. Clearing the mix is inside the timed part and happens once
            // per block, since all 256 voices render into the same two arrays.
            auto begin = std::chrono::steady_clock::now();
            std::fill(mixL, mixL + 128, 0.0f);
            std::fill(mixR, mixR + 128, 0.0f);
            for (int v = 0; v < 256; ++v) {
                const bool pitched = v % pitchedEvery == 0;
                readers[(size_t)v]->render(mixL, mixR, 128, pitched ? 1 : 0, pitched ? &pitch[(size_t)v * 128] : nullptr,
                                           0.05f, 0.05f, 1);
            }
            benchmark::DoNotOptimize(mixL);
            iteration += secondsSince(begin);
        }
        total += iteration;
        // Reports the sum of the four block times; this needs UseManualTime in the registration to
        // have an effect.
        state.SetIterationTime(iteration);
    }
    // 512 frames at 48 kHz last 10.67 ms, so a mean of 1.6 ms per iteration gives a share of 0.15.
    const double span = 512.0 / 48000.0;
    state.counters["realTimeShare"] = state.iterations() ? total / ((double)state.iterations() * span) : 0.0;
}

void BM_Spigot256VoicesQuarterPitched512At48k_targetShareUnder0_15(benchmark::State& state)
{
    runVoiceShare(state, 4);
    state.SetLabel("target: realTimeShare < 0.15");
}
BENCHMARK(BM_Spigot256VoicesQuarterPitched512At48k_targetShareUnder0_15)->UseManualTime()->Iterations(400);

void BM_Spigot256VoicesAllPitched512At48k_targetShareUnder0_20(benchmark::State& state)
{
    runVoiceShare(state, 1);
    state.SetLabel("target: realTimeShare < 0.20");
}
BENCHMARK(BM_Spigot256VoicesAllPitched512At48k_targetShareUnder0_20)->UseManualTime()->Iterations(400);

void BM_Spigot256ReadersOneBlock_budgetShare(benchmark::State& state)
{
    std::vector<std::unique_ptr<SpigotReader>> readers;
    for (int i = 0; i < 256; ++i) {
        readers.emplace_back(new SpigotReader);
        readers.back()->attach(&benchTap(), 2, 0, 0, kUnityFrequency * (0.5f + 0.01f * (float)i), 44100.0f);
        // Spreads the readers over positions 10 to 24745, with speeds from 0.5 to 3.05 times
        // unity.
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
    // Mean time per block divided by the budget: 0.29 ms gives 0.1. The test avoids a division by
    // zero when no iteration ran.
    if (state.iterations() > 0)
        state.counters["budgetShare"] = total / ((double)state.iterations() * kBlockBudgetSeconds);
}
BENCHMARK(BM_Spigot256ReadersOneBlock_budgetShare)->UseManualTime();

// Shows that render does not wait for the tap's mutex. release is set after the timed loop, so a
// render that blocked on the mutex would hang the benchmark and not merely slow it down.
void BM_SpigotRenderWhileMutexHeld_targetMicroseconds(benchmark::State& state)
{
    SpigotReader reader;
    // Attached before the holder thread starts, so attaching cannot be held up by its lock.
    reader.attach(&benchTap(), 2, 0, 0, kUnityFrequency * 1.1f, 44100.0f);
    std::atomic<bool> held{false}, release{false};
    std::thread holder([&] {
        std::lock_guard<std::mutex> lock(benchTap().mutex);
        held = true;
        while (!release)
            std::this_thread::sleep_for(std::chrono::microseconds(50));
    });
    // Waits until the holder owns the mutex; otherwise the first renders could run with the mutex
    // still free.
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
    // The thread uses held and release by reference, so it must end before these locals go out of
    // scope.
    holder.join();
}
BENCHMARK(BM_SpigotRenderWhileMutexHeld_targetMicroseconds);

// 100 streamed taps of 5-second sox files, each with one reader attached: the
// time until every tap holds its whole file, per second of playback.
void BM_Spigot100TapsStreaming_targetLoadPerPlayBelow1(benchmark::State& state)
{
    ThreadPool::configureSubPool(0, 2, "General Purpose", 2);
    ThreadPool::configureSubPool(1, 2, "Streaming", 2);
    // mkdtemp replaces the X characters in place, so this has to be a writable array and not a
    // pointer to a literal.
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
    // Copying one synthesized master is cheaper than 100 sox runs and still gives each tap a file
    // of its own.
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
        // Opening the files is finished by now, so the measured time covers attaching the readers
        // and waiting for the streams.
        auto begin = std::chrono::steady_clock::now();
        for (auto& tap : taps) {
            readers.emplace_back(new SpigotReader);
            readers.back()->attach(tap.get(), 2, 0, 0, kUnityFrequency, 44100.0f);
        }
        // Waiting on the taps one after another still ends with the slowest: those that finished
        // meanwhile pass at once. A tap without a file is skipped. The 1 ms sleep adds little
        // error, about 0.0002 of the 5 seconds.
        for (auto& tap : taps) {
            while (tap->file && tap->file->stream.availableFrames.load() < tap->frameCount)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
        // The taps would all play side by side, so the time for all 100 is compared with the 5
        // seconds of one file: 1.5 s gives 0.3.
        worst = std::max(worst, elapsed / seconds);
        // Readers go first because they are attached to the taps that the next line destroys.
        readers.clear();
        taps.clear();
    }
    state.counters["loadPerPlay"] = worst;
    std::system(("rm -rf '" + folder + "'").c_str());
}
BENCHMARK(BM_Spigot100TapsStreaming_targetLoadPerPlayBelow1)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
