#pragma once
// The timed loop of the processor benchmarks: a processor that is already set
// up processes the seeded bench noise in stereo, 128 frames (four 32-sample
// blocks) per iteration.
#include "BenchSignals.h"
#include "DspProcessor.h"

#include <benchmark/benchmark.h>

inline void processStereoBlocks(benchmark::State& state, DspProcessor& p)
{
    SignalBlock out[2], in[2];
    fillBenchNoise(in, 2);
    for (auto _ : state) {
        for (int block = 0; block < 4; ++block) {
            p.process(out, in, 0);
            benchmark::DoNotOptimize(out[0].data[0]);
        }
    }
}
