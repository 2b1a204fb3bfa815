// Every processor the factory builds (outside types are registered by their
// own library and are left out here), through its host as the units run it,
// with the host's denormal guard and flush-to-zero: one second of noise, then
// ten of silence. A decaying tail must not get slower than the signal: the
// time per second of silence stays within 1.5 x that of noise.
// The stereo tube limiter with 2x oversampling, 128 frames: target 3 % of the
// 2.9 ms block budget.
#include "../dsp/BenchBudget.h"
#include "DspProcessorHost.h"
#include "ProcessorFactory.h"
#include "StereoBlockBench.h"
#include "StereoTubeLimiterProcessor.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <vector>

namespace {

constexpr int kFrames = 128;
constexpr int kBlocksPerSecond = 44100 / kFrames;

double secondsOf(DspProcessorHost& host, float* const* out, const float* const* in, int blocks)
{
    const auto start = std::chrono::steady_clock::now();
    for (int b = 0; b < blocks; ++b)
        host.process(out, in, kFrames);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void denormalTail(benchmark::State& state)
{
    const int type = static_cast<int>(state.range(0));
    std::vector<float> noise[2], silence[2], output[2];
    uint32_t seed = 7;
    for (int c = 0; c < 2; ++c) {
        noise[c].resize(kFrames);
        silence[c].assign(kFrames, 0.0f);
        output[c].resize(kFrames);
    }
    float* out[2] = {output[0].data(), output[1].data()};
    const float* loud[2] = {noise[0].data(), noise[1].data()};
    const float* quiet[2] = {silence[0].data(), silence[1].data()};
    double noisePerSecond = 0.0, silencePerSecond = 0.0;
    for (auto _ : state) {
        DspProcessorHost host(createDspProcessor(type).release());
        host.setup(2, 2, 44100.0f);
        double loudTime = 0.0;
        for (int b = 0; b < kBlocksPerSecond; ++b) {
            for (int c = 0; c < 2; ++c)
                for (float& x : noise[c]) {
                    seed = seed * 1664525u + 1013904223u;
                    x = static_cast<float>(seed >> 8) / 16777216.0f - 0.5f;
                }
            loudTime += secondsOf(host, out, loud, 1);
        }
        const double quietTime = secondsOf(host, out, quiet, 10 * kBlocksPerSecond);
        noisePerSecond = loudTime;
        silencePerSecond = quietTime / 10.0;
        benchmark::DoNotOptimize(output[0][0]);
    }
    state.counters["noise_ms_per_s"] = noisePerSecond * 1e3;
    state.counters["silence_ms_per_s"] = silencePerSecond * 1e3;
    state.counters["silence_vs_noise"] = silencePerSecond / noisePerSecond;
    state.SetLabel("target silence_vs_noise <= 1.5");
}

void builtTypes(benchmark::internal::Benchmark* b)
{
    for (int type = 0; type < 58; ++type)
        if (createDspProcessor(type))
            b->Arg(type);
}

void limiterOversampled(benchmark::State& state)
{
    StereoTubeLimiterProcessor p;
    p.setValue(StereoTubeLimiterProcessor::kOversampling, 0, 1.0f);
    p.setValue(StereoTubeLimiterProcessor::kLatVert, 0, static_cast<float>(state.range(0)));
    p.setup(2, 2, 44100.0f);
    p.reset();
    processStereoBlocks(state, p);
    reportBudget(state, kBlockBudgetSeconds * 1e9 * 0.03);
}

} // namespace

BENCHMARK(denormalTail)->Apply(builtTypes)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(limiterOversampled)->Arg(0)->Arg(1);
