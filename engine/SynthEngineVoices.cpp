// How a part keeps and stops its voices, prepares itself for playing, moves
// its modulation sources on per block, hands each voice its per-output
// values, loads a tuning file, and the small layer utilities beside them.
#include "SynthEngine.h"

#include "BlockKernel.h"
#include "ControllerSources.h"
#include "CustomControl.h"
#include "DepthEnvelope.h"
#include "EffectsRack.h"
#include "IntArray.h"
#include "LFOModule.h"
#include "LadderFilter.h"
#include "ModSourceTable.h"
#include "PartLfo.h"
#include "PartParameterLayout.h"
#include "PreferenceStore.h"
#include "RandomNumbers.h"
#include "SoundGenerator.h"
#include "SynthLayer.h"
#include "SynthVoice.h"
#include "TableWaveform.h"
#include "ThinRule.h"
#include "TuningTable.h"
#include "ValueConversions.h"
#include "VoiceBase.h"
#include "VoicePool.h"
#include "WavetableOscillator.h"

#include <cmath>
#include <cstring>
#include <strings.h>

namespace {

// Switch parameters are stored as floats, so a switch counts as on once its value is above this,
// not only at exactly 1.0.
constexpr float kSwitchThreshold = 0.01f;
// Lower bound for what lfoRateHz returns, so an LFO unit is not handed a zero or negative
// frequency.
constexpr float kMinimumLfoHz = 0.001f;
// Longest pass, in frames, that advanceModulationSources takes when a source in use has a feed of
// kind 2.
constexpr int kClassTwoStep = 32;
constexpr int kFadeOutFrames = 100;
constexpr int kSilenceSeconds = 40;
constexpr int kLastLfoPolyParameter = SynthEngineParamBlock::kFirstPartParameter + 30;
// This and the other envelope places are offsets from modEnvelopeBaseParameter(k), not parameter
// numbers by themselves.
constexpr int kEnvelopeDepthPlace = 7;
constexpr int kEnvelopeSpeedPlace = 8;
constexpr int kAutoChaosPlace = 15;
constexpr int kChaosTriggerPlace = 16;
constexpr int kSamplePlaybackPedalPlace = 22;
constexpr int kAmpLoopSwitch = 176;
constexpr int kFilterLoopSwitch = 280;
constexpr int kPitchLoopSwitch = 389;
constexpr int kAmpSyncOffset = 184;
constexpr int kFilterSyncOffset = 288;
constexpr int kZonePlace = 9;
constexpr int kSimpleEnvelopeStage = 19;
constexpr int kFirstCustomControlParameter = 2552;
constexpr const char* kTuningFolder = "Settings Library/Presets/Tuning File";

// Turns a rate feed into hertz and holds it at the minimum. The comparison is written so that a
// result that is not a number also ends up as the minimum.
float lfoRateHz(bool synced, float rate, float tempo)
{
    const float hz = LFOModule::rateToHertz(synced, rate, tempo);
    return hz > kMinimumLfoHz ? hz : kMinimumLfoHz;
}

} // namespace

// ---- pools and stopping

void SynthEngine::buildSynthVoicePool()
{
    // The pool is filled once; later calls return here, even if the first call stopped early
    // because the pool took no more voices.
    if (synthVoicePoolBuilt_)
        return;
    VoicePool& pool = *voicePools_[1];
    for (int i = 0; i < VoicePool::kPlaces; ++i) {
        std::unique_ptr<VoiceBase> voice(new VoiceBase());
        // Until add succeeds the unique_ptr still owns the voice, so a refused voice is deleted on
        // the way out of the loop. The release below comes only after success, because from then
        // on the pool holds the pointer.
        if (pool.add(voice.get()) == 0)
            break;
        voice.release();
    }
    synthVoicePoolBuilt_ = 1;
}

// Modes 0 and 2 only set the stop state. Mode 1 empties the list at once and resumes. Modes 3 to 5
// release voices but keep the list: 4 fades the voices that are not held over 100 frames, 5
// releases the held ones with a length of 0, and 3 does both. Other modes do nothing.
void SynthEngine::stopVoices(int mode)
{
    // The head is a sentinel of a circular list, not a sounding voice. The list is empty when
    // head->next is the head itself, and then the loops below do not run.
    VoiceBase* head = activeVoiceHead_.get();
    switch (mode) {
    case 0:
        stopState_ = 1;
        break;
    case 1: {
        VoiceBase* voice = head->next;
        while (voice != head) {
            // The successor is taken first, because the voice's own links are cleared a few lines
            // down.
            VoiceBase* next = voice->next;
            voice->previous->next = next;
            next->previous = voice->previous;
            // Null links mark a voice as being in no list, and unlinkActiveVoice tests for that.
            // The unlinking is written out here so the list is published once after the loop
            // instead of once per voice.
            voice->next = voice->previous = nullptr;
            voice->reset();
            voicePools_[1]->release(voice);
            voice = next;
        }
        publishActiveVoices();
        // Forty seconds counted in samples, for example 1,920,000 at 48,000 Hz. The counter is 64
        // bits wide.
        silenceCounter_ = static_cast<int64_t>(getSampleRate() * kSilenceSeconds);
        // resume sets stopState_ to 2, so this mode ends in the same stop state as mode 2.
        resume();
        break;
    }
    case 2:
        stopState_ = 2;
        break;
    case 3:
    case 4:
    case 5:
        // The walk reads voice->next after the release has begun, so beginVoiceRelease has to
        // leave the voice linked in the list.
        for (VoiceBase* voice = head->next; voice != head; voice = voice->next) {
            const bool held = isVoiceHeld(*voice);
            if (!held && mode != 5)
                beginVoiceRelease(*voice, kFadeOutFrames);
            else if (held && mode != 4)
                beginVoiceRelease(*voice, 0);
        }
        // Readers of the published copy skip voices by their released flag, so the copy is
        // refreshed even though no voice was unlinked here.
        publishActiveVoices();
        break;
    default:
        break;
    }
}

