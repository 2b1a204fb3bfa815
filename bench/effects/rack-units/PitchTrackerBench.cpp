// The pitch tracker on one 32-sample block (an estimate and an update call
// alternate, so the figure is the mean of the two). Target 5 us.
#include "PitchTracker.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace {

void BM_PitchTrackerBlock(benchmark::State& state) {
    PitchTracker tracker;
    tracker.setup(4, 44100.0f, 40.0f, 0.3f);
    std::vector<float> x(32 * 1024);
    for (size_t i = 0; i < x.size(); ++i)
        x[i] = 0.5f * std::sin(2.0f * 3.14159265f * 220.0f * static_cast<float>(i) / 44100.0f);
    size_t at = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(tracker.process(x.data() + at));
        at = (at + 32) % x.size();
    }
    state.SetLabel("target 5 us");
}
BENCHMARK(BM_PitchTrackerBlock)->Unit(benchmark::kMicrosecond);

} // namespace
