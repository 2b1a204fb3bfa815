// EZ-Phaser and Chorus Echo, stereo, 128 frames at 44.1 kHz at the type
// table's defaults: each targets 1.5 % of the 2.9 ms block budget. The
// allocation checks live in the tests.
#include "../rack-units/ModulationBench.h"
#include "ModelUnits.h"

namespace {

void ezPhaser(benchmark::State& state)
{
    registerModelUnits();
    runModulationUnit(state, 22, nullptr, 0.015);
}

void chorusEcho(benchmark::State& state)
{
    registerModelUnits();
    runModulationUnit(state, 25, nullptr, 0.015);
}

} // namespace

BENCHMARK(ezPhaser);
BENCHMARK(chorusEcho);
