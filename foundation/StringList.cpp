/*
 * Keeps an ordered list of heap-allocated strings as an array of pointers that the list owns. The
 * ordinary add paths copy the incoming text into a new string and end in appendOwned, while each
 * removal path deletes the string before its slot goes. Null entries are tolerated: searches skip
 * them, and sorting and list comparison read them as empty text. On top of this sit duplicate
 * removal, splitting text into search words, and a most-recent-first list that moves a reused
 * entry to the front.
 */
#include "StringList.h"

#include <cstdlib>
#include <cstring>
#include <strings.h>

namespace {

const char* stringListEntryText(const SimpleString* s)
{
    return s ? s->text() : "";
}

bool isSearchStopWord(const char* token)
{
    static const char* const stopWords[] = {"the", "and", "under", "with"};
    for (const char* word : stopWords)
        if (strcasecmp(token, word) == 0)
            return true;
    return false;
}

bool isPureDecimalNumber(const char* token)
{
    char* end = nullptr;
    strtol(token, &end, 10);
    // The end != token test rejects a token without digits. As strtol takes a sign, "-12" counts
    // as a number, while "12a" stops at the "a" and does not.
    return end && *end == 0 && end != token;
}

} // namespace

int compareStringsNoCase(const void* a, const void* b)
{
    // qsort passes the addresses of array slots, and each slot holds a string pointer, hence the
    // extra dereference.
    const SimpleString* x = *static_cast<SimpleString* const*>(a);
    const SimpleString* y = *static_cast<SimpleString* const*>(b);
    return strcasecmp(stringListEntryText(x), stringListEntryText(y));
}

StringList::StringList() : GrowableArray(static_cast<int>(sizeof(SimpleString*))) {}

StringList::StringList(const StringList& other) : StringList()
{
    appendAll(other, 1);
}

StringList& StringList::operator=(const StringList& other)
{
    if (&other != this) {
        clear();
        appendAll(other, 1);
    }
    return *this;
}

StringList::~StringList()
{
    deleteStrings();
}

void StringList::initInPlace()
{
    resetDefaults();
}

void StringList::destroy()
{
    deleteStrings();
    GrowableArray::destroy();
}

// Deletes the strings but not the pointer array itself, so it has to run before
// GrowableArray::destroy(), after which the pointers could no longer be reached.
void StringList::deleteStrings()
{
    for (int i = 0; i < count_; ++i)
        delete item(i);
    count_ = 0;
}

void StringList::freeAll()
{
    deleteStrings();
    GrowableArray::destroy();
}

void StringList::clear()
{
    freeAll();
}

// Takes ownership in every case: a string the array could not store is deleted here, so callers
// must not use the pointer afterwards.
void StringList::appendOwned(SimpleString* string)
{
    if (!ArrayBase::add(&string))
        delete string;
}

void* StringList::add(const void* string)
{
    if (string)
        add(*static_cast<const SimpleString*>(string), 1);
    return data_;
}

void StringList::removeAt(int index)
{
    if (index < 0 || index >= count_)
        return;
    delete item(index);
    ArrayBase::removeAt(index);
}

void StringList::add(const SimpleString& string, int allowDuplicates)
{
    if (allowDuplicates)
        appendOwned(new SimpleString(string));
    else
        addIfAbsent(string.text(), 0);
}

void StringList::addCString(const char* text)
{
    appendOwned(new SimpleString(text));
}

// Returns 1 when the text is null or already present, 0 after appending. Mode 0 wants an exact,
// case-sensitive match; any other mode accepts an entry that matches just one of the words in
// text.
int StringList::addIfAbsent(const char* text, int mode)
{
    if (!text)
        return 1;
    for (int i = 0; i < count_; ++i) {
        const SimpleString* entry = item(i);
        if (!entry)
            continue;
        const bool present = mode == 0 ? strcmp(entry->text(), text) == 0
                                       : entry->containsWords(text, 0) == 0;
        if (present)
            return 1;
    }
    addCString(text);
    return 0;
}

void* StringList::copyFrom(const StringList& other, int allowDuplicates)
{
    // Clearing first would delete the very strings about to be copied if both were the same list.
    if (&other != this) {
        clear();
        appendAll(other, allowDuplicates);
    }
    return data_;
}

void StringList::appendAll(const StringList& other, int allowDuplicates)
{
    // The count is taken once, so appending a list to itself ends after the original entries.
    const int n = other.count();
    for (int i = 0; i < n; ++i) {
        const SimpleString* s = other.item(i);
        if (s)
            add(*s, allowDuplicates);
        else if (allowDuplicates)
            addCString(nullptr);
    }
}

SimpleString* StringList::item(int i) const
{
    return static_cast<SimpleString*>(pointerAt(i));
}

const char* StringList::textAt(int i) const
{
    return stringListEntryText(item(i));
}

void StringList::setItem(int i, const SimpleString* text)
{
    setItem(i, text ? text->text() : nullptr);
}

void StringList::setItem(int i, const char* text)
{
    if (i < 0)
        return;
    // Pads the gap with empty strings: setting index 3 in a list of one adds entries 1 to 3, then
    // replaces the last. An unchanged count means the append failed, and stopping there prevents
    // an endless loop.
    while (count_ <= i) {
        const int before = count_;
        addCString("");
        if (count_ == before)
            return;
    }
    // The copy is made before the delete because text may point into the entry being replaced.
    SimpleString* fresh = new SimpleString(text);
    delete item(i);
    *static_cast<SimpleString**>(itemRef(i)) = fresh;
}

