/*
 * Maps a key and a velocity to a zone of the instrument and lets editors change those zones. A
 * lookup goes through findZone, and the collecting, removing and inserting methods use it to find
 * where to work. From a zone the path leads down through its hit bundle to stacks, velocity layers
 * and waveforms. When a choice list is handed to a lookup for a real note, a zone is accepted only
 * if takeChoices gets something to play from it. The order of the zone list matters, since of
 * overlapping zones the first that contains the note is tried first.
 */
#include "InstrumentMultisample.h"

#include "AttributeList.h"
#include "DiskQueries.h"
#include "HitBundle.h"
#include "HitVelocity.h"
#include "LayerHitStack.h"
#include "MultisampleZone.h"
#include "OutputLines.h"
#include "PointerArray.h"
#include "SampleChoiceList.h"
#include "SampleLibrary.h"
#include "SampleWaveform.h"
#include "SampledInstrument.h"
#include "StringList.h"
#include "XmlDocument.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Visits every waveform of the velocity layers covering the velocity (all
// layers for a negative one) in the stacks of the zone's bundle.
template <class Visit>
void forEachLayer(const MultisampleZone* zone, int velocity, Visit visit)
{
    // A null zone is accepted, so callers can pass the result of findZone straight in and nothing
    // is visited when no zone was found.
    HitBundle* bundle = zone ? zone->getHitBundle() : nullptr;
    if (!bundle)
        return;
    for (int s = 0; s < bundle->getLayerHitStackCount(); ++s) {
        LayerHitStack* stack = bundle->getLayerHitStack(s);
        for (int v = 0; v < stack->getHitVelocityCount(); ++v) {
            HitVelocity* layer = stack->getHitVelocity(v);
            if (velocity < 0 || layer->covers(velocity))
                visit(stack, layer);
        }
    }
}

// Ranges come from files: the sums are taken in 64 bits.
long long keyDistance(const MultisampleZone* zone, int key, int velocity)
{
    // Distance is taken to the middle of the zone, not to its edge. For keys 60..64 and velocities
    // 1..127, a note of key 65 and velocity 100 gives |62 - 65| + |64 - 100| = 39, so velocity
    // weighs as much as key. The halving drops fractions.
    return std::llabs((static_cast<long long>(zone->minPitch) + zone->maxPitch) / 2 - key)
           + std::llabs((static_cast<long long>(zone->minVelocity) + zone->maxVelocity) / 2 - velocity);
}

// a lies right after b (b + 1 == a) without overflowing.
bool follows(int a, int b)
{
    return static_cast<long long>(a) == static_cast<long long>(b) + 1;
}

} // namespace

InstrumentMultisample::InstrumentMultisample(const char* instrumentName) : SoundSourceObject(instrumentName)
{
    modified = 1;
}

InstrumentMultisample::~InstrumentMultisample() = default;

int InstrumentMultisample::writeXml(XmlElement& element)
{
    element.openTag(className());
    element.writeAttribute("ATTRIB_VALUE_DATA", attributeText.text());
    element.endAttributes();
    for (int z = 0; z < getZoneCount(); ++z)
        getZone(z)->writeXml(element);
    element.closeTag(className());
    return 1;
}

int InstrumentMultisample::readXml(XmlElement& element)
{
    element.getAttribute("ATTRIB_VALUE_DATA", attributeText);
    XmlElement child;
    while (element.nextChild(child)) {
        if (std::strcmp(child.name.text(), "MultisampleZone") != 0)
            continue;
        auto* zone = new MultisampleZone();
        zone->readXml(child);
        // Zones are appended to those already held; reading does not clear the list first. The
        // zone is kept whatever its reader returns.
        zones.addObject(zone, 0);
    }
    return 1;
}

MultisampleZone* InstrumentMultisample::getZone(int index) const
{
    return zones.at<MultisampleZone>(index);
}

void InstrumentMultisample::removeAndDeleteZone(MultisampleZone* zone)
{
    zones.removeObject(zone, 1);
    modified = 1;
}

void InstrumentMultisample::removeZone(MultisampleZone* zone)
{
    removeAndDeleteZone(zone);
}

void InstrumentMultisample::clearZones()
{
    modified = 1;
    zones.deleteAll();
}

