#include "ModelUnits.h"

#include "AmpSimulatorUnit.h"
#include "ChorusEcho.h"
#include "DeruvivEze.h"
#include "EffectsRack.h"
#include "EzPhaser.h"
#include "ImpulseLoader.h"
#include "ImpulseReverb.h"
#include "ModelProcessors.h"
#include "PedalUnits.h"
#include "SmokeAmp.h"
#include "SpeakerUnit.h"

namespace {

template <class Unit>
EffectUnit* makeUnit()
{
    return new Unit;
}

} // namespace

void registerModelUnits()
{
    EffectsRack::registerUnit(22, makeUnit<EzPhaser>);
    EffectsRack::registerUnit(25, makeUnit<ChorusEcho>);
    EffectsRack::registerUnit(34, makeUnit<StompboxModeler>);
    EffectsRack::registerUnit(35, makeUnit<FoxxyFuzz>);
    EffectsRack::registerUnit(36, makeUnit<MetalzoneDistortion>);
    EffectsRack::registerUnit(39, makeUnit<StompComp>);
    EffectsRack::registerUnit(40, makeUnit<PrecisionCompressor>);
    EffectsRack::registerUnit(41, makeUnit<StudioEq>);
    EffectsRack::registerUnit(45, makeUnit<CryingWah>);
    EffectsRack::registerUnit(47, makeUnit<SanZAmp>);
    EffectsRack::registerUnit(52, makeUnit<ThriftshopSpeaker>);
    EffectsRack::registerUnit(53, makeUnit<ImpulseReverb>);
    EffectsRack::registerUnit(18, makeUnit<SmokeAmp>);
    EffectsRack::registerUnit(46, makeUnit<DeruvivEze>);
    EffectsRack::registerUnit(54, makeUnit<BritVoxAmp>);
    EffectsRack::registerUnit(55, makeUnit<RockStackAmp>);
    EffectsRack::registerUnit(56, makeUnit<BassmanAmp>);
    EffectsRack::registerUnit(57, makeUnit<ClassicTwinAmp>);
    EffectsRack::registerUnit(58, makeUnit<HiwattageAmp>);
    EffectsRack::registerUnit(59, makeUnit<BoutiqueAmp>);
    // The model menus of the impulse units list the same folder as the slots.
    EffectsRack::registerImpulseFolder(impulseDataFolder);
    // The processors of this library that the processor factory builds by type.
    registerModelProcessors();
    registerKernelPhaser();
}
