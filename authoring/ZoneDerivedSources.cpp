// Derived sound sources and library writes of the zone editor.
#include "ZoneDerivedSources.h"

#include "HitBundle.h"
#include "HitVelocity.h"
#include "InstrumentMultisample.h"
#include "LayerHitStack.h"
#include "MultisampleZone.h"
#include "SampleDatabaseWithSpigots.h"
#include "SampleLibrary.h"
#include "SampleWaveform.h"
#include "SampledInstrument.h"
#include "SimpleString.h"
#include "StringList.h"

#include <cstring>
#include <mutex>
#include <string>

namespace zone_editing {
namespace {

// Every sample of the sampled instrument belongs to it (and to the library when given).
void linkSamplesTo(SampledInstrument* group, SampleLibrary* library)
{
    for (int b = 0; b < group->getHitBundleCount(); ++b) {
        HitBundle* bundle = group->getHitBundleAt(b);
        for (int s = 0; bundle && s < bundle->getLayerHitStackCount(); ++s) {
            LayerHitStack* stack = bundle->getLayerHitStack(s);
            for (int v = 0; stack && v < stack->getHitVelocityCount(); ++v) {
                HitVelocity* layer = stack->getHitVelocity(v);
                for (int w = 0; layer && w < layer->getWaveformCount(); ++w)
                    if (SampleWaveform* sample = layer->getWaveform(w)) {
                        sample->ownerGroup = group;
                        // With a null library the samples keep the library they had;
                        // renderToSoundSource uses this to renew only the owner.
                        if (library)
                            sample->library = library;
                    }
            }
        }
    }
}

SampledInstrument* sampledInstrumentOf(const MultisampleZone* zone)
{
    return zone ? dynamic_cast<SampledInstrument*>(zone->group()) : nullptr;
}

// The new pair named name: copies of the instrument's zones and of the zone's
// sampled instrument, the copies referring to the new sampled instrument.
struct DerivedPair {
    InstrumentMultisample* instrument = nullptr;
    SampledInstrument* group = nullptr;
};

// The group is copied before the instrument because the copied zones need its final pointer. The
// library is offered the group here but the instrument only in finishPair, so a caller can still
// trim zones and layers in between. The copies end marked as modified, the sources unmarked.
DerivedPair derivePair(InstrumentMultisample* source, SampledInstrument* sourceGroup, SampleLibrary* library,
                       const char* name)
{
    DerivedPair pair;
    pair.group = new SampledInstrument(name);
    pair.group->copyFrom(*sourceGroup);
    pair.group->setName(name);
    pair.group->folder.assign("");
    pair.group->pitchedFlag = 1;
    pair.group->modified = 1;
    sourceGroup->modified = 0;
    // On refusal the copy is deleted and work goes on with the object the library finds under that
    // name, so pair.group may be older than this call.
    if (!library->addSampledInstrument(pair.group)) {
        delete pair.group;
        pair.group = library->findSampledInstrument(name);
    }
    pair.instrument = new InstrumentMultisample(name);
    pair.instrument->copyFrom(*source);
    pair.instrument->setName(name);
    pair.instrument->modified = 1;
    source->modified = 0;
    for (int z = pair.instrument->getZoneCount() - 1; z >= 0; --z) {
        MultisampleZone* zone = pair.instrument->getZone(z);
        // Name and pointer must change together, or a zone would name one sampled instrument and
        // point at another.
        zone->names.sampledInstrumentName.assign(name);
        zone->names.group = pair.group;
    }
    return pair;
}

// Runs last, once the pair is trimmed. The instrument is deleted when the library refuses it, so
// callers must not touch pair.instrument afterwards.
void finishPair(SampleDatabase* database, SampleLibrary* library, DerivedPair& pair)
{
    linkSamplesTo(pair.group, library);
    pair.instrument->updateSizeAttribute();
    if (!library->addInstrumentMultisample(pair.instrument, 1))
        delete pair.instrument;
    database->saveLibraries(1);
}

} // namespace

// The first library that yields the instrument decides the result: if its samples then fail to
// load, the search ends with null and later libraries are not tried.
InstrumentMultisample* loadLibraryInstrument(SampleDatabase& database, const char* soundsFolder, const char* name)
{
    StringList roots;
    roots.addCString(soundsFolder);
    database.discoverLibraries(roots);
    // A library reads its zone maps through its index when first asked.
    for (int i = 0; i < database.getLibraryCount(); ++i) {
        SampleLibrary* library = database.getLibrary(i);
        SimpleString soundName(name);
        InstrumentMultisample* instrument =
            library ? database.loadInstrumentMultisample(library->name.text(), soundName, nullptr, nullptr, 0, nullptr)
                    : nullptr;
        if (!instrument)
            continue;
        SampleLibrary* holder = database.findLibraryOfInstrument(name);
        if (!database.loadSoundSource(instrument, holder ? holder : library, nullptr, 1.0f))
            return nullptr;
        return instrument;
    }
    return nullptr;
}

// Returns a pointer into the sample's own path text, not a copy, so it must not be used once that
// path is reassigned. The later separator wins: "a/b\c.wav" gives "c.wav". A null sample or path
// gives an empty text.
const char* sampleFileName(const SampleWaveform* sample)
{
    const char* path = sample && sample->audioFilePath.text() ? sample->audioFilePath.text() : "";
    const char* slash = std::strrchr(path, '/');
    const char* backslash = std::strrchr(path, '\\');
    const char* last = slash > backslash ? slash : backslash;
    return last ? last + 1 : path;
}

bool duplicateSoundSource(SampleDatabase* database, InstrumentMultisample* instrument,
                          const ZoneEditSelection& selection, const char* name)
{
    if (!database || !instrument || !name || !name[0])
        return false;
    std::lock_guard<OwnedMutex> lock(SampleDatabaseWithSpigots::loadMutex());
    SampleLibrary* library = database->findLibraryOfInstrument(instrument->name.text());
    MultisampleZone* zone = zoneAt(instrument, selection.note, selection.velocity);
    // With no zone at the selection one fixed point is tried, note 0 at velocity 63; if that is
    // empty too, group is null and the call returns false.
    if (!zone)
        zone = zoneAt(instrument, 0, 63);
    SampledInstrument* group = sampledInstrumentOf(zone);
    if (!library || !group)
        return false;
    // Only the one zone's group is copied, and every zone of the new instrument is pointed at that
    // copy.
    DerivedPair pair = derivePair(instrument, group, library, name);
    finishPair(database, library, pair);
    return true;
}

// Makes the same pair as duplicateSoundSource, then keeps only what covers the selected velocity
// and widens it to the full range before saving. A missing library is reported ahead of a missing
// zone or name.
DeriveResult createSoundSourceFromVelocity(SampleDatabase* database, InstrumentMultisample* instrument,
                                           const ZoneEditSelection& selection, const char* name)
{
    if (!database || !instrument)
        return kNothingToDerive;
    std::lock_guard<OwnedMutex> lock(SampleDatabaseWithSpigots::loadMutex());
    SampleLibrary* library = database->findLibraryOfInstrument(instrument->name.text());
    if (!library)
        return kNoLibrary;
    MultisampleZone* zone = zoneAt(instrument, selection.note, selection.velocity);
    SampledInstrument* group = sampledInstrumentOf(zone);
    if (!group || !name || !name[0])
        return kNothingToDerive;
    // At 0 or below both trimming loops are skipped, which leaves a plain duplicate.
    const int v = selection.velocity;
    DerivedPair pair = derivePair(instrument, group, library, name);
    // Runs from the end so that a removal does not shift the zones still to be visited.
    for (int z = pair.instrument->getZoneCount() - 1; z >= 0 && v > 0; --z) {
        MultisampleZone* copy = pair.instrument->getZone(z);
        // With v = 60 a zone of 10 to 50 is removed, while one of 51 to 100 stays and becomes 0 to
        // 127.
        if (v < copy->minVelocity || v > copy->maxVelocity) {
            pair.instrument->removeZone(copy);
            continue;
        }
        copy->minVelocity = 0;
        copy->maxVelocity = 127;
    }
    // The copied samples stay in the source's folder: their paths lead back there.
    const std::string prefix = std::string("../") + instrument->name.text() + "/";
    for (int z = 0; z < pair.instrument->getZoneCount() && v > 0; ++z) {
        // The copied zones share one group, so a bundle may come up more than once. A path already
        // moved is not prefixed again, since it no longer starts with "AudioFiles".
        HitBundle* bundle = pair.instrument->getZone(z)->getHitBundle();
        for (int s = 0; bundle && s < bundle->getLayerHitStackCount(); ++s) {
            LayerHitStack* stack = bundle->getLayerHitStack(s);
            for (int i = stack ? stack->getHitVelocityCount() - 1 : -1; i >= 0; --i) {
                HitVelocity* layer = stack->getHitVelocity(i);
                if (!layer->covers(v)) {
                    stack->velocityLayers.remove(layer, 1);
                    continue;
                }
                layer->minimum = 0;
                layer->maximum = 127;
                for (int w = 0; w < layer->getWaveformCount(); ++w) {
                    SampleWaveform* sample = layer->getWaveform(w);
                    sample->library = library;
                    sample->ownerGroup = pair.group;
                    const char* path = sample->audioFilePath.text();
                    // Compares the ten characters of "AudioFiles"; other paths stay as they are.
                    // For an instrument named Kit, "AudioFiles/a.wav" becomes
                    // "../Kit/AudioFiles/a.wav".
                    if (path && std::strncmp(path, "AudioFiles", 10) == 0) {
                        // Built in a string of its own because path points into the text that
                        // assign replaces.
                        const std::string moved = prefix + path;
                        sample->audioFilePath.assign(moved.c_str());
                    }
                }
            }
        }
    }
    finishPair(database, library, pair);
    return kDerived;
}

// Goes straight to the holding library, without the modified flags or saveLibraries. The result
// tells whether such a library was found.
bool saveZoneMap(SampleDatabase* database, InstrumentMultisample* instrument)
{
    if (!database || !instrument)
        return false;
    std::lock_guard<OwnedMutex> lock(SampleDatabaseWithSpigots::loadMutex());
    SampleLibrary* library = database->findLibraryOfInstrument(instrument->name.text());
    if (!library)
        return false;
    library->saveInstrumentMultisample(instrument);
    return true;
}

// Works on the zone at the selection alone: when none covers it, nothing is marked or saved.
bool renderToSoundSource(SampleDatabase* database, InstrumentMultisample* instrument,
                         const ZoneEditSelection& selection)
{
    if (!database || !instrument)
        return false;
    std::lock_guard<OwnedMutex> lock(SampleDatabaseWithSpigots::loadMutex());
    SampledInstrument* group = sampledInstrumentOf(zoneAt(instrument, selection.note, selection.velocity));
    if (!group)
        return false;
    // Both flags must be up while saveLibraries runs, and come down only after it.
    instrument->modified = 1;
    group->modified = 1;
    linkSamplesTo(group, nullptr);
    instrument->updateSizeAttribute();
    database->saveLibraries(1);
    instrument->modified = 0;
    group->modified = 0;
    return true;
}

} // namespace zone_editing
