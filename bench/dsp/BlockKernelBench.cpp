// The dual filter kernel: one stereo 128-frame block with slots A and B in
// series, both running the same self-contained type, with the cutoff resting
// and with the cutoff gliding in 8-frame sub-blocks (16 coefficient updates
// per block). The label states the target.
#include "BenchBudget.h"
#include "BlockKernel.h"
#include "DenormalFlush.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

namespace {

// The types that embed no unit of another library.
const int kSelfContained[] = {1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15,
                              16, 17, 18, 23, 24, 26, 27, 28, 29, 30, 38, 39};

struct KernelBench {
    std::unique_ptr<BlockKernel> kernel = std::make_unique<BlockKernel>();
    BlockKernelParams params;
    float left[128], right[128];

    explicit KernelBench(int type) {
        resetParameters(params);
        params.typeA = params.typeB = type;
        params.slotBOn = 1;
        params.cutoff = 0.05f;
        params.resonance = 0.6f;
        params.spread = 0.6f;
        kernel->setSampleRate(44100.0f);
        kernel->process(params, 0);
        for (int i = 0; i < 128; ++i)
            left[i] = right[i] = 0.5f * std::sin(i * 0.19f);
    }
};

// The owners render under flush-to-zero, as every audio entry point does.
void BM_BlockKernelType(benchmark::State& state) {
    ScopedDenormalFlush flush;
    KernelBench b(static_cast<int>(state.range(0)));
    b.params.cutoff = 0.5f;
    b.kernel->process(b.params, 1);
    for (auto _ : state) {
        b.kernel->render(b.left, b.right, 128);
        benchmark::DoNotOptimize(b.left);
        benchmark::DoNotOptimize(b.right);
    }
    reportBudget(state, 5000.0);
}

// A cutoff target near 0 makes the sub-blocks 8 frames long; the target
// alternates, so every block glides all the way.
void BM_BlockKernelTypeGliding(benchmark::State& state) {
    ScopedDenormalFlush flush;
    KernelBench b(static_cast<int>(state.range(0)));
    bool up = true;
    for (auto _ : state) {
        b.params.cutoff = up ? 0.0f : 0.05f;
        b.params.changed = 1;
        up = !up;
        b.kernel->process(b.params, 0);
        b.kernel->render(b.left, b.right, 128);
        benchmark::DoNotOptimize(b.left);
        benchmark::DoNotOptimize(b.right);
    }
    reportBudget(state, 15000.0);
}

void selfContainedTypes(benchmark::internal::Benchmark* bench) {
    for (int type : kSelfContained)
        bench->Arg(type);
}

} // namespace

BENCHMARK(BM_BlockKernelType)->Apply(selfContainedTypes);
BENCHMARK(BM_BlockKernelTypeGliding)->Apply(selfContainedTypes);
