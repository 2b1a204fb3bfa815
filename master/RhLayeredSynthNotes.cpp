// The note path of the layered synth: both layers of a voice at its start
// (zones, levels, samples, legato hand-over, timbre shift, pedal sounds, the
// timbre stage), the voice's mode, the flourish figures, the note-off with
// the legato hand-back, the sustain pedal and the per-block arpeggiator
// values.
//
// Everything here runs on the audio thread inside the base's render: no
// allocation, no lock; the event queue is only tried.
#include "RhLayeredSynth.h"

#include "EngineEventQueue.h"
#include "GroovePlayer.h"
#include "KnobCurves.h"
#include "LayerMultiplierFeeds.h"
#include "LayeredSynthVoice.h"
#include "ModSourceTable.h"
#include "PartParameterLayout.h"
#include "RandomNumbers.h"
#include "SampleChoiceList.h"
#include "SampleVoice.h"
#include "SampleWaveform.h"
#include "StoredEnvelope.h"
#include "SynthLayer.h"
#include "TuningTable.h"
#include "ValueConversions.h"
#include "ValueText.h"
#include "VoiceBase.h"
#include "VstEventRecords.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Stored switches are floats: a value above this counts as on, and exactly 0.01 still counts as
// off.
constexpr float kOn = 0.01f;
// The highest MIDI key. Pedal sounds start under keys above it, so a test against this limit is
// how the code tells a pedal sound from a played key.
constexpr int kKeyLimit = 127;
// One decibel as a gain factor, 10 to the power of 1/20: multiplying by it raises a level by 1 dB,
// dividing lowers it by 1 dB.
constexpr float kDecibel = 1.1220184f;
// About -9 dB as a gain factor.
constexpr float kNoSustainedVoiceFactor = 0.3548f;
constexpr float kPedalFadeSeconds = 0.16f;
// Frames cut from a flourish step's gate before the speed divides it, so at speed 2 the note ends
// 600 frames early rather than 1200.
constexpr int kFlourishGateTrim = 1200;
constexpr int kPedalVelocity = 127;
constexpr float kPi = 3.14159265358979f;
// Places of a layer's voice block read at a note start.
constexpr int kFineScalePlace = 8;
constexpr int kFilterEnvelopeDepthPlace = PartLayout::kFilterModuleOffset + 8;
constexpr int kFilterEnvelopeInvertPlace = PartLayout::kFilterModuleOffset + 9;
// The filter module's cutoff (place 3) and resonance (place 4) feeds.
constexpr int kCutoffFeed = 4;
// The two feed indices run in the opposite order to the places, so a feed index must not be
// derived from its place.
constexpr int kResonanceFeed = 3;

// A frequency of zero or below gives note 0, and other results are held within 0 to 127, so the
// zone search gets a valid key.
int nearestNote(float frequency)
{
    return frequency > 0.0f ? std::clamp(nearestNoteForFrequency(frequency), 0, kKeyLimit) : 0;
}

} // namespace

float RhLayeredSynth::clampedValue(const ModSource& record) const
{
    return modFeedValue(&record);
}

// A voice counts as released once the base has flagged it, once a release offset is set for it, or
// once the layered voice itself reports it. The legato, pedal and chord searches skip such voices.
bool RhLayeredSynth::isVoiceReleased(VoiceBase* voice)
{
    if (voice->released || voice->releaseOffsetSet)
        return true;
    LayeredSynthVoice* lv = layeredVoice(voice);
    return lv != nullptr && lv->isReleasedByOwner();
}

// Returns the first sounding normal-mode voice in walking order whose note lies within the legato
// interval. A note start walks forward for a voice not yet handed over; a note-off walks backward
// for one that was. The stored index is one less than the interval: index 1 gives 2, so note 60
// matches 58, 59, 61 and 62.
LayeredSynthVoice* RhLayeredSynth::findLegatoPartner(VoiceBase* self, int note, bool fromEnd, bool handedOver)
{
    const int interval = parameterValueToIndex(stored(kLegatoInterval)) + 1;
    VoiceBase* head = activeVoiceHead_.get();
    VoiceBase* voice = fromEnd ? head->previous : head->next;
    // The active voices form a ring whose head is a marker, not a voice: the walk starts beside it
    // and ends on coming back to it.
    for (; voice != head && voice != nullptr; voice = fromEnd ? voice->previous : voice->next) {
        if (voice == self)
            continue;
        LayeredSynthVoice* lv = layeredVoice(voice);
        if (lv == nullptr || isVoiceReleased(voice) || lv->mode() != LayeredSynthVoice::kNormal ||
            lv->isHandedOver() != handedOver)
            continue;
        // A distance of 0 is refused, so striking the same key again is not taken as legato.
        const int d = std::abs(voice->note - note);
        if (d >= 1 && d <= interval)
            return lv;
    }
    return nullptr;
}

// Looks for the voice's note in its note stack and ignores entries that the pedal alone keeps
// alive. A voice without a note stack falls back to the base's key state.
bool RhLayeredSynth::isKeyHeld(VoiceBase* voice)
{
    SynthVoice* synth = synthVoiceOf(voice);
    if (synth == nullptr)
        return voiceState(voice)->keyDown != 0;
    for (int e = 0; e < synth->noteCount; ++e)
        if (synth->noteStack[e].key == voice->note && !synth->noteStack[e].heldByPedal)
            return true;
    return false;
}

