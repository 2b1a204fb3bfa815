// A browser shown headless over three sound libraries indexed by the product's own
// builder: where its views lie, how the header menus, columns and match modes narrow
// the rows, the search text, and what it looks like empty and filled.
#include "BrowserTestSupport.h"
#include "KitTestSupport.h"

#include "Bitmap.h"
#include "BitmapCache.h"
#include "Frame.h"
#include "FrameDriver.h"
#include "ImageControl.h"
#include "ListPane.h"
#include "ModalResponder.h"
#include "PopupMenu.h"
#include "StripSwitches.h"
#include "TextEditField.h"
#include "TextLabel.h"
#include "TextList.h"

#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace columnbrowsertest {

using browsertest::FixtureLibraries;
using browsertest::TestBrowser;

// The browser's top-left corner in the frame. Both values are nonzero and differ, so a view placed
// without the offset, or with the axes swapped, misses the positions the tests expect.
constexpr double kX = 10;
constexpr double kY = 20;

// Reads the lines in list order into strings of their own, so two lists, or one list before and
// after a refresh, can be compared as vectors.
std::vector<std::string> rows(ListPane* list)
{
    std::vector<std::string> out;
    // One buffer serves the whole loop; push_back makes a std::string of its text before the next
    // line overwrites it.
    SimpleString text("", SimpleString::zeroed);
    for (int i = 0; i < list->lineCount(); ++i) {
        list->getLineText(i, text);
        out.push_back(text.text());
    }
    return out;
}

// Takes its argument by value, so the caller's vector keeps its order. Used where a test cares
// which rows are listed but not in what order.
std::vector<std::string> sorted(std::vector<std::string> v)
{
    std::sort(v.begin(), v.end());
    return v;
}

// The browser in a frame, as a window shows it.
class BrowserInFrame : public ::testing::Test {
protected:
    // The driver is built from the frame, which works because frame is declared before driver. The
    // libraries come earlier still, so each test has sound files and an index made for it alone.
    BrowserInFrame() : frame(new kit::Frame(kit::Rect(0, 0, 1200, 720), nullptr, nullptr)), driver(frame) {}
    ~BrowserInFrame() override
    {
        // This body runs before the members are destroyed, so the responder is detached while it
        // still exists, and the frame is given up while the index that open() handed to the
        // browser is still alive.
        kit::setModalResponder(nullptr);
        frame->forget();
    }
    // Builds a browser over the index and puts it into the frame; the idle call then lets pending
    // work run before a test looks at the views. The index is passed as a pointer and must outlive
    // the browser. A second call replaces the member but leaves the first browser in the frame
    // unless the test removes it.
    TestBrowser* open(Index* index)
    {
        BrowserSettings settings;
        settings.x = kX;
        settings.y = kY;
        settings.index = index;
        settings.kindText = "Patch";
        settings.libraryTitle = "Fixture Library";
        browser = new TestBrowser(nullptr, settings);
        browser->build();
        frame->addView(static_cast<GOPane*>(browser));
        driver.idle();
        return browser;
    }
    // Selects the value of a level's column as a plain click on its line does.
    void clickValue(int level, const char* value, std::int32_t buttons = kit::kLButton)
    {
        ListPane* list = browser->levelList(level);
        // The line is found by its text, so the column must already list the value. A failing
        // ASSERT returns from this helper alone; the calling test carries on.
        const int line = list->getList()->indexOf(value);
        ASSERT_GE(line, 0) << value;
        TextList* text = list->getList();
        const kit::Point at = text->localToFrame(
            kit::Point(text->getViewSize().left + 20, text->getViewSize().top + 2 + (line + 0.5) * text->getLineHeight()));
        driver.click(at.x, at.y, buttons);
    }
    // Chooses an attribute in a level's header menu through the menu's popup.
    void chooseHeader(int level, const char* attribute)
    {
        PopupMenu* header = browser->headerMenu(level);
        // Stays -1 when no entry has that title, which the ASSERT below turns into a failure.
        int position = -1;
        SimpleString title("", SimpleString::zeroed);
        for (int i = 0; i < header->getNbEntries(); ++i)
            if (header->getEntryTitle(i, title) && title.compare(attribute) == 0)
                position = i;
        ASSERT_GE(position, 0) << attribute;
        // The answer must be queued and the responder installed before the click, because the
        // click is what opens the popup that asks for it.
        responder.queueMenuEntry(position);
        kit::setModalResponder(&responder);
        const kit::Rect& r = header->getViewSize();
        // The header's rectangle is used without conversion, unlike the list in clickValue: it is
        // already in frame coordinates, as the view tree test confirms by comparing it with kX.
        driver.click(r.left + 10, r.top + 5);
    }

