#include "RackUnitRegistry.h"

#include "ChorusEcho.h"
#include "DynamicsUnits.h"
#include "EmbeddedRackUnits.h"
#include "EzPhaser.h"
#include "Flanger.h"
#include "PowerFilter.h"
#include "ProPhaser.h"
#include "EffectsRack.h"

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
    EffectsRack::registerUnit(14, make<PowerFilter>);
    EffectsRack::registerUnit(21, make<ProPhaser>);
    EffectsRack::registerUnit(22, make<EzPhaser>);
    EffectsRack::registerUnit(24, make<Flanger>);
    EffectsRack::registerUnit(25, make<ChorusEcho>);
    registerEmbeddedRackUnits();
}
