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

std::string lowered(std::string_view text)
{
    std::string out(text);
    for (char& c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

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

int sharedWordCount(const std::vector<std::string>& entryWords, const std::vector<std::string>& referenceWords)
{
    int shared = 0;
    for (const std::string& word : entryWords)
        if (std::find(referenceWords.begin(), referenceWords.end(), word) != referenceWords.end())
            ++shared;
    return shared;
}

} // namespace

bool isCuratedPath(const char* path)
{
    return path && (std::strstr(path, "/Factory/") || std::strstr(path, "/Cobalune/"));
}

std::vector<std::string> sorvelleWords(const char* text)
{
    std::vector<std::string> words;
    if (!text)
        return words;
    std::string word;
    for (const char* p = text;; ++p) {
        const char c = *p;
        if (c == 0 || c == ' ' || c == ',' || c == '.' || c == ';') {
            if (word.size() > 2 && !isStopWord(word) && !isDecimalNumber(word))
                words.push_back(word);
            word.clear();
            if (c == 0)
                break;
        } else {
            word.push_back(c);
        }
    }
    return words;
}

// ---- interning ------------------------------------------------------------------------------

std::int32_t CatalogFilter::Dictionary::intern(std::string_view text)
{
    auto found = ids.find(std::string(text));
    if (found != ids.end())
        return found->second;
    const std::int32_t id = static_cast<std::int32_t>(texts.size());
    texts.emplace_back(text);
    ids.emplace(texts.back(), id);
    return id;
}

std::int32_t CatalogFilter::Dictionary::find(std::string_view text) const
{
    auto found = ids.find(std::string(text));
    return found == ids.end() ? -1 : found->second;
}

void CatalogFilter::reset()
{
    names_ = Dictionary();
    values_ = Dictionary();
    lowerNames_ = Dictionary();
    lowerValues_ = Dictionary();
    nameLower_.clear();
    valueLower_.clear();
    pairs_.clear();
    entryStart_.clear();
    entryNames_.clear();
    curated_.clear();
    passedIndices_.clear();
    termValueHits_.clear();
}

void CatalogFilter::indexEntries(const AttributeCatalog& catalog)
{
    reset();
    const int count = catalog.entryCount();
    entryStart_.reserve(static_cast<std::size_t>(count) + 1);
    entryNames_.reserve(static_cast<std::size_t>(count));
    curated_.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        LibraryItemRef* item = catalog.entryAt(i);
        if (!item)
            break;
        entryStart_.push_back(static_cast<std::int32_t>(pairs_.size()));
        entryNames_.push_back(lowered(item->name.text()));
        curated_.push_back(isCuratedPath(item->path.text()) ? 1 : 0);
        const AttributeList& attributes = item->attributes;
        for (int a = 0; a < attributes.count(); ++a) {
            const std::int32_t name = names_.intern(attributes.nameAt(a));
            const std::int32_t value = values_.intern(attributes.valueAt(a));
            if (static_cast<std::size_t>(name) == nameLower_.size())
                nameLower_.push_back(lowerNames_.intern(lowered(names_.texts[std::size_t(name)])));
            if (static_cast<std::size_t>(value) == valueLower_.size())
                valueLower_.push_back(lowerValues_.intern(lowered(values_.texts[std::size_t(value)])));
            pairs_.push_back({name, value});
        }
    }
    entryStart_.push_back(static_cast<std::int32_t>(pairs_.size()));
    for (int level = 0; level < kLevels; ++level) {
        nameSeen_[level].assign(names_.texts.size(), 0);
        valueSeen_[level].assign(values_.texts.size(), 0);
    }
    hitStamp_.assign(lowerValues_.texts.size(), 0);
    stamp_ = 0;
    hitGeneration_ = 0;
}

// ---- levels ---------------------------------------------------------------------------------