// True when a voice of an ordinary key still sounds although its key is up. Pedal sounds are left
// out by the key limit, so they cannot count themselves.
bool RhLayeredSynth::anyPedalSustainedVoice()
{
    VoiceBase* head = activeVoiceHead_.get();
    for (VoiceBase* voice = head->next; voice != head; voice = voice->next)
        if (voice->note <= kKeyLimit && !isVoiceReleased(voice) && !isKeyHeld(voice))
            return true;
    return false;
}

// The layer's pedal level, lowered by a fixed factor when no voice hangs on the pedal, otherwise
// shifted in whole decibels by the last velocity. Velocities 61 to 95 leave it unchanged; 100
// gives +1 dB, 110 gives +2 and 120 gives +3. Below that, 60 gives -1, 30 gives -5, and the cut
// stops at -9.
float RhLayeredSynth::pedalSoundLevel(int layer)
{
    float level = knobToGain(stored(playbackParameter(layer, kPedalLevel)));
    if (!anyPedalSustainedVoice())
        return level * kNoSustainedVoiceFactor;
    const int v = lastVelocity();
    int decibels = 0;
    if (v > 95)
        decibels = v <= 106 ? 1 : v <= 117 ? 2 : 3;
    else if (v <= 60)
        decibels = -std::min(9, (540 - 9 * v) / 60 + 1);
    // The count is signed, so at most one of the two loops runs: this one for a raise, the next
    // for a cut.
    for (int i = 0; i < decibels; ++i)
        level *= kDecibel;
    for (int i = 0; i > decibels; --i)
        level /= kDecibel;
    return level;
}

void RhLayeredSynth::startVoiceModules(VoiceBase* voice, const VoiceStartRecord& record)
{
    // A pedal sound's key is above 127, so it takes the frequency of note 127 here.
    const float noteFrequency = tuning().noteFrequency(std::min(record.key, kKeyLimit), 0.0f, tuningReference_);
    startNoteLayers(voice, record.notes, record.frequencies, record.velocity, record.startPosition, noteFrequency);
}

