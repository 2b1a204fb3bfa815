/*
 * Filters a browser's catalog by attribute levels and search text, and scores the surviving
 * entries against a reference item. A refilter empties the catalog's results and runs a pass; when
 * the last level stays empty, it widens one selection to "All" and runs again. A pass first sizes
 * its arrays to the catalog, compiles the search tree and turns selections and reference into the
 * catalog's numbers, then sends the entries one by one through prefix, levels, search and score.
 * The order matters, because these steps share arrays indexed by those numbers and stamps that
 * mark what the current pass has seen.
 */
#include "BrowserFilters.h"

#include "LibraryItemRef.h"
#include "SearchExpression.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <memory>
#include <strings.h>

namespace {

// The truth of a search node from its children's, `a` the first and `b` the
// second (or only) one; a text term's truth is its match, found by the caller.
bool combinedTruth(int kind, bool a, bool b)
{
    // Both callers hand in true for a child that is absent. A root or group without a child
    // therefore holds, while a Not without one gives false.
    switch (kind) {
    case SearchExpressionNode::kRoot:
    case SearchExpressionNode::kGroup:
        return b;
    case SearchExpressionNode::kNot:
        return !b;
    case SearchExpressionNode::kOpenGroup:
        return false;
    case SearchExpressionNode::kOr:
        return a || b;
    case SearchExpressionNode::kAnd:
        return a && b;
    default:
        return true;
    }
}

// The needle must already be in lower case, since just the haystack is lowered here. A null
// haystack is searched as an empty text.
bool containsNoCase(const char* haystack, const std::string& lowerNeedle)
{
    if (lowerNeedle.empty())
        return true;
    return lowered(haystack ? haystack : "").find(lowerNeedle) != std::string::npos;
}

// The first value of the attribute, its name compared without regard to case; null
// when the item has none.
const char* firstValue(const AttributeList& attributes, const char* name)
{
    for (int i = 0; i < attributes.count(); ++i)
        if (strcasecmp(attributes.nameAt(i), name) == 0)
            return attributes.valueAt(i);
    return nullptr;
}

// Compares whole words without regard to case: "The" is dropped, "Andes" stays.
bool isStopWord(const std::string& word)
{
    for (const char* stop : {"the", "and", "under", "with"})
        if (strcasecmp(word.c_str(), stop) == 0)
            return true;
    return false;
}

bool isDecimalNumber(const std::string& word)
{
    if (word.empty())
        return false;
    // One leading sign is skipped, but at least one digit must follow: "-12" is a number, "+"
    // alone and "3a" are not.
    std::size_t i = word[0] == '-' || word[0] == '+' ? 1 : 0;
    bool digits = false;
    bool point = false;
    for (; i < word.size(); ++i) {
        if (std::isdigit(static_cast<unsigned char>(word[i])))
            digits = true;
        else if (word[i] == '.' && !point)
            point = true;
        else
            return false;
    }
    return digits;
}

// The comparison is exact, case included. A word repeated in the entry counts each time: "Bass",
// "Bass" against a reference holding "Bass" gives 2.
int sharedWordCount(const std::vector<std::string>& entryWords, const std::vector<std::string>& referenceWords)
{
    int shared = 0;
    for (const std::string& word : entryWords)
        if (std::find(referenceWords.begin(), referenceWords.end(), word) != referenceWords.end())
            ++shared;
    return shared;
}

} // namespace

// Looks for the folder name with a slash on both sides, case included, so a path that merely ends
// in "/Factory" does not count. A null path gives false.
bool isCuratedPath(const char* path)
{
    return path && (std::strstr(path, "/Factory/") || std::strstr(path, "/Cobalune/"));
}