void CatalogFilter::prepareLevels(const AttributeCatalog& catalog, const FilterSettings& settings)
{
    for (int level = 0; level < kLevels; ++level) {
        modes_[level] = settings.matchModes[level];
        const SimpleString& name = catalog.selectedName[level];
        selectedNameId_[level] = name.isEmpty() ? -1 : names_.find(name.text());
        selectedLowerName_[level] = name.isEmpty() ? -1 : lowerNames_.find(lowered(name.text()));
        const StringList& selected = catalog.selectedValues[level];
        const char* first = selected.count() ? selected.textAt(0) : nullptr;
        passesOutright_[level] = !first || std::strcmp(first, "All") == 0 || name.isEmpty()
                                 || (settings.sorvelleView && level <= 4);
        allQuillmont_[level] = first && std::strcmp(first, "All Quillmont") == 0;
        selectedValue_[level].assign(lowerValues_.texts.size(), -1);
        selectedDistinct_[level] = 0;
        // A selected value no entry carries can never be among an entry's values; in
        // "And" mode it still counts as one that must be present.
        for (int v = 0; v < selected.count(); ++v) {
            const std::int32_t id = lowerValues_.find(lowered(selected.textAt(v)));
            if (id < 0) {
                ++selectedDistinct_[level];
                continue;
            }
            if (selectedValue_[level][std::size_t(id)] < 0) {
                selectedValue_[level][std::size_t(id)] = selectedDistinct_[level];
                ++selectedDistinct_[level];
            }
        }
    }
}

bool CatalogFilter::matchLevel(int level, int entry, int lastPassed, AttributeCatalog& catalog)
{
    if (lastPassed != level - 1)
        return false;
    const Pair* begin = pairs_.data() + entryStart_[std::size_t(entry)];
    const Pair* end = pairs_.data() + entryStart_[std::size_t(entry) + 1];
    std::vector<std::uint32_t>& namesSeen = nameSeen_[level];
    std::vector<std::uint32_t>& valuesSeen = valueSeen_[level];
    bool hasName = false;
    for (const Pair* p = begin; p != end; ++p) {
        if (namesSeen[std::size_t(p->name)] != stamp_) {
            namesSeen[std::size_t(p->name)] = stamp_;
            catalog.levelNames[level].addCString(names_.texts[std::size_t(p->name)].c_str());
        }
        if (p->name == selectedNameId_[level])
            hasName = true;
    }
    // The values of the chosen attribute, its name compared without regard to case.
    int hits = 0;
    bool any = false;
    if (hasName) {
        ++hitGeneration_;
        const std::int32_t wanted = selectedLowerName_[level];
        for (const Pair* p = begin; p != end; ++p) {
            if (nameLower_[std::size_t(p->name)] != wanted)
                continue;
            if (valuesSeen[std::size_t(p->value)] != stamp_) {
                valuesSeen[std::size_t(p->value)] = stamp_;
                catalog.levelValues[level].addCString(values_.texts[std::size_t(p->value)].c_str());
            }
            const std::int32_t lower = valueLower_[std::size_t(p->value)];
            if (selectedValue_[level][std::size_t(lower)] >= 0) {
                any = true;
                if (hitStamp_[std::size_t(lower)] != hitGeneration_) {
                    hitStamp_[std::size_t(lower)] = hitGeneration_;
                    ++hits;
                }
            }
        }
    }
    bool passes;
    if (passesOutright_[level] || (allQuillmont_[level] && curated_[std::size_t(entry)]))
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
    int empty = -1;
    for (int level = 0; level < kLevels && empty < 0; ++level)
        if (catalog.levelCounts[level] < 1)
            empty = level;
    if (empty < 0)
        return false;
    if (matchModes[empty] == 1)
        return false;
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

void CatalogFilter::compileSearch(const SearchExpressionNode* root)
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
    termValueHits_.assign(terms_.size(), std::vector<std::int8_t>(lowerValues_.texts.size(), -1));
}

bool CatalogFilter::termMatches(int term, int entry) const
{
    const std::string& text = terms_[std::size_t(term)];
    if (text.empty())
        return true;
    if (entryNames_[std::size_t(entry)].find(text) != std::string::npos)
        return true;
    std::vector<std::int8_t>& hits = termValueHits_[std::size_t(term)];
    const Pair* begin = pairs_.data() + entryStart_[std::size_t(entry)];
    const Pair* end = pairs_.data() + entryStart_[std::size_t(entry) + 1];
    for (const Pair* p = begin; p != end; ++p) {
        const std::int32_t lower = valueLower_[std::size_t(p->value)];
        std::int8_t& hit = hits[std::size_t(lower)];
        if (hit < 0)
            hit = lowerValues_.texts[std::size_t(lower)].find(text) != std::string::npos ? 1 : 0;
        if (hit)
            return true;
    }
    return false;
}

