// What the browser's controls do when a musician uses them: the lock menu and the
// part's load-flags word, the sort menu and the shuffle, the rating bar of the item
// list, selecting rows from outside, the rebuild-index switch, and the compact layout
// entered and left. Menus are answered by the scripted responder; clicks are injected
// at the controls' frame positions.
#include "BrowserTestSupport.h"
#include "KitTestSupport.h"
#include "MenuChoice.h"

#include "Alerts.h"
#include "Bitmap.h"
#include "BitmapButtons.h"
#include "BitmapCache.h"
#include "BrowserPanels.h"
#include "BrowserThinning.h"
#include "ImageControl.h"
#include "ThinRule.h"
#include "Frame.h"
#include "FrameDriver.h"
#include "ListPane.h"
#include "ModalResponder.h"
#include "PopupMenu.h"
#include "StripSwitches.h"
#include "StyledLabels.h"
#include "TextList.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace browsereventstest {

using browsertest::FixtureLibraries;
using browsertest::TestBrowser;

// Tag base handed to the browser. The tag 408 that the lock menu test looks for is kBase + 11, so
// the two numbers belong together.
constexpr std::int32_t kBase = 397;

// The browser's parent: records the hidden controls (tag and value) it is sent.
class ParentRecorder : public GOControlListener {
public:
    // Copies tag and value at the moment of the call, so a later change of the same control does
    // not alter what was recorded. A null control is passed over.
    void valueChanged(kit::DrawContext*, kit::Control* control) override
    {
        if (control)
            sent.push_back({control->getTag(), control->getValue()});
    }
    // Returns a copy in the order of arrival. Tests check its size before they index it, as it is
    // empty when nothing with that tag was sent.
    std::vector<std::pair<std::int32_t, float>> sentWithTag(std::int32_t tag) const
    {
        std::vector<std::pair<std::int32_t, float>> out;
        for (const auto& s : sent)
            if (s.first == tag)
                out.push_back(s);
        return out;
    }
    std::vector<std::pair<std::int32_t, float>> sent;
};

// The browser gets plain pointers to members of this fixture: the index, the parent and the lock
// word. They are destroyed after the destructor's body, which releases the frame, so they outlive
// the browser inside it.
class BrowserEventsFixture : public ::testing::Test {
protected:
    BrowserEventsFixture() : frame(new kit::Frame(kit::Rect(0, 0, 1200, 720), nullptr, nullptr)), driver(frame) {}
    ~BrowserEventsFixture() override
    {
        kit::setModalResponder(nullptr);
        frame->forget();
    }
    // `marks` chooses between the full and the short sort menu, x and y place the pane in the
    // frame. Calling it twice puts a second browser into the frame, so a test that wants another
    // one removes the first itself.
    TestBrowser* open(bool marks = true, double x = 0, double y = 0)
    {
        BrowserSettings settings;
        settings.index = libraries.index.get();
        settings.tagBase = kBase;
        settings.libraryTitle = "Fixture Library";
        // The browser writes the locks straight into the fixture's word, which is where the tests
        // read them.
        settings.lockMask = &lockWord;
        settings.marks = marks;
        settings.x = x;
        settings.y = y;
        settings.searchLockBitmap = BitmapCache::getBitmap(6307);
        browser = new TestBrowser(&parent, settings);
        browser->build();
        frame->addView(static_cast<GOPane*>(browser));
        driver.idle();
        return browser;
    }
    // The menu's entry chosen by a click on it, the responder answering.
    void choose(PopupMenu* menu, const char* title)
    {
        menuchoice::chooseByTitle(driver, menu, title);
        driver.idle();
    }
    // The middle of a view in frame coordinates, which is what the driver's click takes.
    kit::Point middleOf(kit::View* view)
    {
        const kit::Rect r = view->getViewSize();
        return view->localToFrame(kit::Point((r.left + r.right) / 2, (r.top + r.bottom) / 2));
    }
    // Zero-based positions in rising order, so a result can be compared with a plain list.
    std::vector<int> tickedPositions()
    {
        std::vector<int> ticked;
        for (int i = 0; i < browser->lockMenu()->getNbEntries(); ++i)
            if (browser->lockMenu()->isCheckEntry(i))
                ticked.push_back(i);
        return ticked;
    }

