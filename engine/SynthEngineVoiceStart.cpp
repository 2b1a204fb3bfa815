// How a part starts a note: the voice taken from the pool (stealing a
// releasing voice, or running the voice limit first), the note-driven
// modulation outputs, each layer's note, envelope, level, pitch and glide,
// the mono legato retune, the LFO restart and the voice's start record. Also
// the voice limit, the pitch-bend ramp, the restart of the modulation
// envelopes at a note start, the harmony ratios and the small voice queries.
//
// Everything here runs on the audio thread inside render (except the ramp's
// filling and reset, which the product engine's arpeggiator and parameter
// setter call) and allocates nothing.
#include "SynthEngine.h"

#include "ControllerSources.h"
#include "DepthEnvelope.h"
#include "HarmonicsParamBlock.h"
#include "KnobCurves.h"
#include "LFOModule.h"
#include "ModSourceTable.h"
#include "PartLfo.h"
#include "PartParameterLayout.h"
#include "RandomNumbers.h"
#include "SoundGenerator.h"
#include "StoredEnvelope.h"
#include "SynthLayer.h"
#include "SynthVoice.h"
#include "TuningTable.h"
#include "ValueConversions.h"
#include "VoiceBase.h"
#include "VoicePool.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>

namespace {

constexpr float kSwitchThreshold = 0.01f;
constexpr int kKeyLimit = 127;
// Index into voicePools_. The place table and the note start must use the same pool, because
// voiceStates_ is indexed by its places.
constexpr int kSynthVoicePool = 1;
constexpr int kFadeOutFrames = 100;
// Layer places.
constexpr int kTypePlace = 0;
constexpr int kSemitonePlace = 9;
constexpr int kGlideSwitchPlace = 10;
constexpr int kGlidePlace = 13;
constexpr int kKeyTrackPlace = 19;
constexpr int kVoiceMultiplierTypePlace = 25;
constexpr int kVoiceMultiplierPlace = 26;
constexpr int kLayerSwitchPlace = 196;
constexpr int kAmpVelocitySensitivity = 179;   // amplitude envelope's "velsens"
constexpr int kFilterVelocitySensitivity = 283; // filter envelope's "velsens"
constexpr int kFilterSyncPlace = 281;
constexpr int kFilterDepthPlace = 308;          // the filter module's "envdpth"
// Above this depth a layer's filter envelope moves its cutoff.
constexpr float kAudibleFilterDepth = 0.001f;
// A layer of this type takes the played key as its note even when key tracking is off.
constexpr int kFreeKeyType = 10000;
// Part parameters.
constexpr int kOctaveParameter = 19;
constexpr int kBiasSplitFirst = 2478;
constexpr int kBiasScaleFirst = 2486;
constexpr int kPolyphony = 2496;
constexpr int kVelocitySensitivityOffset = 2495;
constexpr int kMonoParameter = 2520;
constexpr int kRetriggerParameter = 2521;
constexpr int kGlideLegatoParameter = 2522;
// Modulation envelope places.
constexpr int kLoopPlace = 3;
constexpr int kSyncPlace = 11;
constexpr int kTriggerModePlace = 12;
constexpr int kAutoChaosPlace = 15;
constexpr int kChaosTriggerPlace = 16;
constexpr int kFreeRunMode = 3;
// The voice's first start operation keeps these four constants.
constexpr float kStartConstants[4] = {50.0f, 900.0f, 1100.0f, 14000.0f};

// Rows of semitones above the root. The eighth entry, the octave, ends the search for notes above
// the seventh degree: in the second row, 11 stops at index 7.
const int kScales[3][8] = {
    {0, 2, 4, 5, 7, 9, 11, 12},
    {0, 2, 3, 5, 7, 8, 10, 12},
    {0, 2, 3, 5, 7, 8, 11, 12},
};
// Indexed by trigger mode minus one. Kind 1 starts the envelope from zero and kind 2 from the song
// position.
const int kRestartKinds[3] = {1, 2, 1};

// Shared by all engines in the process. Relaxed ordering is enough, since each value stands alone
// and no other data is published with it.
std::atomic<int> gDefaultAuditionKey{60};
std::atomic<float> gDefaultAuditionLength{4.0f};

int layerPlace(int layer, int place)
{
    return PartLayout::kLayerFirst + PartLayout::kLayerStride * layer + place;
}

// The semitones from the note down to the scale degree's note, by the
// harmony rule: t = note - q + 12 (g / 7) + e, answered as t - note.
int scaleStepOffset(int q, int degree, int row)
{
    // Finds the first degree at or above q, so a note between two degrees moves up to the next
    // one. A negative q stops at the root: for note 2 and root 5, q is -3 and degree 0 gives an
    // offset of 3, which lands on note 5.
    int leading = 0;
    while (leading < 8 && kScales[row][leading] < q)
        ++leading;
    // In the first row, q = 4 and degree 2 give g = 4, e = 7 and an offset of 3. Degree -3 gives g
    // = -1, where division and remainder both round toward zero, so e is 11 - 12 = -1 and the
    // offset is -5.
    const int g = degree + leading;
    const int m = g % 7;
    const int e = m >= 0 ? kScales[row][m] : kScales[row][m + 7] - 12;
    return -q + 12 * (g / 7) + e;
}

} // namespace

// ---- the voice's fields and operations

namespace {

unsigned placeHash(const VoiceBase* voice)
{
    // Voices are large objects far apart: a multiplicative hash spreads
    // their addresses over the table.
    const auto bits = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(voice));
    // The shift keeps the top byte of the product, where the address bits are best mixed, so a
    // hash lies in 0 .. 255 before the modulo.
    return static_cast<unsigned>((bits * 0x9E3779B97F4A7C15ull) >> 56);
}

} // namespace

