#pragma once
// BDrumKit: a drum kit: modules placed on the kit's slots. Each module entry
// names a module and the first position its pieces take among the kit's
// modules of the same kind; a note plays the piece standing at a position.
#include "SampleDbObjectList.h"
#include "SoundSourceObject.h"

class ADrumKitModule;
class DrumKitModuleWithNames;
class DrumKitSessionPiece;
class SampleChoiceList;

class BDrumKit : public SoundSourceObject {
public:
    explicit BDrumKit(const char* kitName = "dummyName");
    ~BDrumKit() override;

    // <DrumKit ATTRIB_VALUE_DATA PreferredModule-0 .. PreferredModule-5> with
    // one module reference each.
    int writeXml(XmlElement& element) override;
    int readXml(XmlElement& element) override;
    const char* className() const override { return "DrumKit"; }
    SampleDbObject* createEmpty() const override { return new BDrumKit(); }
    int keepsOwnFolder() const override { return 1; }
    int isDrumKit() const override { return 1; }

    // Places a resolved module at the position among its kind (after the
    // placed ones for -1); an overlap refuses, or with replace removes the
    // last overlapping entry. 1 when added; the caller keeps a refused entry.
    int addModule(DrumKitModuleWithNames* entry, int position, int replace);
    void removeModule(const ADrumKitModule* module);
    void clearModules();
    // Everything but the name from other; entries copied through addModule.
    void copyFrom(const BDrumKit& other);

    int getModuleEntryCount() const { return moduleEntries.count(); }
    DrumKitModuleWithNames* getModuleEntry(int index) const;
    // Resolved modules (of the kind; -1 any).
    int countModules(int kind) const;
    ADrumKitModule* getModule(int n) const { return getModule(n, -1); }
    ADrumKitModule* getModule(int n, int kind) const;
    int countPieces() const;
    DrumKitSessionPiece* getPiece(int n) const;
    DrumKitSessionPiece* getSessionPiece(int n) const { return getPiece(n); }

    void setPreferredModule(int index, int value);
    int getPreferredModule(int index) const;

    // The piece of that module kind standing at the position (of the piece
    // kind unless -1); failing that the first of the piece kind, or the one
    // whose piece kind is nearest.
    DrumKitSessionPiece* findPiece(int position, int pieceKind, int moduleKind, ADrumKitModule** outModule) const;
    // Clears the list and fills it with the samples of the piece for the slot.
    void selectSamplesForSlot(int slot, int pieceKind, int position, int velocity, SampleChoiceList* choiceList,
                              DrumKitSessionPiece** outPiece, int loadedOnly) const;

    SampleDbObjectList moduleEntries;
    int32_t preferredModules[6] = {0, 0, 0, 0, 0, 0};
};
