// The attribute tools pane as a sound designer uses it in the browser: opened by the
// browser's "Attribute Tools" label, its menus filled from the library index as they
// open (answered by the scripted responder), its buttons clicked at their places; the
// tools' questions, notices, index changes and reports (the tag report checked by a
// python count of the same index) read back.
#include "BrowserTestSupport.h"
#include "KitTestSupport.h"

#include "BrowserSort.h"
#include "Frame.h"
#include "FrameDriver.h"
#include "ListPane.h"
#include "ModalResponder.h"
#include "PlatformStandIn.h"
#include "PopupMenu.h"
#include "RenameAttributePane.h"
#include "SoundDesignerMode.h"
#include "StyledLabels.h"
#include "TextEditField.h"
#include "TextLabel.h"
#include "TextList.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace attributetoolstest {

using browsertest::FixtureItem;
using browsertest::FixtureLibraries;
using browsertest::TestBrowser;

// Three items in two libraries. The tests rest on who carries what: all three have a Mood, and
// Amber has two of them; only Amber and Birch have a Genre; only Amber has Genre=Film. So renaming
// Mood changes 3 items, while removing Genre=Film changes one. A new item here shifts those counts
// and the menu positions the tests choose by number.
const std::vector<FixtureItem>& toolItems()
{
    static const std::vector<FixtureItem> items = {
        {"Alpha", "Amber", "Category=Pads;Mood=Soft;Mood=Warm;Genre=Film;"},
        {"Alpha", "Birch", "Category=Pads;Mood=Soft;Genre=Pop;"},
        {"Beta", "Cedar", "Category=Bass;Mood=Dark;"},
    };
    return items;
}

