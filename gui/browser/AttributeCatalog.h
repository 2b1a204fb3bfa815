#pragma once
// Every library item a browser knows, with the state of its six attribute levels
// and the values found at each level. The catalog owns the collected items and the
// parsed search text; the passed list only points into the collected items.
#include "PointerArray.h"
#include "SimpleString.h"
#include "StringList.h"

#include <cstdint>

class LibraryItemRef;
struct SearchExpressionNode;

class AttributeCatalog {
public:
    static constexpr int kLevels = 6;

    AttributeCatalog();
    ~AttributeCatalog();
    AttributeCatalog(const AttributeCatalog&) = delete;
    AttributeCatalog& operator=(const AttributeCatalog&) = delete;

    // Deletes the search tree and every collected item, and empties the lists,
    // arrays and counts.
    void clear();
    // Takes ownership of an item collected from the index.
    void addEntry(LibraryItemRef* item) { entries.addPointer(item); }
    LibraryItemRef* entryAt(int i) const { return static_cast<LibraryItemRef*>(entries.at(i)); }
    int entryCount() const { return entries.count(); }

    SimpleString selectedName[kLevels];
    StringList selectedValues[kLevels];
    std::int32_t columnViewState[kLevels] = {};
    StringList attributeNames;
    PointerArray entries;  // LibraryItemRef*, owned
    PointerArray passed;   // LibraryItemRef*, pointing into entries
    StringList levelNames[kLevels];
    StringList levelValues[kLevels];
    std::int32_t levelCounts[kLevels] = {};
    // The root of the parsed search text; the filters rebuild it on every pass.
    SearchExpressionNode* searchTree = nullptr;
};
