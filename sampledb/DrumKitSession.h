#pragma once
// DrumKitSession: one recording session of a library: its pieces, each a
// sound group kept in a folder of the session's own folder. The session's
// own file holds an empty element.
#include "SampleDbObject.h"
#include "SampleDbObjectList.h"

class DrumKitSessionPiece;

class DrumKitSession : public SampleDbObject {
public:
    explicit DrumKitSession(const char* sessionName = "dummyName");
    ~DrumKitSession() override;

    int writeXml(XmlElement& element) override;
    int readXml(XmlElement& element) override;
    const char* className() const override { return "DrumKitSession"; }
    SampleDbObject* createEmpty() const override { return new DrumKitSession(); }
    int keepsOwnFolder() const override { return 1; }

    // 1 when added; refused (the caller keeps the piece) when the name exists.
    int addPiece(DrumKitSessionPiece* piece);
    void removePiece(DrumKitSessionPiece* piece);
    int getPieceCount() const { return pieces.count(); }
    DrumKitSessionPiece* getPiece(int index) const;
    // The n-th piece (from 0) of that module kind, else null.
    DrumKitSessionPiece* findPieceOfModuleKind(int n, int kind) const;

    SampleDbObjectList pieces;
};
