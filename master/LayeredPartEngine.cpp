// The layered part engine: fixed sizes and factory programs, the voice and
// envelope modulation names, the voice pool sized by the polyphony, the
// built-in sources and the five extra modulation envelopes.
#include "LayeredPartEngine.h"

#include "DepthEnvelope.h"
#include "FactoryPrograms.h"
#include "LayeredSynthVoice.h"
#include "ModSourceTable.h"
#include "SampleVoice.h"
#include "StoredEnvelope.h"
#include "ValueConversions.h"
#include "VoicePool.h"

#include <cstdio>
#include <memory>

namespace {

constexpr int kSynthVoicePool = 1;
// Voices built beyond the chosen polyphony.
constexpr int kExtraVoices = 7;
constexpr int kAmpEnvelopeSpeedId = 181;
constexpr int kFilterEnvelopeSpeedId = 285;
// Distance from a layer A parameter to its layer B twin: amplitude envelope speed is 181 for A and
// 181 + 422 = 603 for B. The depth parameters 315 and 737 lie the same distance apart.
constexpr int kLayerStride = 422;

} // namespace

// Out-of-class definitions for the arrays declared in the class; before C++17 they are required,
// because indexing and looping over the arrays need them to have storage.
constexpr int LayeredPartEngine::kTransportParameters[4];
constexpr int LayeredPartEngine::kVoiceAmpDepthParameters[2];

const char* const* LayeredPartEngine::factoryProgramTable()
{
    return kFactoryProgramNames;
}

LayeredPartEngine::LayeredPartEngine(void* owner, SampleDatabaseWithSpigots* database, PartHost* partHost,
                                     Index* libraryIndex, int timeScaleFlag, int modEnvelopeCount,
                                     SingleDataBackgroundLoadManager* loader, int arpeggiatorFlag)
    : RhLayeredSynth(owner, kProgramCount, kFactoryProgramNames, kPartParameterCount, kFirstProductParameter,
                     timeScaleFlag, modEnvelopeCount, loader, database, partHost, libraryIndex, arpeggiatorFlag)
{
    // Has to wait for the constructor body: by then the base, which supplies the table and the
    // parameter values, and the records being registered are constructed.
    registerVoiceModulationNames();
}

LayeredPartEngine::~LayeredPartEngine() = default;

// The table is given the addresses of records that are members of this engine, so they must stay
// in place for as long as the table uses them. The layer records go inside group 2, the modulation
// envelope records after it is closed.
void LayeredPartEngine::registerVoiceModulationNames()
{
    ModSourceTable& table = modulationTable();
    table.beginGroup(2);
    for (int l = 0; l < kLayerCount; ++l) {
        const char letter = l == 0 ? 'A' : 'B';
        char name[64];
        std::snprintf(name, sizeof name, "Voice%d AmpEnv Depth", l + 1);
        // Registered without an id: the table cannot hand it its parameter,
        // so the voice module's record starts from it here and follows it in
        // applyParameterChange.
        ModSource& depth = voiceAmpEnvelopeDepth(l);
        depth.base = clamp01(getParameterValue(kVoiceAmpDepthParameters[l]));
        depth.changed = 1;
        table.registerSource(&depth, name, 0, this, 0);
        std::snprintf(name, sizeof name, "%c AmpEnv Speed", letter);
        table.registerSource(&layerRecords_[l][1], name, kAmpEnvelopeSpeedId + kLayerStride * l, this, 0);
        if (hasFeature(kFilterEnvelopeFeature)) {
            std::snprintf(name, sizeof name, "%c FilterEnv Speed", letter);
            // Parameter 285 for layer A and 707 for layer B; without the filter envelope feature
            // the record stays unregistered.
            table.registerSource(&layerRecords_[l][2], name, kFilterEnvelopeSpeedId + kLayerStride * l, this, 0);
        }
    }
    table.endGroup();
    // envelopeRecords_ has six entries, so a larger envelope count must not run past them.
    const int count = std::min(getModEnvelopeCount(), 6);
    for (int n = 0; n < count; ++n) {
        // Depth is at place 7 of the envelope's parameters and speed at 7 + 8 = 15. Names count
        // from one, so n = 0 registers as Mod Env 1.
        const int id = modEnvelopeId(n) + 7;
        char name[64];
        std::snprintf(name, sizeof name, "Mod Env %d Depth", n + 1);
        envelopeRecords_[n][0].base = 0.5f;
        envelopeRecords_[n][0].changed = 1;
        table.registerSource(&envelopeRecords_[n][0], name, id, this, 0);
        std::snprintf(name, sizeof name, "Mod Env %d Speed", n + 1);
        envelopeRecords_[n][1].base = 0.5f;
        envelopeRecords_[n][1].changed = 1;
        table.registerSource(&envelopeRecords_[n][1], name, id + 8, this, 0);
    }
}