// Splits the text at the separators and keeps the words in their original case and order,
// duplicates included. "The Warm Pad, 120" leaves "Warm" and "Pad": the first piece is a stop
// word, the last a number. A null text empties the list.
void sorvelleWords(const char* text, std::vector<std::string>& words)
{
    // The strings of the list are written over, so that a list used for one item
    // after another keeps its room.
    std::size_t count = 0;
    if (text) {
        const char* start = text;
        // The loop has no end condition because the closing zero must be handled as a separator
        // too; otherwise the last word would be lost.
        for (const char* p = text;; ++p) {
            const char c = *p;
            if (c != 0 && c != ' ' && c != ',' && c != '.' && c != ';')
                continue;
            const std::size_t length = std::size_t(p - start);
            if (length > 2) {
                // The slot at `count` is a scratch place: a rejected word leaves `count` alone and
                // the next one overwrites it. In "The Warm Pad", "The" goes into slot 0 and "Warm"
                // then replaces it.
                if (count == words.size())
                    words.emplace_back();
                std::string& word = words[count];
                word.assign(start, length);
                if (!isStopWord(word) && !isDecimalNumber(word))
                    ++count;
            }
            if (c == 0)
                break;
            start = p + 1;
        }
    }
    // Cuts off a rejected word left in the last slot as well as words remaining from an earlier,
    // longer text.
    words.resize(count);
}

std::vector<std::string> sorvelleWords(const char* text)
{
    std::vector<std::string> words;
    sorvelleWords(text, words);
    return words;
}

// ---- the table ----------------------------------------------------------------------------

void CatalogFilter::reset()
{
    // With no catalog remembered, the next filtering has to index again, whatever generation its
    // catalog reports.
    indexed_ = nullptr;
    indexedGeneration_ = ~std::uint64_t(0);
    termValueHits_.clear();
    keywordWords_.clear();
    keywordWordsMade_.clear();
}

// All arrays here are indexed by the catalog's name and value numbers, so they are valid for one
// generation of one catalog. The old state is dropped first, so that cached keyword words cannot
// be read under numbers that now mean other texts.
void CatalogFilter::indexEntries(const AttributeCatalog& catalog)
{
    reset();
    indexed_ = &catalog;
    indexedGeneration_ = catalog.generation();
    for (int level = 0; level < kLevels; ++level) {
        nameSeen_[level].assign(std::size_t(catalog.names().count()), 0);
        valueSeen_[level].assign(std::size_t(catalog.values().count()), 0);
    }
    hitStamp_.assign(std::size_t(catalog.lowerValues().count()), 0);
    // Zero marks "not seen" in the stamp arrays. Both counters are raised before their first use,
    // so a fresh array matches no current stamp.
    stamp_ = 0;
    hitGeneration_ = 0;
    keywordsName_ = catalog.lowerNames().find("keywords");
    keywordWords_.assign(std::size_t(catalog.values().count()), {});
    keywordWordsMade_.assign(std::size_t(catalog.values().count()), 0);
}

// ---- levels ---------------------------------------------------------------------------------

void CatalogFilter::prepareLevels(const AttributeCatalog& catalog, const FilterSettings& settings)
{
    for (int level = 0; level < kLevels; ++level) {
        modes_[level] = settings.matchModes[level];
        const SimpleString& name = catalog.selectedName[level];
        // Two numbers are kept for the chosen name: the exact spelling decides whether an entry
        // has the attribute at all, the lower-case one gathers its values under every spelling. -1
        // stands for no chosen name.
        selectedNameId_[level] = name.isEmpty() ? -1 : catalog.names().find(name.text());
        selectedLowerName_[level] = name.isEmpty() ? -1 : catalog.lowerNames().find(lowered(name.text()));
        const StringList& selected = catalog.selectedValues[level];
        const char* first = selected.count() ? selected.textAt(0) : nullptr;
        // A level lets everything through when nothing is selected, when the first selected value
        // is "All" or when no attribute is chosen. In the Sorvelle view levels 0 to 4 do so too,
        // while a higher level keeps its selection.
        passesOutright_[level] = !first || std::strcmp(first, "All") == 0 || name.isEmpty()
                                 || (settings.sorvelleView && level <= 4);
        allQuillmont_[level] = first && std::strcmp(first, "All Quillmont") == 0;
        // Maps a lower-case value number to its place among the distinct selections. Selecting
        // "Warm", "warm" and a value unknown to the catalog gives a distinct count of 2: the
        // second spelling finds its number taken, the unknown one is counted without a place. No
        // entry can then reach 2 hits.
        std::vector<std::int32_t>& chosen = selectedValue_[level];
        chosen.assign(std::size_t(catalog.lowerValues().count()), -1);
        selectedDistinct_[level] = 0;
        // A selected value no entry carries can never be among an entry's values; in
        // "And" mode it still counts as one that must be present.
        for (int v = 0; v < selected.count(); ++v) {
            const std::int32_t id = catalog.lowerValues().find(lowered(selected.textAt(v)));
            if (id < 0) {
                ++selectedDistinct_[level];
                continue;
            }
            if (chosen[std::size_t(id)] < 0) {
                chosen[std::size_t(id)] = selectedDistinct_[level];
                ++selectedDistinct_[level];
            }
        }
    }
}

