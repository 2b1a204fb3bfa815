// The browser's row orders and row fill: the sort menu's entries and modes, the
// comparators (ratings byte-wise, the curated featured order, the learned order, the
// Sorvelle view's order whatever the menu says, modification times read once per
// collection), a random order of 100,000 rows that stays inside its array, and the
// rendered rows: bar frames 0 and 20 of the similarity strip compared with the drawn
// resource picture, and two-line rows of 36 pixels.
#include "BrowserTestSupport.h"
#include "KitTestSupport.h"

#include "BrowserSort.h"
#include "Frame.h"
#include "FrameDriver.h"
#include "LibraryItemRef.h"
#include "ListPane.h"
#include "StringList.h"
#include "PopupMenu.h"
#include "TestSupport.h"
#include "TextList.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace browsersorttest {

using browsertest::TestBrowser;

// A catalog row in short form. `tags` is a list such as "Category=Pad;Featured Order=2"; an empty
// string means no attributes.
struct Item {
    std::string name;
    std::string path;
    std::string tags;
};

// The caller receives a new object and has to own it or pass it on. The tests put it either into a
// browser's catalog or into a `unique_ptr`.
LibraryItemRef* makeItem(const Item& wanted)
{
    auto* item = new LibraryItemRef;
    item->name.assign(wanted.name.c_str());
    item->path.assign(wanted.path.c_str());
    item->library.assign("Lib");
    std::istringstream in(wanted.tags);
    // Splits at semicolons and then at the first equals sign, so "Category=Pad;Featured Order=2"
    // gives two attributes, and a name may contain spaces. A piece without an equals sign is
    // passed over.
    for (std::string pair; std::getline(in, pair, ';');) {
        const std::size_t eq = pair.find('=');
        if (eq != std::string::npos)
            item->attributes.setAttribute(pair.substr(0, eq).c_str(), pair.substr(eq + 1).c_str(), true);
    }
    return item;
}

// An owner whose part has learned some items: name -> (status, number).
class LearningOwner : public browsertest::RecordingBrowserOwner {
public:
    bool itemLearn(BrowserPane*, const LibraryItemRef& item, std::int32_t* status, std::int32_t* number) override
    {
        // Learned items are found by name alone. For others the answer is false and both output
        // values are left as they were.
        auto found = learns.find(item.name.text());
        if (found == learns.end())
            return false;
        *status = found->second.first;
        *number = found->second.second;
        return true;
    }
    std::map<std::string, std::pair<int, int>> learns;
};

// Runs the real list and menus over a catalog filled by hand, so a test can state names, paths and
// attributes in a few words and read the resulting rows back.
class SortingBrowser : public ::testing::Test {
protected:
    SortingBrowser() : frame(new kit::Frame(kit::Rect(0, 0, 1200, 720), nullptr, nullptr)), driver(frame) {}
    ~SortingBrowser() override
    {
        // The random source is shared beyond a single browser, so it is reset here and cannot
        // reach the next test.
        setBrowserRandomSource(nullptr);
        frame->forget();
    }
    // Replaces whatever the build collected with the given items, then refreshes the levels so
    // that the rows come from them. The order matters: the catalog must be filled and flagged as
    // such before the refresh.
    TestBrowser* open(const std::vector<Item>& items, bool marks = true)
    {
        BrowserSettings settings;
        settings.x = 10;
        settings.y = 20;
        settings.kindText = "Patch";
        settings.libraryTitle = "Fixture Library";
        settings.marks = marks;
        settings.owner = &owner;
        browser = new TestBrowser(nullptr, settings);
        browser->build();
        frame->addView(static_cast<GOPane*>(browser));
        AttributeCatalog& catalog = browser->catalog();
        catalog.clear();
        for (const Item& item : items) {
            LibraryItemRef* ref = makeItem(item);
            // The catalog keeps its own list of attribute names, which is filled here alongside
            // the entries; a name that several items share is added once.
            for (int a = 0; a < ref->attributes.count(); ++a)
                catalog.attributeNames.addIfAbsent(ref->attributes.nameAt(a), 0);
            catalog.addEntry(ref);
        }
        browser->setCatalogFilled(true);
        browser->refreshAllLevels();
        driver.idle();
        return browser;
    }
    // Reads the text of the rows as the list holds it, so the tests compare the order on show and
    // not that of the catalog.
    std::vector<std::string> rows()
    {
        std::vector<std::string> out;
        SimpleString text;
        ListPane* list = browser->itemList();
        for (int i = 0; i < list->lineCount(); ++i) {
            list->getLineText(i, text);
            out.push_back(text.text());
        }
        return out;
    }
    // Chooses a sort menu entry as the menu's popup does.
    void chooseSort(const char* entry)
    {
        // Selecting the text changes the menu alone; the call to `valueChanged` after it is what
        // makes the browser sort. A misspelt entry fails the check and leaves the sort mode
        // untouched.
        PopupMenu* menu = browser->sortMenu();
        ASSERT_TRUE(menu->selectByText(SimpleString(entry), false)) << entry;
        browser->valueChanged(nullptr, menu);
    }

