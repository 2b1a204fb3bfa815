// Graphic 12-Band EQ, stereo, 128 frames at 44.1 kHz with every band active:
// target 0.7 % of the 2.9 ms block budget. A full redesign of all twelve
// bands (one parameter change) is printed without a target. The allocation
// checks live in the tests.
#include "EffectsRack.h"
#include "EqUnits.h"
#include "RackUnitBench.h"
#include "RackUnitRegistry.h"

#include <memory>

namespace {

std::unique_ptr<GraphicEq12Band> activeTwelveBands()
{
    registerRackUnits();
    std::unique_ptr<GraphicEq12Band> unit(static_cast<GraphicEq12Band*>(EffectsRack::createUnit(10)));
    for (int i = 0; i < 12; ++i)
        unit->setParameter(i, i % 2 ? 0.3f : 0.8f);
    unit->setParameter(12, 0.6f);
    return unit;
}

void graphic12BandBlock(benchmark::State& state)
{
    auto unit = activeTwelveBands();
    processStereoBlocks(state, *unit, 0.007);
}

void graphic12BandRedesign(benchmark::State& state)
{
    auto unit = activeTwelveBands();
    float q = 0.0f;
    for (auto _ : state) {
        q = q > 0.9f ? 0.0f : q + 0.01f;
        unit->setParameter(12, q);  // every band is redesigned and published
        benchmark::DoNotOptimize(unit->bank().designed(5).nb0);
    }
}

} // namespace

BENCHMARK(graphic12BandBlock);
BENCHMARK(graphic12BandRedesign);