void SynthEngine::resume()
{
    // Puts the audio path back to a fresh start: racks on the direct path, delays emptied, filter
    // rate set again, gain ramp and pitch bend returned to neutral. It does not touch the voice
    // list; stopVoices mode 1 empties that before calling here.
    stopState_ = 2;
    EffectsRack* racks[] = {layers_[0]->rack.get(), layers_[1]->rack.get(), partRacks_[0].get(),
                            partRacks_[1].get()};
    // A layer or the part may have no rack in one of these places, so null entries are passed
    // over.
    for (EffectsRack* rack : racks) {
        if (rack == nullptr)
            continue;
        // One try at the rack: a busy rack keeps its units as they are, but
        // its stream goes back on the direct path all the same.
        rack->resume();
        rack->blockStream.fifo.direct = 1;
    }
    compensatingDelays_[0].clear();
    compensatingDelays_[1].clear();
    ladderFilter_->setSampleRate(getSampleRate());
    resetGainRampState(gainRamps_[4]);
    // The ratio, the last raw bend and the bend index are reset together, so none of them carries
    // over a bend from before the stop.
    playbackRatio_ = 1.0;
    lastRawBend_ = 8192.0;
    bendIndex_ = -1;
}

// ---- the active-voice list and its published copy

void SynthEngine::linkActiveVoice(VoiceBase* voice)
{
    // The voice goes in just before the sentinel, which is the tail, so a walk from head->next
    // meets voices in the order they were linked.
    VoiceBase* head = activeVoiceHead_.get();
    voice->previous = head->previous;
    voice->next = head;
    head->previous->next = voice;
    head->previous = voice;
    publishActiveVoices();
}

void SynthEngine::unlinkActiveVoice(VoiceBase* voice)
{
    // A voice with null links is already out of the list, so a second call changes nothing and
    // publishes nothing.
    if (voice->next == nullptr || voice->previous == nullptr)
        return;
    voice->previous->next = voice->next;
    voice->next->previous = voice->previous;
    voice->next = voice->previous = nullptr;
    publishActiveVoices();
}

void SynthEngine::publishActiveVoices()
{
    // One writer (the audio thread); readers retry while the sequence is odd
    // or moved during their copy. Every field is stored with release and read
    // with acquire, so a reader that sees any new field also sees the odd
    // sequence stored before it.
    const uint32_t sequence = publishedSequence_.load(std::memory_order_relaxed);
    // An odd sequence marks the copy as being written. With a starting value of 4 it is 5 during
    // the update and 6 at the end, so a reader that began at 4 sees a different number and starts
    // over.
    publishedSequence_.store(sequence + 1, std::memory_order_relaxed);
    VoiceBase* head = activeVoiceHead_.get();
    int n = 0;
    // The copy stops at kPublishedVoices entries. When more voices are active, the ones linked
    // last are left out.
    for (VoiceBase* voice = head->next; voice != head && n < kPublishedVoices; voice = voice->next, ++n) {
        PublishedVoice& p = publishedVoices_[n];
        SynthVoice* synth = synthVoiceOf(voice);
        p.note.store(voice->note, std::memory_order_release);
        p.secondNote.store(voice->key, std::memory_order_release);
        p.identifiers[0].store(voice->key, std::memory_order_release);
        // For a SynthVoice the second identifier is its voice index; another kind of voice gives
        // its keyValue instead.
        p.identifiers[1].store(synth != nullptr ? synth->voiceIndex : voice->keyValue, std::memory_order_release);
        p.released.store(voice->released, std::memory_order_release);
        for (int l = 0; l < kLayerCount; ++l) {
            // An address inside the voice is published, not a copy of its state, and null stands
            // for a layer whose sample voice has not been built. A reader's pointer lasts only as
            // long as that object.
            p.samplePlayback[l].store(synth != nullptr && synth->sampleVoiceBuilt(l) ? &synth->sampleVoice(l) : nullptr,
                                      std::memory_order_release);
            p.oscillator[l].store(synth != nullptr && synth->hasOwnSources(l) ? &synth->layerOscillator(l) : nullptr,
                                  std::memory_order_release);
        }
    }
    publishedCount_.store(n, std::memory_order_release);
    // This even value must be stored last: it tells readers that the entries and the count above
    // belong together.
    publishedSequence_.store(sequence + 2, std::memory_order_release);
}

