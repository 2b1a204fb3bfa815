// The list pane: its scroll bar pages by the lines that fit less one, a thumb drag
// tells the owner only when the top line changed, the selection steps round the
// lines, and menu clients fill and query the list as they would a menu.
#include "KitTestSupport.h"
#include "ListPane.h"
#include "ScrollBar.h"
#include "TextListVariants.h"
#include "ToolkitTestSupport.h"

#include "DrawContext.h"
#include "Frame.h"
#include "FrameDriver.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace listpanetest {

using kit::Rect;

// Keeps the control of every call, null included, because the tests tell the two kinds of report
// apart by it: null for a new top line, the list itself for a click on a line.
class PaneOwner : public GOControlListener {
public:
    void valueChanged(kit::DrawContext*, kit::Control* control) override { calls.push_back(control); }
    std::vector<kit::Control*> calls;
};

// A pane at (10, 10) with a text list 200 x 100 of 14-unit lines and its bar.
ListPane* makePane(GOControlListener* owner, int lines, std::int32_t kind = ListPane::kTextList)
{
    // The pane belongs to the caller, who must either add it to a frame or release it with forget.
    auto* pane = new ListPane(10, 10, owner, 77, nullptr, 200, 100, 0, kind, 0, 0, false, 0, 14, 0, 0, 4, 0, true);
    for (int i = 0; i < lines; ++i)
        pane->addLine(("Line " + std::to_string(i)).c_str());
    return pane;
}

// The members are built in the order they are declared: the scope before the frame, and the frame
// before the driver that takes it.
class ListPaneInFrame : public ::testing::Test {
protected:
    ListPaneInFrame() : frame(new kit::Frame(Rect(0, 0, 400, 300), nullptr, nullptr)), driver(frame) {}
    // The thumb pictures have to be in place before a test body builds its first pane.
    void SetUp() override { tktest::provideThumbPictures(); }
    // The body runs before the members are destroyed, so the frame and its panes are let go while
    // the owner and the scope still exist.
    ~ListPaneInFrame() override { frame->forget(); }
    ListPane* add(ListPane* pane)
    {
        // A ListPane is a pane and a menu at once, and the cast picks the pane side for the frame.
        frame->addView(static_cast<GOPane*>(pane));
        return pane;
    }
    // The bar's middle across, in the frame.
    double barX(ListPane* pane) const
    {
        // The bar's rectangle is relative to the pane, so the pane's left edge of 10 is added to
        // get a place in the frame.
        const Rect& r = pane->getScrollBar()->getViewSize();
        return 10 + (r.left + r.right) / 2;
    }

    kittest::KitScope scope;
    PaneOwner owner;
    kit::Frame* frame;
    kit::FrameDriver driver;
};

TEST_F(ListPaneInFrame, AClickBesideTheThumbPagesBySixLinesOfFourteen)
{
    ListPane* pane = add(makePane(&owner, 30));
    ScrollBar* bar = pane->getScrollBar();
    // Only whole lines count: 100 / 14 is 7.14, so 7.
    EXPECT_EQ(pane->getList()->getVisibleRows(), 7);
    // The overlap is 100 - 6 x 14 = 16. A page moves by the visible height less the overlap, 100 -
    // 16 = 84, which is exactly six lines.
    EXPECT_EQ(bar->getPageOverlap(), 100 - (7 - 1) * 14);
    float total, visible, position;
    bar->getRange(total, visible, position);
    EXPECT_FLOAT_EQ(total, 30 * 14);
    EXPECT_FLOAT_EQ(visible, 100);

    const ScrollBar::Thumb t = bar->thumbGeometry();
    // The thumb's ends are relative to the pane as well, hence the 10. Five units past the end is
    // on the track, so the click pages and does not grab the thumb.
    driver.click(barX(pane), 10 + t.end + 5);
    bar->getRange(total, visible, position);
    EXPECT_FLOAT_EQ(position, 84);
    EXPECT_EQ(pane->getList()->getTopLine(), 6);
    // A new top line: the owner is told, without a control.
    ASSERT_EQ(owner.calls.size(), 1u);
    EXPECT_EQ(owner.calls[0], nullptr);
}

