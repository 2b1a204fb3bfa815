// The impulse convolver in stereo with an 8192-sample impulse, one 128-frame
// block (four 32-sample calls) per iteration. Targets: 3 % of the 2.9 ms
// block budget at 44.1 kHz, 5 % at 96 kHz (half-rate convolution).
#include "../dsp/BenchBudget.h"
#include "ImpulseConvolver.h"
#include "SignalBlock.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

static void BM_ImpulseConvolverStereo8192(benchmark::State& state)
{
    const float rate = float(state.range(0));
    auto convolver = std::make_unique<ImpulseConvolver>();
    convolver->setup(2, 2, rate);
    std::mt19937 generator(3);
    std::uniform_real_distribution<float> uniform(-1.0f, 1.0f);
    std::vector<float> frames(2 * 8192);
    for (size_t i = 0; i < frames.size(); ++i)
        frames[i] = uniform(generator) * float(std::exp(-6.0 * double(i / 2) / 8192.0));
    convolver->loadImpulse(0, frames.data(), 8192);
    SignalBlock in[2], out[2];
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 32; ++i)
            in[c].data[i] = uniform(generator);
    for (auto _ : state) {
        for (int call = 0; call < 4; ++call)
            convolver->process(out, in, 0);
        benchmark::DoNotOptimize(out[0].data[0]);
    }
    reportBudget(state, (rate > 48000.0f ? 0.05 : 0.03) * kBlockBudgetSeconds * 1e9);
}
BENCHMARK(BM_ImpulseConvolverStereo8192)->Arg(44100)->Arg(96000);
