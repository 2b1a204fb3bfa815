// The browser's filters over its catalog: the search text (its error texts, grouping to
// the right, NOT, the single-letter jump, quotes as blanks), the match modes of the
// levels, the widening of an empty result, "All Quillmont", the Sorvelle view, and a
// generated catalog of 5,000 items filtered list for list against an independent
// python3 model of the same rules.
#include "BrowserTestSupport.h"
#include "KitTestSupport.h"

#include "BrowserFilters.h"
#include "Frame.h"
#include "FrameDriver.h"
#include "LibraryItemRef.h"
#include "ListPane.h"
#include "PlatformStandIn.h"
#include "PopupMenu.h"
#include "SearchExpression.h"
#include "TestSupport.h"
#include "TextEditField.h"
#include "TextList.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace browserfilterstest {

using browsertest::TestBrowser;

struct Item {
    const char* name;
    const char* path;
    const char* tags;  // name=value pairs joined by ';'
};

LibraryItemRef* makeItem(const std::string& name, const std::string& path, const std::string& tags)
{
    auto* item = new LibraryItemRef;
    item->name.assign(name.c_str());
    item->path.assign(path.c_str());
    std::istringstream in(tags);
    for (std::string pair; std::getline(in, pair, ';');) {
        const std::size_t eq = pair.find('=');
        if (eq == std::string::npos)
            continue;
        item->attributes.setAttribute(pair.substr(0, eq).c_str(), pair.substr(eq + 1).c_str(), true);
    }
    return item;
}

void fillCatalog(AttributeCatalog& catalog, const std::vector<Item>& items)
{
    catalog.clear();
    for (const Item& item : items) {
        LibraryItemRef* ref = makeItem(item.name, item.path, item.tags);
        for (int a = 0; a < ref->attributes.count(); ++a)
            catalog.attributeNames.addIfAbsent(ref->attributes.nameAt(a), 0);
        catalog.addEntry(ref);
    }
}

std::vector<std::string> passedNames(const AttributeCatalog& catalog)
{
    std::vector<std::string> out;
    for (int i = 0; i < catalog.passedCount(); ++i)
        out.push_back(catalog.passedItem(i)->name.text());
    return out;
}

void setLevel(AttributeCatalog& catalog, int level, const char* name, std::vector<const char*> values)
{
    catalog.selectedName[level].assign(name);
    catalog.selectedValues[level].clear();
    for (const char* v : values)
        catalog.selectedValues[level].addCString(v);
    if (values.empty())
        catalog.selectedValues[level].addCString("All");
}

void allLevels(AttributeCatalog& catalog)
{
    for (int level = 0; level < AttributeCatalog::kLevels; ++level)
        setLevel(catalog, level, "", {});
}

const std::vector<Item>& searchItems()
{
    static const std::vector<Item> items = {
        {"Warm Pad", "/lib/Factory/Core", "Category=Pad;Mood=Warm"},
        {"Grand Piano", "/lib/Factory/Core", "Category=Keys;Mood=Bright"},
        {"Dark Strings", "/home/u/User/Mine", "Category=Strings;Mood=Dark;Texture=piano hammer"},
        {"kick Drum", "/home/u/User/Mine", "Category=Drums;Mood=Dark"},
        {"Keys of Glass", "/lib/Cobalune/Exp", "Category=Keys;Mood=Cold"},
        {"Soft warm pad", "/lib/Cobalune/Exp", "Category=Pad;Mood=Soft"},
        {"Bright Lead", "/home/u/User/Mine", "Category=Lead;Mood=Bright"},
        {"Pad of Ice", "/home/u/User/Mine", "Category=Pad;Mood=Cold"},
    };
    return items;
}

