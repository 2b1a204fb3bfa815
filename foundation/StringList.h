#pragma once
// StringList: a GrowableArray of pointers to SimpleString objects that the
// list owns: it creates each one as a new copy of a given text and deletes it
// when the entry is removed, the list cleared or destroyed. Slots may hold
// null pointers; searches skip them.
#include "GrowableArray.h"
#include "SimpleString.h"

class StringList : public GrowableArray {
public:
    StringList();
    StringList(const StringList& other);
    StringList& operator=(const StringList& other);
    ~StringList() override;

    void initInPlace();
    void destroy();                      // the destructor's work; the list stays usable

    // --- Overridden array operations
    void freeAll() override;             // deletes every string, frees the buffers
    void clear() override;               // the same
    void copyFrom(const ArrayBase&) override {} // lists copy with copyFrom(list, flag)
    // The element is a SimpleString: adds a new copy of it.
    void* add(const void* string) override;
    void removeAt(int index) override;   // deletes the string

    // --- Adding
    // allowDuplicates clear: addIfAbsent(text, 0).
    virtual void add(const SimpleString& string, int allowDuplicates);
    void* add(const char*) = delete;     // use addCString
    virtual void addCString(const char* text);   // null adds an unallocated string
    void addCopy(const SimpleString& string) { add(string, 1); }
    // 1 when present (nothing added), else adds a copy and returns 0. Mode 0:
    // an equal text (bytewise) is present; other modes: an entry that
    // containsWords(text, any word) is present. A null text returns 1.
    virtual int addIfAbsent(const char* text, int mode);
    int addIfAbsent(const SimpleString& string, int mode) { return addIfAbsent(string.text(), mode); }

    void* copyFrom(const StringList& other, int allowDuplicates);
    void appendAll(const StringList& other, int allowDuplicates);
    using GrowableArray::appendAll;

    // --- Access
    SimpleString* item(int i) const;     // null out of range
    const char* textAt(int i) const;     // "" out of range or for a null slot
    // Fills with empty entries up to i, then replaces entry i with a copy.
    void setItem(int i, const SimpleString* text);
    void setItem(int i, const char* text);

    // --- Searching and editing
    void sortNoCase();
    void removeDuplicates(int adjacentOnly);
    int indexOf(const char* text, int ignoreCase = 0) const;  // -1 when absent or null
    int indexOf(const SimpleString* string, int ignoreCase = 0) const;
    using GrowableArray::indexOf;
    bool removeAll(const char* text);
    bool removeAll(const SimpleString& string) { return removeAll(string.text()); }
    int removeText(const char* text) { return removeAll(text) ? 1 : 0; }
    void removeAllOf(const StringList& other);
    int countCommon(const StringList& other) const;
    int differsFrom(const StringList& other) const;  // 0 when equal texts in order
    // Clears the list and adds the tokens of text split at delimiters; without
    // keepAll only tokens longer than two bytes that are neither stop words
    // ("the", "and", "under", "with") nor pure numbers.
    void setSearchWords(const SimpleString& text, const char* delimiters, int keepAll);

protected:
    void deleteStrings();
    void appendOwned(SimpleString* string);
};

// strcasecmp of the texts behind two StringList elements (for qsort).
int compareStringsNoCase(const void* a, const void* b);

// A string list that keeps at most maxCount recent items, newest first.
class RecentStringList : public StringList {
public:
    explicit RecentStringList(int maxCount) : maxCount(maxCount) {}
    // Moves the string to the front (the last entry drops off when the string
    // was absent, unless the list is below its maximum).
    void pushRecent(const SimpleString& string);
    int maxCount;
};

// Clears `words` and fills it as StringList::setSearchWords does.
void splitWords(StringList& words, const SimpleString& text, const char* delimiters, int keepAll);
// How many strings of `other` (each occurrence) occur exactly in `reference`.
int countSharedWords(const StringList& reference, const StringList& other);
