/*
 * Builds a part's synth engine, ties its modulation feeds to parameter indexes and takes the whole
 * apart again. Construction runs in a fixed order: free-standing members, layers, modulation
 * sources, modulation targets, morph groups, each step using what earlier ones made. Targets are
 * registered under indexes computed from PartLayout offsets, and their order of registration gives
 * them their place in the shared modTable_. The methods after that list rack targets, refresh the
 * filter records and answer names, racks, positions and values.
 */
#include "SynthEngine.h"

#include "BipolarFilterUnit.h"
#include "BlockKernel.h"
#include "ControllerSources.h"
#include "DepthEnvelope.h"
#include "EffectUnit.h"
#include "EffectsRack.h"
#include "GroovePlayer.h"
#include "LadderFilter.h"
#include "ModSourceTable.h"
#include "ModControllerMap.h"
#include "MorphGroupSet.h"
#include "MotionRecorder.h"
#include "OrganSettings.h"
#include "PartLfo.h"
#include "PartParameterLayout.h"
#include "SampleVoice.h"
#include "StoredEnvelope.h"
#include "StringList.h"
#include "SynthLayer.h"
#include "TableWaveform.h"
#include "ThinRule.h"
#include "TuningTable.h"
#include "VoiceBase.h"
#include "VoiceParamBlock.h"
#include "VoicePool.h"
#include "WaveBank.h"

#include <algorithm>
#include <cstdio>

namespace {

enum PoolIndex { kCompositePool = 0, kSynthVoicePool, kSampleVoicePool, kGroovePlayerPool, kSparePool };

// The rate and depth places of an LFO, and the first unit parameter of the
// part racks' and the layer racks' slot 0.
constexpr int kLayerLevelOffset = 1;  // "level"
constexpr int kLfoRatePlace = 3;
constexpr int kLfoDepthPlace = 2;
// Parameter i of slot s in part rack r lies at this value plus kPartRackStride * r + kSlotSize * s
// + i. The layer racks use the same slot step from a base inside their layer.
constexpr int kPartRackFirstUnitParameter = PartLayout::kPartRackFirst + 2;
constexpr int kLayerRackFirstUnitOffset = PartLayout::kLayerRackOffset + 2;

// Text parameters the engine keeps beside the values: the velocity curve's
// name, and each layer's filter-module and waveshaper names.
constexpr int kVelocityCurveNameParameter = 2513;
// This and the next constant are places inside a layer, to which layerPlaceIndex adds the layer's
// start; the velocity curve's number above is a whole parameter index.
constexpr int kFilterModuleNamePlace = PartLayout::kFilterModuleOffset + 10;
constexpr int kWaveshaperNamePlace = PartLayout::kWaveshaperOffset + 11;

// The places whose feeds the filter-module record takes its variants from.
constexpr int kVariantPlace = PartLayout::kFilterModuleOffset + 11;
constexpr int kVariantOffsetPlaceA = PartLayout::kFilterModuleOffset + 16;
constexpr int kVariantOffsetPlaceB = PartLayout::kFilterModuleOffset + 21;

// Voices of the pools start at 10 Hz and 44100 Hz until they play.
constexpr float kIdleVoiceFrequency = 10.0f;
constexpr float kIdleVoiceRate = 44100.0f;

// Sets the changed mark along with the base; a write to base alone would leave the feed looking
// untouched.
void startAt(ModSource& feed, float base)
{
    feed.base = base;
    feed.changed = 1;
}

} // namespace

