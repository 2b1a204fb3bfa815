// The strip pane: strips laid along one axis whose followers move by the change in
// extent when a page is chosen or a strip opens or closes, the refusal to close the
// only open strip, the exclusive and scrolling modes, and a column that moves its
// strips along y only.
#include "FrameDriver.h"
#include "KitTestSupport.h"
#include "ModalResponder.h"
#include "PagePanes.h"
#include "PopupMenu.h"
#include "StripPane.h"
#include "StyledLabels.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace strippanetest {

constexpr int kStripSize = 100;

// Builds the records (each page a pane of the given extent along the axis) and the
// pane over them; frees the page panes, which stay the builder's, after the pane.
struct StripScene {
    StripScene(const std::vector<std::vector<int>>& extents, bool horizontal, bool exclusive, bool scrolling,
               StripPaneListener* listener = nullptr)
    {
        PointerArray records;
        for (std::size_t i = 0; i < extents.size(); ++i) {
            auto* s = new PaneStrip;
            s->name = SimpleString(("Strip " + std::to_string(i)).c_str());
            for (std::size_t p = 0; p < extents[i].size(); ++p) {
                auto* page = new StripPage;
                page->name = SimpleString(("Page " + std::to_string(p)).c_str());
                page->pane = new GOPane(nullptr, -1);
                const int e = extents[i][p];
                page->pane->setViewSize(horizontal ? kit::Rect(kStripSize, 0, kStripSize + e, 200)
                                                   : kit::Rect(0, kStripSize, 300, kStripSize + e),
                                        false);
                pages.push_back(page->pane);
                s->pages.addPointer(page);
            }
            records.addPointer(s);
        }
        pane = new StripPane(horizontal ? 1000 : 300, horizontal ? 200 : 1000, horizontal, kStripSize, exclusive,
                             scrolling, records, kit::Color(40, 40, 40, 255), listener);
    }
    ~StripScene()
    {
        pane->forget();
        for (GOPane* p : pages)
            p->forget();
    }
    // Where each strip starts along the axis.
    std::vector<double> starts() const
    {
        std::vector<double> v;
        for (int i = 0; i < pane->stripCount(); ++i) {
            const kit::Rect r = pane->stripRect(i);
            v.push_back(pane->isHorizontal() ? r.left : r.top);
        }
        return v;
    }
    // The user's choice of a menu entry in strip i.
    void choose(int strip, int entry)
    {
        PopupMenu* menu = pane->strip(strip)->menu;
        menu->selectIndex(entry);
        pane->valueChanged(nullptr, menu);
    }
    StripPane* pane = nullptr;
    std::vector<GOPane*> pages;
};

struct RecordingStripListener : StripPaneListener {
    void stripWillChange(std::int32_t strip) override { calls.push_back("will " + std::to_string(strip)); }
    void stripChanged(std::int32_t strip, std::int32_t page) override
    {
        calls.push_back("changed " + std::to_string(strip) + " " + std::to_string(page));
    }
    std::vector<std::string> calls;
};

using Starts = std::vector<double>;


TEST(StripPane, BuildsEachStripWithItsTitleAndAMenuEndingInShowAll)
{
    StripScene s({{150, 80}, {60}}, true, false, false);
    EXPECT_EQ(s.starts(), (Starts{0, 100}));
    PaneStrip* first = s.pane->strip(0);
    EXPECT_STREQ(first->title->text(), "Strip 0");
    ASSERT_EQ(first->menu->countEntries(), 3);
    SimpleString entry;
    ASSERT_TRUE(first->menu->getEntryTitle(2, entry));
    EXPECT_STREQ(entry.text(), "Show all strips");
    EXPECT_EQ(first->menu->getSelectedIndex(), 2);
    EXPECT_EQ(first->menu->getViewSize().top, first->title->getViewSize().top + 40);
    // The empty page joins the page list; the builder's count stays.
    EXPECT_EQ(first->pageCount, 2);
    ASSERT_EQ(first->pages.count(), 3);
    EXPECT_STREQ(static_cast<StripPage*>(first->pages.at(2))->name.text(), "nullPane");
    EXPECT_EQ(s.pane->shownPage(0), -1);
    EXPECT_EQ(s.pane->shownPage(7), -1);
}

