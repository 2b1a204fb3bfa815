#pragma once
// The filtering of a browser's catalog: the six attribute levels with their match
// modes, the relaxation that widens an empty result, the search text and its tree,
// and the similarity score of the Sorvelle view.
//
// Every click in a level column and every typed letter runs this over the whole
// catalog, so a filtering pass reads the catalog's table of numbered names and
// values and compares numbers instead of texts; no item object is made. Main
// thread only.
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
    // Only items whose names begin with it (case ignored); empty: every name.
    std::string namePrefix;
    LibraryItemRef* reference = nullptr;
    SorvelleWeights* weights = nullptr;
};

// Whether a folder path is one of the factory or expansion libraries.
bool isCuratedPath(const char* path);
// The words of a name or keyword text for the similarity score: the pieces between
// blanks, commas, points and semicolons longer than two characters, without "the",
// "and", "under", "with" and bare decimal numbers.
std::vector<std::string> sorvelleWords(const char* text);
// The same into a list, replacing what it held.
void sorvelleWords(const char* text, std::vector<std::string>& words);

class CatalogFilter {
public:
    static constexpr int kLevels = AttributeCatalog::kLevels;

    // Sizes the filter's arrays to the catalog's table; the filterings do it
    // themselves whenever the table changed since.
    void indexEntries(const AttributeCatalog& catalog);
    // Forgets the table (the catalog was cleared).
    void reset();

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

    // `evaluateSearchNode` over a parsed tree for one entry, without recursion.
    static bool evaluateSearchTree(const SearchExpressionNode* root, LibraryItemRef* entry);
    // `searchTermMatches`: the name or any attribute value contains the term, ignoring case.
    static bool searchTermMatches(LibraryItemRef* entry, const char* term);

private:
    // One operation of the compiled search tree, in evaluation order.
    struct SearchStep {
        std::int32_t kind;
        std::int32_t term;  // the term's number for a term step
        bool hasFirst;
        bool hasSecond;
    };
    // What the score reads of the reference, taken once per filtering: its pairs as
    // the catalog's numbers (-1: a text no entry carries).
    struct SorvelleReference {
        bool present = false;
        std::string name;
        std::vector<AttributeCatalog::Pair> pairs;
        std::vector<std::string> pairNames;
        // sameName[i]: the pairs with the name of pair i.
        std::vector<std::vector<int>> sameName;
        std::vector<std::string> nameWords;
        bool hasKeywords = false;
        std::vector<std::string> keywordWords;
    };

    bool matchLevel(int level, int entry, int lastPassed, AttributeCatalog& catalog);
    void prepareLevels(const AttributeCatalog& catalog, const FilterSettings& settings);
    void compileSearch(const SearchExpressionNode* root, const AttributeCatalog& catalog);
    bool matchSearchText(int entry, const AttributeCatalog& catalog) const;
    bool termMatches(int term, int entry, const AttributeCatalog& catalog) const;
    void readReference(const AttributeCatalog& catalog, LibraryItemRef* item);
    // `scoreSorvelle` of one entry against the reference (also sets "_Sorvelle").
    double scoreSorvelle(AttributeCatalog& catalog, int entry, SorvelleWeights* weights);
    const std::vector<std::string>& keywordWordsOf(std::int32_t value, const AttributeCatalog& catalog);

    const AttributeCatalog* indexed_ = nullptr;
    std::uint64_t indexedGeneration_ = ~std::uint64_t(0);

    // Per filtering.
    std::int32_t selectedNameId_[kLevels] = {};
    std::int32_t selectedLowerName_[kLevels] = {};
    // Per level: for each lower-case value number, the number of the selected value it
    // is (-1: not selected); the count of distinct selected values.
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
    enum class SearchKind { NoSearch, Letter, Tree };
    SearchKind searchKind_ = SearchKind::NoSearch;
    char letter_ = 0;
    std::vector<SearchStep> steps_;
    std::vector<std::string> terms_;
    // Per term, per lower-case value number: -1 unknown, else whether the value holds it.
    mutable std::vector<std::vector<std::int8_t>> termValueHits_;
    mutable std::vector<std::uint8_t> truth_;

    // The similarity score.
    SorvelleReference reference_;
    std::vector<std::uint8_t> hasPair_;  // per reference pair, for one entry
    std::vector<std::string> entryWords_;  // the words of one entry's name
    std::int32_t keywordsName_ = -1;  // the lower-case number of "keywords"
    // The words of each "Keywords" value, by value number, made when first needed.
    std::vector<std::vector<std::string>> keywordWords_;
    std::vector<std::uint8_t> keywordWordsMade_;

    SimpleString searchError_{"", SimpleString::zeroed};
    std::int32_t sorvelleMax_ = 0;
};
