// The measure the layered part's voice benchmarks share: the notes started
// (one block to start them), then 128-frame blocks at 44.1 kHz, each block's
// time as a share of its own length ("budget_share"; in the thread's
// processor time, which a loaded machine does not stretch,
// "cpu_budget_share"), with the allocations counted while it renders.
#pragma once

#include "../../tests/master/LayeredTestPart.h"
#include "CountingAllocator.h"
#include "RhLayeredSynth.h"
#include "ValueConversions.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <ctime>
#include <utility>
#include <vector>

namespace layer_voice_bench {

using Places = std::vector<std::pair<int, float>>;

// The places on each of the layers as the host sets them, delivered at once.
inline void setPlaces(LayeredTestPart& part, const std::vector<int>& layers, const Places& places)
{
    for (int l : layers)
        for (const auto& [place, value] : places) {
            const int index = RhLayeredSynth::layerParameter(l, place);
            part.setValue(index, value);
            part.applyParameterChange(index, value);
        }
    part.flushParameterChanges();
}

// Both layers play a sine through their oscillators with their amplitude
// envelopes on, then the places.
inline void setUpSineLayers(LayeredTestPart& part, const Places& places)
{
    constexpr int kSineStep = 1;
    constexpr int kAmpEnvelopeOnPlace = 196;
    Places all{{RhLayeredSynth::kTypePlace, indexToParameterValue(kSineStep)}, {kAmpEnvelopeOnPlace, 1.0f}};
    all.insert(all.end(), places.begin(), places.end());
    setPlaces(part, {0, 1}, all);
}

inline double threadSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
}

// One note is A4; more are struck upwards from key 30.
inline void renderBlocks(benchmark::State& state, LayeredTestPart& part, int notes = 1)
{
    for (int i = 0; i < notes; ++i)
        part.send(0x90, notes == 1 ? 69 : 30 + i, 100);
    part.renderBlock();
    const long before = benchAllocations.load();
    const auto start = std::chrono::steady_clock::now();
    const double cpuStart = threadSeconds();
    for (auto _ : state)
        part.renderBlock();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double cpuSeconds = threadSeconds() - cpuStart;
    const long made = benchAllocations.load() - before;
    const double block = 128.0 / 44100.0;
    const double iterations = static_cast<double>(state.iterations());
    state.counters["allocations"] = static_cast<double>(made);
    state.counters["voices"] = part.activeCount();
    state.counters["budget_share"] = iterations > 0 ? seconds / iterations / block : 0.0;
    state.counters["cpu_budget_share"] = iterations > 0 ? cpuSeconds / iterations / block : 0.0;
    if (made != 0)
        state.SkipWithError("the voices allocated while rendering");
}

} // namespace layer_voice_bench