bool CatalogFilter::matchSearchText(int entry) const
{
    if (searchKind_ == SearchKind::None)
        return true;
    if (searchKind_ == SearchKind::Letter) {
        const std::string& name = entryNames_[std::size_t(entry)];
        return !name.empty() && name[0] == letter_;
    }
    // The steps come children first; a node pops the truths of its children.
    truth_.clear();
    for (const SearchStep& step : steps_) {
        bool b = true;
        bool a = true;
        if (step.hasSecond) {
            b = truth_.back() != 0;
            truth_.pop_back();
        }
        if (step.hasFirst) {
            a = truth_.back() != 0;
            truth_.pop_back();
        }
        bool value;
        switch (step.kind) {
        case SearchExpressionNode::kRoot:
        case SearchExpressionNode::kGroup:
            value = b;
            break;
        case SearchExpressionNode::kNot:
            value = !b;
            break;
        case SearchExpressionNode::kOpenGroup:
            value = false;
            break;
        case SearchExpressionNode::kOr:
            value = a || b;
            break;
        case SearchExpressionNode::kAnd:
            value = a && b;
            break;
        case SearchExpressionNode::kText:
            value = termMatches(step.term, entry);
            break;
        default:
            value = true;
            break;
        }
        truth_.push_back(value ? 1 : 0);
    }
    return truth_.empty() || truth_.back() != 0;
}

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
        if (node->right) {
            b = truths.back() != 0;
            truths.pop_back();
        }
        if (node->left) {
            a = truths.back() != 0;
            truths.pop_back();
        }
        bool value = true;
        switch (node->kind) {
        case SearchExpressionNode::kRoot:
        case SearchExpressionNode::kGroup:
            value = b;
            break;
        case SearchExpressionNode::kNot:
            value = !b;
            break;
        case SearchExpressionNode::kOpenGroup:
            value = false;
            break;
        case SearchExpressionNode::kOr:
            value = a || b;
            break;
        case SearchExpressionNode::kAnd:
            value = a && b;
            break;
        case SearchExpressionNode::kText:
            value = searchTermMatches(entry, node->text.text());
            break;
        default:
            break;
        }
        truths.push_back(value ? 1 : 0);
    }
    return truths.empty() || truths.back() != 0;
}

// ---- similarity -----------------------------------------------------------------------------

CatalogFilter::SorvelleReference::SorvelleReference(LibraryItemRef* reference)
    : item(reference)
{
    if (!reference)
        return;
    const AttributeList& attributes = reference->attributes;
    for (int i = 0; i < attributes.count(); ++i)
        pairs.emplace_back(attributes.nameAt(i), attributes.valueAt(i));
    sameName.resize(pairs.size());
    for (std::size_t i = 0; i < pairs.size(); ++i)
        for (std::size_t j = 0; j < pairs.size(); ++j)
            if (pairs[i].first == pairs[j].first)
                sameName[i].push_back(static_cast<int>(j));
    nameWords = sorvelleWords(reference->name.text());
    const char* keywords = firstValue(reference->attributes, "Keywords");
    hasKeywords = keywords != nullptr;
    if (keywords)
        keywordWords = sorvelleWords(keywords);
}

double CatalogFilter::scoreSorvelle(LibraryItemRef* entry, LibraryItemRef* reference, SorvelleWeights* weights)
{
    return scoreSorvelle(entry, SorvelleReference(reference), weights);
}

