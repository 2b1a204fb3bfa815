/*
 * Saves and restores a piece's two kind numbers and its level as attributes of one childless
 * element; the hit bundles are not written here.
 */
#include "DrumKitSessionPiece.h"

#include "XmlDocument.h"

DrumKitSessionPiece::DrumKitSessionPiece(const char* pieceName) : SoundGroup(pieceName) {}

DrumKitSessionPiece::~DrumKitSessionPiece() = default;

int DrumKitSessionPiece::writeXml(XmlElement& element)
{
    element.openTag(className());
    element.writeIntAttribute("ModuleKind", moduleKind);
    element.writeIntAttribute("PieceKind", pieceKind);
    element.writeFloatAttribute("Level", level);
    element.endAttributes();
    element.closeTag(className());
    return 1;
}

int DrumKitSessionPiece::readXml(XmlElement& element)
{
    // DrumKitSession::findPieceOfModuleKind compares this number, so it must survive a save
    // unchanged.
    element.getIntAttribute("ModuleKind", moduleKind);
    element.getIntAttribute("PieceKind", pieceKind);
    element.getFloatAttribute("Level", level);
    return 1;
}