TEST(BrowserSearch, EveryErrorTextOfTheGrammarIsReportedWithItsBlanks)
{
    AttributeCatalog catalog;
    fillCatalog(catalog, searchItems());
    allLevels(catalog);
    CatalogFilter filter;
    struct Case {
        const char* text;
        const char* error;
    };
    const Case cases[] = {
        {"(warm) pad", " ) text "},
        {"(warm) NOT pad", " ) NOT  "},
        {"(warm) (pad)", " ) ( "},
        {"warm NOT pad", " text NOT  "},
        {"a (b)", "  text  ( "},
        {") warm", " root )  "},
        {"NOT )", " NOT )  "},
        {"warm AND )", " AND )  "},
        {"warm OR )", " OR )  "},
        {"AND warm", " Root AND/OR  "},
        {"OR warm", " Root AND/OR  "},
        {"NOT AND warm", " NOT AND/OR  "},
        {"( OR warm)", " ( AND/OR "},
        {"warm OR AND pad", " OR AND/OR  "},
        {"warm AND OR pad", " AND AND/OR  "},
        {"warm AND NOT", " incomplete NOT "},
        {"warm AND (", " incomplete Left paren "},
        {"bass OR", " incomplete OR "},
        {"bass AND", " incomplete AND "},
        {"(warm", " unmatched (  "},
        {"warm AND pad", ""},
        {"(warm) AND ((pad))", ""},
        {"Search", ""},
    };
    for (const Case& c : cases) {
        FilterSettings settings;
        settings.searchText = c.text;
        filter.refilter(catalog, settings);
        EXPECT_STREQ(filter.searchError().text(), c.error) << c.text;
    }
}

TEST(BrowserSearch, ANamePrefixKeepsOnlyTheNamesThatBeginWithItTogetherWithTheSearch)
{
    AttributeCatalog catalog;
    fillCatalog(catalog, searchItems());
    allLevels(catalog);
    CatalogFilter filter;
    struct Case {
        const char* prefix;
        const char* search;
        std::vector<std::string> passed;
    };
    const std::vector<Case> cases = {
        // Any case; only the beginning of the name counts ("Soft warm pad" holds "pad").
        {"pad", "", {"Pad of Ice"}},
        {"K", "", {"kick Drum", "Keys of Glass"}},
        {"Keys of", "", {"Keys of Glass"}},
        // Both must hold.
        {"k", "glass", {"Keys of Glass"}},
        {"Zither", "", {}},
        {"", "", {"Warm Pad", "Grand Piano", "Dark Strings", "kick Drum", "Keys of Glass", "Soft warm pad",
                  "Bright Lead", "Pad of Ice"}},
    };
    for (const Case& c : cases) {
        FilterSettings settings;
        settings.searchText = c.search;
        settings.namePrefix = c.prefix;
        filter.refilter(catalog, settings);
        EXPECT_EQ(passedNames(catalog), c.passed) << c.prefix << " / " << c.search;
    }
}

