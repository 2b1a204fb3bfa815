#include "RackUnitRegistry.h"

#include "DynamicsUnits.h"
#include "EffectsRack.h"
#include "EzVerb.h"
#include "ProVerb.h"
#include "RadioDelay.h"
#include "SpringVerb.h"
#include "TapeLoopEcho.h"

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
    EffectsRack::registerUnit(29, make<Retroplex>);
    EffectsRack::registerUnit(30, make<RadioDelay>);
    EffectsRack::registerUnit(31, make<SpringVerb>);
    EffectsRack::registerUnit(32, make<ProVerb>);
    EffectsRack::registerUnit(33, make<EzVerb>);
}
