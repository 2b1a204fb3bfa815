// Projects in the browser: the process-wide project names, the project menu with its
// five submenus as a click opens it, creating, toggling, renaming and deleting
// projects (the index files compared with a python rewrite of the same attribute
// lines), the factory limit of adding listed items, and sharing: the refused
// archive name, the temporary project of the marked items and the owner's staging
// folder. Every question and notice is recorded by the scripted responder.
#include "BrowserTestSupport.h"
#include "KitTestSupport.h"

#include "AttributeList.h"
#include "BrowserProjectNames.h"
#include "Frame.h"
#include "FrameDriver.h"
#include "LibraryItemRef.h"
#include "ListPane.h"
#include "ModalResponder.h"
#include "PopupMenu.h"
#include "PreferenceStore.h"
#include "StringList.h"
#include "TextEditField.h"
#include "TextList.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace browserprojectstest {

using browsertest::FixtureItem;
using browsertest::FixtureLibraries;
using browsertest::RecordingBrowserOwner;
using browsertest::TestBrowser;

// The tests count on this data: its four Project values hold three different names, which sort
// without regard to case as alpha (0), Beta Song (1) and Zeta (2). Those positions are passed as
// submenu choices, so a new project name here shifts them. Warm Pad carries two Project values,
// which lets a rename be checked against a neighbouring tag on the same item.
const std::vector<FixtureItem>& projectItems()
{
    static const std::vector<FixtureItem> items = {
        {"Alpha", "Warm Pad", "Type=Pad;Mood=Soft;Project=Zeta;Project=alpha"},
        {"Alpha", "Glass Keys", "Type=Keys;Mood=Bright;Project=Zeta"},
        {"Alpha", "Deep Bass", "Type=Bass;Mood=Dark"},
        {"Beta", "Soft Strings", "Type=Strings;Mood=Soft;Project=Beta Song"},
        {"Beta", "Dark Pad", "Type=Pad;Mood=Dark"},
    };
    return items;
}