// Tests one entry at one level and, on the way, collects the names and values which that level's
// lists offer. The names are collected before the verdict, so an entry that fails this level still
// adds to its lists.
bool CatalogFilter::matchLevel(int level, int entry, int lastPassed, AttributeCatalog& catalog)
{
    // An entry that failed an earlier level must not add to the lists or count of this one; they
    // describe what remains after the levels before it.
    if (lastPassed != level - 1)
        return false;
    const AttributeCatalog::Pair* begin = catalog.pairsBegin(entry);
    const AttributeCatalog::Pair* end = catalog.pairsEnd(entry);
    std::vector<std::uint32_t>& namesSeen = nameSeen_[level];
    std::vector<std::uint32_t>& valuesSeen = valueSeen_[level];
    bool hasName = false;
    for (const AttributeCatalog::Pair* p = begin; p != end; ++p) {
        // The stamp keeps a name from being added twice in one pass. Raising `stamp_` makes all
        // marks stale at once, with no need to clear the arrays.
        if (namesSeen[std::size_t(p->name)] != stamp_) {
            namesSeen[std::size_t(p->name)] = stamp_;
            catalog.levelNames[level].addCString(catalog.names().text(p->name).c_str());
        }
        // This comparison is by exact spelling: with "Type" chosen, an entry that has just "type"
        // yields no values below.
        if (p->name == selectedNameId_[level])
            hasName = true;
    }
    // The values of the chosen attribute, its name compared without regard to case.
    int hits = 0;
    bool any = false;
    if (hasName) {
        // A new number for this entry and level, so that `hitStamp_` counts a value once even if
        // the entry carries it as both "Warm" and "warm". Without it, the duplicate could make up
        // for a missing selection in "And" mode.
        ++hitGeneration_;
        const std::int32_t wanted = selectedLowerName_[level];
        const std::vector<std::int32_t>& chosen = selectedValue_[level];
        for (const AttributeCatalog::Pair* p = begin; p != end; ++p) {
            if (catalog.lowerOfName(p->name) != wanted)
                continue;
            if (valuesSeen[std::size_t(p->value)] != stamp_) {
                valuesSeen[std::size_t(p->value)] = stamp_;
                catalog.levelValues[level].addCString(catalog.values().text(p->value).c_str());
            }
            const std::int32_t lower = catalog.lowerOfValue(p->value);
            if (chosen[std::size_t(lower)] >= 0) {
                any = true;
                if (hitStamp_[std::size_t(lower)] != hitGeneration_) {
                    hitStamp_[std::size_t(lower)] = hitGeneration_;
                    ++hits;
                }
            }
        }
    }
    bool passes;
    // Passing outright, or being curated under "All Quillmont", comes before the match mode.
    // Otherwise mode 0 asks for one selected value, mode 1 for all of them and mode 2 for none;
    // mode 2 thus also passes entries lacking the attribute. Any other mode passes nothing.
    if (passesOutright_[level] || (allQuillmont_[level] && catalog.entryCurated(entry)))
        passes = true;
    else if (modes_[level] == 0)
        passes = any;
    else if (modes_[level] == 1)
        passes = hits == selectedDistinct_[level];
    else if (modes_[level] == 2)
        passes = !any;
    else
        passes = false;
    if (passes)
        ++catalog.levelCounts[level];
    return passes;
}