void StringList::sortNoCase()
{
    if (count_ > 1)
        qsort(data_, static_cast<size_t>(count_), sizeof(SimpleString*), compareStringsNoCase);
}

void StringList::removeDuplicates(int adjacentOnly)
{
    // Going backwards keeps the first of several equal entries, and a removal shifts only entries
    // already checked. The comparison is case-sensitive, so adjacentOnly finds just those exact
    // repeats that stand side by side.
    for (int i = count_ - 1; i >= 1; --i) {
        const SimpleString* entry = item(i);
        if (!entry)
            continue;
        bool duplicate = false;
        if (adjacentOnly) {
            const SimpleString* previous = item(i - 1);
            duplicate = previous && strcmp(previous->text(), entry->text()) == 0;
        } else {
            for (int j = 0; j < i && !duplicate; ++j) {
                const SimpleString* earlier = item(j);
                duplicate = earlier && strcmp(earlier->text(), entry->text()) == 0;
            }
        }
        if (duplicate)
            removeAt(i);
    }
}

int StringList::indexOf(const char* text, int ignoreCase) const
{
    if (!text)
        return -1;
    for (int i = 0; i < count_; ++i) {
        const SimpleString* entry = item(i);
        if (!entry)
            continue;
        const int difference = ignoreCase ? strcasecmp(entry->text(), text) : strcmp(entry->text(), text);
        if (difference == 0)
            return i;
    }
    return -1;
}

int StringList::indexOf(const SimpleString* string, int ignoreCase) const
{
    return string ? indexOf(string->text(), ignoreCase) : -1;
}

bool StringList::removeAll(const char* text)
{
    if (!text)
        return false;
    bool removed = false;
    for (int i = count_ - 1; i >= 0; --i) {
        const SimpleString* entry = item(i);
        if (entry && strcmp(entry->text(), text) == 0) {
            removeAt(i);
            removed = true;
        }
    }
    return removed;
}

void StringList::removeAllOf(const StringList& other)
{
    // Without this case, removeAll would delete the string whose text it is still comparing
    // against.
    if (&other == this) {
        clear();
        return;
    }
    for (int i = 0; i < other.count(); ++i)
        if (other.item(i))
            removeAll(other.item(i)->text());
}

// Counts entries of other, repeats included, so the order of the lists matters: {a} against {a, a}
// gives 2, the reverse gives 1.
int StringList::countCommon(const StringList& other) const
{
    int common = 0;
    for (int i = 0; i < other.count(); ++i)
        if (other.item(i) && indexOf(other.item(i)->text(), 0) >= 0)
            ++common;
    return common;
}

int StringList::differsFrom(const StringList& other) const
{
    if (count_ != other.count())
        return 1;
    for (int i = 0; i < count_; ++i)
        if (strcmp(textAt(i), other.textAt(i)) != 0)
            return 1;
    return 0;
}

// The list is cleared before text is read, so text must not be one of its own entries. With spaces
// as delimiters and keepAll 0, "the 2024 red ox bike" leaves "red" and "bike".
void StringList::setSearchWords(const SimpleString& text, const char* delimiters, int keepAll)
{
    clear();
    if (!delimiters)
        delimiters = "";
    // strtok_r writes NUL bytes into what it splits, so it works on a private copy.
    char* work = strdup(text.text());
    if (!work)
        return;
    char* state = nullptr;
    for (char* token = strtok_r(work, delimiters, &state); token;
         token = strtok_r(nullptr, delimiters, &state)) {
        if (keepAll || (strlen(token) > 2 && !isSearchStopWord(token) && !isPureDecimalNumber(token)))
            addCString(token);
    }
    free(work);
}

void RecentStringList::pushRecent(const SimpleString& string)
{
    if (count_ == 0) {
        addCopy(string);
        return;
    }
    // k is the slot to be overwritten: the entry equal to the new string, or else the last one.
    int k = count_ - 1;
    for (int i = count_ - 1; i >= 0; --i) {
        if (strcmp(textAt(i), string.text()) == 0) {
            k = i;
            break;
        }
    }
    // Copied because the shifting below replaces entry k. Pushing d onto [a, b] remembers b and
    // shifts to [d, a]; b is appended again if maxCount allows. Pushing b onto [a, b, c] gives [b,
    // a, c] with nothing to append.
    const SimpleString remembered(textAt(k));
    for (int j = k; j >= 1; --j)
        setItem(j, textAt(j - 1));
    setItem(0, string.text());
    // The unsigned comparison turns a negative maxCount into a huge limit.
    if (static_cast<unsigned>(count_) < static_cast<unsigned>(maxCount)
        && strcmp(remembered.text(), string.text()) != 0)
        addCString(remembered.text());
}

void splitWords(StringList& words, const SimpleString& text, const char* delimiters, int keepAll)
{
    words.setSearchWords(text, delimiters, keepAll);
}

int countSharedWords(const StringList& reference, const StringList& other)
{
    return reference.countCommon(other);
}