// Copies the unreleased published voices without taking a lock and returns how many were written,
// at most capacity. Either output array may be null. After a retry, entries past the returned
// count can hold leftovers of a discarded attempt, so callers must not read beyond that count.
int SynthEngine::readPublishedVoices(SoundingNote* notes, VoiceInfo* infos, int layer, int capacity)
{
    const int l = layer == 1 ? 1 : 0;
    for (;;) {
        const uint32_t before = publishedSequence_.load(std::memory_order_acquire);
        // An odd value means the writer is in the middle of an update, so the loop spins until it
        // is even again.
        if (before & 1u)
            continue;
        const int count = publishedCount_.load(std::memory_order_acquire);
        int filled = 0;
        // The index is bounded by the array size as well as by the count, so even a count read
        // during an update cannot lead outside the array.
        for (int i = 0; i < count && i < kPublishedVoices && filled < capacity; ++i) {
            const PublishedVoice& p = publishedVoices_[i];
            // Released voices are skipped, so filled can fall behind i and the output has no gaps.
            if (p.released.load(std::memory_order_acquire))
                continue;
            if (notes != nullptr) {
                notes[filled].note = p.note.load(std::memory_order_acquire);
                notes[filled].secondNote = p.secondNote.load(std::memory_order_acquire);
            }
            if (infos != nullptr) {
                infos[filled].identifiers[0] = p.identifiers[0].load(std::memory_order_acquire);
                infos[filled].identifiers[1] = p.identifiers[1].load(std::memory_order_acquire);
                infos[filled].note = p.note.load(std::memory_order_acquire);
                infos[filled].samplePlayback = p.samplePlayback[l].load(std::memory_order_acquire);
                infos[filled].oscillator = p.oscillator[l].load(std::memory_order_acquire);
            }
            ++filled;
        }
        // If the sequence moved during the copy, the entries may mix two states. The attempt is
        // then dropped and filled starts again from 0.
        if (publishedSequence_.load(std::memory_order_acquire) == before)
            return filled;
    }
}

void SynthEngine::listSoundingNotes(SoundingNoteCollector& collector)
{
    // The notes are copied to a local array first and handed over afterwards. Calling the
    // collector inside the retry loop could add the same note twice.
    SoundingNote notes[kPublishedVoices];
    const int count = readPublishedVoices(notes, nullptr, 0, kPublishedVoices);
    for (int i = 0; i < count; ++i)
        collector.add(notes[i]);
}

int SynthEngine::fillVoiceInfo(VoiceInfo* records, int count, int layer)
{
    // Each record is marked empty with -1 first, so a caller that ignores the returned count can
    // still tell where the filled records end.
    for (int i = 0; i < count; ++i)
        records[i].identifiers[0] = -1;
    if (count <= 0)
        return 0;
    // Reading into a local array keeps leftovers of a discarded attempt out of the caller's
    // records; those past filled keep their -1.
    VoiceInfo infos[kPublishedVoices];
    const int filled = readPublishedVoices(nullptr, infos, layer, count < kPublishedVoices ? count : kPublishedVoices);
    for (int i = 0; i < filled; ++i)
        records[i] = infos[i];
    return filled;
}

// Returns -1 with the records untouched when either lock is taken, otherwise the number of records
// filled, which may be 0. Unlike the published copy, this walks the live list, so both locks are
// held until the end.
int SynthEngine::collectGrainVoices(GrainVoiceRecord* records, int count, int layer)
{
    // The render holds the document read lock throughout (voices start and
    // stop under it, as it dispatches the block's events) and the engine
    // mutex while it plays them; it only tries both, and so does the copy:
    // neither thread ever waits on the other.
    if (!tryLockDocumentRead())
        return -1;
    // The document lock is already held at this point, so a failed second try has to give it back.
    // On success the two are released in the reverse order.
    if (!tryLockEngine()) {
        unlockDocumentRead();
        return -1;
    }
    for (int i = 0; i < count; ++i)
        records[i].id = -1;
    const int l = layer == 1 ? 1 : 0;
    int filled = 0;
    VoiceBase* head = activeVoiceHead_.get();
    for (VoiceBase* voice = head->next; voice != head && voice != nullptr && filled < count; voice = voice->next) {
        SynthVoice* synth = synthVoiceOf(voice);
        if (synth == nullptr)
            continue;
        GrainVoiceRecord& r = records[filled++];
        r.id = synth->voiceIndex;
        r.index = voice->key;
        r.note = voice->note;
        // The active flags are cleared first, so a record whose layer has no sample voice or no
        // oscillator of its own reads as inactive and does not keep the caller's old contents.
        r.sampleState.active = r.sampleSet.active = r.oscillatorState.active = 0;
        if (synth->sampleVoiceBuilt(l))
            synth->sampleVoice(l).copyGrainPictures(r.sampleState, r.sampleSet);
        if (synth->hasOwnSources(l))
            synth->layerOscillator(l).copyGrainPicture(r.oscillatorState);
    }
    unlockEngine();
    unlockDocumentRead();
    return filled;
}

// ---- modulation advance

bool SynthEngine::isLfoSynced(int j)
{
    return parameterValueToIndex(getParameterValue(PartLayout::lfoPlaceIndex(j, LFOModule::kSync))) > 0;
}

