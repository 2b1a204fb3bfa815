// Choosing a groove: the two-level library menu (groups, then libraries), the groove
// browser's suite and loop lists over a library tree written by a python3 script (WAV
// loops made by sox, data.xml checked by xmllint), its favourite modes and host values,
// and the time-signature views (signature and variant letter as one parameter).
#include "KitTestSupport.h"
#include "TestSupport.h"

#include "FrameDriver.h"
#include "Frame.h"
#include "GrooveBrowserPane.h"
#include "GrooveLibrary.h"
#include "GrooveLibraryList.h"
#include "ListPane.h"
#include "Loop.h"
#include "LoopSuite.h"
#include "MemoryAudioFile.h"
#include "ModalResponder.h"
#include "SimpleString.h"
#include "SteppersAndContextMenus.h"
#include "StringList.h"
#include "TextList.h"
#include "TimeSignatureChoice.h"
#include "TimeSignaturePane.h"
#include "ToolkitResources.h"
#include "TwoLevelPopupMenu.h"
#include "ValueConversions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace groovebrowsertest {

// Every change a view reports: the control's tag and value.
struct ChangeRecorder : public GOControlListener {
    // A null control is skipped. Otherwise the tag and value are copied during the call, so an
    // entry keeps the value reported then, even if the control changes afterwards.
    void valueChanged(kit::DrawContext*, kit::Control* control) override
    {
        if (control)
            changes.push_back({control->getTag(), control->getValue()});
    }
    // In order of arrival, so back() is the latest report. Tests assert that the vector is not
    // empty before calling back(), which is undefined on an empty vector.
    std::vector<std::pair<std::int32_t, float>> changes;
};

// Keeps the order given, on which the flat positions checked in the menu tests depend.
StringList listOf(std::initializer_list<const char*> texts)
{
    StringList out;
    for (const char* t : texts)
        out.addCString(t);
    return out;
}

// Reads into a fresh, empty string. The two-level menu tests also call it with a position one past
// the end and expect "" back.
std::string entryText(PopupMenu* menu, std::int32_t position)
{
    SimpleString text;
    menu->getEntryText(position, text, true);
    return text.text();
}

// One SimpleString serves all rows, so getLineText has to replace its content. If it appended, row
// 1 would also carry the text of row 0.
std::vector<std::string> rowsOf(ListPane* list)
{
    std::vector<std::string> out;
    SimpleString text;
    for (int i = 0; i < list->lineCount(); ++i) {
        list->getLineText(i, text);
        out.push_back(text.text());
    }
    return out;
}

// A menu or list placed on a frame, clicked as a musician clicks it.
class OnFrame : public ::testing::Test {
protected:
    // The driver's initialiser uses the frame, so the frame must stay declared before the driver.
    OnFrame() : frame(new kit::Frame(kit::Rect(0, 0, 1000, 700), nullptr, nullptr)), driver(frame)
    {
        // The kit keeps this pointer beyond the fixture's constructor, so popups opened during a
        // test are answered from the responder's queue instead of waiting for a person.
        kit::setModalResponder(&responder);
    }
    ~OnFrame() override
    {
        // The responder is a member and dies after this body, so the kit must drop its pointer
        // here. Otherwise the next test would start with a dangling one.
        kit::setModalResponder(nullptr);
        // Gives up the reference taken by new in the constructor. The recorder is still alive
        // here, so views that hold it as listener do not outlive it.
        frame->forget();
    }
    // Clicks a menu's face, answering its popup with the entry position.
    void chooseIn(const kit::View* menu, std::int32_t position)
    {
        // The answer has to be queued before the click, because the popup asks for it while the
        // click is still being handled.
        responder.queueMenuEntry(position);
        // The click lands 8 to the right of and 5 below the top left corner. A face that starts at
        // (40, 50) is clicked at (48, 55).
        const kit::Rect& r = menu->getViewSize();
        // The parts of a two-level menu are not views of their own: their places are
        // those of the menu's parent, here the frame.
        const kit::Point at = menu->getParentView() ? menu->localToFrame(kit::Point(r.left + 8, r.top + 5))
                                                    : kit::Point(r.left + 8, r.top + 5);
        driver.click(at.x, at.y);
    }