// The two unnamed integers are not read. owner serves as a yes or no: when it is not null,
// setupModulationSources calls onFirstUse. poolObjects bounds how many sample voices and groove
// players are made in advance.
SynthEngine::SynthEngine(void* owner, int integer, int, int, int parameterCount, int grooveVoicesOnly,
                         int modEnvelopeBase, int timeScaleFlag, int modEnvelopeCount,
                         SingleDataBackgroundLoadManager* loader, int poolObjects)
    : MasterPart(integer, parameterCount),
      itemRedirectText_(""),
      itemFolderText_(SimpleString::reserve1024),
      timeScaleFlag_(timeScaleFlag),
      bendPoints_(8),
      modEnvelope2Base_(modEnvelopeBase),
      tuningPath_(SimpleString::reserve1024),
      modEnvelopeCount_(modEnvelopeCount),
      displayTexts_{SimpleString(SimpleString::reserve256), SimpleString(SimpleString::reserve256),
                    SimpleString(SimpleString::reserve256), SimpleString(SimpleString::reserve256),
                    SimpleString(SimpleString::reserve256), SimpleString(SimpleString::reserve256)},
      loader_(loader)
{
    // Every owning member is a smart pointer or a value: when a step throws,
    // what was built so far is destroyed in reverse order.

    // The members, with their initial values.
    for (auto& rule : layerThinning_)
        rule = std::make_unique<ThinRule>(false);
    for (auto& rule : loadedThinning_)
        rule = std::make_unique<ThinRule>(false);
    waveBank_ = std::make_unique<WaveBank>();
    // Room for the bend ramp's points made now, so that filling a ramp on
    // the audio thread never allocates; later growth keeps the small step.
    bendPoints_.setGrowBy(64);
    {
        // One point is added while the growth step is 64 and then dropped, which relies on clear()
        // keeping the room it made.
        const float point[2] = {0.0f, 8192.0f};
        bendPoints_.add(point);
        bendPoints_.clear();
    }
    bendPoints_.setGrowBy(2);
    activeVoiceHead_ = std::make_unique<VoiceBase>();
    // The list is circular and the head links to itself while no voice plays, so linking and
    // unlinking need no null checks. activeVoices_ is pointed at this head later.
    activeVoiceHead_->next = activeVoiceHead_->previous = activeVoiceHead_.get();
    ladderFilter_ = std::make_unique<LadderFilter>();

    auto composite = std::make_unique<CompositeVoicePool>();
    // Taken before the move, which leaves composite null. The pool itself stays where it is, so
    // connect() can still be called on it once the two pools it joins exist.
    CompositeVoicePool& compositePool = *composite;
    voicePools_[kCompositePool] = std::move(composite);
    voicePools_[kSynthVoicePool] = std::make_unique<OwningVoicePool>(&destroySynthVoice);
    voicePools_[kSampleVoicePool] = std::make_unique<OwningVoicePool>(&destroySampleVoice);
    voicePools_[kGroovePlayerPool] = std::make_unique<OwningVoicePool>(&destroyGroovePlayer);
    voicePools_[kSparePool] = std::make_unique<VoicePool>();
    compositePool.connect(voicePools_[kSampleVoicePool].get(), voicePools_[kGroovePlayerPool].get());

    modTable_ = std::make_unique<ModSourceTable>();
    controllerSources_ = std::make_unique<ControllerSources>();
    for (auto& rack : partRacks_)
        rack = std::make_unique<EffectsRack>(PartLayout::kRackSlots);
    rackWorkBlock_.init(2);
    for (ShortDelay& delay : compensatingDelays_)
        delay.init();
    outputBlock_.init(2);
    for (auto& shape : modEnvelopeShapes_)
        shape = std::make_unique<StoredEnvelope>(8);
    tuning_ = std::make_unique<TuningTable>();
    tuning_->setEqualTemperament();
    for (auto& filter : bipolarFilters_)
        filter = std::make_unique<BipolarFilterUnit>();
    scratchEnvelope_ = std::make_unique<StoredEnvelope>(8);
    recorder_ = std::make_unique<MotionRecorder>();
    for (AudioBlock& block : renderBlocks_)
        block.init(2);

    // Root state, the Vorl recording mode and the four feeds that start set.
    setSubBlockIndex(0);
    vorlRecordingMode_ = 2;
    loadMode_ = kDefaultLoadMode;
    startAt(runOf8_[0], 1.0f);
    startAt(runOf8_[1], 1.0f);
    startAt(runOf8_[6], 0.5f);
    startAt(runOf8_[7], 0.5f);
    setName("SynthEngine");

    for (auto& generator : modEnvelopeGenerators_)
        generator = std::make_unique<DepthEnvelope>();

    // The controller sources follow the user's controller assignments.
    controllerMap_ = std::make_unique<ModControllerMap>();
    controllerMap_->loadFromPreferences();
    programChangeState_[0] = programChangeState_[1] = 64;
    grooveLibrarySource_ = nullptr;

    // Must come before the two modulation steps below, as both dereference layers_.
    buildLayers();
    for (int i = 0; i < kIndexedValues; ++i)
        setIndexedValue(i, 0.0f);
    setupModulationSources(owner, grooveVoicesOnly, poolObjects);
    registerModulationTargets();

    // fillVoicePools has made sample voices and groove players but no synth voices, so that pool
    // still counts as not built.
    synthVoicePoolBuilt_ = 0;
    partGain_ = 0.0f;
    resetAllCustomControls();

    // Receives the table after the targets are registered, so the groups are built against a
    // filled table.
    morphGroups_ = std::make_unique<MorphGroupSet>(this, modTable_.get());
    reserveVorlRoom();
    reserveApplyRoom();
    buildMorphGroups(kDiceResetNumber, 0);

    for (ThinRule*& rule : thinningOverrides_)
        rule = nullptr;
    for (ShortDelay& delay : compensatingDelays_) {
        delay.delay = 32;
        delay.channels = 2;
        delay.clear();
    }
    for (auto& l : layers_)
        l->rack->bufferedPath = true;
    for (auto& rack : partRacks_)
        rack->bufferedPath = true;
}

