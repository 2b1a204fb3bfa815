// The modulation and filter units, stereo, 128 frames at 44.1 kHz: Flanger
// with two and with four taps, EZ-Phaser, Chorus Echo and RER-Idaraz with 23
// stages each target 1.5 % of the 2.9 ms block budget, Power Filter 1 %. The
// allocation checks live in the tests.
#include "../../dsp/BenchBudget.h"
#include "EffectUnit.h"
#include "EffectsRack.h"
#include "RackUnitRegistry.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

namespace {

// Places set after the first program: (index, value) pairs ending at -1.
void runUnit(benchmark::State& state, int type, const float (*settings)[2], double share)
{
    registerRackUnits();
    std::unique_ptr<EffectUnit> unit(EffectsRack::createUnit(type));
    unit->setSampleRate(44100.0f);
    unit->reset();
    for (int i = 0; i < unit->numParams; ++i)
        unit->setParameter(i, EffectsRack::getDefaultValue(type, i));
    for (; settings && (*settings)[0] >= 0.0f; ++settings)
        unit->setParameter(static_cast<int>((*settings)[0]), (*settings)[1]);
    std::vector<float> left(128), right(128), source(128);
    for (int i = 0; i < 128; ++i)
        source[i] = 0.5f * std::sin(0.07f * i);
    float* channels[2] = {left.data(), right.data()};
    for (auto _ : state) {
        left = source;
        right = source;
        unit->processChannels(channels, channels, 128);
        benchmark::DoNotOptimize(left[0]);
    }
    reportBudget(state, kBlockBudgetSeconds * 1e9 * share);
}

const float kTwoTaps[][2] = {{11, 0.0f}, {-1, 0}};
const float kFourTaps[][2] = {{11, 0.02f}, {-1, 0}};
const float kMostStages[][2] = {{4, 1.0f}, {8, 0.5f}, {-1, 0}};
const float kSweptFilter[][2] = {{8, 0.5f}, {11, 0.5f}, {-1, 0}};

void flangerTwoTaps(benchmark::State& state) { runUnit(state, 24, kTwoTaps, 0.015); }
void flangerFourTaps(benchmark::State& state) { runUnit(state, 24, kFourTaps, 0.015); }
void ezPhaser(benchmark::State& state) { runUnit(state, 22, nullptr, 0.015); }
void chorusEcho(benchmark::State& state) { runUnit(state, 25, nullptr, 0.015); }
void rerIdaraz23Stages(benchmark::State& state) { runUnit(state, 21, kMostStages, 0.015); }
void powerFilter(benchmark::State& state) { runUnit(state, 14, kSweptFilter, 0.01); }

} // namespace

BENCHMARK(flangerTwoTaps);
BENCHMARK(flangerFourTaps);
BENCHMARK(ezPhaser);
BENCHMARK(chorusEcho);
BENCHMARK(rerIdaraz23Stages);
BENCHMARK(powerFilter);