    kittest::KitScope scope;
    FixtureLibraries libraries;
    kit::Frame* frame;
    kit::FrameDriver driver;
    ParentRecorder parent;
    // A set bit means unlocked and a clear bit locked. The start value has every bit set but bit
    // 29, so it differs from what both Lock All and Clear All leave behind.
    std::int32_t lockWord = std::int32_t(0xdfffffffu);
    TestBrowser* browser = nullptr;
};

TEST_F(BrowserEventsFixture, LockAllLocksEverySectionClearAllNoneAndSampleThinningSendsTheThinningSwitch)
{
    open();
    PopupMenu* locks = browser->lockMenu();
    ASSERT_NE(locks, nullptr);
    std::vector<int> sections;
    // A section's menu position is its bit plus 2: bits 1 to 14 sit at positions 3 to 16.
    for (int position = 3; position <= 16; ++position)
        sections.push_back(position);

    choose(locks, "Lock All");
    // Bits 0 and 15 stay set, and every other bit of the word is cleared. Bits 1 to 14 are the
    // fourteen ticked sections; the word as a whole is replaced, its upper half included.
    EXPECT_EQ(std::uint32_t(lockWord), 0x8001u);
    EXPECT_EQ(tickedPositions(), sections) << "Arpeggiator (3) to Sample Thinning (16)";
    EXPECT_EQ(browser->lockToggle()->getValue(), 1.0f);

    choose(locks, "Clear All");
    // Also sets bit 29, which was clear at the start.
    EXPECT_EQ(std::uint32_t(lockWord), 0xffffffffu);
    EXPECT_TRUE(tickedPositions().empty());
    EXPECT_EQ(browser->lockToggle()->getValue(), 0.0f);
    // Lock All locked Sample Thinning and Clear All released it, yet neither sent the thinning
    // switch. Only choosing that entry itself does, as the next step shows.
    EXPECT_TRUE(parent.sentWithTag(408).empty());

    // Sample Thinning: bit 14 clears (locked), the thinning switch goes on; again, off.
    choose(locks, "Sample Thinning");
    // That is 0xffffbfff.
    EXPECT_EQ(std::uint32_t(lockWord), 0xffffffffu & ~(1u << 14));
    EXPECT_EQ(tickedPositions(), std::vector<int>{16});
    ASSERT_EQ(parent.sentWithTag(408).size(), 1u);
    EXPECT_EQ(parent.sentWithTag(408)[0].second, 1.0f);
    choose(locks, "Sample Thinning");
    // The entry is a toggle: choosing it again sets bit 14 back and sends the switch a second
    // time, now with 0.
    EXPECT_EQ(std::uint32_t(lockWord), 0xffffffffu);
    ASSERT_EQ(parent.sentWithTag(408).size(), 2u);
    EXPECT_EQ(parent.sentWithTag(408)[1].second, 0.0f);

    // One section flips its own bit only; "Search Text" ticks the last entry.
    choose(locks, "Envelopes");
    // That is 0xffffefff: bit 12 gives position 14, and no other section moves.
    EXPECT_EQ(std::uint32_t(lockWord), 0xffffffffu & ~(1u << 12));
    EXPECT_EQ(tickedPositions(), std::vector<int>{14});
    choose(locks, "Search Text");
    EXPECT_TRUE(browser->searchTextLockTicked());
    EXPECT_EQ(browser->searchLockValue(), 1.0f);
    choose(locks, "Clear All");
    // Clear All releases the search text lock too, not only the sections of the lock word.
    EXPECT_FALSE(browser->searchTextLockTicked());
    EXPECT_TRUE(tickedPositions().empty());
}