    // Declared first, so it is constructed before the other members and destroyed after them.
    kittest::KitScope scope;
    kit::Frame* frame;
    kit::FrameDriver driver;
    kit::ScriptedResponder responder;
    ChangeRecorder recorder;
};

// ---- the two-level menu ------------------------------------------------------------------------

class TwoLevelMenu : public OnFrame {
protected:
    // The flat positions are Kick 0, Snare 1, Hat 2, Shaker 3 and Snare 4. "Empty" is offered in
    // the middle to show that it shifts nothing, and Snare appears twice for the look-up by text.
    // Changes of the whole menu carry tag 7.
    TwoLevelMenu()
    {
        menu = new TwoLevelPopupMenu(20, 30, &recorder, 7);
        menu->addCategory("Drums", listOf({"Kick", "Snare", "Hat"}));
        menu->addCategory("Empty", StringList());
        menu->addCategory("Perc", listOf({"Shaker", "Snare"}));
        frame->addView(menu);
    }
    TwoLevelPopupMenu* menu;
};

// Three items and two items give five entries, so positions 0 to 4 are valid and 5 is the first
// one outside.
TEST_F(TwoLevelMenu, EntriesRunThroughTheCategoriesAndAnEmptyCategoryIsNotAdded)
{
    EXPECT_EQ(menu->categoryCount(), 2);
    EXPECT_EQ(menu->getCategoryMenu()->getNbEntries(), 2);
    EXPECT_EQ(menu->countEntries(), 5);
    EXPECT_EQ(entryText(menu, 4), "Snare");
    EXPECT_EQ(entryText(menu, 3), "Shaker");
    EXPECT_EQ(entryText(menu, 2), "Hat");
    EXPECT_EQ(entryText(menu, 5), "");
    // Each item menu's tag is the number of entries before it.
    EXPECT_EQ(menu->getItemMenu(0)->getTag(), 0);
    // Kick, Snare and Hat come before the second category, so its base is 3.
    EXPECT_EQ(menu->getItemMenu(1)->getTag(), 3);
    // Position 4 minus the base 3 leaves item 1 of category 1, which is the second Snare.
    menu->setValue(4);
    EXPECT_EQ(menu->currentCategory(), 1);
    EXPECT_EQ(menu->getItemMenu(1)->getSelectedIndex(), 1);
    EXPECT_EQ(menu->getCategoryMenu()->getSelectedIndex(), 1);
}

TEST_F(TwoLevelMenu, ChoosingTheSecondCategoryShowsItsItemsAndSetsItsFirstPosition)
{
    // Position 1 counts only the categories that were added, so it means "Perc" and not "Empty".
    chooseIn(menu->getCategoryMenu(), 1);
    EXPECT_FLOAT_EQ(menu->getValue(), 3.0f);
    EXPECT_EQ(menu->currentCategory(), 1);
    ASSERT_FALSE(recorder.changes.empty());
    // The report carries the tag of the whole menu, 7, and not the item menu's own tag, 3. A
    // listener therefore sees a single control with flat positions.
    EXPECT_EQ(recorder.changes.back().first, 7);
    EXPECT_FLOAT_EQ(recorder.changes.back().second, 3.0f);
    // A click below the category menu now reaches the second category's items.
    responder.queueMenuEntry(1);
    // The rectangle is read after the category has changed. The queued answer 1 is local to the
    // item menu, and adding the base 3 gives the flat value 4.
    const kit::Rect item = menu->getItemMenu(1)->getViewSize();
    driver.click(item.left + 8, item.top + 5);
    EXPECT_FLOAT_EQ(menu->getValue(), 4.0f);
    EXPECT_FLOAT_EQ(recorder.changes.back().second, 4.0f);
}