// A file that cannot be opened gives an empty string and no error, so a missing file shows up as a
// failed text comparison in the caller.
std::string readFile(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Collects the titles from position `from` to the end. With 9 it skips the project menu's fixed
// entries and leaves the project names; a start at or past the end gives an empty vector.
std::vector<std::string> namesOf(kit::OptionMenu* menu, int from)
{
    std::vector<std::string> out;
    for (int p = from; p < menu->getNbEntries(); ++p)
        out.push_back(menu->getEntry(p)->getTitle());
    return out;
}

// The name list belongs to the process and outlives a browser, so the fixture empties it both
// before and after each test. Without that, names from one test would change the counts and menu
// positions of the next.
void clearProjectNames()
{
    std::lock_guard<std::mutex> lock(projectNamesMutex);
    projectNames.clear();
}

// Plays the owner's part in sharing. It reads the index while the call is running, because the
// temporary project tag has to exist at that moment and is expected to be gone once the share has
// returned.
class ShareOwner : public RecordingBrowserOwner {
public:
    std::int32_t buildShareArchive(const char* project, const char* folder, std::int32_t publish, std::int32_t quiet,
                                   std::int32_t quickShare) override
    {
        calls.push_back({project, folder});
        // What the owner holds at that moment: the items tagged with the project.
        StringList names;
        // A test that leaves `index` null still gets its calls recorded, but no tagged names.
        if (index) {
            PointerArray entries;
            index->collectEntries(entries, nullptr, nullptr);
            for (int i = 0; i < entries.count(); ++i) {
                // The collected entries are deleted here one by one, so a matching name is copied
                // as text before its entry goes.
                auto* item = static_cast<LibraryItemRef*>(entries.at(i));
                if (item->attributes.contains("Project", project))
                    taggedNames.push_back(item->name.text());
                delete item;
            }
        }
        (void)publish;
        (void)quiet;
        (void)quickShare;
        // A failing owner returns before it writes anything, so the failing round leaves no
        // archive behind that a later check could mistake for a result.
        if (!succeed)
            return 0;
        // The owner writes its archive beside the staging folder and removes the folder.
        std::ofstream(std::string(folder) + ".brastel") << "archive of " << project;
        return 1;
    }
    // Borrowed from the fixture's libraries, not owned. A test sets it when it wants `taggedNames`
    // filled.
    Index* index = nullptr;
    bool succeed = true;
    std::vector<std::pair<std::string, std::string>> calls;
    // Grows with each call; a test that shares more than once clears it between rounds.
    std::vector<std::string> taggedNames;
};

// Holds one frame, the fixture libraries and a scripted responder for browsers opened through
// `open`. Answers are queued first and the action that asks for them follows, so a test reads as a
// script of answers and clicks.
class BrowserProjects : public ::testing::Test {
protected:
    // The names are emptied and the responder installed before a test can open a browser, so the
    // first browser starts from an empty list and its first question is already recorded.
    BrowserProjects() : frame(new kit::Frame(kit::Rect(0, 0, 1200, 900), nullptr, nullptr)), driver(frame)
    {
        clearProjectNames();
        kit::connectPlatformPanels();
        kit::setModalResponder(&responder);
    }
    ~BrowserProjects() override
    {
        // The browsers leave the frame while the responder, the libraries and the frame still
        // exist; the members are destroyed after this body has run.
        for (TestBrowser* b : browsers)
            frame->removeView(static_cast<GOPane*>(b), true);
        kit::setModalResponder(nullptr);
        frame->forget();
        clearProjectNames();
    }
    // Builds a browser, adds it to the shared frame and notes it for removal in the destructor.
    // The `y` offset lets two browsers stand in one frame without covering each other's menus.
    TestBrowser* open(BrowserOwner* owner = nullptr, Index* index = nullptr, double y = 0)
    {
        BrowserSettings settings;
        settings.owner = owner;
        // The fixture's index is looked up at this call, so a test that swaps `libraries` has to
        // do so before it opens a browser.
        settings.index = index ? index : libraries->index.get();
        settings.libraryTitle = "Fixture Library";
        settings.y = y;
        auto* browser = new TestBrowser(nullptr, settings);
        browser->build();
        frame->addView(static_cast<GOPane*>(browser));
        driver.idle();
        browsers.push_back(browser);
        return browser;
    }
    // Opens the project menu by a click and chooses the entry (and the submenu's entry);
    // the buttons answer the questions that follow.
    void choose(TestBrowser* browser, int position, int subPosition = -1, std::vector<int> buttons = {})
    {
        // The answers must be waiting before the click, in the order they are asked for: menu
        // entry, submenu entry, then buttons. Positions count from 0 and include the fixed entries
        // and the separator, so the first project name in the main menu is 9.
        responder.queueMenuEntry(position);
        if (subPosition >= 0)
            responder.queueMenuEntry(subPosition);
        for (int button : buttons)
            responder.queueButton(button);
        const kit::Rect r = browser->projectMenu()->frameRect();
        driver.click((r.left + r.right) / 2, (r.top + r.bottom) / 2);
        driver.idle();
    }
    // Gives -1 when the name is not listed; `select` and `clickRow` check for that before they use
    // the row.
    int row(TestBrowser* browser, const char* name) { return browser->itemList()->getList()->indexOf(name); }
    // A failed ASSERT inside a helper leaves the helper but not the test, so the test goes on with
    // the old selection and reports further failures.
    void select(TestBrowser* browser, const char* name)
    {
        const int r = row(browser, name);
        ASSERT_GE(r, 0) << name;
        browser->itemList()->select(r, 1);
    }
    LibraryItemRef* lookup(const char* library, const char* name)
    {
        return browsertest::lookupItem(*libraries->index, item, library, name);
    }
    // A click on the middle of the row's name, as a musician makes it.
    void clickRow(TestBrowser* browser, const char* name, std::int32_t buttons)
    {
        // The row is found by name at the time of the click, so a changed sort order does not send
        // the click to another item.
        TextList* list = browser->itemList()->getList();
        const int line = row(browser, name);
        ASSERT_GE(line, 0) << name;
        const kit::Rect r = list->getViewSize();
        const double y = r.top + 2 + (line - list->getTopLine() + 0.5) * list->getLineHeight();
        // The driver clicks in frame coordinates, while the row position was computed in the
        // list's own.
        const kit::Point at = list->localToFrame(kit::Point(r.left + 30, y));
        driver.click(at.x, at.y, buttons);
        driver.idle();
    }
    // Holds everything asked or announced since the test began, oldest first. The latest panel is
    // therefore `back()`, and a growing size shows that an action raised something new.
    std::vector<std::string> panels() const { return browsertest::panelTexts(responder); }

    // Declared first, so it is set up before the other members and torn down after them.
    kittest::KitScope scope;
    // A pointer, so that a test can replace the whole set of libraries with one in another folder.
    std::unique_ptr<FixtureLibraries> libraries = std::make_unique<FixtureLibraries>(projectItems());
    // Must stay ahead of `driver`, which is constructed from it; members are initialised in the
    // order of declaration.
    kit::Frame* frame;
    kit::FrameDriver driver;
    kit::ScriptedResponder responder;
    std::vector<TestBrowser*> browsers;
    // Handed to every `lookup`, so the tests read one result before asking for the next and look
    // the item up again after each action.
    LibraryItemRef item;
};

// Both browsers read the same four Project tags, yet the shared list holds three names. Ordering
// by bytes would give "Beta Song", "Zeta", "alpha", so the expected order also proves that case is
// ignored.
TEST_F(BrowserProjects, ANameOfTwoBrowsersIsListedOnceSortedWithoutCaseInEverySubmenu)
{
    TestBrowser* first = open();
    TestBrowser* second = open(nullptr, nullptr, 380);
    {
        StringList names;
        copyProjectNames(names);
        // Asserted, since the lines below read positions 0 to 2.
        ASSERT_EQ(names.count(), 3);
        EXPECT_STREQ(names.textAt(0), "alpha");
        EXPECT_STREQ(names.textAt(1), "Beta Song");
        EXPECT_STREQ(names.textAt(2), "Zeta");
    }
    // "Create Project", then a new name typed into the field over the menu.
    choose(first, BrowserPane::kCreateProjectEntry);
    TextEditField* field = first->projectNameField();
    ASSERT_TRUE(field->isVisible());
    SimpleString shown("", SimpleString::zeroed);
    field->getText(shown);
    EXPECT_STREQ(shown.text(), "<project name>");
    field->setText("mango");
    // Committing the field is what adds the name and hides the field; the choice in the menu only
    // opened it.
    field->commit();
    EXPECT_FALSE(field->isVisible());

    // The other browser's menu at its next opening: the fixed entries, then the names.
    responder.queueMenuCancel();
    const kit::Rect r = second->projectMenu()->frameRect();
    // Clicked by hand and not through `choose`, because the queued answer is a cancel. The menu is
    // filled when it opens, so its entries can be read after it has closed.
    driver.click((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    PopupMenu* menu = second->projectMenu();
    const std::vector<std::string> fixed = {"Create Project",
                                            "Show Projects",
                                            "Rename Project",
                                            "Delete All Projects",
                                            "Delete Project",
                                            "Add all marked items to project",
                                            "Add all listed items to project",
                                            "Share Project",
                                            "-"};
    std::vector<std::string> entries = namesOf(menu, 0);
    // Nine fixed entries and four names. The check has to stop the test on failure, since the next
    // one takes the first nine elements without looking at the size.
    ASSERT_EQ(entries.size(), 13u);
    EXPECT_EQ(std::vector<std::string>(entries.begin(), entries.begin() + 9), fixed);
    const std::vector<std::string> sorted = {"alpha", "Beta Song", "mango", "Zeta"};
    EXPECT_EQ(namesOf(menu, 9), sorted);
    // The submenus start with the names, without fixed entries: "mango" is 2 in a submenu and 9 +
    // 2 = 11 in the main menu.
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(namesOf(second->projectSubmenu(i), 0), sorted) << i;
    // The submenus hang behind their entries.
    EXPECT_EQ(menu->getEntry(2)->getSubmenu(), second->projectSubmenu(1));
    // The submenu numbers do not follow the order of the entries: submenu 0 hangs at entry 4 and
    // submenu 1 at entry 2.
    EXPECT_EQ(menu->getEntry(4)->getSubmenu(), second->projectSubmenu(0));
    EXPECT_EQ(menu->getEntry(7)->getSubmenu(), second->projectSubmenu(2));
    EXPECT_TRUE(panels().empty());
}

// Both halves commit the field with the text it was opened with. For a new project this must not
// create one called "<project name>", and for a rename it must not even ask.
TEST_F(BrowserProjects, UnchangedPlaceholderAddsNothingAndTheSameNameRenamesNothing)
{
    TestBrowser* browser = open();
    choose(browser, BrowserPane::kCreateProjectEntry);
    browser->projectNameField()->commit();
    StringList names;
    copyProjectNames(names);
    EXPECT_EQ(names.count(), 3);
    EXPECT_EQ(names.indexOf("<project name>"), -1);

    // "Rename Project" > "Zeta" (third name), typed unchanged.
    choose(browser, BrowserPane::kRenameProjectEntry, 2);
    TextEditField* field = browser->projectNameField();
    SimpleString shown("", SimpleString::zeroed);
    field->getText(shown);
    EXPECT_STREQ(shown.text(), "Zeta");
    field->commit();
    EXPECT_TRUE(panels().empty());
    EXPECT_TRUE(lookup("Alpha", "Glass Keys")->attributes.contains("Project", "Zeta"));
    copyProjectNames(names);
    EXPECT_NE(names.indexOf("Zeta"), -1);
}

// Choosing a name in the main menu is a toggle on the selected item: the first choice adds the
// tag, the second removes it.
TEST_F(BrowserProjects, AProjectEntryChosenTwiceAddsTheSelectedItemAndRemovesItAgain)
{
    TestBrowser* browser = open();
    // Without a selected item the notice says so.
    browser->itemList()->select(-1, 1);
    choose(browser, 9 + 2);  // "Zeta"
    ASSERT_EQ(panels().size(), 1u);
    EXPECT_EQ(panels()[0], "Notice: Select an item in browser list before assigning to a project");

    select(browser, "Deep Bass");
    choose(browser, 9 + 2);
    EXPECT_TRUE(lookup("Alpha", "Deep Bass")->attributes.contains("Project", "Zeta"));
    // Adding a project must leave the item's other attributes as they were.
    EXPECT_TRUE(lookup("Alpha", "Deep Bass")->attributes.contains("Type", "Bass"));
    // The menu's tick follows the selected item at the next opening.
    select(browser, "Deep Bass");
    responder.queueMenuCancel();
    const kit::Rect r = browser->projectMenu()->frameRect();
    driver.click((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    EXPECT_TRUE(browser->projectMenu()->isCheckEntry(9 + 2));
    EXPECT_FALSE(browser->projectMenu()->isCheckEntry(9 + 0));

    select(browser, "Deep Bass");
    choose(browser, 9 + 2);
    EXPECT_FALSE(lookup("Alpha", "Deep Bass")->attributes.contains("Project", "Zeta"));
    // Still the one notice from the start: adding and removing a tag both happen without a
    // question.
    EXPECT_EQ(panels().size(), 1u);
}

// The files on disk are the subject here. Copies taken before each action are given to a python
// script, which does the same rewrite on its own and compares, so a mistake in the browser's
// rewriting is not repeated in the expectation.
TEST_F(BrowserProjects, RenameAndDeleteRewriteEveryIndexAsAPythonRewriteOfTheAttributeLines)
{
    RecordingBrowserOwner owner;
    TestBrowser* browser = open(&owner);
    const std::string alphaIndex = libraries->index->libraryAt(0)->indexPath.text();
    const std::string betaIndex = libraries->index->libraryAt(1)->indexPath.text();
    const std::string scratch = brastel::test::makeTempDir("projects");
    // The copies must exist before the rename touches the files. Joined by &&, the command reports
    // a failure of either copy.
    ASSERT_EQ(brastel::test::runCommand("cp '" + alphaIndex + "' '" + scratch + "/alpha.before' && cp '" + betaIndex
                                        + "' '" + scratch + "/beta.before'"),
              0);

    // "Rename Project" > "Zeta", typed "Omega", confirmed.
    choose(browser, BrowserPane::kRenameProjectEntry, 2);
    // Queued after `choose` and not through it, because the question comes when the new name is
    // committed, not when the menu entry is chosen.
    responder.queueButton(0);
    browser->projectNameField()->setText("Omega");
    browser->projectNameField()->commit();
    const std::vector<std::string> expected = {"Caution: Change project name Zeta to Omega?",
                                               "Notice: Project action completed."};
    EXPECT_EQ(panels(), expected);
    EXPECT_TRUE(lookup("Alpha", "Warm Pad")->attributes.contains("Project", "Omega"));
    // Warm Pad belongs to two projects; renaming one may not disturb the other.
    EXPECT_TRUE(lookup("Alpha", "Warm Pad")->attributes.contains("Project", "alpha"));
    EXPECT_FALSE(lookup("Alpha", "Glass Keys")->attributes.contains("Project", "Zeta"));
    // The owner hears of the rename once, although two items carried the old name.
    ASSERT_EQ(owner.projects.size(), 1u);
    EXPECT_EQ(owner.projects[0].second, "Omega");
    StringList names;
    copyProjectNames(names);
    EXPECT_EQ(names.indexOf("Zeta"), -1);
    EXPECT_NE(names.indexOf("Omega"), -1);

    const std::string script = brastel::test::sourcePath("tests/gui/browser/scripts/rewrite_attribute_lines.py");
    auto compare = [&](const std::string& before, const std::string& after, const std::string& arguments) {
        // The arguments after the two files are the attribute, the new value and the old value.
        // Exit status 0 means that the files agree; otherwise the script's output, errors
        // included, is added to the failure message.
        const std::string command = "/usr/bin/python3 '" + script + "' '" + before + "' '" + after + "' " + arguments;
        std::string output;
        EXPECT_EQ(brastel::test::runCommand(command + " 2>&1", &output), 0) << command << "\n" << output;
    };
    compare(scratch + "/alpha.before", alphaIndex, "Project Omega Zeta");
    // No item in Beta carries Zeta, so this checks that the rename did no harm to an index it had
    // nothing to change in.
    compare(scratch + "/beta.before", betaIndex, "Project Omega Zeta");

    // "Delete Project" > "Beta Song": acted on at once after the question.
    ASSERT_EQ(brastel::test::runCommand("cp '" + betaIndex + "' '" + scratch + "/beta.before'"), 0);
    // The names are now alpha, Beta Song and Omega, so position 1 is still Beta Song. The 0
    // answers the question with its first button.
    choose(browser, BrowserPane::kDeleteProjectEntry, 1, {0});
    EXPECT_EQ(panels().back(), "Notice: Project action completed.");
    EXPECT_EQ(panels()[panels().size() - 2],
              "Caution: Delete the Beta Song project?  This will not delete any patches, multis, or soundsources - "
              "but will remove all Beta Song project tags.  This cannot be undone.");
    EXPECT_FALSE(lookup("Beta", "Soft Strings")->attributes.contains("Project"));
    // An empty new value asks the script to drop the tag.
    compare(scratch + "/beta.before", betaIndex, "Project '' 'Beta Song'");
    // The same list is filled again, so the check below depends on the copy replacing the earlier
    // names and not adding to them.
    copyProjectNames(names);
    EXPECT_EQ(names.indexOf("Beta Song"), -1);
}

// Button 1 cancels and button 0 confirms. The cancelled round leaves its question in the record
// but no notice, so the expected panels hold the question twice and the notice once.
TEST_F(BrowserProjects, DeleteAllProjectsAsksThenRemovesEveryProjectTag)
{
    TestBrowser* browser = open();
    choose(browser, BrowserPane::kDeleteAllProjectsEntry, -1, {1});  // Cancel first: nothing changes
    EXPECT_TRUE(lookup("Alpha", "Warm Pad")->attributes.contains("Project", "Zeta"));
    choose(browser, BrowserPane::kDeleteAllProjectsEntry, -1, {0});
    const std::string question =
        "Caution: Delete all projects?  This will not delete any patches, multis, or soundsources - but will remove "
        "all project tags. This may take several minutes.  This cannot be undone.";
    const std::vector<std::string> expected = {question, question, "Notice: All project tags removed"};
    EXPECT_EQ(panels(), expected);
    for (const FixtureItem& fixture : projectItems())
        EXPECT_FALSE(lookup(fixture.library, fixture.name)->attributes.contains("Project")) << fixture.name;
    StringList names;
    copyProjectNames(names);
    // The names go from the process-wide list as well, not just from the items.
    EXPECT_EQ(names.count(), 0);
}

// Marks and selection are kept apart: the clicks change the marks, while the selected row must
// stay what it was.
TEST_F(BrowserProjects, MarkedItemsAreAddedAfterTheQuestionWithItsCountWords)
{
    TestBrowser* browser = open();
    // None marked: the notice without sound sources (this product has none).
    choose(browser, BrowserPane::kAddMarkedEntry, 1);
    ASSERT_EQ(panels().size(), 1u);
    EXPECT_EQ(panels()[0], "Notice: Shift-click on patches or multis to mark them.  After marking, then you can share "
                           "marked items or add them into a project.");
    // Shift-clicks mark rows without selecting them; a second Shift-click unmarks,
    // an Option-click clears every mark.
    const std::int32_t selected = browser->itemList()->getList()->getSelectedIndex();
    clickRow(browser, "Dark Pad", kit::kLButton | kit::kShift);
    clickRow(browser, "Warm Pad", kit::kLButton | kit::kShift);
    EXPECT_EQ(browser->markedNames().count(), 2);
    clickRow(browser, "Warm Pad", kit::kLButton | kit::kAlt);
    EXPECT_EQ(browser->markedNames().count(), 0);
    clickRow(browser, "Dark Pad", kit::kLButton | kit::kShift);
    clickRow(browser, "Warm Pad", kit::kLButton | kit::kShift);
    clickRow(browser, "Warm Pad", kit::kLButton | kit::kShift);
    EXPECT_EQ(browser->itemList()->getList()->getSelectedIndex(), selected);
    ASSERT_EQ(browser->markedNames().count(), 1);
    EXPECT_STREQ(browser->markedNames().textAt(0), "Dark Pad");
    choose(browser, BrowserPane::kAddMarkedEntry, 1, {0});  // "Beta Song"
    EXPECT_EQ(panels().back(), "Caution: There is 1 items marked.  Add it into Beta Song project?  ");
    EXPECT_TRUE(lookup("Beta", "Dark Pad")->attributes.contains("Project", "Beta Song"));
    // Warm Pad was marked and unmarked again, so a tag on it would mean that old marks were still
    // in use.
    EXPECT_FALSE(lookup("Alpha", "Warm Pad")->attributes.contains("Project", "Beta Song"));
    // Adding the items uses up their marks, so choosing the entry again would not act on them a
    // second time.
    EXPECT_EQ(browser->markedNames().count(), 0);
}

// Factory items may not be added in bulk from a merely wide listing. Three listed items are
// refused while the column at level 2 is not narrowed, and lead to the usual question once it is.
TEST_F(BrowserProjects, ListedFactoryItemsNeedASearchOrANarrowingLevelFromTheThirdColumnOn)
{
    // Comes before `open`, which takes its index from here.
    libraries = std::make_unique<FixtureLibraries>(projectItems(), "Factory/Libraries");
    TestBrowser* browser = open();
    // The first factory library in the directory column.
    browser->presetLevelAttribute(0, "Library");
    // Levels count from 0, so level 2 is the third column. The presets are made first and the
    // refresh that follows builds the columns from them.
    browser->presetLevelAttribute(2, "Mood");
    browser->refreshLevelsFrom(0);
    browser->selectLevelValue(0, "Alpha");
    ASSERT_EQ(browser->itemList()->lineCount(), 3);
    const std::string refusal =
        "Notice: This exceeds the limit on the number of factory patches or multis which may be added to a project "
        "at one time.    Reduce the quantity by using browser filters, or add patches and multis into the Zeta "
        "project one at a time.";
    choose(browser, BrowserPane::kAddListedEntry, 2);
    // A refusal is one notice and no question, which is why no button was queued.
    ASSERT_EQ(panels().size(), 1u);
    EXPECT_EQ(panels()[0], refusal);
    EXPECT_FALSE(lookup("Alpha", "Deep Bass")->attributes.contains("Project", "Zeta"));

    // Level 2 narrowed: three items may go after the question.
    ASSERT_NE(browser->levelList(2), nullptr);
    browser->levelList(2)->select(1, 1);
    browser->refreshLevelsFrom(2);
    // How many rows remain depends on the value chosen in the column, so the test asks only for
    // more than none.
    const int listed = browser->itemList()->lineCount();
    ASSERT_GT(listed, 0);
    // Answered with cancel: the question itself is the proof that the limit no longer applies.
    choose(browser, BrowserPane::kAddListedEntry, 2, {1});
    ASSERT_EQ(panels().size(), 2u);
    // `rfind` with position 0 tests for a prefix; the words after it vary with the number of
    // items.
    EXPECT_EQ(panels()[1].rfind("Caution: There ", 0), 0u) << panels()[1];
}

// Both names end with the letters "brastel", so the chooser appends nothing, but neither has it as
// the whole suffix: the first has no dot before it and the second ends in "oldbrastel".
TEST_F(BrowserProjects, AnArchiveNameWithoutTheProductsSuffixIsRefusedAndTheSharePreferenceStays)
{
    ShareOwner owner;
    TestBrowser* browser = open(&owner);
    const std::string folder = brastel::test::makeTempDir("share");
    // Set to a known folder, so a refused path that was stored after all would show up as a
    // different value.
    writePreferenceString("RhEngine", "Share", folder.c_str(), true);
    // The chooser appends ".brastel" to a name that does not end with "brastel".
    for (const std::string& chosen : {folder + "/elsewhere/Songbrastel", folder + "/elsewhere/Song.oldbrastel"}) {
        responder.queueButton(0);
        responder.queuePaths({chosen});
        browser->shareProject("Zeta", "Zeta");
        EXPECT_EQ(panels().back(), "Notice: Selected path is not formatted correctly.  The suffix must be "
                                   "\"brastel\", and the folder cannot contain dots");
        SimpleString share("", SimpleString::zeroed);
        readPreferenceString("RhEngine", "Share", share, "");
        EXPECT_EQ(std::string(share.text()), folder);
    }
    // The refusal comes before the owner is asked to build anything.
    EXPECT_TRUE(owner.calls.empty());
    const auto& requests = responder.requests();
    ASSERT_GE(requests.size(), 2u);
    EXPECT_EQ(requests[0].message,
              "Please respect all copyrights and share only material that you are licensed to distribute. ");
    EXPECT_EQ(requests[1].kind, "file");
    EXPECT_EQ(requests[1].title, "Where do you want the share archive stored?");
}

// Marked items are shared by way of a project that exists just for that purpose. The failing round
// runs first and the succeeding one second, and after both there may be no trace of it on the
// items.
TEST_F(BrowserProjects, SharedMarkedItemsLeaveNoTemporaryProjectAndNoFolderOfTheUsersIsEmptied)
{
    ShareOwner owner;
    owner.index = libraries->index.get();
    TestBrowser* browser = open(&owner);
    const std::string folder = brastel::test::makeTempDir("share");
    // A folder of the user's that bears the archive's name keeps its contents.
    brastel::test::makeFolders(folder + "/MyShareData");
    std::ofstream(folder + "/MyShareData/keep.txt") << "mine";
    StringList marked;
    marked.addCString("Warm Pad");
    marked.addCString("Dark Pad");
    for (bool succeed : {false, true}) {
        owner.succeed = succeed;
        owner.taggedNames.clear();
        // The marks are set afresh in each round, so the second does not depend on what the first
        // left.
        browser->itemList()->getList()->setTagList(&marked, nullptr);
        responder.queueButton(0);
        // The name without its suffix is that of the user's existing folder, which is the case in
        // which staging files could collide with it.
        responder.queuePaths({folder + "/MyShareData.brastel"});
        browser->shareMarkedItems();
        ASSERT_FALSE(owner.calls.empty()) << ::testing::PrintToString(panels());
        EXPECT_EQ(owner.calls.back().first.rfind("ProjectTemp", 0), 0u);
        // The order in which the index hands out its entries is not part of the check.
        std::sort(owner.taggedNames.begin(), owner.taggedNames.end());
        EXPECT_EQ(owner.taggedNames, (std::vector<std::string>{"Dark Pad", "Warm Pad"}));
        for (const FixtureItem& fixture : projectItems()) {
            LibraryItemRef* found = lookup(fixture.library, fixture.name);
            // Every value of each item is looked at, since an item may hold several projects and
            // the temporary one need not be the first.
            for (int i = 0; i < found->attributes.count(); ++i)
                EXPECT_NE(std::string(found->attributes.valueAt(i)).rfind("ProjectTemp", 0), 0u) << fixture.name;
        }
        // The marks stay when the owner failed and go when the archive was built.
        EXPECT_EQ(browser->itemList()->getList()->getTagList().count(), succeed ? 0 : 2);
        EXPECT_EQ(readFile(folder + "/MyShareData/keep.txt"), "mine");
    }
    // The owner wrote its archive next to the staging folder; finding that text here shows that it
    // ended up under the name the user chose.
    EXPECT_EQ(readFile(folder + "/MyShareData.brastel").rfind("archive of ProjectTemp", 0), 0u);
    // Only the archive and the user's folder are left: no staging folder.
    EXPECT_EQ(brastel::test::runCommand("test $(ls -A '" + folder + "' | wc -l) -eq 2"), 0);
    StringList names;
    copyProjectNames(names);
    // The temporary project must be gone from the shared name list too, or it would appear in the
    // menu of every browser.
    for (int i = 0; i < names.count(); ++i)
        EXPECT_NE(std::string(names.textAt(i)).rfind("ProjectTemp", 0), 0u);
}

} // namespace browserprojectstest
