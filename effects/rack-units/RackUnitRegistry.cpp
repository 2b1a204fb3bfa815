#include "RackUnitRegistry.h"

#include "DynamicsUnits.h"
#include "EffectsRack.h"
#include "EqUnits.h"

namespace {

template <typename Unit>
EffectUnit* make()
{
    return new Unit();
}

} // namespace

void registerRackUnits()
{
    EffectsRack::registerUnit(1, make<TubeLimiter>);
    EffectsRack::registerUnit(2, make<TapeSlammer>);
    EffectsRack::registerUnit(3, make<ModernCompressor>);
    EffectsRack::registerUnit(4, make<VintageCompressor>);
    EffectsRack::registerUnit(5, make<GateExpander>);
    EffectsRack::registerUnit(7, make<VintageEq2Band>);
    EffectsRack::registerUnit(9, make<GraphicEq7Band>);
    EffectsRack::registerUnit(10, make<GraphicEq12Band>);
    EffectsRack::registerUnit(11, make<ParametricEq2Band>);
    EffectsRack::registerUnit(12, make<ParametricEq3Band>);
}