// The search runs from the lowest flat position, so "Snare" gives 1 and never 4. A text that no
// category holds gives -1.
TEST_F(TwoLevelMenu, ATextTwoCategoriesHoldIsFoundInTheFirstAndOthersAreNotFound)
{
    EXPECT_EQ(menu->flatPositionOf("Snare"), 1);
    EXPECT_EQ(menu->flatPositionOf("Shaker"), 3);
    EXPECT_EQ(menu->flatPositionOf("Cowbell"), -1);
    EXPECT_TRUE(menu->selectCategoryByText("Perc"));
    EXPECT_FLOAT_EQ(menu->getValue(), 3.0f);
    // An empty category was never added, so its name cannot be selected either.
    EXPECT_FALSE(menu->selectCategoryByText("Empty"));
}

TEST_F(TwoLevelMenu, ValuesPastTheLastItemChangeNoSelection)
{
    // Selects Snare in the first category, a state that differs from the initial one, so that a
    // wrongly accepted value would show up as a changed selection.
    menu->setValue(1);
    // 5 is the first value past the five entries, 40 lies far outside and -3 is negative. All
    // three must leave category 0 and item 1 selected.
    for (float value : {5.0f, 40.0f, -3.0f}) {
        menu->setValue(value);
        EXPECT_EQ(menu->getCategoryMenu()->getSelectedIndex(), 0) << value;
        EXPECT_EQ(menu->getItemMenu(0)->getSelectedIndex(), 1) << value;
    }
    // A menu without categories or listener has nothing that 2 could select. It must accept the
    // value and go on reporting -1 as its category.
    TwoLevelPopupMenu empty(0, 0, nullptr, 1);
    empty.setValue(2);
    EXPECT_EQ(empty.countEntries(), 0);
    EXPECT_EQ(empty.currentCategory(), -1);
}

// ---- the time-signature views --------------------------------------------------------------------

class TimeSignatureViews : public OnFrame {
protected:
    // Tag 300 stands for both menus together: the pane reports choice and variant as one value
    // under this tag and takes host values under it too.
    TimeSignatureViews()
    {
        pane = new TimeSignaturePane(40, 50, 300, &recorder, nullptr, nullptr);
        frame->addView(pane);
    }
    // The text of the selected variant, for instance "C" when index 2 is selected.
    std::string letter() { return entryText(pane->getVariantMenu(), pane->getVariantMenu()->getSelectedIndex()); }
    TimeSignaturePane* pane;
};

// Choice 1, "Host", has no entry. Position 0 is choice 0, and a position p from 1 up stands for
// choice p + 1, so position 2 means choice 3.
TEST_F(TimeSignatureViews, TheChoiceMenuLeavesOutHostAndTheLettersFollowTheChoice)
{
    PopupMenu* choices = pane->getChoiceMenu();
    EXPECT_EQ(choices->getNbEntries(), TimeSignatureChoice::kChoiceCount - 1);
    EXPECT_EQ(entryText(choices, 0), "Original");
    for (int p = 1; p < choices->getNbEntries(); ++p) {
        SimpleString expected;
        timeSignatureChoiceText(p + 1, -1, &expected, true);
        EXPECT_EQ(entryText(choices, p), expected.text()) << p;
        EXPECT_NE(entryText(choices, p), "Host");
    }
    // The argument is a choice and not a number of letters: the menu gets as many entries as
    // variantCount gives for choice 4.
    pane->setVariantCount(4);
    EXPECT_EQ(pane->getVariantMenu()->getNbEntries(), variantCount(4));
    // Letters count up from 'A', so the last one is 'A' + count - 1. A count of 3 would end in
    // "C".
    EXPECT_EQ(entryText(pane->getVariantMenu(), variantCount(4) - 1), std::string(1, char('A' + variantCount(4) - 1)));
}

