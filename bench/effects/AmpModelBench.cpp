// The valve amplifier voicings and the preamp, stereo, 128 frames (four
// 32-sample blocks) per iteration at 44.1 kHz, where the triode stages run at
// twice the rate. Targets: 4 % of the 2.9 ms block budget for an amplifier
// voicing, 3 % for the preamp. The allocation check lives in the tests.
#include "../dsp/BenchBudget.h"
#include "AmpModelProcessor.h"
#include "PreampModelProcessor.h"
#include "StereoBlockBench.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace {

void run(benchmark::State& state, DspProcessor& p, double budgetShare)
{
    p.setup(2, 2, 44100.0f);
    p.reset();
    processStereoBlocks(state, p);
    reportBudget(state, kBlockBudgetSeconds * 1e9 * budgetShare);
}

void ampVoicing(benchmark::State& state)
{
    auto p = createAmpModelProcessor(static_cast<int>(state.range(0)));
    run(state, *p, 0.04);
}

void preamp(benchmark::State& state)
{
    auto p = std::make_unique<PreampModelProcessor>();
    run(state, *p, 0.03);
}

} // namespace

BENCHMARK(ampVoicing)->DenseRange(30, 37);
BENCHMARK(preamp);
