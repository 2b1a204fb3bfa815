// One channel, one 32-sample block per iteration. Each benchmark's label and
// its target_ns counter state its target time per block.
#include "BenchBudget.h"
#include "DelayLine.h"
#include "EnvelopeFollower.h"
#include "EnvelopeGainClipper.h"
#include "Oversampler.h"
#include "SignalBlock.h"

#include <benchmark/benchmark.h>

#include <cmath>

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
        Upsampler2x::process(os.up1, os.upScratch, in.data, 32);
        Upsampler2xLight::process(os.up2, high, os.upScratch, 64);
        os.downsample64(out.data, high);
        benchmark::DoNotOptimize(out.data);
    }
    reportBudget(state, 500.0);
}
BENCHMARK(BM_Oversampler4xUpDown);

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
    reportBudget(state, 300.0);
}
BENCHMARK(BM_EnvelopeGainClipper);

} // namespace