TEST_F(TimeSignatureViews, AHostValueOfOriginalWithVariantTwoSelectsTheThirdLetter)
{
    // With fewer than three variants the letter C would not exist and the value below would fall
    // back to the last letter, so the test would say nothing.
    ASSERT_GE(variantCount(0), 3);
    // Variants count from 0, so variant 2 of choice 0 is the third letter, 'A' + 2.
    pane->setParameter(300, TimeSignatureChoice(0, 2).toParameterValue());
    EXPECT_EQ(pane->getChoiceMenu()->getSelectedIndex(), 0);
    EXPECT_EQ(entryText(pane->getChoiceMenu(), 0), "Original");
    EXPECT_EQ(letter(), "C");
    EXPECT_EQ(pane->currentChoice(), 0);
}

// A step is choice * 20 + variant. The third entry is choice 3 and the second letter is variant 1,
// which gives 3 * 20 + 1 = 61.
TEST_F(TimeSignatureViews, ChoosingTheThirdChoiceAndTheSecondLetterSendsStep61)
{
    ASSERT_GE(variantCount(3), 2);
    chooseIn(pane->getChoiceMenu(), 2);
    EXPECT_EQ(pane->currentChoice(), 3);
    // The letters have already been refilled for choice 3 at this point, so the entry picked next
    // comes from the new menu.
    EXPECT_EQ(pane->getVariantMenu()->getNbEntries(), variantCount(3));
    chooseIn(pane->getVariantMenu(), 1);
    ASSERT_FALSE(recorder.changes.empty());
    EXPECT_EQ(recorder.changes.back().first, 300);
    // The reported float is turned back into its step before comparing, so the check is on the
    // whole number 61.
    EXPECT_EQ(parameterValueToIndex(recorder.changes.back().second), 61);
    EXPECT_FLOAT_EQ(pane->currentValue(), indexToParameterValue(61));
}

// The cases send the steps 3 * 20 + 19 = 79, 7 * 20 + 12 = 152 and 14 * 20 + 9 = 289. The choice
// must be kept and only the variant lowered to the last one that exists.
TEST_F(TimeSignatureViews, AVariantBeyondTheChoicesCountIsItsLastAndStepsPastTheTableAreOriginal)
{
    struct Case {
        int choice;
        int variant;
    };
    for (const Case c : {Case{3, 19}, Case{7, 12}, Case{14, 9}}) {
        const int last = variantCount(c.choice) - 1;
        // Guards the case itself: if the choice had this variant, nothing would need lowering and
        // the check below would prove nothing.
        ASSERT_LT(last, c.variant);
        pane->setParameter(300, indexToParameterValue(c.choice * 20 + c.variant));
        EXPECT_EQ(pane->currentChoice(), c.choice);
        EXPECT_EQ(pane->getVariantMenu()->getSelectedIndex(), last) << c.choice;
    }
    // Split by 20, step 350 would be choice 17 with variant 10, which is past the table. Both
    // parts then go back to 0, rather than the choice being held at the last one.
    pane->setParameter(300, indexToParameterValue(350));
    EXPECT_EQ(pane->currentChoice(), 0);
    EXPECT_EQ(pane->getVariantMenu()->getSelectedIndex(), 0);
}

TEST_F(TimeSignatureViews, TheSubmenusCarryTheirFixedVariantEntries)
{
    PopupMenu parent(0, 0, nullptr, 1);
    // Each slot of places points to where the created submenu is to be stored. Slot 5 is null,
    // which asks for that signature to be left out.
    PopupMenu* made[10] = {};
    PopupMenu** places[10] = {};
    for (int i = 0; i < 10; ++i)
        places[i] = i == 5 ? nullptr : &made[i];
    addTimeSignatureSubmenus(&parent, &recorder, places);
    // Ten slots less the null one leave nine entries, and nothing is written to made[5].
    EXPECT_EQ(parent.getNbEntries(), 9);
    EXPECT_EQ(made[5], nullptr);
    // Maps a slot to its signature and its number of variants. Slot 0 is "2/4" with three, so its
    // last entry must read "2/4 Variant C".
    const std::map<int, std::pair<const char*, int>> expected = {{0, {"2/4", 3}}, {2, {"4/4", 8}}, {7, {"7/8", 2}},
                                                                  {9, {"12/8", 1}}};
    for (const auto& [i, e] : expected) {
        ASSERT_TRUE(made[i]);
        EXPECT_EQ(made[i]->getTag(), -4);
        EXPECT_EQ(made[i]->getNbEntries(), e.second);
        const std::string sig = e.first;
        EXPECT_EQ(entryText(made[i], e.second - 1), sig + " Variant " + char('A' + e.second - 1));
    }
    EXPECT_EQ(parent.getEntry(0)->getTitle(), "Time Sig 2/4 ");
    // The skipped slot leaves no gap in the parent, so the signatures after it move up by one and
    // slot 9 is found at entry 8.
    EXPECT_EQ(parent.getEntry(8)->getTitle(), "Time Sig 12/8 ");
    EXPECT_EQ(parent.getEntry(0)->getSubmenu(), made[0]);
}

