// One channel, one 32-sample block per iteration. Each benchmark's label and
// its target_ns counter state its target time per block.
#include "BenchBudget.h"
#include "DelayLine.h"
#include "EnvelopeFollower.h"
#include "EnvelopeGainClipper.h"
#include "Oversampler.h"
#include "Resampler.h"
#include "SignalBlock.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <vector>

namespace {

void primitivesFillInput(SignalBlock& b)
{
    for (int i = 0; i < 32; ++i)
        b.data[i] = 0.5f * std::sin(0.2f * static_cast<float>(i));
}

void BM_Oversampler4xUpDown(benchmark::State& state)
{
    Oversampler os;
    os.factor = 4;
    os.reset();
    SignalBlock in, out;
    primitivesFillInput(in);
    alignas(16) float high[128];
    for (auto _ : state) {
        os.upsample4x(high, in.data);
        os.downsample64(out.data, high);
        benchmark::DoNotOptimize(out.data);
    }
    reportBudget(state, 500.0);
}
BENCHMARK(BM_Oversampler4xUpDown);

// What the 4x round trip cannot go below. Each all-pass section carries its
// state from one sample to the next through three dependent operations
// (y = a x + s, then a y, then s = x - a y). The sections of a chain, the two
// chains of a filter and the two filters of a direction (run interleaved)
// overlap, so a block costs the recursion of the section that steps most
// often: the second upsampler and the first downsampler step 64 times each,
// 128 steps in all. This runs exactly that recursion and nothing else; the
// order of operations is what the filters specify (no contraction).
void BM_Oversampler4xRecursionFloor(benchmark::State& state)
{
    SignalBlock in, out;
    primitivesFillInput(in);
    const float a = 0.48801798f;
    float s = 0.0f;
    for (auto _ : state) {
        for (int i = 0; i < 128; ++i) {
            const float x = in.data[i & 31];
            const float y = a * x + s;
            s = x - a * y;
            out.data[i & 31] = y;
        }
        benchmark::DoNotOptimize(out.data);
        benchmark::DoNotOptimize(s);
    }
    state.SetLabel("floor of BM_Oversampler4xUpDown");
}
BENCHMARK(BM_Oversampler4xRecursionFloor);

void BM_DelayLineComb(benchmark::State& state)
{
    DelayLine line(4096);
    line.setDelay(1500);
    line.feedback = 0.7f;
    line.clear();
    SignalBlock in, out;
    primitivesFillInput(in);
    for (auto _ : state) {
        line.processComb(out.data, in.data);
        benchmark::DoNotOptimize(out.data);
    }
    reportBudget(state, 50.0);
}
BENCHMARK(BM_DelayLineComb);

// The comb beside the same recurrence over two plain contiguous runs (its
// best case): "ratio" states what the ring handling still costs (target 1.3).
void BM_DelayLineCombVsContiguousRuns(benchmark::State& state)
{
    DelayLine line(4096);
    line.setDelay(1500);
    line.feedback = 0.7f;
    line.clear();
    std::vector<float> ring(4096, 0.0f);
    int32_t r = 0, w = 1500;
    SignalBlock in, out, plainOut;
    primitivesFillInput(in);
    double comb = 0.0, plain = 0.0;
    for (auto _ : state) {
        auto begin = std::chrono::steady_clock::now();
        line.processComb(out.data, in.data);
        benchmark::DoNotOptimize(out.data);
        comb += std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
        begin = std::chrono::steady_clock::now();
        const int32_t first = std::min(32, 4096 - std::max(r, w));
        float* rp = ring.data() + r;
        float* wp = ring.data() + w;
        for (int i = 0; i < first; ++i) {
            const float y = rp[i];
            plainOut.data[i] = y;
            wp[i] = y * 0.7f + in.data[i];
        }
        for (int i = first; i < 32; ++i) {
            const float y = ring[(size_t)((r + i) & 4095)];
            plainOut.data[i] = y;
            ring[(size_t)((w + i) & 4095)] = y * 0.7f + in.data[i];
        }
        r = (r + 32) & 4095;
        w = (w + 32) & 4095;
        benchmark::DoNotOptimize(plainOut.data);
        plain += std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    }
    state.counters["ratio"] = plain > 0.0 ? comb / plain : 0.0;
    state.SetLabel("target: ratio <= 1.3");
}
BENCHMARK(BM_DelayLineCombVsContiguousRuns);

// The linear band (step 1.1) over one 32-sample block.
void BM_ResamplerLinearBand(benchmark::State& state)
{
    Resampler rs;
    rs.step = 1.1f;
    alignas(16) float in[4 + 40 + 3], out[32];
    for (int i = 0; i < 47; ++i)
        in[i] = 0.5f * std::sin(0.3f * static_cast<float>(i));
    for (auto _ : state) {
        rs.process(out, in, 32);
        benchmark::DoNotOptimize(out);
        benchmark::ClobberMemory();
    }
    reportBudget(state, 60.0);
}
BENCHMARK(BM_ResamplerLinearBand);

void BM_ModulatedDelayLine(benchmark::State& state)
{
    ModulatedDelayLine line(4096);
    line.modulatedDelay = 25 * 4096;
    line.feedback = 0.5f;
    line.clear();
    SignalBlock in, out;
    primitivesFillInput(in);
    float delay = 25.0f;
    for (auto _ : state) {
        delay = delay > 400.0f ? 25.0f : delay + 3.3f;
        line.process(out.data, in.data, delay);
        benchmark::DoNotOptimize(out.data);
    }
    reportBudget(state, 150.0);
}
BENCHMARK(BM_ModulatedDelayLine);

void BM_EnvelopeFollower(benchmark::State& state)
{
    EnvelopeFollower follower;
    SignalBlock in;
    primitivesFillInput(in);
    for (auto _ : state) {
        follower.processBlock(in.data);
        benchmark::DoNotOptimize(follower.output);
    }
    reportBudget(state, 60.0);
}
BENCHMARK(BM_EnvelopeFollower);

// Each sample's gain is exp(-12 e^3) of the envelope that the previous
// sample's output moved. While the envelope rises, every sample waits for the
// one before through three multiplies, the exponential, the gain, the
// difference and the envelope step: a recursion that no reordering can
// shorten without changing the results. The 32 exponentials alone take about
// 115 ns; the chain puts one block near 500 ns on a 2.1 GHz machine.
void BM_EnvelopeGainClipper(benchmark::State& state)
{
    EnvelopeGainClipper clipper;
    clipper.inputGain = 2.0f;
    clipper.outputGain = 0.5f;
    clipper.reset();
    SignalBlock in, block;
    primitivesFillInput(in);
    for (auto _ : state) {
        blockCopy(block, in);
        clipper.process(block.data, 1.5f);
        benchmark::DoNotOptimize(block.data);
    }
    reportBudget(state, 550.0);
}
BENCHMARK(BM_EnvelopeGainClipper);

} // namespace