    // Members are built in this order and destroyed in reverse, so the scope surrounds the
    // libraries, frame and driver. The frame is a plain pointer that the destructor has to
    // release.
    kittest::KitScope scope;
    FixtureLibraries libraries;
    kit::Frame* frame;
    kit::FrameDriver driver;
    kit::ScriptedResponder responder;
    TestBrowser* browser = nullptr;
};

TEST_F(BrowserInFrame, TheViewTreeShowsTheSearchFieldAndTheLevelColumnsInPlace)
{
    open(libraries.index.get());
    const std::string dump = driver.dumpTree();
    std::ostringstream field;
    // With the corner at (10, 20) the text looked for is "TextEditField (903, 78, 1118, 96)".
    field << "TextEditField (" << kX + 893 << ", " << kY + 58 << ", " << kX + 1108 << ", " << kY + 76 << ")";
    EXPECT_NE(dump.find(field.str()), std::string::npos) << dump;

    // Level columns 1 to 4 are shown, 178 apart; level 5 is built but hidden.
    std::set<double> shownLefts;
    // A vector rather than a set, so a second hidden list at the same place would still show up as
    // a difference.
    std::vector<double> hiddenLefts;
    // Captures left, top, right and bottom, then the rest of the line, where the dump marks a view
    // as hidden. The top, kY + 118 = 138, is what tells the level columns from other lists.
    const std::regex line(R"(^\s*ListPane \((-?[0-9.]+), ([0-9.]+), ([0-9.]+), ([0-9.]+)\)(.*)$)");
    std::istringstream in(dump);
    for (std::string text; std::getline(in, text);) {
        std::smatch m;
        if (!std::regex_match(text, m, line) || std::stod(m[2]) != kY + 118)
            continue;
        if (m[5].str().find("hidden") == std::string::npos)
            shownLefts.insert(std::stod(m[1]));
        else
            hiddenLefts.push_back(std::stod(m[1]));
    }
    // The expected lefts are 34, 212, 390 and 568. These are whole numbers, which a double holds
    // exactly, so looking them up in the set is reliable.
    for (int i = 1; i <= 4; ++i)
        EXPECT_EQ(shownLefts.count(kX + 24 + (i - 1) * 178), 1u) << "level " << i << "\n" << dump;
    // Level 5 continues the same spacing: 34 + 4 * 178 = 746.
    EXPECT_EQ(hiddenLefts, std::vector<double>({kX + 24 + 4 * 178}));
    // The search switch and the header menus of levels 1 to 4, 120 wide from x + 22: each
    // over its own column, the first not at the window's edge.
    EXPECT_NE(dump.find("CycleSwitch (" + std::to_string(int(kX + 896)) + ", " + std::to_string(int(kY + 54))),
              std::string::npos);
    // The headers step by 177 but the columns by 178, so the lefts are 32, 209, 386 and 563, and a
    // header starts 2 left of its column at level 1 and 5 left of it at level 4.
    for (int i = 1; i <= 4; ++i) {
        const kit::Rect& r = browser->headerMenu(i)->getViewSize();
        EXPECT_EQ(r.left, kX + 22 + (i - 1) * 177);
        EXPECT_EQ(r.width(), 120);
    }
}

TEST_F(BrowserInFrame, HeaderMenusOfferTheIndexsAttributesAndEveryLevelShowsAnotherOne)
{
    open(libraries.index.get());
    PopupMenu* header = browser->headerMenu(1);
    std::vector<std::string> offered;
    SimpleString title("", SimpleString::zeroed);
    for (int i = 0; i < header->getNbEntries(); ++i) {
        header->getEntryTitle(i, title);
        offered.push_back(title.text());
    }
    // Sorted without regard to case.
    EXPECT_EQ(offered, std::vector<std::string>({"Author", "Era", "Genre", "Mood", "Tempo", "Type"}));
    // A set drops duplicates, so five entries from five levels mean that no attribute is shown
    // twice. The index offers six, which leaves one unused.
    std::set<std::string> shown;
    for (int level = 0; level < 5; ++level)
        shown.insert(browser->headerAttribute(level).text());
    EXPECT_EQ(shown.size(), 5u);
    // Every item passes while every column holds only "All".
    EXPECT_EQ(browser->itemList()->lineCount(), int(browsertest::fixtureItems().size()));
}

