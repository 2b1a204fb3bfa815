/*
 * Writes and reads the small elements by which library objects refer to each other by name. Writer
 * and reader both derive the target attribute from the tag, so the two cannot drift apart. A
 * session piece wraps a session pair and reuses the pair functions for it.
 */
#include "NamePaths.h"

#include "SimpleString.h"
#include "XmlDocument.h"

#include <cstring>

const char* const kModuleNamePathTag = "DrumKitModuleAndUpNames";
const char* const kSessionNamePathTag = "DrumKitSessionAndUpNames";
const char* const kPieceNamePathTag = "DrumKitPieceAndUpNames";
const char* const kSessionPieceNamePathTag = "DrumKitSessionPieceAndUpNames";

namespace {

const char kLibraryAttribute[] = "SampleLibrary";

// "DrumKitModuleAndUpNames" names its target "DrumKitModule".
SimpleString targetAttributeOf(const char* tag)
{
    SimpleString attribute(tag ? tag : "");
    // Cutting at the suffix turns "DrumKitPieceAndUpNames" into "DrumKitPiece".
    attribute.truncateAtLast("AndUpNames");
    return attribute;
}

} // namespace

void writeNamePair(XmlElement& element, const char* tag, const SimpleString& target, const SimpleString& library)
{
    element.openTag(tag);
    // The temporary text lives until the call ends, so its pointer is valid throughout.
    element.writeAttribute(targetAttributeOf(tag).text(), target.text());
    element.writeAttribute(kLibraryAttribute, library.text());
    element.endAttributes();
    element.closeTag(tag);
}

int readNamePair(XmlElement& element, const char* tag, SimpleString& target, SimpleString& library)
{
    bool hasTarget = element.getAttribute(targetAttributeOf(tag).text(), target);
    // Read even when the target was missing, so library is filled whenever it is present.
    bool hasLibrary = element.getAttribute(kLibraryAttribute, library);
    return hasTarget && hasLibrary ? 1 : 0;
}

void writeSessionPieceNamePath(XmlElement& element, const SimpleString& piece, const SimpleString& session,
                               const SimpleString& library)
{
    element.openTag(kSessionPieceNamePathTag);
    element.writeAttribute("DrumKitSessionPiece", piece.text());
    element.endAttributes();
    writeNamePair(element, kSessionNamePathTag, session, library);
    element.closeTag(kSessionPieceNamePathTag);
}

int readSessionPieceNamePath(XmlElement& element, SimpleString& piece, SimpleString& session,
                             SimpleString& library)
{
    int complete = element.getAttribute("DrumKitSessionPiece", piece) ? 1 : 0;
    int sessionFound = 0;
    XmlElement child;
    while (element.nextChild(child)) {
        // With several session pairs, later names overwrite earlier ones, while one complete pair
        // is enough to keep sessionFound at 1.
        if (std::strcmp(child.name.text(), kSessionNamePathTag) == 0)
            sessionFound |= readNamePair(child, kSessionNamePathTag, session, library);
    }
    return complete && sessionFound ? 1 : 0;
}