TEST_F(ListPaneInFrame, AThumbDragTellsTheOwnerOnlyOfANewTopLine)
{
    ListPane* pane = add(makePane(&owner, 30));
    ScrollBar* bar = pane->getScrollBar();
    // Setting the top line from code moves the bar to 6 x 14 = 84 but tells the owner nothing, as
    // the empty call list further down shows.
    pane->setTopLine(6);
    float total, visible, position;
    bar->getRange(total, visible, position);
    ASSERT_FLOAT_EQ(position, 84);

    // One unit up moves the bar a few pixels, not the list's top line.
    ScrollBar::Thumb t = bar->thumbGeometry();
    // The press goes to the middle of the thumb, so that it starts a drag and not a page step.
    double y = 10 + (t.start + t.end) / 2;
    driver.mouseDown(barX(pane), y);
    driver.mouseMoved(barX(pane), y - 1);
    driver.mouseUp(barX(pane), y - 1);
    bar->getRange(total, visible, position);
    EXPECT_LT(position, 84);
    // The position is now below 84, and cutting it down to whole lines would give 5. The top line
    // has to stay at 6 for so small a move.
    EXPECT_EQ(pane->getList()->getTopLine(), 6);
    EXPECT_TRUE(owner.calls.empty());

    // Twenty units down: a new top line, told once, with a null control.
    t = bar->thumbGeometry();
    y = 10 + (t.start + t.end) / 2;
    driver.mouseDown(barX(pane), y);
    driver.mouseMoved(barX(pane), y + 20);
    driver.mouseUp(barX(pane), y + 20);
    EXPECT_GT(pane->getList()->getTopLine(), 6);
    // The move makes the report, and the release at the same place adds no second one.
    ASSERT_EQ(owner.calls.size(), 1u);
    EXPECT_EQ(owner.calls[0], nullptr);
}

TEST_F(ListPaneInFrame, ClicksOnTheListReachTheOwnerAndWheelTurnsScrollTheBarAlong)
{
    ListPane* pane = add(makePane(&owner, 30));
    // Row 3 of the list, in the frame: pane top 10, list top -2 in the pane.
    driver.click(60, 10 - 2 + 2 + 3 * 14 + 7);
    EXPECT_EQ(pane->getSelectedIndex(), 3);
    ASSERT_EQ(owner.calls.size(), 1u);
    EXPECT_EQ(owner.calls[0], pane->getList());
    EXPECT_FLOAT_EQ(pane->getValue(), pane->getList()->getValue());

    // One wheel notch down moves the list by one line, and the bar has to follow by 14 units.
    driver.wheel(60, 40, -1.0f);
    EXPECT_EQ(pane->getList()->getTopLine(), 1);
    float total, visible, position;
    pane->getScrollBar()->getRange(total, visible, position);
    EXPECT_FLOAT_EQ(position, 14);
    EXPECT_EQ(owner.calls.size(), 1u);  // wheel turns stay in the pane
}

TEST(ListPane, StepSelectionGoesRoundTheLines)
{
    kittest::KitScope scope;
    tktest::provideThumbPictures();
    PaneOwner owner;
    const struct {
        int lines;
        int current;
        bool forward;
        int expected;
    } cases[] = {
        {5, 4, true, 0}, {5, 0, false, 4}, {5, 2, true, 3}, {5, 2, false, 1}, {5, -1, true, 0}, {0, -1, true, -1},
        {0, -1, false, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.lines) + " " + std::to_string(c.current) + " " + std::to_string(c.forward));
        ListPane* pane = makePane(&owner, c.lines);
        // Without this test the cases with no selection would ask the pane to select line -1.
        if (c.current >= 0)
            pane->select(c.current, 1);
        pane->stepSelection(c.forward);
        EXPECT_EQ(pane->getSelectedIndex(), c.expected);
        static_cast<GOPane*>(pane)->forget();
    }
    // Stepping back from the first of thirty lines shows the last one.
    ListPane* pane = makePane(&owner, 30);
    pane->select(0, 1);
    pane->stepSelection(false);
    EXPECT_EQ(pane->getSelectedIndex(), 29);
    EXPECT_EQ(pane->getList()->getTopLine(), 30 - 7);
    float total, visible, position;
    pane->getScrollBar()->getRange(total, visible, position);
    // The bar stops at its largest position, 420 - 100 = 320, although 23 full lines would be 322.
    // The top line and the bar can therefore differ by a couple of units at the end of the list.
    EXPECT_FLOAT_EQ(position, 30 * 14 - 100);
    EXPECT_TRUE(owner.calls.empty());
    static_cast<GOPane*>(pane)->forget();
}