// Rebuilds the voice-to-place lookup as an open-addressed table with linear probing. The table
// needs more slots than the pool has places, since an empty slot is what ends a search. The pool's
// count is stored as the mark of freshness, so objects must keep their places while that count
// stays the same.
void SynthEngine::refreshPlaceTable() const
{
    const VoicePool& pool = *voicePools_[kSynthVoicePool];
    for (int i = 0; i < kPlaceTableSize; ++i)
        placeKeys_[i] = nullptr;
    for (int p = 0; p < VoicePool::kPlaces; ++p) {
        auto* voice = static_cast<VoiceBase*>(pool.objectAt(p));
        placeSynth_[p] = voice != nullptr ? dynamic_cast<SynthVoice*>(voice) : nullptr;
        if (voice == nullptr)
            continue;
        unsigned h = placeHash(voice) % kPlaceTableSize;
        while (placeKeys_[h] != nullptr)
            h = (h + 1) % kPlaceTableSize;
        placeKeys_[h] = voice;
        placeValues_[h] = static_cast<int16_t>(p);
    }
    placeTableCount_ = pool.count();
}

// Answers -1 for null and for a voice outside the pool. The lookup rebuilds itself when the pool's
// count has changed, which is why a const method may write the table.
int SynthEngine::voicePlace(const VoiceBase* voice) const
{
    if (voice == nullptr)
        return -1;
    if (placeTableCount_ != voicePools_[kSynthVoicePool]->count())
        refreshPlaceTable();
    for (unsigned h = placeHash(voice) % kPlaceTableSize;; h = (h + 1) % kPlaceTableSize) {
        if (placeKeys_[h] == voice)
            return placeValues_[h];
        if (placeKeys_[h] == nullptr)
            return -1;
    }
}

// Pool voices use the cast result cached in the table, which saves a dynamic_cast in the per-voice
// loops. Other voices are cast on the spot.
SynthVoice* SynthEngine::synthVoiceOf(VoiceBase* voice) const
{
    const int place = voicePlace(voice);
    if (place >= 0)
        return placeSynth_[place];
    return voice != nullptr ? dynamic_cast<SynthVoice*>(voice) : nullptr;
}

// Never answers null. Voices outside the pool all share plainState_, so what is written for one of
// them is seen by the others.
SynthEngine::VoiceState* SynthEngine::voiceState(const VoiceBase* voice)
{
    const int place = voicePlace(voice);
    return place >= 0 ? &voiceStates_[place] : &plainState_;
}

int SynthEngine::voiceTag(const VoiceBase* voice)
{
    return voiceState(voice)->tag;
}

// Synthesis voices count their own frames. The others rely on the age kept per place, which
// advanceVoiceAges moves on.
int SynthEngine::voiceAge(VoiceBase* voice)
{
    if (SynthVoice* synth = synthVoiceOf(voice))
        return synth->framesRendered;
    return voiceState(voice)->age;
}

// The slot indexes the per-voice modulation sums. With -1, the start code falls back to a feed's
// lastVoiceSum.
int SynthEngine::voiceSlot(VoiceBase* voice)
{
    SynthVoice* synth = synthVoiceOf(voice);
    if (synth != nullptr && synth->voiceIndex >= 0 && synth->voiceIndex < kModVoiceCount)
        return synth->voiceIndex;
    return -1;
}

int SynthEngine::voiceNoteOffSet(const VoiceBase* voice)
{
    return voice->releaseOffsetSet;
}

int SynthEngine::isVoiceNoteHeld(VoiceBase* voice) const
{
    SynthVoice* synth = synthVoiceOf(voice);
    return synth != nullptr ? synth->isNoteHeld() : 0;
}

namespace {

// A voice's release, with its synthesis-voice form already known.
int releaseAs(VoiceBase& voice, SynthVoice* synth, int frames)
{
    if (synth != nullptr)
        return synth->release(frames);
    // Zero frames means an ordinary note-off, done once. A positive count starts a linear fade,
    // 100 frames lowering the gain by 0.01 each, and a fade already running is not restarted. The
    // answer is 1 only when something began, which applyVoiceLimit counts on.
    if (frames == 0) {
        if (voice.released)
            return 0;
        voice.released = 1;
        voice.noteOff(0);
        return 1;
    }
    if (frames > 0 && voice.fadeRemaining <= 0) {
        voice.fadeRemaining = frames;
        voice.fadeGain = 1.0f;
        voice.fadeStep = 1.0f / static_cast<float>(frames);
        return 1;
    }
    return 0;
}

// Held here means latched, which is a different test from isVoiceNoteHeld.
bool heldAs(SynthVoice* synth)
{
    return synth != nullptr && synth->isLatched() != 0;
}

} // namespace

int SynthEngine::beginVoiceRelease(VoiceBase& voice, int frames)
{
    return releaseAs(voice, dynamic_cast<SynthVoice*>(&voice), frames);
}

bool SynthEngine::isVoiceHeld(VoiceBase& voice)
{
    return heldAs(dynamic_cast<SynthVoice*>(&voice));
}

// Comparing with INT32_MAX - frames keeps the sum itself from overflowing. A negative frame count
// leaves the ages as they are.
void SynthEngine::advanceVoiceAges(int frames)
{
    // Held at the largest count rather than wrapping, for places whose
    // voice sounds (or lies unused) for more than half a day.
    for (VoiceState& state : voiceStates_)
        state.age = frames > 0 && state.age > INT32_MAX - frames ? INT32_MAX : state.age + std::max(frames, 0);
}

// Runs through the pool's callback while a voice is being taken. A synthesis voice has just its
// counters and fade cleared, while another kind is fully reset, and that has to precede the field
// writes below. The place's state is replaced whole, so no tag or age survives from the previous
// note.
void SynthEngine::beginVoice(VoiceBase* voice, int key, int velocity, int place, int offset, int tag)
{
    if (SynthVoice* synth = synthVoiceOf(voice)) {
        synth->noteCount = 0;
        synth->framesRendered = 0;
        synth->sustained = 0;
        synth->fadeRemaining = 0;
        synth->fadeGain = 1.0f;
    } else {
        voice->reset();
        voice->fadeRemaining = 0;
        voice->fadeGain = 1.0f;
    }
    voice->released = 0;
    voice->releaseOffsetSet = 0;
    voice->releaseOffset = 0;
    voice->startDelay = offset;
    voice->note = key;
    voice->key = key;
    voice->keyValue = velocity;
    VoiceState& state = place >= 0 && place < VoicePool::kPlaces ? voiceStates_[place] : plainState_;
    state = VoiceState();
    state.tag = tag;
    state.keyDown = 1;
}