    kittest::KitScope scope;
    kit::Frame* frame;
    kit::FrameDriver driver;
    LearningOwner owner;
    TestBrowser* browser = nullptr;
};

// Positions differ between the two menus, but an entry keeps its mode: "A-Z" is mode 1 in both.
// The lookup is tested in both directions, so neither table can change without the other.
TEST(BrowserSortMenu, EntriesSelectTheirSortModesInTheLongAndShortMenus)
{
    struct Case {
        const char* entry;
        std::int32_t longMode;
        std::int32_t shortMode;  // -1: not in the short menu
    };
    const Case cases[] = {
        {"Featured", 0, 0}, {"Ratings", 4, 4},     {"Marked", 9, -1},       {"A-Z", 1, 1},
        {"Z-A", 2, 2},      {"Recent User", 6, -1}, {"MIDI Learned", 10, 10},
    };
    for (bool longMenu : {true, false}) {
        int count = 0;
        const char* const* entries = sortMenuEntries(longMenu, &count);
        // The short menu has five entries because "Marked" and "Recent User" are left out of it.
        EXPECT_EQ(count, longMenu ? 7 : 5);
        for (const Case& c : cases) {
            const std::int32_t mode = longMenu ? c.longMode : c.shortMode;
            int position = -1;
            for (int i = 0; i < count; ++i)
                if (std::string(entries[i]) == c.entry)
                    position = i;
            if (mode < 0) {
                // An entry missing from the short menu must really be absent; there is no mode to
                // look up for it.
                EXPECT_EQ(position, -1) << c.entry;
                continue;
            }
            ASSERT_GE(position, 0) << c.entry;
            EXPECT_EQ(sortModeOfMenuEntry(position, longMenu), mode) << c.entry;
            EXPECT_EQ(menuEntryOfSortMode(mode, longMenu), position) << c.entry;
        }
    }
    // The table: every mode outside 0..10 sorts A-Z.
    for (std::int32_t mode : {-1, 11, 1000})
        EXPECT_EQ(comparatorForSortMode(mode), compareNameAZ) << mode;
    // Mode 7 lies inside the range and still falls back to A-Z.
    EXPECT_EQ(comparatorForSortMode(7), compareNameAZ);
    EXPECT_EQ(comparatorForSortMode(3), compareRandom);
}

// The names mix upper and lower case on purpose. Sorting by bytes would give Alpha, Delta, beta,
// gamma, while the expected order ignores case.
TEST_F(SortingBrowser, TheMenuOrdersRowsAndModesOutsideTheTableSortFromAToZ)
{
    open({{"beta", "/u/User/a", ""}, {"Alpha", "/u/User/a", ""}, {"gamma", "/u/User/a", "2ndary=x"},
          {"Delta", "/u/User/a", ""}});
    // The menu shows its entries in the long order (the browser has the marks setting).
    std::vector<std::string> entries;
    SimpleString title;
    for (int i = 0; i < browser->sortMenu()->getNbEntries(); ++i) {
        browser->sortMenu()->getEntryTitle(i, title);
        entries.push_back(title.text());
    }
    EXPECT_EQ(entries, std::vector<std::string>({"Featured", "Ratings", "Marked", "A-Z", "Z-A", "Recent User",
                                                 "MIDI Learned"}));
    chooseSort("Z-A");
    EXPECT_EQ(browser->getSortMode(), 2);
    EXPECT_EQ(rows(), std::vector<std::string>({"gamma", "Delta", "beta", "Alpha"}));
    // "Marked" sorts once something is marked (with nothing marked it only tells how).
    StringList marked;
    marked.addCString("gamma");
    browser->itemList()->getList()->setTagList(&marked, nullptr);
    chooseSort("Marked");
    EXPECT_EQ(browser->getSortMode(), 9);
    // The marked row comes first and the rest follow in name order.
    EXPECT_EQ(rows(), std::vector<std::string>({"gamma", "Alpha", "beta", "Delta"}));
    for (std::int32_t mode : {11, -1}) {
        // Set directly, because no menu entry leads to these values.
        browser->setSortMode(mode);
        browser->sortAndShowRows();
        EXPECT_EQ(rows(), std::vector<std::string>({"Alpha", "beta", "Delta", "gamma"})) << mode;
    }
    // "MIDI Learned" with nothing learned: name order.
    chooseSort("MIDI Learned");
    EXPECT_EQ(browser->getSortMode(), 10);
    EXPECT_EQ(rows(), std::vector<std::string>({"Alpha", "beta", "Delta", "gamma"}));
    // Learned items first, by kind and then by number.
    owner.learns = {{"gamma", {0xb0, 7}}, {"Delta", {0x90, 60}}, {"beta", {0xb0, 1}}};
    // The mode is already right; sorting again is enough to pick up what the owner has learned in
    // the meantime.
    browser->sortAndShowRows();
    // 0x90 is less than 0xb0, so Delta leads. beta and gamma share 0xb0 and are ordered by 1 and
    // 7. Alpha has learned nothing and comes last.
    EXPECT_EQ(rows(), std::vector<std::string>({"Delta", "beta", "gamma", "Alpha"}));
}