SynthEngine::~SynthEngine()
{
    // Has to come first: a background load works on a pool thread and puts its sound source into a
    // layer, and the layers are freed below.
    cancelQueuedLoads();
    // The layers' own waveforms.
    for (auto& l : layers_) {
        if (!l)
            continue;
        // The list holds untyped pointers, so the waveforms are deleted here through their type;
        // clearing it leaves the layer no pointers to freed objects.
        for (int i = 0; i < l->waveforms.count(); ++i)
            delete static_cast<TableWaveform*>(l->waveforms.at(i));
        l->waveforms.clear();
    }
    // The groups were given this engine and modTable_, so they go while both are still whole.
    morphGroups_.reset();
    // The tonewheel organ's group, when an organ element made it.
    organ_.reset();
    // Each LFO, then its amplitude and rate feeds.
    for (int i = 0; i < kLfoCount; ++i) {
        lfos_[i].reset();
        lfoTargets_[i].reset();
        lfoTargets_[kLfoCount + i].reset();
    }
    // These are the pools built with a destroy function. The composite is left out, as it joins
    // two of them and was given no voices of its own. The voices go before the layers are reset
    // below.
    for (int pool : {kSynthVoicePool, kSampleVoicePool, kGroovePlayerPool})
        if (voicePools_[pool])
            voicePools_[pool]->destroyAll();
    for (auto& generator : modEnvelopeGenerators_)
        generator.reset();
    for (auto& l : layers_)
        l.reset();
    // The rest in reverse order of construction.
    recorder_.reset();
    scratchEnvelope_.reset();
    for (auto& filter : bipolarFilters_)
        filter.reset();
    for (auto& shape : modEnvelopeShapes_)
        shape.reset();
    for (auto& rack : partRacks_)
        rack.reset();
    waveBank_.reset();
}

// ---- construction steps

void SynthEngine::buildLayers()
{
    const uint64_t word = static_cast<uint64_t>(getFeatureFlags(0));
    char name[] = "Voice1";
    for (int l = 0; l < kLayerCount; ++l) {
        layers_[l] = std::make_unique<SynthLayer>(word);
        VoiceParamBlock& block = *layers_[l]->paramBlock;
        block.setBaseIndex(PartLayout::layerFirstIndex(l));
        block.setName(name);
        block.setRack(layers_[l]->rack.get());
        // sizeof name is 7 with the terminator, so index 5 is the digit: Voice1 becomes Voice2 for
        // the next layer. This works for up to nine layers.
        ++name[sizeof name - 2];
        // The voices' filter record starts as the module's own defaults say
        // (the module off), not as the kernel's.
        refreshKernelRecord(*layers_[l]);
        // A new layer plays its oscillator at unity amplitude.
        storeValueUnmarked(PartLayout::layerFirstIndex(l) + SynthLayer::kAmplitudePlace, SynthLayer::kUnityAmplitude);
        // The amplitude is held twice, as the stored parameter and as the feed's base. Both are
        // set here, or the two would disagree from the start.
        layers_[l]->voiceSettingTargets[SynthLayer::kAmplitudeTarget].base = SynthLayer::kUnityAmplitude;
    }
}

void SynthEngine::fillVoicePools(int grooveVoicesOnly, int objects)
{
    VoicePool& samplePool = *voicePools_[kSampleVoicePool];
    VoicePool& groovePool = *voicePools_[kGroovePlayerPool];
    // A count above kPlaces is cut to kPlaces; with 0 or a negative count the loop does not run
    // and both pools stay empty.
    for (int i = 0; i < std::min(objects, VoicePool::kPlaces); ++i) {
        if (!grooveVoicesOnly) {
            auto voice = std::make_unique<SampleVoice>(kIdleVoiceFrequency);
            // Ownership passes only when the pool accepts the pointer. A refused voice stays with
            // its unique_ptr and is freed at the end of the pass.
            if (samplePool.add(voice.get()))
                voice.release();
        }
        auto player = std::make_unique<GroovePlayer>(0, 1, kIdleVoiceFrequency, kIdleVoiceRate);
        if (groovePool.add(player.get()))
            player.release();
    }
    // Set even when grooveVoicesOnly left the sample pool unfilled, so a reader finds an empty
    // pool and not a null pointer.
    sampleVoices_ = &samplePool;
    groovePlayers_ = &groovePool;
}