// Hands the finished start record to a synthesis voice; other kinds ignore it. The two layers fill
// the first two elements and the rest stay zero. The base frequencies are set before the note is
// pushed.
void SynthEngine::startVoiceModules(VoiceBase* voice, const VoiceStartRecord& record)
{
    SynthVoice* synth = synthVoiceOf(voice);
    if (synth == nullptr)
        return;
    float frequencies[VoiceBase::kElements] = {record.frequencies[0], record.frequencies[1], 0.0f, 0.0f};
    int32_t glides[VoiceBase::kElements] = {record.glideFrames[0], record.glideFrames[1], 0, 0};
    for (int o = 0; o < kLayerCount; ++o)
        synth->baseFrequency[o] = record.frequencies[o];
    synth->pushNote(record.key, frequencies, glides, record.velocity, 0);
    if (record.modEnvelope != nullptr)
        synth->setModEnvelope(*record.modEnvelope);
}

// A synthesis voice removes the key from its note stack and may glide to what remains. Another
// kind knows a single key and answers 0 if a different one is released or its key is already up.
int SynthEngine::releaseVoiceKey(VoiceBase* voice, int key, const int32_t* glideFrames, int legato)
{
    if (SynthVoice* synth = synthVoiceOf(voice)) {
        int32_t glides[VoiceBase::kElements] = {};
        if (glideFrames != nullptr) {
            glides[0] = glideFrames[0];
            glides[1] = glideFrames[1];
        }
        return synth->removeNote(key, glideFrames != nullptr ? glides : nullptr, legato ? 0 : 1);
    }
    VoiceState* state = voiceState(voice);
    if (voice->key != key || !state->keyDown)
        return 0;
    state->keyDown = 0;
    return 1;
}

int SynthEngine::voiceHasNoHeldKeys(VoiceBase* voice)
{
    if (SynthVoice* synth = synthVoiceOf(voice))
        return synth->isNoteStackEmpty();
    return voiceState(voice)->keyDown ? 0 : 1;
}

// Moves a sounding voice to a new key. A synthesis voice puts the key on its note stack, so that
// releaseVoiceKey can take it off again. Another kind has its key and velocity replaced, and the
// frequencies and glides go unused.
void SynthEngine::retuneVoice(VoiceBase* voice, int key, const float* frequencies, const int32_t* glideFrames,
                              int velocity, int legato)
{
    if (SynthVoice* synth = synthVoiceOf(voice)) {
        float f[VoiceBase::kElements] = {frequencies[0], frequencies[1], 0.0f, 0.0f};
        int32_t glides[VoiceBase::kElements] = {glideFrames[0], glideFrames[1], 0, 0};
        synth->pushNote(key, f, glides, velocity, legato ? 0 : 1);
        return;
    }
    voice->key = key;
    voice->keyValue = velocity;
    voiceState(voice)->keyDown = 1;
}

void SynthEngine::setVoicePlaybackRatioOf(VoiceBase* voice, float ratio)
{
    if (SynthVoice* synth = synthVoiceOf(voice))
        synth->setNoteRatio(ratio);
    else
        voice->noteRatio = ratio;
}

void SynthEngine::setVoiceDamperMode(VoiceBase* voice, int mode)
{
    voice->setDamperMode(mode);
    if (SynthVoice* synth = synthVoiceOf(voice))
        synth->setSustain(mode);
    else
        voice->sustained = mode != 0 ? 1 : 0;
}

// The time grows with the square of the knob: 0.5 at 48000 Hz gives 0.25 * 2 * 48000 = 24000,
// times 4 = 96000. The fraction is dropped before the last factor, so the result is a multiple of
// 4.
int32_t SynthEngine::layerGlideFrames(int layer)
{
    if (!(stored(layerPlace(layer, kGlideSwitchPlace)) > kSwitchThreshold))
        return 0;
    const float knob = stored(layerPlace(layer, kGlidePlace));
    return static_cast<int32_t>(knob * knob * 2.0f * getSampleRate()) * 4;
}

void SynthEngine::releaseVoice(VoiceBase* voice, int offset)
{
    voice->noteOff(offset);
}

bool SynthEngine::isMono()
{
    return stored(kMonoParameter) > 0.5f;
}

// Takes the first free slot and answers 0 when none is left. Adding a listener twice fills two
// slots, and it is then told twice. Bare pointers are kept, so a listener has to be removed before
// it is destroyed.
int SynthEngine::addNoteListener(NoteListener* listener)
{
    for (NoteListener*& slot : noteListeners_) {
        if (slot == nullptr) {
            slot = listener;
            return 1;
        }
    }
    return 0;
}

void SynthEngine::removeNoteListener(NoteListener* listener)
{
    for (NoteListener*& slot : noteListeners_)
        if (slot == listener)
            slot = nullptr;
}

void SynthEngine::selectProgramByEvent(int program)
{
    setProgram(program);
}

// ---- the note start

namespace {

struct BeginContext {
    SynthEngine* engine;
};

// Adapts the pool's plain callback to beginVoice: a and b arrive as key and velocity, c and d as
// offset and tag.
void beginFromPool(void* context, VoiceBase* voice, int a, int b, int place, int c, int d)
{
    static_cast<BeginContext*>(context)->engine->beginVoice(voice, a, b, place, c, d);
}

} // namespace

