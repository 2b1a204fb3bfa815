// The sound designers' featured order and the bulk tag edits over the listed items:
// rows dragged in the item list and bar clicks in the featured sort (the index read
// back after each), the interleave and the renumbering repair, and the tag edits with
// their counting rules; an index file after a bulk type rename is compared with a
// python rename of the file before it.
#include "BrowserTestSupport.h"
#include "KitTestSupport.h"

#include "AttributeList.h"
#include "Frame.h"
#include "FrameDriver.h"
#include "LibraryItemRef.h"
#include "ListPane.h"
#include "ModalResponder.h"
#include "PopupMenu.h"
#include "SoundDesignerMode.h"
#include "StringList.h"
#include "TextList.h"
#include "ValueConversions.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace browserfeaturedtest {

using browsertest::FixtureItem;
using browsertest::FixtureLibraries;
using browsertest::TestBrowser;

constexpr const char* kRecalculationQuestion =
    "Caution: Featured Order numbers need to be recalculated.  You can manually run the Featured Order repair tool, "
    "or the software can do it automatically now.   Before proceeding, you may want to backup the patch library via "
    "the Finder.   Proceed with automatic recalculation?";

class FeaturedFixture : public ::testing::Test {
protected:
    FeaturedFixture() : frame(new kit::Frame(kit::Rect(0, 0, 1200, 900), nullptr, nullptr)), driver(frame)
    {
        kit::connectPlatformPanels();
        kit::setModalResponder(&responder);
        setSoundDesignerMode(true);
    }
    ~FeaturedFixture() override
    {
        setSoundDesignerMode(false);
        if (browser)
            frame->removeView(static_cast<GOPane*>(browser), true);
        kit::setModalResponder(nullptr);
        frame->forget();
    }
    // The browser over a library of these items, listed in the featured sort.
    // Factory libraries by default: the featured sort orders only curated items by
    // their number. The tag edits use a user's library, whose index file they rewrite.
    TestBrowser* open(const std::vector<FixtureItem>& items, const char* sort = "Featured",
                      const char* branch = "Factory/Libraries")
    {
        libraries = std::make_unique<FixtureLibraries>(items, branch);
        BrowserSettings settings;
        settings.index = libraries->index.get();
        settings.libraryTitle = "Fixture Library";
        settings.marks = true;
        browser = new TestBrowser(nullptr, settings);
        browser->build();
        frame->addView(static_cast<GOPane*>(browser));
        driver.idle();
        chooseSort(sort);
        return browser;
    }
    // The sort menu's entry chosen by a click; the fixture's responder answers it and
    // what follows.
    void chooseSort(const char* title)
    {
        PopupMenu* menu = browser->sortMenu();
        int position = -1;
        SimpleString text;
        for (int i = 0; i < menu->getNbEntries(); ++i)
            if (menu->getEntryTitle(i, text) && text.compare(title) == 0)
                position = i;
        ASSERT_GE(position, 0) << title;
        responder.queueMenuEntry(position);
        const kit::Rect& r = menu->getViewSize();
        const kit::Point at = menu->localToFrame(kit::Point(r.left + 5, r.top + 5));
        driver.click(at.x, at.y);
        driver.idle();
    }
    TextList* list() { return browser->itemList()->getList(); }
    std::vector<std::string> rows()
    {
        std::vector<std::string> out;
        SimpleString text("", SimpleString::zeroed);
        for (int i = 0; i < list()->lineCount(); ++i) {
            list()->getLineText(i, text);
            out.push_back(text.text());
        }
        return out;
    }
    kit::Point rowPoint(int row, double x)
    {
        const kit::Rect r = list()->getViewSize();
        const double y = r.top + 2 + (row - list()->getTopLine() + 0.5) * list()->getLineHeight();
        return list()->localToFrame(kit::Point(x, y));
    }
    // A row dragged as a musician drags it: held past the drag delay, moved a row at a time.
    void dragRow(int from, int to)
    {
        const double x = list()->getViewSize().left + 8;
        const kit::Point start = rowPoint(from, x);
        driver.mouseDown(start.x, start.y);
        std::this_thread::sleep_for(std::chrono::milliseconds(TextList::kDragDelayMs + 20));
        const int step = to > from ? 1 : -1;
        for (int row = from + step; row != to + step; row += step) {
            const kit::Point at = rowPoint(row, x);
            driver.mouseMoved(at.x, at.y);
        }
        const kit::Point end = rowPoint(to, x);
        driver.mouseUp(end.x, end.y);
        driver.idle();
    }
    std::string featuredOf(const char* name, const char* library = "Alpha")
    {
        LibraryItemRef item;
        browsertest::lookupItem(*libraries->index, item, library, name);
        SimpleString value("", SimpleString::zeroed);
        if (item.attributes.getFirstValue(BrowserPane::kFeaturedAttribute, value) < 0)
            return "<none>";
        return value.text();
    }
    LibraryItemRef* lookup(const char* name, const char* library = "Alpha")
    {
        return browsertest::lookupItem(*libraries->index, item, library, name);
    }
    std::vector<std::string> panels() const { return browsertest::panelTexts(responder); }
    std::string indexFile() const { return libraries->index->libraryAt(0)->indexPath.text(); }

