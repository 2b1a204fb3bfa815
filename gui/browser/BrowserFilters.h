#pragma once
// The filtering of a browser's catalog: the six attribute levels with their match
// modes, the relaxation that widens an empty result, the search text and its tree,
// and the similarity score of the Sorvelle view.
//
// Every click in a level column and every typed letter runs this over the whole
// catalog, so the collected items are looked at once, when they are collected:
// their attribute names and values are interned into small integer ids, and a
// filtering pass then compares ids instead of texts. Main thread only.
#include "AttributeCatalog.h"
#include "BrowserLink.h"
#include "SimpleString.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

class LibraryItemRef;
struct SearchExpressionNode;

// What one filtering reads besides the catalog.
struct FilterSettings {
    std::int32_t matchModes[AttributeCatalog::kLevels] = {};
    // The search field's text as typed (the placeholder counts as no search).
    std::string searchText;
    bool sorvelleView = false;
    LibraryItemRef* reference = nullptr;
    SorvelleWeights* weights = nullptr;
};

// Whether a folder path is one of the factory or expansion libraries.
bool isCuratedPath(const char* path);
// The words of a name or keyword text for the similarity score: the pieces between
// blanks, commas, points and semicolons longer than two characters, without "the",
// "and", "under", "with" and bare decimal numbers.
std::vector<std::string> sorvelleWords(const char* text);

class CatalogFilter {
public:
    static constexpr int kLevels = AttributeCatalog::kLevels;

    // Interns the catalog's collected items; call after every collection.
    void indexEntries(const AttributeCatalog& catalog);
    // Forgets the interned items (the catalog was cleared).
    void reset();
    int indexedCount() const { return static_cast<int>(entryNames_.size()); }

    // `filterEntries`: rebuilds the search tree from the text, then runs `matchEntry`
    // over every entry. Fills passed, the level lists and counts of the catalog.
    void filterEntries(AttributeCatalog& catalog, const FilterSettings& settings);
    // Filters until an entry passes the last level or no level can be widened: every
    // pass empties passed, the level lists and counts, then runs `filterEntries`; an
    // empty result runs `relaxLevels` and, when it widened a level, filters again.
    void refilter(AttributeCatalog& catalog, const FilterSettings& settings);
    // `relaxLevels`: widens the first level nothing passed (unless it matches in
    // "And" mode); true when a level's selection became "All".
    static bool relaxLevels(AttributeCatalog& catalog, const std::int32_t* matchModes);
    // The error text of the last parse; empty when the search text parsed.
    const SimpleString& searchError() const { return searchError_; }
    // The largest score given in the last Sorvelle filtering.
    std::int32_t sorvelleMax() const { return sorvelleMax_; }
    // The positions in the catalog's entries of the passed entries, in passed order.
    const std::vector<int>& passedIndices() const { return passedIndices_; }
    // After the passed entries were sorted: their positions in the new order.
    void setPassedIndices(std::vector<int> positions) { passedIndices_ = std::move(positions); }

    // What the score reads of the reference, taken once per filtering.
    struct SorvelleReference {
        explicit SorvelleReference(LibraryItemRef* item);
        LibraryItemRef* item;
        // The reference's pairs; sameName[i]: the pairs with the name of pair i.
        std::vector<std::pair<std::string, std::string>> pairs;
        std::vector<std::vector<int>> sameName;
        std::vector<std::string> nameWords;
        bool hasKeywords = false;
        std::vector<std::string> keywordWords;
    };
    // `scoreSorvelle` of one entry against the reference (also writes "_Sorvelle").
    static double scoreSorvelle(LibraryItemRef* entry, LibraryItemRef* reference, SorvelleWeights* weights);
    static double scoreSorvelle(LibraryItemRef* entry, const SorvelleReference& reference, SorvelleWeights* weights);
    // `evaluateSearchNode` over a parsed tree for one entry, without recursion.
    static bool evaluateSearchTree(const SearchExpressionNode* root, LibraryItemRef* entry);
    // `searchTermMatches`: the name or any attribute value contains the term, ignoring case.
    static bool searchTermMatches(LibraryItemRef* entry, const char* term);

private:
    struct Pair {
        std::int32_t name;
        std::int32_t value;
    };
    struct Dictionary {
        std::int32_t intern(std::string_view text);
        std::int32_t find(std::string_view text) const;
        std::unordered_map<std::string, std::int32_t> ids;
        std::vector<std::string> texts;
    };
    // One operation of the compiled search tree, in evaluation order.
    struct SearchStep {
        std::int32_t kind;
        std::int32_t term;  // the term's number for a term step
        bool hasFirst;
        bool hasSecond;
    };

    bool matchLevel(int level, int entry, int lastPassed, AttributeCatalog& catalog);
    void prepareLevels(const AttributeCatalog& catalog, const FilterSettings& settings);
    void compileSearch(const SearchExpressionNode* root);
    bool matchSearchText(int entry) const;
    bool termMatches(int term, int entry) const;

    // Interned ids.
    Dictionary names_;
    Dictionary values_;
    Dictionary lowerNames_;
    Dictionary lowerValues_;
    std::vector<std::int32_t> nameLower_;    // name id -> its lower-case id
    std::vector<std::int32_t> valueLower_;   // value id -> its lower-case id
    // Per entry: its pairs (entryStart_[i] .. entryStart_[i + 1]), lower-case name, curated path.
    std::vector<Pair> pairs_;
    std::vector<std::int32_t> entryStart_;
    std::vector<std::string> entryNames_;
    std::vector<std::uint8_t> curated_;

    // Per filtering.
    std::int32_t selectedNameId_[kLevels] = {};
    std::int32_t selectedLowerName_[kLevels] = {};
    // Per level: for each lower-case value id, the number of the selected value it is
    // (-1: not selected); the count of distinct selected values.
    std::vector<std::int32_t> selectedValue_[kLevels];
    std::int32_t selectedDistinct_[kLevels] = {};
    bool passesOutright_[kLevels] = {};
    bool allQuillmont_[kLevels] = {};
    std::int32_t modes_[kLevels] = {};
    std::vector<std::uint32_t> nameSeen_[kLevels];
    std::vector<std::uint32_t> valueSeen_[kLevels];
    std::vector<std::uint32_t> hitStamp_;
    std::uint32_t stamp_ = 0;
    std::uint32_t hitGeneration_ = 0;

    // The search.
    enum class SearchKind { None, Letter, Tree };
    SearchKind searchKind_ = SearchKind::None;
    char letter_ = 0;
    std::vector<SearchStep> steps_;
    std::vector<std::string> terms_;
    // Per term, per lower-case value id: -1 unknown, else whether the value contains it.
    mutable std::vector<std::vector<std::int8_t>> termValueHits_;
    mutable std::vector<std::uint8_t> truth_;

    SimpleString searchError_{"", SimpleString::zeroed};
    std::int32_t sorvelleMax_ = 0;
    std::vector<int> passedIndices_;
};