// Ratings are compared as text, larger first: "9", "5", "4", "10". The two items without a rating
// follow, Abe before Cid.
TEST_F(SortingBrowser, RatingsCompareByteWiseAndUnratedItemsKeepNameOrder)
{
    open({{"Bea", "/u/User/a", "Rtng=4"},
          {"Cid", "/u/User/a", ""},
          {"Ann", "/u/User/a", "Rtng=5"},
          {"Abe", "/u/User/a", ""},
          {"Dan", "/u/User/a", "Rtng=10"},
          {"Eve", "/u/User/a", "Rtng=9"}});
    chooseSort("Ratings");
    EXPECT_EQ(browser->getSortMode(), 4);
    // "10" is text: it comes after "4".
    EXPECT_EQ(rows(), std::vector<std::string>({"Eve", "Ann", "Bea", "Dan", "Abe", "Cid"}));
    // The rating bars: the rating (clamped to the strip) on each row.
    TextList* list = browser->itemList()->getList();
    EXPECT_EQ(list->getRatingSteps(), 6);
    // The row value is the number in the attribute, here 9 and below 10, although the strip has
    // six steps. An item without a rating gives 0.
    EXPECT_EQ(list->lineValue(0), 9);
    EXPECT_EQ(list->lineValue(1), 5);
    EXPECT_EQ(list->lineValue(3), 10);
    EXPECT_EQ(list->lineValue(4), 0);
}

// Alpha has the largest value, 50, but lies in a user folder, so it is treated like an item
// without one. That leaves Zeta with 9, Beta with 3, and then Alpha, Delta and Gamma by name.
TEST_F(SortingBrowser, UnderFeaturedOnlyCuratedItemsCountTheirFeaturedOrder)
{
    open({{"Alpha", "/home/u/User/Mine/", "Featured Order=50"},
          {"Beta", "/lib/Factory/Core/", "Featured Order=3"},
          {"Gamma", "/lib/Factory/Core/", ""},
          {"Delta", "/home/u/User/Mine/", ""},
          {"Zeta", "/lib/Cobalune/Exp/", "Featured Order=9"}});
    chooseSort("Featured");
    EXPECT_EQ(browser->getSortMode(), 0);
    EXPECT_EQ(browser->getComparator(), compareCuratedFeatured);
    EXPECT_EQ(rows(), std::vector<std::string>({"Zeta", "Beta", "Alpha", "Delta", "Gamma"}));
    // The base's featured order counts every item's value.
    std::vector<SortKey> keys(5);
    for (int i = 0; i < 5; ++i)
        readSortKey(browser->catalog().entryAt(i), keys[std::size_t(i)]);
    // The same entries under the plain comparator: Alpha's 50 now counts and puts it first.
    sortKeys(keys, compareFeaturedOrder);
    std::vector<std::string> names;
    for (const SortKey& key : keys)
        names.push_back(key.name);
    EXPECT_EQ(names, std::vector<std::string>({"Alpha", "Zeta", "Beta", "Delta", "Gamma"}));
}

