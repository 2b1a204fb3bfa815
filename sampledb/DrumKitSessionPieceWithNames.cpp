/*
 * Saves and restores a reference to a session piece as a single child holding its piece, session
 * and library names. The element itself has no attributes, and the resolved pointer is left out.
 */
#include "DrumKitSessionPieceWithNames.h"

#include "NamePaths.h"
#include "XmlDocument.h"

#include <cstring>

DrumKitSessionPieceWithNames::DrumKitSessionPieceWithNames() : pieceName(""), sessionName(""), libraryName("") {}

DrumKitSessionPieceWithNames::~DrumKitSessionPieceWithNames() = default;

int DrumKitSessionPieceWithNames::writeXml(XmlElement& element)
{
    element.openTag(className());
    element.endAttributes();
    writeSessionPieceNamePath(element, pieceName, sessionName, libraryName);
    element.closeTag(className());
    return 1;
}

int DrumKitSessionPieceWithNames::readXml(XmlElement& element)
{
    XmlElement child;
    // Other tags are skipped, and without a matching child the three names keep what they held.
    while (element.nextChild(child)) {
        if (std::strcmp(child.name.text(), kSessionPieceNamePathTag) == 0)
            readSessionPieceNamePath(child, pieceName, sessionName, libraryName);
    }
    return 1;
}

void DrumKitSessionPieceWithNames::copyFrom(const DrumKitSessionPieceWithNames& other)
{
    copyIdentityFrom(other);
    // The pointer is shared, not cloned, so both references lead to the same piece.
    piece = other.piece;
    pieceName.copyFrom(other.pieceName);
    sessionName.copyFrom(other.sessionName);
    libraryName.copyFrom(other.libraryName);
}