// Fills prepared_ for both layers, runs the base's module start, then picks the voice's mode. In
// normal mode startSampleLayers turns prepared_ into sound at once; an arpeggiator or flourish
// voice returns earlier and leaves the sounding notes to its player or the event queue.
void RhLayeredSynth::startNoteLayers(VoiceBase* voice, const int32_t* notes, const float* frequencies, int velocity,
                                     int phaseOffset, float noteFrequency)
{
    (void)notes;
    LayeredSynthVoice* lv = layeredVoice(voice);
    const int key = voice->key;
    const bool pedalNote = key > kKeyLimit;
    const int tag = voiceTag(voice);
    if (lv != nullptr)
        lv->beginNote();

    // 1. Both layers.
    bool legatoDecided = false;
    bool legato = false;
    const bool useLegato = stored(kUseLegato) > kOn;
    // Set by onNoteReleased when it hands a note back. It is read and cleared here whether or not
    // legato is on, so it affects a single note start.
    const bool pending = legatoPending_ != 0;
    legatoPending_ = 0;
    for (int l = 0; l < kLayerCount; ++l) {
        // Settings are read from the mapped layer, while the result stays under l, the voice's own
        // element. The two indices can differ and must not be swapped.
        const int layer = mapLayerIndex(l, key, voice->soundId);
        PreparedLayer& p = prepared_[l];
        // prepared_ is shared by successive notes. Without this reset, a layer that leaves the
        // loop early would keep the previous note's samples and levels.
        p = PreparedLayer();
        p.reverse = stored(playbackParameter(layer, kReversePlayback)) > kOn ? 1 : 0;
        p.keyTrack = pedalNote ? 0 : parameterValueToIndex(stored(layerParameter(layer, kKeyTrackPlace)));
        p.releaseKeyTrack = stored(playbackParameter(layer, kReleaseKeyTrack)) > kOn ? 1 : 0;
        p.startSlope = stored(layerParameter(layer, kStartSlopePlace));
        if (hasFeature(SynthLayer::kGranularFeature)) {
            p.grainDirection = parameterValueToIndex(stored(layerParameter(layer, kGrainDirectionPlace)));
            p.grainAccumulate = parameterValueToIndex(stored(layerParameter(layer, kGrainAccumulatePlace)));
        }
        const int type = parameterValueToIndex(stored(layerParameter(layer, kTypePlace)));
        // Synthesis, built-in sources and wave-bank instruments choose no
        // zones here; a synthesis layer plays its oscillator.
        if (type != kSourceTypeLoaded || !isLayerEnabled(layer)) {
            // A sampled layer that is switched off also ends up here: it is not prepared as
            // synthesis and keeps the reset values.
            if (type != kSourceTypeLoaded)
                prepareSynthesisLayer(layer, type, p);
            continue;
        }
        p.kind = 3;

        const float timbre = clampedValue(samplePlaybackTarget(layer, 0));
        const int timbreMode = parameterValueToIndex(stored(playbackParameter(layer, kTimbreMode)));
        // Factor on the frequency used to look up the zone, so the timbre picks samples recorded
        // higher or lower. Timbre 0 gives 5, 0.5 gives 1 and 1 gives 0.25, with a straight line on
        // either side of the middle.
        if (timbreMode == 1 && p.keyTrack != 1)
            p.timbreShift = timbre < 0.5f ? (0.5f - timbre) * 8.0f + 1.0f : 1.0f - (timbre - 0.5f) * 1.5f;

        // Legato is decided once, by the first sampled layer, and the second takes over the
        // answer. A second search would fail for the same partner, since the first has already
        // marked it as handed over.
        if (!legatoDecided) {
            legatoDecided = true;
            if (useLegato) {
                if (LayeredSynthVoice* partner = findLegatoPartner(voice, key, false, false)) {
                    partner->markHandedOver();
                    legato = true;
                }
                // A handed-back note is legato even when no partner is found, because the voice it
                // returns from may be released by now.
                if (pending)
                    legato = true;
            }
        }
        p.legato = legato ? 1 : 0;

        // A pedal sound looks up its zone by its raw key, since a note derived from a frequency
        // could never go above 127.
        p.zoneNote = pedalNote ? key : nearestNote(frequencies[l] * p.timbreShift);
        lastNote_ = p.zoneNote;

        SampleChoiceList choices;
        LayerSoundSources& sources = layerSources_[layer & 1];
        int zoneCount = 0;
        sources.findZones(p.zoneNote, velocity, 0, &zoneCount, &choices, legato ? 2 : 0, 1,
                          stored(playbackParameter(layer, kEnsembleRelease)) > kOn ? 1 : 0, p.reverse);
        p.zoneCount = choices.count();
        // Captured notes are stored as pairs of zone note and velocity; once the buffer is full,
        // further ones are dropped.
        if (capturing_ && captureCount_ < kCaptureCapacity) {
            captured_[2 * captureCount_] = p.zoneNote;
            captured_[2 * captureCount_ + 1] = velocity;
            ++captureCount_;
        }

        for (int j = 0; j < 4; ++j) {
            // A flipped sub-layer gets a negative gain, which inverts its polarity. For a pedal
            // sound the pedal level replaces both the volume and the flip.
            float level = knobToGain(stored(playbackParameter(layer, kSubLayerVolume + j)));
            if (stored(playbackParameter(layer, kSubLayerFlip + j)) > kOn)
                level = -level;
            p.levels[j] = pedalNote ? pedalSoundLevel(layer) : level;
        }
        p.releaseVolume = stored(playbackParameter(layer, kReleaseVolume));
        p.releaseCrossfade = stored(playbackParameter(layer, kReleaseCrossfade));
        p.releaseRule = parameterValueToIndex(stored(playbackParameter(layer, kReleaseRule)));

        const bool mainLoaded = sources.getSource(0) != nullptr;
        // Slot j gets a sample only if the layer's main source is loaded, the sub-layer is on, its
        // feed reads below 0.5 and the zone search returned an entry at j. Otherwise the slot
        // stays as the reset left it.
        for (int j = 0; j < 4; ++j) {
            if (!mainLoaded || !(stored(playbackParameter(layer, kSubLayerActive + j)) > kOn) ||
                !(clampedValue(samplePlaybackTarget(layer, 2 + j)) < 0.5f) || choices.count() <= j)
                continue;
            const SampleChoiceEntry* entry = choices.entryAt(j);
            if (entry != nullptr && entry->best.waveform != nullptr)
                p.samples[j] = entry->best.waveform->getTap();
        }

        // Bends the timbre along a half sine from 0 to 1: 0 gives 0, 0.25 gives about 0.15, 0.5
        // gives 0.5 and 1 gives 1, so the ends move slowly and the middle quickly.
        if (timbreMode == 0)
            p.timbreStage = std::sin((timbre - 0.5f) * kPi) * 0.5f + 0.5f;
    }

    // 2. - 4.
    const int phase = parameterValueToIndex(stored(kArpPhase)) == 1 ? phaseOffset : 0;
    const bool arpOn = stored(kArpOnOff) > kOn;
    // The arpeggiator's own notes pass through here too; they are exempt, or its pattern would
    // reset at each note it plays.
    if (arpOn && tag != kArpeggiatorTag)
        resetArpeggiator();
    // Must come after both layers are prepared and before the mode is chosen, and it also runs for
    // a voice that is not a layered one.
    SynthEngine::startVoiceModules(voice, voiceStartRecord());
    if (lv == nullptr)
        return;

    // 5. The voice's mode.
    // The voices' groove players are built on the main thread as the
    // arpeggiator switches on; until then a key plays its plain note.
    if (arpOn && (tag == kPlayedTag || tag == kEngineTag) && lv->groovePlayerBuilt()) {
        // A new arpeggio: the previous one's notes yet to start are dropped,
        // and those sounding end now.
        arpSchedule_.dropNoteOnsAndEndNotes();
        // In this mode the key's own sample layers are not started: the groove player, attached as
        // an extra generator, takes their place.
        lv->setMode(LayeredSynthVoice::kArpeggiator);
        arpVoiceMayRun_ = true;
        GroovePlayer& player = *lv->groovePlayer();
        player.restart(noteFrequency, getSampleRate());
        startArpeggiatorPattern(player, phase);
        lv->setExtraGenerator(&player, LayeredSynthVoice::kGrooveExtra);
        return;
    }
    // Notes queued by a flourish carry the step tag and skip this branch; otherwise each step
    // would start a figure of its own.
    if (parameterValueToIndex(stored(layerParameter(0, kFlourishTemplatePlace))) >= 1 && tag != kFlourishStepTag) {
        VoiceBase* head = activeVoiceHead_.get();
        // Ends what an earlier figure on the same note left sounding, both the voice that carried
        // it and its step notes, so a repeated key does not stack figures.
        for (VoiceBase* other = head->next; other != head; other = other->next) {
            if (other == voice || other->note != voice->note)
                continue;
            LayeredSynthVoice* o = layeredVoice(other);
            if (o == nullptr)
                continue;
            if (o->mode() == LayeredSynthVoice::kFlourish || voiceTag(other) == kFlourishStepTag)
                o->release(0);
        }
        if (tag == kPlayedTag) {
            // The key's voice stands for the figure while it runs: note-off and loop restart
            // recognise it by this mode. The notes themselves come back through the event queue as
            // separate voices.
            lv->setMode(LayeredSynthVoice::kFlourish);
            lv->placeholder().reset(static_cast<int>(randomUnipolar() * 0.5f * 12345678.0f + 2222.0f));
            lv->setExtraGenerator(&lv->placeholder(), LayeredSynthVoice::kPlaceholderExtra);
            playFlourish(voice->note, velocity, 0, 0);
        }
        return;
    }
    lv->setMode(LayeredSynthVoice::kNormal);
    startSampleLayers(lv, velocity, noteFrequency);
}