void InstrumentMultisample::copyFrom(const InstrumentMultisample& other)
{
    // Copying onto itself must stop here, because the zones are deleted below before the other
    // object's are read.
    if (&other == this)
        return;
    modified = 1;
    zones.deleteAll();
    folder.copyFrom(other.folder);
    attributeText.copyFrom(other.attributeText);
    for (int z = 0; z < other.getZoneCount(); ++z) {
        auto* copy = new MultisampleZone();
        copy->copyFrom(*other.getZone(z));
        zones.addObject(copy, 0);
    }
}

void InstrumentMultisample::addZone(MultisampleZone* zone, int moveIfOverlapping)
{
    if (!zone)
        return;
    modified = 1;
    int freeKey = -1;
    if (moveIfOverlapping) {
        // Marks keys touched by a zone at whatever velocity, with ranges clipped to 0..127 so that
        // odd ranges cannot index outside the table.
        bool used[128] = {};
        for (int z = 0; z < getZoneCount(); ++z) {
            const MultisampleZone* existing = getZone(z);
            for (int k = existing->minPitch < 0 ? 0 : existing->minPitch; k <= existing->maxPitch && k < 128; ++k)
                used[k] = true;
        }
        // Key 60 itself is not probed, and 60 + 64 = 124 is the highest key tried. The break below
        // leaves just the inner loop; the test of freeKey in this condition ends the outer one.
        for (int n = 1; n <= 64 && freeKey < 0; ++n) {
            for (int key : {60 - n, 60 + n}) {
                if (key < 0 || key > 124 || used[key])
                    continue;
                freeKey = key;
                break;
            }
        }
    }
    for (int z = 0; z < getZoneCount(); ++z) {
        const MultisampleZone* existing = getZone(z);
        // Ranges must meet in both key and velocity. A zone of key 60 with velocities 1..64 does
        // not overlap one of key 60 with 65..127, so it stays where it is.
        bool overlaps = existing->maxPitch >= zone->minPitch && existing->minPitch <= zone->maxPitch
                        && existing->maxVelocity >= zone->minVelocity && existing->minVelocity <= zone->maxVelocity;
        if (!overlaps)
            continue;
        // A moved zone shrinks to a single key, while its velocities and hitKind stay. One move is
        // enough, since no existing zone touches the free key. Without a free key the zone is
        // added where it was, overlapping.
        if (moveIfOverlapping && freeKey >= 0) {
            zone->minPitch = freeKey;
            zone->maxPitch = freeKey;
        }
        break;
    }
    zones.addObject(zone, 0);
}

bool InstrumentMultisample::takeChoices(const MultisampleZone* zone, int velocity, SampleChoiceList* choiceList,
                                        int mode3Only, const void* voiceContext) const
{
    // Selecting into a local list leaves the caller's list untouched when this zone has nothing to
    // play. findZone depends on that, because the list may already hold the choices of an earlier
    // candidate.
    SampleChoiceList choices;
    zone->selectSamples(velocity, choices, roundRobinMode, 1, mode3Only, voiceContext);
    if (choices.hasNoChoice())
        return false;
    choiceList->copyFrom(choices);
    return true;
}

