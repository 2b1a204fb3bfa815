/*
 * Stores, copies and compares a zone's settings and passes questions about its samples on to the
 * sound group held in names. The zone has no samples itself: it splits hitKind into pitch and
 * variant and lets the group find the bundle. Until a group is resolved, these calls give null, 0
 * or an empty choice list. Names, not the group pointer, decide whether two zones sound different.
 */
#include "MultisampleZone.h"

#include "HitBundle.h"
#include "SampleChoiceList.h"
#include "SoundGroup.h"
#include "XmlDocument.h"

#include <cstring>

MultisampleZone::MultisampleZone() = default;

MultisampleZone::~MultisampleZone() = default;

int MultisampleZone::writeXml(XmlElement& element)
{
    element.openTag(className());
    element.writeIntAttribute("MinPitch", minPitch);
    element.writeIntAttribute("MaxPitch", maxPitch);
    element.writeIntAttribute("MinVelocity", minVelocity);
    element.writeIntAttribute("MaxVelocity", maxVelocity);
    element.writeIntAttribute("HitKind", hitKind);
    element.writeFloatAttribute("Volume", volume);
    element.writeFloatAttribute("Pitch", pitch);
    element.writeIntAttribute("fixVel", fixedVelocity);
    element.endAttributes();
    // The names form a child element, so they must follow endAttributes and precede closeTag.
    names.writeXml(element);
    element.closeTag(className());
    return 1;
}

int MultisampleZone::readXml(XmlElement& element)
{
    element.getIntAttribute("MinPitch", minPitch);
    element.getIntAttribute("MaxPitch", maxPitch);
    element.getIntAttribute("MinVelocity", minVelocity);
    element.getIntAttribute("MaxVelocity", maxVelocity);
    element.getIntAttribute("HitKind", hitKind);
    element.getFloatAttribute("Volume", volume);
    element.getFloatAttribute("Pitch", pitch);
    element.getIntAttribute("fixVel", fixedVelocity);
    XmlElement child;
    while (element.nextChild(child)) {
        // Children with other names are skipped.
        if (std::strcmp(child.name.text(), names.className()) == 0)
            names.readXml(child);
    }
    return 1;
}

HitBundle* MultisampleZone::getHitBundle() const
{
    SoundGroup* soundGroup = group();
    // The remainder is the pitch and the quotient the variant: 2036 asks for pitch 36, variant 2.
    return soundGroup ? soundGroup->getHitBundle(hitKind % 1000, hitKind / 1000) : nullptr;
}

void MultisampleZone::selectSamples(int velocity, SampleChoiceList& choiceList, int roundRobinMode, int advance,
                                    int mode3Only, const void* voiceContext) const
{
    // Resetting before the group test keeps choices of an earlier call from surviving in a zone
    // without a group.
    choiceList.resetForChoices();
    if (SoundGroup* soundGroup = group())
        soundGroup->selectSamples(roundRobinMode, velocity, hitKind % 1000, 1, choiceList, fixedVelocity,
                                  hitKind / 1000, advance, mode3Only, voiceContext);
}

// The editor's state stays as it is in this zone: editFlags, referenceVolume and referencePitch
// are not copied.
void MultisampleZone::copyFrom(const MultisampleZone& other)
{
    minPitch = other.minPitch;
    maxPitch = other.maxPitch;
    minVelocity = other.minVelocity;
    maxVelocity = other.maxVelocity;
    hitKind = other.hitKind;
    fixedVelocity = other.fixedVelocity;
    volume = other.volume;
    pitch = other.pitch;
    names.copyFrom(other.names);
    // Run-time values are not taken over either; both become -1, whereas a new zone starts with 1.
    runTimeValues[0] = -1.0f;
    runTimeValues[1] = -1.0f;
}

int MultisampleZone::getDisplayName(SimpleString& out) const
{
    // Emptied first, so a return of 0 comes with an empty text.
    out.assign("");
    HitBundle* bundle = getHitBundle();
    if (!bundle)
        return 0;
    out.append(bundle->name);
    out.append("-");
    if (names.underKitSession) {
        out.append(names.sessionPieceName);
        out.append("-");
        out.append(names.kitSessionName);
    } else {
        out.append(names.sampledInstrumentName);
    }
    return 1;
}

int MultisampleZone::isDifferentSound(const MultisampleZone* other) const
{
    if (!other || other->hitKind != hitKind)
        return 1;
    const SoundGroupWithNames& a = names;
    const SoundGroupWithNames& b = other->names;
    // This zone's own flag picks the names to compare: library, piece and session under a kit
    // session, otherwise the instrument name alone.
    if (a.underKitSession)
        return a.libraryName.compare(b.libraryName) != 0 || a.sessionPieceName.compare(b.sessionPieceName) != 0
               || a.kitSessionName.compare(b.kitSessionName) != 0;
    return a.sampledInstrumentName.compare(b.sampledInstrumentName) != 0 ? 1 : 0;
}

int MultisampleZone::countWaveforms(int* outWaveforms) const
{
    // Set before the group test, so the caller reads 0 without a group. The pointer may be null.
    if (outWaveforms)
        *outWaveforms = 0;
    SoundGroup* soundGroup = group();
    return soundGroup ? soundGroup->countWaveforms(hitKind % 1000, hitKind / 1000, outWaveforms, fixedVelocity) : 0;
}