TEST_F(BrowserEventsFixture, SortMenusMapTheirEntriesAndTheShuffleTakesRandomOrder)
{
    // An entry of the sort menu and the sort mode it has to give.
    struct Case {
        bool marks;
        const char* entry;
        std::int32_t mode;
    };
    // The full menu (with marks) and the short one.
    for (const Case& c : {Case{true, "Recent User", 6}, Case{true, "Marked", 9}, Case{true, "A-Z", 1},
                          Case{true, "MIDI Learned", 10}, Case{false, "A-Z", 1}, Case{false, "Z-A", 2},
                          Case{false, "Ratings", 4}}) {
        // The kind of menu is settled when a browser is built, so each case gets a new browser and
        // the one before is taken out of the frame first.
        if (browser) {
            frame->removeView(static_cast<GOPane*>(browser), true);
            browser = nullptr;
        }
        open(c.marks);
        if (!c.marks) {
            SimpleString third;
            ASSERT_TRUE(browser->sortMenu()->getEntryTitle(2, third));
            // The mode is not the position in the menu: here the third entry stands for mode 1.
            EXPECT_STREQ(third.text(), "A-Z") << "the short menu's third entry";
        }
        // Switched on beforehand, so that the zero checked below shows that choosing a sort turns
        // the shuffle off.
        browser->shuffleToggle()->setValue(1);
        choose(browser->sortMenu(), c.entry);
        EXPECT_EQ(browser->getSortMode(), c.mode) << c.entry;
        EXPECT_EQ(browser->shuffleToggle()->getValue(), 0.0f) << c.entry;
        // The image holds its states one below the other: an offset of one image height is the
        // state for a sort taken from the menu, an offset of 0 the one shown while the shuffle is
        // on.
        EXPECT_EQ(browser->sortImage()->getSourceOffset().y, browser->sortImage()->getViewSize().height());
    }
    const kit::Point shuffle = middleOf(browser->shuffleToggle());
    driver.click(shuffle.x, shuffle.y);
    driver.idle();
    // The last case left the short menu in mode 4, so mode 3 comes from this click. Shuffle and
    // menu sort replace each other in both directions.
    EXPECT_EQ(browser->getSortMode(), 3);
    EXPECT_EQ(browser->shuffleToggle()->getValue(), 1.0f);
    EXPECT_EQ(browser->sortImage()->getSourceOffset().y, 0);
}

// A static function, so neither frame nor browser is needed.
TEST(BrowserRatingBar, AClickRatesBySixthsOfTheBarAndTheRightEndRatesFive)
{
    struct Case {
        double x;
        std::int32_t rating;
    };
    const double w = 60;
    // With a width of 60 a sixth is 10: 29.9 lies in the third sixth and gives 2, while 30 starts
    // the fourth and gives 3. At 60 the division would give 6, which is held to 5, as is 75; -3 is
    // held to 0.
    for (const Case& c : {Case{0, 0}, Case{9.99, 0}, Case{10, 1}, Case{29.9, 2}, Case{30, 3}, Case{49.9, 4},
                          Case{50, 5}, Case{59.9, 5}, Case{60, 5}, Case{75, 5}, Case{-3, 0}})
        EXPECT_EQ(BrowserPane::ratingOfBarClick(c.x, w), c.rating) << c.x;
    // A width of 0 must not be divided by; the answer is 0.
    EXPECT_EQ(BrowserPane::ratingOfBarClick(30, 0), 0) << "no bar picture";
}