// Moves the part's sources through one block in one or more passes. In each pass it takes the
// changed LFO feeds, ticks the LFOs and envelopes, then advances the table's slews and ramps, so
// feeds read in the next pass can reflect this one. The wheel, dual and constant sources follow
// once, after the last pass.
void SynthEngine::advanceModulationSources(int frames, int anyKeyVoice, int allReleased)
{
    const bool lfo8PerVoice = getParameterValue(kLastLfoPolyParameter) > kSwitchThreshold;
    // When the last LFO runs per voice it is left out of the shared list, so its shared output is
    // not ticked here. Its settings go to the voices in the loop below.
    const int handled = lfo8PerVoice ? kLfoCount - 1 : kLfoCount;
    int advanced[kLfoCount];
    int advancedCount = 0;
    bool classTwo = false;
    for (int j = 0; j < handled; ++j) {
        const ModOutput* source = &lfos_[j]->output;
        if (!modTable_->isSourceInUse(source))
            continue;
        advanced[advancedCount++] = j;
        int kind = 0;
        if (modTable_->maxFeedKindOfModulator(source, kind) && kind == 2)
            classTwo = true;
    }
    bool envelopeInUse[kModEnvelopeCount];
    for (int k = 0; k < kModEnvelopeCount; ++k) {
        const ModOutput* source = &groupA_[kModEnvelope1 + k];
        envelopeInUse[k] = modTable_->isSourceInUse(source) != 0;
        int kind = 0;
        if (envelopeInUse[k] && modTable_->maxFeedKindOfModulator(source, kind) && kind == 2)
            classTwo = true;
    }
    // One kind 2 feed shortens the passes for all sources. A block of 100 frames then runs as 32,
    // 32, 32 and 4; without such a feed it is a single pass of 100.
    const int step = classTwo ? kClassTwoStep : frames;
    advancePassCount_ = 0;

    int remaining = frames;
    while (remaining > 0) {
        for (int i = 0; i < advancedCount; ++i) {
            const int j = advanced[i];
            ModSource& amplitude = *lfoTargets_[j];
            // lfoTargets_ holds the amplitude feeds of all LFOs first and their rate feeds after
            // them, so the rate of LFO j sits kLfoCount places further on.
            ModSource& rate = *lfoTargets_[kLfoCount + j];
            Lfo& unit = lfos_[j]->unit.main;
            // An LFO setting is worked out again only when its feed is flagged as changed, and the
            // flag is cleared along the way.
            if (amplitude.changed) {
                amplitude.changed = 0;
                unit.setAmplitude(0.5f * modFeedValue(&amplitude));
            }
            if (rate.changed) {
                rate.changed = 0;
                unit.setFrequency(lfoRateHz(isLfoSynced(j), modFeedValue(&rate), getTempo()));
            }
        }
        if (lfo8PerVoice) {
            const int j = kLfoCount - 1;
            ModSource& amplitude = *lfoTargets_[j];
            ModSource& rate = *lfoTargets_[kLfoCount + j];
            const bool synced = isLfoSynced(j);
            const float tempo = getTempo();
            VoiceBase* head = activeVoiceHead_.get();
            for (VoiceBase* v = head->next; v != head; v = v->next) {
                // The flags are cleared inside the voice loop, so with no active voice a change
                // stays flagged.
                amplitude.changed = 0;
                rate.changed = 0;
                SynthVoice* voice = dynamic_cast<SynthVoice*>(v);
                if (voice == nullptr)
                    continue;
                // An index outside the range of modulation voices is passed on as -1 instead of
                // being used as a slot.
                const int slot = voice->voiceIndex >= 0 && voice->voiceIndex < kModVoiceCount ? voice->voiceIndex : -1;
                const float a = 0.5f * modFeedValueForVoice(&amplitude, slot);
                const float hz = lfoRateHz(synced, modFeedValueForVoice(&rate, slot), tempo);
                voice->setLfo(a, hz);
                // The shared unit takes each voice's values in turn and is left with those of the
                // last synth voice in the list.
                lfos_[j]->unit.main.setAmplitude(a);
                lfos_[j]->unit.main.setFrequency(hz);
            }
        }
        const int f = remaining < step ? remaining : step;
        for (int i = 0; i < advancedCount; ++i) {
            PartLfo& lfo = *lfos_[advanced[i]];
            lfo.output.setValue(-1, lfo.unit.main.tick(f));
        }
        for (int k = 0; k < kModEnvelopeCount; ++k) {
            // Envelopes that feed nothing do not advance, and neither does one that
            // isPolyLastModEnvelope reports.
            if (!envelopeInUse[k] || isPolyLastModEnvelope(k))
                continue;
            DepthEnvelope& generator = *modEnvelopeGenerators_[k];
            const int first = modEnvelopeBaseParameter(k);
            // The knob's 0 to 1 covers a depth of 0.5 to 1.0, so 0 still leaves half depth.
            generator.setDepth(0.5f + 0.5f * getParameterValue(first + kEnvelopeDepthPlace));
            generator.setSpeedKnob(false, getParameterValue(first + kEnvelopeSpeedPlace));
            // Mode 0 applies while a key voice exists and the generator has an owner; otherwise
            // the caller's allReleased is passed through as the mode.
            const int mode = anyKeyVoice && generator.ownerValue() >= 0 ? 0 : allReleased;
            const float before = generator.value();
            float value = before;
            int running = 0;
            int cycleEnded = 0;
            for (int done = 0; done < f;) {
                // The generator takes at most kMaxBlock frames at a time, so a pass may need
                // several pieces. The wrap flags are combined, so a cycle that ends in an early
                // piece is not lost.
                const int piece = f - done < EnvelopeGenerator::kMaxBlock ? f - done : EnvelopeGenerator::kMaxBlock;
                int wrapped = 0;
                generator.advanceBlock(mode, value, running, piece, &wrapped);
                cycleEnded |= wrapped;
                done += piece;
            }
            modEnvelopePlayPositions_[k].store(generator.getProgress(), std::memory_order_relaxed);
            // The output is set only when it differs from the last value sent, so a resting
            // envelope causes no further updates.
            if (value != lastEnvelopeValue_[k]) {
                lastEnvelopeValue_[k] = value;
                groupA_[kModEnvelope1 + k].setValue(-1, value);
            }
            // The trigger is set at most once per pass, even if the envelope wrapped in several
            // pieces.
            if (cycleEnded && getParameterValue(first + kAutoChaosPlace) > kSwitchThreshold)
                setParameter(first + kChaosTriggerPlace, 0, 0, 1.0f);
        }
        modTable_->advanceSlews();
        modTable_->advanceRamps(f);
        // Pass lengths are stored only while there is room, but the count keeps rising. It can
        // therefore exceed the number of stored lengths, and code that walks them must respect
        // both limits.
        if (advancePassCount_ < kAdvancePassesKept)
            advancePasses_[advancePassCount_] = f;
        ++advancePassCount_;
        remaining -= f;
    }

    controllerSources_->tickWheel();
    ModOutput& dual = groupA_[kDualSource];
    if (modTable_->isSourceInUse(&dual)) {
        const float a = modFeedValue(&runOf5_[kDualSourceA]);
        const float b = modFeedValue(&runOf5_[kDualSourceB]);
        const float x = modFeedValue(&runOf5_[kDualCrossfade]);
        // Linear crossfade: x = 0 gives b, x = 1 gives a. With a = 1, b = 0 and x = 0.25 the
        // result is 0.25.
        dual.setValue(-1, b * (1.0f - x) + a * x);
    }
    groupA_[kConstant].setValue(-1, 1.0f);
    groupA_[kBipolarConstant].setValue(-1, 1.0f);
}