TEST_F(BrowserInFrame, ChoosingAnotherLevelsAttributeMovesThatLevelAndRefreshesFromTheChosenOne)
{
    open(libraries.index.get());
    // Kept in a variable of its own, because level 4 shows something else once level 2 has taken
    // this attribute.
    const SimpleString fourth = browser->headerAttribute(4);
    // Opening the browser may have recorded refreshes already; the check below expects exactly
    // one, from level 2, and none for the level that had to give way.
    browser->refreshes.clear();
    chooseHeader(2, fourth.text());
    EXPECT_STREQ(browser->headerAttribute(2).text(), fourth.text());
    EXPECT_STRNE(browser->headerAttribute(4).text(), fourth.text());
    std::set<std::string> shown;
    for (int level = 0; level < 5; ++level)
        shown.insert(browser->headerAttribute(level).text());
    EXPECT_EQ(shown.size(), 5u) << "no two levels show one attribute";
    EXPECT_EQ(browser->refreshes, std::vector<std::int32_t>({2}));
    // Level 2's column now lists the values of its new attribute.
    StringList values;
    const SimpleString attribute = browser->headerAttribute(2);
    // No column has a value selected, so the index is asked without restrictions. The extra line
    // is "All": an attribute such as Tempo, with Fast, Mid and Slow, gives 3 + 1 = 4 lines.
    libraries.index->collectAttributeValues(&attribute, values, nullptr, nullptr, nullptr, nullptr, nullptr,
                                            nullptr, nullptr, nullptr);
    EXPECT_EQ(browser->levelList(2)->lineCount(), values.count() + 1);
}

TEST_F(BrowserInFrame, AColumnHoldingOnlyAllAddsNothingToTheSearch)
{
    open(libraries.index.get());
    // The two results run in parallel: lists[i] holds the values selected for the attribute at
    // names[i].
    StringList names;
    StringList lists[ColumnBrowserPane::kMaxValueLists];
    browser->collectLevelSelections(6, names, lists);
    EXPECT_EQ(names.count(), 0);

    browser->presetLevelAttribute(1, "Mood");
    // The refresh fills the column with the values of Mood; without it clickValue might not find
    // "Soft".
    browser->refreshLevelsFrom(1);
    clickValue(1, "Soft");
    browser->collectLevelSelections(6, names, lists);
    ASSERT_EQ(names.count(), 1);
    EXPECT_STREQ(names.textAt(0), "Mood");
    ASSERT_EQ(lists[0].count(), 1);
    EXPECT_STREQ(lists[0].textAt(0), "Soft");
    EXPECT_EQ(sorted(rows(browser->itemList())), std::vector<std::string>({"Soft Strings", "Warm Pad"}));

    clickValue(1, "All");
    // The results still hold Mood and Soft from the call before, so a count of 0 also requires the
    // call to empty what it is given.
    browser->collectLevelSelections(6, names, lists);
    EXPECT_EQ(names.count(), 0);
    EXPECT_EQ(browser->itemList()->lineCount(), int(browsertest::fixtureItems().size()));
}

TEST_F(BrowserInFrame, OptionClickSetsNotAndThePlainClickAfterItOr)
{
    open(libraries.index.get());
    browser->presetLevelAttribute(1, "Type");
    browser->refreshLevelsFrom(1);
    ImageControl* indicator = browser->modeIndicator(1);
    const double frameHeight = indicator->getViewSize().height();
    // The picture stacks three frames, one for each match mode, and the indicator is one frame
    // high. Its source offset therefore tells which mode is drawn: 0 for or, one height for and,
    // two for not.
    EXPECT_EQ(frameHeight, BitmapCache::getBitmap(6310)->getHeight() / 3);

    clickValue(1, "Pad", kit::kLButton | kit::kAlt);
    EXPECT_EQ(browser->listMatchMode(1), ColumnBrowserPane::kNot);
    EXPECT_EQ(browser->modeMenu(1)->getSelectedIndex(), 2);
    EXPECT_EQ(indicator->getSourceOffset().y, 2 * frameHeight) << "the third frame";
    EXPECT_FLOAT_EQ(indicator->getValue(), 1.0f);

    // The column is still in the not mode here, so this checks that a plain click resets the mode
    // rather than keeping it.
    clickValue(1, "Keys");
    EXPECT_EQ(browser->listMatchMode(1), ColumnBrowserPane::kOr);
    EXPECT_EQ(browser->modeMenu(1)->getSelectedIndex(), 0);
    EXPECT_EQ(indicator->getSourceOffset().y, 0);

    clickValue(1, "Bass", kit::kLButton | kit::kControl);
    EXPECT_EQ(browser->listMatchMode(1), ColumnBrowserPane::kAnd);
    EXPECT_EQ(indicator->getSourceOffset().y, frameHeight);
}

