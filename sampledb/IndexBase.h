#pragma once
// IndexBase: the queries every library index answers from its parsed index
// document (a root whose children are INDEX elements holding ENTRY elements,
// each with ATTR children carrying NAME and VALUE). IndexSet answers the same
// queries over many libraries.
//
// A search filter has three optional parts: filter names (at most the first
// five are used), one value list per filter name (a C array of StringList in
// the same order) and a search text. None of the queries takes a lock; the
// caller serialises them with changes to the indexes.
//
// The queries read the document through an EntryTable made at the first query
// and kept until the document is replaced or any XML document is edited, so that
// a browser asking for several columns over one index walks the XML tree once.
#include "XmlDocument.h"

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class ArchiveXmlDocument;
class EntryTable;
class IntArray;
class SimpleString;
class StringList;
class TiXmlNode;

// The caller's object that is shown each passing ENTRY.
class EntryVisitor {
public:
    virtual ~EntryVisitor() = default;
    virtual void visitEntry(const XmlElement& entry) = 0;
};

// Gathered ENTRY handles, for sorting: only the element pointers are kept,
// never copies of the entries.
class EntryHandleArray {
public:
    int count() const { return static_cast<int>(nodes.size()); }
    void add(const XmlElement& entry) { nodes.push_back(entry.node); }
    // A handle on entry i (none out of range).
    void handleAt(int i, XmlElement& out) const;
    void clear() { nodes.clear(); }

    std::vector<TiXmlNode*> nodes;
};

// Orders gathered entries by their NAME (absent reads as empty): 1 ascending
// ignoring letter case, 2 descending, 3 shuffled, 4 and any other order unchanged.
void sortEntryHandles(EntryHandleArray& array, int order);

class IndexBase {
public:
    IndexBase();
    virtual ~IndexBase();
    IndexBase(const IndexBase&) = delete;
    IndexBase& operator=(const IndexBase&) = delete;

    // Adds the NAME of every ATTR to the collector unless present (exact).
    virtual void collectAllAttributeNames(StringList& collector);
    virtual void collectAttributeNames(StringList& collector, const StringList* filterNames,
                                       const StringList* filterValues);
    // Without a tag name: the ATTR names of the passing entries. With one: the
    // distinct values of that tag (exact comparison); with a first counts
    // array, per value the number of passing entries that carry the value and
    // the first pair (name and value compared exactly), and in the second
    // array those that carry both pairs. Counts accumulate over calls.
    virtual void collectAttributeValues(const SimpleString* tagName, StringList& collector,
                                        const StringList* filterNames, const StringList* filterValues,
                                        const char* firstName, const char* firstValue,
                                        IntArray* firstCounts, const char* secondName,
                                        const char* secondValue, IntArray* secondCounts);
    // Order 7: as search. Others: the passing entries are gathered, sorted by
    // sortEntryHandles and then visited.
    virtual void searchSorted(const StringList* filterNames, const StringList* filterValues,
                              EntryVisitor& visitor, const char* text, int order);
    virtual void search(const StringList* filterNames, const StringList* filterValues,
                        EntryVisitor& visitor, const char* text);
    // out = the ENTRY's NAME; 1 when present.
    virtual int entryName(const XmlElement& entry, SimpleString& out);
    // Moves handle to the first (when it stands on nothing) or next child
    // element of the root; answered receives the index that answered. `cursor`
    // is kept for the index sets, which walk library after library.
    virtual int nextIndexElement(XmlElement& handle, int& cursor, IndexBase** answered);
    virtual int isReadOnly() { return 1; }
    virtual int requiresPathMatch() { return 1; }
    virtual int hasFixedLibrary() { return 0; }
    virtual const char* fixedLibraryName() { return nullptr; }

    void searchIntoArray(const StringList* filterNames, const StringList* filterValues,
                         const char* text, EntryHandleArray& array);
    // Takes the document and loads it; a failed load closes and drops it.
    // 1 when loaded.
    int attachDocument(ArchiveXmlDocument* loadedDocument);
    // Closes and deletes the document; the root stands on nothing.
    void dropDocument();
    bool hasDocument() const { return document != nullptr; }

    // Calls visit(entry, indexElement) for every ENTRY of every INDEX child
    // of root, in document order, until visit answers false. Answers whether
    // the walk was stopped.
    static bool forEachEntry(const XmlElement& root,
                             const std::function<bool(XmlElement&, XmlElement&)>& visit);
    // Calls visit(NAME, VALUE, handle) for every ATTR child of the entry
    // until visit answers false. Answers whether the walk was stopped.
    static bool forEachAttr(const XmlElement& entry,
                            const std::function<bool(const char*, const char*, XmlElement&)>& visit);
    // The VALUE of the entry's first ATTR whose NAME is `name` (exact), null when
    // it has none. Reads the element in place, with no copy or allocation.
    static const char* firstAttrValue(const XmlElement& entry, const char* name);
    // The first three attributes of an ENTRY, where NAME and PATH are looked
    // for by position: calls visit(attribute, value) for each until false.
    static void forEachLeadingAttribute(const XmlElement& entry,
                                        const std::function<bool(const char*, const char*)>& visit);

    ArchiveXmlDocument* document = nullptr;
    XmlElement root;

    // The table of the document as it is now (none without a document); read
    // again when the document was replaced or an edit may have changed it.
    std::shared_ptr<const EntryTable> entryTable();
    // The table for finding entries by name alone: it also serves after edits that
    // only rewrote the attributes of entries it holds (same nodes, same names), so
    // a walk that rewrites thousands of entries does not read the document again
    // for each one.
    std::shared_ptr<const EntryTable> entryTableForNames();
    // Notes that the edits since `editCountBefore` only rewrote the attributes of an
    // existing entry; the name table stays good if it was good before them.
    void keepNameTableAfterAttributeEdit(std::uint64_t editCountBefore);

private:
    // Guards table_ only: two queries without a change between them may run at once.
    std::mutex tableMutex_;
    std::shared_ptr<const EntryTable> table_;
    // The edit count at which table_ last served name look-ups (0: none).
    std::uint64_t namesGoodAt_ = 0;
};