TEST_F(TimeSignatureViews, ADismissImageHidesItselfWhenClicked)
{
    auto* image = new DismissImage(500, 400, nullptr, &recorder);
    // The view's rectangle and its mouseable area are set separately. Both have to contain the
    // click at (510, 405), or it would not reach the image.
    image->setViewSize(kit::Rect(500, 400, 540, 420), false);
    image->setMouseableArea(kit::Rect(500, 400, 540, 420));
    frame->addView(image);
    driver.click(510, 405);
    EXPECT_FALSE(image->isVisible());
    ASSERT_FALSE(recorder.changes.empty());
    // Hiding is also reported, under the class's own fixed tag, so the owner can react to it.
    EXPECT_EQ(recorder.changes.back().first, DismissImage::kTag);
}

// ---- the groove browser over a written library ---------------------------------------------------

struct WrittenLoop {
    // The first three parts of the path the script printed, for example "Grooves A", "Funk" and
    // "Break 1".
    std::string library, suite, name;
    int frames = 0;
    // One palette index per slice, in playing order from left to right. The size is the number of
    // colour bands expected in the loop's row.
    std::vector<int> classes;
};

// The library tree the script wrote, in the order it wrote it.
struct GrooveTree {
    // Runs the script on the given root and builds the expected contents from its printed lines. A
    // constructor cannot use ASSERT, so the exit status is kept and the tests check it before
    // anything else.
    explicit GrooveTree(const std::string& root)
    {
        const std::string script = brastel::test::sourcePath("tests/gui/browser/scripts/make_groove_library.py");
        std::string output;
        status = brastel::test::runCommand(brastel::test::systemPython() + " '" + script + "' '" + root + "'", &output);
        std::istringstream in(output);
        for (std::string line; std::getline(in, line);) {
            if (line.rfind("suite ", 0) == 0) {
                suites.push_back(line.substr(6));
            } else if (line.rfind("loop ", 0) == 0) {
                WrittenLoop loop;
                // Names may hold blanks, so the line is taken apart from its right end. "Grooves
                // A/Funk/Break 1 44100 0,3" first gives up the classes 0 and 3, then the 44100
                // frames, and what remains is the path.
                std::string path = line.substr(5);
                const std::size_t classesAt = path.rfind(' ');
                std::stringstream classes(path.substr(classesAt + 1));
                for (std::string c; std::getline(classes, c, ',');)
                    loop.classes.push_back(std::stoi(c));
                path = path.substr(0, classesAt);
                const std::size_t framesAt = path.rfind(' ');
                loop.frames = std::stoi(path.substr(framesAt + 1));
                path = path.substr(0, framesAt);
                // The first two slashes separate library, suite and name. The suite lies between
                // them, which makes it b - a - 1 characters long.
                const std::size_t a = path.find('/'), b = path.find('/', a + 1);
                loop.library = path.substr(0, a);
                loop.suite = path.substr(a + 1, b - a - 1);
                loop.name = path.substr(b + 1);
                loops.push_back(loop);
            }
        }
    }
    // The slash is part of the comparison, so a library called "Grooves" would not pick up the
    // suites of "Grooves A". The order is the one in which the script wrote them.
    std::vector<std::string> suitesOf(const std::string& library) const
    {
        std::vector<std::string> out;
        for (const std::string& s : suites)
            if (s.rfind(library + "/", 0) == 0)
                out.push_back(s.substr(library.size() + 1));
        return out;
    }
    // The pointers lead into loops, which only the constructor fills. They stay valid while the
    // tree lives and the vector is left alone.
    std::vector<const WrittenLoop*> loopsOf(const std::string& library, const std::string& suite) const
    {
        std::vector<const WrittenLoop*> out;
        for (const WrittenLoop& l : loops)
            if (l.library == library && l.suite == suite)
                out.push_back(&l);
        return out;
    }
    // Stays -1 until the script has run; 0 means that it succeeded.
    int status = -1;
    std::vector<std::string> suites;
    std::vector<WrittenLoop> loops;
};