// One browser in a frame, with everything the tools reach outside the process replaced: panels and
// menus go to the scripted responder, opened addresses to a list, report files to a temporary
// folder, random numbers to a counter. Each replacement is process-wide, so the destructor has to
// take each back for the tests that follow.
class AttributeToolsFixture : public ::testing::Test {
protected:
    AttributeToolsFixture() : frame(new kit::Frame(kit::Rect(0, 0, 1200, 900), nullptr, nullptr)), driver(frame)
    {
        kit::connectPlatformPanels();
        kit::setModalResponder(&responder);
        setSoundDesignerMode(true);
        // Addresses are only noted down and reported as opened, so no viewer starts during a test
        // run.
        platformSetUrlOpener([this](const char* url) {
            opened.push_back(url);
            return true;
        });
        temporary = brastel::test::makeTempDir("reports");
        // The old value is kept for the destructor, with an empty string standing for "was not
        // set": in that case the variable is unset again and not left pointing at this test's
        // folder.
        const char* previous = std::getenv("TMPDIR");
        previousTmp = previous ? previous : "";
        setenv("TMPDIR", temporary.c_str(), 1);
        std::uint32_t next = 4242;
        // The counter answers 4242, then 4243, 4244 and so on, which makes the names of the report
        // files predictable. The lambda is mutable because it advances its own captured copy.
        setBrowserRandomSource([next]() mutable { return next++; });
    }
    // The browser leaves the frame before the frame is released. The library index is a member, so
    // it is destroyed only after this body has run and outlives the browser that holds a plain
    // pointer to it.
    ~AttributeToolsFixture() override
    {
        setBrowserRandomSource(nullptr);
        if (previousTmp.empty())
            unsetenv("TMPDIR");
        else
            setenv("TMPDIR", previousTmp.c_str(), 1);
        platformSetUrlOpener(nullptr);
        setSoundDesignerMode(false);
        if (browser)
            frame->removeView(static_cast<GOPane*>(browser), true);
        kit::setModalResponder(nullptr);
        frame->forget();
    }
    // Builds the browser over its own libraries and opens the tools pane with a click on the
    // label, leaving `browser` and `pane` set for the test. It returns void because the ASSERT
    // macros leave the function with a bare return. Each test calls it first and once.
    void open(const std::vector<FixtureItem>& items = toolItems())
    {
        libraries = std::make_unique<FixtureLibraries>(items);
        BrowserSettings settings;
        settings.index = libraries->index.get();
        settings.libraryTitle = "Fixture Library";
        settings.marks = true;
        browser = new TestBrowser(nullptr, settings);
        browser->build();
        frame->addView(static_cast<GOPane*>(browser));
        driver.idle();
        ASSERT_NE(browser->attributeToolsButton(), nullptr);
        click(browser->attributeToolsButton());
        pane = browser->attributeToolsPane();
        ASSERT_NE(pane, nullptr);
        // Page 1 is the opened pane; the last test of this file checks that closing leaves this
        // page.
        ASSERT_EQ(pane->getCurrentPage(), 1);
    }
    // Clicks the middle of a view. The view's rectangle is converted by its parent, since the
    // driver wants frame positions. The button of tool 1, 110 by 20 at (90, 107) of the
    // background, is hit at (145, 117) from that corner.
    void click(kit::View* view)
    {
        const kit::Rect r = view->getViewSize();
        const kit::Point at = view->getParentView()->localToFrame(kit::Point((r.left + r.right) / 2, (r.top + r.bottom) / 2));
        driver.click(at.x, at.y);
        driver.idle();
    }
    // Opens the menu by a click (it fills itself as it opens); the responder chooses
    // the entry at that position of the filled menu.
    void choose(PopupMenu* menu, int position)
    {
        // Queued before the click, because the menu asks for its answer while the click is being
        // handled.
        responder.queueMenuEntry(position);
        click(menu);
    }
    // Reads the titles the menu holds now. The menus fill as they open, so a test looks here after
    // choosing something.
    std::vector<std::string> entries(PopupMenu* menu)
    {
        std::vector<std::string> out;
        for (int i = 0; i < menu->getNbEntries(); ++i)
            out.push_back(menu->getEntry(i)->getTitle());
        return out;
    }
    // Uses the pane's own static reader, so it works on a placeholder as well as on a chosen
    // entry.
    std::string chosen(PopupMenu* menu)
    {
        SimpleString text;
        RenameAttributePane::chosenText(menu, text);
        return text.text();
    }
    // The texts pile up over the whole test in the order shown; tests therefore check the size as
    // well as the text at an index.
    std::vector<std::string> panels() const { return browsertest::panelTexts(responder); }
    // The same member `item` is handed to each lookup, so the tests read one result before they
    // ask for the next. Looking up afresh is also what shows a change made by a tool.
    LibraryItemRef* lookup(const char* library, const char* name)
    {
        return browsertest::lookupItem(*libraries->index, item, library, name);
    }

    // Declared first so that it is set up before the frame and taken down after the other members.
    kittest::KitScope scope;
    std::unique_ptr<FixtureLibraries> libraries;
    // Must stay above `driver`, which is built from it in the constructor's list.
    kit::Frame* frame;
    kit::FrameDriver driver;
    kit::ScriptedResponder responder;
    // Null until open() has run; the destructor checks it, so a test that never opened a browser
    // still ends cleanly.
    TestBrowser* browser = nullptr;
    RenameAttributePane* pane = nullptr;
    LibraryItemRef item;
    std::vector<std::string> opened;
    std::string temporary;
    std::string previousTmp;
};