// Works from prepared_ and the voice start record, which both describe the note being started, so
// it has to run within that same note start. It picks a generator for each element, starts the
// voice, its filters and modulators, then starts the sources, and finally configures each layer's
// source and multiplier.
void RhLayeredSynth::startSampleLayers(LayeredSynthVoice* voice, int velocity, float noteFrequency)
{
    const float rate = getSampleRate();
    const VoiceStartRecord& record = voiceStartRecord();
    bool anySample = false;
    for (int j = 0; j < kLayerCount; ++j) {
        // A sampled layer whose sample voice the main thread has not built
        // yet (its type changed off the main thread a moment ago) is silent.
        if (prepared_[j].kind == 3 && !voice->sampleVoiceBuilt(j))
            prepared_[j].kind = 0;
        voice->setTimbreStage(j, prepared_[j].timbreStage, noteFrequency, rate);
        anySample = anySample || prepared_[j].kind != 0 || voice->layerExtra(j) != nullptr;
    }
    // With no source for either layer the voice is left unstarted.
    if (!anySample)
        return;

    // The voice's two elements: a layer's sample voice (or its built-in
    // source) or its synthesis source, started with the amplitude envelopes
    // the note start chose.
    SoundGenerator* sources[2] = {};
    float gains[2] = {};
    int32_t active[2] = {};
    for (int j = 0; j < kLayerCount; ++j) {
        const int kind = prepared_[j].kind;
        // The prepared kind selects the generator: 3 the sample voice, 1 the layer oscillator, 2
        // the noise source. Anything else takes the layer's extra generator, which may be null and
        // then leaves the element inactive.
        sources[j] = kind == 3   ? &voice->sampleVoice(j)
                     : kind == 1 ? &voice->layerOscillator(j)
                     : kind == 2 ? static_cast<SoundGenerator*>(&voice->noiseSource(j))
                                 : voice->layerExtra(j);
        gains[j] = record.gains[j] * record.velocityFactors[j];
        active[j] = sources[j] != nullptr ? 1 : 0;
    }
    // Each element follows its own layer: the tune and fine-tune feeds (the
    // fine one over the layer's fine scale), the part's pitch as the bend,
    // its filter and filter envelope, and a glide from where the part's
    // previous note left that layer.
    LayerVoiceFeeds feeds;
    prepareLayerVoiceFeeds(voice->key, feeds);
    // Each element follows its layer's pan feed (centred without a layer).
    ModSource* pans[2] = {&centreFeed_, &centreFeed_};
    for (int j = 0; j < kLayerCount; ++j)
        if (record.layers[j] != nullptr && record.layers[j]->panTarget)
            pans[j] = record.layers[j]->panTarget.get();
    // Points into arrays local to this function, so these pointers must not be used after it
    // returns.
    SynthVoiceStart start;
    start.elementCount = kLayerCount;
    start.sources = sources;
    start.gains = gains;
    start.coarseSources = feeds.coarse;
    start.panSources = pans;
    start.glideStartFrequencies = feeds.glideStarts;
    start.glideLengths = feeds.glideLengths;
    // The glide ratio is taken against the source's frequency: the new
    // note's, not what the source played last.
    for (int j = 0; j < kLayerCount; ++j)
        if (sources[j] != nullptr)
            sources[j]->baseFrequency = record.frequencies[j];
    // The note's frame inside the block, which the base's note start gave
    // the voice: it stays silent until then.
    start.startDelay = voice->startDelay;
    voice->start(active, voice->key, feeds.resonances, 1.0f, rate, start);
    voice->setFilterRecords(kLayerCount, feeds.kernels, feeds.cutoffs, feeds.resonances, feeds.cutoffScales, rate);
    startLayerInserts(voice);
    StoredEnvelope* envelopes[2] = {record.ampEnvelopes[0], record.ampEnvelopes[1]};
    SynthVoiceModulators modulators;
    modulators.ampEnvelopes = envelopes;
    // The filter envelopes the note start chose (none where a layer's is off).
    StoredEnvelope* filterEnvelopes[2] = {record.filterEnvelopes[0], record.filterEnvelopes[1]};
    modulators.filterEnvelopes = filterEnvelopes;
    modulators.filterOutputs = record.filterOutputs;
    modulators.publishFlags = feeds.publish;
    modulators.fineRanges = feeds.fineRanges;
    modulators.sampleRate = rate;
    modulators.tempo = RhEngine::getTempo();
    voice->startModulators(modulators);
    voice->setEnvelopeDepths(nullptr, feeds.envelopeAmounts, nullptr, feeds.envelopeInverts, 1.0f, -1.0f, nullptr,
                             nullptr, nullptr);
    SynthElementSource elements[2];
    LayerMultiplierFeeds multipliers[2];
    for (int j = 0; j < kLayerCount; ++j) {
        if (prepared_[j].kind == 3)
            elements[j].kind = 3;
        else {
            // The synthesis element is filled before the multiplier, which adds organ settings to
            // it. A sampled layer's organ is set up further down through its source details
            // instead.
            setSynthesisElement(j, record.layers[j], prepared_[j], elements[j]);
            setMultiplierElement(j, record.layers[j], *voice, elements[j]);
        }
        prepareLayerModulators(j, record.layers[j], elements[j], multipliers[j]);
        setHarmonyElement(j, record.layers[j], *voice, elements[j]);
        elements[j].baseFrequency = record.frequencies[j];
        elements[j].level = &unityLevel_;
        elements[j].fine = feeds.fine[j];
    }
    setLayerModulatorShapes(voice, record.layers);
    // Starting the sources pushes the note again (without a glide, so the
    // one start set up runs on): the stack keeps one entry.
    voice->noteCount = 0;
    voice->startSources(kLayerCount, elements, rate, &runOfFive(kPartPitch), &tuning());

    for (int j = 0; j < kLayerCount; ++j) {
        const PreparedLayer& p = prepared_[j];
        voice->setLayerKeyTrack(j, p.keyTrack);
        if (p.kind != 3) {
            // The grain ensemble's inputs come after the unison stack's, so
            // the multiplier in force is the one the element keeps.
            startLayerMultiplier(voice, j, multipliers[j]);
            // Passes on the grain inputs, so it does nothing unless the layer's multiplier is the
            // grain one.
            if (p.kind == 1)
                configureMultiplierSource(j, record.layers[j], *voice);
            continue;
        }
        VoiceSampleChoice choice;
        // Each of the four slots has its own sample and signed level, while the release settings
        // are common to the layer.
        for (int s = 0; s < 4; ++s) {
            choice.slots[s].tap = p.samples[s];
            choice.slots[s].level = p.levels[s];
            choice.slots[s].gainKnob = p.releaseVolume;
        }
        choice.releaseKnob = p.releaseCrossfade;
        choice.releaseKind = p.releaseRule;
        SynthSourceDetails details;
        details.pitchMode = p.keyTrack;
        details.frequency = record.frequencies[j];
        details.sampleRate = rate;
        details.entry = &choice;
        details.releaseFollowsPitch = p.releaseKeyTrack;
        details.releaseSources = &layerSources_[j];
        details.note = p.zoneNote;
        details.velocity = velocity;
        // The voice's own generators (unison, grains) play only on keys.
        details.generatorsOn = voice->key < 128 ? 1 : 0;
        if (hasFeature(SynthLayer::kGranularFeature)) {
            details.octaveMode = p.grainDirection;
            details.grainVariant = p.grainAccumulate;
        }
        // The sample voice plays the harmony voices over its own bank.
        details.partialSetConfig = elements[j].settings;
        // Has to run before configureSource, which takes the organ tones, wheel streams and
        // retrigger value from these details.
        prepareSampleMultiplier(j, record.layers[j], voice->key, p.legato, details);
        voice->configureSource(j, details);
        startLayerMultiplier(voice, j, multipliers[j]);
        startSampleMultiplier(j, record.layers[j], *voice);
        SampleVoice& sample = voice->sampleVoice(j);
        // The two weights add up to 1: a feed of 0.3 gives 0.7 here and 0.3 in the complement.
        sample.mixAmount = 1.0f - clampedValue(samplePlaybackTarget(j, 1));
        sample.mixComplement = clampedValue(samplePlaybackTarget(j, 1));
        sample.mixValue = p.startSlope;
    }
}