TEST(BrowserComparators, TheFeaturedCategoryOrderGroupsFeaturedItemsByCategory)
{
    // Declared before the keys, so the items are still there for as long as the keys refer to
    // them.
    std::vector<std::unique_ptr<LibraryItemRef>> items;
    const std::vector<Item> wantedItems = {
        {"a", "/x/", "Category=Pad;Featured Order=2"}, {"b", "/x/", "Category=Bass;Featured Order=1"},
        {"c", "/x/", "Category=Pad;Featured Order=7"}, {"d", "/x/", "Category=Bass"},
        {"e", "/x/", "Category=Pad;Featured Order=2"},
    };
    std::vector<SortKey> keys;
    for (const Item& wanted : wantedItems) {
        items.emplace_back(makeItem(wanted));
        keys.emplace_back();
        readSortKey(items.back().get(), keys.back());
    }
    EXPECT_LT(compareFeaturedCategory(keys[1], keys[0]), 0) << "Bass before Pad";
    EXPECT_LT(compareFeaturedCategory(keys[2], keys[0]), 0) << "larger order first";
    EXPECT_LT(compareFeaturedCategory(keys[0], keys[3]), 0) << "featured first";
    EXPECT_EQ(compareFeaturedCategory(keys[3], keys[3]), 0);
    // Equal items answer "after" in both directions, so this comparator is not a consistent
    // ordering. `sortKeys` must cope with that and still return each key once.
    EXPECT_GT(compareFeaturedCategory(keys[0], keys[4]), 0) << "equal values answer after";
    EXPECT_GT(compareFeaturedCategory(keys[4], keys[0]), 0);
    sortKeys(keys, compareFeaturedCategory);
    std::string order;
    for (const SortKey& key : keys)
        order += key.name;
    // Featured items come first, grouped by category: b in Bass, then c with 7 and the tied a and
    // e with 2 in Pad. d is in Bass too, but is not featured and so comes last.
    EXPECT_EQ(order, "bcaed");
}

// "A-Z" is chosen before the view is switched and would give Cold Keys, Soft Pad, Warm Pad. The
// rows come out the other way round, so the view's own order has taken over.
TEST_F(SortingBrowser, TheSorvelleViewSortsByScoreWhateverTheMenuSaysAndDrawsTheScoreBars)
{
    open({{"Cold Keys", "/u/User/a", "Category=Keys"},
          {"Warm Pad", "/lib/Factory/a", "Category=Pad;Mood=Warm"},
          {"Soft Pad", "/u/User/a", "Category=Pad;Mood=Soft"}});
    LibraryItemRef reference;
    reference.name.assign("Warm Pad");
    reference.attributes.setAttribute("Category", "Pad", true);
    reference.attributes.setAttribute("Mood", "Warm", true);
    // With every weight at 1 a score is a plain count of matches and can be worked out by hand.
    struct EqualWeights : SorvelleWeights {
        double attributeWeight(const char*) override { return 1; }
        double nameWordWeight(const std::vector<std::string>&) override { return 1; }
        double keywordWeight(const std::vector<std::string>&) override { return 1; }
    } weights;
    browser->setSelectedItem(&reference);
    browser->setSorvelleWeights(&weights);
    chooseSort("A-Z");
    browser->setViewMode(kSorvelleViewMode);
    browser->refreshLevelsFrom(0);
    EXPECT_EQ(browser->getComparator(), compareSorvelle);
    // Scores: the reference 2 + 2 words + 1 = 5, "Soft Pad" 1 + 1 = 2, "Cold Keys" 0.
    EXPECT_EQ(rows(), std::vector<std::string>({"Warm Pad", "Soft Pad", "Cold Keys"}));
    EXPECT_EQ(browser->sorvelleMax(), 5);
    TextList* list = browser->itemList()->getList();
    // The strip has 21 frames, 0 to 20, and the best score fills it. A score of 2 out of 5 gives 2
    // * 20 / 5 = 8.
    EXPECT_EQ(list->getRatingSteps(), 21);
    EXPECT_EQ(list->lineValue(0), 20);
    EXPECT_EQ(list->lineValue(1), 8);
    EXPECT_EQ(list->lineValue(2), 0);

    // The drawn bars of rows 0 (frame 20) and 2 (frame 0), compared with the strip's
    // picture that the build drew into the resources.
    frame->setDirty(true);
    driver.idle();
    const std::string folder = brastel::test::makeTempDir("browser-bars");
    const std::string png = folder + "/rows.png";
    ASSERT_TRUE(driver.renderToPng(png));
    const std::string strip = kittest::builtResources() + "/bmp05315.png";
    const kit::Rect& r = list->getViewSize();
    const int lineHeight = list->getLineHeight();
    // The frames are stacked in one picture 252 pixels high, which makes each of them 12 pixels
    // high.
    const int pictureHeight = 252 / 21;
    const int pictureWidth = 60;
    int compared = 0;
    for (int row : {0, 2}) {
        const int value = row == 0 ? 20 : 0;
        // Repeats the list's placement of the bar: centred in the row's height, with fractions cut
        // off, and moved down by 2. In a row of 20 pixels that is (20 - 12) / 2 + 2 = 6 pixels
        // below the row's top.
        const double top = std::trunc(r.top + row * lineHeight) + std::trunc((lineHeight - pictureHeight) / 2.0) + 2;
        const double left = r.right - 10 - pictureWidth;
        // One sample near the left end, one in the middle and one near the right end, so a partly
        // filled bar would not pass for a full or an empty one.
        for (int dx : {4, 30, 55}) {
            const int dy = pictureHeight / 2;
            const kit::Point at = list->localToFrame(kit::Point(left + dx, top + dy));
            // The strip is sampled at the middle of the matching frame: y = 0 * 12 + 6 = 6 for the
            // empty bar and 20 * 12 + 6 = 246 for the full one.
            EXPECT_EQ(kittest::imageMagickPixel(png, int(at.x), int(at.y)),
                      kittest::imageMagickPixel(strip, dx, value * pictureHeight + dy))
                << "row " << row << " dx " << dx;
            ++compared;
        }
    }
    EXPECT_EQ(compared, 6);
    // Frames 0 and 20 differ where the bar fills: the check above tells them apart.
    EXPECT_NE(kittest::imageMagickPixel(strip, 55, pictureHeight / 2),
              kittest::imageMagickPixel(strip, 55, 20 * pictureHeight + pictureHeight / 2));
    brastel::test::runCommand("rm -rf '" + folder + "'");
}