bool CatalogFilter::relaxLevels(AttributeCatalog& catalog, const std::int32_t* matchModes)
{
    // Since a level sees just what passed the one before, the first empty level is where the
    // result was lost. With counts 40, 12, 0 this is level 2; once it becomes "All", the 12
    // entries pass it and the selections of levels 0 and 1 stay.
    int empty = -1;
    for (int level = 0; level < kLevels && empty < 0; ++level)
        if (catalog.levelCounts[level] < 1)
            empty = level;
    if (empty < 0)
        return false;
    // An empty "And" level ends the widening altogether; the levels before it are not tried
    // either.
    if (matchModes[empty] == 1)
        return false;
    // One level is widened per call, so that the caller can filter again before giving up more of
    // the selection. Levels already holding "All" are skipped, which is what ends the caller's
    // loop: each success leaves one fewer to widen.
    for (int level = empty; level >= 0; --level) {
        if (catalog.selectedValues[level].indexOf("All") >= 0)
            continue;
        catalog.selectedValues[level].clear();
        catalog.selectedValues[level].addCString("All");
        return true;
    }
    return false;
}

// ---- search ---------------------------------------------------------------------------------

void CatalogFilter::compileSearch(const SearchExpressionNode* root, const AttributeCatalog& catalog)
{
    steps_.clear();
    terms_.clear();
    // Post-order without recursion: a node's step follows its children's, so one pass
    // over the steps with a stack of truths evaluates the tree.
    struct Frame {
        const SearchExpressionNode* node;
        bool expanded;
    };
    std::vector<Frame> stack;
    if (root)
        stack.push_back({root, false});
    // A node is met twice: first it goes back on the stack beneath its children, then, after they
    // are done, it becomes a step. The left child is pushed last and so comes out first; an And
    // over the texts x and y gives the steps x, y, And.
    while (!stack.empty()) {
        Frame frame = stack.back();
        stack.pop_back();
        const SearchExpressionNode* node = frame.node;
        if (frame.expanded) {
            SearchStep step{node->kind, -1, node->left != nullptr, node->right != nullptr};
            if (node->kind == SearchExpressionNode::kText) {
                step.term = static_cast<std::int32_t>(terms_.size());
                terms_.push_back(lowered(node->text.text()));
            }
            steps_.push_back(step);
            continue;
        }
        stack.push_back({node, true});
        if (node->right)
            stack.push_back({node->right, false});
        if (node->left)
            stack.push_back({node->left, false});
    }
    // Rebuilt with every compile, because the term numbers belong to the current tree and the
    // value numbers to the current table.
    termValueHits_.assign(terms_.size(), std::vector<std::int8_t>(std::size_t(catalog.lowerValues().count()), -1));
}

// Looks in the entry's name first, then in its attribute values. Whether a value contains the term
// is worked out once and remembered for other entries that carry the same value. An empty term
// matches everything.
bool CatalogFilter::termMatches(int term, int entry, const AttributeCatalog& catalog) const
{
    const std::string& text = terms_[std::size_t(term)];
    if (text.empty())
        return true;
    if (std::strstr(catalog.entryLowerName(entry), text.c_str()))
        return true;
    std::vector<std::int8_t>& hits = termValueHits_[std::size_t(term)];
    for (const AttributeCatalog::Pair* p = catalog.pairsBegin(entry); p != catalog.pairsEnd(entry); ++p) {
        const std::int32_t lower = catalog.lowerOfValue(p->value);
        std::int8_t& hit = hits[std::size_t(lower)];
        if (hit < 0)
            hit = catalog.lowerValues().text(lower).find(text) != std::string::npos ? 1 : 0;
        if (hit)
            return true;
    }
    return false;
}

