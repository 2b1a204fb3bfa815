#pragma once
// AttributeList: the ordered name/value tags of a patch, multi, sound source,
// library object or index entry ("Category", "Keywords", user tags, location
// and internal facts).
//
// Both lists always hold the same number of texts; pair i is
// (names[i], values[i]). New pairs go to the end. A name may occur several
// times. The list has no lock: its owner serialises access.
//
// Every operation takes names and values that point into the list itself.
//
// Lists travel as one line of attribute text: "name=value;" per pair, with
// names and values escaped: '^' doubled and ';' written as '^', then '~'
// doubled and '=' written as '~'. The format is shared with stored files, so
// it is kept as it is, although a few texts do not come back unchanged: two
// adjacent ';' (or '=') come back as one '^' (or '~'), ";^" comes back as
// "^;", leading blanks and tabs of names and values and one final blank, CR
// or LF of a value are dropped, and a pair is read only when its value keeps
// something through that, read after read; setAttribute refuses the others.
#include "PooledStringList.h"
#include "SimpleString.h"

#include <cstdint>

class StringList;
class XmlElement;

class AttributeList {
public:
    AttributeList();
    virtual ~AttributeList();
    AttributeList(const AttributeList&) = delete;
    AttributeList& operator=(const AttributeList&) = delete;

    // Handed to a collector's add-if-absent operation by the collecting calls.
    void setCollectFlag(uint8_t flag) { collectFlag_ = flag; }
    int count() const { return names_.count(); }
    void clear();

    // Nothing for a null or empty name, or a value that the attribute text
    // cannot carry (empty, or blanks, tabs, CRs and LFs that reading would
    // wear away). multi: adds the pair unless
    // contains() finds it. Otherwise removes every pair of the name (ignoring
    // case) and adds the pair at the end.
    void setAttribute(const char* name, const char* value, bool multi);
    // setAttribute(name, value, true) for texts that do not live in this list, which
    // need no copy first: a collection of many items adds their pairs this way.
    void addPairUnlessPresent(const char* name, const char* value);
    // Whether a list keeps this value at all: one of blanks and line ends alone
    // would wear away through saves and reads, and is never added.
    static bool keepsValue(const char* value);
    // A pair with this name (and value, when given), both ignoring case.
    bool contains(const char* name, const char* value = nullptr) const;
    bool containsPair(const SimpleString* name, const SimpleString* value = nullptr) const;
    // Index of the first pair matching both (ignoring case); -1 when either is
    // null or nothing matches.
    int findPair(const char* name, const char* value) const;
    int indexOf(const SimpleString* name, const SimpleString* value) const;

    bool getAt(int index, SimpleString* name, SimpleString* value) const;
    void setAt(int index, const SimpleString* name, const SimpleString* value);
    const char* nameAt(int index) const { return names_.textAt(index); }
    const char* valueAt(int index) const { return values_.textAt(index); }

    // With a value: removes the first pair matching both ignoring case.
    // Without: removes every pair whose name matches exactly (case-sensitive).
    void remove(const SimpleString* name, const SimpleString* value = nullptr);
    void removeAt(int index);
    // Removes every pair whose name matches ignoring case.
    void removeAll(const char* name);

    void collectNames(StringList* collector) const;
    void collectValues(const SimpleString* name, StringList* collector) const;
    void collectValuesOf(const char* name, StringList* collector) const;
    // out = the first value of the name; answers that pair's index, -1 (out
    // empty) when the name has no value.
    int getFirstValue(const char* name, SimpleString& out) const;

    // Appends the attribute text to out (its content kept); without all the
    // location attributes are left out.
    void toString(SimpleString& out, bool all) const;
    // Parses an attribute text into the list. replace: the list is emptied
    // first; otherwise only its location attributes are kept.
    void fromString(const SimpleString& text, bool replace);
    void fromString(const char* text, bool replace);

    // "Library", "Directory" (ignoring case) or any name holding "Category".
    static bool isLocationAttribute(const char* name);
    static bool isLocationAttribute(const SimpleString& name) { return isLocationAttribute(name.text()); }
    // Names that are not user tags. "Sublayer_1".."Sublayer_6" and names
    // starting with '_' count only while authoring is off, or with force;
    // "Osc Type" only withOscType.
    static bool isInternalAttribute(const SimpleString& name, bool withOscType, bool force);

    // Orders the pairs by name ignoring case.
    void sortByName();
    // Sorts, then writes "name: value\n" per pair (location attributes left
    // out) to path, replacing the file. 1 on success; 0 for a null path or
    // when the file cannot be written.
    int writeTextFile(const SimpleString* path);

    // Appends the distinct values of name in readable form:
    // "LABEL: a, b" (label upper-cased with upper, left out when empty), or only
    // the last value with lastOnly; then ", " (terminator 0), "\n" (1) or
    // nothing. Nothing at all when the name has no value.
    void appendAttributeText(const char* name, const char* label, SimpleString& out, bool upper,
                             int terminator, bool lastOnly) const;

    // Reads the first of baseName + ".txt" (or "metadata.txt"), "Metadata.txt",
    // "metadata.txt" in folder that opens (at most 9999 bytes), and appends its
    // "key: value" entries (values may span lines) to out as attribute text.
    // "size" is dropped unless withSize. 1 when a file was read and held a ':',
    // else 0 with out untouched.
    static int readMetadataFile(const SimpleString& folder, SimpleString& out,
                                const SimpleString* baseName, bool withSize);

    // save: writes the element "ATTRIB_VALUE_DATA" whose attribute of the same
    // name holds the attribute text (location attributes left out). Load:
    // replaces the list by the attribute "ATTRIB_VALUE_DATA" of the given
    // element, or empties it when the attribute is missing.
    void serializeXml(XmlElement& element, bool save);

    // The escaping of names and values in the attribute text.
    static void escapeText(SimpleString& text);
    static void unescapeText(SimpleString& text);

private:
    void appendPair(const char* name, const char* value);

    uint8_t collectFlag_ = 0;
    PooledStringList names_;
    PooledStringList values_;
};
