/*
 * Writes, reads and copies a reference to a sound group by its names. The kind flag decides which
 * names go through the XML, while the group pointer is left out of it, so reading restores names
 * and never the group itself.
 */
#include "SoundGroupWithNames.h"

#include "XmlDocument.h"

SoundGroupWithNames::SoundGroupWithNames()
    : libraryName(""), sampledInstrumentName(""), sessionPieceName(""), kitSessionName("")
{
}

SoundGroupWithNames::~SoundGroupWithNames() = default;

int SoundGroupWithNames::writeXml(XmlElement& element)
{
    element.openTag(className());
    element.writeIntAttribute("UnderKitSession", underKitSession);
    element.writeAttribute("LibraryName", libraryName.text());
    if (underKitSession) {
        element.writeAttribute("SessionPieceName", sessionPieceName.text());
        element.writeAttribute("KitSessionName", kitSessionName.text());
    } else {
        element.writeAttribute("SampledInstrumentName", sampledInstrumentName.text());
    }
    element.endAttributes();
    element.closeTag(className());
    return 1;
}

int SoundGroupWithNames::readXml(XmlElement& element)
{
    // Has to come before the names, since the flag just read selects which of them are fetched.
    element.getIntAttribute("UnderKitSession", underKitSession);
    element.getAttribute("LibraryName", libraryName);
    if (underKitSession) {
        element.getAttribute("SessionPieceName", sessionPieceName);
        element.getAttribute("KitSessionName", kitSessionName);
    } else {
        element.getAttribute("SampledInstrumentName", sampledInstrumentName);
    }
    return 1;
}

void SoundGroupWithNames::copyFrom(const SoundGroupWithNames& other)
{
    // Copies the pointer only: both references then share one group. The object's own name from
    // the base class is not touched.
    group = other.group;
    underKitSession = other.underKitSession;
    libraryName.copyFrom(other.libraryName);
    sampledInstrumentName.copyFrom(other.sampledInstrumentName);
    sessionPieceName.copyFrom(other.sessionPieceName);
    kitSessionName.copyFrom(other.kitSessionName);
}
