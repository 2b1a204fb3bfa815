#pragma once
// ADrumKitModule: the session pieces of one drum type (all snares of a kit,
// its toms), named by name paths that the database resolves to pieces. The
// module's kind is the kind of its first resolved piece.
#include "SampleDbObjectList.h"
#include "SoundSourceObject.h"

class DrumKitSessionPiece;
class DrumKitSessionPieceWithNames;

class ADrumKitModule : public SoundSourceObject {
public:
    explicit ADrumKitModule(const char* moduleName = "dummyName");
    ~ADrumKitModule() override;

    // <DrumKitModule ATTRIB_VALUE_DATA Level> with one piece reference each.
    // The reader takes "Level", or the older "VolumeLevel" when it is absent.
    int writeXml(XmlElement& element) override;
    int readXml(XmlElement& element) override;
    const char* className() const override { return "DrumKitModule"; }
    SampleDbObject* createEmpty() const override { return new ADrumKitModule(); }

    // 1 when appended. A resolved piece must have the module's kind (a module
    // with entries but no resolved piece refuses every resolved piece); the
    // caller keeps a refused entry.
    int addPieceEntry(DrumKitSessionPieceWithNames* entry);
    int getModuleKind() const;
    int countPieces() const;
    DrumKitSessionPiece* getPiece(int n) const;
    int getPieceEntryCount() const { return pieceEntries.count(); }
    DrumKitSessionPieceWithNames* getPieceEntry(int index) const;
    // Removes and deletes every entry of that piece.
    void removePiece(const DrumKitSessionPiece* piece);
    void clearPieces();
    // Level, attribute text and a copy of every entry (under the kind rule).
    void copyFrom(const ADrumKitModule& other);

    float level = 1.0f;
    SimpleString moduleAttributeText;
    SampleDbObjectList pieceEntries;
};
