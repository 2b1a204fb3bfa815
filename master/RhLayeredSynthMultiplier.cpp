// A layer's voice multiplier: while "vma" is on, "vmt" turns each voice of
// the layer into a grain ensemble (step 2) or a drawbar organ (step 3). A
// synthesis layer plays them through its layer oscillator, a sampled one
// through its sample voice; a sampled organ reads the layer's shared tonewheel
// stream set, which is loaded and released here on the main thread.
#include "RhLayeredSynth.h"

#include "Arpeggiator.h"
#include "LayeredSynthVoice.h"
#include "RenderThread.h"
#include "SampleDatabaseWithSpigots.h"
#include "SampleVoice.h"
#include "SynthLayer.h"
#include "SynthVoice.h"
#include "TSSC.h"
#include "ValueConversions.h"
#include "VoicePool.h"

namespace {

constexpr int kSynthVoicePoolIndex = 1;
constexpr int kGrainMultiplier = 2;
constexpr int kOrganMultiplier = 3;
constexpr int kKeyLimit = 127;
constexpr float kOn = 0.01f;
// The ensemble's eleven inputs E1 to E11 are the layer's granular feeds of
// places 151, 150, 152 to 157, 160 to 162, which the engine registers as
// records 5 to 15 in that order; its pan spread is "granSprd" (place 156).
constexpr int kEnsembleInputs = 11;
constexpr int kFirstEnsembleRecord = 5;
constexpr int kSpreadRecord = 11;
constexpr int kGrainVariantPlace = 159;  // "granPAccum"

// The ensemble inputs of a layer, in E1..E11 order; false when the layer has
// no granular feeds.
bool ensembleInputs(SynthLayer* owner, ModSource* (&inputs)[kEnsembleInputs])
{
    if (owner == nullptr)
        return false;
    for (int k = 0; k < kEnsembleInputs; ++k) {
        inputs[k] = owner->granularTargets[kFirstEnsembleRecord + k].get();
        if (inputs[k] == nullptr)
            return false;
    }
    return true;
}

}  // namespace

int RhLayeredSynth::layerMultiplier(int layer)
{
    if (stored(layerParameter(layer, kMultiplierPlace)) <= kOn)
        return -1;
    return parameterValueToIndex(stored(layerParameter(layer, kMultiplierTypePlace)));
}

void RhLayeredSynth::setMultiplierElement(int layer, SynthLayer* owner, SynthVoice& voice,
                                          SynthElementSource& element)
{
    if (owner == nullptr || layerMultiplier(layer) != kOrganMultiplier)
        return;
    // The switches the organ takes at its note start must be this moment's,
    // not the last pass's.
    refreshOrganTones(layer);
    element.organSettings = organTones(layer);
    // The organ's retrigger value: a new note strikes the percussion, a
    // legato one joins without it.
    voice.layerValue = prepared_[0].legato || prepared_[1].legato ? 0 : 1;
}

void RhLayeredSynth::configureMultiplierSource(int layer, SynthLayer* owner, SynthVoice& voice)
{
    if (layerMultiplier(layer) != kGrainMultiplier)
        return;
    ModSource* inputs[kEnsembleInputs];
    if (!ensembleInputs(owner, inputs))
        return;
    SynthSourceDetails details;
    details.ensembleInputs = inputs;
    details.octaveMode = parameterValueToIndex(stored(layerParameter(layer, kGrainDirectionPlace)));
    details.grainVariant = parameterValueToIndex(stored(layerParameter(layer, kGrainVariantPlace)));
    details.ensembleLevel = owner->granularTargets[kSpreadRecord].get();
    voice.configureSource(layer, details);
}

void RhLayeredSynth::prepareSampleMultiplier(int layer, SynthLayer* owner, int key, int legato,
                                             SynthSourceDetails& details)
{
    const int multiplier = layerMultiplier(layer);
    if (owner == nullptr || (multiplier != kGrainMultiplier && multiplier != kOrganMultiplier))
        return;
    details.generatorsOn = key <= kKeyLimit ? 1 : 0;
    if (multiplier != kOrganMultiplier)
        return;
    refreshOrganTones(layer);
    details.organSettings = organTones(layer);
    details.wheels = owner->streams.get();
    // A legato note joins the sounding organ without a new percussion.
    details.retrigger = legato ? 0 : 1;
}

void RhLayeredSynth::startSampleMultiplier(int layer, SynthLayer* owner, SynthVoice& voice)
{
    if (layerMultiplier(layer) != kGrainMultiplier)
        return;
    ModSource* inputs[kEnsembleInputs];
    if (!ensembleInputs(owner, inputs))
        return;
    if (!voice.sampleVoiceBuilt(layer))
        return;
    voice.sampleVoice(layer).setGrainParameters(
        inputs, 0, nullptr, voice.voiceIndex, parameterValueToIndex(stored(layerParameter(layer, kGrainVariantPlace))));
}

// ---- the stream sets

void RhLayeredSynth::layerSoundChanged(int layer)
{
    if (layer != 0 && layer != 1)
        return;
    pendingLayerStreams_.fetch_or(1 << layer, std::memory_order_acq_rel);
    // A load (type and multiplier come in any order) and the audio thread
    // leave the set to the main thread's next pass; a load's own end runs it.
    if (!isLoading() && onMainThreadOutsideRender()) {
        refreshPendingLayerStreams();
        buildVoiceRooms();
    } else {
        addMainThreadTask(kTaskLayerStreams | kTaskVoiceRooms);
    }
}