// Null does not always mean that no note sounds: besides a patch being loaded and an exhausted
// pool, it is also the answer when a mono part retunes the voice already playing. A caller must
// not retry on null.
VoiceBase* SynthEngine::startVoice(int key, int velocity, int offset, int tag)
{
    if (patchLoadingMark_ == 1)
        return nullptr;
    // Pending changes are applied first, because the rest of the start reads parameters through
    // stored().
    flushParameterChanges();
    // From here on the velocity is the one mapped by the curve table. The clamp keeps the index
    // inside that table.
    const int v = velocityTableEntry(std::clamp(velocity, 0, kKeyLimit));
    const float tempo = RhEngine::getTempo();
    const float sampleRate = getSampleRate();
    VoiceBase* head = activeVoiceHead_.get();
    VoicePool& pool = *voicePools_[kSynthVoicePool];

    // A voice from the pool: a free place, else the first releasing voice
    // handed back, else the voice limit first.
    auto stealReleasing = [&]() {
        for (VoiceBase* voice = head->next; voice != head; voice = voice->next) {
            if (voice->released) {
                // Taken off without publishing: the new voice's linking
                // publishes the list a moment later.
                voice->previous->next = voice->next;
                // The function returns right after this voice is unlinked, so the loop never steps
                // through the cleared links. The voice is reset before the pool may give it out
                // again.
                voice->next->previous = voice->previous;
                voice->next = voice->previous = nullptr;
                voice->reset();
                pool.release(voice);
                return true;
            }
        }
        return false;
    };
    BeginContext context{this};
    int place = -1;
    VoiceBase* voice = pool.startFreeVoice(key, v, 0, offset, tag, beginFromPool, &context, &place);
    if (voice == nullptr) {
        if (!stealReleasing()) {
            // The limit marks voices as released so that the second steal can find one. The flag
            // stops it from publishing the list while the note start is still changing it.
            limitInsideNoteStart_ = 1;
            applyVoiceLimit(-1);
            limitInsideNoteStart_ = 0;
            if (!stealReleasing()) {
                // No linking follows on this path, so the publishing that the limit held back is
                // done here.
                publishActiveVoices();
                return nullptr;
            }
        }
        voice = pool.startFreeVoice(key, v, 0, offset, tag, beginFromPool, &context, &place);
        if (voice == nullptr)
            return nullptr;
    }

    const int slot = voiceSlot(voice);
    // Keys above 127 skip the note-driven sources, the glide, the mono handling and the LFO
    // restarts, and their pitch is the key number itself.
    if (key <= kKeyLimit) {
        groupA_[kConstant].setValue(-1, 1.0f);
        groupA_[kBipolarConstant].setValue(-1, 1.0f);
        const float unit = static_cast<float>(v) / 127.0f;
        // Squaring makes soft notes softer: velocity 64 gives about 0.504, squared to 0.254.
        groupA_[kVelocity].setValue(slot, unit * unit);
        // Each new note flips the source's last value between 0 and 1.
        for (int k : {kAlternate, kAlternateUnipolar})
            groupB_[k].setValue(slot, groupB_[k].value < 0.5f ? 1.0f : 0.0f);
        for (int k : {kRandom, kRandom2, kRandom3, kRandom4, kRandomUnipolar})
            groupB_[k].setValue(slot, randomUnipolar());
        // Centred near the middle of the keyboard and steeper than one to one: key 0 gives -0.25,
        // key 60 about 0.46 and key 127 gives 1.25, so the result can leave 0 .. 1.
        groupA_[kKey].setValue(slot, (static_cast<float>(key) / 127.0f - 0.5f) * 1.5f + 0.5f);
        const float steps[2] = {0.5f, 1.0f / 3.0f};
        const int stepSources[2] = {kThreeStep, kFourStep};
        for (int s = 0; s < 2; ++s) {
            // The three-step source cycles 0, 0.5, 1 and the four-step one 0, 1/3, 2/3, 1.
            // Anything above 1.1 wraps to 0, and the min trims a sum that rounding leaves a hair
            // over 1.
            float x = groupA_[stepSources[s]].value + steps[s];
            if (x > 1.1f)
                x = 0.0f;
            groupA_[stepSources[s]].setValue(slot, std::min(x, 1.0f));
        }
        const int octave = parameterValueToIndex(stored(kOctaveParameter));
        for (int i = 0; i < 8; ++i) {
            // One value holds both the split key and the side it acts on. 0.25 gives split 63 and
            // acts below it; 0.75 gives 191, which is 63 again after the modulo, and acts above
            // it. With octave step 2, key 47 lies 16 below 63, so the value is 16 / 64 = 0.25, or
            // 1.0 with the larger scale.
            const float k = stored(kBiasSplitFirst + i);
            const int split = static_cast<int>(k * 255.99f) % 128;
            const int d = key + 12 * (2 - octave) - split;
            float value = 0.0f;
            if ((k < 0.5f && d < 0) || (k >= 0.5f && d > 0)) {
                value = static_cast<float>(std::abs(d)) / 64.0f;
                if (parameterValueToIndex(stored(kBiasScaleFirst + i)) != 0)
                    value *= 4.0f;
            }
            groupB_[kBias1 + i].setValue(slot, value);
        }
    }

    // The new voice is not linked yet, so this scan sees only the earlier ones. A note is the
    // first of its phrase when all of those have received their note-off.
    bool keyStillDown = false;
    for (VoiceBase* other = head->next; other != head && !keyStillDown; other = other->next)
        keyStillDown = !other->releaseOffsetSet;
    VoiceState& state = *voiceState(voice);
    state.firstOfPhrase = keyStillDown ? 0 : 1;

    // A member shared with prepareVoiceModules and prepareVoiceLevels, which fill in the rest. It
    // is cleared at each start so that no envelope or layer pointer is left over from the previous
    // note.
    VoiceStartRecord& record = startRecord_;
    record = VoiceStartRecord();
    record.key = key;
    record.velocity = v;
    record.place = place;
    record.tag = tag;
    const int octaveStep = parameterValueToIndex(stored(kOctaveParameter));
    for (int o = 0; o < kLayerCount; ++o) {
        const int layer = std::clamp(layerOfVoiceOutput(key, o), 0, kLayerCount - 1);
        const int keyTrack = parameterValueToIndex(stored(layerPlace(layer, kKeyTrackPlace)));
        // Without key tracking the layer plays as if key 60 had been struck, whatever the key.
        int note = 60;
        if (keyTrack > 1 || key > kKeyLimit ||
            parameterValueToIndex(stored(layerPlace(layer, kTypePlace))) == kFreeKeyType)
            note = key;
        record.notes[o] = note;

        SynthLayer* l = layers_[layer].get();
        record.layers[o] = l;
        record.ampEnvelopes[o] = l != nullptr ? &l->layerEnvelope : nullptr;
        if (l != nullptr) {
            // The loop flags are refreshed on the layer's own envelopes before the trimmed ones
            // are requested for the record.
            l->layerEnvelope.loopFlag =
                stored(PartLayout::ampEnvelopeFirstIndex(layer) + kLoopPlace) > kSwitchThreshold ? 1 : 0;
            // The filter envelope is prepared only if something uses it: its sync switch, an
            // audible depth, or a modulation row reading it as a source.
            if (hasFeature(SynthLayer::kFilterModuleFeature) && l->filterEnvelopeShapes[0] != nullptr &&
                (stored(layerPlace(layer, kFilterSyncPlace)) > kSwitchThreshold ||
                 stored(layerPlace(layer, kFilterDepthPlace)) > kAudibleFilterDepth ||
                 (l->filterEnvelopeSource != nullptr && modTable_->isSourceInUse(l->filterEnvelopeSource.get())))) {
                l->filterEnvelopeShapes[0]->loopFlag =
                    stored(PartLayout::filterEnvelopeFirstIndex(layer) + kLoopPlace) > kSwitchThreshold ? 1 : 0;
                record.filterEnvelopes[o] = trimmedLayerEnvelope(layer, false);
            }
            record.ampEnvelopes[o] = trimmedLayerEnvelope(layer, true);
        }

        // Sensitivity x blends between full level and the velocity's gain. At x = 0 the gain is 1
        // for any velocity, and at x = 1 it is the velocity's gain alone. A sensitivity of 0.5
        // with an offset of 0.3 gives x = 0.3.
        const float x = std::clamp(stored(layerPlace(layer, kAmpVelocitySensitivity)) - 0.5f +
                                       stored(kVelocitySensitivityOffset),
                                   0.0f, 1.0f);
        record.gains[o] = knobToGain(0.75f * static_cast<float>(v) / 127.0f) * x + (1.0f - x);

        float pitch = static_cast<float>(key);
        int32_t glide = 0;
        if (key <= kKeyLimit) {
            // Tracking value 1 ignores transposition. Otherwise semitone 24 with octave step 2 is
            // neutral: 60 - 24 - 24 + 48 = 60.
            pitch = keyTrack == 1 ? static_cast<float>(note)
                                  : static_cast<float>(note -
                                                       parameterValueToIndex(
                                                           stored(layerPlace(layer, kSemitonePlace))) -
                                                       12 * octaveStep + 48);
            glide = layerGlideFrames(layer);
            // In legato glide mode, a note struck with no other key down starts directly on its
            // pitch.
            if (stored(kGlideLegatoParameter) > 0.5f && !keyStillDown)
                glide = 0;
        }
        record.pitches[o] = pitch;
        record.glideFrames[o] = glide;
        // With both layers switched on, the second output overwrites the first, so the last note
        // is the one of the later layer.
        if (layer <= 1 && stored(layerPlace(layer, kLayerSwitchPlace)) > kSwitchThreshold) {
            lastNote_ = static_cast<int32_t>(pitch);
            lastVelocity_ = v;
        }
        record.frequencies[o] = tuning_->noteFrequency(static_cast<int>(pitch), 0.0f, pitchReference_[0]);
    }

    const float songPosition = getSongPositionBeats();
    // In mono, the first played voice still without a note-off takes the new key, and the voice
    // fetched above goes back to the pool unused. Since that voice was never linked, the search
    // cannot find it.
    if (tag == kPlayedTag && key <= kKeyLimit && isMono()) {
        for (VoiceBase* held = head->next; held != head; held = held->next) {
            if (voiceTag(held) != kPlayedTag || held->releaseOffsetSet)
                continue;
            const int legato = stored(kRetriggerParameter) <= kSwitchThreshold ? 1 : 0;
            retuneVoice(held, key, record.frequencies, record.glideFrames, v, legato);
            onVoiceRetuned(key, v);
            voice->reset();
            pool.release(voice);
            if (!(stored(kRetriggerParameter) > kSwitchThreshold))
                updateModEnvelopes(offset, tempo, songPosition);
            publishActiveVoices();
            return nullptr;
        }
    }

    if (tag == kPlayedTag && key <= kKeyLimit) {
        for (int i = 0; i < kLfoCount; ++i) {
            if (!modTable_->isSourceInUse(&lfos_[i]->output))
                continue;
            const int mode =
                parameterValueToIndex(stored(PartLayout::lfoPlaceIndex(i, LFOModule::kResetTrigger)));
            Lfo& unit = lfos_[i]->unit.main;
            const float fade = stored(PartLayout::lfoPlaceIndex(i, LFOModule::kDelay));
            // Mode 1 restarts at each note, mode 2 at the first of a phrase. The phase is set back
            // by the offset so that the cycle begins on the note's own frame: at 48000 Hz and 2 Hz
            // a cycle is 24000 frames, and offset 100 gives 23900. The loop handles an offset
            // longer than a cycle, and the 0.001 floor avoids a division by zero.
            if (mode == 1 || (mode == 2 && state.firstOfPhrase)) {
                const float cycle = sampleRate / std::max(unit.getFrequency(), 0.001f);
                float phase = cycle - static_cast<float>(offset);
                while (phase < 0.0f)
                    phase += cycle;
                const float phaseValue = stored(PartLayout::lfoPlaceIndex(i, LFOModule::kPhase));
                lfos_[i]->output.setValue(-1, unit.retrigger(static_cast<int>(phase), phaseValue, fade));
            } else if ((mode == 0 || mode == 3) && state.firstOfPhrase) {
                unit.setFadeIn(fade);
            }
        }
    }

    state.tag = tag;
    voice->note = key;
    voice->key = key;
    voice->keyValue = v;
    // The song's frame at the note, to the nearest frame: in single precision
    // a whole frame can come out a hair below itself and lose one.
    const double songFrames = static_cast<double>(songPosition) * 60.0 / tempo * sampleRate;
    // Beat 4 at 120 bpm and 48000 Hz is frame 96000. The range test keeps the value within 32
    // bits, and a tempo of zero, which gives infinity or not-a-number, fails it and yields 0.
    record.startPosition =
        static_cast<int32_t>(songFrames > -1.0e9 && songFrames < 1.0e9 ? std::llround(songFrames) : 0) + offset;
    for (int c = 0; c < 4; ++c)
        record.constants[c] = kStartConstants[c];
    // Needs voice->key, set just above, and comes after the modulation sources and LFO restarts
    // because it reads the summed modulation feeds.
    prepareVoiceModules(voice, record.pitches, record.frequencies, v, record.startPosition);
    record.pitchRatiosSet = prepareVoicePitch(record.pitches[0], record.pitchRatios);
    const int lastEnvelope = lastModEnvelopeIndex(0);
    // The voice's own envelope is built in scratchEnvelope_, which updateModEnvelopes below fills
    // again. startVoiceModules therefore has to run between the two. Without sync the tempo is 60,
    // where a beat lasts one second.
    if (lastEnvelope >= 0 && isPolyLastModEnvelope(0)) {
        const int d = modEnvelopeBaseParameter(lastEnvelope);
        const bool synced = stored(d + kSyncPlace) > kSwitchThreshold;
        record.modEnvelopeTempo = synced ? tempo : 60.0f;
        getEnvelopeForGroup(*scratchEnvelope_, d, d + kSyncPlace,
                            stored(d + kLoopPlace) > kSwitchThreshold ? 1 : 0, record.modEnvelopeTempo, 1.0f);
        record.modEnvelope = scratchEnvelope_.get();
        record.modEnvelopeOutput = getModEnvelopeSource(lastEnvelope);
    }
    prepareVoiceLevels(voice, key, v);
    startVoiceModules(voice, record);

    if (key <= kKeyLimit) {
        lastLayerFrequencies_[0] = record.frequencies[0];
        lastLayerFrequencies_[1] = record.frequencies[1];
        updateModEnvelopes(offset, tempo, songPosition);
        for (NoteListener* listener : noteListeners_)
            if (listener != nullptr)
                listener->noteStarted(state.firstOfPhrase, offset, songPosition);
    }
    // Linked last, once its record and modules are set. The scans above, including the one in
    // modEnvelopeRestartKind, depend on the new voice not being in the list.
    linkActiveVoice(voice);
    // Has to follow the linking, because retriggerLfos reaches the LFO inside the new voice by
    // walking the active list.
    if (parameterValueToIndex(stored(PartLayout::lfoPlaceIndex(kLfoCount - 1, LFOModule::kResetTrigger))) ==
        kFreeRunMode)
        retriggerLfos(kLfoCount - 1);
    // A note that starts during a pitch bend takes the current ratio at once instead of sounding
    // unbent.
    setVoicePlaybackRatioOf(voice, static_cast<float>(playbackRatio_));
    return voice;
}