TEST(StripPane, ChoosingPagesMovesTheFollowingStripsByTheChangeInExtent)
{
    RecordingStripListener listener;
    StripScene s({{150, 80, 150}, {60}, {30}}, true, false, false, &listener);
    struct Step {
        int strip;
        int entry;
        Starts starts;
        int shown;
    };
    const Step steps[] = {
        {0, 0, {0, 250, 350}, 0},
        {0, 1, {0, 180, 280}, 1},
        {1, 0, {0, 180, 340}, 0},
        // "Show all strips" puts the strip back on its empty page.
        {0, 3, {0, 100, 260}, -1},
        {0, 0, {0, 250, 410}, 0},
        // A page as long as the one shown is shown all the same; nothing moves.
        {0, 2, {0, 250, 410}, 2},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(std::to_string(step.strip) + " " + std::to_string(step.entry));
        s.choose(step.strip, step.entry);
        EXPECT_EQ(s.starts(), step.starts);
        EXPECT_EQ(s.pane->shownPage(step.strip), step.shown);
        EXPECT_EQ(s.pane->strip(step.strip)->inner->getCurrentPage(),
                  step.shown < 0 ? s.pane->strip(step.strip)->pageCount : step.shown);
    }
    EXPECT_EQ(s.pane->currentStrip(), 0);
    ASSERT_GE(listener.calls.size(), 8u);
    EXPECT_EQ(listener.calls[0], "will 0");
    EXPECT_EQ(listener.calls[1], "changed 0 0");
    EXPECT_EQ(listener.calls[6], "will 0");
    EXPECT_EQ(listener.calls[7], "changed 0 -1");
}

TEST(StripPane, AChoiceInAStripsMenuInAFrameShowsThePage)
{
    kittest::KitScope scope;
    RecordingStripListener listener;
    StripScene s({{150}, {60}, {30}}, true, false, false, &listener);
    kit::Frame frame(kit::Rect(0, 0, 1000, 200), nullptr, nullptr);
    frame.addView(s.pane);
    kit::FrameDriver driver(&frame);
    kit::ScriptedResponder user;
    kit::setModalResponder(&user);
    // Strip 1's menu, in the window: the strip's place plus the menu's in the strip.
    const kit::Rect menu = s.pane->strip(1)->menu->getViewSize();
    const double x = s.pane->stripRect(1).left + (menu.left + menu.right) / 2;
    const double y = (menu.top + menu.bottom) / 2;
    user.queueMenuEntry(0);
    driver.click(x, y);
    kit::setModalResponder(nullptr);
    EXPECT_EQ(user.pendingAnswers(), 0u);
    EXPECT_EQ(s.pane->shownPage(1), 0);
    EXPECT_EQ(s.starts(), (Starts{0, 100, 260}));
    EXPECT_EQ(listener.calls, (std::vector<std::string>{"will 1", "changed 1 0"}));
    frame.removeView(s.pane, false);
}

TEST(StripPane, TheOnlyOpenStripCannotBeClosedWhileItIsCurrent)
{
    {
        StripScene s({{150}}, true, false, false);
        s.pane->setStripOpen(0, false);
        EXPECT_TRUE(s.pane->isStripOpen(0));
        EXPECT_EQ(s.pane->strip(0)->outer->getCurrentPage(), 0);
    }
    // With a second strip the current one closes and the other becomes current; the
    // strips after it close up and open out again by the strip's extent.
    StripScene s({{150}, {60}, {30}}, true, false, false);
    s.choose(1, 0);
    ASSERT_EQ(s.starts(), (Starts{0, 100, 260}));
    s.pane->setStripOpen(1, false);
    EXPECT_FALSE(s.pane->isStripOpen(1));
    EXPECT_EQ(s.pane->currentStrip(), 0);
    EXPECT_EQ(s.starts(), (Starts{0, 100, 100}));
    s.pane->setStripOpen(1, true);
    EXPECT_TRUE(s.pane->isStripOpen(1));
    EXPECT_EQ(s.starts(), (Starts{0, 100, 260}));
    // Out-of-range strips are clamped onto the first and last.
    s.pane->setStripOpen(-4, false);
    EXPECT_FALSE(s.pane->isStripOpen(0));
    EXPECT_FALSE(s.pane->isStripOpen(-1));
    EXPECT_EQ(s.pane->currentStrip(), 1);
    EXPECT_EQ(s.starts(), (Starts{0, 0, 160}));
}