void SynthEngine::setupModulationSources(void* owner, int grooveVoicesOnly, int poolObjects)
{
    // Play state.
    fixedVelocity_.store(0, std::memory_order_relaxed);
    resetVelocityTable();
    bipolarFilterWords_[0] = bipolarFilterWords_[1] = 0;
    outputLevelSwitch_ = 1;
    for (auto& table : noteTables_)
        for (int32_t& entry : table)
            entry = 0;
    // Pointing at the head alone means an empty list of playing voices.
    activeVoices_ = activeVoiceHead_.get();
    if (owner != nullptr)
        onFirstUse();
    playbackRatio_ = 1.0;
    // 8192 is the centre of MIDI's 14-bit pitch bend range of 0 to 16383, so the part starts
    // unbent.
    lastRawBend_ = 8192.0;
    bendIndex_ = -1;
    midiChannel_ = 16;

    fillVoicePools(grooveVoicesOnly, poolObjects);
    pitchReference_[0] = pitchReference_[1] = 440.0f;

    // The eight LFOs, each with its amplitude and rate feeds.
    char name[32];
    for (int i = 0; i < kLfoCount; ++i) {
        lfos_[i] = std::make_unique<PartLfo>();
        std::snprintf(name, sizeof name, "LFO%d", i + 1);
        modTable_->addModulator(&lfos_[i]->output, name);
        lfos_[i]->output.polarity = 1;
        // The array has two halves: the depth feed of LFO i is at i, its rate feed at kLfoCount +
        // i. registerModulationTargets and the destructor count on the same split.
        lfoTargets_[i] = std::make_unique<ModSource>(0);
        lfoTargets_[kLfoCount + i] = std::make_unique<ModSource>(2);
    }
    registerOutputs();

    actedTempoMillis_ = 120000;
    modTable_->registerSource(&runOf5_[kNoteVolume], "Note volume", 0, nullptr, 0);
    sceneSelectorCounter_ = 0;
}

void SynthEngine::registerOutputs()
{
    ModSourceTable& table = *modTable_;
    auto add = [&table](ModOutput& output, const char* name, int polarity) {
        output.polarity = polarity;
        table.addModulator(&output, name);
    };
    char name[32];
    add(groupB_[kAlternate], "Alt", 1);
    add(groupB_[kAlternateUnipolar], "AltU", 0);
    add(groupA_[kThreeStep], "3Step", 0);
    add(groupA_[kFourStep], "4Step", 0);
    add(groupB_[kRandom], "Random", 1);
    // The plain Random fills kRandom itself, so k = 2 lands at kRandom + 1 and k = 4 at kRandom +
    // 3. These places must stay consecutive, as must those of the Bias outputs below.
    for (int k = 2; k <= 4; ++k) {
        std::snprintf(name, sizeof name, "Random%d", k);
        add(groupB_[kRandom + k - 1], name, 1);
    }
    add(groupB_[kRandomUnipolar], "Random Unipolar", 0);
    for (int k = 1; k <= 8; ++k) {
        std::snprintf(name, sizeof name, "Bias%d", k);
        add(groupB_[kBias1 + k - 1], name, 0);
    }
    add(groupA_[kConstant], "Constant", 0);
    add(groupA_[kBipolarConstant], "ConstantBi", 2);
    add(groupA_[kVelocity], "Velo", 0);
    add(groupA_[kKey], "Key", 1);

    // The layers' envelopes, with the text parameters the engine keeps.
    const bool anyFeature = getFeatureFlags(0) != 0;
    setParameterText(kVelocityCurveNameParameter, "");
    setParameterText(PartLayout::layerPlaceIndex(0, kFilterModuleNamePlace), "");
    if (anyFeature)
        setParameterText(PartLayout::layerPlaceIndex(0, kWaveshaperNamePlace), "");
    char layerName[] = "Layer A";
    for (int l = 0; l < kLayerCount; ++l) {
        SynthLayer& layer = *layers_[l];
        // Both tests are needed: the feature belongs to the engine, while the source is a pointer
        // of the layer that may be null.
        if (hasFeature(SynthLayer::kFilterModuleFeature) && layer.filterEnvelopeSource) {
            std::snprintf(name, sizeof name, "%s FENV", layerName);
            table.addModulator(layer.filterEnvelopeSource.get(), name);
        }
        std::snprintf(name, sizeof name, "%s AENV", layerName);
        table.addModulator(&layer.envelopeSource, name);
        // The texts of layer 0 were set before the loop, so its first pass sets those of layer 1,
        // ahead of that layer's envelope sources.
        if (l == 0) {
            setParameterText(PartLayout::layerPlaceIndex(1, kFilterModuleNamePlace), "");
            if (anyFeature)
                setParameterText(PartLayout::layerPlaceIndex(1, kWaveshaperNamePlace), "");
        }
        // Steps the letter at index 6 of the text, so Layer A becomes Layer B.
        ++layerName[sizeof layerName - 2];
    }

    for (int e = 1; e <= kModEnvelopeCount; ++e) {
        // Envelopes beyond modEnvelopeCount_ are registered too, but under a name with a leading
        // x: with a count of 2, e = 2 gives ModEnv2 and e = 3 gives xModEnv3. The number of
        // entries thus does not depend on the count.
        std::snprintf(name, sizeof name, modEnvelopeCount_ < e ? "xModEnv%d" : "ModEnv%d", e);
        add(groupA_[kModEnvelope1 + e - 1], name, 0);
    }
    if (modEnvelopeCount_ >= 3)
        add(groupA_[kSceneSelector], "SceneSel", 0);
    // The order must match controllerSources_->outputs, since both are read with the same k. If
    // kCount grows without a new name here, the last names become null pointers.
    static const char* const kControllerNames[ControllerSources::kCount] = {
        "Wheel", "After", "Bender", "Breath", "Foot", "Expres", "Sustain", "Sost", "Soft", "Legato", "Hold2"};
    for (int k = 0; k < ControllerSources::kCount; ++k)
        table.addModulator(&controllerSources_->outputs[k], kControllerNames[k]);
    add(groupA_[kDualSource], "DualSource", 0);
}

