// Re-timing a four-bar, 64-step sequence with a warm pool of spares.
#include "SliceSequence.h"
#include "SliceSequencePool.h"
#include "TimeSignatureChoice.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

// Times one change of time signature on a prepared sequence. Pool, source and working copy are set
// up first; each pass then restores the copy from the source with the clock stopped, since retime
// alters it in place.
void BM_Retime4Bars64Steps_target_under_50us(benchmark::State& state)
{
    SliceSequencePool::instance().fill(4);
    std::vector<int> begins, ends, slices;
    for (int i = 0; i < 64; ++i) {
        begins.push_back(i * 120);
        ends.push_back(i * 120 + 110);
        slices.push_back(i % 16);
    }
    // One begin more than there are steps: 64 steps of 120 end at 7,680, which is also 4 bars of 4
    // beats at 480.
    begins.push_back(7680);
    const SliceSequence source(false, begins.data(), ends.data(), slices.data(), 64, 120.0f, 480, 4, 4, nullptr,
                               nullptr);
    SliceSequence work(source);
    work.steps.reserve(512);
    TimeSignatureChoice choice(11, 3);  // 9/8 D: nine eighths per bar
    for (auto _ : state) {
        state.PauseTiming();
        work.assign(&source);
        state.ResumeTiming();
        benchmark::DoNotOptimize(work.retime(&choice));
    }
    state.SetLabel("target 50 us (1.7 % of a 2.9 ms block)");
}
BENCHMARK(BM_Retime4Bars64Steps_target_under_50us);

} // namespace