    kittest::KitScope scope;
    std::unique_ptr<FixtureLibraries> libraries;
    kit::Frame* frame;
    kit::FrameDriver driver;
    kit::ScriptedResponder responder;
    TestBrowser* browser = nullptr;
    LibraryItemRef item;
};

TEST_F(FeaturedFixture, ADraggedRowTakesTheMidpointTopPlusOneOrBottomMinusOne)
{
    open({{"Alpha", "Amber", "Type=Pad;Featured Order=9"},
          {"Alpha", "Birch", "Type=Pad;Featured Order=7"},
          {"Alpha", "Cedar", "Type=Pad;Featured Order=5"}});
    ASSERT_EQ(rows(), (std::vector<std::string>{"Amber", "Birch", "Cedar"}));

    // Cedar between Amber (9) and Birch (7): the midpoint.
    dragRow(2, 1);
    EXPECT_EQ(rows(), (std::vector<std::string>{"Amber", "Cedar", "Birch"}));
    EXPECT_EQ(featuredOf("Cedar"), "8.000000");
    // Amber dropped at the end below Birch (7): one less.
    dragRow(0, 2);
    EXPECT_EQ(featuredOf("Amber"), "6.000000");
    // The rows' libraries and folders moved with them: Birch, last but one now, resolves.
    EXPECT_EQ(browser->rowLibraries().textAt(1), std::string("Alpha"));
    // Birch (row 1) to the top above Cedar (8): one more.
    dragRow(1, 0);
    EXPECT_EQ(featuredOf("Birch"), "9.000000");
    EXPECT_TRUE(panels().empty());
}

TEST_F(FeaturedFixture, DroppedAtTheEndBelowAnItemValuedFiveWritesFour)
{
    open({{"Alpha", "Amber", "Type=Pad;Featured Order=9"},
          {"Alpha", "Birch", "Type=Pad;Featured Order=7"},
          {"Alpha", "Cedar", "Type=Pad;Featured Order=5"}});
    dragRow(0, 2);
    EXPECT_EQ(rows(), (std::vector<std::string>{"Birch", "Cedar", "Amber"}));
    EXPECT_EQ(featuredOf("Amber"), "4.000000");
    EXPECT_EQ(featuredOf("Cedar"), "5");
}

TEST_F(FeaturedFixture, NeighboursWithinAThousandthAskAndCancelWritesOne)
{
    open({{"Alpha", "Amber", "Type=Pad;Featured Order=10.0005"},
          {"Alpha", "Birch", "Type=Pad;Featured Order=10"},
          {"Alpha", "Cedar", "Type=Pad;Featured Order=3"}});
    responder.queueButton(1);
    dragRow(2, 1);
    ASSERT_EQ(panels(), std::vector<std::string>{kRecalculationQuestion});
    EXPECT_EQ(featuredOf("Cedar"), "1.000000");
    EXPECT_EQ(featuredOf("Amber"), "10.0005");
}

