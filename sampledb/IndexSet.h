#pragma once
// IndexSet: the queries of IndexBase answered over a list of library indexes,
// asking each library in list order and combining the answers. The list holds
// no null entries; walks that meet one stop there. No lock is taken here.
#include "IndexBase.h"
#include "PointerArray.h"

class LibraryIndex;

class IndexSet : public IndexBase {
public:
    IndexSet() = default;

    void collectAllAttributeNames(StringList& collector) override;
    void collectAttributeNames(StringList& collector, const StringList* filterNames,
                               const StringList* filterValues) override;
    void collectAttributeValues(const SimpleString* tagName, StringList& collector,
                                const StringList* filterNames, const StringList* filterValues,
                                const char* firstName, const char* firstValue, IntArray* firstCounts,
                                const char* secondName, const char* secondValue,
                                IntArray* secondCounts) override;
    // Gathers from every library and sorts when the order is 1 to 4; order 7
    // visits the gathered entries in library order.
    void searchSorted(const StringList* filterNames, const StringList* filterValues,
                      EntryVisitor& visitor, const char* text, int order) override;
    void search(const StringList* filterNames, const StringList* filterValues, EntryVisitor& visitor,
                const char* text) override;
    int entryName(const XmlElement& entry, SimpleString& out) override;
    // Walks the root children of every library's document in turn; cursor is
    // the library counter (a fresh handle starts at library 0). 0 after the last.
    int nextIndexElement(XmlElement& handle, int& cursor, IndexBase** answered) override;

    // Appends the strings of lists[0 .. libraryCount() - 1] to target.
    void appendPerLibraryLists(StringList* const* lists, StringList& target) const;

    int libraryCount() const;
    LibraryIndex* libraryAt(int i) const;

    PointerArray libraries;
};