MultisampleZone* InstrumentMultisample::findZone(int key, int velocity, int allowNearest,
                                                 SampleChoiceList* choiceList, int mode3Only,
                                                 const void* voiceContext) const
{
    int count = getZoneCount();
    // These early answers do not fill the choice list. With four zones a negative key gives the
    // one at index 2.
    if (key < 0)
        return count > 0 ? getZone(count / 2) : nullptr;
    if (velocity < 0) {
        for (int z = 0; z < count; ++z) {
            MultisampleZone* zone = getZone(z);
            if (zone->minPitch <= key && key <= zone->maxPitch)
                return zone;
        }
        return nullptr;
    }
    // First pass: the first zone in list order that contains the note. Without a choice list it is
    // the answer at once. With one, a zone that has nothing to play ends this pass and leaves the
    // decision to the second.
    for (int z = 0; z < count; ++z) {
        MultisampleZone* zone = getZone(z);
        if (!zone->contains(key, velocity))
            continue;
        if (!choiceList)
            return zone;
        if (takeChoices(zone, velocity, choiceList, mode3Only, voiceContext))
            return zone;
        break;
    }

    // Also the limit for a nearest zone: one at this distance or farther is not taken. Containing
    // zones are not bound by it.
    long long best = 99999;
    MultisampleZone* result = nullptr;
    bool found = false;
    // Keys below 128 and keys from 128 on are kept apart: for key 130, a zone starting at 60 is no
    // candidate however near it is, while one starting at 140 is.
    const bool keyHigh = key >= 128;
    for (int z = 0; z < count; ++z) {
        MultisampleZone* zone = getZone(z);
        long long distance = keyDistance(zone, key, velocity);
        if (zone->contains(key, velocity)) {
            // The first containing zone replaces a merely near one whatever the distances. After
            // that a containing zone must be strictly closer, so on a tie the earlier one stays.
            if (found && distance >= best)
                continue;
            // The choice list and result change together: takeChoices overwrites the list just
            // when the zone is about to become the result, so the list belongs to the zone
            // returned.
            if (choiceList && !takeChoices(zone, velocity, choiceList, mode3Only, voiceContext))
                continue;
            result = zone;
            best = distance;
            found = true;
        } else if (allowNearest && !found && distance < best && (zone->minPitch >= 128) == keyHigh) {
            if (choiceList && !takeChoices(zone, velocity, choiceList, mode3Only, voiceContext))
                continue;
            result = zone;
            best = distance;
        }
    }
    // May still be null with allowNearest, when there are no zones, none in the right key range,
    // or none with samples to play.
    return found || allowNearest ? result : nullptr;
}

MultisampleZone* InstrumentMultisample::selectSamplesForNote(int key, int velocity, SampleChoiceList* choiceList,
                                                             int allowNearest) const
{
    return findZone(key, velocity, allowNearest, choiceList, 0, nullptr);
}

SampleWaveform* InstrumentMultisample::insertSampleIntoInstrument(SampleLibrary* library, int key, int velocity,
                                                                  const char* path, int replaceFlag)
{
    SampledInstrument* instrument = nullptr;
    // The instrument is sought in three steps: the first zone that has a group, then the library
    // under this object's name, then a new one. Without a library the last two are impossible and
    // nothing is added.
    for (int z = 0; z < getZoneCount() && !instrument; ++z)
        instrument = static_cast<SampledInstrument*>(getZone(z)->group());
    if (!instrument && library)
        instrument = library->findSampledInstrument(name.text());
    if (!instrument) {
        if (!library)
            return nullptr;
        writeOutputLine("InstrumentMultisample::insertSampleIntoInstrument:  SI not found, building "
                        "InstrumentFromPatchNotFromSampleDB SI ....");
        char instrumentName[64];
        // Both numbers are fixed at 0, so the name is the same on each call. A second call
        // therefore finds the name taken, and the branch below uses the instrument already in the
        // library.
        std::snprintf(instrumentName, sizeof instrumentName, "UnnamedInstrumentNotFromIM_DB_%d_%d", 0, 0);
        instrument = new SampledInstrument(instrumentName);
        if (!library->addSampledInstrument(instrument)) {
            // Made before: take that one rather than a second of the same name.
            delete instrument;
            instrument = library->findSampledInstrument(instrumentName);
        }
    }
    // allowNearest is 0 here: a sample must not land in a neighbouring zone, so a note without a
    // zone of its own gets a new one.
    MultisampleZone* zone = findZone(key, velocity, 0, nullptr, 0, nullptr);
    if (!zone) {
        zone = new MultisampleZone();
        zone->names.group = instrument;
        zone->names.underKitSession = 0;
        zone->names.libraryName.assign(library ? library->name.text() : "");
        zone->names.sampledInstrumentName.copyFrom(instrument->name);
        zone->minPitch = key;
        zone->maxPitch = key;
        zone->minVelocity = 1;
        zone->maxVelocity = 127;
        // The key doubles as the hit kind, so that the instrument files the sample under the same
        // number the zone asks for.
        zone->hitKind = key;
        modified = 1;
        zones.addObject(zone, 0);
    }
    // Just the last three digits of hitKind reach the instrument: 2060 and 60 both file the sample
    // under 60.
    return instrument->addSampleFile(library, zone->hitKind % 1000, velocity, path, replaceFlag);
}

