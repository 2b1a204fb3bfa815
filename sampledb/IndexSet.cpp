/*
 * Answers index queries for a list of libraries by passing each query to the libraries in list
 * order and merging what they return. Names and values are merged into shared lists, and sorted
 * searches gather entry handles from all libraries before sorting once. Plain searches and the
 * walk over index elements go through one library after another. The walks take their bound from
 * libraryCount, so they share one rule about where the list ends.
 */
#include "IndexSet.h"

#include "LibraryIndex.h"
#include "StringList.h"

// Counts up to the first null, so a list of A, B, null, C has 2 libraries and C is not reached.
int IndexSet::libraryCount() const
{
    int count = 0;
    while (count < libraries.count() && libraries.at(count))
        ++count;
    return count;
}

// Does no range check of its own; the walks here stay below libraryCount().
LibraryIndex* IndexSet::libraryAt(int i) const
{
    return static_cast<LibraryIndex*>(libraries.at(i));
}

void IndexSet::collectAllAttributeNames(StringList& collector)
{
    collectAttributeNames(collector, nullptr, nullptr);
}

void IndexSet::collectAttributeNames(StringList& collector, const StringList* filterNames,
                                     const StringList* filterValues)
{
    // One scratch list, so that the names are distinct over all libraries.
    StringList scratch;
    const int count = libraryCount();
    for (int i = 0; i < count; ++i)
        libraryAt(i)->collectAttributeNames(scratch, filterNames, filterValues);
    // Names the caller already had in the collector are not added again.
    for (int i = 0; i < scratch.count(); ++i)
        collector.addIfAbsent(scratch.textAt(i), 0);
}

void IndexSet::collectAttributeValues(const SimpleString* tagName, StringList& collector,
                                      const StringList* filterNames, const StringList* filterValues,
                                      const char* firstName, const char* firstValue,
                                      IntArray* firstCounts, const char* secondName,
                                      const char* secondValue, IntArray* secondCounts)
{
    // The same collector and count arrays go to each library, so counts add up: a value found on 3
    // entries in one library and 2 in the next ends at 5.
    const int count = libraryCount();
    for (int i = 0; i < count; ++i)
        libraryAt(i)->collectAttributeValues(tagName, collector, filterNames, filterValues, firstName,
                                             firstValue, firstCounts, secondName, secondValue,
                                             secondCounts);
}

void IndexSet::searchSorted(const StringList* filterNames, const StringList* filterValues,
                            EntryVisitor& visitor, const char* text, int order)
{
    // The handles point into the libraries' documents, which must therefore stay in place until
    // the last visit.
    EntryHandleArray array;
    const int count = libraryCount();
    for (int i = 0; i < count; ++i)
        libraryAt(i)->searchIntoArray(filterNames, filterValues, text, array);
    sortEntryHandles(array, order);
    // One handle object is reused for all visits, so its content changes with the next entry.
    XmlElement handle;
    for (int i = 0; i < array.count(); ++i) {
        array.handleAt(i, handle);
        visitor.visitEntry(handle);
    }
}

void IndexSet::search(const StringList* filterNames, const StringList* filterValues,
                      EntryVisitor& visitor, const char* text)
{
    const int count = libraryCount();
    for (int i = 0; i < count; ++i)
        libraryAt(i)->search(filterNames, filterValues, visitor, text);
}

// Leaves out untouched: a set gives no names itself, and nextIndexElement tells which library to
// ask.
int IndexSet::entryName(const XmlElement&, SimpleString&)
{
    return 0;
}

int IndexSet::nextIndexElement(XmlElement& handle, int& cursor, IndexBase** answered)
{
    // A fresh handle turns a negative cursor into 0 but keeps any other, so a walk can begin at a
    // later library. A negative cursor with a handle already on an element ends the walk at once.
    if (!handle.node)
        cursor = cursor < 0 ? 0 : cursor;
    const int count = libraryCount();
    while (cursor >= 0 && cursor < count) {
        IndexBase* library = libraryAt(cursor);
        int unused = 0;
        if (library->nextIndexElement(handle, unused, answered))
            return 1;
        // This library is exhausted (the handle stands on nothing again).
        ++cursor;
    }
    return 0;
}

// lists must hold at least libraryCount() pointers; null ones are skipped, and a null array adds
// nothing.
void IndexSet::appendPerLibraryLists(StringList* const* lists, StringList& target) const
{
    if (!lists)
        return;
    const int count = libraryCount();
    for (int i = 0; i < count; ++i) {
        if (lists[i])
            target.appendAll(*lists[i], 0);
    }
}