// The base of three parameters: 400 is the library, 401 the suite line and 402 the loop line.
constexpr std::int32_t kGrooveTag = 400;

class GrooveBrowser : public OnFrame {
protected:
    // The initialisers run in declaration order: root is made first and the tree is then written
    // into it. The library list is created in the body, when the folders are already there to be
    // read.
    GrooveBrowser() : root(brastel::test::makeTempDir("groovebrowser") + "/Grooves"), tree(root)
    {
        lists.reset(new GrooveLibraryList(root.c_str()));
    }
    ~GrooveBrowser() override
    {
        // The pane was given a raw pointer to the library list, so it is taken off the frame and
        // deleted before the list goes. The base destructor, which releases the frame, runs only
        // afterwards.
        if (pane) {
            frame->removeView(pane, false);
            delete pane;
        }
        lists.reset();
    }
    // Called by each test and not by the constructor, so the script's status can be asserted
    // first. Call it once per test: a second call would overwrite pane, and the destructor deletes
    // only the last one.
    GrooveBrowserPane* open(bool* sliceColours = nullptr, std::int32_t keys = 0)
    {
        pane = new GrooveBrowserPane(0, 0, &recorder, kGrooveTag, lists.get(), nullptr, nullptr, nullptr, 200, 300,
                                     10, 0, sliceColours, keys);
        frame->addView(pane);
        driver.idle();
        return pane;
    }
    // Clicks line `line` of a list where it is drawn.
    void clickRow(ListPane* list, int line)
    {
        TextList* text = list->getList();
        const kit::Rect& r = text->getViewSize();
        const kit::Point at =
            text->localToFrame(kit::Point(r.left + 20, r.top + (line + 0.5) * text->getLineHeight()));
        driver.click(at.x, at.y);
    }
    std::int32_t libraryPosition(const char* name) { return lists->findLibraryIndex(name); }
    std::string selectedSuite()
    {
        SimpleString s;
        pane->selectedSuiteText(s);
        return s.text();
    }

    std::string root;
    GrooveTree tree;
    std::unique_ptr<GrooveLibraryList> lists;
    GrooveBrowserPane* pane = nullptr;
};

TEST_F(GrooveBrowser, TheListsShowWhatTheScriptWroteInOrder)
{
    ASSERT_EQ(tree.status, 0);
    open();
    TwoLevelPopupMenu* menu = pane->getLibraryMenu(0);
    ASSERT_EQ(menu->countEntries(), 4);
    EXPECT_EQ(entryText(menu, 0), "Grooves A");
    EXPECT_EQ(entryText(menu, 3), "Favorite Sounds");
    EXPECT_EQ(entryText(pane->getLibraryMenu(1), 0), "Kit Pieces");
    ASSERT_TRUE(pane->getLibrary());
    EXPECT_EQ(rowsOf(pane->getSuiteList()), tree.suitesOf("Grooves A"));
    // Row 0 is "Funk", the suite whose loops are collected from the tree below.
    clickRow(pane->getSuiteList(), 0);
    ASSERT_TRUE(pane->getSuite());
    std::vector<std::string> expected;
    for (const WrittenLoop* l : tree.loopsOf("Grooves A", "Funk"))
        expected.push_back(l->name);
    EXPECT_EQ(rowsOf(pane->getLoopList()), expected);
    // The owner heard the suite line as parameter t + 1.
    bool heard = false;
    // A click on a suite may cause several reports, so the whole record is searched instead of
    // only its last entry.
    for (const auto& change : recorder.changes)
        heard = heard || change.first == kGrooveTag + 1;
    EXPECT_TRUE(heard);
}