TEST_F(BrowserEventsFixture, BarClicksInTheListRateTheRowAndACommandClickRatesZero)
{
    open();
    // The list draws its bars, and so takes clicks on them, once it is sorted by ratings; the
    // checks below depend on it.
    choose(browser->sortMenu(), "Ratings");
    TextList* list = browser->itemList()->getList();
    ASSERT_GT(list->lineCount(), 2);
    ASSERT_TRUE(list->ratingsEnabled());
    driver.idle();
    kit::Bitmap* bar = list->getRatingBitmap();
    ASSERT_NE(bar, nullptr);
    const double width = bar->getWidth();
    // The lower half of row 1, at the bar's right end and at its middle.
    const kit::Rect r = list->getViewSize();
    const double rowY = r.top + 2 + (1 - list->getTopLine() + 0.75) * list->getLineHeight();
    const double left = list->getRatingX();
    // Counted and not assumed to be zero, so that whatever opening and sorting did before does not
    // matter.
    const std::size_t loadsBefore = browser->loads.size();
    struct Click {
        double x;
        std::int32_t buttons;
        std::int32_t rating;
    };
    // The right end gives 5. One pixel past the middle is inside the fourth sixth and gives 3; for
    // a bar 60 wide, 31 / 10 rounds down to 3. The same place with the command key gives 0, and so
    // does the first pixel.
    for (const Click& c : {Click{width, kit::kLButton, 5}, Click{width / 2 + 1, kit::kLButton, 3},
                           Click{width / 2 + 1, kit::kLButton | kit::kCommand, 0}, Click{1, kit::kLButton, 0}}) {
        const kit::Point at = list->localToFrame(kit::Point(left + c.x, rowY));
        driver.click(at.x, at.y, c.buttons);
        driver.idle();
        // The kind is checked along with the value, as the same row could also have been asked for
        // as a plain selection.
        EXPECT_EQ(browser->lastRowRequest().kind, BrowserPane::RowRequest::kRating) << c.x;
        EXPECT_EQ(browser->lastRowRequest().row, 1) << c.x;
        EXPECT_EQ(browser->lastRowRequest().value, c.rating) << c.x << " buttons " << c.buttons;
    }
    // The clicks fall on a row of the list, yet they must not be taken for choosing that row.
    EXPECT_EQ(browser->loads.size(), loadsBefore) << "a bar click loads nothing";
}

TEST_F(BrowserEventsFixture, SelectRowIgnoresRowsOutsideTheListAndLoadsTheOthersWithoutNotices)
{
    open();
    ListPane* list = browser->itemList();
    const std::int32_t count = list->lineCount();
    ASSERT_GT(count, 1);
    const std::int32_t selected = list->getSelectedIndex();
    // `count` is the first row past the end, since rows run from 0 to count - 1; -1 is the value
    // just below the range.
    for (std::int32_t row : {count, count + 5, -1}) {
        browser->selectRow(row);
        EXPECT_TRUE(browser->loads.empty()) << row;
        EXPECT_EQ(list->getSelectedIndex(), selected) << row;
    }
    // The last valid row, right beside the refused `count`: it is loaded once and becomes the
    // selection.
    browser->selectRow(count - 1);
    ASSERT_EQ(browser->loads.size(), 1u);
    EXPECT_EQ(browser->loads[0], count - 1);
    EXPECT_EQ(list->getSelectedIndex(), count - 1);
    // The flag is global. It has to be back at 1 after the load, or later notices of the program
    // would stay away.
    EXPECT_EQ(alertsEnabled, 1);
}

// The mark for a running rebuild is static, so it holds for every browser of the process. The test
// sets it by hand to stand for a rebuild started elsewhere.
TEST_F(BrowserEventsFixture, ASecondRebuildClickWhileOneRunsIsIgnored)
{
    open();
    ToggleButton* rebuild = browser->rebuildSwitch();
    ASSERT_NE(rebuild, nullptr);
    const kit::Point at = middleOf(rebuild);

    // A rebuild running already: the click only keeps the switch lit.
    BrowserPane::rebuildRunning.store(1);
    driver.click(at.x, at.y);
    driver.idle();
    EXPECT_EQ(rebuild->getValue(), 1.0f);
    // No busy signal was sent, so no second job was started.
    EXPECT_TRUE(parent.sentWithTag(BrowserPane::kRebuildBusyTag).empty());
    // Taken back by hand, as no real job is there to do it; otherwise the next click would be
    // ignored as well.
    BrowserPane::rebuildRunning.store(0);

    // The ignored click left the switch lit. Without this the next click would turn it off.
    rebuild->setValue(0);
    driver.click(at.x, at.y);
    ASSERT_FALSE(parent.sentWithTag(BrowserPane::kRebuildBusyTag).empty());
    // The busy signal goes out within the click itself: there is no idle call between the click
    // and the check above.
    EXPECT_EQ(parent.sentWithTag(BrowserPane::kRebuildBusyTag)[0].second, 1.0f);
    // The job ends on the pool; its switch and busy signal come back on this thread.
    brastel::test::eventually([&] { return parent.sentWithTag(BrowserPane::kRebuildBusyTag).size() >= 2; },
                              [&] {
                                  // The job's end is queued for this thread and arrives only when
                                  // the queue is run here, so waiting alone would never see the
                                  // second signal.
                                  BrowserPane::runQueuedViewWork();
                                  std::this_thread::sleep_for(std::chrono::milliseconds(1));
                              });
    const auto busy = parent.sentWithTag(BrowserPane::kRebuildBusyTag);
    // Exactly one signal for the start and one for the end.
    ASSERT_EQ(busy.size(), 2u);
    EXPECT_EQ(busy[1].second, 0.0f);
    EXPECT_EQ(rebuild->getValue(), 0.0f);
    EXPECT_EQ(BrowserPane::rebuildRunning.load(), 0);
}

