// Stereo, 128 frames at 44.1 kHz: Rerar Ivovozuzer's curve distortion with
// "Quality" high (target 3 % of the 2.9 ms block budget) and normal (0.5 %),
// Valve Radio and Imager (0.3 % each). Building the 22 factory curves: target
// 100 ms. The allocation checks live in the tests.
#include "CurveDistortion.h"
#include "EffectsRack.h"
#include "FlameDistortion.h"
#include "RackUnitBench.h"
#include "RackUnitRegistry.h"

#include <memory>

namespace {

std::unique_ptr<EffectUnit> unitOf(int type)
{
    registerRackUnits();
    std::unique_ptr<EffectUnit> unit(EffectsRack::createUnit(type));
    unit->reset();
    return unit;
}

void curveDistortion(benchmark::State& state)
{
    const bool high = state.range(0) != 0;
    auto unit = unitOf(17);
    for (int i = 0; i < 8; ++i)
        unit->setParameter(i, 0.6f);
    static_cast<FlameDistortion*>(unit.get())->setProgramQuality(high ? 1.0f : 0.0f);
    processStereoBlocks(state, *unit, high ? 0.03 : 0.005);
}

void valveRadio(benchmark::State& state)
{
    auto unit = unitOf(16);
    static_cast<RackUnit*>(unit.get())->setProgram(6);  // drive and gate on
    processStereoBlocks(state, *unit, 0.003);
}

void imager(benchmark::State& state)
{
    auto unit = unitOf(6);
    static_cast<RackUnit*>(unit.get())->setProgram(3);  // width and synchronised panning
    processStereoBlocks(state, *unit, 0.003);
}

void buildTwentyTwoCurves(benchmark::State& state)
{
    buildFactoryShapeCurves();
    for (auto _ : state) {
        for (int c = 0; c < kFactoryShapeCount; ++c) {
            const ShapeCurve& factory = factoryShapeCurve(c);
            float points[ShapeCurve::kMaxPoints][2];
            for (int i = 0; i < factory.pointCount(); ++i) {
                points[i][0] = factory.pointX(i);
                points[i][1] = factory.pointY(i);
            }
            ShapeCurve curve;
            curve.setPoints(points, factory.pointCount());
            curve.build();
            benchmark::DoNotOptimize(curve.tableValue(512));
        }
    }
    state.SetLabel("target 100 ms");
}

} // namespace

BENCHMARK(curveDistortion)->Arg(1)->Arg(0);
BENCHMARK(valveRadio);
BENCHMARK(imager);
BENCHMARK(buildTwentyTwoCurves)->Unit(benchmark::kMillisecond);
