/*
 * Connects effect type numbers to functions that construct the matching unit, so that the rack's
 * type table can create a unit from its number alone. The numbers have to agree with the type each
 * unit gives its base class, as RadioDelay does with 30, since a unit looks up its name, parameter
 * count and choice texts by that type.
 */
#include "RackUnitRegistry.h"

#include "DynamicsUnits.h"
#include "EffectsRack.h"
#include "EqUnits.h"
#include "EzVerb.h"
#include "FlameDistortion.h"
#include "Flanger.h"
#include "Imager.h"
#include "PowerFilter.h"
#include "ProPhaser.h"
#include "ProVerb.h"
#include "RadioDelay.h"
#include "SpringVerb.h"
#include "TapeLoopEcho.h"
#include "TempoDelays.h"
#include "ValveRadio.h"

namespace {

// Each instantiation is a plain function with the same signature, which lets one registry hold all
// unit classes. The unit comes from new, and nothing here deletes it.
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
    EffectsRack::registerUnit(6, make<Imager>);
    EffectsRack::registerUnit(7, make<VintageEq2Band>);
    EffectsRack::registerUnit(9, make<GraphicEq7Band>);
    EffectsRack::registerUnit(10, make<GraphicEq12Band>);
    EffectsRack::registerUnit(11, make<ParametricEq2Band>);
    EffectsRack::registerUnit(12, make<ParametricEq3Band>);
    EffectsRack::registerUnit(16, make<ValveRadio>);
    EffectsRack::registerUnit(17, make<FlameDistortion>);
    EffectsRack::registerUnit(26, make<BpmDelay>);
    EffectsRack::registerUnit(27, make<BpmDelayX2>);
    EffectsRack::registerUnit(28, make<BpmDelayX3>);
    EffectsRack::registerUnit(14, make<PowerFilter>);
    EffectsRack::registerUnit(21, make<ProPhaser>);
    EffectsRack::registerUnit(24, make<Flanger>);
    registerKernelFlanger();
    EffectsRack::registerUnit(29, make<Retroplex>);
    EffectsRack::registerUnit(30, make<RadioDelay>);
    EffectsRack::registerUnit(31, make<SpringVerb>);
    EffectsRack::registerUnit(32, make<ProVerb>);
    EffectsRack::registerUnit(33, make<EzVerb>);
}
