// The audio side of a parameter change: the root's deferred pass hands each
// changed parameter here, and its value reaches the module objects - the
// matrix rows, the LFOs, the racks, the master filter, the layers' records
// and the envelopes. Everything here runs on the audio thread (inside render
// or a voice start), so nothing allocates and nothing waits: envelope work
// goes through the work envelope reserved at construction, and the racks'
// busy flags are taken by one test-and-set.
#include "SynthEngine.h"

#include "BipolarFilterUnit.h"
#include "EffectsRack.h"
#include "FilterModuleParamBlock.h"
#include "FilterTypeMenus.h"
#include "HarmonicsParamBlock.h"
#include "ModSourceTable.h"
#include "MotionRecorder.h"
#include "PartLfo.h"
#include "PartParameterLayout.h"
#include "StoredEnvelope.h"
#include "SynthLayer.h"
#include "SynthVoice.h"
#include "ValueConversions.h"

namespace {

constexpr float kSwitchOn = 0.01f;
constexpr float kHalf = 0.5f;
// The recorder's answer when its take is complete.
constexpr int kRecordingFinished = 3;

// Parameters of the part's own group.
constexpr int kBypassReset = 2507;
constexpr int kSustainMode = 2510;
constexpr int kSceneDepth = 2538;
constexpr int kLastSceneComponent = 2542;
constexpr int kMasterFilterFrequency = 2523;
constexpr int kMasterFilterQuality = 2524;
constexpr int kMasterFilterMode = 2525;
// Above this the frequency knob stops; the filter's knob never reaches 0
// (bypass) from the low side or 1 from the high side.
constexpr float kMasterFilterTop = 0.99f;

// Places inside an envelope group.
constexpr int kSimplePlace = 1;
constexpr int kLoopPlace = 3;
constexpr int kSyncPlace = 11;
constexpr int kChaosTrigger = 16;
constexpr int kChaosLevels = 17;
constexpr int kChaosCurves = 18;
constexpr int kFirstStage = 19;
constexpr int kStages = 5;
// Only the first four modulation envelopes have a simple mode.
constexpr int kSimpleModeEnvelopes = 4;

// LFO places read beside the applied one.
constexpr int kLfoRate = LFOModule::kRate;
constexpr int kLfoSync = LFOModule::kSync;
constexpr int kLfoUnidirectional = LFOModule::kUnidirectional;

// Matrix row places.
enum RowPlace { kRowSource, kRowTarget, kRowInvert, kRowDepth, kRowMute, kRowSmoothing, kRowAll };

// Feature bits of the layer records.
constexpr int kWaveshaperFeature = 0x40000;
constexpr int kHarmonicsFeature = SynthLayer::kGranularFeature;
constexpr int kHarmonicsLast = 149;
constexpr int kWaveshaperLast = PartLayout::kWaveshaperOffset + 12;
constexpr int kFilterModuleLast = PartLayout::kFilterModuleOffset + PartLayout::kFilterModuleSize;
constexpr int kLayerRackLast = PartLayout::kLayerRackOffset + PartLayout::kLayerRackSize - 1;

bool inRange(int index, int first, int last)
{
    return index >= first && index <= last;
}

} // namespace

void SynthEngine::reserveApplyRoom()
{
    applyWork_ = std::make_unique<StoredEnvelope>(8);
    applyWork_->reservePoints(StoredEnvelope::kMaxStoredCount);
    // The stage controls of the envelopes as built.
    publishAllEnvelopeStages(*applyWork_, true);
}

int SynthEngine::takeClearedRow(int& row)
{
    if (!clearedRowFlag_.exchange(0, std::memory_order_acq_rel))
        return 0;
    row = clearedRow_.load(std::memory_order_relaxed);
    return 1;
}

// ---- envelopes on the work envelope

void SynthEngine::applyEnvelopeStages(int id, float attack, float hold, float decay, float sustain, float release)
{
    buildEnvelopeFromControls(*applyWork_, id, 1, attack, hold, decay, sustain, release);
}

void SynthEngine::applyEnvelopeStageValue(int id, int stage, float value)
{
    changeEnvelopeControl(*applyWork_, id, stage, value);
}

void SynthEngine::applyEnvelopeChaos(int id, float levelChance, float shapeChance)
{
    // The points stay where they are; levels and shapes are dealt again.
    editEnvelopeWith(*applyWork_, id, 4, 0, 1, 1, 0.0f, levelChance, shapeChance);
}