void SynthEngine::prepareVoiceModules(VoiceBase* voice, const float* pitches, const float* frequencies, int velocity,
                                      int startPosition)
{
    (void)frequencies;
    (void)velocity;
    (void)startPosition;
    // Adds to the record that startVoice has begun. The pointers lead to the layers' own objects,
    // so the layers must outlive the start. A missing layer leaves its remaining entries cleared.
    VoiceStartRecord& record = startRecord_;
    const int slot = voiceSlot(voice);
    for (int o = 0; o < kLayerCount; ++o) {
        const int layer = std::clamp(layerOfVoiceOutput(voice->key, o), 0, kLayerCount - 1);
        SynthLayer* l = layers_[layer].get();
        record.layers[o] = l;
        if (l == nullptr)
            continue;
        record.waveforms[o] = &l->waveforms;
        record.ampOutputs[o] = &l->envelopeSource;
        record.filterOutputs[o] = l->filterEnvelopeSource.get();
        record.samplePlayback[o] = samplePlaybackTargets_[layer];
        for (int k = 0; k < kStartDepths; ++k) {
            // 1 - max(0, 1 - max(0, base + modulation)): the feed's value
            // held to 0 .. 1.
            const ModSource& feed = l->layerTargets[k];
            // The base value plus the sum common to all voices plus this voice's own sum. A voice
            // without a slot uses the most recent voice's sum.
            const float value =
                feed.base + feed.globalSum + (slot >= 0 ? feed.voiceSum[slot] : feed.lastVoiceSum);
            record.depths[o][k] = 1.0f - std::max(0.0f, 1.0f - std::max(0.0f, value));
        }
        record.harmonyRatiosSet[o] = 0;
        // The ratios are written into the layer's shared settings from this output's pitch, so a
        // later note on the same layer replaces them.
        if (hasFeature(SynthLayer::kGranularFeature) && l->harmonics != nullptr) {
            computeHarmonyRatios(*l->harmonics, static_cast<int>(pitches[o]), *tuning_);
            record.harmonyRatiosSet[o] = 1;
        }
    }
}

