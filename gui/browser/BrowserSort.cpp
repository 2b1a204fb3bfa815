/*
 * Reduces library items to small sort keys, puts those keys in order, and supplies the menu
 * entries and bar values that go with the orders. A caller fills keys with readSortKey, either
 * from an item object or from a catalog entry with the table sortKeyRoles makes, then picks a
 * comparator by sort mode and passes both to sortKeys or sortKeyOrder. The keys point at texts
 * they do not own, so those texts must outlive the sort. Shuffles and random tie-breaks draw from
 * one replaceable source.
 */
#include "BrowserSort.h"

#include "AttributeCatalog.h"
#include "BrowserFilters.h"
#include "LibraryItemRef.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <random>
#include <strings.h>

BrowserPane* sortingBrowser = nullptr;

namespace {

// Names and modes are parallel arrays: entry 2 of the long menu, "Marked", selects mode 9. A new
// entry needs both arrays changed, and the counts 7 and 5 in the functions below.
const char* const kLongMenu[] = {"Featured", "Ratings", "Marked", "A-Z", "Z-A", "Recent User", "MIDI Learned"};
const std::int32_t kLongModes[] = {0, 4, 9, 1, 2, 6, 10};
const char* const kShortMenu[] = {"Featured", "Ratings", "A-Z", "Z-A", "MIDI Learned"};
const std::int32_t kShortModes[] = {0, 4, 1, 2, 10};

// Built at the first call, so it is ready even while other statics are being initialised. It stays
// empty until setBrowserRandomSource fills it.
BrowserRandomSource& randomSource()
{
    static BrowserRandomSource source;
    return source;
}

// Seeded once, at the first draw that finds no source set.
std::mt19937& defaultGenerator()
{
    static std::mt19937 generator{std::random_device{}()};
    return generator;
}

// Keeps fractions significant: a difference of 0.5 gives 1, where a cast to int would give 0 and
// call the two values equal.
int sign(double v)
{
    return v < 0 ? -1 : (v > 0 ? 1 : 0);
}

// "Before" or "after" with equal chance.
int randomAnswer()
{
    return (browserRandom() & 1u) ? 1 : -1;
}

// Fisher-Yates from the back: with 5 entries i runs 5, 4, 3, 2, and position i - 1 swaps with one
// of the positions 0 to i - 1, possibly itself.
void shuffle(std::vector<std::uint32_t>& order)
{
    for (std::size_t i = order.size(); i > 1; --i) {
        const std::size_t j = browserRandom() % i;
        std::swap(order[i - 1], order[j]);
    }
}

// The position is the sort mode, so entries must not be reordered. Mode 7 sorts by name like mode
// 1, and compareCuratedFeatured has no mode: a caller has to name it directly.
const BrowserComparator kTable[kSortModeCount] = {
    compareFeaturedOrder, compareNameAZ, compareNameZA,   compareRandom, compareRating, compareSorvelle,
    compareRecent,        compareNameAZ, compareFeaturedCategory, compareMarked, compareLearned,
};

} // namespace

// An empty function brings the default generator back.
void setBrowserRandomSource(BrowserRandomSource source)
{
    randomSource() = std::move(source);
}

std::uint32_t browserRandom()
{
    if (randomSource())
        return randomSource()();
    return static_cast<std::uint32_t>(defaultGenerator()());
}