TEST_F(GrooveBrowser, ALibraryChosenInTheMenuIsReportedAsItsListPosition)
{
    ASSERT_EQ(tree.status, 0);
    open();
    TwoLevelPopupMenu* menu = pane->getLibraryMenu(0);
    const kit::Rect& r = menu->getItemMenu(0)->getViewSize();
    // Entry 1 of the first category is "Grooves B". The value reported to the owner is its
    // position in the library list, which need not equal its place in this menu.
    responder.queueMenuEntry(1);
    driver.click(r.left + 8, r.top + 5);
    SimpleString name;
    pane->getLibrary()->folderName(name);
    EXPECT_STREQ(name.text(), "Grooves B");
    // Two reports are expected, a notice that the library is changing and the new library value.
    // Their order is not checked here.
    bool reported = false, warned = false;
    for (const auto& change : recorder.changes) {
        warned = warned || change.first == GrooveBrowserPane::kLibraryChangingTag;
        reported = reported || (change.first == kGrooveTag &&
                                change.second == indexToParameterValue(libraryPosition("Grooves B")));
    }
    EXPECT_TRUE(warned);
    EXPECT_TRUE(reported);
}

TEST_F(GrooveBrowser, FavouriteLibrariesSwitchTheFavouritesModeOfTheirList)
{
    ASSERT_EQ(tree.status, 0);
    open();
    // Holds, for each library, which of the two lists must be in all mode. The plain library comes
    // last, which shows that the mode is also switched off again.
    struct Case {
        const char* library;
        bool suites, loops;
    };
    for (const Case c : {Case{"Favorite Grooves", true, false}, Case{"Favorite Sounds", false, true},
                         Case{"Grooves A", false, false}}) {
        pane->setParameter(kGrooveTag, indexToParameterValue(libraryPosition(c.library)));
        EXPECT_EQ(pane->getSuiteList()->getList()->isAllMode(), c.suites) << c.library;
        EXPECT_EQ(pane->getLoopList()->getList()->isAllMode(), c.loops) << c.library;
    }
    // Takes the route by name instead of by host value; the mode must follow there as well.
    pane->selectLibraryByName("Favorite Kit Modules");
    EXPECT_TRUE(pane->getLoopList()->getList()->isAllMode());
    EXPECT_FALSE(pane->getSuiteList()->getList()->isAllMode());
}

TEST_F(GrooveBrowser, ALibraryWithTheSameSuitesKeepsTheSuiteListAndItsSelection)
{
    ASSERT_EQ(tree.status, 0);
    // The test only makes sense while both libraries have the same suites, so that is checked
    // first.
    ASSERT_EQ(tree.suitesOf("Grooves A"), tree.suitesOf("Grooves B"));
    open();
    clickRow(pane->getSuiteList(), 1);
    ASSERT_EQ(selectedSuite(), "Rock");
    pane->selectLibraryByName("Grooves B");
    EXPECT_EQ(selectedSuite(), "Rock");
    ASSERT_TRUE(pane->getSuite());
    // The suite line stayed, but the loops must be those of the new library's "Rock" and not the
    // ones listed before.
    EXPECT_EQ(rowsOf(pane->getLoopList()), std::vector<std::string>{"Half Time"});
    // A library with other suites refills the list.
    pane->selectLibraryByName("Favorite Sounds");
    EXPECT_EQ(rowsOf(pane->getSuiteList()), tree.suitesOf("Favorite Sounds"));
}