TEST_F(AttributeToolsFixture, ThePaneHasItsControlsAtTheirPlacesAndItsPlaceholders)
{
    open();
    const kit::Rect r = pane->background()->getViewSize();
    EXPECT_EQ(r.right - r.left, 900);
    EXPECT_EQ(r.bottom - r.top, 168);
    EXPECT_EQ(chosen(pane->assignmentTypeMenu()), "Select type...");
    EXPECT_EQ(chosen(pane->oldAssignmentMenu()), "Orig assgnmnt...");
    EXPECT_EQ(chosen(pane->oldTypeMenu()), "Orig. type name...");
    EXPECT_EQ(chosen(pane->deleteTypeMenu()), "Select type...");
    EXPECT_EQ(chosen(pane->tagTypeMenu()), "Select type...");
    EXPECT_EQ(chosen(pane->tagAssignmentMenu()), "Select assignment ...");
    struct Button {
        std::int32_t tool;
        const char* text;
        double x, y, width, height;
    };
    // The expected places are counted from the background's corner, so the test holds wherever the
    // browser puts the pane.
    const double ox = r.left;
    const double oy = r.top;
    // The numbers are the tools' own and have gaps: 6 and 11 are not in this table. Tools 1 and 3
    // share one text, so only number and place tell them apart.
    for (const Button& b : {Button{1, "Rename ALL listed", 90, 107, 110, 20}, Button{2, "Generate Attr. Report", 553, 133, 136, 27},
                            Button{3, "Rename ALL listed", 287, 80, 110, 20}, Button{4, "Repair Featured Order", 170, 135, 150, 20},
                            Button{5, "Delete from ALL listed", 493, 53, 130, 20},
                            Button{7, "Remove from selected obj <--", 713, 77, 160, 20},
                            Button{8, "Add to selected obj -->", 713, 100, 160, 20},
                            Button{9, "Remove tag from ALL listed", 713, 123, 160, 20},
                            Button{10, "Add tag to ALL listed", 713, 146, 160, 20},
                            Button{12, "Repair Osc Type", 370, 135, 150, 20},
                            Button{13, "Generate SS Report", 553, 103, 146, 27}}) {
        StyledTextLabel* button = pane->buttonOfTool(b.tool);
        ASSERT_NE(button, nullptr) << b.tool;
        EXPECT_EQ(std::string(button->text()), b.text);
        const kit::Rect br = button->getViewSize();
        EXPECT_EQ(br.left - ox, b.x) << b.text;
        EXPECT_EQ(br.top - oy, b.y) << b.text;
        EXPECT_EQ(br.right - br.left, b.width) << b.text;
        EXPECT_EQ(br.bottom - br.top, b.height) << b.text;
        EXPECT_EQ(pane->toolOfControl(button), b.tool);
    }
    // Zero is the answer for a control that is no tool button.
    EXPECT_EQ(pane->toolOfControl(pane->tagTypeMenu()), 0);
}

TEST_F(AttributeToolsFixture, TypeMenusLeaveOutLocationAttributesAndOpeningOneResetsItsAssignmentMenu)
{
    open();
    // Position 1 is Mood: the filled menu holds Genre and Mood, with Category left out although
    // all three items have it.
    choose(pane->assignmentTypeMenu(), 1);
    EXPECT_EQ(entries(pane->assignmentTypeMenu()), (std::vector<std::string>{"Genre", "Mood"}));
    // Once a type was chosen the placeholder is spelled differently from the one the pane starts
    // with ("Orig assgnmnt..."). Both are compared letter by letter.
    EXPECT_EQ(chosen(pane->oldAssignmentMenu()), "Orig assngmnt ...");
    // Position 2 of Dark, Soft, Warm. Dark comes from the Beta library and the others from Alpha,
    // so the values are gathered over both.
    choose(pane->oldAssignmentMenu(), 2);
    EXPECT_EQ(entries(pane->oldAssignmentMenu()), (std::vector<std::string>{"Dark", "Soft", "Warm"}));
    EXPECT_EQ(chosen(pane->oldAssignmentMenu()), "Warm");
    // Opening the type menu again: the assignment of the old choice does not stay.
    choose(pane->assignmentTypeMenu(), 0);
    EXPECT_EQ(chosen(pane->oldAssignmentMenu()), "Orig assngmnt ...");

    choose(pane->tagTypeMenu(), 0);
    // Type 0 is Genre, whose values are Film and Pop, so position 1 gives Pop. Going over to Mood
    // below has to drop it, or a tool would be left with Pop as a Mood.
    choose(pane->tagAssignmentMenu(), 1);
    EXPECT_EQ(chosen(pane->tagAssignmentMenu()), "Pop");
    choose(pane->tagTypeMenu(), 1);
    EXPECT_EQ(chosen(pane->tagAssignmentMenu()), "Select assignment ...");

    // Values of a location attribute are listed when it is asked for by other means.
    pane->fillAssignmentMenu("Category", pane->tagAssignmentMenu());
    EXPECT_EQ(entries(pane->tagAssignmentMenu()), (std::vector<std::string>{"Bass", "Pads"}));
}