// Collects what each element follows while it sounds. An element without a layer keeps the
// defaults of the feeds, and one without a filter kernel stops after tuning and glide.
void RhLayeredSynth::prepareLayerVoiceFeeds(int key, LayerVoiceFeeds& feeds)
{
    const VoiceStartRecord& record = voiceStartRecord();
    const bool filters = hasFeature(SynthLayer::kFilterModuleFeature);
    for (int j = 0; j < kLayerCount; ++j) {
        SynthLayer* owner = record.layers[j];
        if (owner == nullptr)
            continue;
        // The index also selects from the two-entry ratio array below, so it is clamped to an
        // existing layer.
        const int layer = std::clamp(layerOfVoiceOutput(key, j), 0, kLayerCount - 1);
        feeds.coarse[j] = owner->tuneTarget.get();
        feeds.fine[j] = &owner->layerTargets[0];
        feeds.fineRanges[j] = static_cast<float>(parameterValueToIndex(stored(layerParameter(layer, kFineScalePlace))));
        // The first note (no previous frequency) starts where it is.
        const float last = lastLayerFrequency(j);
        feeds.glideStarts[j] = last;
        feeds.glideLengths[j] = last > 0.0f ? record.glideFrames[j] : 0;
        if (!filters || owner->blockKernel == nullptr)
            continue;
        feeds.kernels[j] = owner->blockKernel.get();
        feeds.cutoffs[j] = owner->filterModuleTargets[kCutoffFeed].get();
        feeds.resonances[j] = owner->filterModuleTargets[kResonanceFeed].get();
        // Key tracking scales the cutoff by the layer's own note.
        float ratios[2] = {1.0f, 1.0f};
        // A ratio that is missing or not positive leaves the cutoff scale at its default.
        if (prepareVoicePitch(record.pitches[j], ratios) && ratios[layer] > 0.0f)
            feeds.cutoffScales[j] = ratios[layer];
        feeds.envelopeAmounts[j] = stored(layerParameter(layer, kFilterEnvelopeDepthPlace)) * record.envelopeFactors[j];
        feeds.envelopeInverts[j] = stored(layerParameter(layer, kFilterEnvelopeInvertPlace)) > kOn ? 1 : 0;
        ModOutput* output = owner->filterEnvelopeSource.get();
        // The envelope's output is published only while the modulation table has it in use.
        feeds.publish[j] = output != nullptr && modulationTable().isSourceInUse(output) ? 1 : 0;
    }
}