TEST_F(FeaturedFixture, ToTheTopAboveAnItemWithoutValueAsksAndOkRenumbersTheList)
{
    open({{"Alpha", "Amber", "Type=Pad;Featured Order=5"}, {"Alpha", "Zinc", "Type=Pad"}});
    ASSERT_EQ(rows(), (std::vector<std::string>{"Amber", "Zinc"}));
    // Zinc has no number: its drag to the top writes nothing and asks nothing.
    dragRow(1, 0);
    EXPECT_TRUE(panels().empty());
    EXPECT_EQ(featuredOf("Zinc"), "<none>");
    // Amber to the top above Zinc: nothing to number from, the question; Cancel writes 1.
    responder.queueButton(1);
    dragRow(1, 0);
    ASSERT_EQ(panels(), std::vector<std::string>{kRecalculationQuestion});
    EXPECT_EQ(featuredOf("Amber"), "1.000000");
    // Back below Zinc (nothing above or below to number from: asked again, Cancel),
    // then to the top answered OK: the listed featured items renumbered, Zinc left alone.
    responder.queueButton(1);
    dragRow(0, 1);
    responder.queueButton(0);
    dragRow(1, 0);
    EXPECT_EQ(panels(), std::vector<std::string>(3, kRecalculationQuestion));
    EXPECT_EQ(featuredOf("Amber"), "999999.0");
    EXPECT_EQ(featuredOf("Zinc"), "<none>");
}

TEST_F(FeaturedFixture, WithoutSoundDesignerModeADragWritesNothing)
{
    open({{"Alpha", "Amber", "Type=Pad;Featured Order=9"},
          {"Alpha", "Birch", "Type=Pad;Featured Order=7"},
          {"Alpha", "Cedar", "Type=Pad;Featured Order=5"}});
    setSoundDesignerMode(false);
    browser->moveFeaturedItem(2, 1);
    EXPECT_EQ(featuredOf("Cedar"), "5");
}

TEST_F(FeaturedFixture, BarClicksInTheFeaturedSortFlagWithUniqueNumbersAndUnflag)
{
    open({{"Alpha", "Amber", "Type=Pad;Featured Order=9"}, {"Alpha", "Birch", "Type=Pad"},
          {"Alpha", "Cedar", "Type=Pad"}});
    ASSERT_EQ(rows(), (std::vector<std::string>{"Amber", "Birch", "Cedar"}));
    auto clickBar = [&](int row) {
        const kit::Rect r = list()->getViewSize();
        const double y = r.top + 2 + (row - list()->getTopLine() + 0.75) * list()->getLineHeight();
        const kit::Point at = list()->localToFrame(kit::Point(list()->getRatingX() + 2, y));
        driver.click(at.x, at.y);
        driver.idle();
    };
    clickBar(1);
    clickBar(2);
    EXPECT_EQ(featuredOf("Birch"), "100000000000.000000");
    EXPECT_EQ(featuredOf("Cedar"), "100000000001.000000");
    EXPECT_EQ(browser->featuredClickCount(), 2);
    // A click on a featured item unflags it: every pair goes.
    clickBar(0);
    EXPECT_EQ(featuredOf("Amber"), "<none>");
    EXPECT_EQ(browser->featuredClickCount(), 2);
}

TEST_F(FeaturedFixture, InterleaveNumbersEachCategoryFromTheTopAndStopsAtTheFirstItemWithoutValue)
{
    open({{"Alpha", "Bass One", "Category=Bass;Featured Order=30"},
          {"Alpha", "Bass Two", "Category=Bass;Featured Order=20"},
          {"Alpha", "Bass Three", "Category=Bass;Featured Order=10"},
          {"Alpha", "Keys One", "Category=Keys;Featured Order=50"},
          {"Alpha", "Keys Two", "Category=Keys;Featured Order=555505553"},
          {"Alpha", "Plain", "Category=Keys"}});
    browser->interleaveFeaturedOrder();
    // Category part 5555 - c (the first category is 1), position part 5555 - p.
    EXPECT_EQ(featuredOf("Bass One"), "555505554");
    EXPECT_EQ(featuredOf("Bass Two"), "555405554");
    EXPECT_EQ(featuredOf("Bass Three"), "555305554");
    // Keys Two sorts first in its category (the higher number).
    EXPECT_EQ(featuredOf("Keys Two"), "555505553");
    EXPECT_EQ(featuredOf("Keys One"), "555405553");
    EXPECT_EQ(featuredOf("Plain"), "<none>");
    // The list is back in the featured sort: the values alternate the categories.
    EXPECT_EQ(browser->getSortMode(), 0);
    EXPECT_EQ(browser->sortMenu()->getSelectedIndex(), 0);
    EXPECT_EQ(rows(), (std::vector<std::string>{"Bass One", "Keys Two", "Bass Two", "Keys One", "Bass Three", "Plain"}));
}