TEST_F(AttributeToolsFixture, AnEmptyIndexOffersNoTypesThenNoAssignments)
{
    // The index does have an item, but its only attribute is Library, which the type menus do not
    // offer.
    open({{"Alpha", "Bare", "Library=Alpha;"}});
    for (PopupMenu* menu : {pane->assignmentTypeMenu(), pane->oldTypeMenu(), pane->deleteTypeMenu(), pane->tagTypeMenu()}) {
        choose(menu, 0);
        EXPECT_EQ(entries(menu), std::vector<std::string>{"No types found"});
    }
    // No type was ever chosen for this menu, so it has no values to list and shows one explaining
    // line in place of being empty.
    choose(pane->oldAssignmentMenu(), 0);
    EXPECT_EQ(entries(pane->oldAssignmentMenu()), std::vector<std::string>{"No assignments found"});
    choose(pane->tagAssignmentMenu(), 0);
    EXPECT_EQ(entries(pane->tagAssignmentMenu()), std::vector<std::string>{"No assignments found"});
}

TEST_F(AttributeToolsFixture, RenameTypeAsksRenamesTheListedItemsAndTellsTheCount)
{
    open();
    choose(pane->oldTypeMenu(), 1);
    pane->newTypeField()->setText("Feel");
    // Button 0 accepts the caution. It is queued ahead of the click because the question is asked
    // and answered within it.
    responder.queueButton(0);
    click(pane->buttonOfTool(3));
    ASSERT_GE(panels().size(), 2u);
    EXPECT_EQ(panels()[0], "Caution: Change type name Mood to Feel?");
    // Amber counts once despite its two Mood values: the 3 is a number of items, not of the four
    // Mood pairs in the index.
    EXPECT_EQ(panels()[1], "Notice: Changed 3 items");
    EXPECT_TRUE(lookup("Alpha", "Amber")->attributes.contains("Feel", "Warm"));
    EXPECT_FALSE(lookup("Beta", "Cedar")->attributes.contains("Mood"));
    // Cancel changes nothing.
    choose(pane->oldTypeMenu(), 0);
    pane->newTypeField()->setText("Style");
    responder.queueButton(1);
    click(pane->buttonOfTool(3));
    EXPECT_TRUE(lookup("Alpha", "Amber")->attributes.contains("Genre", "Film"));
}

TEST_F(AttributeToolsFixture, TagToolsNeedAChoiceAndOneChangedItemShowsNoCount)
{
    open();
    // Tool 9 with nothing chosen yet: it stops at the notice.
    click(pane->buttonOfTool(9));
    ASSERT_EQ(panels().size(), 1u);
    EXPECT_EQ(panels()[0], "Notice: Must choose a Type name and Assignment name before using the add/remove tag tool");
    choose(pane->tagTypeMenu(), 0);
    choose(pane->tagAssignmentMenu(), 0);
    click(pane->buttonOfTool(9));
    EXPECT_EQ(panels().size(), 1u) << "one item changed: no count";
    // Amber was the only item with Genre=Film, which is why no count was shown for this removal.
    EXPECT_FALSE(lookup("Alpha", "Amber")->attributes.contains("Genre", "Film"));
    click(pane->buttonOfTool(10));
    ASSERT_EQ(panels().size(), 2u);
    // After the removal above no item has Genre=Film, so adding it changes all three. Had the
    // removal failed, Amber would already have it.
    EXPECT_EQ(panels()[1], "Notice: Changed 3 items");
    EXPECT_TRUE(lookup("Beta", "Cedar")->attributes.contains("Genre", "Film"));
    // The side arrows: left removes the tag from the selected item, and the selection moves on.
    const std::int32_t row = browser->itemList()->getList()->indexOf("Birch");
    ASSERT_GE(row, 0);
    // The row is looked up by name, as its position depends on the sorting. The last check of this
    // test needs one more row below it.
    browser->itemList()->select(row, 1);
    EXPECT_EQ(browser->keyDown(kit::kKeyLeft), 1);
    EXPECT_FALSE(lookup("Alpha", "Birch")->attributes.contains("Genre", "Film"));
    // Amber was not selected and keeps the tag, which shows that the arrow works on the selected
    // item and not on the whole list.
    EXPECT_TRUE(lookup("Alpha", "Amber")->attributes.contains("Genre", "Film"));
    EXPECT_EQ(browser->itemList()->selectedRow(), row + 1);
}