// ---- flourishes and engine notes

void RhLayeredSynth::playFlourish(int note, int velocity, int layer, int offset)
{
    // Choice 0 means no flourish, so choice 1 is template 0.
    const int choice = parameterValueToIndex(stored(layerParameter(layer, kFlourishTemplatePlace)));
    const FlourishTemplate* figure = choice >= 1 ? flourishTemplate(choice - 1) : nullptr;
    if (figure == nullptr)
        return;
    EngineEventQueue& queue = eventQueue();
    const int channel = midiChannel() & 0x0F;
    // Clears what is still queued for this note from an earlier figure before queueing the new
    // one, or both would play on top of each other. Figures on other notes keep their events.
    for (int status : {0x90, 0x80}) {
        queue.removeMatching(note, kFlourishStepTag, status | channel);
        queue.removeMatching(note, kFlourishLoopTag, status | channel);
    }
    // At 48000 Hz and 120 beats per minute a beat is 24000 frames.
    const double samplesPerBeat = static_cast<double>(getSampleRate()) * 60.0 / RhEngine::getTempo();
    const double speed = knobToRateFactor(stored(layerParameter(layer, kFlourishSpeedPlace)));
    const double stepBeats = figure->stepBeats();
    const int n = figure->stepCount();
    for (int i = 0; i < n; ++i) {
        // A step of zero or below queues no note but still takes its time, because start times
        // come from the step index.
        const int v = figure->step(i);
        if (v <= 0)
            continue;
        // With quarter-beat steps and 24000 frames per beat, step 3 starts at 18000, or at 9000
        // with speed 2. An offset of 512 moves that to 8488, and a start that would fall before
        // the block becomes 0.
        const int start =
            std::max(0, static_cast<int>(static_cast<int>(i * stepBeats * samplesPerBeat) / speed) - offset);
        // A tie directly after the step doubles its gate; a second tie adds nothing. At 6000
        // frames per step and speed 1, a plain step lasts 4800 frames and a tied one 10800.
        const double gate = figure->step(i + 1) == FlourishTemplate::kTie && i + 1 < n ? 2.0 : 1.0;
        const int length = static_cast<int>((gate * stepBeats * samplesPerBeat - kFlourishGateTrim) / speed);
        queueTaggedNote(note, v, v, length, kFlourishStepTag, 1, start);
    }
    if (stored(layerParameter(layer, kFlourishLoopPlace)) > kOn) {
        // The loop event falls where the step after the last would start: eight quarter-beat steps
        // at 24000 frames per beat place it at frame 48000. It has no note-off.
        const int start =
            std::max(0, static_cast<int>(static_cast<int>(stepBeats * n * samplesPerBeat) / speed) - offset);
        queueTaggedNote(note, velocity, velocity, 0, kFlourishLoopTag, 0, start);
    }
}

// Queues a note-on whose velocity blends A and B by the stored mix: with a mix of 0.25, A at 100
// and B at 60 give 90. The tag travels in the event's second reserved byte, so the note start can
// tell these notes from played keys.
void RhLayeredSynth::queueTaggedNote(int note, int velocityA, int velocityB, int length, int tag, int withNoteOff,
                                     int start)
{
    const float mix = stored(kArpVelocityMix);
    const int velocity = static_cast<int>(static_cast<float>(velocityB) * mix + (1.0f - mix) * velocityA);
    VstMidiEvent event;
    std::memset(&event, 0, sizeof event);
    event.type = kVstMidiEventType;
    event.byteSize = sizeof(VstMidiEvent);
    const int channel = midiChannel() & 0x0F;
    event.midiData[0] = static_cast<char>(0x90 | channel);
    event.midiData[1] = static_cast<char>(note);
    event.midiData[2] = static_cast<char>(std::clamp(velocity, 0, 127));
    event.reserved2 = static_cast<char>(tag);
    EngineEventQueue& queue = eventQueue();
    queue.push(&event, start, this, true);
    if (!withNoteOff)
        return;
    VstMidiEvent off = event;
    off.midiData[0] = static_cast<char>(0x80 | channel);
    off.midiData[2] = 0;
    // The arpeggiator's length value scales the gate of flourish notes too: at 0.5 a length of
    // 4800 puts the note-off 2400 frames after the start.
    const float gate = clampedValue(arpValues_[0]);
    queue.push(&off, start + static_cast<int>(gate * static_cast<float>(length)), this, true);
}

