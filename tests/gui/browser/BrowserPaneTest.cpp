// The browser pane's own behaviour: the browser tags, the lock notices, the program
// navigator's stepping, the arrow keys through the owner, stepping a level column,
// the note menu, and the catalog marked unfilled by an index rebuild.
#include "BrowserTestSupport.h"
#include "KitTestSupport.h"

#include "BitmapButtons.h"
#include "BitmapCache.h"
#include "Frame.h"
#include "FrameDriver.h"
#include "LibraryItemRef.h"
#include "ListPane.h"
#include "NoteNames.h"
#include "PopupMenu.h"
#include "SoundDesignerMode.h"
#include "SteppersAndContextMenus.h"
#include "TextList.h"
#include "ValueConversions.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <chrono>
#include <thread>

namespace browserpanetest {

using browsertest::FixtureLibraries;
using browsertest::RecordingBrowserOwner;
using browsertest::TestBrowser;

// First tag of the browser under test; its controls and settings sit at small offsets from it, so
// kBase + 6 is 403.
constexpr std::int32_t kBase = 397;

class BrowserPaneFixture : public ::testing::Test {
protected:
    BrowserPaneFixture() : frame(new kit::Frame(kit::Rect(0, 0, 1200, 720), nullptr, nullptr)), driver(frame) {}
    // Releases the frame in the body, while the members the browser points to, among them the
    // index and the lock mask, still exist.
    ~BrowserPaneFixture() override { frame->forget(); }
    // A null index stands for the fixture's own. The lock mask is handed over by address, so a
    // test can set it directly and read back what the browser wrote.
    TestBrowser* open(std::int32_t tagBase, BrowserOwner* owner = nullptr, Index* index = nullptr)
    {
        BrowserSettings settings;
        settings.owner = owner;
        settings.index = index ? index : libraries.index.get();
        settings.tagBase = tagBase;
        settings.libraryTitle = "Fixture Library";
        settings.lockMask = &lockMask;
        settings.searchLockBitmap = BitmapCache::getBitmap(6307);
        browser = new TestBrowser(nullptr, settings);
        browser->build();
        frame->addView(static_cast<GOPane*>(browser));
        driver.idle();
        return browser;
    }

