// Page panes: switching and its announcements, linked panes of a page group, the tab
// row (placement, key colours, selection), the switch- and menu-driven panes and the
// two-page panes that show or hide their content.
#include "FontsByName.h"
#include "FrameDriver.h"
#include "GOPane.h"
#include "ImageControl.h"
#include "KitTestSupport.h"
#include "PagePanes.h"
#include "PaneTestSupport.h"
#include "PopupMenu.h"
#include "ProgressDisplays.h"
#include "StripSwitches.h"
#include "TextLabel.h"
#include "ToolkitTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using kit::Color;
using kit::Rect;
using toolkittest::FrameController;

namespace {

// Records the announcements of page switches as "will 2", "changed 2".
class RecordingPageListener : public PageListener {
public:
    void pageChanged(std::int32_t index, PageSwitchPane*) override { calls.push_back("changed " + std::to_string(index)); }
    void pageWillChange(std::int32_t index, PageSwitchPane*) override { calls.push_back("will " + std::to_string(index)); }
    // One list for both kinds of call, so a comparison also checks that "will" comes before
    // "changed".
    std::vector<std::string> calls;
};

// Pages the test owns; small, so that they do not cover the tabs they sit beside.
struct Pages {
    explicit Pages(int n)
    {
        for (int i = 0; i < n; ++i) {
            auto* page = new GOPane(nullptr, 1000 + i);
            // Places every page at y 300 to 310, below the tab rows and the 100 pixel high frames
            // of these tests, so a page takes no click and hides no pixel meant for a tab.
            page->setViewSize(Rect(0, 300, 10, 310));
            panes.push_back(page);
        }
    }
    // Takes each page out of whatever container still shows it before giving up the test's
    // reference, so no pane is left with a pointer to it. Tests declare Pages after the pane, so
    // it is destroyed first, while that pane still exists.
    ~Pages()
    {
        for (GOPane* page : panes) {
            if (auto* parent = dynamic_cast<kit::Container*>(page->getParentView()))
                parent->removeView(page, false);
            page->forget();
        }
    }
    void addTo(PageSwitchPane& pane)
    {
        // Passes no title, which makes a tab pane use its default one.
        for (size_t i = 0; i < panes.size(); ++i)
            pane.addPage(panes[i], nullptr);
    }
    std::vector<GOPane*> panes;
};

bool attached(const GOPane& parent, const GOPane* page)
{
    return page->getParentView() == &parent;
}

} // namespace

TEST(PageSwitchPane, TheFirstPageShowsAtOnceAndLaterOnesStayRegisteredButDetached)
{
    PageSwitchPane pane(nullptr, 1, 0);
    Pages pages(3);
    // No page is current until the first one is added; adding it shows it without a call to
    // showPage.
    EXPECT_EQ(pane.getCurrentPage(), -1);
    pages.addTo(pane);
    EXPECT_EQ(pane.getPageCount(), 3);
    EXPECT_EQ(pane.getCurrentPage(), 0);
    EXPECT_TRUE(attached(pane, pages.panes[0]));
    EXPECT_FALSE(attached(pane, pages.panes[1]));
    // Counts the registered pages, shown or not: all three stay registered although only one is
    // attached as a child view.
    EXPECT_EQ(pane.subPaneCount(), 3);

    pane.selectPage(2);
    EXPECT_EQ(pane.getCurrentPage(), 2);
    EXPECT_FALSE(attached(pane, pages.panes[0]));
    EXPECT_TRUE(attached(pane, pages.panes[2]));
    // The shown page goes behind the pane's own views.
    EXPECT_EQ(pane.getChildren().front(), pages.panes[2]);
    EXPECT_EQ(pane.subPaneCount(), 3);
}