TEST_F(FeaturedFixture, RepairRenumbersTheListedFeaturedItemsInListOrder)
{
    open({{"Alpha", "Amber", "Type=Pad;Featured Order=0.5"},
          {"Alpha", "Birch", "Type=Pad;Featured Order=0.5"},
          {"Alpha", "Cedar", "Type=Pad;Featured Order=0.2"},
          {"Alpha", "Zinc", "Type=Pad"}});
    ASSERT_EQ(rows(), (std::vector<std::string>{"Amber", "Birch", "Cedar", "Zinc"}));
    EXPECT_EQ(browser->repairListed(0), 3);
    EXPECT_EQ(featuredOf("Amber"), "999999.0");
    EXPECT_EQ(featuredOf("Birch"), "999998.0");
    EXPECT_EQ(featuredOf("Cedar"), "999997.0");
    EXPECT_EQ(featuredOf("Zinc"), "<none>");
}

// A patch as the product's part writes it, with layers of these kinds switched on
// (true: a sampled instrument), and the tags it carries.
std::string oscPatchText(const std::vector<bool>& sampledLayers, const char* tags)
{
    std::string voices;
    for (bool sampled : sampledLayers) {
        char type[16];
        const float value = indexToParameterValue(sampled ? 10000 : 3);
        std::uint32_t bits = 0;
        std::memcpy(&bits, &value, sizeof bits);
        std::snprintf(type, sizeof type, "%08x", bits);
        voices += std::string("<VOICE><OSC type=\"") + type + "\" /><AENVPARAMS onOff=\"3f800000\" /></VOICE>";
    }
    return std::string("<?xml version=\"1.0\" encoding=\"ISO-8859-1\" standalone=\"no\"?>\n<VexoPart><SynthEngine>"
                       "<SYNTHENG ATTRIB_VALUE_DATA=\"") +
           tags + "\">" + voices + "</SYNTHENG></SynthEngine></VexoPart>\n";
}