int InstrumentMultisample::countWaveforms() const
{
    int total = 0;
    for (int z = 0; z < getZoneCount(); ++z)
        total += getZone(z)->countWaveforms(nullptr);
    return total;
}

float InstrumentMultisample::totalSampleBytes() const
{
    StringList paths;
    for (int z = 0; z < getZoneCount(); ++z) {
        forEachLayer(getZone(z), -1, [&](LayerHitStack*, HitVelocity* layer) {
            for (int w = 0; w < layer->getWaveformCount(); ++w) {
                SimpleString path;
                // Waveforms whose file cannot be found are left out, so they add nothing to the
                // size.
                if (layer->getWaveform(w)->resolveAudioFilePath(path))
                    paths.addCopy(path);
            }
        });
    }
    // A float holds whole numbers exactly up to 16,777,216; larger totals are rounded.
    float total = 0.0f;
    for (int i = 0; i < paths.count(); ++i)
        total += static_cast<float>(fileSize(paths.textAt(i)));
    return total;
}

void InstrumentMultisample::updateSizeAttribute()
{
    AttributeList attributes;
    // The text is parsed, changed and written back as a whole, so the other attributes survive the
    // change of size.
    attributes.fromString(attributeText, true);
    char size[64];
    // Written without fraction or exponent: 1500000 bytes become "1500000".
    std::snprintf(size, sizeof size, "%.0f", static_cast<double>(totalSampleBytes()));
    attributes.setAttribute("size", size, false);
    attributeText.assign("");
    attributes.toString(attributeText, true);
}

SampleWaveform* InstrumentMultisample::getFirstWaveform() const
{
    for (int z = 0; z < getZoneCount(); ++z) {
        HitBundle* bundle = getZone(z)->getHitBundle();
        if (!bundle)
            continue;
        for (int s = 0; s < bundle->getLayerHitStackCount(); ++s) {
            // Empty stacks are passed over. The first layer met decides, and later ones are not
            // tried even if it holds no waveform.
            HitVelocity* layer = bundle->getLayerHitStack(s)->getHitVelocity(0);
            if (layer)
                return layer->getWaveform(0);
        }
    }
    return nullptr;
}

int InstrumentMultisample::collapseZoneRanges()
{
    int changed = 0;
    for (int z = 0; z < getZoneCount(); ++z) {
        MultisampleZone* zone = getZone(z);
        // A zone of keys 60..64 becomes 60..60, which leaves 61..64 without it. Zones already one
        // key wide do not count as changed.
        if (zone->maxPitch > zone->minPitch) {
            zone->maxPitch = zone->minPitch;
            changed = 1;
        }
    }
    return changed;
}

void InstrumentMultisample::collectWaveforms(int key, int velocity, PointerArray& list) const
{
    // Cleared before the lookup, so a note without a zone gives an empty list rather than the
    // previous content.
    list.clear();
    // A negative velocity works in both halves: findZone then gives the first zone of the key, and
    // forEachLayer visits all its layers.
    forEachLayer(findZone(key, velocity, 0, nullptr, 0, nullptr), velocity, [&](LayerHitStack*, HitVelocity* layer) {
        for (int w = 0; w < layer->getWaveformCount(); ++w)
            list.addPointer(layer->getWaveform(w));
    });
}

void InstrumentMultisample::removeWaveformEverywhere(int key, int velocity, SampleWaveform* waveform)
{
    // The waveform is taken out of the covering layers in every stack of the zone. The layers
    // stay, even when this empties them.
    forEachLayer(findZone(key, velocity, 0, nullptr, 0, nullptr), velocity,
                 [&](LayerHitStack*, HitVelocity* layer) { layer->removeWaveform(waveform); });
}