void SynthEngine::rewriteEnvelope(int id)
{
    refreshEnvelopeWith(*applyWork_, id);
}

void SynthEngine::triggerEnvelopeChaos(int b)
{
    applyEnvelopeChaos(b, getParameterValue(b + kChaosLevels), getParameterValue(b + kChaosCurves));
    rewriteEnvelope(b);
    // The envelope's first place: its retrigger.
    applyParameterChange(b, 1.0f);
    // The trigger sets itself back.
    RhEngine::setParameter(b + kChaosTrigger, 0, 0, 0.0f);
}

// The module's switches, routing, filter types and key tracking as the
// layer's voices read them from the kernel record; the voices write cutoff
// and resonance themselves, and the note start the per-filter offsets.
void SynthEngine::refreshKernelRecord(SynthLayer& layer)
{
    if (!layer.blockKernel || !layer.filterModule)
        return;
    const FilterModuleRecord& module = *layer.filterModule;
    BlockKernelParams& kernel = *layer.blockKernel;
    kernel.enabled = module.on;
    kernel.parallelRouting = module.parallel;
    kernel.slotAOn = module.filterOn[0] != 0 ? 1 : 0;
    kernel.slotBOn = module.filterOn[1] != 0 ? 1 : 0;
    // The type places hold the kernel's own type numbers (the filter page's menus map
    // their entries to them); a number past the kernel's types is no filter.
    kernel.typeA = filterTypeNumber(module.filterType[0]);
    kernel.typeB = filterTypeNumber(module.filterType[1]);
    // The key-tracking centre choice, the tracking amount and its inversion.
    kernel.ownerValues[0] = module.keyTrackingMid;
    kernel.ownerValues[1] = module.keyTracking;
    kernel.ownerValues[2] = module.keyTrackingInvert;
    kernel.changed = 1;
}

// ---- the pass

void SynthEngine::applyParameterChange(int index, float v)
{
    // 1. The Vorl recorder follows its two parameters; a finished take
    // becomes modulation envelopes.
    if (recorder_->recordValue(index, getSongPosition(), v) == kRecordingFinished) {
        convertVorlRecording(1);
        return;
    }
    // 2. A registered modulation target takes the value as its base.
    modTable_->setBaseById(index, v);

    // 3. Matrix rows.
    if (applyRowPlace(index, v))
        return;

    // 4. LFOs: the output's polarity first, then the unit.
    if (inRange(index, PartLayout::kLfoFirst, PartLayout::kLfoFirst + PartLayout::kLfoCount * PartLayout::kLfoSize - 1)) {
        const int k = (index - PartLayout::kLfoFirst) / PartLayout::kLfoSize;
        const int j = (index - PartLayout::kLfoFirst) % PartLayout::kLfoSize;
        PartLfo& lfo = *lfos_[k];
        if (j == kLfoUnidirectional)
            lfo.output.polarity = v < kHalf ? 1 : 0;
        const bool synced = getParameterValue(PartLayout::lfoPlaceIndex(k, kLfoSync)) > kSwitchOn;
        LFOModule::applyParameter(j, lfo.unit, synced, v, getTempo(),
                                  getParameterValue(PartLayout::lfoPlaceIndex(k, kLfoRate)));
        return;
    }

    // 5. The scene depth and components: the scenes are applied again.
    if (inRange(index, kSceneDepth, kLastSceneComponent)) {
        sceneUpdate_.store(1, std::memory_order_relaxed);
        return;
    }

    // 6. The bypass reset, only at exactly 1.
    if (index == kBypassReset) {
        if (v == 1.0f)
            resetAllRacks();
        return;
    }

    // 7. Sustain mode.
    if (index == kSustainMode) {
        sustainMode_ = parameterValueToIndex(v);
        return;
    }

    // 8. Simple-mode switches of the first modulation envelopes.
    for (int e = 0; e < kSimpleModeEnvelopes; ++e) {
        const int b = modEnvelopeBaseParameter(e);
        if (b >= 0 && index == b + kSimplePlace) {
            applySimpleEnvelope(index, v);
            return;
        }
    }

    // 9. The master filter.
    if (inRange(index, kMasterFilterFrequency, kMasterFilterMode)) {
        applyMasterFilter(index, v);
        return;
    }

    // 10. Switches of the part racks' slots.
    for (int r = 0; r < PartLayout::kPartRackCount; ++r) {
        const int first = PartLayout::partRackFirstIndex(r);
        if (inRange(index, first, first + PartLayout::kPartRackStride - 1)) {
            const int i = index - first;
            if (i % PartLayout::kSlotSize == 1)
                switchRackSlot(*partRacks_[r], i / PartLayout::kSlotSize, v > kSwitchOn, index);
            return;
        }
    }

    // 11. The layers.
    for (int l = 0; l < kLayerCount; ++l)
        applyLayerPlace(l, index, v);

    // 12. Chaos triggers and stage values of the modulation envelopes.
    for (int e = 0; e < kModEnvelopeCount; ++e) {
        const int b = modEnvelopeBaseParameter(e);
        if (b < 0)
            continue;
        if (index == b + kChaosTrigger && v > kSwitchOn) {
            triggerEnvelopeChaos(b);
        } else if (inRange(index, b + kFirstStage, b + kFirstStage + kStages - 1)) {
            applyEnvelopeStageValue(b, index - kFirstStage - b, v);
        }
    }

    // 13. The last modulation envelope, when it plays per voice, reaches the
    // voices that sound now.
    updateVoiceModEnvelopes(index);
}