// ---- per-output voice routing

void SynthEngine::computeVoiceRouting(int key, int soundId, VoiceRouting& out)
{
    // Without the filter module, the filter envelope, filter loop and pitch loop entries of out
    // are not written, so they keep what the caller put there.
    const bool filterModule = hasFeature(SynthLayer::kFilterModuleFeature);
    const float tempo = getTempo();
    for (int o = 0; o < 2; ++o) {
        int l = layerOfVoiceOutput(key, o);
        // Anything but 1 counts as layer 0, so the result can index layers_ directly.
        l = l == 1 ? 1 : 0;
        // The sample playback settings are chosen by this mapped index, which may differ from l;
        // the other per-layer values below use l.
        const int g = mapLayerIndex(o, key, soundId);
        SynthLayer& layer = *layers_[l];
        const int layerShift = PartLayout::kLayerStride * l;
        out.pedalEffects[o] =
            getParameterValue(PartLayout::samplePlaybackFirstIndex(g == 1 ? 1 : 0) + kSamplePlaybackPedalPlace) >
                    kSwitchThreshold
                ? 1
                : 0;
        if (filterModule && layer.filterEnvelopeTargets[0])
            out.filterEnvelope[o] = modFeedValue(layer.filterEnvelopeTargets[0].get());
        // In the loop entries -1 means no loop. The loop switch is one parameter for both layers,
        // while the value comes from the layer.
        out.ampLoop[o] =
            getParameterValue(kAmpLoopSwitch) > kSwitchThreshold ? modFeedValue(&layer.layerTargets[5]) : -1.0f;
        if (filterModule) {
            const bool loop = getParameterValue(kFilterLoopSwitch) > kSwitchThreshold;
            out.filterLoop[o] = loop && layer.filterEnvelopeTargets[1]
                                    ? modFeedValue(layer.filterEnvelopeTargets[1].get())
                                    : -1.0f;
        }
        // The sync switches, unlike the loop switches, are read per layer through layerShift. An
        // unsynced output gets -1 in place of the tempo.
        out.ampTempo[o] = getParameterValue(kAmpSyncOffset + layerShift) > kSwitchThreshold ? tempo : -1.0f;
        out.filterTempo[o] =
            filterModule && getParameterValue(kFilterSyncOffset + layerShift) > kSwitchThreshold ? tempo : -1.0f;
        // The layer keeps no value for a looping pitch envelope, so the
        // output says "no loop" whatever the switch.
        if (filterModule)
            out.pitchLoop[o] = -1.0f;
        (void)kPitchLoopSwitch;
        BlockKernelParams* kernel = layer.blockKernel.get();
        if (filterModule && kernel != nullptr) {
            // Filter-module feeds 8, 7, 9, 11, 5, 10, 12, 6 hold places 2, 11,
            // 14, 15, 16, 19, 20, 21.
            kernel->balance = modFeedValue(layer.filterModuleTargets[8].get());
            kernel->spread = modFeedValue(layer.filterModuleTargets[7].get());
            kernel->cutoffOffsetA = modFeedValue(layer.filterModuleTargets[9].get());
            kernel->resonanceOffsetA = modFeedValue(layer.filterModuleTargets[11].get());
            kernel->spreadOffsetA = modFeedValue(layer.filterModuleTargets[5].get());
            kernel->cutoffOffsetB = modFeedValue(layer.filterModuleTargets[10].get());
            kernel->resonanceOffsetB = modFeedValue(layer.filterModuleTargets[12].get());
            kernel->spreadOffsetB = modFeedValue(layer.filterModuleTargets[6].get());
            // Set on each call, whether or not one of the values above differs from before.
            kernel->changed = 1;
        }
    }
}

// ---- tuning