// ---- feeds

int SynthEngine::registerModulationTarget(ModSource* record, int index, int disabled)
{
    // Asks for the short key, whereas copyParameterDisplayName asks with that flag off, so the
    // name in the table need not be the one shown to the user.
    SimpleString name(SimpleString::reserve256);
    getParameterNameText(index, name, true, true);
    return modTable_->registerSource(record, name.text(), index, static_cast<ParameterTextSource*>(this), disabled);
}

// Offsets count from first, so the same lists serve each layer. Targets get their place by order
// of registration, so moving a call or inserting one shifts those after it. Blocks behind
// hasFeature are present or absent for all layers alike, because the engine is asked and not the
// layer.
void SynthEngine::registerLayerTargets(SynthLayer& layer, int first)
{
    auto reg = [this, first](ModSource* record, int offset, int disabled = 0) {
        registerModulationTarget(record, first + offset, disabled);
    };
    const bool filterModule = hasFeature(SynthLayer::kFilterModuleFeature);
    const bool granular = hasFeature(SynthLayer::kGranularFeature);

    reg(layer.panTarget.get(), 11);
    if (filterModule) {
        // Filter-module places 3, 4, 16, 21, 11, 2, 14, 19, 15, 20.
        static const int kOrder[] = {4, 3, 5, 6, 7, 8, 9, 10, 11, 12};
        // Entry k of one list belongs to entry k of the other: k = 0 ties record 4 to offset 303,
        // and k = 8 ties record 11 to offset 315. refreshFilterVariant relies on records 7, 5 and
        // 6 being at 311, 316 and 321.
        static const int kOffsets[] = {303, 304, 316, 321, 311, 302, 314, 319, 315, 320};
        for (int k = 0; k < 10; ++k)
            reg(layer.filterModuleTargets[kOrder[k]].get(), kOffsets[k]);
    }
    reg(layer.tuneTarget.get(), 6);
    reg(&layer.layerTargets[0], 7);
    reg(&layer.layerTargets[1], 14);
    reg(layer.pulseWidthTarget.get(), 15);
    // Records 2 to 6 take offsets 294 to 298; records 0 and 1 are not registered here.
    if (filterModule)
        for (int k = 0; k < 5; ++k)
            reg(layer.filterEnvelopeTargets[2 + k].get(), 294 + k);
    for (int k = 0; k < 5; ++k)
        reg(&layer.layerTargets[6 + k], 190 + k);
    {
        static const int kOffsets[] = {414, 412, 416, 417, 418, 419};
        for (int k = 0; k < 6; ++k)
            reg(layer.waveshaperTargets[k].get(), kOffsets[k]);
    }
    if (granular) {
        // The mix, then level and tune of harmonics 1 to 4 alternately.
        static const int kOrder[] = {0, 1, 5, 2, 6, 3, 7, 4, 8};
        // Harmonic 2, for example, is at k = 3 and k = 4: level record 2 at offset 108 and tune
        // record 6 at offset 118.
        static const int kOffsets[] = {148, 107, 117, 108, 118, 109, 119, 110, 120};
        for (int k = 0; k < 9; ++k)
            reg(layer.harmonicsTargets[kOrder[k]].get(), kOffsets[k]);
    }
    {
        // The run skips 41: record 8 is at offset 40 and record 9 at 42, so the offset cannot be
        // computed from the record number.
        static const int kOffsets[] = {32, 33, 34, 35, 36, 37, 38, 39, 40, 42, 43};
        for (int k = 0; k < 11; ++k)
            reg(&layer.organTargets[k], kOffsets[k]);
    }
    if (hasFeature(SynthLayer::kFmFeature)) {
        static const int kOrder[] = {1, 0, 3, 2, 4, 5, 6, 7, 8, 9};
        static const int kOffsets[] = {16, 17, 90, 91, 83, 84, 85, 87, 88, 89};
        for (int k = 0; k < 10; ++k)
            reg(layer.fmTargets[kOrder[k]].get(), kOffsets[k]);
    }
    if (granular) {
        struct Entry { int record; int offset; int disabled; };
        // Records 6, 8, 10, 11 and 12 are passed on as disabled instead of being left out, so they
        // too are registered under their index.
        static const Entry kEntries[] = {
            {5, 151, 0}, {6, 150, 1}, {7, 152, 0}, {8, 153, 1}, {9, 154, 0}, {10, 155, 1},
            {11, 156, 1}, {12, 157, 1}, {13, 160, 0}, {14, 161, 0}, {15, 162, 0},
            {2, 95, 0}, {0, 96, 0}, {1, 97, 0}, {3, 99, 0}, {4, 98, 0}};
        for (const Entry& e : kEntries)
            reg(layer.granularTargets[e.record].get(), e.offset, e.disabled);
    }
    reg(&layer.layerTargets[3], 18);
    reg(&layer.voiceSettingTargets[0], 20);
    reg(&layer.voiceSettingTargets[1], 21);
    reg(&layer.voiceSettingTargets[2], 22);
    reg(&layer.voiceSettingTargets[3], 267);
}

