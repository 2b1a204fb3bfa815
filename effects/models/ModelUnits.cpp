#include "ModelUnits.h"

#include "EffectsRack.h"
#include "PedalUnits.h"

namespace {

template <class Unit>
EffectUnit* makeUnit()
{
    return new Unit;
}

} // namespace

void registerModelUnits()
{
    EffectsRack::registerUnit(34, makeUnit<StompboxModeler>);
    EffectsRack::registerUnit(35, makeUnit<FoxxyFuzz>);
    EffectsRack::registerUnit(36, makeUnit<MetalzoneDistortion>);
    EffectsRack::registerUnit(39, makeUnit<StompComp>);
    EffectsRack::registerUnit(40, makeUnit<PrecisionCompressor>);
    EffectsRack::registerUnit(41, makeUnit<StudioEq>);
    EffectsRack::registerUnit(45, makeUnit<CryingWah>);
    EffectsRack::registerUnit(47, makeUnit<SanZAmp>);
}