void SynthEngine::prepareVoiceLevels(VoiceBase* voice, int key, int velocity)
{
    VoiceStartRecord& record = startRecord_;
    const int slot = voiceSlot(voice);
    // Zero at full velocity and 1 at velocity 0. It scales how much the note-volume and filter
    // amounts below take away.
    const float soft = 1.0f - static_cast<float>(std::clamp(velocity, 0, kKeyLimit)) / 127.0f;
    const float noteLevel = std::clamp(modFeedValueForVoice(&runOf5_[kNoteVolume], slot), 0.0f, 1.0f);
    for (int o = 0; o < kLayerCount; ++o) {
        const int layer = std::clamp(layerOfVoiceOutput(key, o), 0, kLayerCount - 1);
        SynthLayer* l = layers_[layer].get();
        // The layer's amplitude: its place with what the rows add to it, held
        // to 0 .. 1, a linear gain on the layer's output that is unity at
        // 0.75. The note takes it as it starts.
        float amplitude = 1.0f;
        if (l != nullptr) {
            const ModSource& feed = l->voiceSettingTargets[SynthLayer::kAmplitudeTarget];
            const float value =
                feed.base + feed.globalSum + (slot >= 0 ? feed.voiceSum[slot] : feed.lastVoiceSum);
            amplitude = std::clamp(value, 0.0f, 1.0f) / SynthLayer::kUnityAmplitude;
        }
        // With a note level of 0.5, velocity 0 halves the factor and velocity 127 leaves it whole.
        // An amplitude above unity raises it past 1.
        record.velocityFactors[o] = (1.0f - noteLevel * soft) * amplitude;
        // These targets work as mutes, beginning at the third playback target: 0 leaves the level
        // whole and 1 silences it.
        for (int m = 0; m < kSampleLayerMutes; ++m)
            record.levelFactors[o][m] =
                1.0f - std::clamp(modFeedValueForVoice(&samplePlaybackTargets_[layer][2 + m], slot), 0.0f, 1.0f);
        record.envelopeFactorsSet[o] = 0;
        record.envelopeFactors[o] = 1.0f;
        if (hasFeature(SynthLayer::kFilterModuleFeature)) {
            // A sensitivity of 0.4 gives 0.6 at velocity 0 and 1 at full velocity.
            record.envelopeFactors[o] = 1.0f - stored(layerPlace(layer, kFilterVelocitySensitivity)) * soft;
            record.envelopeFactorsSet[o] = 1;
        }
    }
}