TEST(BrowserSearch, TermsOperatorsLettersAndQuotesSelectTheExpectedItems)
{
    AttributeCatalog catalog;
    fillCatalog(catalog, searchItems());
    allLevels(catalog);
    CatalogFilter filter;
    struct Case {
        const char* text;
        std::vector<std::string> passed;
    };
    const std::vector<Case> cases = {
        // Consecutive words make one term, in any case.
        {"warm pad", {"Warm Pad", "Soft warm pad"}},
        // Quotes count as blanks: the one term "warm pad".
        {"'warm pad'", {"Warm Pad", "Soft warm pad"}},
        {"\"WARM PAD\"", {"Warm Pad", "Soft warm pad"}},
        // Names and attribute values are both searched.
        {"cold", {"Keys of Glass", "Pad of Ice"}},
        // NOT rejects an item whose name or any value holds the word.
        {"NOT piano", {"Warm Pad", "kick Drum", "Keys of Glass", "Soft warm pad", "Bright Lead", "Pad of Ice"}},
        // Grouping to the right without precedence: dark AND (bright OR pad).
        {"dark AND bright OR pad", {}},
        {"pad AND cold OR soft", {"Soft warm pad", "Pad of Ice"}},
        // With precedence of AND this would add "Warm Pad"; to the right it is
        // warm AND (soft OR glass).
        {"warm AND soft OR glass", {"Soft warm pad"}},
        {"(warm AND soft) OR glass", {"Keys of Glass", "Soft warm pad"}},
        // NOT takes everything after it: NOT (pad OR keys).
        {"NOT pad OR keys", {"Dark Strings", "kick Drum", "Bright Lead"}},
        // A single letter jumps to the names that begin with it, in either case.
        {"k", {"kick Drum", "Keys of Glass"}},
        {"K", {"kick Drum", "Keys of Glass"}},
        // The placeholder, in any case, and the empty text search nothing.
        {"sEARCH", {"Warm Pad", "Grand Piano", "Dark Strings", "kick Drum", "Keys of Glass", "Soft warm pad",
                    "Bright Lead", "Pad of Ice"}},
        {"", {"Warm Pad", "Grand Piano", "Dark Strings", "kick Drum", "Keys of Glass", "Soft warm pad",
              "Bright Lead", "Pad of Ice"}},
        // An empty group is true.
        {"() AND ice", {"Pad of Ice"}},
        // A text that does not parse filters with the tree built so far: "warm" and
        // the AND waiting for its right side, which counts as true.
        {"warm AND", {"Warm Pad", "Soft warm pad"}},
    };
    for (const Case& c : cases) {
        FilterSettings settings;
        settings.searchText = c.text;
        filter.refilter(catalog, settings);
        EXPECT_EQ(passedNames(catalog), c.passed) << c.text;
        // The item-wise evaluation over the same tree agrees with the compiled one.
        if (std::string(c.text).size() > 1 && strcasecmp(c.text, "Search") != 0) {
            for (int i = 0; i < catalog.entryCount(); ++i) {
                LibraryItemRef* item = catalog.entryAt(i);
                const bool passed = std::find(c.passed.begin(), c.passed.end(), item->name.text()) != c.passed.end();
                EXPECT_EQ(CatalogFilter::evaluateSearchTree(catalog.searchTree, item), passed)
                    << c.text << " / " << item->name.text();
            }
        }
    }
}

TEST(BrowserSearch, AVeryLongAndDeeplyNestedSearchTextIsParsedAndEvaluatedWithoutRecursion)
{
    AttributeCatalog catalog;
    fillCatalog(catalog, searchItems());
    allLevels(catalog);
    CatalogFilter filter;
    // Nested past the parser's bound: an error, and the items are still filtered.
    std::string deep;
    for (int i = 0; i < 20000; ++i)
        deep += "( NOT ";
    deep += "pad";
    FilterSettings settings;
    settings.searchText = deep;
    filter.refilter(catalog, settings);
    EXPECT_FALSE(filter.searchError().isEmpty());
    // A long chain within the bound evaluates to the same answer as a short one.
    std::string chain = "pad";
    for (int i = 0; i < 300; ++i)
        chain += " OR pad";
    settings.searchText = chain;
    filter.refilter(catalog, settings);
    EXPECT_TRUE(filter.searchError().isEmpty()) << filter.searchError().text();
    EXPECT_EQ(passedNames(catalog), std::vector<std::string>({"Warm Pad", "Soft warm pad", "Pad of Ice"}));
    // A text of 100,000 characters in one term.
    settings.searchText = std::string(100000, 'x');
    filter.refilter(catalog, settings);
    EXPECT_TRUE(filter.searchError().isEmpty());
    EXPECT_EQ(catalog.passedCount(), 0);
}

