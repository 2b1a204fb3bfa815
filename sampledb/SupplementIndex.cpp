/*
 * Loads and saves through LibraryIndex; open ignores its version argument and answers 1 whatever
 * load does.
 */
#include "SupplementIndex.h"

#include "LibraryItemRef.h"

SupplementIndex::SupplementIndex(const SimpleString& folder, const char* baseName)
    : LibraryIndex(folder, nullptr, baseName, 0, 0, 0, 0, nullptr, nullptr, 0, 1, nullptr, 0, 1,
                   nullptr)
{
}

int SupplementIndex::open(int)
{
    load(-1);
    return 1;
}

int SupplementIndex::storeEntry(LibraryItemRef* item, const SimpleString& baseFolder)
{
    if (!item || !document)
        return 0;
    // Items of another library are turned away before the document changes.
    if (restrictToLibrary && item->library.compare(libraryName) != 0)
        return 0;
    LibraryItemRef storedTags;
    // Read-only and temporary indexes still get the entry in memory.
    writeEntry(*item, 0, storedTags);
    if (readOnly || temporary)
        return 1;
    return saveRelativeTo(&baseFolder);
}