bool CatalogFilter::matchSearchText(int entry, const AttributeCatalog& catalog) const
{
    if (searchKind_ == SearchKind::NoSearch)
        return true;
    // A one-character search compares just the start of the name: "b" finds "Bass" but not "Sub".
    // The test for zero keeps a name without characters from matching a zero letter.
    if (searchKind_ == SearchKind::Letter)
        return catalog.entryLowerName(entry)[0] == letter_ && letter_ != 0;
    // The steps come children first; a node pops the truths of its children.
    truth_.clear();
    for (const SearchStep& step : steps_) {
        bool b = true;
        bool a = true;
        // The second child's truth was pushed last, so it has to be popped first; the other order
        // would swap the two operands.
        if (step.hasSecond) {
            b = truth_.back() != 0;
            truth_.pop_back();
        }
        if (step.hasFirst) {
            a = truth_.back() != 0;
            truth_.pop_back();
        }
        const bool value = step.kind == SearchExpressionNode::kText ? termMatches(step.term, entry, catalog)
                                                                   : combinedTruth(step.kind, a, b);
        truth_.push_back(value ? 1 : 0);
    }
    // Without steps there is no tree to fail, so the entry passes.
    return truth_.empty() || truth_.back() != 0;
}

// The uncached counterpart of `termMatches`, working on an item's own texts and needing no index.
// A null term becomes an empty one and matches every item.
bool CatalogFilter::searchTermMatches(LibraryItemRef* entry, const char* term)
{
    const std::string needle = lowered(term ? term : "");
    if (containsNoCase(entry->name.text(), needle))
        return true;
    for (int a = 0; a < entry->attributes.count(); ++a)
        if (containsNoCase(entry->attributes.valueAt(a), needle))
            return true;
    return false;
}

bool CatalogFilter::evaluateSearchTree(const SearchExpressionNode* root, LibraryItemRef* entry)
{
    // The same post-order walk as the compiled search, on the item's own texts.
    struct Frame {
        const SearchExpressionNode* node;
        bool expanded;
    };
    std::vector<Frame> stack;
    std::vector<std::uint8_t> truths;
    if (root)
        stack.push_back({root, false});
    while (!stack.empty()) {
        Frame frame = stack.back();
        stack.pop_back();
        const SearchExpressionNode* node = frame.node;
        if (!frame.expanded) {
            stack.push_back({node, true});
            if (node->right)
                stack.push_back({node->right, false});
            if (node->left)
                stack.push_back({node->left, false});
            continue;
        }
        bool b = true;
        bool a = true;
        // Popped right before left, the reverse of the order in which the children were evaluated.
        if (node->right) {
            b = truths.back() != 0;
            truths.pop_back();
        }
        if (node->left) {
            a = truths.back() != 0;
            truths.pop_back();
        }
        const bool value = node->kind == SearchExpressionNode::kText ? searchTermMatches(entry, node->text.text())
                                                                    : combinedTruth(node->kind, a, b);
        truths.push_back(value ? 1 : 0);
    }
    return truths.empty() || truths.back() != 0;
}

// ---- similarity -----------------------------------------------------------------------------

void CatalogFilter::readReference(const AttributeCatalog& catalog, LibraryItemRef* item)
{
    // Starting afresh keeps nothing of an earlier reference. Without an item, `present` stays
    // false and every score is 0.
    reference_ = SorvelleReference();
    if (!item)
        return;
    reference_.present = true;
    reference_.name = item->name.text() ? item->name.text() : "";
    const AttributeList& attributes = item->attributes;
    for (int i = 0; i < attributes.count(); ++i) {
        // A text missing from the catalog gets a negative number, which the score later skips. The
        // pair keeps its place all the same, so `pairs`, `pairNames`, `sameName` and `hasPair_`
        // share one index.
        reference_.pairs.push_back({catalog.names().find(attributes.nameAt(i)), catalog.values().find(attributes.valueAt(i))});
        reference_.pairNames.emplace_back(attributes.nameAt(i));
    }
    const std::size_t count = reference_.pairs.size();
    reference_.sameName.resize(count);
    hasPair_.assign(count, 0);
    // Each pair is also listed among its own `sameName`, so a pair that is alone under its name
    // still scores once.
    for (std::size_t i = 0; i < count; ++i)
        for (std::size_t j = 0; j < count; ++j)
            if (reference_.pairNames[i] == reference_.pairNames[j])
                reference_.sameName[i].push_back(static_cast<int>(j));
    reference_.nameWords = sorvelleWords(reference_.name.c_str());
    const char* keywords = firstValue(attributes, "Keywords");
    reference_.hasKeywords = keywords != nullptr;
    if (keywords)
        reference_.keywordWords = sorvelleWords(keywords);
}