TEST_F(SortingBrowser, TheLearnedOrderShowsTwoLineRowsOf36PixelsWithoutBars)
{
    open({{"One", "/u/User/a", ""}, {"Two", "/u/User/a", ""}, {"Three", "/u/User/a", ""}});
    TextList* list = browser->itemList()->getList();
    // Taken before the order changes, so that the return to the former height can be checked
    // without fixing its value.
    const int normal = list->getLineHeight();
    EXPECT_LT(normal, 36);
    chooseSort("MIDI Learned");
    EXPECT_EQ(list->getLineHeight(), 36);
    EXPECT_TRUE(list->isTwoLineMode());
    EXPECT_EQ(list->getRatingBitmap(), nullptr);
    // Drawn: the selected second row covers the band from 36 to 72 pixels below the
    // list's top, which one-line rows would give to the third row.
    list->select(1, true);
    frame->setDirty(true);
    driver.idle();
    const kit::Rect& r = list->getViewSize();
    const kit::Color selected(41, 53, 69, 255);
    // Takes a distance below the list's top and reads the colour 100 pixels in from the left,
    // after converting the point to frame coordinates.
    auto at = [&](double dy) {
        const kit::Point p = list->localToFrame(kit::Point(r.left + 100, r.top + dy));
        return driver.pixelAt(int(p.x), int(p.y));
    };
    // Sampled in the row's upper half: its second line carries the learn hint.
    const kit::Color inside = at(36 + 15);
    EXPECT_EQ(inside.red, selected.red);
    EXPECT_EQ(inside.green, selected.green);
    EXPECT_EQ(inside.blue, selected.blue);
    // This point lies in the first row, which is not selected; without it, a list painted in the
    // selection colour from top to bottom would pass.
    const kit::Color above = at(20);
    EXPECT_FALSE(above.red == selected.red && above.green == selected.green && above.blue == selected.blue);
    // Back to names: one-line rows with the rating bars.
    chooseSort("A-Z");
    EXPECT_EQ(list->getLineHeight(), normal);
    EXPECT_FALSE(list->isTwoLineMode());
    EXPECT_NE(list->getRatingBitmap(), nullptr);
    // A compact browser shows two-line rows only under "Ratings".
    browser->setCompactMode(true);
    chooseSort("Ratings");
    EXPECT_EQ(list->getLineHeight(), 36);
    chooseSort("Z-A");
    EXPECT_EQ(list->getLineHeight(), normal);
    // In compact mode a name order has no rating bars either, unlike the same kind of order a few
    // lines above.
    EXPECT_EQ(list->getRatingBitmap(), nullptr);
}