void SynthEngine::registerModulationTargets()
{
    ModSourceTable& table = *modTable_;

    // The sample-playback feeds of both layers: timbre, mogrify, four mutes.
    table.beginGroup(kLayerCount);
    // Each pass registers the same six places in the same order, so the layers' runs in the group
    // have equal length; k is also the record's place in samplePlaybackTargets_.
    static const int kSamplePlaybackPlaces[] = {29, 31, 10, 11, 12, 13};
    for (int l = 0; l < kLayerCount; ++l)
        for (int k = 0; k < 6; ++k)
            registerModulationTarget(&samplePlaybackTargets_[l][k],
                                     PartLayout::samplePlaybackFirstIndex(l) + kSamplePlaybackPlaces[k], 0);
    table.endGroup();

    table.beginGroup(kLayerCount);
    for (int l = 0; l < kLayerCount; ++l)
        registerLayerTargets(*layers_[l], PartLayout::layerFirstIndex(l));
    table.endGroup();

    // The engine's own feeds.
    registerModulationTarget(&runOf7_[kAuxSend], 2506, 0);
    registerModulationTarget(&runOf7_[kAuxReturn], 2505, 0);
    for (int i = 0; i < kLfoCount; ++i) {
        // LFO2, with i = 1, starts one kLfoSize after kLfoFirst; its depth is 2 further on and its
        // rate 3. The rate is registered before the depth.
        const int first = PartLayout::kLfoFirst + PartLayout::kLfoSize * i;
        registerModulationTarget(lfoTargets_[kLfoCount + i].get(), first + kLfoRatePlace, 0);
        registerModulationTarget(lfoTargets_[i].get(), first + kLfoDepthPlace, 0);
    }
    registerModulationTarget(&runOf5_[kDualSourceA], 2527, 0);
    registerModulationTarget(&runOf5_[kDualSourceB], 2528, 0);
    registerModulationTarget(&runOf5_[kDualCrossfade], 2529, 0);
    registerModulationTarget(&runOf5_[kPartPitch], 2494, 0);
    table.registerSource(&filterEnvelopeDepthTarget(), "FilterEnvDepth", 0, nullptr, 0);

    // Two strides are at work: feeds are packed with kUnitParameters to a slot, while parameter
    // indexes step by kSlotSize. Parameter 0 of slot 1 is thus feed kUnitParameters, but its index
    // is kSlotSize above that of slot 0. listRackTargets computes both in the same way.
    for (int r = 0; r < PartLayout::kPartRackCount; ++r)
        for (int s = 0; s < PartLayout::kRackSlots; ++s)
            for (int i = 0; i < kUnitParameters; ++i)
                registerModulationTarget(&partRackTargets_[r][s * kUnitParameters + i],
                                         kPartRackFirstUnitParameter + PartLayout::kPartRackStride * r +
                                             PartLayout::kSlotSize * s + i,
                                         0);
    for (int l = 0; l < kLayerCount; ++l)
        for (int s = 0; s < PartLayout::kRackSlots; ++s)
            for (int i = 0; i < kUnitParameters; ++i)
                registerModulationTarget(&layers_[l]->rackTargets[s * kUnitParameters + i],
                                         PartLayout::layerPlaceIndex(l, kLayerRackFirstUnitOffset) +
                                             PartLayout::kSlotSize * s + i,
                                         0);

    // The Vorl axes are fed by the controller itself, never by a row.
    registerModulationTarget(&runOf7_[kVorlAngle], 2536, 1);
    registerModulationTarget(&runOf7_[kVorlRadius], 2537, 1);

    // Each layer's level last, so that every earlier target keeps its place.
    for (int l = 0; l < kLayerCount; ++l)
        registerModulationTarget(&layers_[l]->levelTarget, PartLayout::layerPlaceIndex(l, kLayerLevelOffset), 0);
}

