#pragma once
// DrumKitSessionPieceWithNames: a drum-kit module's reference to one session
// piece by name path (piece, session, library), with the piece once the
// database resolved it.
#include "SampleDbObject.h"

class DrumKitSessionPiece;

class DrumKitSessionPieceWithNames : public SampleDbObject {
public:
    DrumKitSessionPieceWithNames();
    ~DrumKitSessionPieceWithNames() override;

    int writeXml(XmlElement& element) override;
    int readXml(XmlElement& element) override;
    const char* className() const override { return "DrumKitSessionPieceWithNames"; }
    SampleDbObject* createEmpty() const override { return new DrumKitSessionPieceWithNames(); }

    void copyFrom(const DrumKitSessionPieceWithNames& other);

    DrumKitSessionPiece* piece = nullptr;
    SimpleString pieceName;
    SimpleString sessionName;
    SimpleString libraryName;
};