int SynthEngine::loadTuningFile(const char* path, int remember)
{
    // A null path is treated as empty. It then contains no tuning folder, so a load from it ends
    // in equal temperament.
    const char* text = path != nullptr ? path : "";
    SimpleString scopeText;
    const SimpleString defaultScope("2");
    PreferenceStore::getValue(SimpleString("General"), SimpleString("ScaleScope"), scopeText, &defaultScope);
    // With no stored preference the scope is 2. Text that is not a number becomes 0, which the
    // test below treats like any other scope except 2.
    const int scope = scopeText.isEmpty() ? 2 : std::atoi(scopeText.text());
    int loaded = 0;
    // When the path is to be remembered under another scope, the table is left alone: only the
    // path is stored and 0 is returned.
    if (!remember || scope == 2) {
        const size_t tailLength = std::strlen(kTuningFolder);
        const char* found = nullptr;
        // Finds the first place where the folder name occurs, ignoring case, and stops once the
        // rest is too short to hold it. From "/old/settings library/presets/tuning file/a" only
        // "/a" is kept, and it is put after this machine's data folder.
        for (const char* p = text; *p != '\0' && std::strlen(p) >= tailLength; ++p)
            if (strncasecmp(p, kTuningFolder, tailLength) == 0) {
                found = p;
                break;
            }
        // The file is read into a table aside, off the document lock; only
        // the finished table is copied in, so a render never plays a scale
        // half read.
        TuningTable built = *tuning_;
        if (found != nullptr) {
            SimpleString file;
            getDataFolder(file);
            // The folder names are the data folder's own; only what follows
            // them keeps the caller's spelling.
            file.append("/");
            file.append(kTuningFolder);
            file.append(found + tailLength);
            // A failed read may have left the table half filled, so it is replaced by equal
            // temperament as a whole and 0 is still returned.
            loaded = built.readTuningFile(file.text());
            if (!loaded)
                built.fillEqualTemperament();
        } else {
            built.fillEqualTemperament();
        }
        installTuning(built);
    }
    // The caller's text is stored as given, not the rebuilt path, and also when nothing was
    // loaded.
    if (remember)
        tuningPath_.assign(text);
    return loaded;
}

void SynthEngine::installTuning(const TuningTable& built)
{
    // The lock covers only the copy of the finished table, so it is held briefly and no file is
    // read under it.
    lockDocument();
    *tuning_ = built;
    unlockDocument();
}

// ---- voice start: pitch

int SynthEngine::prepareVoicePitch(float note, float* ratios)
{
    // Layer 0's kernel decides for both layers: without it, 0 is returned and ratios is not
    // written. If only layer 1 lacks one, it gets centre 60, full tracking and no inversion.
    if (layers_[0]->blockKernel == nullptr)
        return 0;
    static const int kCentres[] = {36, 48, 60, 72, 84};
    for (int l = 0; l < kLayerCount; ++l) {
        const BlockKernelParams* kernel = layers_[l]->blockKernel.get();
        const int choice = kernel != nullptr ? parameterValueToIndex(kernel->ownerValues[0]) : 2;
        const int centre = choice >= 0 && choice < 5 ? kCentres[choice] : 60;
        const float tracking = kernel != nullptr ? kernel->ownerValues[1] : 1.0f;
        // Tracking scales the distance from the centre. Note 67 around centre 60 with tracking 0.5
        // becomes 63.5, while tracking 0 keeps each note at the centre.
        const float played = static_cast<float>(centre) + (note - static_cast<float>(centre)) * tracking;
        // floor rounds down for negative values too, so the fraction stays at or above 0 and below
        // 1: -0.5 splits into -1 and 0.5.
        const float whole = std::floor(played);
        const int n = static_cast<int>(whole);
        const float fraction = played - whole;
        const float reference = tuning_->noteFrequency(centre, 0.0f, 440.0f);
        const float r0 = tuning_->noteFrequency(n, 0.0f, 440.0f) / reference;
        const float r1 = tuning_->noteFrequency(n + 1, 0.0f, 440.0f) / reference;
        // Interpolates between two neighbouring notes of the loaded scale, so the result follows
        // its uneven steps. At 63.5 it lies halfway between the ratios of 63 and 64. A note on the
        // centre gives 1.
        float ratio = r0 + (r1 - r0) * fraction;
        // Inversion turns a ratio of 2 into 0.5. Zero is left as it is to avoid dividing by it.
        if (kernel != nullptr && kernel->ownerValues[2] > 0.5f && ratio != 0.0f)
            ratio = 1.0f / ratio;
        ratios[l] = ratio;
    }
    return 1;
}

// ---- layer utilities

float SynthEngine::layerZoneGain(int layer, float x)
{
    // Four consecutive parameters form a trapezoid: left, left ramp end, right ramp start, right.
    // With 0.2, 0.4, 0.6 and 0.8, x = 0.3 gives 0.5, x = 0.5 gives 1, x = 0.7 gives 0.5 and x =
    // 0.9 gives 0.
    const int first = PartLayout::layerFirstIndex(layer == 1 ? 1 : 0) + kZonePlace;
    const float left = getParameterValue(first);
    const float leftRamp = getParameterValue(first + 1);
    const float rightRamp = getParameterValue(first + 2);
    const float right = getParameterValue(first + 3);
    if (x < left || x > right)
        return 0.0f;
    // A ramp narrower than 0.001 counts as a hard edge with full gain, which avoids dividing by a
    // width close to zero.
    if (x < leftRamp)
        return std::fabs(leftRamp - left) < 0.001f ? 1.0f : (x - left) / (leftRamp - left);
    if (x <= rightRamp)
        return 1.0f;
    return std::fabs(right - rightRamp) < 0.001f ? 1.0f : (right - x) / (right - rightRamp);
}