bool SynthEngine::applyRowPlace(int index, float v)
{
    if (!inRange(index, PartLayout::kMatrixFirst,
                 PartLayout::kMatrixFirst + PartLayout::kMatrixRows * PartLayout::kMatrixRowSize - 1))
        return false;
    const int r = (index - PartLayout::kMatrixFirst) / PartLayout::kMatrixRowSize;
    const int k = (index - PartLayout::kMatrixFirst) % PartLayout::kMatrixRowSize;
    ModSourceTable& table = *modTable_;
    switch (k) {
    case kRowSource:
    case kRowTarget: {
        const int n = parameterValueToIndex(v);
        if (n == 0 && k == kRowSource) {
            clearedRow_.store(r, std::memory_order_relaxed);
            clearedRowFlag_.store(1, std::memory_order_release);
        }
        if (n >= 1) {
            if (k == kRowSource)
                table.setSlotSource(n - 1, r);
            else
                table.setSlotDestination(n - 1, r);
            announceSlotTargets(r, 1);
            break;
        }
        // Listeners hear of the targets that lose their last routing before
        // the row lets go of them.
        announceLostTargets(r);
        if (k == kRowSource)
            table.clearSlotSource(r);
        else
            table.clearSlotDestination(r);
        break;
    }
    case kRowInvert: table.setSlotInvert(r, clamp01(v)); break;
    case kRowDepth: table.setSlotAmount(r, clamp01(v)); break;
    case kRowMute: table.setSlotMuted(r, v > kHalf ? 1 : 0); break;
    case kRowSmoothing: table.setSlotDamping(r, v); break;
    default:
        table.setSlotAll(r, v > kSwitchOn ? 1 : 0);
        announceSlotTargets(r, 1);
        break;
    }
    return true;
}

void SynthEngine::announceLostTargets(int r)
{
    const ModSourceTable& table = *modTable_;
    for (int n = 0;; ++n) {
        const ModSource* target = table.slotTargetAt(n, r);
        if (target == nullptr)
            break;
        const int id = table.getEntryId(table.indexOfFeed(target));
        if (id < 0)
            continue;
        // Another active row on the target keeps it modulated, whether it
        // comes before this row or after it.
        const int first = table.findSlotOfEntry(id, 0, nullptr, 1);
        const int second = table.findSlotOfEntry(id, 1, nullptr, 1);
        const bool usedElsewhere = (first >= 0 && first != r) || (first == r && second >= 0);
        if (!usedElsewhere)
            notifyRoutingListeners(-1, id);
    }
}

void SynthEngine::switchRackSlot(EffectsRack& rack, int slot, bool on, int index)
{
    // A rack busy with a type change gets the switch at a later pass.
    if (!rack.trySetSlotActive(slot, on))
        keepParameterChanged(index);
}

void SynthEngine::resetAllRacks()
{
    EffectsRack* racks[4] = {layers_[0]->rack.get(), layers_[1]->rack.get(), partRacks_[0].get(),
                             partRacks_[1].get()};
    for (EffectsRack* rack : racks)
        if (rack != nullptr)
            rack->resetActiveUnits();
    compensatingDelays_[0].clear();
    compensatingDelays_[1].clear();
}