// The first attribute of each kind wins. Fields whose attribute is missing are not reset, so the
// key should come in freshly made.
void readSortKey(LibraryItemRef* item, SortKey& key)
{
    key.item = item;
    key.name = item->name.text() ? item->name.text() : "";
    key.curated = isCuratedPath(item->path.text());
    const AttributeList& attributes = item->attributes;
    bool rated = false, scored = false, featured = false, category = false, marked = false;
    for (int i = 0; i < attributes.count(); ++i) {
        const char* name = attributes.nameAt(i);
        // Only names beginning with one of these letters are read.
        switch (name[0]) {
        // An attribute whose name begins with another letter needs its letter added here, or the
        // comparisons below never see it.
        case 'F': case 'f': case 'R': case 'r': case '_': case 'C': case 'c': case '2':
            break;
        default:
            continue;
        }
        const char* value = attributes.valueAt(i);
        // An empty value still uses up the first place: hasFeatured stays false and a later
        // "Featured Order" is ignored.
        if (!featured && strcasecmp(name, "Featured Order") == 0) {
            featured = true;
            key.hasFeatured = value[0] != 0;
            key.featured = std::atof(value);
        } else if (!rated && strcasecmp(name, "Rtng") == 0) {
            rated = true;
            key.rating = value;
        } else if (!scored && strcasecmp(name, "_Sorvelle") == 0) {
            scored = true;
            key.hasSorvelle = true;
            key.sorvelle = std::atoi(value);
        } else if (!category && strcasecmp(name, "Category") == 0) {
            category = true;
            key.category = value;
        } else if (!marked && strcasecmp(name, "2ndary") == 0 && value[0]) {
            // Set only for a value that is not empty, so an empty first entry does not hide a
            // filled later one.
            marked = true;
            key.marked = true;
        }
    }
}

namespace {

enum SortRole : std::uint8_t { kNoRole, kFeaturedRole, kRatingRole, kSorvelleRole, kCategoryRole, kMarkRole };

} // namespace

// Compares each distinct name once, so that reading an entry tests small numbers instead of texts.
// The result is indexed by name number and fits only this catalog with the names it has now; it
// must be made again once names are added.
std::vector<std::uint8_t> sortKeyRoles(const AttributeCatalog& catalog)
{
    std::vector<std::uint8_t> roles(std::size_t(catalog.names().count()), kNoRole);
    for (std::int32_t n = 0; n < catalog.names().count(); ++n) {
        const char* name = catalog.names().text(n).c_str();
        if (strcasecmp(name, "Featured Order") == 0)
            roles[std::size_t(n)] = kFeaturedRole;
        else if (strcasecmp(name, "Rtng") == 0)
            roles[std::size_t(n)] = kRatingRole;
        else if (strcasecmp(name, "_Sorvelle") == 0)
            roles[std::size_t(n)] = kSorvelleRole;
        else if (strcasecmp(name, "Category") == 0)
            roles[std::size_t(n)] = kCategoryRole;
        else if (strcasecmp(name, "2ndary") == 0)
            roles[std::size_t(n)] = kMarkRole;
    }
    return roles;
}

// Follows the same first-one-wins rules as the item version, so both give the same order; a change
// to one belongs in the other. The key is tied back to its entry by position, as there is no item
// object.
void readSortKey(const AttributeCatalog& catalog, int entry, const std::vector<std::uint8_t>& roles, SortKey& key)
{
    key.item = nullptr;
    key.position = entry;
    key.name = catalog.entryName(entry);
    key.curated = catalog.entryCurated(entry);
    bool rated = false, scored = false, featured = false, category = false, marked = false;
    for (const AttributeCatalog::Pair* p = catalog.pairsBegin(entry); p != catalog.pairsEnd(entry); ++p) {
        const std::uint8_t role = roles[std::size_t(p->name)];
        if (role == kNoRole)
            continue;
        const char* value = catalog.values().text(p->value).c_str();
        if (role == kFeaturedRole && !featured) {
            featured = true;
            key.hasFeatured = value[0] != 0;
            key.featured = std::atof(value);
        } else if (role == kRatingRole && !rated) {
            rated = true;
            key.rating = value;
        } else if (role == kSorvelleRole && !scored) {
            scored = true;
            key.hasSorvelle = true;
            key.sorvelle = std::atoi(value);
        } else if (role == kCategoryRole && !category) {
            category = true;
            key.category = value;
        } else if (role == kMarkRole && !marked && value[0]) {
            marked = true;
            key.marked = true;
        }
    }
    // A score the similarity view gave replaces one the item was read with.
    if (catalog.sorvelleScore(entry) >= 0) {
        // A score of 0 counts as given and replaces the item's own; a negative one means none was
        // given.
        key.hasSorvelle = true;
        key.sorvelle = catalog.sorvelleScore(entry);
    }
}