// Splits a keyword text once per value number, however many entries share it. The separate flag is
// needed because a text without usable words gives an empty list, which looks like one not made
// yet. The returned reference holds until the next indexing.
const std::vector<std::string>& CatalogFilter::keywordWordsOf(std::int32_t value, const AttributeCatalog& catalog)
{
    if (!keywordWordsMade_[std::size_t(value)]) {
        keywordWordsMade_[std::size_t(value)] = 1;
        keywordWords_[std::size_t(value)] = sorvelleWords(catalog.values().text(value).c_str());
    }
    return keywordWords_[std::size_t(value)];
}

// Adds up shared attribute pairs, shared name words, a point for an identical name and shared
// keywords; without weights each factor is 1. The catalog receives the score as a whole number,
// the caller the full one.
double CatalogFilter::scoreSorvelle(AttributeCatalog& catalog, int entry, SorvelleWeights* weights)
{
    if (!reference_.present)
        return 0;
    double score = 0;
    const AttributeCatalog::Pair* begin = catalog.pairsBegin(entry);
    const AttributeCatalog::Pair* end = catalog.pairsEnd(entry);
    // Which reference pairs the entry has (names and values compared exactly).
    const std::size_t counted = reference_.pairs.size();
    std::vector<std::uint8_t>& has = hasPair_;
    for (std::size_t i = 0; i < counted; ++i) {
        const AttributeCatalog::Pair wanted = reference_.pairs[i];
        has[i] = 0;
        if (wanted.name < 0 || wanted.value < 0)
            continue;
        for (const AttributeCatalog::Pair* p = begin; p != end && !has[i]; ++p)
            has[i] = p->name == wanted.name && p->value == wanted.value ? 1 : 0;
    }
    // The weight of each name is asked once per entry.
    std::int32_t askedNames[64];
    double askedWeights[64];
    int asked = 0;
    for (std::size_t i = 0; i < counted; ++i) {
        if (!has[i])
            continue;
        double weight = 1.0;
        if (weights) {
            const std::int32_t name = reference_.pairs[i].name;
            int found = -1;
            for (int k = 0; k < asked && found < 0; ++k)
                if (askedNames[k] == name)
                    found = k;
            if (found >= 0) {
                weight = askedWeights[found];
            } else {
                weight = weights->attributeWeight(reference_.pairNames[i].c_str());
                if (asked < 64) {
                    askedNames[asked] = name;
                    askedWeights[asked] = weight;
                    ++asked;
                }
            }
        }
        // Matches under one name reinforce each other: n shared pairs add n times n weights. If
        // the reference has two values of one attribute, an entry with both gets 4 times the
        // weight, an entry with one gets it once.
        for (int j : reference_.sameName[i])
            if (has[std::size_t(j)])
                score += weight;
    }
    const char* name = catalog.entryName(entry);
    std::vector<std::string>& entryWords = entryWords_;
    sorvelleWords(name, entryWords);
    const double nameWeight = weights ? weights->nameWordWeight(entryWords) : 1.0;
    score += nameWeight * sharedWordCount(entryWords, reference_.nameWords);
    // Exact comparison, so a difference in case forfeits the extra point.
    if (reference_.name == name)
        score += 1;
    if (reference_.hasKeywords && keywordsName_ >= 0) {
        for (const AttributeCatalog::Pair* p = begin; p != end; ++p) {
            if (catalog.lowerOfName(p->name) != keywordsName_)
                continue;
            const std::vector<std::string>& entryKeys = keywordWordsOf(p->value, catalog);
            const double keywordWeight = weights ? weights->keywordWeight(entryKeys) : 1.0;
            score += keywordWeight * sharedWordCount(entryKeys, reference_.keywordWords);
            // Just the first "Keywords" value of the entry counts, as with the reference.
            break;
        }
    }
    // The fraction is cut off, not rounded: 2.75 is stored as 2. A score of 0 or less is not
    // written to the catalog.
    if (score > 0)
        catalog.setSorvelleScore(entry, static_cast<std::int32_t>(score));
    return score;
}

