#pragma once
// Every library item a browser knows, with the state of its six attribute levels
// and the values found at each level.
//
// The items are kept as a table of numbers: every distinct attribute name and value
// gets one number (and one for its lower-case form), an item is its name, folder,
// library and a run of (name, value) number pairs. A library of a hundred thousand
// items is read straight from its index's entry table into these arrays; the filters
// and the sorts compare numbers. An item object (LibraryItemRef) is made only when
// one is asked for (a selected or loaded item), and the catalog owns it until it is
// cleared. The passed list holds item numbers.
#include "SimpleString.h"
#include "StringList.h"

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class Index;

// The text in lower case (ASCII letters only), as the catalog numbers its lower-case forms.
std::string lowered(std::string_view text);

class LibraryItemRef;
struct SearchExpressionNode;

class AttributeCatalog {
public:
    static constexpr int kLevels = 6;

    // Texts numbered once each; a number's text never moves.
    class Dictionary {
    public:
        std::int32_t intern(std::string_view text);
        std::int32_t find(std::string_view text) const;
        const std::string& text(std::int32_t number) const { return texts_[std::size_t(number)]; }
        std::int32_t count() const { return static_cast<std::int32_t>(texts_.size()); }
        void clear();

    private:
        std::deque<std::string> texts_;
        std::unordered_map<std::string_view, std::int32_t> numbers_;
    };
    struct Pair {
        std::int32_t name;
        std::int32_t value;
    };

    AttributeCatalog();
    ~AttributeCatalog();
    AttributeCatalog(const AttributeCatalog&) = delete;
    AttributeCatalog& operator=(const AttributeCatalog&) = delete;

    // Deletes the search tree and every item object, and empties the table, lists,
    // arrays and counts.
    void clear();
    // Adds the item (taking ownership) as the next entry of the table.
    void addEntry(LibraryItemRef* item);
    // Adds every entry of the index's libraries, in library and document order, with
    // the attribute pairs an item read from the index would hold; the attribute names
    // go to attributeNames in the order they are first met.
    void collectFrom(Index& index);
    int entryCount() const { return static_cast<int>(nameAt_.size()); }
    // The item object of entry i, made on first request (null out of range).
    LibraryItemRef* entryAt(int i) const;

    const char* entryName(int i) const { return chars_.data() + nameAt_[std::size_t(i)]; }
    const char* entryLowerName(int i) const { return chars_.data() + lowerNameAt_[std::size_t(i)]; }
    const char* entryPath(int i) const { return paths_.text(pathOf_[std::size_t(i)]).c_str(); }
    const char* entryLibrary(int i) const { return libraries_.text(libraryOf_[std::size_t(i)]).c_str(); }
    bool entryCurated(int i) const { return curated_[std::size_t(i)] != 0; }
    const Pair* pairsBegin(int i) const { return pairs_.data() + pairStart_[std::size_t(i)]; }
    const Pair* pairsEnd(int i) const { return pairs_.data() + pairStart_[std::size_t(i) + 1]; }
    // The first entry with this name, library and folder; -1 when none.
    int findEntry(const char* name, const char* library, const char* path) const;

    const Dictionary& names() const { return names_; }
    const Dictionary& values() const { return values_; }
    const Dictionary& lowerNames() const { return lowerNames_; }
    const Dictionary& lowerValues() const { return lowerValues_; }
    std::int32_t lowerOfName(std::int32_t name) const { return nameLower_[std::size_t(name)]; }
    std::int32_t lowerOfValue(std::int32_t value) const { return valueLower_[std::size_t(value)]; }
    // Counts every change of the table, so that whoever keeps numbers of it knows
    // when to read it again.
    std::uint64_t generation() const { return generation_; }

    // The similarity score of entry i ("_Sorvelle"); -1 when it has none.
    std::int32_t sorvelleScore(int i) const { return sorvelle_[std::size_t(i)]; }
    // Sets the score, and the item object's "_Sorvelle" when it was made.
    void setSorvelleScore(int i, std::int32_t score);

    // The passed entries, by number.
    int passedCount() const { return static_cast<int>(passed.size()); }
    LibraryItemRef* passedItem(int i) const { return entryAt(passed[std::size_t(i)]); }

    SimpleString selectedName[kLevels];
    StringList selectedValues[kLevels];
    std::int32_t columnViewState[kLevels] = {};
    StringList attributeNames;
    std::vector<std::int32_t> passed;
    StringList levelNames[kLevels];
    StringList levelValues[kLevels];
    std::int32_t levelCounts[kLevels] = {};
    // The root of the parsed search text; the filters rebuild it on every pass.
    SearchExpressionNode* searchTree = nullptr;

private:
    std::int32_t nameNumber(std::string_view text);
    std::int32_t valueNumber(std::string_view text);
    std::int32_t addText(std::string_view text);
    // Starts entry i; its pairs follow with addPair until the next entry starts.
    void beginEntry(std::string_view name, std::string_view path, std::string_view library);
    // Adds the pair to the entry begun last; with unlessPresent not when the entry
    // holds it already (names and values compared without regard to case).
    void addPair(std::int32_t name, std::int32_t value, bool unlessPresent);
    void endEntry();

    Dictionary names_;
    Dictionary values_;
    Dictionary lowerNames_;
    Dictionary lowerValues_;
    Dictionary paths_;
    Dictionary libraries_;
    std::vector<std::int32_t> nameLower_;
    std::vector<std::int32_t> valueLower_;
    std::vector<char> chars_;
    std::vector<std::uint32_t> nameAt_;
    std::vector<std::uint32_t> lowerNameAt_;
    std::vector<std::int32_t> pathOf_;
    std::vector<std::int32_t> libraryOf_;
    std::vector<std::uint8_t> curated_;
    std::vector<Pair> pairs_;
    std::vector<std::uint32_t> pairStart_{0};
    std::vector<std::int32_t> sorvelle_;
    std::vector<std::uint64_t> entryLowerPairs_;  // of the entry being added
    mutable std::vector<LibraryItemRef*> items_;
    std::uint64_t generation_ = 0;
};