float SynthEngine::getLfoRange(int lfo, float& low, float& high)
{
    // An unknown LFO reports a range of 0 to 1 and an output of 0, so low and high are set on each
    // path.
    if (lfo < 0 || lfo >= kLfoCount) {
        low = 0.0f;
        high = 1.0f;
        return 0.0f;
    }
    const Lfo& unit = lfos_[lfo]->unit.main;
    const float centre = unit.offset;
    const float depth = unit.amplitude;
    const float scale = lfos_[lfo]->unit.scale;
    // The range is offset plus and minus amplitude, times the scale: offset 0.5, amplitude 0.25
    // and scale 1 give 0.25 to 0.75. The returned output is read as it stands, with no scale
    // applied here.
    low = (centre - depth) * scale;
    high = (centre + depth) * scale;
    return unit.output;
}

float SynthEngine::applySimpleEnvelope(int place, float value)
{
    // Only a value above 0.5 is a press of the switch. Anything lower is returned with nothing
    // stored or applied.
    if (value <= 0.5f)
        return value;
    const int id = place - 1;
    // The switch sets itself back without asking for another application.
    storeValueUnmarked(place, 0.0f);
    // The stage values are five consecutive parameters counted from id, not from place: place 100
    // gives id 99 and stages 118 to 122.
    const int stage = id + kSimpleEnvelopeStage;
    applyEnvelopeStages(id, getParameterValue(stage), getParameterValue(stage + 1), getParameterValue(stage + 2),
                        getParameterValue(stage + 3), getParameterValue(stage + 4));
    // The caller gets back the value it passed in, although the stored one is now 0.
    return value;
}

void SynthEngine::setSampleRate(float rate)
{
    // The old rate has to be read before the base class replaces it, since the envelope lengths
    // are scaled by new over old. If no valid rate was set before, or it is unchanged, the lengths
    // stay as they are.
    const float was = getSampleRate();
    if (was > 0.0f && rate > 0.0f && was != rate) {
        lockDocument();
        scaleEnvelopeLengths(was, rate);
        unlockDocument();
    }
    RhEngine::setSampleRate(rate);
    onAudioFormat(audioFormatSetting_);
    for (int j = 0; j < kLfoCount; ++j) {
        lfos_[j]->unit.main.setSampleRate(rate);
        lfos_[j]->unit.pulse.setSampleRate(rate);
        // Each unit's own frequency is set again after the rate, so it is applied under the new
        // rate and the LFO keeps its speed in hertz.
        lfos_[j]->unit.main.setFrequency(lfos_[j]->unit.main.getFrequency());
        lfos_[j]->unit.pulse.setFrequency(lfos_[j]->unit.pulse.getFrequency());
    }
    for (int l = 0; l < kLayerCount; ++l)
        if (layers_[l]->rack)
            layers_[l]->rack->setSampleRate(rate);
    for (int r = 0; r < 2; ++r)
        if (partRacks_[r])
            partRacks_[r]->setSampleRate(rate);
    renderSampleRate_[0] = rate;
    renderSampleRate_[1] = rate;
}

void SynthEngine::scaleEnvelopeLengths(float from, float to)
{
    // Written as a negated comparison so that a rate that is not a number is rejected along with
    // zero and negative ones.
    if (!(from > 0.0f) || !(to > 0.0f))
        return;
    const double ratio = static_cast<double>(to) / static_cast<double>(from);
    auto scale = [ratio](StoredEnvelope* shape) {
        if (shape == nullptr)
            return;
        for (int i = 0; i < shape->count(); ++i) {
            // Adding 0.5 before the cast rounds to the nearest sample: 100 samples going from
            // 44,100 to 48,000 Hz give 108.84, stored as 109. The clamp comes before the cast
            // because converting a double outside the range of int is undefined.
            const double samples = static_cast<double>(shape->getLength(i)) * ratio + 0.5;
            shape->setLength(i, samples <= 0.0 ? 0
                                : samples >= 2147483647.0 ? 2147483647
                                                          : static_cast<int>(samples));
        }
    };
    for (int l = 0; l < kLayerCount; ++l) {
        SynthLayer* layer = layers_[l].get();
        if (layer == nullptr)
            continue;
        scale(&layer->layerEnvelope);
        scale(layer->filterEnvelopeShapes[0].get());
        scale(layer->filterEnvelopeShapes[1].get());
    }
    for (int g = 0; g < kModEnvelopeCount; ++g)
        scale(modEnvelopeShapes_[g].get());
}

void SynthEngine::getProgramChangeState(int* first, int* second) const
{
    if (first != nullptr)
        *first = programChangeState_[0];
    if (second != nullptr)
        *second = programChangeState_[1];
}

int SynthEngine::reloadLayerSoundSources(int layer)
{
    if (layer < 0 || layer >= kLayerCount)
        return 0;
    // All three references are copied before the first load starts, so loading one slot cannot
    // change the reference taken for a later one.
    LibraryItemRef refs[3];
    for (int s = 0; s < 3; ++s)
        getLayerSlotRef(layer, s, refs[s]);
    ThinRule& thinning = layerThinning(layer, 0);
    int started = 0;
    for (int s = 0; s < 3; ++s) {
        if (refs[s].name.isEmpty())
            continue;
        // Slot 2 is not reloaded while the layer's legato setting is 1, and it is not counted in
        // the result either.
        if (s == 2 && thinning.legato == 1)
            continue;
        loadLayerSlot(layer, &refs[s], 0, s, &thinning, nullptr, 0, 0);
        ++started;
    }
    return started;
}