void SynthEngine::applyMasterFilter(int index, float v)
{
    float f = getParameterValue(kMasterFilterFrequency);
    float q = getParameterValue(kMasterFilterQuality);
    bool high = getParameterValue(kMasterFilterMode) > kSwitchOn;
    if (index == kMasterFilterQuality)
        q = v;
    else if (index == kMasterFilterMode)
        high = v > kSwitchOn;
    else
        f = v;
    // The frequency stops below the top whichever place changed, so that
    // one stored setting always gives one filter.
    float x = (f < kMasterFilterTop ? f : kMasterFilterTop) * 0.5f;
    if (high)
        x += 0.5f;
    const float y = 2.0f * x - 1.0f;
    for (auto& filter : bipolarFilters_) {
        filter->setParameter(0, y);
        filter->setParameter(1, q);
    }
}

bool SynthEngine::applyLayerPlace(int l, int index, float v)
{
    SynthLayer& layer = *layers_[l];
    const int offset = index - PartLayout::layerFirstIndex(l);
    bool acted = false;
    if (inRange(offset, PartLayout::kFilterModuleOffset, kFilterModuleLast) &&
        hasFeature(SynthLayer::kFilterModuleFeature) && layer.filterModule) {
        setFilterModuleValue(offset - PartLayout::kFilterModuleOffset, v, *layer.filterModule);
        refreshKernelRecord(layer);
        acted = true;
    }
    if (inRange(offset, PartLayout::kWaveshaperOffset, kWaveshaperLast) && hasFeature(kWaveshaperFeature) &&
        layer.waveshaper) {
        SynthLayer::setWaveshaperPlace(offset - PartLayout::kWaveshaperOffset, *layer.waveshaper, v);
        acted = true;
    }
    if (inRange(offset, PartLayout::kHarmonicsOffsetInOsc, kHarmonicsLast) && hasFeature(kHarmonicsFeature) &&
        layer.harmonics) {
        applyHarmonicsParameter(offset - PartLayout::kHarmonicsOffsetInOsc, *layer.harmonics, v);
        acted = true;
    }
    const int envelopes[2] = {PartLayout::ampEnvelopeFirstIndex(l),
                              hasFeature(SynthLayer::kFilterModuleFeature) ? PartLayout::filterEnvelopeFirstIndex(l)
                                                                           : -1};
    for (const int b : envelopes) {
        if (b < 0)
            continue;
        if (index == b + kChaosTrigger && v > kSwitchOn) {
            triggerEnvelopeChaos(b);
            acted = true;
        } else if (index == b + kSimplePlace) {
            applySimpleEnvelope(index, v);
            acted = true;
        } else if (inRange(index, b + kFirstStage, b + kFirstStage + kStages - 1)) {
            applyEnvelopeStageValue(b, index - kFirstStage - b, v);
            acted = true;
        }
    }
    if (inRange(offset, PartLayout::kLayerRackOffset, kLayerRackLast) && layer.rack) {
        const int i = offset - PartLayout::kLayerRackOffset;
        if (i % PartLayout::kSlotSize == 1)
            switchRackSlot(*layer.rack, i / PartLayout::kSlotSize, v > kSwitchOn, index);
        acted = true;
    }
    return acted;
}

void SynthEngine::updateVoiceModEnvelopes(int index)
{
    const int u = lastModEnvelopeIndex(0);
    if (u < 0 || !isPolyLastModEnvelope(u))
        return;
    const int b = modEnvelopeBaseParameter(u);
    if (b < 0 || index < b || index >= b + PartLayout::kEnvelopeSize)
        return;
    const float tempo = getParameterValue(b + kSyncPlace) > kSwitchOn ? getTempo() : 60.0f;
    StoredEnvelope& shape = *applyWork_;
    resetWorkEnvelope(shape);
    getEnvelopeForGroup(shape, b, b + kSyncPlace, parameterValueToIndex(getParameterValue(b + kLoopPlace)), tempo,
                        1.0f);
    VoiceBase* head = activeVoiceHead_.get();
    for (VoiceBase* voice = head->next; voice != head; voice = voice->next)
        if (SynthVoice* synth = dynamic_cast<SynthVoice*>(voice))
            synth->setModEnvelope(shape);
}