TEST_F(BrowserEventsFixture, CompactTwiceMovesNothingAndLeavingPutsEveryViewBack)
{
    // The pane starts at y = 20 and not at the frame's corner, so a compact place that forgets the
    // pane's origin shows up in the checks below.
    open(true, 0, 20);
    // The tree as text serves as a snapshot: comparing two of them covers every view listed in it,
    // not just those named here.
    const std::string full = frame->dumpTree();
    const std::string dir = brastel::test::makeTempDir("compact");
    ASSERT_TRUE(driver.renderToPng(dir + "/full.png"));

    browser->setCompact(true);
    driver.idle();
    EXPECT_TRUE(browser->compactMode());
    const std::string compact = frame->dumpTree();
    EXPECT_NE(compact, full);
    ASSERT_TRUE(driver.renderToPng(dir + "/compact.png"));
    // The compact places, from the pane's origin (0, 20).
    EXPECT_EQ(browser->sorvelleToggle()->getViewSize().left, 32);
    // 207 within the pane plus the origin's 20. The other vertical places below include the same
    // 20.
    EXPECT_EQ(browser->sorvelleToggle()->getViewSize().top, 227);
    EXPECT_EQ(browser->lockMenu()->getViewSize(), kit::Rect(237, 36, 267, 54));
    EXPECT_EQ(browser->rebuildSwitch()->getViewSize().left, 181);
    EXPECT_EQ(browser->rebuildSwitch()->getViewSize().top, 651);
    const kit::Rect list = static_cast<GOPane*>(browser->itemList())->getViewSize();
    EXPECT_EQ(list, kit::Rect(21, 397, 241, 624));
    for (int level = 1; level <= 4; ++level) {
        // Four headers of width 60 side by side. Level 1 gives 60 * 18 - 1063 = 17 to 77, level 2
        // runs from 77 to 137, and level 4 ends at 257.
        EXPECT_EQ(browser->headerMenu(level)->getViewSize(),
                  kit::Rect(60 * (17 + level) - 1063, 171, 60 * (17 + level) - 1003, 187))
            << level;
        // The level columns share one place in this layout, so only the first is shown on
        // entering.
        EXPECT_EQ(browser->levelList(level)->getList()->isVisible(), level == 1) << level;
    }
    EXPECT_TRUE(browser->viewSwitch()->isVisible());
    EXPECT_TRUE(browser->levelSwitch()->isVisible());
    EXPECT_FALSE(browser->editTagsButton()->isVisible());
    EXPECT_FALSE(browser->lockToggle()->isVisible());

    browser->setCompact(true);
    driver.idle();
    // Entering is no toggle and is not counted: after two entries, the single leave below brings
    // the full layout back.
    EXPECT_EQ(frame->dumpTree(), compact) << "the second switch moves nothing";

    browser->setCompact(false);
    driver.idle();
    EXPECT_FALSE(browser->compactMode());
    // Compared with the snapshot from before the first entry, so the second entry must not have
    // replaced the remembered places with compact ones.
    EXPECT_EQ(frame->dumpTree(), full);
    ASSERT_TRUE(driver.renderToPng(dir + "/restored.png"));
    // The pictures as an outside reader sees them: the two layouts differ, leaving
    // draws the full layout again pixel for pixel.
    std::string out;
    const std::string command = "/usr/bin/python3 '" + brastel::test::sourcePath("tests/gui/browser/scripts/compare_pngs.py")
                                + "' '" + dir + "/full.png' '" + dir + "/compact.png' '" + dir + "/restored.png'";
    // The script gets the pictures in the order full, compact, restored. Its output is attached to
    // the failure, as the exit code alone does not tell which comparison went wrong.
    ASSERT_EQ(brastel::test::runCommand(command, &out), 0) << out;
    EXPECT_NE(out.find("layouts differ"), std::string::npos) << out;
    EXPECT_NE(out.find("restored equal"), std::string::npos) << out;
    // Reached only when the ASSERT lines above held; after one of those fails the pictures stay in
    // the folder to be looked at.
    brastel::test::runCommand("rm -rf '" + dir + "'");
}

