#pragma once
// SupplementIndex: the second index file of a read-only library, holding the
// tags the user gave its items. It is loaded as it stands (no version, path
// conversion or name check); its PATHs stay relative to the library folder.
#include "LibraryIndex.h"

class SupplementIndex : public LibraryIndex {
public:
    // folder: where the supplement file lives; baseName: its name without ".index".
    SupplementIndex(const SimpleString& folder, const char* baseName);

    int open(int minimumVersion) override;
    SupplementIndex* openSupplementIndex() override { return nullptr; }
    void mergeSupplement(LibraryItemRef&) override {}

    using LibraryIndex::storeEntry;
    // Writes the item's entry and, unless read-only or temporary, saves with
    // PATHs relative to baseFolder (the library's folder). 0 without an item
    // or a document, or when the save failed.
    int storeEntry(LibraryItemRef* item, const SimpleString& baseFolder);
};