// Racks 0 and 1 are those of the layers, 2 and 3 those of the part. Entries are appended to both
// lists in step, so equal positions belong together if the lists came in with equal length. The
// table's entry kinds are updated along the way. The answer is 1 even for an unknown rack, which
// adds nothing.
int SynthEngine::listRackTargets(int rack, StringList& names, StringList& targetNames)
{
    EffectsRack* effects = nullptr;
    ModSource* feeds = nullptr;
    int first = 0;
    if (rack == 0 || rack == 1) {
        effects = layers_[rack]->rack.get();
        feeds = layers_[rack]->rackTargets;
        first = PartLayout::layerPlaceIndex(rack, kLayerRackFirstUnitOffset);
    } else if (rack == 2 || rack == 3) {
        effects = partRacks_[rack - 2].get();
        feeds = partRackTargets_[rack - 2];
        first = kPartRackFirstUnitParameter + PartLayout::kPartRackStride * (rack - 2);
    }
    if (effects == nullptr)
        return 1;
    char unitName[kEffectTextSize];
    char parameterName[kEffectTextSize];
    SimpleString line(SimpleString::reserve256);
    for (int s = 0; s < PartLayout::kRackSlots; ++s) {
        EffectUnit* unit = effects->getUnit(s);
        // An empty slot adds no names and leaves the kinds of its table entries as they were.
        if (unit == nullptr)
            continue;
        const int type = effects->getType(s);
        // A slot has kUnitParameters feeds; without this limit, a unit with more parameters would
        // run on into the feeds of the next slot.
        const int count = unit->numParams < kUnitParameters ? unit->numParams : kUnitParameters;
        effects->getUnitOrParameterName(s, -1, unitName);
        for (int i = 0; i < count; ++i) {
            const int id = first + PartLayout::kSlotSize * s + i;
            const int kind = EffectsRack::getParameterKind(type, i);
            // Kinds 0 and 2 are listed and their entry is set to 0. Another kind is kept out of
            // both lists and marked 1, which also replaces a mark left by a unit that sat in the
            // slot before.
            if (kind != 0 && kind != 2) {
                modTable_->setEntryKind(id, 1);
                continue;
            }
            effects->getUnitOrParameterName(s, i, parameterName);
            line.assign("");
            line.appendFormat("%s - %s", unitName, parameterName);
            names.addCString(line.text());
            targetNames.addCString(modTable_->getEntryName(modTable_->indexOfFeed(&feeds[s * kUnitParameters + i])));
            modTable_->setEntryKind(id, 0);
        }
    }
    return 1;
}

// Copies the base of one variant feed into the kernel record of the layer that index falls in, and
// answers that record. The answer is null when the filter module is not featured, the layer has no
// record or the index is none of the three variant places.
BlockKernelParams* SynthEngine::refreshFilterVariant(int index)
{
    if (!hasFeature(SynthLayer::kFilterModuleFeature))
        return nullptr;
    for (int l = 0; l < kLayerCount; ++l) {
        SynthLayer& layer = *layers_[l];
        BlockKernelParams* record = layer.blockKernel.get();
        if (record == nullptr)
            continue;
        // For an index of another layer the difference matches none of the three places, so the
        // loop simply goes on to the next layer.
        const int place = index - PartLayout::layerFirstIndex(l);
        // Filter-module feeds 7, 5 and 6 hold places 11, 16 and 21.
        if (place == kVariantPlace)
            record->spread = layer.filterModuleTargets[7]->base;
        else if (place == kVariantOffsetPlaceA)
            record->spreadOffsetA = layer.filterModuleTargets[5]->base;
        else if (place == kVariantOffsetPlaceB)
            record->spreadOffsetB = layer.filterModuleTargets[6]->base;
        else
            continue;
        record->changed = 1;
        return record;
    }
    return nullptr;
}