TEST_F(BrowserEventsFixture, EnteringCompactFromTheFolderViewShowsTheAttributeView)
{
    open();
    // Mode 1 is the folder view and mode 0 the attribute view.
    browser->setViewMode(1);
    driver.idle();
    browser->setCompact(true);
    // Read without an idle call, so the change has to happen inside setCompact.
    EXPECT_EQ(browser->viewMode(), 0);
    // The visible switch has to follow the mode, or its next click would start from the wrong
    // side.
    EXPECT_EQ(browser->viewSwitch()->getValue(), 0.0f);
    browser->setCompact(false);
    EXPECT_EQ(browser->viewMode(), 0) << "leaving does not return to the folder view";
}

TEST_F(BrowserEventsFixture, TheLevelSwitchShowsOneLevelColumnAtATime)
{
    open();
    browser->setCompact(true);
    driver.idle();
    StripSwitch* levels = browser->levelSwitch();
    const kit::Rect r = levels->getViewSize();
    // Entering shows level 1, which is index 0. Starting with 2 and ending with 1 makes each click
    // change the shown column, so a click without effect cannot pass unnoticed.
    for (int index : {2, 3, 0, 1}) {
        const double quarter = r.width() / 4;
        // The middle of the quarter: with a strip 80 wide, index 2 is hit at 2 * 20 + 10 = 50 from
        // its left edge. The index counts from 0, the levels in the check below from 1.
        const kit::Point at = levels->localToFrame(kit::Point(r.left + quarter * index + quarter / 2, r.top + 4));
        driver.click(at.x, at.y);
        driver.idle();
        for (int level = 1; level <= 4; ++level)
            EXPECT_EQ(browser->levelList(level)->getList()->isVisible(), level == index + 1) << index << " " << level;
    }
}

TEST_F(BrowserEventsFixture, TheAutoPlayPanelButtonOpensThePanelAndLeavingTheBrowserClosesIt)
{
    open();
    AutoPlayPanel* panel = browser->autoPlayPanel();
    ASSERT_NE(panel, nullptr);
    EXPECT_FALSE(panel->isContentShown());
    const kit::Point at = middleOf(browser->autoPlayPanelButton());
    driver.click(at.x, at.y);
    driver.idle();
    EXPECT_TRUE(panel->isContentShown());
    // Stands for leaving the browser. The panel is not closed by a click of its own here.
    browser->setSubPanesActive(false);
    EXPECT_FALSE(panel->isContentShown());
}

} // namespace browsereventstest

namespace browserthinningtest {

using browsertest::FixtureLibraries;
using browsertest::RecordingBrowserOwner;
using browsereventstest::ParentRecorder;
using browsertest::TestBrowser;

// A thinning panel with one editor control (a toggle) and a sticky value the test sets.
class FakeThinningPanel : public GOPane, public BrowserThinningPanel {
public:
    // Keeps the rule's address and not a copy: the test compares it with the browser's own rule to
    // show that both work on one object.
    explicit FakeThinningPanel(const BrowserThinningPanelRequest& request)
        : GOPane(request.owner, -1), rule(request.rule)
    {
        editorControl = new ToggleButton(request.x + 10, request.y + 10, this, -1, BitmapCache::getBitmap(6307));
        addControl(editorControl);
    }
    // The control is taken out with removeAll(false) and then released through the panel's own
    // pointer; the two lines belong together.
    ~FakeThinningPanel() override
    {
        removeAll(false);
        editorControl->forget();
    }
    GOPane* panelPane() override { return this; }
    void openPanel() override { open = true; }
    void closePanel() override { open = false; }
    bool panelOpen() const override { return open; }
    float stickyValue() const override { return sticky; }
    // Decides which control changes the browser takes for an edit of the thinning; here the single
    // toggle.
    bool isThinningEditorControl(kit::Control* control) const override { return control == editorControl; }
    // Keeps the used bytes only; the available amount is not needed by the tests.
    void showMemory(std::uint64_t usedBytes, std::uint64_t) override { used = usedBytes; }