// ---- the voice limit

void SynthEngine::applyVoiceLimit(int limit)
{
    VoiceBase* head = activeVoiceHead_.get();
    const bool mono = isMono();
    // A candidate has received its note-off or still has its note held. Candidates go before the
    // remaining voices in the passes below.
    auto isCandidate = [this](VoiceBase* voice) { return voice->releaseOffsetSet || isVoiceNoteHeld(voice); };
    auto release = [this](VoiceBase* voice) { return releaseAs(*voice, synthVoiceOf(voice), 0); };
    // In this pedal mode the count is not consulted: all candidates are released, however few
    // voices sound.
    if (sustainMode() == 1 && sustainPedalDown_ && !mono) {
        for (VoiceBase* voice = head->next; voice != head; voice = voice->next)
            if (isCandidate(voice))
                release(voice);
        publishUnlessStarting();
        return;
    }
    int n = limit;
    // A negative limit means the part's own: one voice in mono, otherwise the stored index plus
    // one, so index 0 allows one voice.
    if (n < 0)
        n = mono ? 1 : parameterValueToIndex(stored(kPolyphony)) + 1;
    int count = 0;
    for (VoiceBase* voice = head->next; voice != head; voice = voice->next)
        if (!voice->released)
            ++count;
    const int excess = count - n;
    if (excess <= 0)
        return;

    // The age-times-key score is 64 bits wide: a 32-bit product overflows
    // once a voice has sounded for a few minutes.
    int64_t scores[3] = {0, 0, 0};  // low, middle, high
    VoiceBase* kept[3] = {nullptr, nullptr, nullptr};
    for (VoiceBase* voice = head->next; voice != head; voice = voice->next) {
        if (voice->released)
            continue;
        // A single latched voice changes the choice for the whole pass. The scores are dropped and
        // voices that are not latched are released in list order, so the latched ones keep
        // sounding even if the limit is then exceeded.
        if (heldAs(synthVoiceOf(voice))) {
            int released = 0;
            for (VoiceBase* v = head->next; v != head && released < excess; v = v->next)
                if (!heldAs(synthVoiceOf(v)) && !v->released && release(v))
                    ++released;
            publishUnlessStarting();
            return;
        }
        if (!isCandidate(voice))
            continue;
        // Older and higher notes score more and go first: 48000 frames at key 60 score 2880000. A
        // score of 0, from a voice that has not yet sounded or from key 0, is not kept and is left
        // to the list-order passes.
        const int64_t score = static_cast<int64_t>(voiceAge(voice)) * static_cast<int64_t>(voice->currentKey());
        // Keeps the three highest scores in order, each insertion pushing the lower ones down and
        // dropping the lowest.
        if (score > scores[2]) {
            scores[0] = scores[1];
            kept[0] = kept[1];
            scores[1] = scores[2];
            kept[1] = kept[2];
            scores[2] = score;
            kept[2] = voice;
        } else if (score > scores[1]) {
            scores[0] = scores[1];
            kept[0] = kept[1];
            scores[1] = score;
            kept[1] = voice;
        } else if (score > scores[0]) {
            scores[0] = score;
            kept[0] = voice;
        }
    }
    int released = 0;
    // Highest score first, then further candidates in list order, then any voice still sounding,
    // until the excess is gone. A release that did not take effect is not counted.
    for (int k = 2; k >= 0 && released < excess; --k)
        if (kept[k] != nullptr && !kept[k]->released && release(kept[k]))
            ++released;
    for (VoiceBase* v = head->next; v != head && released < excess; v = v->next)
        if (!v->released && isCandidate(v) && release(v))
            ++released;
    for (VoiceBase* v = head->next; v != head && released < excess; v = v->next)
        if (!v->released && release(v))
            ++released;
    publishUnlessStarting();
}

// Inside a note start the publishing is left to startVoice, which does it by linking the new voice
// or on its failure path.
void SynthEngine::publishUnlessStarting()
{
    if (!limitInsideNoteStart_)
        publishActiveVoices();
}

// ---- the pitch-bend ramp

void SynthEngine::resetPlaybackRate()
{
    // Voices sounding at a bent ratio fade out over kFadeOutFrames before the bend is forgotten.
    // Latched voices are spared. At ratio 1 there is nothing to undo, so nothing is faded.
    if (playbackRatio_ != 1.0) {
        VoiceBase* head = activeVoiceHead_.get();
        for (VoiceBase* voice = head->next; voice != head; voice = voice->next)
            if (SynthVoice* synth = synthVoiceOf(voice); !heldAs(synth))
                releaseAs(*voice, synth, kFadeOutFrames);
    }
    bendIndex_ = -1;
    playbackRatio_ = 1.0;
    bendPoints_.clear();
    lastRawBend_ = 8192.0;
}

// The points must be added first, since the slope of the first segment is read here. With fewer
// than two points the slope is 0.
void SynthEngine::startBendRamp(int frames)
{
    bendRampRate_ = bendRampSlope(0);
    bendRampRemaining_ = frames;
    bendIndex_ = 0;
}

double SynthEngine::bendRampSlope(int segment)
{
    if (segment < 0 || segment + 1 >= bendPoints_.count())
        return 0.0;
    const float* a = static_cast<const float*>(bendPoints_.itemRef(segment));
    const float* b = static_cast<const float*>(bendPoints_.itemRef(segment + 1));
    // Two points at the same position would divide by zero, so the step between them counts as
    // flat. Points (0, 1.0) and (480, 1.12) give 0.00025 per unit of position.
    if (a[0] == b[0])
        return 0.0;
    return (static_cast<double>(b[1]) - a[1]) / (static_cast<double>(b[0]) - a[0]);
}

bool SynthEngine::addBendRampPoint(float position, float value)
{
    // A full list refuses the point, so adding never makes the storage grow.
    if (bendPoints_.count() >= bendPoints_.capacity())
        return false;
    const float point[2] = {position, value};
    return bendPoints_.add(point) != nullptr;
}

