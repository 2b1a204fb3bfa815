// The modulation processors, stereo, 128 frames (four 32-sample blocks) at
// 44.1 kHz per iteration. Target: 1 % of the 2.9 ms block budget each (2 % for
// a phaser model with its level follower).
#include "../dsp/BenchBudget.h"
#include "AnalogPhaserProcessor.h"
#include "AutoWahProcessor.h"
#include "ChorusProcessor.h"
#include "DelayVoiceProcessor.h"
#include "EnsembleProcessor.h"
#include "FilteredChorusProcessor.h"
#include "StereoBlockBench.h"
#include "TwoBandEqProcessor.h"
#include "VibratoProcessor.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace {

template <typename P, typename... Args>
void runProcessor(benchmark::State& state, double budgetShare, Args... args)
{
    auto p = std::make_unique<P>(args...);
    p->setup(2, 2, 44100.0f);
    p->reset();
    ProcessorInfo info;
    p->describe(info);
    for (int k = 0; k < info.paramCount; ++k)
        p->setNormalized(k, 0, 0.5f);
    processStereoBlocks(state, *p);
    reportBudget(state, kBlockBudgetSeconds * 1e9 * budgetShare);
}

} // namespace

// 1 % of the budget each.
template <typename P>
void onePercent(benchmark::State& state)
{
    runProcessor<P>(state, 0.01);
}

BENCHMARK_TEMPLATE(onePercent, FlangerProcessor);
BENCHMARK_TEMPLATE(onePercent, FeedbackChorusProcessor);
BENCHMARK_TEMPLATE(onePercent, StereoChorusProcessor);
BENCHMARK_TEMPLATE(onePercent, ChorusProcessor);
BENCHMARK_TEMPLATE(onePercent, FilteredChorusProcessor);
BENCHMARK_TEMPLATE(onePercent, EnsembleProcessor);

// The phasers run their level follower: 2 % each.
void phaser(benchmark::State& state) { runProcessor<AnalogPhaserProcessor>(state, 0.02, int(state.range(0))); }
BENCHMARK(phaser)->DenseRange(1, 3)->ArgName("model");

BENCHMARK_TEMPLATE(onePercent, DelayVibratoProcessor);
BENCHMARK_TEMPLATE(onePercent, PhaseVibratoProcessor);
BENCHMARK_TEMPLATE(onePercent, TwoBandEqProcessor);
BENCHMARK_TEMPLATE(onePercent, AutoWahProcessor);