TEST(ListPane, AMenuClientFillsAndQueriesTheList)
{
    kittest::KitScope scope;
    tktest::provideThumbPictures();
    PaneOwner owner;
    ListPane* pane = makePane(&owner, 0);
    // Both pointers lead to the same pane through different base classes. Calls made through
    // either must end up in the list, so one line is added through each.
    PopupMenu* menu = pane;
    kit::OptionMenu* plain = pane;
    menu->addEntry("Bass");
    plain->addEntry("Drums");
    EXPECT_EQ(pane->lineCount(), 2);
    // A submenu is refused.
    auto* sub = new kit::OptionMenu(Rect(0, 0, 10, 10), nullptr, -1);
    plain->addEntry(sub, "More");
    // A refused entry stays with the test, which has to release it; the same goes for the item
    // below.
    sub->forget();
    auto* item = new kit::MenuItem("Item");
    EXPECT_EQ(menu->addEntry(item), nullptr);
    item->forget();
    EXPECT_EQ(pane->lineCount(), 2);
    EXPECT_EQ(menu->countEntries(), 2);
    EXPECT_EQ(pane->getNbEntries(), 2);

    SimpleString text("", SimpleString::zeroed);
    EXPECT_TRUE(menu->getEntryText(1, text, false));
    EXPECT_STREQ(text.text(), "Drums");
    menu->selectIndex(1);
    EXPECT_EQ(menu->getSelectedIndex(), 1);
    EXPECT_EQ(pane->getCurrentIndex(), 1);
    // The search finds "Bass" for "bass", so case is ignored here, and the found line becomes the
    // selected one.
    EXPECT_TRUE(menu->selectByText(SimpleString("bass"), false));
    EXPECT_EQ(pane->getSelectedIndex(), 0);
    EXPECT_FLOAT_EQ(menu->getValue(), pane->getList()->getValue());

    // Another pane's lines copied through the menu side.
    ListPane* other = makePane(&owner, 12);
    // Copying replaces the lines and does not append: the pane ends with 12, not 14. The bar's
    // range has to be updated as well.
    menu->copyFrom(static_cast<PopupMenu*>(other));
    EXPECT_EQ(pane->lineCount(), 12);
    float total, visible, position;
    pane->getScrollBar()->getRange(total, visible, position);
    EXPECT_FLOAT_EQ(total, 12 * 14);

    menu->removeAllEntry();
    EXPECT_EQ(pane->lineCount(), 0);
    // Hidden through the menu side: the list and the bar go.
    menu->setVisible(false);
    EXPECT_FALSE(pane->getList()->isVisible());
    EXPECT_FALSE(pane->getScrollBar()->isVisible());
    // Filling, selecting, copying and hiding from code all leave the owner uncalled.
    EXPECT_TRUE(owner.calls.empty());
    static_cast<GOPane*>(other)->forget();
    static_cast<GOPane*>(pane)->forget();
}

TEST(ListPane, AWrappedTextPaneKeepsNoOverlapAndWrapsWhatItIsGiven)
{
    kittest::KitScope scope;
    tktest::provideThumbPictures();
    PaneOwner owner;
    ListPane* pane = makePane(&owner, 0, ListPane::kWrappedText);
    ASSERT_NE(dynamic_cast<WrappedTextList*>(pane->getList()), nullptr);
    EXPECT_EQ(pane->getScrollBar()->getPageOverlap(), 0);
    // The wrapped list sits 2 units inside the pane at top and bottom, so its height is 100 - 4 =
    // 96, while the plain list starts at -2.
    EXPECT_DOUBLE_EQ(pane->getList()->getViewSize().top, 2);
    EXPECT_DOUBLE_EQ(pane->getList()->getHeight(), 96);
    pane->setText("A description\nof two lines");
    // The count of two comes from the line break in the text, at a time when the wrapping itself
    // is still pending.
    EXPECT_EQ(pane->lineCount(), 2);
    EXPECT_TRUE(pane->getList()->isWrapPending());
    static_cast<GOPane*>(pane)->forget();
}

TEST(ListPane, BoundsAndMovesPlaceTheListAndTheBarTogether)
{
    kittest::KitScope scope;
    tktest::provideThumbPictures();
    PaneOwner owner;
    ListPane* pane = makePane(&owner, 30);
    GOPane* asPane = pane;
    pane->setBounds(50, 60, 150, 140);
    // The arguments are left, top, width and height. The pane starts 2 lower than asked, and its
    // list at -2 makes up for that, so the list's top is at 60 in the frame. The bar adds 14 to
    // the width.
    EXPECT_EQ(asPane->getViewSize(), Rect(50, 62, 50 + 150 + 14, 62 + 140));
    EXPECT_EQ(pane->getList()->getViewSize(), Rect(0, -2, 150, 138));
    EXPECT_EQ(pane->getList()->getVisibleRows(), 10);
    // The bar starts at 149 while the list ends at 150, so the two overlap by one unit.
    EXPECT_DOUBLE_EQ(pane->getScrollBar()->getViewSize().left, 149);
    const Rect list = pane->getList()->getViewSize();
    const Rect bar = pane->getScrollBar()->getViewSize();
    asPane->moveContent(5, 7, true, false);
    // The rectangles are copied before the move, so the check is that list and bar shift by the
    // same amount and keep their sizes.
    Rect movedList = list, movedBar = bar;
    movedList.offset(5, 7);
    movedBar.offset(5, 7);
    EXPECT_EQ(pane->getList()->getViewSize(), movedList);
    EXPECT_EQ(pane->getScrollBar()->getViewSize(), movedBar);
    asPane->forget();
}

} // namespace listpanetest
