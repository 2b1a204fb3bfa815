/*
 * Fills the rack's unit registry with pairs of effect type number and constructor function, then
 * adds the impulse folder, the processor types and the kernel registrations. Nothing is
 * constructed here: a unit comes into being when its registered function is called.
 */
#include "ModelUnits.h"

#include "AmpSimulatorUnit.h"
#include "ChorusEcho.h"
#include "DeruvivEze.h"
#include "EffectsRack.h"
#include "EnvelopeFilter.h"
#include "EzPhaser.h"
#include "FormantFilter.h"
#include "ImpulseLoader.h"
#include "ImpulseReverb.h"
#include "ModelProcessors.h"
#include "ModulationUnits.h"
#include "PedalUnits.h"
#include "RetroFlanger.h"
#include "RetroPhaser.h"
#include "QuadResonators.h"
#include "RirodUzadiv.h"
#include "SmokeAmp.h"
#include "SpeakerUnit.h"
#include "ToxicSmasher.h"
#include "VintageEq3Band.h"
#include "WahWah.h"
#include "VintageTremolo.h"

namespace {

// Each instantiation is an ordinary function whose address can be stored in the registry. Unit
// must derive from EffectUnit and be constructible without arguments; the caller receives a raw
// pointer to a new object.
template <class Unit>
EffectUnit* makeUnit()
{
    return new Unit;
}

} // namespace

void registerModelUnits()
{
    // These are effect types, a different numbering from the processor types in
    // registerModelProcessors: effect 40 is PrecisionCompressor, while processor 40 is the
    // low-pass gate. The entries are not in numeric order, so look through the whole list before
    // taking a number.
    EffectsRack::registerUnit(20, makeUnit<RetroPhaser>);
    EffectsRack::registerUnit(19, makeUnit<RirodUzadiv>);
    EffectsRack::registerUnit(22, makeUnit<EzPhaser>);
    EffectsRack::registerUnit(23, makeUnit<RetroFlanger>);
    EffectsRack::registerUnit(25, makeUnit<ChorusEcho>);
    EffectsRack::registerUnit(8, makeUnit<VintageEq3Band>);
    EffectsRack::registerUnit(13, makeUnit<WahWah>);
    EffectsRack::registerUnit(34, makeUnit<StompboxModeler>);
    EffectsRack::registerUnit(35, makeUnit<FoxxyFuzz>);
    EffectsRack::registerUnit(36, makeUnit<MetalzoneDistortion>);
    EffectsRack::registerUnit(37, makeUnit<SolinaEnsemble>);
    EffectsRack::registerUnit(38, makeUnit<AnalogChorus>);
    // CryingWah also contains a StompComp, but creates it directly and does not depend on this
    // entry.
    EffectsRack::registerUnit(39, makeUnit<StompComp>);
    EffectsRack::registerUnit(40, makeUnit<PrecisionCompressor>);
    EffectsRack::registerUnit(41, makeUnit<StudioEq>);
    EffectsRack::registerUnit(42, makeUnit<AnalogFlanger>);
    EffectsRack::registerUnit(43, makeUnit<AnalogVibrato>);
    EffectsRack::registerUnit(44, makeUnit<AnalogPhaser>);
    EffectsRack::registerUnit(45, makeUnit<CryingWah>);
    EffectsRack::registerUnit(47, makeUnit<SanZAmp>);
    EffectsRack::registerUnit(51, makeUnit<ToxicSmasher>);
    EffectsRack::registerUnit(48, makeUnit<VintageTremolo>);
    EffectsRack::registerUnit(50, makeUnit<EnvelopeFilter>);
    EffectsRack::registerUnit(49, makeUnit<QuadResonators>);
    EffectsRack::registerUnit(52, makeUnit<ThriftshopSpeaker>);
    // This unit gets its equaliser from the registry as type 9, which is not among the types
    // registered here. Type 9 has to be registered before such a unit is created, or its input
    // passes unequalised.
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
    EffectsRack::registerUnit(15, makeUnit<FormantFilter>);
    registerKernelFormantFilter();
}