void InstrumentMultisample::deleteWaveformAt(int key, int velocity, int mergeKeys)
{
    MultisampleZone* target = findZone(key, velocity, 0, nullptr, 0, nullptr);
    if (!target)
        return;
    auto sameKeys = [&](const MultisampleZone* z) {
        return z->minPitch == target->minPitch && z->maxPitch == target->maxPitch;
    };
    // 1. A velocity layer of a zone of the same keys goes; its neighbour takes its range.
    for (int z = 0; z < getZoneCount(); ++z) {
        MultisampleZone* zone = getZone(z);
        if (!sameKeys(zone))
            continue;
        HitBundle* bundle = zone->getHitBundle();
        bool lost = false;
        for (int s = 0; bundle && s < bundle->getLayerHitStackCount(); ++s) {
            LayerHitStack* stack = bundle->getLayerHitStack(s);
            // A stack's last layer has no neighbour to take its range, so it is left for step 4.
            if (stack->getHitVelocityCount() < 2)
                continue;
            for (int v = 0; v < stack->getHitVelocityCount(); ++v) {
                HitVelocity* layer = stack->getHitVelocity(v);
                if (!layer->covers(velocity))
                    continue;
                // The neighbour is widened before the removal, while both indexes still hold. With
                // layers 1..64 and 65..127, velocity 100 stretches the first to 1..127, and
                // velocity 30 makes the second start at 1.
                if (v > 0)
                    stack->getHitVelocity(v - 1)->maximum = layer->maximum;
                else
                    stack->getHitVelocity(1)->minimum = layer->minimum;
                stack->velocityLayers.removeObject(layer, 1);
                lost = true;
                break;
            }
        }
        // The remaining stacks of the zone have been handled by now, each losing at most one
        // layer. Further zones of the same keys are left alone.
        if (lost)
            return;
    }
    // 2. A zone of the same keys whose velocities touch the target's takes them over.
    for (int z = 0; z < getZoneCount(); ++z) {
        MultisampleZone* zone = getZone(z);
        if (zone == target || !sameKeys(zone))
            continue;
        // A target of velocities 65..127 beside a zone of 1..64 makes that zone 1..127. The method
        // must return right after the removal, because sameKeys and the loop still refer to
        // target.
        if (follows(target->minVelocity, zone->maxVelocity) || follows(zone->minVelocity, target->maxVelocity)) {
            if (target->minVelocity < zone->minVelocity)
                zone->minVelocity = target->minVelocity;
            if (target->maxVelocity > zone->maxVelocity)
                zone->maxVelocity = target->maxVelocity;
            removeAndDeleteZone(target);
            return;
        }
    }
    if (mergeKeys) {
        // 3. A zone of the same velocities whose keys touch the target's takes them over.
        for (int z = 0; z < getZoneCount(); ++z) {
            MultisampleZone* zone = getZone(z);
            if (zone == target || zone->minVelocity != target->minVelocity || zone->maxVelocity != target->maxVelocity)
                continue;
            // A target of keys 61..62 beside a zone of 58..60 with equal velocities makes that
            // zone 58..62.
            if (follows(target->minPitch, zone->maxPitch) || follows(zone->minPitch, target->maxPitch)) {
                if (target->minPitch < zone->minPitch)
                    zone->minPitch = target->minPitch;
                if (target->maxPitch > zone->maxPitch)
                    zone->maxPitch = target->maxPitch;
                removeAndDeleteZone(target);
                return;
            }
        }
        // With mergeKeys set, a target without a touching neighbour stays as it is; step 4 is not
        // reached.
        return;
    }
    // 4. Zones of the target's keys down to their last layer lose it and go.
    int minPitch = target->minPitch;
    // The range is copied because the loop may remove target itself, after which its fields must
    // not be read.
    int maxPitch = target->maxPitch;
    // Runs backwards so that removing a zone does not shift the indexes still to be visited.
    for (int z = getZoneCount() - 1; z >= 0; --z) {
        MultisampleZone* zone = getZone(z);
        if (zone->minPitch != minPitch || zone->maxPitch != maxPitch)
            continue;
        HitBundle* bundle = zone->getHitBundle();
        LayerHitStack* single = nullptr;
        for (int s = 0; bundle && s < bundle->getLayerHitStackCount() && !single; ++s) {
            if (bundle->getLayerHitStack(s)->getHitVelocityCount() == 1)
                single = bundle->getLayerHitStack(s);
        }
        // One stack with a single layer is enough for the whole zone to go, whatever its
        // velocities. Zones without such a stack stay.
        if (!single)
            continue;
        single->velocityLayers.removeObject(single->getHitVelocity(0), 1);
        removeAndDeleteZone(zone);
    }
}