// Plays the figure again for the first voice that still carries it on this note and then stops, so
// it is queued once. The offset pulls the new steps earlier, and playFlourish queues the next loop
// event itself.
void RhLayeredSynth::restartFlourishLoop(int note, int velocity, int offset)
{
    if (!(stored(layerParameter(0, kFlourishLoopPlace)) > kOn))
        return;
    VoiceBase* head = activeVoiceHead_.get();
    for (VoiceBase* voice = head->next; voice != head; voice = voice->next) {
        LayeredSynthVoice* lv = layeredVoice(voice);
        if (lv == nullptr || voice->note != note || isVoiceReleased(voice) || isVoiceNoteHeld(voice) ||
            lv->mode() != LayeredSynthVoice::kFlourish)
            continue;
        playFlourish(note, velocity, 0, offset);
        return;
    }
}

// ---- note-off

void RhLayeredSynth::releaseVoice(VoiceBase* voice, int offset)
{
    onNoteReleased(voice, offset);
}

// Releases the voice and, with legato on, returns to the note it took over from. Hold 60 and play
// 62: 60 is marked as handed over. Releasing 62 finds it, queues a new 60 with the velocity of 62
// and marks that start as legato, then releases the old voice of 60.
void RhLayeredSynth::onNoteReleased(VoiceBase* voice, int offset)
{
    LayeredSynthVoice* lv = layeredVoice(voice);
    const int channel = midiChannel() & 0x0F;
    // This note was queued by a hand-back, so its release queues a note-on of velocity 0, which
    // MIDI defines as a note-off, and the hand-back is over.
    if (legatoTargetNote_ != -1 && voice->note == legatoTargetNote_) {
        queueNoteOn(legatoTargetNote_, 0, 0);
        legatoTargetNote_ = -1;
    } else if (!(lv != nullptr ? lv->isReleasedByOwner() : voice->released != 0)) {
        if (stored(kUseLegato) > kOn) {
            // A voice that was itself handed over does not hand back: letting go of the older key
            // while the newer one sounds must not start a note.
            const bool handedOver = lv != nullptr && lv->isHandedOver();
            if (!(stored(kArpOnOff) > kOn) && !handedOver) {
                if (LayeredSynthVoice* held = findLegatoPartner(voice, voice->note, true, true)) {
                    queueNoteOn(held->note, voice->keyValue, 0);
                    legatoPending_ = 1;
                    legatoTargetNote_ = held->note;
                    held->release(0);
                }
            }
        } else if (lv != nullptr && lv->mode() == LayeredSynthVoice::kFlourish) {
            // Drops the figure's steps and loop still waiting for this note, so it does not play
            // on after the key is up.
            EngineEventQueue& queue = eventQueue();
            for (int status : {0x90, 0x80}) {
                queue.removeMatching(voice->note, kFlourishStepTag, status | channel);
                queue.removeMatching(voice->note, kFlourishLoopTag, status | channel);
            }
        }
    }
    if (lv != nullptr)
        lv->release(offset);
    else
        SynthEngine::releaseVoice(voice, offset);
}

// The played tag makes the note start treat this as a key from the player. The velocity is held to
// the 0 to 127 of a MIDI data byte.
void RhLayeredSynth::queueNoteOn(int note, int velocity, int offset)
{
    VstMidiEvent event;
    std::memset(&event, 0, sizeof event);
    event.type = kVstMidiEventType;
    event.byteSize = sizeof(VstMidiEvent);
    event.midiData[0] = static_cast<char>(0x90 | (midiChannel() & 0x0F));
    event.midiData[1] = static_cast<char>(note);
    event.midiData[2] = static_cast<char>(std::clamp(velocity, 0, 127));
    event.reserved2 = static_cast<char>(kPlayedTag);
    eventQueue().push(&event, offset, this, true);
}

// ---- the sustain pedal

void RhLayeredSynth::onSustainPedal(int down, int offset)
{
    (void)offset;
    // Pedal sounds play where a layer's source has them.
    int pedalSounds = 0;
    for (int l = 0; l < kLayerCount; ++l)
        if (parameterValueToIndex(stored(layerParameter(l, kTypePlace))) == kSourceTypeLoaded &&
            layerSources_[l].getSource(0) != nullptr && layerSources_[l].hasKey128Zone())
            pedalSounds = 1;
    handleSustainPedal(down, pedalSounds);
}

// Fades the previous pedal sound, thins out doubled voices when the pedal goes up, then starts the
// new pedal sound. It does nothing while the arpeggiator or solo mode is on, or when neither layer
// is sampled.
void RhLayeredSynth::handleSustainPedal(int down, int pedalSounds)
{
    if (stored(kArpOnOff) > kOn || isMono())
        return;
    if (parameterValueToIndex(stored(layerParameter(0, kTypePlace))) != kSourceTypeLoaded &&
        parameterValueToIndex(stored(layerParameter(1, kTypePlace))) != kSourceTypeLoaded)
        return;
    VoiceBase* head = activeVoiceHead_.get();
    // At 48000 Hz the fade is 7680 frames; the later minimum of 1 keeps a release from getting a
    // length of zero.
    const int fade = static_cast<int>(kPedalFadeSeconds * getSampleRate());
    for (VoiceBase* voice = head->next; voice != head; voice = voice->next)
        if (voice->note > kKeyLimit)
            beginVoiceRelease(*voice, std::max(fade, 1));
    if (!down) {
        bool seen[kKeyLimit + 1] = {};
        // Strikes repeated under the pedal can leave several voices on one held key. Walking from
        // the list's end, the first voice met for a key stays and the others are released.
        for (VoiceBase* voice = head->previous; voice != head; voice = voice->previous) {
            LayeredSynthVoice* lv = layeredVoice(voice);
            // The key limit is tested first because the note indexes seen, which has 128 entries.
            if (voice->note > kKeyLimit || lv == nullptr || !isKeyHeld(voice) ||
                lv->mode() != LayeredSynthVoice::kNormal)
                continue;
            if (seen[voice->note])
                lv->release(0);
            seen[voice->note] = true;
        }
    }
    publishActiveVoices();
    // The pedal sound starts as an engine note right away: its key lies
    // beyond what a queued MIDI message can carry. It rings until the next
    // pedal change fades it (no note-off is queued).
    if (pedalSounds)
        startVoice(down ? kPedalDownNote : kPedalUpNote, kPedalVelocity, 0, kEngineTag);
}