TEST_F(AttributeToolsFixture, TheTagReportIsANewFileOfTheTemporaryFolderOpenedWithTheSystem)
{
    open();
    click(pane->buttonOfTool(2));
    // 4242 is the first number of the fixture's counter.
    const std::string report = temporary + "/4242.txt";
    ASSERT_EQ(opened, std::vector<std::string>{"file://" + report});
    // An existing file of the next name is never written over.
    ASSERT_EQ(brastel::test::runCommand("echo keep > '" + temporary + "/4243.txt'"), 0);
    click(pane->buttonOfTool(2));
    ASSERT_EQ(opened.size(), 2u);
    // The counter gives 4243, that file exists, so the next number is taken and the report lands
    // in 4244.txt.
    EXPECT_EQ(opened[1], "file://" + temporary + "/4244.txt");
    std::string kept;
    ASSERT_EQ(brastel::test::runCommand("cat '" + temporary + "/4243.txt'", &kept), 0);
    EXPECT_EQ(kept, "keep\n");

    const std::string script = brastel::test::sourcePath("tests/gui/browser/scripts/count_tag_report.py");
    // The report covers every library: the python count runs over both index files joined.
    const std::string joined = temporary + "/joined.index";
    const std::string alpha = libraries->index->libraryAt(0)->indexPath.text();
    const std::string beta = libraries->index->libraryAt(1)->indexPath.text();
    // Collects the ENTRY elements of both index files under one INDEX root, since the counting
    // script is given a single index file.
    const std::string join = "/usr/bin/python3 -c \"import sys,xml.etree.ElementTree as E; r=E.Element('INDEX'); "
                             "[r.extend(E.parse(p).getroot().iter('ENTRY')) for p in sys.argv[1:]]; "
                             "E.ElementTree(r).write('" + joined + "')\" '" + alpha + "' '" + beta + "'";
    ASSERT_EQ(brastel::test::runCommand(join), 0);
    // The first report is checked, for the types Mood and Genre only. Error output is joined in so
    // that a failure message shows why the script stopped.
    const std::string command = "/usr/bin/python3 '" + script + "' '" + joined + "' '" + report + "' Mood Genre 2>&1";
    std::string output;
    EXPECT_EQ(brastel::test::runCommand(command, &output), 0) << command << "\n" << output;
}

TEST_F(AttributeToolsFixture, RepairFeaturedNeedsTheFeaturedSortAndTheSoundSourceReportItsBrowser)
{
    open();
    click(pane->buttonOfTool(4));
    ASSERT_EQ(panels().size(), 1u);
    // The browser was opened without touching the sort menu; the tool refuses before it asks or
    // changes anything.
    EXPECT_EQ(panels()[0], "Notice: Must set the Sort menu to 'Featured' before repairing featured order");
    // The soundsource report: this browser lists zone maps but its owner has no patch data.
    click(pane->buttonOfTool(13));
    ASSERT_EQ(panels().size(), 2u);
    EXPECT_EQ(panels()[1], "Notice: Unable to generate report: cannot find patch data");
    // Neither refused tool left a report to be opened.
    EXPECT_TRUE(opened.empty());
    // The label closes the pane again.
    click(browser->attributeToolsButton());
    EXPECT_NE(pane->getCurrentPage(), 1);
}

} // namespace attributetoolstest