TEST_F(GrooveBrowser, HostValuesBeyondTheListsChangeNothing)
{
    ASSERT_EQ(tree.status, 0);
    open();
    // Starts from the second library and its second suite, so a value wrongly treated as 0 would
    // be noticed as a change.
    pane->setParameter(kGrooveTag, indexToParameterValue(libraryPosition("Grooves B")));
    pane->setParameter(kGrooveTag + 1, indexToParameterValue(1));
    GrooveLibrary* before = pane->getLibrary();
    LoopSuite* suiteBefore = pane->getSuite();
    ASSERT_TRUE(before && suiteBefore);
    const int count = lists->getLibraryCount();
    // Valid positions end at count - 1, so count is the first one outside. 1.0 is the upper end of
    // the range a host sends.
    for (float value : {indexToParameterValue(count), indexToParameterValue(count + 40), 1.0f})
        pane->setParameter(kGrooveTag, value);
    EXPECT_EQ(pane->getLibrary(), before);
    for (float value : {indexToParameterValue(2), indexToParameterValue(200)})
        pane->setParameter(kGrooveTag + 1, value);
    EXPECT_EQ(pane->getSuite(), suiteBefore);
    EXPECT_EQ(selectedSuite(), "Rock");
    pane->setParameter(kGrooveTag + 2, indexToParameterValue(9));
    EXPECT_EQ(pane->getLoopList()->getSelectedIndex(), 0);
}

TEST_F(GrooveBrowser, TheLoopListShowsKeyNamesFromCMinus2)
{
    ASSERT_EQ(tree.status, 0);
    // The last argument, 1, turns on the key names beside the loops.
    open(nullptr, 1);
    pane->setParameter(kGrooveTag + 1, indexToParameterValue(0));
    // The names are split over two columns: the keys column holds the loop names and the values
    // column the notes. The notes rise by a semitone per row, from C-2 to C#-2.
    const StringList* keys = pane->getLoopList()->getList()->columnKeys();
    const StringList* values = pane->getLoopList()->getList()->columnValues();
    ASSERT_TRUE(keys && values);
    EXPECT_STREQ(keys->textAt(0), "Break 1");
    EXPECT_STREQ(values->textAt(0), "C-2");
    EXPECT_STREQ(values->textAt(1), "C#-2");
}

TEST_F(GrooveBrowser, RenderedRowsShowTheSuitesLoopsAndSliceColours)
{
    ASSERT_EQ(tree.status, 0);
    // The pane receives the address of this flag, so it has to stay in scope while the pane is
    // drawn.
    bool sliceColours = true;
    open(&sliceColours);
    pane->setParameter(kGrooveTag + 1, indexToParameterValue(0));
    // Line -1 clears the selection, so no highlight is drawn over the colours to be measured.
    pane->getLoopList()->getList()->select(-1, true);
    driver.idle();
    const std::string folder = brastel::test::makeTempDir("groovepng");
    const std::string png = folder + "/pane.png";
    ASSERT_TRUE(driver.renderToPng(png));
    TextList* loops = pane->getLoopList()->getList();
    const kit::Rect& r = loops->getViewSize();
    const std::vector<const WrittenLoop*> written = tree.loopsOf("Grooves A", "Funk");
    for (std::size_t row = 0; row < written.size(); ++row) {
        const std::size_t n = written[row]->classes.size();
        const double width = r.right - 3 - r.left;
        for (std::size_t k = 0; k < n; ++k) {
            // Near the band's left edge and below the text, where only the band's colour is.
            const double x = r.left + std::trunc(double(k) * width / double(n)) + 2;
            const double y = std::trunc(r.top + double(row) * loops->getLineHeight()) + 4;
            const kit::Point at = loops->localToFrame(kit::Point(x, y));
            kit::Color expected;
            getPaletteColor(written[row]->classes[k], expected);
            char text[32];
            // Written in the form imageMagickPixel returns, with 255 as the alpha of an opaque
            // pixel.
            std::snprintf(text, sizeof text, "%d,%d,%d,255", expected.red, expected.green, expected.blue);
            EXPECT_EQ(kittest::imageMagickPixel(png, int(at.x), int(at.y)), text)
                << written[row]->name << " slice " << k;
        }
    }
    brastel::test::runCommand("rm -rf '" + folder + "'");
}

} // namespace groovebrowsertest