// Case is ignored, so "Pad" and "pad" are equal and the stable sort leaves them in their incoming
// order.
int compareNameAZ(const SortKey& a, const SortKey& b)
{
    return strcasecmp(a.name, b.name);
}

int compareNameZA(const SortKey& a, const SortKey& b)
{
    return strcasecmp(b.name, a.name);
}

// Larger values first: with 5 against 3, sign(3 - 5) is -1 and a comes first. An absent value
// counts as 0.
int compareFeaturedOrder(const SortKey& a, const SortKey& b)
{
    if (a.featured != b.featured)
        return sign(b.featured - a.featured);
    return compareNameAZ(a, b);
}

int compareRandom(const SortKey&, const SortKey&)
{
    return randomAnswer();
}

// Ratings are compared as text with the sides swapped, which puts the larger text first and the
// unrated "" last.
int compareRating(const SortKey& a, const SortKey& b)
{
    const int byRating = std::strcmp(b.rating, a.rating);
    return byRating != 0 ? byRating : compareNameAZ(a, b);
}

// Random answers to ties make this no consistent ordering, so sortKeyOrder recognises the function
// by its address and sorts by the scores itself.
int compareSorvelle(const SortKey& a, const SortKey& b)
{
    const std::int32_t scoreA = a.hasSorvelle ? a.sorvelle : 0;
    if (b.hasSorvelle) {
        if (scoreA == b.sorvelle)
            return randomAnswer();
        return b.sorvelle > scoreA ? 1 : -1;
    }
    if (scoreA != 0)
        return scoreA > 0 ? -1 : 1;
    return randomAnswer();
}

// Newest first; an unknown time of 0 falls behind every later one.
int compareRecent(const SortKey& a, const SortKey& b)
{
    return a.modified == b.modified ? 0 : (a.modified > b.modified ? -1 : 1);
}

// Featured items first, grouped by category, and within a category by larger value.
int compareFeaturedCategory(const SortKey& a, const SortKey& b)
{
    if (a.hasFeatured != b.hasFeatured)
        return a.hasFeatured ? -1 : 1;
    if (!a.hasFeatured)
        return 0;
    const int byCategory = std::strcmp(a.category, b.category);
    if (byCategory != 0)
        return byCategory;
    if (a.featured != b.featured)
        return sign(b.featured - a.featured);
    // The sort asks only whether the answer is below 0, so 1 in both directions acts as equal and
    // keeps the incoming order.
    return 1;
}

int compareMarked(const SortKey& a, const SortKey& b)
{
    if (a.marked != b.marked)
        return a.marked ? -1 : 1;
    return compareNameAZ(a, b);
}

// Learned items first, by status and then number, the rest by name. The caller must have filled
// the learn fields, which readSortKey leaves alone.
int compareLearned(const SortKey& a, const SortKey& b)
{
    if (!sortingBrowser)
        return 0;
    if (a.learned != b.learned)
        return a.learned ? -1 : 1;
    if (!a.learned)
        return compareNameAZ(a, b);
    if (a.learnStatus != b.learnStatus)
        return a.learnStatus < b.learnStatus ? -1 : 1;
    if (a.learnNumber != b.learnNumber)
        return a.learnNumber < b.learnNumber ? -1 : 1;
    return 0;
}

// Only curated items count with their value: a curated 3 goes before an uncurated 9, which is
// taken as 0.
int compareCuratedFeatured(const SortKey& a, const SortKey& b)
{
    const bool countsA = a.curated;
    const bool countsB = b.curated;
    if (!countsA && !countsB)
        return compareNameAZ(a, b);
    const double valueA = countsA ? a.featured : 0;
    const double valueB = countsB ? b.featured : 0;
    if (valueA != valueB)
        return sign(valueB - valueA);
    return compareNameAZ(a, b);
}