TEST_F(FeaturedFixture, RepairModeOneRecomputesOscTypeFromEachItemsOwnFile)
{
    open({{"Alpha", "Amber", "Type=Pad;Osc Type=Synth Only;"},
          {"Alpha", "Birch", "Type=Pad;Osc Type=synth only;"},
          {"Alpha", "Cedar", "Type=Pad;Osc Type=Sample Only;"},
          {"Alpha", "Delta", "Type=Pad;Osc Type=Sample Only;"},
          {"Alpha", "Zinc", "Type=Pad;"}},
         "A-Z", "Libraries");
    ASSERT_EQ(rows(), (std::vector<std::string>{"Amber", "Birch", "Cedar", "Delta", "Zinc"}));
    const std::string folder = libraries->folderOf("Alpha") + "/Items/";
    const auto writePatch = [&](const char* name, const std::vector<bool>& layers, const char* tags) {
        std::ofstream(folder + name + ".zmap") << oscPatchText(layers, tags);
    };
    // Amber plays a sampled instrument only; Birch's synth layer agrees with its type
    // (case aside); Cedar's file is gone; Delta plays both kinds; Zinc has no type.
    writePatch("Amber", {true}, "Type=Pad;Osc Type=Synth Only;");
    writePatch("Birch", {false}, "Type=Pad;Osc Type=synth only;");
    std::remove((folder + "Cedar.zmap").c_str());
    writePatch("Delta", {false, true}, "Type=Pad;Osc Type=Sample Only;");
    writePatch("Zinc", {true}, "Type=Pad;");

    // Only the items whose type really changed count.
    EXPECT_EQ(browser->repairListed(1), 2);
    const auto oscTypeOf = [&](const char* name) {
        SimpleString value("", SimpleString::zeroed);
        if (lookup(name)->attributes.getFirstValue("Osc Type", value) < 0)
            return std::string("<none>");
        return std::string(value.text());
    };
    EXPECT_EQ(oscTypeOf("Amber"), "Sample Only");
    EXPECT_EQ(oscTypeOf("Birch"), "synth only");
    EXPECT_EQ(oscTypeOf("Cedar"), "Sample Only");
    EXPECT_EQ(oscTypeOf("Delta"), "Synth+Sample");
    EXPECT_EQ(oscTypeOf("Zinc"), "<none>");
    // The item file carries the new type too, once (every old value replaced).
    std::ifstream amber(folder + "Amber.zmap");
    const std::string text((std::istreambuf_iterator<char>(amber)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("Osc Type=Sample Only;"), std::string::npos) << text;
    EXPECT_EQ(text.find("Synth Only"), std::string::npos) << text;
}

// ---- bulk tag edits

const std::vector<FixtureItem>& tagItems()
{
    static const std::vector<FixtureItem> items = {
        // Tag texts as the product writes them, each pair ended by ';'.
        {"Alpha", "Amber", "Mood=Soft;Mood=Warm;Mood=Dark;Type=Pad;"},
        {"Alpha", "Birch", "Mood=Soft;Type=Keys;"},
        {"Alpha", "Cedar", "Type=Bass;"},
    };
    return items;
}

TEST_F(FeaturedFixture, AddOrRemoveTagCountsOnlyTheItemsItChanges)
{
    open(tagItems(), "A-Z", "Libraries");
    ASSERT_EQ(rows(), (std::vector<std::string>{"Amber", "Birch", "Cedar"}));
    struct Case {
        const char* name;
        const char* value;
        bool add;
        std::int32_t scope;
        std::int32_t expected;
    };
    // No row selected: scope 1 changes nothing.
    list()->select(-1, 1);
    ASSERT_LT(browser->itemList()->selectedRow(), 0);
    for (const Case& c : {Case{"Mood", "Soft", true, 1, 0}, Case{"Mood", "Soft", true, 0, 1},
                          Case{"Mood", "Soft", true, 0, 0}, Case{"Mood", "Gone", false, 0, 0},
                          Case{"", "Soft", true, 0, 0}, Case{"Mood", "", true, 0, 0},
                          Case{"Mood", "Soft", false, 0, 3}})
        EXPECT_EQ(browser->addOrRemoveTag(c.name, c.value, c.add, c.scope, true), c.expected)
            << c.name << "=" << c.value << (c.add ? " add" : " remove") << " scope " << c.scope;
    EXPECT_FALSE(lookup("Cedar")->attributes.contains("Mood", "Soft"));
    EXPECT_TRUE(lookup("Amber")->attributes.contains("Mood", "Warm"));

    // Scope 1: the selected row only; scope 2: the marked rows only.
    browser->itemList()->select(1, 1);
    EXPECT_EQ(browser->addOrRemoveTag("Era", "1990s", true, 1, true), 1);
    EXPECT_TRUE(lookup("Birch")->attributes.contains("Era", "1990s"));
    EXPECT_FALSE(lookup("Amber")->attributes.contains("Era", "1990s"));
    StringList marked;
    marked.addCString("Cedar");
    list()->setTagList(&marked, nullptr);
    EXPECT_EQ(browser->addOrRemoveTag("Era", "1990s", true, 2, false), 1);
    EXPECT_TRUE(lookup("Cedar")->attributes.contains("Era", "1990s"));
}

TEST_F(FeaturedFixture, RenameTypeRenamesEveryPairOfTheExactNameAndCountsTheItemOnce)
{
    open(tagItems(), "A-Z", "Libraries");
    const std::string indexPath = indexFile();
    const std::string scratch = brastel::test::makeTempDir("featured");
    ASSERT_EQ(brastel::test::runCommand("cp '" + indexPath + "' '" + scratch + "/before'"), 0);

    EXPECT_EQ(browser->renameType("Mood", ""), 0);
    EXPECT_EQ(browser->renameType("Mood", "Feel"), 2);
    LibraryItemRef* amber = lookup("Amber");
    EXPECT_TRUE(amber->attributes.contains("Feel", "Soft"));
    EXPECT_TRUE(amber->attributes.contains("Feel", "Warm"));
    EXPECT_TRUE(amber->attributes.contains("Feel", "Dark"));
    EXPECT_FALSE(amber->attributes.contains("Mood"));
    EXPECT_TRUE(lookup("Birch")->attributes.contains("Feel", "Soft"));
    EXPECT_TRUE(lookup("Cedar")->attributes.contains("Type", "Bass"));
    // The item file too, so that an index built anew from the files keeps the rename.
    std::string itemText;
    ASSERT_EQ(brastel::test::runCommand("cat '" + libraries->folderOf("Alpha") + "/Items/Amber.zmap'", &itemText), 0);
    EXPECT_NE(itemText.find("ATTRIB_VALUE_DATA=\"Feel=Soft;Feel=Warm;Feel=Dark;Type=Pad;\""), std::string::npos)
        << itemText;

    const std::string script = brastel::test::sourcePath("tests/gui/browser/scripts/rename_attribute_type.py");
    const std::string command =
        "/usr/bin/python3 '" + script + "' '" + scratch + "/before' '" + indexPath + "' Mood Feel 2>&1";
    std::string output;
    EXPECT_EQ(brastel::test::runCommand(command, &output), 0) << command << "\n" << output;
}

TEST_F(FeaturedFixture, RenameAssignmentAndDeleteTypeCountTheItemsHoldingThem)
{
    open(tagItems(), "A-Z", "Libraries");
    EXPECT_EQ(browser->renameAssignment("", "Soft", "Gentle"), 0);
    EXPECT_EQ(browser->renameAssignment("Mood", "Soft", "Gentle"), 2);
    EXPECT_TRUE(lookup("Amber")->attributes.contains("Mood", "Gentle"));
    EXPECT_TRUE(lookup("Amber")->attributes.contains("Mood", "Warm"));
    EXPECT_FALSE(lookup("Birch")->attributes.contains("Mood", "Soft"));
    // An empty new value only removes.
    EXPECT_EQ(browser->renameAssignment("Mood", "Warm", ""), 1);
    EXPECT_FALSE(lookup("Amber")->attributes.contains("Mood", "Warm"));
    EXPECT_TRUE(lookup("Amber")->attributes.contains("Mood", "Dark"));

    EXPECT_EQ(browser->deleteType(""), 0);
    EXPECT_EQ(browser->deleteType("Mood"), 2);
    EXPECT_FALSE(lookup("Amber")->attributes.contains("Mood"));
    EXPECT_TRUE(lookup("Cedar")->attributes.contains("Type", "Bass"));
}

TEST_F(FeaturedFixture, TheMarkedSortPutsTheMarkedItemsFirstAndWithNoneMarkedKeepsTheOrder)
{
    open(tagItems(), "Z-A", "Libraries");
    const std::vector<std::string> before = rows();
    ASSERT_EQ(before, (std::vector<std::string>{"Cedar", "Birch", "Amber"}));
    chooseSort("Marked");
    ASSERT_EQ(panels().size(), 1u);
    EXPECT_EQ(panels()[0], "Notice: Shift-click on patches or multis to mark them.  After marking, then you can sort "
                           "to put the marked items at top.");
    EXPECT_EQ(rows(), before);

    StringList marked;
    marked.addCString("Cedar");
    list()->setTagList(&marked, nullptr);
    chooseSort("Marked");
    EXPECT_EQ(rows(), (std::vector<std::string>{"Cedar", "Amber", "Birch"}));
    // The sort's tag is gone again, from the memory index and the file.
    EXPECT_FALSE(lookup("Cedar")->attributes.contains("2ndary"));
}

} // namespace browserfeaturedtest