// ---- the pass -------------------------------------------------------------------------------

void CatalogFilter::filterEntries(AttributeCatalog& catalog, const FilterSettings& settings)
{
    // Must come before everything that uses the number-indexed arrays, which otherwise could be
    // too short for the table or hold marks for other texts.
    if (indexed_ != &catalog || indexedGeneration_ != catalog.generation())
        indexEntries(catalog);
    // A new tree for every filtering; the catalog owns it.
    delete catalog.searchTree;
    auto* root = new SearchExpressionNode(SearchExpressionNode::kRoot);
    catalog.searchTree = root;
    sorvelleMax_ = 0;
    searchError_.assign("");
    const std::string& raw = settings.searchText;
    if (raw != "Search") {
        std::string text = raw;
        // Quote characters become blanks before parsing, so the parser sees none from the search
        // field.
        std::replace(text.begin(), text.end(), '\'', ' ');
        std::replace(text.begin(), text.end(), '"', ' ');
        parseSearchExpression(root, text.c_str(), searchError_);
    }
    compileSearch(root, catalog);
    // This choice goes by the text as typed and decides whether the compiled steps are used at
    // all: with no search or a single character they are left aside.
    if (raw.empty() || strcasecmp(raw.c_str(), "Search") == 0) {
        searchKind_ = SearchKind::NoSearch;
    } else if (raw.size() == 1) {
        searchKind_ = SearchKind::Letter;
        letter_ = static_cast<char>(std::tolower(static_cast<unsigned char>(raw[0])));
    } else {
        searchKind_ = SearchKind::Tree;
    }

    prepareLevels(catalog, settings);
    // Raised after indexing, which sets it to 0, and before the first level test, so that marks
    // from the previous pass no longer count.
    ++stamp_;
    readReference(catalog, settings.sorvelleView ? settings.reference : nullptr);
    std::string prefix = settings.namePrefix;
    for (char& c : prefix)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const int count = catalog.entryCount();
    for (int entry = 0; entry < count; ++entry) {
        // Entries outside the prefix are dropped before the levels and so appear in no level list
        // or count.
        if (!prefix.empty() && std::strncmp(catalog.entryLowerName(entry), prefix.c_str(), prefix.size()) != 0)
            continue;
        // Starting at -1 lets level 0 run. An entry passing levels 0 and 1 but failing 2 keeps
        // `last` at 1, so level 3, which wants 2, rejects it, and so do the later ones. Reaching
        // the last level thus means having passed all of them.
        int last = -1;
        for (int level = 0; level < kLevels; ++level)
            if (matchLevel(level, entry, last, catalog))
                last = level;
        // The search comes after the levels, so the level counts include entries that the search
        // text then rejects.
        if (last != kLevels - 1 || !matchSearchText(entry, catalog))
            continue;
        catalog.passed.push_back(entry);
        if (settings.sorvelleView) {
            const double score = scoreSorvelle(catalog, entry, settings.weights);
            sorvelleMax_ = std::max(sorvelleMax_, static_cast<std::int32_t>(score));
        }
    }
}

void CatalogFilter::refilter(AttributeCatalog& catalog, const FilterSettings& settings)
{
    for (;;) {
        catalog.passed.clear();
        for (int level = 0; level < kLevels; ++level) {
            catalog.levelNames[level].clear();
            catalog.levelValues[level].clear();
            catalog.levelCounts[level] = 0;
        }
        filterEntries(catalog, settings);
        // This count is taken before the search text is applied. A search that finds nothing
        // therefore does not widen the levels; an empty last level does.
        if (catalog.levelCounts[kLevels - 1] > 0)
            return;
        // A widened selection is changed in the catalog itself, where the next pass reads it again
        // through `prepareLevels`.
        if (!relaxLevels(catalog, settings.matchModes))
            return;
    }
}
