// The echo and reverb units, stereo, 128 frames at 44.1 kHz: the tape-loop
// echo, Radio Delay, Spring Verb and EZ-Verb target 1 % of the 2.9 ms block
// budget, ZED-Urid with 128 taps 5 % (asleep: near 0). Radio Delay's
// construction (two 1,920,000-sample lines) is printed; a reset on the audio
// thread of the tape echo and Radio Delay targets 5 % of a block, and the
// ZED-Urid reset (every parameter applied, the layout drawn) is shown with
// the blocks that then clear its network. The
// allocation checks live in the tests.
#include "../../dsp/BenchBudget.h"
#include "EffectUnit.h"
#include "EffectsRack.h"
#include "ProVerb.h"
#include "RackUnitRegistry.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

namespace {

std::unique_ptr<EffectUnit> prepared(int type)
{
    registerRackUnits();
    std::unique_ptr<EffectUnit> unit(EffectsRack::createUnit(type));
    unit->setSampleRate(44100.0f);
    unit->reset();
    return unit;
}

struct Block {
    std::vector<float> left = std::vector<float>(128), right = std::vector<float>(128), source;
    float* channels[2];
    explicit Block(float amplitude) : source(128)
    {
        for (int i = 0; i < 128; ++i)
            source[i] = amplitude * std::sin(0.07f * i);
        channels[0] = left.data();
        channels[1] = right.data();
    }
    void run(EffectUnit& unit)
    {
        left = source;
        right = source;
        unit.processChannels(channels, channels, 128);
    }
};

void unitBlock(benchmark::State& state)
{
    auto unit = prepared(static_cast<int>(state.range(0)));
    Block block(0.5f);
    for (int i = 0; i < 200; ++i)
        block.run(*unit);
    for (auto _ : state) {
        block.run(*unit);
        benchmark::DoNotOptimize(block.left[0]);
    }
    reportBudget(state, kBlockBudgetSeconds * 1e9 * 0.01);
}

// ZED-Urid with 128 taps and its largest rooms, awake (range 0) or asleep
// after its tail in silence (range 1).
void zedUridBlock(benchmark::State& state)
{
    auto unit = prepared(32);
    unit->setParameter(4, 1.0f);
    unit->setParameter(1, 1.0f);
    unit->setParameter(2, 0.3f);
    unit->reset();
    const bool asleep = state.range(0) == 1;
    Block block(asleep ? 0.0f : 0.5f);
    for (int i = 0; i < (asleep ? 2000 : 200); ++i)
        block.run(*unit);
    for (auto _ : state) {
        block.run(*unit);
        benchmark::DoNotOptimize(block.left[0]);
    }
    reportBudget(state, kBlockBudgetSeconds * 1e9 * (asleep ? 0.001 : 0.05));
}

void radioDelayConstruction(benchmark::State& state)
{
    registerRackUnits();
    for (auto _ : state) {
        std::unique_ptr<EffectUnit> unit(EffectsRack::createUnit(30));
        benchmark::DoNotOptimize(unit.get());
    }
}

// A reset as the audio thread makes it, after audio has run.
void resetOnAudioThread(benchmark::State& state)
{
    auto unit = prepared(static_cast<int>(state.range(0)));
    Block block(0.5f);
    for (auto _ : state) {
        state.PauseTiming();
        block.run(*unit);
        state.ResumeTiming();
        unit->reset();
        benchmark::ClobberMemory();
    }
    reportBudget(state, kBlockBudgetSeconds * 1e9 * 0.05);
}

// One block right after a ZED-Urid reset with 128 taps in 192 ms rooms: the
// network clears a portion per 64-frame chunk while the unit stays silent.
void zedUridBlockWhileClearing(benchmark::State& state)
{
    auto unit = prepared(32);
    unit->setParameter(4, 1.0f);
    unit->setParameter(1, 1.0f);
    unit->reset();
    Block block(0.5f);
    for (auto _ : state) {
        state.PauseTiming();
        unit->reset();
        state.ResumeTiming();
        block.run(*unit);
        benchmark::DoNotOptimize(block.left[0]);
    }
    reportBudget(state, kBlockBudgetSeconds * 1e9 * 0.05);
}

} // namespace

BENCHMARK(unitBlock)->Arg(29)->Arg(30)->Arg(31)->Arg(33);
BENCHMARK(zedUridBlock)->Arg(0)->Arg(1);
BENCHMARK(radioDelayConstruction)->Unit(benchmark::kMillisecond);
BENCHMARK(resetOnAudioThread)->Arg(29)->Arg(30)->Arg(31)->Arg(32)->Arg(33);
BENCHMARK(zedUridBlockWhileClearing);