ModOutput* SynthEngine::getModEnvelopeSource(int i)
{
    // i counts from 0, so ModEnv1 is 0. The range covers all kModEnvelopeCount outputs, including
    // those registered with a leading x.
    return i >= 0 && i < kModEnvelopeCount ? &groupA_[kModEnvelope1 + i] : nullptr;
}

// ---- engine operations

float SynthEngine::getSongPositionBeats()
{
    const float position = getSongPosition();
    const int pending = subBlockIndex_;
    const float rate = getSampleRate();
    // Guards the division below; written as a negated test, it also turns away a rate that is not
    // a number.
    if (pending < 1 || !(rate > 0.0f))
        return position;
    // Adds the time of the sub-blocks already passed, at 128 samples each, converted to beats.
    // With 3 sub-blocks at 48000 Hz and tempo 120, that is 384 / 48000 = 0.008 s, times 120 / 60 =
    // 0.016 beats.
    return position + (128.0f * static_cast<float>(pending) / rate) * getTempo() / 60.0f;
}

void SynthEngine::setModified(int mark)
{
    // Hooks hear of a change of the mark only, not of each repeated call with the same one.
    if (mark == isModified())
        return;
    // The base stores the mark before the hooks are told. The value sent is 1.0 whether the mark
    // was set or cleared, so a hook has to ask isModified() which it was.
    RhEngine::setModified(mark);
    setParameterAndNotifyHooks(5, 0, 0, 1.0f);
}

float SynthEngine::applyControllerValue(int controller, float value)
{
    if (controller == 19)
        setParameter(441, 0, 0, value);
    return value;
}

// Fills the table that is not current so that velocity k gives k, then makes it current. The
// release store comes last, so a reader that acquires the index sees a completely filled table.
// Two resets at the same time would write the same table, so callers must not overlap.
void SynthEngine::resetVelocityTable()
{
    const int next = 1 - velocityTableCurrent_.load(std::memory_order_relaxed);
    for (int k = 0; k < 128; ++k)
        velocityTables_[next][k].store(k, std::memory_order_relaxed);
    velocityTableCurrent_.store(next, std::memory_order_release);
}

void SynthEngine::setIndexedValue(int i, float value)
{
    // An index out of range is moved to the nearest end and not refused: -3 writes entry 0.
    // getIndexedValue does the same, so a read with the same index finds the value again.
    indexedValues_[i < 0 ? 0 : i > kIndexedValues - 1 ? kIndexedValues - 1 : i] = value;
}

float SynthEngine::getIndexedValue(int i)
{
    return indexedValues_[i < 0 ? 0 : i > kIndexedValues - 1 ? kIndexedValues - 1 : i];
}

// ---- names

const char* SynthEngine::getParameterNameText(int index, SimpleString& out, bool shortKey, bool withPrefix)
{
    // The leading :: is needed, as an unqualified call would find this member first and not the
    // free function with the engine as its first argument.
    return ::getParameterNameText(*this, index, out, shortKey, withPrefix);
}

void SynthEngine::copyParameterDisplayName(int index, char* buffer, int bufferSize)
{
    // A negative size must not reach the cast to size_t below, where it would become a huge limit.
    if (buffer == nullptr || bufferSize <= 0)
        return;
    SimpleString name(SimpleString::reserve256);
    getParameterNameText(index, name, false, true);
    // Cuts a long name and still terminates it: a buffer of 8 receives at most 7 characters.
    std::snprintf(buffer, size_t(bufferSize), "%s", name.text());
}

EffectsRack* SynthEngine::layerRack(int l)
{
    // Null stands for a layer number out of range or a layer that does not exist, so callers must
    // test the answer.
    return l >= 0 && l < kLayerCount && layers_[l] ? layers_[l]->rack.get() : nullptr;
}

EffectsRack* SynthEngine::partRack(int rack)
{
    return rack >= 0 && rack < PartLayout::kPartRackCount ? partRacks_[rack].get() : nullptr;
}

int SynthEngine::customControlLabel(int i, SimpleString& out)
{
    return customControlLabelOf(*this, i, out);
}

int SynthEngine::modEnvelopeBaseParameter(int e)
{
    return PartLayout::modEnvelopeFirstIndex(e, modEnvelope2Base_);
}

// No buffer size is passed, so the caller must provide room for whatever text getParameterDisplay
// writes. The answer is 1 whatever the id.
int SynthEngine::describeParameterValue(int id, float value, char* text)
{
    getParameterDisplay(id, text, value);
    return 1;
}