BrowserComparator comparatorForSortMode(std::int32_t sortMode)
{
    if (sortMode < 0 || sortMode >= kSortModeCount)
        return compareNameAZ;
    return kTable[sortMode];
}

const char* const* sortMenuEntries(bool longMenu, int* count)
{
    if (count)
        *count = longMenu ? 7 : 5;
    return longMenu ? kLongMenu : kShortMenu;
}

std::int32_t sortModeOfMenuEntry(std::int32_t entry, bool longMenu)
{
    const int count = longMenu ? 7 : 5;
    if (entry < 0 || entry >= count)
        return -1;
    return longMenu ? kLongModes[entry] : kShortModes[entry];
}

// The inverse of sortModeOfMenuEntry: mode 9 is entry 2 of the long menu and -1 in the short one.
std::int32_t menuEntryOfSortMode(std::int32_t sortMode, bool longMenu)
{
    const int count = longMenu ? 7 : 5;
    const std::int32_t* modes = longMenu ? kLongModes : kShortModes;
    for (int i = 0; i < count; ++i)
        if (modes[i] == sortMode)
            return i;
    return -1;
}

void sortKeyOrder(const std::vector<SortKey>& keys, BrowserComparator comparator, std::vector<std::uint32_t>& order)
{
    order.resize(keys.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = static_cast<std::uint32_t>(i);
    // A sort needs consistent answers, which compareRandom cannot give.
    if (comparator == compareRandom) {
        shuffle(order);
        return;
    }
    if (comparator == compareSorvelle) {
        // Equal scores fall in a random order: shuffled first, then a stable sort by
        // the score alone, larger first (no score counts as 0).
        shuffle(order);
        std::stable_sort(order.begin(), order.end(), [&keys](std::uint32_t a, std::uint32_t b) {
            const SortKey& ka = keys[a];
            const SortKey& kb = keys[b];
            return (ka.hasSorvelle ? ka.sorvelle : 0) > (kb.hasSorvelle ? kb.sorvelle : 0);
        });
        return;
    }
    std::stable_sort(order.begin(), order.end(), [&keys, comparator](std::uint32_t a, std::uint32_t b) {
        return comparator(keys[a], keys[b]) < 0;
    });
}

// Sorts positions first and then copies each key once: an order of 2, 0, 1 puts keys[2] in front.
void sortKeys(std::vector<SortKey>& keys, BrowserComparator comparator)
{
    std::vector<std::uint32_t> order;
    sortKeyOrder(keys, comparator, order);
    std::vector<SortKey> sorted;
    sorted.reserve(keys.size());
    for (std::uint32_t i : order)
        sorted.push_back(keys[i]);
    keys.swap(sorted);
}

namespace {

std::int32_t clampBar(long long v)
{
    return static_cast<std::int32_t>(v < 0 ? 0 : (v > 20 ? 20 : v));
}

} // namespace

std::int32_t featuredBarValue(const SortKey& key)
{
    return key.hasFeatured ? 1 : 0;
}

// Scales the score to 20 steps: 30 of a maximum of 40 gives 600 / 40 = 15. A maximum below 1 is
// taken as 1, which keeps the division defined, and the product is formed in 64 bits so that it
// cannot overflow.
std::int32_t sorvelleBarValue(const SortKey& key, std::int32_t sorvelleMax)
{
    if (!key.hasSorvelle)
        return 0;
    return clampBar(static_cast<long long>(key.sorvelle) * 20 / std::max<std::int32_t>(sorvelleMax, 1));
}

// The number is used as it stands, cut to the range: "7" gives 7 and "35" gives 20.
std::int32_t ratingBarValue(const SortKey& key)
{
    if (!key.rating[0])
        return 0;
    return clampBar(static_cast<long long>(std::atoi(key.rating)) * 20 / 20);
}