TEST_F(BrowserInFrame, TheSearchTextNarrowsTheRowsAndThePlaceholderCountsAsEmpty)
{
    open(libraries.index.get());
    const int all = int(browsertest::fixtureItems().size());
    TextEditField* field = browser->searchField();
    struct Case {
        const char* text;
        int rows;
        float switchValue;
    };
    // "Pad" finds Warm Pad and Dark Pad, "Keys" finds Glass Keys and Pluck Keys. The placeholder
    // in odd case must act like an empty field. The cases share one browser, so those after the
    // first also show that the previous search is undone.
    const std::vector<Case> cases = {{"Pad", 2, 1}, {"sEaRcH", all, 0}, {"", all, 0}, {"Keys", 2, 1}};
    for (const Case& c : cases) {
        field->setText(c.text);
        // The text is set by code, not typed, so the test itself reports the change to the
        // browser, passing the field as the control that changed.
        browser->valueChanged(nullptr, field);
        EXPECT_EQ(browser->itemList()->lineCount(), c.rows) << c.text;
        EXPECT_FLOAT_EQ(browser->searchSwitch()->storedValue() > 0.5f ? 1.0f : 0.0f, c.switchValue) << c.text;
    }
    // An emptied field shows the placeholder again.
    field->setText("");
    browser->valueChanged(nullptr, field);
    SimpleString text;
    field->getText(text);
    EXPECT_STREQ(text.text(), "Search");

    field->setText("Pad");
    browser->valueChanged(nullptr, field);
    // Passing the clear image as the changed control stands for a click on it. The search for
    // "Pad" before it gives the clearing something to undo.
    browser->valueChanged(nullptr, browser->clearSearchImage());
    EXPECT_EQ(browser->itemList()->lineCount(), all);
}

TEST_F(BrowserInFrame, EveryRefreshEvaluatesEveryLevelWhateverLevelItStartsFrom)
{
    open(libraries.index.get());
    browser->presetLevelAttribute(1, "Mood");
    browser->presetLevelAttribute(2, "Type");
    browser->refreshLevelsFrom(1);
    // Seven items give five types, since Pad and Keys occur twice and are listed once.
    EXPECT_EQ(rows(browser->levelList(2)), std::vector<std::string>({"All", "Bass", "Keys", "Lead", "Pad", "Strings"}));
    // A value chosen without the column's own refresh: a refresh from beyond the last
    // level still filters the rows and refills the later columns after it.
    browser->levelList(1)->selectText("Soft");
    browser->refreshLevelsFrom(6);
    EXPECT_EQ(sorted(rows(browser->itemList())), std::vector<std::string>({"Soft Strings", "Warm Pad"}));
    // Soft leaves Warm Pad and Soft Strings, so Bass, Keys and Lead drop out of the Type column.
    EXPECT_EQ(rows(browser->levelList(2)), std::vector<std::string>({"All", "Pad", "Strings"}));
    EXPECT_EQ(browser->catalog().levelCounts[1], 2);
}

TEST_F(BrowserInFrame, ABrowserBuiltFromAnotherShowsItsLevelsRowsAndSearchText)
{
    open(libraries.index.get());
    browser->presetLevelAttribute(1, "Mood");
    browser->refreshLevelsFrom(1);
    clickValue(1, "Bright");
    browser->searchField()->setText("Keys");
    browser->valueChanged(nullptr, browser->searchField());
    // Bright alone would leave three items; the search text drops Bright Lead, and Glass Keys from
    // Alpha and Pluck Keys from Gamma remain.
    ASSERT_EQ(browser->itemList()->lineCount(), 2);

    // The copy gets an empty index: whatever it shows came from the source.
    PointerArray none;
    // Declared before the copy, so it is destroyed after the browser that was given its address.
    Index empty(none, -1);
    BrowserSettings settings;
    settings.x = kX;
    settings.y = kY;
    settings.index = &empty;
    settings.libraryTitle = "Copy";
    TestBrowser copy(nullptr, settings);
    // Called directly instead of build(), so that the source browser can be passed in. The copy is
    // not added to the frame.
    copy.buildViews("Patch", kX, kY, &empty, nullptr, 0, true, browser, false);
    EXPECT_TRUE(copy.syncedFromOther());
    EXPECT_EQ(rows(copy.itemList()), rows(browser->itemList()));
    EXPECT_STREQ(copy.headerAttribute(1).text(), "Mood");
    EXPECT_EQ(rows(copy.levelList(1)), rows(browser->levelList(1)));
    SimpleString text;
    copy.searchField()->getText(text);
    EXPECT_STREQ(text.text(), "Keys");
    EXPECT_EQ(copy.rowLibraries().count(), 2);
}