TEST(BrowserLevels, MatchModesCompareValuesWithoutRegardToCaseAndAttributeNamesExactly)
{
    AttributeCatalog catalog;
    fillCatalog(catalog, {
                             {"One", "/u/User/a", "Category=Pad;Mood=Warm;Mood=Soft"},
                             {"Two", "/u/User/a", "Category=Pad;Mood=Warm"},
                             {"Three", "/u/User/a", "Category=Keys;Mood=Soft"},
                             {"Four", "/u/User/a", "Category=Keys;mood=soft"},
                             {"Five", "/u/User/a", "Category=Keys;Mood=Dark;mood=dim"},
                         });
    CatalogFilter filter;
    struct Case {
        const char* name;
        int mode;
        std::vector<const char*> values;
        std::vector<std::string> passed;
    };
    const std::vector<Case> cases = {
        {"Mood", 0, {"warm", "SOFT"}, {"One", "Two", "Three"}},
        {"Mood", 1, {"warm", "SOFT"}, {"One"}},
        {"Mood", 2, {"warm"}, {"Three", "Four", "Five"}},
        // "Four" names only "mood": the level's attribute "Mood" is not on it.
        {"Mood", 0, {"soft"}, {"One", "Three"}},
        // "Five" names "Mood": then the values of "mood" count as well.
        {"Mood", 0, {"DIM"}, {"Five"}},
        // An unknown mode fails every item (the widening then sets the level to "All").
        {"Mood", 7, {"soft"}, {"One", "Two", "Three", "Four", "Five"}},
        // No attribute named: the level passes everything.
        {"", 1, {"nothing"}, {"One", "Two", "Three", "Four", "Five"}},
    };
    for (const Case& c : cases) {
        allLevels(catalog);
        setLevel(catalog, 2, c.name, c.values);
        FilterSettings settings;
        settings.matchModes[2] = c.mode;
        filter.refilter(catalog, settings);
        EXPECT_EQ(passedNames(catalog), c.passed) << c.name << " mode " << c.mode;
    }
    // The values a level's column offers are those on the items that reached it.
    allLevels(catalog);
    setLevel(catalog, 1, "Category", {"Keys"});
    setLevel(catalog, 2, "Mood", {});
    filter.refilter(catalog, FilterSettings());
    std::vector<std::string> offered;
    for (int i = 0; i < catalog.levelValues[2].count(); ++i)
        offered.push_back(catalog.levelValues[2].textAt(i));
    std::sort(offered.begin(), offered.end());
    EXPECT_EQ(offered, std::vector<std::string>({"Dark", "Soft", "dim"}));
    EXPECT_EQ(catalog.levelCounts[0], 5);
    EXPECT_EQ(catalog.levelCounts[1], 3);
    EXPECT_EQ(catalog.levelCounts[5], 3);
}

TEST(BrowserLevels, AnEmptyAndLevelStaysEmptyAndAnEmptyOrLevelWidensTheNearestLevelThatIsNotAll)
{
    AttributeCatalog catalog;
    fillCatalog(catalog, searchItems());
    CatalogFilter filter;

    // "And" mode: nothing has both categories, and the list stays empty.
    allLevels(catalog);
    setLevel(catalog, 1, "Category", {"Pad", "Keys"});
    FilterSettings andMode;
    andMode.matchModes[1] = 1;
    filter.refilter(catalog, andMode);
    EXPECT_EQ(catalog.passedCount(), 0);
    EXPECT_STREQ(catalog.selectedValues[1].textAt(0), "Pad") << "the selection is kept";
    EXPECT_EQ(catalog.levelCounts[1], 0);

    // "Or" mode: level 2 is empty and is set to "All"; level 1 keeps its choice.
    allLevels(catalog);
    setLevel(catalog, 1, "Category", {"Pad"});
    setLevel(catalog, 2, "Mood", {"Bright"});
    filter.refilter(catalog, FilterSettings());
    EXPECT_EQ(passedNames(catalog), std::vector<std::string>({"Warm Pad", "Soft warm pad", "Pad of Ice"}));
    EXPECT_STREQ(catalog.selectedValues[1].textAt(0), "Pad");
    EXPECT_EQ(catalog.selectedValues[2].count(), 1);
    EXPECT_STREQ(catalog.selectedValues[2].textAt(0), "All");

    // The first empty level (3) holds "All" among its values: the nearest earlier
    // level that does not (1) is widened, and the filter runs again.
    allLevels(catalog);
    setLevel(catalog, 1, "Category", {"Pad"});
    setLevel(catalog, 3, "Mood", {"Bright", "All"});
    filter.refilter(catalog, FilterSettings());
    EXPECT_STREQ(catalog.selectedValues[1].textAt(0), "All");
    EXPECT_EQ(catalog.selectedValues[3].count(), 2);
    EXPECT_EQ(passedNames(catalog), std::vector<std::string>({"Grand Piano", "Bright Lead"}));

    // One pass of the widening by itself: the first empty level is level 1 in "Or".
    allLevels(catalog);
    setLevel(catalog, 1, "Category", {"Nothing"});
    setLevel(catalog, 2, "Mood", {"Nothing"});
    catalog.passed.clear();
    for (std::int32_t& count : catalog.levelCounts)
        count = 0;
    filter.filterEntries(catalog, FilterSettings());
    EXPECT_EQ(catalog.levelCounts[1], 0);
    const std::int32_t modes[6] = {};
    EXPECT_TRUE(CatalogFilter::relaxLevels(catalog, modes));
    EXPECT_STREQ(catalog.selectedValues[1].textAt(0), "All");
    EXPECT_STREQ(catalog.selectedValues[2].textAt(0), "Nothing");
    // Every level on "All" with nothing passing: nothing left to widen.
    AttributeCatalog empty;
    allLevels(empty);
    CatalogFilter none;
    none.filterEntries(empty, FilterSettings());
    EXPECT_FALSE(CatalogFilter::relaxLevels(empty, modes));
}

