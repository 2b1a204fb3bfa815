#pragma once
// The orders of a browser's rows: eleven comparators indexed by the sort mode, the
// sort menu's entries, the bar value each row shows, and the sort itself.
//
// A comparison reads the few attributes the orders use from a key made once per item
// before the sort, so a hundred thousand rows cost one look at each item's attributes
// instead of one per comparison. The random order and the similarity order contradict
// themselves when asked twice; they never reach std::sort: the random order is a
// shuffle, the similarity order a stable sort by score after a shuffle.
#include <cstdint>
#include <functional>
#include <vector>

class AttributeCatalog;
class LibraryItemRef;
class BrowserPane;

// What the comparators read of one item.
struct SortKey {
    // Wider fields first: a hundred thousand keys are made for every sort.
    LibraryItemRef* item = nullptr;  // when read from an item object
    const char* name = "";
    double featured = 0;       // "Featured Order"; 0 when absent
    const char* rating = "";   // "Rtng" text; "" when unrated
    const char* category = ""; // first "Category"
    std::int64_t modified = 0; // modification time of the item's file; 0 unknown
    std::int32_t position = -1;      // the entry's number in the catalog
    std::int32_t sorvelle = 0; // "_Sorvelle"
    std::int32_t learnStatus = 0;
    std::int32_t learnNumber = 0;
    bool hasFeatured = false;
    bool hasSorvelle = false;
    bool marked = false;       // "2ndary" not empty
    bool curated = false;      // under a factory or expansion folder
    bool learned = false;
};

// Reads the attributes of an item into a key (modification time and learn left alone).
void readSortKey(LibraryItemRef* item, SortKey& key);
// What each attribute name of the catalog means to the orders (by name number).
std::vector<std::uint8_t> sortKeyRoles(const AttributeCatalog& catalog);
// The same for entry `entry` of the catalog, from its table; the texts stay the
// catalog's.
void readSortKey(const AttributeCatalog& catalog, int entry, const std::vector<std::uint8_t>& roles, SortKey& key);

// A comparison: negative when a comes first, positive when b does, 0 when equal.
using BrowserComparator = int (*)(const SortKey& a, const SortKey& b);

int compareFeaturedOrder(const SortKey& a, const SortKey& b);
int compareNameAZ(const SortKey& a, const SortKey& b);
int compareNameZA(const SortKey& a, const SortKey& b);
int compareRandom(const SortKey& a, const SortKey& b);
int compareRating(const SortKey& a, const SortKey& b);
int compareSorvelle(const SortKey& a, const SortKey& b);
int compareRecent(const SortKey& a, const SortKey& b);
int compareFeaturedCategory(const SortKey& a, const SortKey& b);
int compareMarked(const SortKey& a, const SortKey& b);
int compareLearned(const SortKey& a, const SortKey& b);
int compareCuratedFeatured(const SortKey& a, const SortKey& b);

constexpr std::int32_t kSortModeCount = 11;
constexpr std::int32_t kSorvelleViewMode = 2;
// The table entry of a sort mode; name A-Z outside 0..10.
BrowserComparator comparatorForSortMode(std::int32_t sortMode);

// The sort menu: the long menu (with the marks setting) has seven entries, the short
// one five. The sort mode an entry selects, and the entry showing a mode (-1: none).
std::int32_t sortModeOfMenuEntry(std::int32_t entry, bool longMenu);
std::int32_t menuEntryOfSortMode(std::int32_t sortMode, bool longMenu);
const char* const* sortMenuEntries(bool longMenu, int* count);

// The one random source of the browser's orders; tests put in their own.
using BrowserRandomSource = std::function<std::uint32_t()>;
void setBrowserRandomSource(BrowserRandomSource source);
std::uint32_t browserRandom();

// The browser that is sorting, read by the learned order (none: every pair is equal).
extern BrowserPane* sortingBrowser;

// Sorts the keys with the comparator, staying inside the array whatever it answers.
void sortKeys(std::vector<SortKey>& keys, BrowserComparator comparator);
// The same order as positions into the keys, which stay where they are: a hundred
// thousand keys are compared where they lie instead of being moved about.
void sortKeyOrder(const std::vector<SortKey>& keys, BrowserComparator comparator, std::vector<std::uint32_t>& order);

// The bar value of a row, clamped to 0..20 (integer arithmetic).
std::int32_t featuredBarValue(const SortKey& key);
std::int32_t sorvelleBarValue(const SortKey& key, std::int32_t sorvelleMax);
std::int32_t ratingBarValue(const SortKey& key);