// ---- the rooms of the voices

void RhLayeredSynth::layerFilterSwitched(int layer)
{
    (void)layer;
    // Kernels are built on the main thread; the audio thread filters once
    // they are.
    requestVoiceRooms();
}

void RhLayeredSynth::requestVoiceRooms()
{
    if (!isLoading() && onMainThreadOutsideRender())
        buildVoiceRooms();
    else
        addMainThreadTask(kTaskVoiceRooms);
}

int RhLayeredSynth::layerVoiceRooms(int layer)
{
    // The stored switch, not the kernel record: a load's end builds before
    // the render's pass has applied the loaded values.
    const int filter = hasFeature(SynthLayer::kFilterModuleFeature) &&
                               stored(layerParameter(layer, kFilterModulePlace)) > kFilterOnThreshold
                           ? kRoomFilter
                           : 0;
    // A sampled layer plays the element's sample voice, a built-in source
    // the voice's own source of the layer.
    const int type = parameterValueToIndex(stored(layerParameter(layer, kTypePlace)));
    const int builtIn = type - kBuiltInTypeFirst;
    const int source = type == kSourceTypeLoaded                                           ? kRoomSample
                       : builtIn >= 0 && builtIn < SampleVoice::builtInSourceCount() ? kRoomBuiltIn
                                                                                       : 0;
    // Unison, harmony voices and grains play a sample voice's partials; the
    // grains also need the ensembles (of a sampled and of a synthesis layer).
    // The organ plays the layer's wheel streams, not the partials. A
    // synthesis layer's multipliers, the organ too, play its oscillator's
    // sub-oscillators.
    switch (layerMultiplier(layer)) {
    case -1:
        return filter | source;
    case kOrganMultiplier:
        return filter | source | kRoomSubs;
    case kGrainMultiplier:
        return filter | source | kRoomSubs | kRoomPartials | kRoomGrains;
    default:
        return filter | source | kRoomSubs | kRoomPartials;
    }
}

int RhLayeredSynth::wantedVoiceRooms()
{
    int wanted = stored(kArpOnOff) > kArpOnThreshold ? kRoomGroove : 0;
    for (int l = 0; l < kLayerCount; ++l)
        wanted |= layerVoiceRooms(l) << (kLayerRoomBits * l);
    return wanted;
}

void RhLayeredSynth::buildRoomsOf(LayeredSynthVoice* lv, int rooms, float sampleRate)
{
    if (lv == nullptr || rooms == 0)
        return;
    if (rooms & kRoomGroove)
        lv->buildGroovePlayer(arpeggiator_ ? arpeggiator_->patternLoop() : nullptr);
    for (int l = 0; l < kLayerCount; ++l) {
        const int bits = (rooms >> (kLayerRoomBits * l)) & ((1 << kLayerRoomBits) - 1);
        // Layer l plays through voice element l.
        if (bits & kRoomSample)
            lv->buildSampleVoice(l);
        if (bits & kRoomBuiltIn)
            lv->buildBuiltInSource(l);
        // The partials and ensembles of a layer that plays no sample voice
        // would never sound.
        const bool sampled = lv->sampleVoiceBuilt(l);
        if (sampled && (bits & (kRoomPartials | kRoomGrains)))
            lv->sampleVoice(l).buildPartials();
        if (bits & kRoomGrains) {
            if (sampled)
                lv->sampleVoice(l).buildGrainRoom();
            lv->layerOscillator(l).buildEnsemble();
        }
        if (bits & kRoomSubs)
            lv->layerOscillator(l).buildSubs();
        if (bits & kRoomFilter)
            lv->buildKernel(l, sampleRate);
    }
}

void RhLayeredSynth::buildVoiceRooms()
{
    const int wanted = wantedVoiceRooms();
    std::lock_guard<std::mutex> guard(voiceAllocationMutex());
    const int built = builtVoiceRooms_.load(std::memory_order_acquire);
    if ((wanted & ~built) == 0)
        return;
    // Voices the pool takes from now on are built with these rooms too.
    builtVoiceRooms_.store(built | wanted, std::memory_order_release);
    VoicePool& pool = voicePool(kSynthVoicePoolIndex);
    for (int p = 0; p < VoicePool::kPlaces; ++p)
        if (void* object = pool.objectAt(p))
            buildRoomsOf(dynamic_cast<LayeredSynthVoice*>(static_cast<VoiceBase*>(object)), wanted, getSampleRate());
}

int RhLayeredSynth::streamBuildsPending() const
{
    const int layers = pendingLayerStreams_.load(std::memory_order_acquire);
    int count = 0;
    for (int l = 0; l < kLayerCount; ++l)
        if (layers & (1 << l))
            ++count;
    return count;
}

void RhLayeredSynth::refreshPendingLayerStreams()
{
    // The sets are made from the sources' sample lists, which background loads
    // fill under the database's load mutex (a library's groups load their
    // bundles there): they are read under it too. The main thread never waits
    // for a load: while one runs, the sets wait for a later pass.
    OwnedMutex& loads = SampleDatabaseWithSpigots::loadMutex();
    const bool held = loads.heldByCurrentThread();
    if (!held && !loads.try_lock()) {
        addMainThreadTask(kTaskLayerStreams);
        return;
    }
    const int layers = pendingLayerStreams_.exchange(0, std::memory_order_acq_rel);
    for (int l = 0; l < kLayerCount; ++l)
        if (layers & (1 << l))
            refreshLayerStream(l);
    if (!held)
        loads.unlock();
}
