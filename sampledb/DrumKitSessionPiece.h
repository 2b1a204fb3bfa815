#pragma once
// DrumKitSessionPiece: one recorded drum of a drum-kit session, a sound group
// whose hit bundles are keyed by kit slot (the bundle of slot s has kind s).
#include "SoundGroup.h"

class DrumKitSessionPiece : public SoundGroup {
public:
    explicit DrumKitSessionPiece(const char* pieceName = "dummyName");
    ~DrumKitSessionPiece() override;

    // <DrumKitSessionPiece ModuleKind PieceKind Level>
    int writeXml(XmlElement& element) override;
    int readXml(XmlElement& element) override;
    const char* className() const override { return "DrumKitSessionPiece"; }
    SampleDbObject* createEmpty() const override { return new DrumKitSessionPiece(); }

    int32_t moduleKind = -1;   // piece type 0 to 5
    int32_t pieceKind = -1;    // sub-kind within the type
};