    ThinRule* rule;
    ToggleButton* editorControl = nullptr;
    bool open = false;
    // The tests set this directly. Of the values they try, only 1 keeps the thinning switch on
    // when the browser is left.
    float sticky = -1.0f;
    std::uint64_t used = 0;
};

// The only way for a test to reach the panel, since the browser asks the maker for it while it is
// built. It holds the latest panel and does not own it.
FakeThinningPanel* gLastPanel = nullptr;

BrowserThinningPanel* makeFakePanel(const BrowserThinningPanelRequest& request)
{
    gLastPanel = new FakeThinningPanel(request);
    return gLastPanel;
}

// Reports a fixed memory use, so the panel test can compare exact bytes.
class MemoryOwner : public RecordingBrowserOwner {
public:
    bool memoryUse(std::uint64_t& used, std::uint64_t& available) override
    {
        // 3 * 2^30 = 3221225472 bytes. The ull suffix keeps the shift in 64 bits, as the result
        // does not fit into an int.
        used = 3ull << 30;
        available = 0;
        return true;
    }
};

class BrowserThinningFixture : public ::testing::Test {
protected:
    // The fake maker is put in place in the initializer list, before the body builds the browser;
    // a later call would come after the panel was asked for.
    BrowserThinningFixture()
        : previous(setBrowserThinningPanelMaker(makeFakePanel)), frame(new kit::Frame(kit::Rect(0, 0, 1200, 720), nullptr, nullptr)),
          driver(frame)
    {
        BrowserSettings settings;
        settings.owner = &owner;
        settings.index = libraries.index.get();
        settings.tagBase = 400;
        settings.thinning = true;
        settings.thinningSwitchBitmap = BitmapCache::getBitmap(6416);
        settings.thinningButtonBitmap = BitmapCache::getBitmap(6091);
        browser = new TestBrowser(&parent, settings);
        browser->build();
        frame->addView(static_cast<GOPane*>(browser));
        driver.idle();
        // Copied right after the build, because another browser built by a test may put its own
        // panel into the global.
        panel = gLastPanel;
    }
    // The frame goes first, while the owner, the parent and the index are still alive; then the
    // earlier maker is put back for other tests.
    ~BrowserThinningFixture() override
    {
        frame->forget();
        setBrowserThinningPanelMaker(previous);
    }
    void clickOn(kit::View* view)
    {
        const kit::Rect r = view->getViewSize();
        const kit::Point at = view->localToFrame(kit::Point((r.left + r.right) / 2, (r.top + r.bottom) / 2));
        driver.click(at.x, at.y);
        driver.idle();
    }