    kittest::KitScope scope;
    FixtureLibraries libraries;
    kit::Frame* frame;
    kit::FrameDriver driver;
    std::int32_t lockMask = 0x12345;
    TestBrowser* browser = nullptr;
};

TEST_F(BrowserPaneFixture, WithoutATagBaseNoTagChangesAnything)
{
    open(-1);
    // These settings are global and may hold what an earlier test left, so the present values are
    // noted instead of assuming defaults.
    const std::int32_t mode = BrowserGlobals::listDisplayMode.load();
    const std::int32_t note = BrowserGlobals::auditionNote.load();
    const bool levels = BrowserGlobals::autoAttributeLevels.load();
    // Covers the offsets 0, 3, 5, 6, 8, 9 and 10 bare and again on top of 397, where 397 + 10 =
    // 407, plus -1 and 396. Tag -1 equals the missing base itself and must not count as offset 0.
    for (std::int32_t tag : {-1, 0, 3, 5, 6, 8, 9, 10, 396, 397, 400, 402, 403, 405, 406, 407}) {
        browser->setParameter(tag, 1.0f);
        EXPECT_FALSE(browser->autoPlayTicked()) << tag;
        EXPECT_FALSE(browser->searchTextLockTicked()) << tag;
        EXPECT_EQ(browser->autoPlayButton()->getValue(), 0.0f) << tag;
        EXPECT_EQ(browser->searchLockToggle()->getValue(), 0.0f) << tag;
        EXPECT_EQ(BrowserGlobals::listDisplayMode.load(), mode) << tag;
        EXPECT_EQ(BrowserGlobals::auditionNote.load(), note) << tag;
        EXPECT_EQ(BrowserGlobals::autoAttributeLevels.load(), levels) << tag;
    }
}

TEST_F(BrowserPaneFixture, TheBrowserTagsReachTheirControlsAndSettings)
{
    open(kBase);
    browser->setParameter(kBase + 0, 1.0f);
    EXPECT_TRUE(browser->autoPlayTicked());
    EXPECT_EQ(browser->autoPlayButton()->getValue(), 1.0f);
    browser->setParameter(kBase + 0, 0.0f);
    EXPECT_FALSE(browser->autoPlayTicked());
    EXPECT_EQ(browser->autoPlayButton()->getValue(), 0.0f);

    browser->setParameter(kBase + 5, 1.0f);
    EXPECT_TRUE(BrowserGlobals::autoAttributeLevels.load());
    browser->setParameter(kBase + 5, 0.0f);
    EXPECT_FALSE(BrowserGlobals::autoAttributeLevels.load());

    browser->setParameter(kBase + 8, indexToParameterValue(64));
    EXPECT_EQ(BrowserGlobals::auditionNote.load(), 64);
    // The length is one more than the step index: step 3 gives 4. The note above takes its index
    // as it is.
    browser->setParameter(kBase + 9, indexToParameterValue(3));
    EXPECT_EQ(BrowserGlobals::auditionLength.load(), 4);

    browser->setParameter(kBase + 10, 1.0f);
    EXPECT_TRUE(browser->searchTextLockTicked());
    EXPECT_EQ(browser->searchLockToggle()->getValue(), 1.0f);

    // The list display mode: a step index kept within 0 to 2, shown by the two toggles.
    struct Case {
        std::int32_t step;
        std::int32_t mode;
    };
    // Step 5 is held at 2. The toggles stand for modes 1 and 2, so mode 0 shows both off; it comes
    // last and leaves the global mode at 0.
    for (const Case& c : {Case{1, 1}, Case{2, 2}, Case{5, 2}, Case{0, 0}}) {
        browser->setParameter(kBase + 6, indexToParameterValue(c.step));
        EXPECT_EQ(BrowserGlobals::listDisplayMode.load(), c.mode) << c.step;
        EXPECT_EQ(browser->listDisplayToggle(0)->getValue(), c.mode == 1 ? 1.0f : 0.0f) << c.step;
        EXPECT_EQ(browser->listDisplayToggle(1)->getValue(), c.mode == 2 ? 1.0f : 0.0f) << c.step;
    }
    // Tag B + 3 is passed over entirely, even by the controls of that tag.
    browser->setParameter(kBase + 3, 1.0f);
}

TEST_F(BrowserPaneFixture, NoticesOneAndTwoClearTheLocksAndTheSearchLock)
{
    open(kBase);
    struct Case {
        std::int32_t code;
        bool clears;
    };
    for (const Case& c : {Case{1, true}, Case{2, true}, Case{0, false}, Case{5, false}}) {
        lockMask = 0x12345;
        browser->setSearchLock(1.0f);
        ASSERT_TRUE(browser->searchTextLockTicked());
        browser->notifySubPanes(c.code);
        // Clearing the locks sets bits: 0xdfffffff has every bit set but bit 29. The other codes
        // leave the mask as it was. The cast lets the signed mask compare with unsigned constants.
        EXPECT_EQ(std::uint32_t(lockMask), c.clears ? 0xdfffffffu : 0x12345u) << c.code;
        EXPECT_EQ(browser->searchTextLockTicked(), !c.clears) << c.code;
        EXPECT_EQ(browser->searchLockValue(), c.clears ? 0.0f : 1.0f) << c.code;
    }
    // The lock toggle shows on while a counted lock bit is cleared.
    lockMask = std::int32_t(0xdfffffffu);
    // The last round left the search lock on, so it is turned off first and cannot play a part in
    // what the lock toggle shows.
    browser->setSearchLock(0.0f);
    browser->refreshLockState();
    EXPECT_EQ(browser->lockToggle()->getValue(), 0.0f);
    // Clears bit 2, giving 0xdffffffb, and the toggle goes on. Bit 29 was already clear in the
    // mask before, with the toggle off, so it is not one of the counted bits.
    lockMask = std::int32_t(0xdfffffffu & ~0x4u);
    browser->refreshLockState();
    EXPECT_EQ(browser->lockToggle()->getValue(), 1.0f);
}

TEST_F(BrowserPaneFixture, SteppingTheSelectionWrapsBothWays)
{
    open(kBase);
    ListPane* list = browser->itemList();
    const int count = list->lineCount();
    // More than two rows keep 0, count - 1 and count - 2 apart, so a wrong step cannot pass for
    // the expected one.
    ASSERT_GT(count, 2);
    list->select(count - 1, 1);
    browser->programNavigator()->stepProgram(1);
    EXPECT_EQ(list->getSelectedIndex(), 0);
    browser->programNavigator()->stepProgram(0);
    EXPECT_EQ(list->getSelectedIndex(), count - 1);
    browser->stepSelection(false);
    EXPECT_EQ(list->getSelectedIndex(), count - 2);
    // Each step loads the row it lands on, while the select call above does not: count - 1 appears
    // once, from the step back.
    EXPECT_EQ(browser->loads, std::vector<std::int32_t>({0, count - 1, count - 2}));

    SimpleString name;
    browser->programNavigator()->programName(1, name);
    SimpleString row("", SimpleString::zeroed);
    list->getLineText(1, row);
    EXPECT_STREQ(name.text(), row.text());
    // The name still holds the text of row 1, so an index past the end has to empty it.
    browser->programNavigator()->programName(count, name);
    EXPECT_TRUE(name.isEmpty());
}

TEST_F(BrowserPaneFixture, TheRemoteInterfaceStepsSelectsAndNamesRowsAndStepsAColumn)
{
    open(kBase);
    // Calls through the remote base, whose methods answer 1 when done; asking the name of a row
    // past the end gives 0.
    BrowserRemote* remote = browser;
    ListPane* list = browser->itemList();
    const int count = list->lineCount();
    ASSERT_GT(count, 2);
    list->select(count - 1, 1);
    EXPECT_EQ(remote->remoteStepSelection(1), 1);
    EXPECT_EQ(list->getSelectedIndex(), 0);
    EXPECT_EQ(remote->remoteStepSelection(0), 1);
    EXPECT_EQ(list->getSelectedIndex(), count - 1);
    EXPECT_EQ(browser->loads, std::vector<std::int32_t>({0, count - 1}));

    EXPECT_EQ(remote->remoteSelectItem(1), 1);
    EXPECT_EQ(list->getSelectedIndex(), 1);
    SimpleString row("", SimpleString::zeroed);
    list->getLineText(1, row);
    SimpleString name;
    // -1 asks for the selected row, which the call before made row 1.
    EXPECT_EQ(remote->remoteItemName(-1, name), 1);
    EXPECT_STREQ(name.text(), row.text());
    EXPECT_EQ(remote->remoteItemName(count, name), 0);

    browser->presetLevelAttribute(1, "Type");
    browser->refreshLevelsFrom(1);
    ListPane* column = browser->levelList(1);
    ASSERT_GT(column->lineCount(), 1);
    EXPECT_EQ(remote->remoteStepFilterColumn(1, 1, 1.0f), 1);
    EXPECT_EQ(column->getSelectedIndex(), column->lineCount() - 1);
}

TEST_F(BrowserPaneFixture, AnEmptyListDoesNotMove)
{
    PointerArray none;
    Index empty(none, -1);
    open(kBase, nullptr, &empty);
    // With no rows there is nothing to wrap to, so both directions must leave the selection at -1
    // and load nothing.
    browser->stepSelection(true);
    browser->stepSelection(false);
    EXPECT_EQ(browser->itemList()->getSelectedIndex(), -1);
    EXPECT_TRUE(browser->loads.empty());
    // The browser goes before its index.
    frame->removeView(static_cast<GOPane*>(browser), true);
}

TEST_F(BrowserPaneFixture, TheArrowKeysStepOnlyThroughAnOwnerThatLeavesThemToTheBrowser)
{
    RecordingBrowserOwner owner;
    struct Case {
        bool withOwner;
        bool claims;
        bool compact;
        bool stepSwitch;
        bool moves;
    };
    // The down key moves the selection when there is an owner and it does not claim the keys; in
    // compact mode the owner's step switch must be on as well, as the last two cases show. Without
    // an owner nothing moves.
    const std::vector<Case> cases = {{false, false, false, true, false}, {true, false, false, true, true},
                                     {true, true, false, true, false},   {true, false, true, false, false},
                                     {true, false, true, true, true}};
    for (const Case& c : cases) {
        open(kBase, c.withOwner ? &owner : nullptr);
        owner.claimsKeys = c.claims;
        owner.stepSwitch = c.stepSwitch;
        browser->setCompactMode(c.compact);
        browser->itemList()->select(0, 1);
        const std::int32_t answer = browser->keyDown(kit::kKeyDown);
        // 1 means the key was used; -1 means it was not, which is also the answer to the left key
        // in each case.
        EXPECT_EQ(answer, c.moves ? 1 : -1);
        EXPECT_EQ(browser->itemList()->getSelectedIndex(), c.moves ? 1 : 0);
        EXPECT_EQ(browser->keyDown(kit::kKeyLeft), -1);
        frame->removeView(static_cast<GOPane*>(browser), true);
        browser = nullptr;
    }
    // Every filtering told the owner.
    EXPECT_FALSE(owner.listChanges.empty());
}

TEST_F(BrowserPaneFixture, SteppingALevelColumnMovesOneEntryOrJumpsToTheLast)
{
    open(kBase);
    browser->presetLevelAttribute(1, "Type");
    browser->refreshLevelsFrom(1);
    ListPane* column = browser->levelList(1);
    const int count = column->lineCount();
    ASSERT_GT(count, 3);
    // A value of 1.0 jumps to the last entry, 0.5 moves by one. Unlike the item list, a column
    // does not wrap: another step forward from count - 1 stays there, and one back gives count -
    // 2.
    browser->stepLevelColumn(true, 1, 1.0f);
    EXPECT_EQ(column->getSelectedIndex(), count - 1);
    browser->stepLevelColumn(true, 1, 0.5f);
    EXPECT_EQ(column->getSelectedIndex(), count - 1) << "stops at the end";
    browser->stepLevelColumn(false, 1, 0.5f);
    EXPECT_EQ(column->getSelectedIndex(), count - 2);
    // The filters ran again: the rows carry the chosen value.
    SimpleString value("", SimpleString::zeroed);
    column->getLineText(count - 2, value);
    for (int i = 0; i < browser->itemList()->lineCount(); ++i) {
        LibraryItemRef item;
        browser->itemList()->select(i, 1);
        ASSERT_TRUE(browser->getSelectedItem(item));
        SimpleString type("", SimpleString::zeroed);
        item.attributes.getFirstValue("Type", type);
        EXPECT_STREQ(type.text(), value.text());
    }
}

class MenuListener : public GOControlListener {
public:
    void valueChanged(kit::DrawContext*, kit::Control* control) override { calls.push_back(control); }
    std::vector<kit::Control*> calls;
};

TEST(NoteMenu, NotesRunUpOrDownAndEntrySixtyIsChosen)
{
    kittest::KitScope scope;
    for (bool descending : {false, true}) {
        MenuListener listener;
        PopupMenu* menu = makeNoteMenu(&listener, 5, 6, 44, 128, descending);
        EXPECT_EQ(menu->getNbEntries(), 128);
        // Making the menu already chooses entry 60 and reports it, which is why the listener holds
        // one call before anything is clicked. Entry 60 is chosen in both directions, though
        // descending it stands for note 127 - 60 = 67.
        EXPECT_EQ(menu->getSelectedIndex(), 60);
        ASSERT_EQ(listener.calls.size(), 1u);
        EXPECT_EQ(listener.calls[0], menu);
        EXPECT_EQ(menu->getTag(), 44);
        EXPECT_EQ(menu->getViewSize().width(), 63);
        EXPECT_EQ(menu->getViewSize().height(), 21);
        for (int entry : {0, 60, 127}) {
            SimpleString expected("", SimpleString::zeroed);
            noteName(descending ? 127 - entry : entry, &expected, 0, 1, 1);
            SimpleString title("", SimpleString::zeroed);
            menu->getEntryTitle(entry, title);
            EXPECT_STREQ(title.text(), expected.text()) << entry;
        }
        // The menu was never added to a view, so the test gives up its own reference.
        menu->forget();
    }
}

TEST_F(BrowserPaneFixture, TheLearnMenuOffersTheCaptureLearnOnlyToSoundDesigners)
{
    for (bool designer : {false, true}) {
        setSoundDesignerMode(designer);
        EXPECT_EQ(soundDesignerMode(), designer);
        open(kBase);
        EXPECT_EQ(browser->learnMenu()->getNbEntries(), designer ? 5 : 4);
        frame->removeView(static_cast<GOPane*>(browser), true);
        browser = nullptr;
    }
    // The switch is global, so it goes back to off for later tests.
    setSoundDesignerMode(false);
}

TEST_F(BrowserPaneFixture, ShowingABrowserFiltersAgainOnlyWhenTheIndexChanged)
{
    // The settings are made here and not through open, because refreshOnShow has to be on.
    BrowserSettings settings;
    settings.index = libraries.index.get();
    settings.tagBase = kBase;
    settings.libraryTitle = "Fixture Library";
    settings.refreshOnShow = true;
    browser = new TestBrowser(nullptr, settings);
    browser->build();
    frame->addView(static_cast<GOPane*>(browser));
    // Drops the refreshes recorded so far, so the list below counts those caused by showing.
    browser->refreshes.clear();

    // Moves the index's count away from the generation the browser noted, so the next showing has
    // a change to find.
    libraries.index->changeCount += 2;
    browser->setSubPanesActive(true);
    EXPECT_TRUE(browser->isShown());
    EXPECT_EQ(browser->refreshes, std::vector<std::int32_t>({0}));
    EXPECT_EQ(browser->indexGeneration(), libraries.index->changeCount);

    browser->setSubPanesActive(false);
    EXPECT_FALSE(browser->isShown());
    browser->setSubPanesActive(true);
    // The list was not cleared in between, so the single entry is still the one from the first
    // showing.
    EXPECT_EQ(browser->refreshes, std::vector<std::int32_t>({0})) << "the index did not change since";
}

// The reference item stays the pane's own through a new collection, which deletes
// every item object of the old catalog: the similarity view after it scores against
// the item as the new catalog holds it (the sanitizer build reports a use of a
// deleted item).
TEST_F(BrowserPaneFixture, TheSorvelleReferenceOutlivesANewCollection)
{
    open(kBase);
    AttributeCatalog& catalog = browser->catalog();
    int reference = -1;
    for (int i = 0; i < catalog.entryCount(); ++i)
        if (std::string(catalog.entryName(i)) == "Warm Pad")
            reference = i;
    ASSERT_GE(reference, 0);
    browser->setSelectedItem(catalog.entryAt(reference));
    // The refresh from level 0 comes after the mode is set, so that the rows are scored against
    // the reference; the reference itself must then stand first.
    browser->setViewMode(kSorvelleViewMode);
    browser->refreshLevelsFrom(0);
    const std::int32_t firstMax = browser->sorvelleMax();
    EXPECT_GT(firstMax, 0);
    SimpleString firstRow;
    browser->getRowName(0, firstRow);
    EXPECT_STREQ(firstRow.text(), "Warm Pad");

    // The second round drops the catalog that the first round collected, so the reference must
    // survive more than one replacement.
    for (int round = 0; round < 2; ++round) {
        browser->invalidateCatalog();
        browser->refreshLevelsFrom(0);
        ASSERT_NE(browser->selectedItem(), nullptr);
        EXPECT_STREQ(browser->selectedItem()->name.text(), "Warm Pad");
        EXPECT_EQ(browser->sorvelleMax(), firstMax) << "round " << round;
        SimpleString row;
        browser->getRowName(0, row);
        EXPECT_STREQ(row.text(), "Warm Pad") << "round " << round;
    }
    browser->setSelectedItem(nullptr);
    EXPECT_EQ(browser->selectedItem(), nullptr);
}

TEST_F(BrowserPaneFixture, AnIndexRebuildMarksTheCatalogUnfilled)
{
    open(kBase);
    // Set by hand, so that the change to unfilled can be put down to the queued rebuild.
    browser->setCatalogFilled(true);
    browser->queueIndexRebuild(false);
    // The rebuild is queued and need not be done on return, so the test polls with a short sleep.
    // The check after it decides, whatever ended the wait.
    brastel::test::eventually([&] { return !browser->catalogFilled(); },
                              [&] { std::this_thread::sleep_for(std::chrono::milliseconds(1)); });
    EXPECT_FALSE(browser->catalogFilled());
}

} // namespace browserpanetest