TEST(BrowserLevels, AllQuillmontPassesEveryFactoryAndExpansionItemAndNoUserItem)
{
    AttributeCatalog catalog;
    fillCatalog(catalog, searchItems());
    allLevels(catalog);
    setLevel(catalog, 0, "Library", {"All Quillmont"});
    CatalogFilter filter;
    filter.refilter(catalog, FilterSettings());
    EXPECT_EQ(passedNames(catalog),
              std::vector<std::string>({"Warm Pad", "Grand Piano", "Keys of Glass", "Soft warm pad"}));
    for (const std::string& name : passedNames(catalog))
        for (const Item& item : searchItems())
            if (name == item.name)
                EXPECT_EQ(std::string(item.path).find("/User/"), std::string::npos) << name;
}

class RecordingWeights : public SorvelleWeights {
public:
    double attributeWeight(const char* name) override
    {
        asked.push_back(name);
        return std::string(name) == "Mood" ? 2.0 : 1.0;
    }
    double nameWordWeight(const std::vector<std::string>&) override { return 3.0; }
    double keywordWeight(const std::vector<std::string>&) override { return 0.5; }
    std::vector<std::string> asked;
};

TEST(BrowserSorvelle, OnlyTheLastLevelFiltersAndTheReferenceGetsThePointForItsOwnName)
{
    AttributeCatalog catalog;
    fillCatalog(catalog, {
                             {"Warm Analog Pad", "/lib/Factory/Core", "Category=Pad;Mood=Warm;Keywords=soft, lush;Tempo=Slow"},
                             {"Warm Pad", "/lib/Factory/Core", "Category=Pad;Mood=Warm;Keywords=lush;Tempo=Slow"},
                             {"Cold Keys", "/u/User/a", "Category=Keys;Mood=Cold;Tempo=Slow"},
                             {"The Analog and 2000", "/u/User/a", "Category=Keys;Tempo=Fast"},
                         });
    LibraryItemRef reference;
    reference.name.assign("Warm Analog Pad");
    reference.attributes.setAttribute("Category", "Pad", true);
    reference.attributes.setAttribute("Mood", "Warm", true);
    reference.attributes.setAttribute("Keywords", "soft, lush", true);
    reference.attributes.setAttribute("Tempo", "Slow", true);
    allLevels(catalog);
    // Levels 0 to 4 would reject everything; in the Sorvelle view they are ignored.
    setLevel(catalog, 1, "Category", {"Nothing"});
    setLevel(catalog, 4, "Mood", {"Nothing"});
    setLevel(catalog, 5, "Tempo", {"Slow"});
    RecordingWeights weights;
    FilterSettings settings;
    settings.sorvelleView = true;
    settings.reference = &reference;
    settings.weights = &weights;
    CatalogFilter filter;
    filter.refilter(catalog, settings);
    EXPECT_EQ(passedNames(catalog), std::vector<std::string>({"Warm Analog Pad", "Warm Pad", "Cold Keys"}));
    EXPECT_STREQ(catalog.selectedValues[1].textAt(0), "Nothing") << "nothing was widened";
    auto score = [&](int i) {
        SimpleString value;
        catalog.entryAt(i)->attributes.getFirstValue("_Sorvelle", value);
        return std::string(value.text());
    };
    // The reference: Category 1 + Mood 2 + Keywords attribute 1 + Tempo 1, three name
    // words * 3, one for the equal name, two keywords * 0.5 = 5 + 9 + 1 + 1 = 16.
    EXPECT_EQ(score(0), "16");
    // "Warm Pad": Category 1 + Mood 2 + Tempo 1, two name words * 3, keyword "lush"
    // 0.5: 4 + 6 + 0.5 = 10.5, cut to 10.
    EXPECT_EQ(score(1), "10");
    // "Cold Keys": Tempo 1.
    EXPECT_EQ(score(2), "1");
    EXPECT_EQ(filter.sorvelleMax(), 16);
    // Each attribute weight is asked once per name and item.
    EXPECT_EQ(std::count(weights.asked.begin(), weights.asked.end(), "Mood"), 2);
    // Words: no short ones, stop words or numbers.
    EXPECT_EQ(sorvelleWords("The Analog and 2000 under, x;with.Pad 3.5"),
              std::vector<std::string>({"Analog", "Pad"}));
}