TEST_F(BrowserInFrame, TheCurrentItemStaysSelectedAcrossSearches)
{
    open(libraries.index.get());
    // The current item is known by name and library together; both are set before the search that
    // has to find its row again.
    browser->selectedNameLabel()->setText("Dark Pad");
    browser->currentItem().library.assign("Beta");
    browser->runSearch();
    SimpleString name;
    // Row -1 stands for the selected row here, so the name shows that the search selected Dark
    // Pad.
    browser->getRowName(-1, name);
    EXPECT_STREQ(name.text(), "Dark Pad");

    LibraryItemRef item;
    ASSERT_TRUE(browser->getSelectedItem(item));
    EXPECT_STREQ(item.library.text(), "Beta");
    SimpleString mood("", SimpleString::zeroed);
    item.attributes.getFirstValue("Mood", mood);
    EXPECT_STREQ(mood.text(), "Dark");

    // No row has this name, so the search must drop the earlier selection instead of leaving it on
    // some other row.
    browser->selectedNameLabel()->setText("Nothing Like It");
    browser->runSearch();
    EXPECT_EQ(browser->itemList()->getSelectedIndex(), -1);
    EXPECT_FALSE(browser->getSelectedItem(item));
}

TEST_F(BrowserInFrame, RenderedEmptyAndFilledBrowsersShowTheSelectedRow)
{
    const std::string folder = brastel::test::makeTempDir("browser-pictures");
    PointerArray none;
    Index empty(none, -1);
    open(&empty);
    ListPane* list = browser->itemList();
    EXPECT_EQ(list->lineCount(), 0);
    TextList* text = list->getList();
    // Where the third row lies in the window.
    const kit::Point row = text->localToFrame(
        kit::Point(text->getViewSize().left + 100, text->getViewSize().top + 2 + 2.5 * text->getLineHeight()));
    const std::string emptyPng = folder + "/empty.png";
    ASSERT_TRUE(driver.renderToPng(emptyPng));
    const kit::Color selected(41, 53, 69, 255);
    const std::string selectedText = "41,53,69,255";
    // Taken before anything is selected: if this spot had the selection colour anyway, the same
    // check on the filled browser would prove nothing.
    EXPECT_NE(kittest::imageMagickPixel(emptyPng, int(row.x), int(row.y)), selectedText);

    // The first browser refers to the index local to this test, while the frame lives until the
    // fixture is destroyed, so the browser has to leave the frame here.
    frame->removeView(static_cast<GOPane*>(browser), true);
    browser = nullptr;
    open(libraries.index.get());
    list = browser->itemList();
    ASSERT_EQ(list->lineCount(), int(browsertest::fixtureItems().size()));
    // Index 2 is the third row, the one the point was computed for. That point still holds because
    // open() builds the second browser at the same place.
    list->select(2, 1);
    driver.idle();
    const std::string filledPng = folder + "/filled.png";
    ASSERT_TRUE(driver.renderToPng(filledPng));
    EXPECT_EQ(kittest::imageMagickPixel(filledPng, int(row.x), int(row.y)), selectedText);
    // Reads the same spot through the driver as well, so the colour is checked without going
    // through the PNG file and ImageMagick.
    const kit::Color probe = driver.pixelAt(int(row.x), int(row.y));
    EXPECT_EQ(probe.red, selected.red);
    EXPECT_EQ(probe.green, selected.green);
    EXPECT_EQ(probe.blue, selected.blue);
    // The rows above and below keep the list's background.
    const int lineHeight = list->getList()->getLineHeight();
    // One line height up or down lands in the middle of rows 1 and 3, which both exist among the
    // seven, so a selection drawn too tall is noticed.
    EXPECT_NE(kittest::imageMagickPixel(filledPng, int(row.x), int(row.y - lineHeight)), selectedText);
    EXPECT_NE(kittest::imageMagickPixel(filledPng, int(row.x), int(row.y + lineHeight)), selectedText);
}

} // namespace columnbrowsertest