void LayeredPartEngine::allocateVoices()
{
    std::lock_guard<std::mutex> guard(voiceAllocationMutex());
    // Tested under the mutex, so of two callers arriving together only one builds the voices.
    if (voicesAllocated_)
        return;
    // A polyphony choice with index 8 asks for 8 + 7 = 15 voices, cut to kVoiceCount if that is
    // smaller. Voices already in the pool count towards the total.
    const int n = std::min(parameterValueToIndex(stored(kPoly)) + kExtraVoices, kVoiceCount);
    VoicePool& pool = voicePool(kSynthVoicePool);
    for (int i = pool.count(); i < n; ++i) {
        auto voice = std::make_unique<LayeredSynthVoice>(i, &tuning(), rootComponent());
        buildRoomsOf(voice.get(), builtVoiceRooms(), getSampleRate());
        // The voice still belongs to the unique_ptr here: if the pool refuses it, the break
        // destroys it. Only after a successful add does release give up ownership.
        if (!pool.add(static_cast<VoiceBase*>(voice.get())))
            break;
        voice.release();
    }
    // Set even if the pool refused a voice, so later calls do not try again.
    voicesAllocated_ = 1;
    synthVoicePoolBuilt_ = 1;
}

void LayeredPartEngine::rebuildModEnvelope(int g)
{
    // Group 0 is left out on purpose of the range: only 1 to 5 are handled, and only those the
    // part really has.
    if (g < 1 || g > kExtraModEnvelopes || g >= getModEnvelopeCount())
        return;
    const int first = modEnvelopeId(g);
    if (first < 0)
        return;
    const bool synced = stored(first + kEnvelopeSyncPlace) > 0.01f;
    // Without sync the tempo is fixed at 60, where one beat lasts one second, so the song's tempo
    // has no influence.
    const float tempo = synced ? getTempo() : 60.0f;
    getEnvelopeForGroup(modEnvelopeShape(g), first, first + kEnvelopeSyncPlace, 0, tempo, 1.0f);
    ++envelopeRebuilds_[g];
}

ModSource* LayeredPartEngine::voiceModuleRecord(int index)
{
    for (int l = 0; l < kLayerCount; ++l)
        if (index == kVoiceAmpDepthParameters[l])
            return &voiceAmpEnvelopeDepth(l);
    return nullptr;
}

// The envelope rebuild reads stored parameters and not the value argument, so the new value must
// be stored before this is called.
void LayeredPartEngine::applyParameterChange(int index, float value)
{
    if (ModSource* record = voiceModuleRecord(index)) {
        // Clamped to the same range as at registration, so the record follows the parameter by the
        // same rule from the start.
        record->base = clamp01(value);
        record->changed = 1;
    }
    if (index >= kFirstProductParameter && index <= 2963) {
        // Each envelope spans 37 parameters: 2790 gives 36 / 37 + 1 = 1 and 2791 gives 2. From
        // 2939 on the result is 6, so nothing is rebuilt, but the base still gets the change.
        const int g = (index - kFirstProductParameter) / kModEnvelopeStride + 1;
        if (g <= kExtraModEnvelopes)
            rebuildModEnvelope(g);
        RhLayeredSynth::applyParameterChange(index, value);
        return;
    }
    if (index <= 2653)
        RhLayeredSynth::applyParameterChange(index, value);
}

void LayeredPartEngine::updateTransport(int frames)
{
    RhLayeredSynth::updateTransport(frames);
    // Read after the base's update, so each parameter is set again to the value it has at that
    // point.
    for (int p : kTransportParameters)
        setParameter(p, 0, 0, getParameterValue(p));
}

int LayeredPartEngine::builtInLayerType(int layer)
{
    const int type = parameterValueToIndex(stored(layerParameter(layer, kTypePlace)));
    const int index = type - kBuiltInTypeFirst;
    // Turns the layer's type into an index into the built-in sources; -1 covers types below the
    // first built-in one as well as those past the last.
    return index >= 0 && index < SampleVoice::builtInSourceCount() ? index : -1;
}

void LayeredPartEngine::startNoteLayers(VoiceBase* voice, const int32_t* notes, const float* frequencies,
                                        int velocity, int phaseOffset, float noteFrequency)
{
    // A voice that is not a layered one skips straight to the base's start.
    if (LayeredSynthVoice* lv = layeredVoice(voice)) {
        for (int l = 0; l < kLayerCount; ++l) {
            const int index = builtInLayerType(l);
            // Built on the main thread as the layer's type became a built-in
            // source; a note that comes before plays the layer silent.
            if (index < 0 || !lv->builtInSourceBuilt(l)) {
                // Cleared explicitly, since beginNote keeps the layer extras and the source of an
                // earlier note would otherwise stay attached.
                lv->setLayerExtra(l, nullptr);
                continue;
            }
            const BuiltInSampleSource* record = SampleVoice::builtInSource(index);
            SampleVoice& source = lv->builtInSource(l);
            if (record != nullptr)
                source.startFromSource(record, record->data, frequencies[l], getSampleRate());
            lv->setLayerExtra(l, &source);
        }
    }
    // Comes last, so both layer extras are already settled when the layers start.
    RhLayeredSynth::startNoteLayers(voice, notes, frequencies, velocity, phaseOffset, noteFrequency);
}