// ---- against the python3 model --------------------------------------------------------------

std::vector<std::string> split(const std::string& text, char separator)
{
    std::vector<std::string> out;
    if (text.empty())
        return out;
    std::string piece;
    std::istringstream in(text);
    while (std::getline(in, piece, separator))
        out.push_back(piece);
    if (text.back() == separator)
        out.push_back("");
    return out;
}

TEST(BrowserReference, AGeneratedCatalogOf5000ItemsFiltersListForListAsThePythonModelDoes)
{
    const std::string folder = brastel::test::makeTempDir("browser-reference");
    const std::string script = brastel::test::sourcePath("tests/gui/browser/scripts/browser_filter_reference.py");
    ASSERT_EQ(brastel::test::runCommand("python3 '" + script + "' generate '" + folder + "' 5000"), 0);

    AttributeCatalog catalog;
    std::ifstream items(folder + "/catalog.txt");
    for (std::string line; std::getline(items, line);) {
        const std::vector<std::string> fields = split(line, '\t');
        ASSERT_EQ(fields.size(), 4u) << line;
        LibraryItemRef* item = makeItem(fields[0], fields[1], fields[3]);
        item->library.assign(fields[2].c_str());
        catalog.addEntry(item);
    }
    ASSERT_EQ(catalog.entryCount(), 5000);

    std::ifstream cases(folder + "/cases.txt");
    std::ifstream expected(folder + "/expected.txt");
    CatalogFilter filter;
    int caseNumber = -1;
    std::string line;
    std::getline(cases, line);
    ASSERT_EQ(line, "CASE");
    while (cases) {
        ++caseNumber;
        FilterSettings settings;
        for (int level = 0; level < AttributeCatalog::kLevels; ++level) {
            ASSERT_TRUE(std::getline(cases, line));
            const std::vector<std::string> fields = split(line, '\t');
            ASSERT_EQ(fields.size(), 4u) << line;
            catalog.selectedName[level].assign(fields[1].c_str());
            settings.matchModes[level] = std::stoi(fields[2]);
            catalog.selectedValues[level].clear();
            for (const std::string& v : split(fields[3], '|'))
                catalog.selectedValues[level].addCString(v.c_str());
            if (catalog.selectedValues[level].count() == 0)
                catalog.selectedValues[level].addCString("All");
        }
        ASSERT_TRUE(std::getline(cases, line));
        ASSERT_EQ(line.substr(0, 2), "S\t");
        settings.searchText = line.substr(2);
        filter.refilter(catalog, settings);

        ASSERT_TRUE(std::getline(expected, line));
        ASSERT_EQ(line, "CASE");
        ASSERT_TRUE(std::getline(expected, line));
        EXPECT_EQ(passedNames(catalog), split(line.substr(2), '|'))
            << "case " << caseNumber << " search " << settings.searchText;
        ASSERT_TRUE(std::getline(expected, line));
        std::ostringstream counts;
        for (int level = 0; level < AttributeCatalog::kLevels; ++level)
            counts << (level ? " " : "") << catalog.levelCounts[level];
        EXPECT_EQ(counts.str(), line.substr(2)) << "case " << caseNumber;
        for (int level = 0; level < AttributeCatalog::kLevels; ++level) {
            ASSERT_TRUE(std::getline(expected, line));
            std::vector<std::string> values;
            for (int v = 0; v < catalog.selectedValues[level].count(); ++v)
                values.push_back(catalog.selectedValues[level].textAt(v));
            EXPECT_EQ(values, split(line.substr(2), '|')) << "case " << caseNumber << " level " << level;
        }
        if (!std::getline(cases, line))
            break;
        ASSERT_EQ(line, "CASE");
    }
    EXPECT_EQ(caseNumber, 19);
    brastel::test::runCommand("rm -rf '" + folder + "'");
}

