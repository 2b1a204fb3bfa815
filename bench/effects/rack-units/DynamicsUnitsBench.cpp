// Each dynamics unit, stereo, 128 frames at 44.1 kHz with its first program:
// target 0.5 % of the 2.9 ms block budget. The allocation checks live in the
// tests.
#include "EffectsRack.h"
#include "RackUnitBench.h"
#include "RackUnitRegistry.h"

#include <memory>

namespace {

void dynamicsUnit(benchmark::State& state)
{
    registerRackUnits();
    std::unique_ptr<EffectUnit> unit(EffectsRack::createUnit(static_cast<int>(state.range(0))));
    processStereoBlocks(state, *unit, 0.005);
}

} // namespace

BENCHMARK(dynamicsUnit)->DenseRange(1, 5);
