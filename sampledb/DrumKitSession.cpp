/*
 * Keeps a session's pieces in an object list and finds them by position or by kind. Its own
 * element is written empty, so reading takes nothing from it.
 */
#include "DrumKitSession.h"

#include "DrumKitSessionPiece.h"
#include "XmlDocument.h"

DrumKitSession::DrumKitSession(const char* sessionName) : SampleDbObject(sessionName) {}

DrumKitSession::~DrumKitSession() = default;

int DrumKitSession::writeXml(XmlElement& element)
{
    element.openTag(className());
    element.endAttributes();
    element.closeTag(className());
    return 1;
}

int DrumKitSession::readXml(XmlElement&)
{
    return 1;
}

int DrumKitSession::addPiece(DrumKitSessionPiece* piece)
{
    return pieces.addObject(piece, 1);
}

void DrumKitSession::removePiece(DrumKitSessionPiece* piece)
{
    pieces.removeObject(piece, 1);
}

DrumKitSessionPiece* DrumKitSession::getPiece(int index) const
{
    return pieces.at<DrumKitSessionPiece>(index);
}

DrumKitSessionPiece* DrumKitSession::findPieceOfModuleKind(int n, int kind) const
{
    for (int i = 0; i < getPieceCount(); ++i) {
        DrumKitSessionPiece* piece = getPiece(i);
        // The kind is tested first, so n counts down only on matches: kinds 1, 3, 1 with n = 1 and
        // kind 1 give the third piece.
        if (piece->moduleKind == kind && n-- == 0)
            return piece;
    }
    return nullptr;
}
