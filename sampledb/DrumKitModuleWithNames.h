#pragma once
// DrumKitModuleWithNames: a drum kit's reference to one of its modules by
// name path, with the module once the database resolved it and the first
// position of the module among the kit's modules of its kind.
#include "SampleDbObject.h"

class ADrumKitModule;

class DrumKitModuleWithNames : public SampleDbObject {
public:
    DrumKitModuleWithNames();
    ~DrumKitModuleWithNames() override;

    int writeXml(XmlElement& element) override;
    int readXml(XmlElement& element) override;
    const char* className() const override { return "DrumKitModuleWithNames"; }
    SampleDbObject* createEmpty() const override { return new DrumKitModuleWithNames(); }

    // Names, starting slot and resolved module of other (name, folder and
    // modified flag too, as the owners copy them along).
    void copyFrom(const DrumKitModuleWithNames& other);

    ADrumKitModule* module = nullptr;
    SimpleString moduleName;
    SimpleString libraryName;
    int32_t pieceStartingSlot = 0;
};
