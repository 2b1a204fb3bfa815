// The flanger, RER-Idaraz and Power Filter, stereo, 128 frames at 44.1 kHz:
// Flanger with two and with four taps and RER-Idaraz with 23 stages each
// target 1.5 % of the 2.9 ms block budget, Power Filter (both LFOs on) 1 %.
// The allocation checks live in the tests.
#include "ModulationBench.h"
#include "RackUnitRegistry.h"

namespace {

void runUnit(benchmark::State& state, int type, const float (*settings)[2], double share)
{
    registerRackUnits();
    runModulationUnit(state, type, settings, share);
}

const float kTwoTaps[][2] = {{11, 0.0f}, {-1, 0}};
const float kFourTaps[][2] = {{11, 0.02f}, {-1, 0}};
const float kMostStages[][2] = {{4, 1.0f}, {8, 0.5f}, {-1, 0}};
const float kSweptFilter[][2] = {{8, 0.5f}, {11, 0.5f}, {-1, 0}};

void flangerTwoTaps(benchmark::State& state) { runUnit(state, 24, kTwoTaps, 0.015); }
void flangerFourTaps(benchmark::State& state) { runUnit(state, 24, kFourTaps, 0.015); }
void rerIdaraz23Stages(benchmark::State& state) { runUnit(state, 21, kMostStages, 0.015); }
void powerFilter(benchmark::State& state) { runUnit(state, 14, kSweptFilter, 0.01); }

} // namespace

BENCHMARK(flangerTwoTaps);
BENCHMARK(flangerFourTaps);
BENCHMARK(rerIdaraz23Stages);
BENCHMARK(powerFilter);