int SynthEngine::bendRampPointCount() const
{
    return bendPoints_.count();
}

void SynthEngine::setVoicePlaybackRatio(bool engineLocked, float ratio)
{
    // With engineLocked the caller already holds the lock and keeps it. Otherwise the lock is
    // tried without insisting, and if that fails the voices keep their ratio.
    if (!engineLocked && !tryLockEngine())
        return;
    VoiceBase* head = activeVoiceHead_.get();
    for (VoiceBase* voice = head->next; voice != head; voice = voice->next)
        setVoicePlaybackRatioOf(voice, ratio);
    if (!engineLocked)
        unlockEngine();
}

// ---- modulation envelopes at a note start

int SynthEngine::modEnvelopeRestartKind(int first)
{
    // Modes outside 1 .. 3 restart at each note. The others restart when no voice is still waiting
    // for its note-off, and answer 0 otherwise, which leaves the envelope running.
    const int m = parameterValueToIndex(stored(first + kTriggerModePlace));
    if (m < 1 || m > 3)
        return 1;
    VoiceBase* head = activeVoiceHead_.get();
    for (VoiceBase* voice = head->next; voice != head; voice = voice->next)
        if (!voice->releaseOffsetSet)
            return 0;
    return kRestartKinds[m - 1];
}

void SynthEngine::updateModEnvelopes(int offset, float tempo, float songPosition)
{
    const float sampleRate = getSampleRate();
    for (int i = 0; i < kModEnvelopeCount; ++i) {
        const int d = modEnvelopeBaseParameter(i);
        ModOutput* source = getModEnvelopeSource(i);
        DepthEnvelope* generator = modEnvelopeGenerators_[i].get();
        if (source == nullptr || generator == nullptr)
            continue;
        const int kind = modTable_->isSourceInUse(source) ? modEnvelopeRestartKind(d) : 0;
        if (kind != 0) {
            if (stored(d + kAutoChaosPlace) > kSwitchThreshold) {
                // The trigger is flushed at once so that the new values are in place before the
                // envelope is read below.
                setParameterWithText(d + kChaosTriggerPlace, nullptr, 0, 1.0f);
                flushParameterChanges();
            }
            const bool loop = stored(d + kLoopPlace) > kSwitchThreshold;
            const float used = stored(d + kSyncPlace) > kSwitchThreshold ? tempo : 60.0f;
            getEnvelopeForGroup(*scratchEnvelope_, d, d + kSyncPlace, loop ? 1 : 0, used, 1.0f);
            float start = 0.0f;
            // Kind 2 joins the envelope where the song stands: beat 4 at 120 bpm is 2000 ms, or
            // 96000 frames at 48000 Hz, plus the offset.
            if (kind == 2)
                start = static_cast<float>(
                    offset + static_cast<int64_t>(songPosition * 60000.0f / tempo * sampleRate / 1000.0f));
            generator->init(*scratchEnvelope_, loop, 0, start, sampleRate, used, false, offset);
        } else if (parameterValueToIndex(stored(d + kTriggerModePlace)) == kFreeRunMode) {
            // A count of zero stays zero; only an envelope already counted as running free moves
            // on.
            if (modEnvelopeFreeRuns_[i] != 0)
                ++modEnvelopeFreeRuns_[i];
        }
    }
}

// ---- harmony ratios and queries

void SynthEngine::computeHarmonyRatios(HarmonicsSettings& harmonics, int note, const TuningTable& tuning)
{
    // Mode 0 reads the entries as plain semitones. Otherwise they are scale degrees, and the mode
    // holds both scale and root: 15 gives row 1 and root 2. Modes above 36 stay on the last row.
    const int c = harmonics.mode;
    const float base = tuning.noteFrequency(note, 0.0f, 440.0f);
    for (int i = 0; i < 4; ++i) {
        harmonics.ratio[i] = 1.0f;
        int target = note + harmonics.semitones[i];
        if (c != 0) {
            const int row = c > 36 ? 2 : std::clamp((c - 1) / 12, 0, 2);
            const int root = (c - 1) % 12;
            const int q = (note - root) % 12;
            target = note + scaleStepOffset(q, harmonics.semitones[i], row);
        }
        // Both frequencies come from the same tuning table and reference, so the ratio follows the
        // tuning in use.
        harmonics.ratio[i] = tuning.noteFrequency(target, 0.0f, 440.0f) / base;
    }
}

int SynthEngine::diatonicOffset(int note, int degree, int scaleRow)
{
    // The root is taken as note 0 of the octave. The clamp keeps an odd row number inside the
    // scale table.
    return scaleStepOffset(note % 12, degree, std::clamp(scaleRow, 0, 2));
}

int SynthEngine::mappedVelocity(int velocity) const
{
    return velocityTableEntry(std::clamp(velocity, 0, kKeyLimit));
}

bool SynthEngine::isLayerEnabled(int layer)
{
    return (layer == 0 || layer == 1) && stored(layerPlace(layer, kLayerSwitchPlace)) > kSwitchThreshold;
}

bool SynthEngine::isOrganMode(int layer)
{
    if (layer != 0 && layer != 1)
        return false;
    // Needs both the layer's voice multiplier switched on and its type at 3.
    return stored(layerPlace(layer, kVoiceMultiplierPlace)) > kSwitchThreshold &&
           parameterValueToIndex(stored(layerPlace(layer, kVoiceMultiplierTypePlace))) == 3;
}

int SynthEngine::octaveShiftSemitones()
{
    // Step 2 is neutral, step 0 gives +24 and step 4 gives -24, the same shift that the bias
    // sources use in startVoice.
    return 12 * (2 - parameterValueToIndex(stored(kOctaveParameter)));
}

void SynthEngine::setDefaultAuditionKey(int key)
{
    gDefaultAuditionKey.store(key, std::memory_order_relaxed);
}

int SynthEngine::defaultAuditionKey()
{
    return gDefaultAuditionKey.load(std::memory_order_relaxed);
}

void SynthEngine::setDefaultAuditionLength(float seconds)
{
    gDefaultAuditionLength.store(seconds, std::memory_order_relaxed);
}

float SynthEngine::defaultAuditionLength()
{
    return gDefaultAuditionLength.load(std::memory_order_relaxed);
}