double CatalogFilter::scoreSorvelle(LibraryItemRef* entry, const SorvelleReference& reference,
                                    SorvelleWeights* weights)
{
    if (!entry || !reference.item)
        return 0;
    double score = 0;
    const AttributeList& own = entry->attributes;
    // The entry's texts read once; then which reference pairs the entry has.
    constexpr int kMostPairs = 256;
    const int ownCount = std::min(own.count(), kMostPairs);
    const char* ownNames[kMostPairs];
    const char* ownValues[kMostPairs];
    for (int k = 0; k < ownCount; ++k) {
        ownNames[k] = own.nameAt(k);
        ownValues[k] = own.valueAt(k);
    }
    const std::size_t refCount = reference.pairs.size();
    std::vector<std::uint8_t> has(refCount, 0);
    for (std::size_t i = 0; i < refCount; ++i) {
        const char* name = reference.pairs[i].first.c_str();
        const char* value = reference.pairs[i].second.c_str();
        for (int k = 0; k < ownCount && !has[i]; ++k)
            has[i] = std::strcmp(ownNames[k], name) == 0 && std::strcmp(ownValues[k], value) == 0;
    }
    // The weight of each name is asked once.
    const char* askedNames[64];
    double askedWeights[64];
    int asked = 0;
    for (std::size_t i = 0; i < refCount; ++i) {
        if (!has[i])
            continue;
        const char* name = reference.pairs[i].first.c_str();
        double weight = 1.0;
        if (weights) {
            int found = -1;
            for (int k = 0; k < asked && found < 0; ++k)
                if (std::strcmp(askedNames[k], name) == 0)
                    found = k;
            if (found >= 0) {
                weight = askedWeights[found];
            } else {
                weight = weights->attributeWeight(name);
                if (asked < 64) {
                    askedNames[asked] = name;
                    askedWeights[asked] = weight;
                    ++asked;
                }
            }
        }
        for (int j : reference.sameName[i])
            if (has[std::size_t(j)])
                score += weight;
    }
    const std::vector<std::string> entryWords = sorvelleWords(entry->name.text());
    const double nameWeight = weights ? weights->nameWordWeight(entryWords) : 1.0;
    score += nameWeight * sharedWordCount(entryWords, reference.nameWords);
    if (std::strcmp(entry->name.text(), reference.item->name.text()) == 0)
        score += 1;
    const char* entryKeywords = firstValue(own, "Keywords");
    if (entryKeywords && reference.hasKeywords) {
        const std::vector<std::string> entryKeys = sorvelleWords(entryKeywords);
        const double keywordWeight = weights ? weights->keywordWeight(entryKeys) : 1.0;
        score += keywordWeight * sharedWordCount(entryKeys, reference.keywordWords);
    }
    if (score > 0) {
        char text[32];
        std::snprintf(text, sizeof text, "%d", static_cast<int>(score));
        // Most entries keep their score from one filtering to the next.
        const char* old = firstValue(own, "_Sorvelle");
        if (!old || std::strcmp(old, text) != 0)
            entry->attributes.setAttribute("_Sorvelle", text, false);
    }
    return score;
}

// ---- the pass -------------------------------------------------------------------------------

void CatalogFilter::filterEntries(AttributeCatalog& catalog, const FilterSettings& settings)
{
    if (indexedCount() != catalog.entryCount())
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
        std::replace(text.begin(), text.end(), '\'', ' ');
        std::replace(text.begin(), text.end(), '"', ' ');
        parseSearchExpression(root, text.c_str(), searchError_);
    }
    compileSearch(root);
    if (raw.empty() || strcasecmp(raw.c_str(), "Search") == 0) {
        searchKind_ = SearchKind::None;
    } else if (raw.size() == 1) {
        searchKind_ = SearchKind::Letter;
        letter_ = static_cast<char>(std::tolower(static_cast<unsigned char>(raw[0])));
    } else {
        searchKind_ = SearchKind::Tree;
    }

    prepareLevels(catalog, settings);
    ++stamp_;
    passedIndices_.clear();
    const SorvelleReference reference(settings.sorvelleView ? settings.reference : nullptr);
    const int count = indexedCount();
    for (int entry = 0; entry < count; ++entry) {
        int last = -1;
        for (int level = 0; level < kLevels; ++level)
            if (matchLevel(level, entry, last, catalog))
                last = level;
        if (last != kLevels - 1 || !matchSearchText(entry))
            continue;
        LibraryItemRef* item = catalog.entryAt(entry);
        catalog.passed.addPointer(item);
        passedIndices_.push_back(entry);
        if (settings.sorvelleView) {
            const double score = scoreSorvelle(item, reference, settings.weights);
            sorvelleMax_ = std::max(sorvelleMax_, static_cast<std::int32_t>(score));
        }
    }
}

void CatalogFilter::refilter(AttributeCatalog& catalog, const FilterSettings& settings)
{
    // Every entry may pass: the list doubles its room instead of copying itself
    // again every few dozen entries.
    catalog.passed.setGrowBy(1024);
    catalog.passed.setGrowFactor(2);
    for (;;) {
        catalog.passed.clear();
        for (int level = 0; level < kLevels; ++level) {
            catalog.levelNames[level].clear();
            catalog.levelValues[level].clear();
            catalog.levelCounts[level] = 0;
        }
        filterEntries(catalog, settings);
        if (catalog.levelCounts[kLevels - 1] > 0)
            return;
        if (!relaxLevels(catalog, settings.matchModes))
            return;
    }
}