// ---- through the pane --------------------------------------------------------------------

class FilteringBrowser : public ::testing::Test {
protected:
    FilteringBrowser() : frame(new kit::Frame(kit::Rect(0, 0, 1200, 720), nullptr, nullptr)), driver(frame) {}
    ~FilteringBrowser() override
    {
        platformSetAlertHandler(nullptr);
        frame->forget();
    }
    TestBrowser* open(const std::vector<Item>& items)
    {
        BrowserSettings settings;
        settings.x = 10;
        settings.y = 20;
        settings.kindText = "Patch";
        settings.libraryTitle = "Fixture Library";
        settings.marks = true;
        browser = new TestBrowser(nullptr, settings);
        browser->build();
        frame->addView(static_cast<GOPane*>(browser));
        fillCatalog(browser->catalog(), items);
        browser->setCatalogFilled(true);
        browser->refreshAllLevels();
        driver.idle();
        return browser;
    }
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

    kittest::KitScope scope;
    kit::Frame* frame;
    kit::FrameDriver driver;
    TestBrowser* browser = nullptr;
};

TEST_F(FilteringBrowser, AnUnparsedSearchTextShowsTheNoticeAndTypedKeysFilterTheRows)
{
    open(searchItems());
    std::vector<std::string> notices;
    platformSetAlertHandler([&](const char* title, const char* text, const char* const*, int) {
        notices.push_back(std::string(title) + ": " + text);
        return 0;
    });
    TextEditField* field = browser->searchField();
    field->setText("bass OR");
    browser->valueChanged(nullptr, field);
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0], "Notice: Cannot parse search string:  incomplete OR ");
    field->setText("k");
    browser->valueChanged(nullptr, field);
    EXPECT_EQ(rows(), std::vector<std::string>({"Keys of Glass", "kick Drum"}));
    EXPECT_EQ(notices.size(), 1u);
}

TEST_F(FilteringBrowser, ColumnsOfferTheValuesOfTheItemsThatReachedThemAndHeadersGreyTheOthers)
{
    open(searchItems());
    browser->presetLevelAttribute(1, "Category");
    browser->refreshLevelsFrom(0);
    browser->levelList(1)->getList()->selectText("Pad", true);
    browser->refreshLevelsFrom(1);
    EXPECT_EQ(rows(), std::vector<std::string>({"Pad of Ice", "Soft warm pad", "Warm Pad"}));
    // Level 2's header names "Type", which no item has: every item passes it, and its
    // column offers "All" alone; the "Texture" name is greyed at level 2, since no item
    // that reached it carries one.
    EXPECT_STREQ(browser->headerAttribute(2).text(), "");
    PopupMenu* header = browser->headerMenu(3);
    SimpleString title;
    bool sawTexture = false;
    for (int e = 0; e < header->getNbEntries(); ++e) {
        header->getEntryTitle(e, title);
        if (title.compare("Texture") == 0)
            sawTexture = true;
    }
    EXPECT_TRUE(sawTexture);
    EXPECT_EQ(browser->catalog().levelNames[2].indexOf("Texture"), -1);
    EXPECT_GE(browser->catalog().levelNames[0].indexOf("Texture"), 0);
}

} // namespace browserfilterstest