TEST(StripPane, ShowAllStripsInScrollingModeScrollsBackToTheFirst)
{
    StripScene s({{40}, {40}, {40}, {40}}, true, false, true);
    s.choose(2, 0);
    EXPECT_EQ(s.pane->scrollIndex(), 2);
    // Strip 2 is in front; its page pushed strip 3 out by 40.
    EXPECT_EQ(s.starts(), (Starts{-200, -100, 0, 140}));
    s.choose(3, 0);
    EXPECT_EQ(s.pane->scrollIndex(), 3);
    EXPECT_EQ(s.starts(), (Starts{-300, -200, -100, 40}));
    s.choose(3, 1);
    EXPECT_EQ(s.pane->scrollIndex(), 0);
    EXPECT_EQ(s.starts(), (Starts{0, 100, 200, 340}));
    // scrollTo only acts in scrolling mode.
    StripScene still({{40}, {40}}, true, false, false);
    still.pane->scrollTo(1);
    EXPECT_EQ(still.pane->scrollIndex(), 0);
    EXPECT_EQ(still.starts(), (Starts{0, 100}));
}

TEST(StripPane, ExclusiveModePutsThePreviousStripBackOnItsEmptyPage)
{
    StripScene s({{150}, {80}, {30}}, true, true, false);
    s.choose(0, 0);
    ASSERT_EQ(s.starts(), (Starts{0, 250, 350}));
    s.choose(1, 0);
    EXPECT_EQ(s.pane->shownPage(0), -1);
    EXPECT_EQ(s.pane->shownPage(1), 0);
    EXPECT_EQ(s.pane->strip(0)->menu->getSelectedIndex(), 1);
    // Strip 0's page went (back by 150), strip 1's came (on by 80).
    EXPECT_EQ(s.starts(), (Starts{0, 100, 280}));
    s.pane->closeCurrentPage();
    EXPECT_EQ(s.pane->shownPage(1), -1);
    EXPECT_EQ(s.starts(), (Starts{0, 100, 200}));
}

TEST(StripPane, AVerticalPaneMovesStripsAlongYOnly)
{
    StripScene s({{150}, {60}, {30}}, false, false, false);
    EXPECT_EQ(s.starts(), (Starts{0, 100, 200}));
    s.choose(0, 0);
    s.pane->shiftStripsAfter(1, 5);
    s.pane->setStripOpen(1, false);
    for (int i = 0; i < 3; ++i) {
        const kit::Rect r = s.pane->stripRect(i);
        EXPECT_EQ(r.left, 0) << i;
        EXPECT_EQ(r.right, 300) << i;
    }
    // The closed strip has no height; the one after it closed up by its 100.
    EXPECT_EQ(s.starts(), (Starts{0, 250, 255}));
    EXPECT_EQ(s.pane->stripRect(0).bottom, 250);
    EXPECT_EQ(s.pane->stripRect(1).bottom, 250);
}

TEST(StripPane, IndexesOutsideTheStripsAreClampedOrIgnored)
{
    StripScene s({{150, 70}, {60}}, true, false, false);
    s.pane->setStripPage(5, 0);
    s.pane->setStripTitle(5, "x");
    EXPECT_EQ(s.starts(), (Starts{0, 100}));
    s.pane->setStripPage(0, -3);
    EXPECT_EQ(s.pane->shownPage(0), 0);
    s.pane->setStripPage(0, 99);
    EXPECT_EQ(s.pane->shownPage(0), -1);
    s.pane->shiftStripsAfter(-7, 10);
    EXPECT_EQ(s.starts(), (Starts{10, 110}));
    s.pane->shiftStripsAfter(9, 10);
    EXPECT_EQ(s.starts(), (Starts{10, 110}));
    s.pane->setStripTitle(1, "Drums");
    EXPECT_STREQ(s.pane->strip(1)->title->text(), "Drums");
}

} // namespace strippanetest