// The dates do not follow the order in which the items are added, and "Missing" has no file at
// all, which must sort it to the end and not fail.
TEST_F(SortingBrowser, RecentUserReadsEachFilesTimeOncePerCollection)
{
    const std::string folder = brastel::test::makeTempDir("browser-recent");
    const std::vector<std::pair<std::string, std::string>> files = {
        {"Old", "2020-01-01"}, {"Newest", "2024-06-01"}, {"Middle", "2022-03-03"}};
    for (const auto& file : files)
        ASSERT_EQ(brastel::test::runCommand("touch -d " + file.second + " '" + folder + "/" + file.first + "'"), 0);
    open({{"Old", folder, ""}, {"Middle", folder, ""}, {"Newest", folder, ""}, {"Missing", folder, ""}});
    chooseSort("Recent User");
    EXPECT_EQ(browser->getSortMode(), 6);
    EXPECT_EQ(rows(), std::vector<std::string>({"Newest", "Middle", "Old", "Missing"}));
    // The files go; the times read for this collection stay.
    brastel::test::runCommand("rm -rf '" + folder + "'");
    // Builds the rows again from the same catalog. If the times were read anew, none of the files
    // would be found and the dates could no longer decide the order.
    browser->refreshLevelsFrom(0);
    EXPECT_EQ(rows(), std::vector<std::string>({"Newest", "Middle", "Old", "Missing"}));
}

// A comparator that answers at random breaks the rules of ordinary sorting and could lead it
// outside the array. The large number of rows is there to bring that out.
TEST(BrowserRandomOrder, AHundredThousandRowsShuffleInsideTheirArrayFromTheInjectedSource)
{
    constexpr int kRows = 100000;
    std::vector<std::unique_ptr<LibraryItemRef>> items;
    std::vector<SortKey> keys(kRows);
    for (int i = 0; i < kRows; ++i) {
        // Every row whose number is not a multiple of 3 gets the same score, so the later
        // similarity sort has one large tie and many rows without a score.
        items.emplace_back(makeItem({"Item " + std::to_string(i), "/x/", i % 3 ? "_Sorvelle=4" : ""}));
        readSortKey(items.back().get(), keys[std::size_t(i)]);
    }
    std::uint32_t state = 12345;
    // A small generator that wraps at 32 bits and drops its lowest 8. Setting `state` back to its
    // start repeats the sequence exactly.
    auto lcg = [&state]() {
        state = state * 1664525u + 1013904223u;
        return state >> 8;
    };
    // Compares two sorts by the identity of their items, not by their names.
    auto order = [](const std::vector<SortKey>& sorted) {
        std::vector<LibraryItemRef*> out;
        for (const SortKey& key : sorted)
            out.push_back(key.item);
        return out;
    };
    // The comparator contradicts itself; the order is a shuffle, every row once.
    setBrowserRandomSource(lcg);
    std::vector<SortKey> first = keys;
    sortKeys(first, compareRandom);
    std::set<LibraryItemRef*> seen;
    for (const SortKey& key : first)
        seen.insert(key.item);
    // A set drops repeats, so a full count means that no row was doubled and none was lost.
    EXPECT_EQ(seen.size(), std::size_t(kRows));
    EXPECT_NE(order(first), order(keys));
    // The same source gives the same order.
    state = 12345;
    std::vector<SortKey> second = keys;
    sortKeys(second, compareRandom);
    EXPECT_EQ(order(first), order(second));
    // The similarity order: scores larger first, ties in the source's order.
    std::vector<SortKey> scored = keys;
    sortKeys(scored, compareSorvelle);
    int scoredRows = 0;
    int scoredAfterUnscored = 0;
    for (const SortKey& key : scored) {
        // Within the sorted array the distance from its start is the row's position. A scored row
        // at position 5 with only 4 scored rows before it must have an unscored one ahead of it
        // and is counted as an error.
        if (key.hasSorvelle && scoredRows < int(&key - scored.data()))
            ++scoredAfterUnscored;
        if (key.hasSorvelle)
            ++scoredRows;
    }
    // Of the numbers 0 to 99999, (100000 + 2) / 3 = 33334 are multiples of 3, which leaves 66666
    // rows with a score.
    EXPECT_EQ(scoredRows, kRows - (kRows + 2) / 3);
    EXPECT_EQ(scoredAfterUnscored, 0);
    EXPECT_NE(order(scored), order(keys)) << "the ties are shuffled";
    // The generator refers to the local `state`, so it has to be taken out before this function
    // returns.
    setBrowserRandomSource(nullptr);
}

} // namespace browsersorttest
