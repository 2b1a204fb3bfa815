// Each pedal circuit, stereo, 128 frames (four 32-sample blocks) per iteration.
// At 44.1 kHz (clipper oversampled) the target is 2 % of the 2.9 ms block
// budget; at 96 kHz the figure is only printed. The allocation check of the
// block lives in the tests.
#include "../dsp/BenchBudget.h"
#include "StereoBlockBench.h"
#include "PedalCircuitProcessor.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace {

void pedal(benchmark::State& state, float rate)
{
    auto p = std::make_unique<PedalCircuitProcessor>(static_cast<int>(state.range(0)));
    p->setup(2, 2, rate);
    p->reset();
    for (int k = 0; k < PedalCircuitProcessor::kControlCount; ++k)
        p->setNormalized(k, 0, 0.5f);
    p->setNormalized(3, 0, 1.0f); // the octave stage where there is one
    processStereoBlocks(state, *p);
}

void pedalAt44k(benchmark::State& state)
{
    pedal(state, 44100.0f);
    reportBudget(state, kBlockBudgetSeconds * 1e9 * 0.02);
}

// Printed only: 128 frames at 96 kHz are a shorter block than the 44.1 kHz
// budget assumes.
void pedalAt96k(benchmark::State& state) { pedal(state, 96000.0f); }

void variants(benchmark::internal::Benchmark* b)
{
    for (int v : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 13})
        b->Arg(v);
}

} // namespace

BENCHMARK(pedalAt44k)->Apply(variants);
BENCHMARK(pedalAt96k)->Apply(variants);