    kittest::KitScope scope;
    BrowserThinningPanelMaker previous;
    FixtureLibraries libraries;
    MemoryOwner owner;
    kit::Frame* frame;
    kit::FrameDriver driver;
    ParentRecorder parent;
    TestBrowser* browser = nullptr;
    FakeThinningPanel* panel = nullptr;
};

TEST_F(BrowserThinningFixture, TheSwitchAndTheEditorLoadWithThinningAndTellTheOwnerTheRule)
{
    ASSERT_NE(browser->thinningSwitch(), nullptr);
    ASSERT_NE(browser->thinningButton(), nullptr);
    ASSERT_NE(panel, nullptr);
    ASSERT_EQ(panel->rule, browser->thinningRule());

    // The panel button opens the panel, with the owner's memory use.
    clickOn(browser->thinningButton());
    EXPECT_TRUE(panel->open);
    // The amount comes from MemoryOwner, by way of the browser, at the moment the panel is opened.
    EXPECT_EQ(panel->used, 3ull << 30);

    // The switch on: a thinning-only load; the owner hears thinning is on, with the rule.
    browser->thinningRule()->set(ThinRule::kSingleVelocity, 0, 1, 0);
    clickOn(browser->thinningSwitch());
    EXPECT_EQ(browser->thinningSwitchValue(), 1.0f);
    ASSERT_EQ(browser->thinningOnly.size(), 1u);
    EXPECT_TRUE(browser->thinningOnly[0]);
    ASSERT_EQ(owner.thinning, std::vector<bool>({true}));
    ASSERT_EQ(owner.rules.size(), 1u);
    // Compares values, since the owner has recorded a rule of its own.
    EXPECT_TRUE(owner.rules[0] == *browser->thinningRule());

    // Off: thinning-only again, the owner hears it is off.
    clickOn(browser->thinningSwitch());
    EXPECT_EQ(browser->thinningSwitchValue(), 0.0f);
    ASSERT_EQ(browser->thinningOnly.size(), 2u);
    EXPECT_TRUE(browser->thinningOnly[1]);
    EXPECT_EQ(owner.thinning.back(), false);
    // Starts as ThinRule(true), so that being equal to ThinRule(false) afterwards shows that the
    // call wrote to it even though it answered false.
    ThinRule applied(true);
    EXPECT_FALSE(browser->thinningRuleInEffect(applied));
    EXPECT_TRUE(applied == ThinRule(false));

    // An edit in the panel's thinning editor switches thinning on and applies it.
    clickOn(panel->editorControl);
    EXPECT_EQ(browser->thinningSwitchValue(), 1.0f);
    ASSERT_EQ(browser->thinningOnly.size(), 3u);
    EXPECT_TRUE(browser->thinningOnly[2]);
    EXPECT_EQ(owner.thinning.back(), true);
}

TEST_F(BrowserThinningFixture, LeavingTheBrowserClosesThePanelAndKeepsTheSwitchOnlyWhileSticky)
{
    struct Case {
        float sticky;
        float switchAfter;
    };
    // A value of -1 or 0 lets the switch fall back to off, 1 keeps it on. Panel and switch are set
    // anew in each round, as the round before closed the one and may have turned off the other.
    for (const Case c : {Case{-1.0f, 0.0f}, Case{0.0f, 0.0f}, Case{1.0f, 1.0f}}) {
        browser->openThinningPanel();
        browser->setThinningSwitch(1.0f);
        panel->sticky = c.sticky;
        browser->deactivatePanels();
        EXPECT_FALSE(panel->open) << c.sticky;
        EXPECT_EQ(browser->thinningSwitchValue(), c.switchAfter) << c.sticky;
    }
}

TEST_F(BrowserThinningFixture, TheCompactLayoutHidesTheSwitchAndButtonAndLeavingShowsThem)
{
    // Checked first, so that finding them hidden later is known to come from the compact layout.
    ASSERT_TRUE(browser->thinningSwitch()->isVisible());
    ASSERT_TRUE(browser->thinningButton()->isVisible());
    browser->setCompact(true);
    EXPECT_FALSE(browser->thinningSwitch()->isVisible());
    EXPECT_FALSE(browser->thinningButton()->isVisible());
    browser->setCompact(false);
    EXPECT_TRUE(browser->thinningSwitch()->isVisible());
    EXPECT_TRUE(browser->thinningButton()->isVisible());
}

TEST_F(BrowserThinningFixture, AnotherBrowserTakesTheThinningSwitchWithTheSettingsCopy)
{
    // The second browser has thinning and its switch but no owner and no picture for the panel
    // button.
    BrowserSettings settings;
    settings.index = libraries.index.get();
    settings.thinning = true;
    settings.thinningSwitchBitmap = BitmapCache::getBitmap(6416);
    auto* other = new TestBrowser(&parent, settings);
    other->build();
    frame->addView(static_cast<GOPane*>(other));
    browser->setThinningSwitch(1.0f);
    // The call takes a count and an array of base pointers. A TestBrowser** does not convert to
    // that, hence the extra variable, which serves as an array of one.
    ColumnBrowserPane* target = other;
    browser->copySettingsTo(1, &target);
    EXPECT_EQ(other->thinningSwitchValue(), 1.0f);
}

} // namespace browserthinningtest