// ---- per block

void RhLayeredSynth::beginBlock(int frames)
{
    // The modulations come first, so the clocks and the notes due in this block already use its
    // swing, speed and reset.
    updateBlockModulations(blockIndex_++);
    runArpClocks(frames);
    playDueArpNotes(frames);
}

void RhLayeredSynth::updateBlockModulations(int blockIndex)
{
    (void)blockIndex;
    ModSource& length = arpValues_[0];
    if (length.changed) {
        length.changed = 0;
        arpLengthChanged();
    }
    ModSource& swing = arpValues_[1];
    if (swing.changed) {
        swing.changed = 0;
        // The setting is stored before the handler is called, so the handler can read the new
        // swing.
        arpSettings_.swing = clampedValue(swing);
        arpSwingChanged();
    }
    ModSource& speed = arpValues_[2];
    if (speed.changed) {
        speed.changed = 0;
        if (GroovePlayer* player = findArpVoicePlayer())
            player->setTempoScale(knobToRateFactor(clampedValue(speed)));
    }
    // The reset acts on its rising edge, not on its changed flag: passing 0.05 restarts the
    // arpeggiator once, and the value has to drop to 0.05 or below before it can do so again.
    ModSource& reset = arpValues_[3];
    reset.changed = 0;
    const int on = clampedValue(reset) > 0.05f ? 1 : 0;
    if (on && !arpResetWasOn_) {
        ++arpResets_;
        restartArpeggiator();
    }
    arpResetWasOn_ = on;
}

// ---- arpeggiator support

GroovePlayer* RhLayeredSynth::findArpVoicePlayer()
{
    // A player that is just being started takes precedence over the voice list. Otherwise the
    // first arpeggiator voice supplies it, and the result is null when there is none.
    if (startingArpPlayer_ != nullptr)
        return startingArpPlayer_;
    VoiceBase* head = activeVoiceHead_.get();
    for (VoiceBase* voice = head->next; voice != head; voice = voice->next)
        if (LayeredSynthVoice* lv = layeredVoice(voice); lv != nullptr && lv->mode() == LayeredSynthVoice::kArpeggiator)
            return lv->groovePlayer();
    return nullptr;
}

// Copies the note stack of the first voice that is neither released nor an arpeggiator note, as
// pairs of key and key value. The capacity counts pairs, so the array needs twice as many entries.
// Returns the number of pairs, 0 without such a voice.
int RhLayeredSynth::collectHeldChord(int32_t* pairs, int capacity, int sort)
{
    VoiceBase* head = activeVoiceHead_.get();
    for (VoiceBase* voice = head->next; voice != head; voice = voice->next) {
        if (voiceTag(voice) == kArpeggiatorTag || isVoiceReleased(voice))
            continue;
        SynthVoice* synth = synthVoiceOf(voice);
        if (synth == nullptr)
            return 0;
        const int n = std::min(synth->noteCount, capacity);
        for (int i = 0; i < n; ++i) {
            pairs[2 * i] = synth->noteStack[i].key;
            pairs[2 * i + 1] = synth->noteStack[i].keyValue;
        }
        if (sort) {
            // An insertion sort by rising key that moves each key value along with its key: 64,
            // 60, 67 becomes 60, 64, 67. Equal keys keep their order.
            for (int i = 1; i < n; ++i)
                for (int k = i; k > 0 && pairs[2 * k] < pairs[2 * (k - 1)]; --k) {
                    std::swap(pairs[2 * k], pairs[2 * (k - 1)]);
                    std::swap(pairs[2 * k + 1], pairs[2 * (k - 1) + 1]);
                }
        }
        return n;
    }
    return 0;
}

// Solo mode needs a value above 0.5, not just above the threshold of the other switches.
bool RhLayeredSynth::isArpOrSoloActive()
{
    return stored(kArpOnOff) > kOn || stored(kSoloMode) > 0.5f;
}

bool RhLayeredSynth::isMono() { return isArpOrSoloActive(); }

void RhLayeredSynth::notesStarted(int voiceLimit)
{
    (void)voiceLimit;
    int limit = -1;
    // With the arpeggiator on the limit is 2 in solo mode, otherwise the poly index plus 2, so
    // index 0 gives 2 and index 5 gives 7. With it off, the base gets -1 and no limit is applied
    // here.
    if (stored(kArpOnOff) > kOn)
        limit = stored(kSoloMode) > 0.5f ? 2 : parameterValueToIndex(stored(kPoly)) + 2;
    SynthEngine::notesStarted(limit);
    if (limit >= 0)
        applyVoiceLimit(limit);
}