TEST(PageSwitchPane, AnnouncesSwitchesAndIgnoresIndicesOutsideThePages)
{
    struct Case {
        const char* name;
        std::int32_t notifyAlways;
        std::int32_t index;
        bool force;
        std::vector<std::string> calls;
        std::int32_t currentAfter;
    };
    // A valid index is announced by "will" even if its page is already current; "changed" follows
    // only when the page differs, force is set or the pane notifies always. An index outside the
    // pages is dropped before any announcement, force or not.
    const std::vector<Case> cases = {
        {"another page", 0, 1, false, {"will 1", "changed 1"}, 1},
        {"the current page again", 0, 0, false, {"will 0"}, 0},
        {"the current page forced", 0, 0, true, {"will 0", "changed 0"}, 0},
        {"the current page, notify always", 1, 0, false, {"will 0", "changed 0"}, 0},
        {"index equal to the page count", 0, 3, true, {}, 0},
        {"negative index", 1, -1, true, {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PageSwitchPane pane(nullptr, 1, c.notifyAlways);
        Pages pages(3);
        pages.addTo(pane);
        // Attached after the pages were added, so the showing of the first page is not in the
        // recorded calls.
        RecordingPageListener listener;
        pane.setPageListener(&listener);
        pane.showPage(c.index, c.force);
        EXPECT_EQ(listener.calls, c.calls);
        EXPECT_EQ(pane.getCurrentPage(), c.currentAfter);
        EXPECT_TRUE(attached(pane, pages.panes[size_t(c.currentAfter)]));
    }
}

TEST(PageSwitchPane, ASwitchRedrawsThroughTheControllerAndSetPageSwapsARegisteredPage)
{
    FrameController controller;
    PageSwitchPane pane(nullptr, 1, 0);
    controller.frame()->addView(&pane);
    pane.setController(&controller);
    Pages pages(2);
    pages.addTo(pane);
    // Read after the pages were added, so that only the refreshes of the switch itself are
    // counted.
    const int before = controller.refreshes;
    pane.showPage(1, false);
    EXPECT_GE(controller.refreshes - before, 2);

    auto* replacement = new GOPane(nullptr, 7);
    // Page 1 is current, so the swap changes only the registration: the replacement gets attached
    // when page 0 is shown next. The old page is handed back and still belongs to the test.
    GOPane* old = pane.setPage(0, replacement);
    EXPECT_EQ(old, pages.panes[0]);
    EXPECT_EQ(pane.pageAt(0), replacement);
    // Index 2 equals the page count, so nothing is replaced and null comes back.
    EXPECT_EQ(pane.setPage(2, replacement), nullptr);
    pane.showPage(0, false);
    EXPECT_TRUE(attached(pane, replacement));
    // Switches away first, which detaches the replacement, so the page being released is not the
    // one on show.
    pane.showPage(1, false);
    pane.removeSubPane(replacement, true);
    replacement->forget();
    // The pane lives on the stack and is destroyed before the controller, so the frame must give
    // it up first and must not delete it.
    controller.frame()->removeView(&pane, false);
}

TEST(PageGroup, LinkedPanesShowCorrespondingPagesWithinTheirWindows)
{
    // a: pages 1.. stand for the group's pages 0..; b: pages 2..4; c: pages 0..1.
    PageGroup group;
    // The group is declared before its panes, so it outlives them.
    PageSwitchPane a(nullptr, 1, 0), b(nullptr, 2, 0), c(nullptr, 3, 0);
    Pages pa(6), pb(6), pc(6);
    pa.addTo(a);
    pb.addTo(b);
    pc.addTo(c);
    // The last two arguments are the pane's window, last page then first page, where a last page
    // of -1 means no upper limit. A pane's own page is the group's page plus its first page.
    PageGroup::addPane(&group, &a, 0, -1, 1);
    PageGroup::addPane(&group, &b, 0, 4, 2);
    PageGroup::addPane(&group, &c, 0, 1, 0);
    PageGroup::addPane(&group, &c, 0, 1, 0);
    PageGroup::addPane(&group, &c, -1, 1, 0);
    // The two further calls for c add no entry, so each pane is in the group once.
    EXPECT_EQ(group.entries.size(), 3u);
    EXPECT_EQ(a.getPageGroup(), &group);

    b.selectPage(2);
    // Puts c on a page outside its window of 0 to 1, which is what later keeps it from following.
    c.selectPage(3);
    group.enabled = true;

    // a's page 3 is the group's page 2: b shows its page 4; c (at 3, outside 0..1)
    // is left alone.
    a.showPage(3, false);
    // Subtracting a's first page gives 3 - 1 = 2 for the group, and adding b's gives 2 + 2 = 4,
    // the last page in b's window.
    EXPECT_EQ(b.getCurrentPage(), 4);
    EXPECT_EQ(c.getCurrentPage(), 3);
    EXPECT_EQ(a.getCurrentPage(), 3);
    // The flag has to be down again once the mirrored switches are done.
    EXPECT_FALSE(group.busy);

    // b's page 3 is the group's page 1: a follows with its page 2.
    b.showPage(3, false);
    // Here 3 - 2 = 1 is the group's page, and 1 + 1 = 2 is the page of a.
    EXPECT_EQ(a.getCurrentPage(), 2);

    // A page below a's firstPage switches no other pane.
    a.showPage(0, false);
    // b is still on the page it chose itself.
    EXPECT_EQ(b.getCurrentPage(), 3);

    // A disabled group mirrors nothing.
    group.enabled = false;
    a.showPage(4, false);
    EXPECT_EQ(b.getCurrentPage(), 3);

    // Adopting the group's page: b takes the page of the first other entry (a, at 4,
    // inside a's window) as it is, without translation.
    c.selectPage(0);
    // c went back inside its window while the group was off, so that move was not mirrored and a
    // is still at 4.
    group.enabled = true;
    b.notifySubPanes(PageSwitchPane::kAdoptGroupPage);
    // Translation would have given 4 - 1 + 2 = 5, which is past b's last page, so 4 shows that the
    // number was taken over unchanged.
    EXPECT_EQ(b.getCurrentPage(), 4);

    // With c inside its window now, c's switch moves the others (its page 1 is the
    // group's page 1).
    c.showPage(1, false);
    // c's first page is 0, so its page 1 is the group's page 1: a shows 1 + 1 = 2 and b shows 1 +
    // 2 = 3.
    EXPECT_EQ(a.getCurrentPage(), 2);
    EXPECT_EQ(b.getCurrentPage(), 3);

    PageGroup::removePane(&group, &c);
    EXPECT_EQ(group.entries.size(), 2u);
}

TEST(TabPane, HorizontalTabsWrapToANewRowOnceALeftEdgeReachesTheRowEnd)
{
    TabPane tabs(5, 900, 40, 100, 20, 0, 0, nullptr, 1, 0, 0, false, Color(10, 10, 10), Color(200, 0, 0), nullptr,
                 false, false, -1, 0);
    Pages pages(5);
    pages.addTo(tabs);
    // A tab wraps according to where it would start: the third may still begin at 1100, but the
    // fourth would begin at 1200 and so goes back to x 900, one tab height of 20 further down.
    const std::vector<std::pair<double, double>> expected = {{900, 40}, {1000, 40}, {1100, 40}, {900, 60}, {1000, 60}};
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        ASSERT_NE(tabs.tabAt(std::int32_t(i)), nullptr);
        const Rect& r = tabs.tabAt(std::int32_t(i))->getViewSize();
        EXPECT_EQ(r.left, expected[i].first);
        EXPECT_EQ(r.top, expected[i].second);
        EXPECT_EQ(r.width(), 100);
        // Pages added without a title are numbered from 1 in their tabs.
        EXPECT_EQ(std::string(tabs.tabAt(std::int32_t(i))->text()), "Tab " + std::to_string(i + 1));
    }

    // Vertical tabs go down; a width below 0 follows the title.
    TabPane vertical(3, 10, 10, -1, 16, 0, 0, nullptr, 1, 0, 0, false, Color(10, 10, 10), Color(200, 0, 0), nullptr,
                     false, true, -1, 0);
    Pages vp(2);
    vertical.addPage(vp.panes[0], "Keys");
    vertical.addPage(vp.panes[1], nullptr);
    // With the width left to the title, "Keys" gets a tab 40 wide, while the page without a title
    // gets 100. The second tab starts at 26, where the first one of height 16 ends.
    EXPECT_EQ(vertical.tabAt(0)->getViewSize(), Rect(10, 10, 50, 26));
    EXPECT_EQ(vertical.tabAt(1)->getViewSize(), Rect(10, 26, 110, 42));
    EXPECT_EQ(vertical.tabAt(0)->getHoriAlign(), 0);
}

TEST(TabPane, PagesBeyondTheTabCountHaveNoTabAndMayKeepTheTabColours)
{
    const Color unselected(10, 20, 30), selected(200, 0, 0);
    for (bool keep : {true, false}) {
        SCOPED_TRACE(keep);
        TabPane tabs(3, 0, 0, 50, 20, 0, 0, nullptr, 1, 0, 0, keep, unselected, selected, nullptr, false, false, -1,
                     0);
        Pages pages(4);
        pages.addTo(tabs);
        // The tab count is fixed at construction: the fourth page is registered and can be shown,
        // but has no tab, so callers of tabAt must expect null.
        EXPECT_EQ(tabs.tabAt(3), nullptr);
        EXPECT_EQ(tabs.controlCount(), 3);

        tabs.showPage(1, false);
        EXPECT_EQ(tabs.tabAt(1)->getBackColor(), selected);
        EXPECT_EQ(tabs.tabAt(0)->getBackColor(), unselected);
        // A tab that is not selected has the selected colour as its frame.
        EXPECT_EQ(tabs.tabAt(0)->getFrameColor(), selected);

        tabs.showPage(3, false);
        EXPECT_EQ(tabs.getCurrentPage(), 3);
        // Page 3 has no tab to highlight. With the flag set the last selected tab keeps its
        // colour; without it all tabs go back to the unselected one.
        EXPECT_EQ(tabs.tabAt(1)->getBackColor(), keep ? selected : unselected);
    }
}

TEST(TabPane, MultiSelectKeepsSeveralTabsSelectedAndMakesTheCurrentOneBold)
{
    // Declared first, so it is destroyed after the fonts' users and panes below it.
    kittest::KitScope scope;
    kit::FontDesc* font = getFontByName("Arial", 3);
    TabPane tabs(4, 0, 0, 50, 20, 0, 0, nullptr, 1, 0, 0, false, Color(10, 20, 30), Color(200, 0, 0), font, true,
                 false, -1, 0);
    Pages pages(4);
    pages.addTo(tabs);
    tabs.showPage(0, false);
    tabs.showPage(2, false);
    // In this mode showing page 2 does not deselect page 0, so the selection grows with each page
    // shown.
    EXPECT_EQ(tabs.selection().count(), 2);
    EXPECT_EQ(tabs.tabAt(0)->getBackColor(), Color(200, 0, 0));
    EXPECT_EQ(tabs.tabAt(2)->getBackColor(), Color(200, 0, 0));
    // Only the current tab has the bold variant, looked up with the same name and size and style
    // 1; tab 0 is still selected but is back in the plain font.
    EXPECT_EQ(tabs.tabAt(2)->getFont(), getFont(fontIndexForName("Arial", nullptr), 3, 1));
    EXPECT_EQ(tabs.tabAt(0)->getFont(), font);
    tabs.clearSelection();
    tabs.showPage(1, false);
    // Clearing forgets both earlier tabs, so the next page shown is the only one selected and tab
    // 0 loses its selected colour.
    EXPECT_EQ(tabs.selection().count(), 1);
    EXPECT_EQ(tabs.tabAt(0)->getBackColor(), Color(10, 20, 30));
}

TEST(TabPane, KeyboardColoursFollowTheNotesFromTheFirstKey)
{
    kittest::KitScope scope;
    FrameController controller(Rect(0, 0, 800, 100));
    TabPane tabs(13, 0, 0, 40, 24, 0, 0, nullptr, 1, 0, 0, false, Color(10, 20, 30), Color(200, 0, 0), nullptr,
                 false, false, 0, 0);
    // Thirteen tabs of 40 need 520 pixels in one row, so the pane is made as wide as the frame to
    // have every tab drawn.
    tabs.setViewSize(Rect(0, 0, 800, 100));
    controller.frame()->addView(&tabs);
    tabs.setController(&controller);
    Pages pages(13);
    pages.addTo(tabs);
    kit::FrameDriver driver(controller.frame());
    // The pixels read below exist only once the frame has been painted.
    controller.frame()->drawAll();
    driver.idle();
    for (int i = 0; i < 13; ++i) {
        SCOPED_TRACE(i);
        // The first key is 0, a C, so the black keys of the octave are 1, 3, 6, 8 and 10; tab 12
        // is the next C and white again.
        const bool black = i == 1 || i == 3 || i == 6 || i == 8 || i == 10;
        // Inside the frame line, away from the centred text.
        const Color inside = driver.pixelAt(i * 40 + 3, 3);
        EXPECT_EQ(inside, black ? kit::kBlack : kit::kWhite);
        // y 0 is the top frame line of the tab. A black key has it in black, a white one in mid
        // grey.
        const Color frameLine = driver.pixelAt(i * 40 + 20, 0);
        EXPECT_EQ(frameLine, black ? kit::kBlack : Color(127, 127, 127));
    }
    // The shown tab turns blue.
    tabs.showPage(3, false);
    driver.idle();
    // In keyboard mode the key colours replace the two colours given to the constructor: tab 3 was
    // black and turns blue, not the selected red, while the other black key stays black.
    EXPECT_EQ(driver.pixelAt(3 * 40 + 3, 3), Color(24, 45, 255));
    EXPECT_EQ(driver.pixelAt(1 * 40 + 3, 3), kit::kBlack);
    controller.frame()->removeView(&tabs, false);
}

TEST(TabPane, AClickOnATabShowsItsPageAndReachesTheOwner)
{
    kittest::KitScope scope;
    toolkittest::RecordingListener owner;
    FrameController controller(Rect(0, 0, 400, 100));
    TabPane tabs(3, 0, 0, 50, 20, 0, 0, &owner, 1, 0, 0, false, Color(10, 20, 30), Color(200, 0, 0), nullptr, false,
                 false, -1, 0);
    controller.frame()->addView(&tabs);
    tabs.setController(&controller);
    Pages pages(3);
    pages.addTo(tabs);
    kit::FrameDriver driver(controller.frame());
    // x 125 lies in the third tab, which spans 100 to 150, so page 2 has to appear.
    driver.click(125, 10);
    EXPECT_EQ(tabs.getCurrentPage(), 2);
    ASSERT_FALSE(owner.calls.empty());
    // The owner sees the tab itself as the sender, because the pane passes the change on after
    // handling it.
    EXPECT_EQ(owner.calls.back().control, tabs.tabAt(2));
    controller.frame()->removeView(&tabs, false);
}

TEST(SwitchedPagePane, TheSwitchFollowsThePageAndStaysOnTop)
{
    kittest::KitScope scope;
    // One picture for each of the three pages.
    kit::Bitmap* strip = tktest::makeStrip(30, 10, {kit::kRed, kit::kBlack, kit::kWhite}, true);
    SwitchedPagePane pane(3, strip, 5, 5, nullptr, 1, nullptr);
    Pages pages(3);
    pages.addTo(pane);
    pane.showPage(2, false);
    EXPECT_EQ(pane.getCurrentPage(), 2);
    // The switch spreads its pages evenly over 0 to 1, so page i has the value i / 2 here: page 2
    // gives 1 and page 1 gives 0.5.
    EXPECT_FLOAT_EQ(pane.pageSwitch()->getValue(), 1.0f);
    // The last child is drawn on top. Showing a page adds a view, so the switch has to end up
    // behind it in the list or the page would cover it.
    EXPECT_EQ(pane.getChildren().back(), pane.pageSwitch());
    pane.showPage(1, false);
    EXPECT_FLOAT_EQ(pane.pageSwitch()->getValue(), 0.5f);

    // A change of the switch shows its page.
    pane.pageSwitch()->setValue(0.0f);
    // Setting the value alone tells nobody, so the test makes the call that a click on the switch
    // would lead to. Value 0 stands for page 0.
    pane.valueChanged(nullptr, pane.pageSwitch());
    EXPECT_EQ(pane.getCurrentPage(), 0);
    strip->forget();
}

TEST(MenuPagePane, TheMenuListsThePagesAndPicksThem)
{
    kittest::KitScope scope;
    MenuPagePane pane(10, 10, nullptr, 1, 80, 16, 0, Color(1, 2, 3));
    ASSERT_NE(pane.label(), nullptr);
    EXPECT_EQ(pane.label()->getViewSize().top, 35);
    EXPECT_EQ(pane.label()->getBackColor(), Color(1, 2, 3));
    Pages pages(3);
    pane.addPage(pages.panes[0], "One");
    pane.addPage(pages.panes[1], "Two");
    pane.addPage(pages.panes[2], "Three");
    // Each page added also becomes a menu entry, in the same order, so an entry's index is the
    // page's index.
    EXPECT_EQ(pane.menu()->getNbEntries(), 3);
    pane.showPage(2, false);
    EXPECT_EQ(pane.getCurrentPage(), 2);
    EXPECT_EQ(pane.menu()->getSelectedIndex(), 2);
    // Shown pages go on top of the menu.
    EXPECT_EQ(pane.getChildren().back(), pages.panes[2]);

    pane.menu()->selectIndex(1);
    // Passes the menu as the changed control, as after a pick by the user; the pane then reads the
    // page from the selected index.
    pane.valueChanged(nullptr, pane.menu());
    EXPECT_EQ(pane.getCurrentPage(), 1);
}

TEST(TwoPagePane, EverythingAddedGoesToTheContentPage)
{
    TwoPagePane pane(nullptr, 1);
    // Both pages exist from the start: page 0 is empty and shown first, and page 1 is the content
    // page.
    EXPECT_EQ(pane.getPageCount(), 2);
    EXPECT_FALSE(pane.isContentShown());
    auto* label = new TextLabel(0, 0, 10, 10, nullptr, 0, 4, 1);
    pane.addControl(label);
    // addControl is redirected to the content page, so the pane's own count stays at 0 and the
    // label appears and disappears with that page.
    EXPECT_EQ(pane.contentPage()->controlCount(), 1);
    EXPECT_EQ(pane.controlCount(), 0);
    pane.showPage(1, false);
    EXPECT_TRUE(pane.isContentShown());
    // Removal takes the same detour, so callers can treat the pane as the label's owner. The
    // label's last reference is then given up by the test.
    pane.removeOwnedView(label, true);
    EXPECT_EQ(pane.contentPage()->controlCount(), 0);
    label->forget();
}

TEST(TwoPageImagePane, StartsEmptyAndHidesItsContentWhenTheEditorOpensOrCloses)
{
    kittest::KitScope scope;
    kit::Bitmap* picture = tktest::makeStrip(20, 10, {kit::kRed}, true);
    // Both editor notifications have to hide the content, each tried on a new pane.
    for (std::int32_t code : {GOPane::kEditorOpening, GOPane::kEditorClosing}) {
        SCOPED_TRACE(code);
        TwoPageImagePane pane(picture, nullptr, 30, 40, 20, 10, 0, 5);
        EXPECT_EQ(pane.getCurrentPage(), 0);
        ASSERT_NE(pane.image(), nullptr);
        // Position (30, 40) plus the size 20 by 10. The pane itself keeps the common pane
        // rectangle, so the image is placed within that and not at its corner.
        EXPECT_EQ(pane.image()->getViewSize(), Rect(30, 40, 50, 50));
        EXPECT_EQ(pane.getViewSize(), GOPane::kPaneRect);
        // The content is shown first, otherwise the check after the notification would pass
        // without it doing anything.
        pane.showContent(true, nullptr);
        EXPECT_TRUE(pane.isContentShown());
        pane.notifySubPanes(code);
        EXPECT_FALSE(pane.isContentShown());
    }
    picture->forget();
}

TEST(ProgressPane, ShowsItsContentWithTheFirstProgress)
{
    kittest::KitScope scope;
    ProgressPane pane(nullptr, 10, 10, 200, 16, "Loading");
    EXPECT_FALSE(pane.isContentShown());
    EXPECT_EQ(pane.contentPage()->controlCount(), 4);
    pane.setProgress(25);
    // The first progress value brings the content up by itself; no separate call to show it is
    // needed.
    EXPECT_TRUE(pane.isContentShown());
    EXPECT_EQ(pane.progress()->getPercent(), 25);
    // The bar starts at x 10 and is 200 wide when full, so 25 percent ends at 10 + 50 = 60.
    EXPECT_EQ(pane.progress()->barLabel()->getViewSize().right, 60);
    EXPECT_STREQ(pane.progress()->textLabel()->text(), "25%");
}