int SynthEngine::setParameterAndListRoutings(int index, IntArray& list, float value)
{
    setParameter(index, 0, 0, value);
    // Only custom controls have routings to list. For another index the parameter is still set,
    // the list stays as it was and 0 is returned.
    const int k = index - kFirstCustomControlParameter;
    if (k < 0 || k >= CustomControlsEngine::kControlCount)
        return 0;
    // The read guard lives until the function returns, so the control is held steady while its
    // routings are listed. If it cannot be had, the result is 0 although the parameter has been
    // set.
    ControlsRead read(*this);
    if (!read)
        return 0;
    const CustomControl& c = *control(k);
    // Targets are appended from the last routing to the first, after whatever the list already
    // holds.
    for (int j = c.getRoutingCount() - 1; j >= 0; --j)
        list.add(c.routingTarget(j));
    return c.getRoutingCount();
}

int SynthEngine::parameterOfCustomControl(const void* record)
{
    // The record is matched by address, not by content, so it must point to one of this engine's
    // own controls; anything else gives -1.
    for (int k = 0; k < CustomControlsEngine::kControlCount; ++k)
        if (record == control(k))
            return kFirstCustomControlParameter + k;
    return -1;
}

// ---- waveform preview

namespace {

constexpr int kNoiseTableSize = 100;
constexpr int kNoiseShape = SynthEngine::kNoiseOscillatorShape;
constexpr int kFmFeatureBit = 0x40000;
constexpr int kPreviewDepthPlace = 14;
constexpr int kPreviewWidthPlace = 15;
constexpr int kPreviewSyncPlace = 18;
constexpr int kFmWaveformPlace = 81;
constexpr int kFmShapePlace = 83;
constexpr int kRingWaveformPlace = 93;
constexpr int kRingShapePlace = 87;
constexpr int kBundleType = 8000;

const float* previewNoiseTable()
{
    // Filled on the first call and kept from then on, so repeated noise previews show the same
    // picture instead of flickering.
    static const struct Table {
        float values[kNoiseTableSize];
        Table()
        {
            for (float& v : values)
                v = randomBipolar();
        }
    } table;
    return table.values;
}

int modulatorPreviewShape(int step)
{
    // These steps are numbered differently from the oscillator types: step 1 is shape 2 here but
    // shape 3 in oscillatorShapeOfType. Unlisted steps fall back to shape 3.
    switch (step) {
    case 1: return 2;
    case 2: return 1;
    case 3: return kNoiseShape;
    case 4: return 4;
    default: return 3;
    }
}

} // namespace

int SynthEngine::oscillatorShapeOfType(int typeStep)
{
    switch (typeStep) {
    case 0: return 0;
    case 1: return 3;
    case 2: return kNoiseOscillatorShape;
    case 3: return 2;
    case 5: return 1;
    case kBundleType: return 4;
    // Other types are shifted down by two, so 4 becomes 2 and 6 becomes 4. The result can lie
    // outside 0 to 4, so callers must check it before using it as a shape.
    default: return typeStep - 2;
    }
}

int SynthEngine::renderWaveformPreview(int mode, int layer, int count, float* buffer, int which)
{
    const int l = layer == 1 ? 1 : 0;
    const int first = PartLayout::layerFirstIndex(l);
    const int typeStep = parameterValueToIndex(getParameterValue(first));
    // The type step is returned on each path, so a call with no buffer serves as a plain query of
    // the layer's type.
    if (buffer == nullptr || count <= 0)
        return typeStep;
    int shape;
    float values[3];
    // The values -3 and -2 ask for a modulator's waveform and need the matching feature. Without
    // it, as with other values, the layer's main oscillator is drawn.
    if (which == -3 && hasFeature(SynthLayer::kFmFeature)) {
        shape = modulatorPreviewShape(parameterValueToIndex(getParameterValue(first + kRingWaveformPlace)));
        for (int k = 0; k < 3; ++k)
            values[k] = getParameterValue(first + kRingShapePlace + k);
    } else if (which == -2 && hasFeature(kFmFeatureBit)) {
        shape = modulatorPreviewShape(parameterValueToIndex(getParameterValue(first + kFmWaveformPlace)));
        for (int k = 0; k < 3; ++k)
            values[k] = getParameterValue(first + kFmShapePlace + k);
    } else {
        shape = oscillatorShapeOfType(typeStep);
        values[0] = getParameterValue(first + kPreviewDepthPlace);
        values[1] = getParameterValue(first + kPreviewWidthPlace);
        values[2] = getParameterValue(first + kPreviewSyncPlace);
    }
    // The noise shape is tested on its own, so it is let through whatever its number is.
    if (shape != kNoiseShape && (shape < 0 || shape > 4)) {
        // A type that names no table of the oscillator draws nothing.
        for (int i = 0; i < count; ++i)
            buffer[i] = 0.0f;
        return typeStep;
    }
    if (shape == kNoiseShape) {
        // The whole buffer, however long: the table repeats.
        const float* noise = previewNoiseTable();
        for (int i = 0; i < count; ++i)
            buffer[i] = noise[i % kNoiseTableSize];
        return typeStep;
    }
    WaveformBundleList bundles;
    // Only shape 4 draws from loaded waveforms. Empty places are skipped, so the list is packed,
    // and it stops at kMaxBundles.
    if (shape == 4)
        for (int p = 0; p < kWaveformPlaces && bundles.count < WaveformBundleList::kMaxBundles; ++p)
            if (TableWaveform* w = getLoadedWaveform(l, p))
                bundles.items[bundles.count++] = w;
    // A mode below 1 is raised to 1. With no waveform collected, a null list is passed instead of
    // an empty one.
    WavetableOscillator::renderPreview(static_cast<float>(mode > 0 ? mode : 1), count, buffer, shape,
                                       bundles.count > 0 ? &bundles : nullptr, values[0], values[1], values[2]);
    return typeStep;
}
