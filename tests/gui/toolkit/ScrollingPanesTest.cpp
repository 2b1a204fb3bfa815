// The scrolling panes: the scroll range and its clamp, the wheel, the stepped bar, views
// hidden across the viewport edge, drag scrolling and the shift-drag passed to the
// owner, the text table's cell widths and the radio group's clamped choice.
#include "KitTestSupport.h"
#include "ScrollingPanes.h"

#include "Bitmap.h"
#include "ControlEvents.h"
#include "ImageControl.h"
#include "Frame.h"
#include "FrameDriver.h"
#include "GOControlListener.h"
#include "ScrollBar.h"
#include "TextLabel.h"
#include "ValueConversions.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace scrollingpanestest {

using kit::Rect;

// Counts what reaches the top of the owner chain.
class Owner : public GOControlListener {
public:
    // Keeps the controls in the order they report, repeats included, and ignores the draw context,
    // so a test can check both how often the owner was told and by which control.
    void valueChanged(kit::DrawContext*, kit::Control* control) override { calls.push_back(control); }
    std::vector<kit::Control*> calls;
};

// A scroll pane at (50, 40), 200 wide and 200 high, in a headless frame, holding one
// label 20 high at y 280 (content 300 high) and one at the top.
class ScrollPaneTest : public ::testing::Test {
protected:
    ScrollPaneTest() : frame(new kit::Frame(Rect(0, 0, 400, 400), nullptr, nullptr)), driver(frame) {}
    ~ScrollPaneTest() override
    {
        // The pane leaves the frame before it is deleted, so the frame holds no pointer to it when
        // it is forgotten in turn. A test that never made a pane deletes null, which does nothing.
        frame->removeAll(false);
        delete pane;
        frame->forget();
    }
    void make(bool stepped, std::int32_t lineStep = 40)
    {
        pane = new ScrollPane(nullptr, &owner, 50, 40, 200, 200, true, false, lineStep, 60, stepped,
                              ScrollPane::kNoZoom, nullptr, 1);
        // Positions are in content coordinates. The lower label ends at 280 + 20 = 300, so with a
        // view 200 high the offset can run from 0 to 100.
        top = new TextLabel(10, 0, 100, 20, pane, 0, -1, 1);
        bottom = new TextLabel(10, 280, 100, 20, pane, 0, -1, 1);
        pane->addControl(top);
        pane->addControl(bottom);
        frame->addView(pane);
        // The fixture takes a reference of its own, because its destructor deletes the pane after
        // the frame has let it go.
        pane->remember();
        pane->updateScrollbars(true);
    }
    // A wheel turn arrives through the same valueChanged as a control's report: the marker control
    // says that it is a wheel turn, and the direction travels in the draw context pointer, 0 for
    // up and 1 for down. Down raises the offset.
    void wheel(bool up) { pane->valueChanged(flagAsDrawContext(up ? 0 : 1), wheelMarkerControl()); }
    // Moves the bar to a position and tells the pane as the bar does.
    void barTo(float position)
    {
        ScrollBar* bar = pane->getVerticalBar();
        float t, v, p;
        bar->getRange(t, v, p);
        // Setting the range tells no listener, so the pane must be told by hand on the next line.
        // Total and visible part go back as they were read; only the position changes.
        bar->setRange(t, v, position);
        pane->valueChanged(nullptr, bar);
    }

    // Members are built in this order and destroyed in reverse: the kit scope has to outlive the
    // frame, and the driver is built from a frame that must already exist.
    kittest::KitScope scope;
    kit::Frame* frame;
    kit::FrameDriver driver;
    Owner owner;
    ScrollPane* pane = nullptr;
    TextLabel* top = nullptr;
    TextLabel* bottom = nullptr;
};

TEST_F(ScrollPaneTest, ScrollsBetweenZeroAndTheContentBeyondTheView)
{
    make(false);
    EXPECT_EQ(pane->getContentHeight(), 300);
    // A negative dy moves the content up and raises the offset. Of the 500 asked for only 300 -
    // 200 = 100 is possible, which puts the labels at 280 - 100 = 180 and 0 - 100 = -100.
    pane->scrollBy(0, -500, true);
    EXPECT_EQ(pane->getOffsetY(), 100);
    EXPECT_EQ(bottom->getViewSize().top, 180);
    EXPECT_EQ(top->getViewSize().top, -100);
    pane->scrollBy(0, 500, true);
    EXPECT_EQ(pane->getOffsetY(), 0);
    EXPECT_EQ(top->getViewSize().top, 0);
    // The viewport's frame stays put while the content moves.
    EXPECT_EQ(pane->getFaceLabel()->getViewSize().top, 0);
    EXPECT_EQ(pane->getOverlay()->getViewSize().top, 0);
}

TEST_F(ScrollPaneTest, AWheelTurnMovesOneLineStepAndStopsAtTheEnd)
{
    make(false);
    // The third turn asks for 120 and is cut to 100; the fourth finds nothing left to scroll.
    const std::vector<std::int32_t> expected{40, 80, 100, 100};
    for (std::int32_t offset : expected) {
        wheel(false);
        EXPECT_EQ(pane->getOffsetY(), offset);
    }
    float t, v, p;
    pane->getVerticalBar()->getRange(t, v, p);
    EXPECT_FLOAT_EQ(p, 100);
    // The way back starts from the clamped offset, 100 - 40 = 60, and not from a multiple of the
    // line step.
    wheel(true);
    EXPECT_EQ(pane->getOffsetY(), 60);
    // A wheel turn over a content label reaches the pane through the label.
    pane->scrollBy(0, 100, true);
    // The driver takes frame coordinates. With the pane at (50, 40) this is (20, 5) inside it,
    // which lies on the top label while the offset is 0.
    ASSERT_TRUE(driver.wheel(50 + 20, 40 + 5, -1));
    EXPECT_EQ(pane->getOffsetY(), 40);
    // Over the empty part of the viewport the overlay reports the turn.
    ASSERT_TRUE(driver.wheel(50 + 150, 40 + 100, -1));
    // At offset 40 the labels start at -40 and 240, so nothing but the overlay lies under the
    // point (150, 100) of the pane.
    EXPECT_EQ(pane->getOffsetY(), 80);
}

TEST_F(ScrollPaneTest, ASteppedBarSnapsToWholeStepsAndItsEndIsClamped)
{
    make(true);
    struct Case {
        float position;
        std::int32_t offset;
    };
    // steps = 100 / 40 + 1 = 3: a third of the range per step; the end asks for 120.
    const std::vector<Case> cases{{0, 0}, {20, 0}, {34, 40}, {60, 40}, {67, 80}, {99, 80}, {100, 100}, {50, 40}};
    for (const Case& c : cases) {
        barTo(c.position);
        EXPECT_EQ(pane->getOffsetY(), c.offset) << c.position;
    }
}

TEST_F(ScrollPaneTest, AContentThatFitsTheViewDoesNotScroll)
{
    // The label ends at 280 + 20 = 300, exactly the height of the view. This is the border case
    // where nothing is left to scroll, for the stepped bar as well as for the wheel.
    pane = new ScrollPane(nullptr, &owner, 0, 0, 200, 300, true, false, 40, 60, true, ScrollPane::kNoZoom,
                          nullptr, 1);
    auto* label = new TextLabel(0, 280, 50, 20, pane, 0, -1, 1);
    pane->addControl(label);
    frame->addView(pane);
    pane->remember();
    pane->updateScrollbars(true);
    barTo(50);
    EXPECT_EQ(pane->getOffsetY(), 0);
    wheel(false);
    EXPECT_EQ(pane->getOffsetY(), 0);
    EXPECT_EQ(label->getViewSize().top, 280);
}

TEST_F(ScrollPaneTest, AViewAcrossTheViewportEdgeStaysHiddenUntilItIsInside)
{
    make(false);
    // It spans 190 to 220 in a view 200 high, so it crosses the lower edge at offset 0. The
    // content height stays 300, as the bottom label still reaches further down.
    auto* across = new TextLabel(10, 190, 50, 30, pane, 0, -1, 1);
    pane->addControl(across);
    pane->updateScrollbars(true);
    EXPECT_FALSE(across->isVisible());
    EXPECT_FALSE(bottom->isVisible());
    EXPECT_TRUE(top->isVisible());
    struct Step {
        std::int32_t dy;
        bool acrossVisible;
    };
    // At offset 10 the view spans 180..210 (still out), at 20 it is 170..200 (inside).
    for (const Step& s : std::vector<Step>{{-10, false}, {-10, true}, {-79, true}}) {
        // The steps add up to the offsets 10, 20 and 99. A bottom edge exactly at 200 already
        // counts as inside.
        pane->scrollBy(0, s.dy, true);
        EXPECT_EQ(across->isVisible(), s.acrossVisible) << pane->getOffsetY();
    }
    EXPECT_FALSE(top->isVisible());
    // At offset 99 the bottom label spans 181 to 201, one pixel too far; at 100 it spans 180 to
    // 200 and appears.
    pane->scrollBy(0, -1, true);
    EXPECT_TRUE(bottom->isVisible());
    // With hidden content the bar shows; a fitting content hides it.
    EXPECT_TRUE(pane->getVerticalBar()->isVisible());
}

TEST_F(ScrollPaneTest, AShiftDragScrollsNothingAndReachesTheOwner)
{
    // This pane scrolls sideways only. The label is 400 wide in a view of 200, which leaves room
    // for the drag, and it ends at y 30, so the drags at y 60 meet the empty viewport.
    pane = new ScrollPane(nullptr, &owner, 50, 40, 200, 100, false, true, 40, 60, false, ScrollPane::kNoZoom,
                          nullptr, 1);
    auto* wide = new TextLabel(0, 10, 400, 20, pane, 0, -1, 1);
    pane->addControl(wide);
    frame->addView(pane);
    pane->remember();
    pane->updateScrollbars(true);
    pane->setDragScrollEnabled(true);
    // A plain drag on the empty part of the viewport moves the content with the mouse.
    driver.drag(50 + 150, 40 + 60, 50 + 120, 40 + 60, 3, kit::kLButton);
    // The mouse went 30 to the left, from 150 to 120, so the offset grew by 30 and the content
    // followed the mouse.
    EXPECT_EQ(pane->getOffsetX(), 30);
    EXPECT_EQ(wide->getViewSize().left, -30);
    const double before = wide->getViewSize().left;
    // Cleared so that the first call found below can only come from the shift drag.
    owner.calls.clear();
    driver.drag(50 + 150, 40 + 60, 50 + 100, 40 + 60, 3, kit::kLButton | kit::kShift);
    EXPECT_EQ(pane->getOffsetX(), 30);
    EXPECT_EQ(wide->getViewSize().left, before);
    ASSERT_FALSE(owner.calls.empty());
    EXPECT_EQ(owner.calls.front(), pane->getOverlay());
}

TEST_F(ScrollPaneTest, AZoomStepScalesHomePositionsAboutTheAnchorAndTellsNoOne)
{
    pane = new ScrollPane(nullptr, &owner, 0, 0, 400, 300, true, true, 40, 60, false, ScrollPane::kZoomBoth,
                          nullptr, 1);
    // A zooming pane has no bars, even though both directions were asked for in the constructor.
    EXPECT_EQ(pane->getVerticalBar(), nullptr);
    EXPECT_EQ(pane->getHorizontalBar(), nullptr);
    auto* centred = new TextLabel(100, 50, 20, 10, pane, 0, -1, 1);
    auto* leftAnchored = new TextLabel(100, 80, 20, 10, pane, 0, -1, 1);
    const std::int32_t anchor = 0;
    // Anchor 0 ties the label to its left edge; a label without the attribute is scaled about its
    // horizontal centre.
    leftAnchored->setAttribute(ScrollPane::kZoomAnchorAttribute, sizeof anchor, &anchor);
    pane->addControl(centred);
    pane->addControl(leftAnchored);
    frame->addView(pane);
    pane->remember();
    pane->updateScrollbars(true);
    owner.calls.clear();
    wheel(true);
    EXPECT_FLOAT_EQ(pane->getZoom(), 0.8f);
    // About the centre: (100 + 10) x 0.8 - 10; about the left edge: 100 x 0.8.
    EXPECT_EQ(centred->getViewSize().left, 78);
    // Only the horizontal position uses the anchor. The top edge is scaled directly, 50 x 0.8 =
    // 40, and the label keeps its own size.
    EXPECT_EQ(centred->getViewSize().top, 40);
    EXPECT_EQ(centred->getViewSize().width(), 20);
    EXPECT_EQ(leftAnchored->getViewSize().left, 80);
    EXPECT_EQ(leftAnchored->getViewSize().top, 64);
    EXPECT_TRUE(owner.calls.empty());
    wheel(false);
    // The steps multiply, so one turn up and one down end at 0.96 and not at 1.
    EXPECT_FLOAT_EQ(pane->getZoom(), 0.8f * 1.2f);
    EXPECT_EQ(centred->getViewSize().left, 95); // (110 x 0.96) - 10, cut
}

TEST(BitmapPaneTest, TheFaceIsTheBitmapAGreyLabelAButtonOrNothing)
{
    kittest::KitScope scope;
    Owner owner;
    auto* bitmap = new kit::Bitmap(30, 20, 1);
    // The bitmap's own size, 30 by 20, wins over the 300 by 300 asked for.
    auto* withBitmap = new BitmapPane(bitmap, &owner, 5, 6, 300, 300, false, 7, false);
    EXPECT_EQ(withBitmap->getViewSize().width(), 30);
    EXPECT_EQ(withBitmap->getViewSize().height(), 20);
    EXPECT_EQ(withBitmap->getViewSize().left, 5);
    ASSERT_NE(withBitmap->getFaceImage(), nullptr);
    EXPECT_EQ(withBitmap->getFaceImage()->getBitmap(), bitmap);
    EXPECT_EQ(withBitmap->getFaceLabel(), nullptr);
    EXPECT_EQ(withBitmap->getPaneId(), 7);

    auto* grey = new BitmapPane(nullptr, &owner, 5, 6, 40, 50, false, -1, false);
    ASSERT_NE(grey->getFaceLabel(), nullptr);
    EXPECT_STREQ(grey->getFaceLabel()->getTypeName(), "TextLabel");
    EXPECT_EQ(grey->getFaceLabel()->getBackColor().red, 127);
    EXPECT_EQ(grey->getFaceLabel()->viewKind, 3);
    EXPECT_EQ(grey->getFaceLabel()->getViewSize().width(), 40);
    EXPECT_EQ(grey->getFaceLabel()->getViewSize().height(), 50);

    // The button is reached through the same getter as the label, so the type name is what tells
    // them apart.
    auto* button = new BitmapPane(nullptr, &owner, 5, 6, 40, 50, true, -1, false);
    EXPECT_STREQ(button->getFaceLabel()->getTypeName(), "TextButton");

    // The last flag leaves the pane without a face, and it then owns no views at all.
    auto* bare = new BitmapPane(nullptr, &owner, 5, 6, 40, 50, false, -1, true);
    EXPECT_EQ(bare->getFaceLabel(), nullptr);
    EXPECT_EQ(bare->getFaceImage(), nullptr);
    EXPECT_EQ(bare->ownedViewCount(), 0);
    for (BitmapPane* p : {withBitmap, grey, button, bare})
        p->forget();
    bitmap->forget();
}

TEST(TextTablePaneTest, CellsAreCutToTheColumnAndTheTableEdge)
{
    kittest::KitScope scope;
    Owner owner;
    struct Case {
        double width;
        std::int32_t columns;
        std::int32_t columnWidth;
        std::int32_t column;
        double expectedColumnWidth;
        double cellWidth;
        double cellLeft;
    };
    // A cell is 14 narrower than its column and also ends at least 14 before the table's edge: 100
    // - 14 = 86 for the first, but 350 - 300 - 14 = 36 in column 3. With a column width of -1 the
    // table works out its own, here 292, so column 2 starts at 2 x 292 = 584.
    const std::vector<Case> cases{
        {350, 4, 100, 0, 100, 86, 0},
        {350, 4, 100, 3, 100, 36, 300},
        {892, 3, -1, 2, 292, 278, 584},
        // A column beyond the table's edge gets an empty cell, not a negative one.
        {350, 5, 100, 4, 100, 0, 400},
    };
    for (const Case& c : cases) {
        auto* table = new TextTablePane(&owner, 0, 0, c.width, 200, c.columns, c.columnWidth);
        EXPECT_EQ(table->getColumnWidth(), c.expectedColumnWidth) << c.width;
        // Row 2 at 20 per row puts the top edge at 40 in each case, whatever the column.
        TextLabel* cell = table->addCell(2, c.column, "cell", 1);
        EXPECT_EQ(cell->getViewSize().width(), c.cellWidth) << c.width << " " << c.column;
        EXPECT_EQ(cell->getViewSize().left, c.cellLeft);
        EXPECT_EQ(cell->getViewSize().top, 40);
        EXPECT_EQ(cell->getViewSize().height(), 20);
        EXPECT_STREQ(cell->text(), "cell");
        table->forget();
    }
}

TEST(TextTablePaneTest, RowsBeyondTheViewMakeTheTableScroll)
{
    kittest::KitScope scope;
    Owner owner;
    auto* table = new TextTablePane(&owner, 0, 0, 300, 100, 2, -1);
    for (int row = 0; row < 10; ++row)
        table->addCell(row, 0, "x", 0);
    // Ten rows of 20 in a view of 100 leave 100 to scroll, so the last row moves from 180 to 80.
    EXPECT_EQ(table->getContentHeight(), 200);
    EXPECT_TRUE(table->getVerticalBar()->isVisible());
    table->scrollBy(0, -500, true);
    EXPECT_EQ(table->getOffsetY(), 100);
    EXPECT_EQ(table->cellAt(9)->getViewSize().top, 80);
    table->forget();
}

class RadioGroupTest : public ::testing::Test {
protected:
    RadioGroupTest() : frame(new kit::Frame(Rect(0, 0, 400, 400), nullptr, nullptr)), driver(frame) {}
    ~RadioGroupTest() override
    {
        frame->removeAll(false);
        delete group;
        frame->forget();
    }
    // A pane id of -1 makes a group without a parameter; another id, such as 296, binds the group
    // to that parameter.
    void make(std::int32_t paneId)
    {
        // The null pointer ends the list, so it must stay last; the four names before it make four
        // buttons.
        static const char* const names[] = {"one", "two", "three", "four", nullptr};
        group = new RadioGroupPane(20, 30, &owner, paneId, names, false, 50, 16);
        frame->addView(group);
        group->remember();
    }
    std::vector<int> lit() const
    {
        std::vector<int> out;
        for (int i = 0; i < group->getButtonCount(); ++i)
            out.push_back(group->buttonAt(i)->getValue() > 0.5f ? 1 : 0);
        return out;
    }

    kittest::KitScope scope;
    kit::Frame* frame;
    kit::FrameDriver driver;
    Owner owner;
    RadioGroupPane* group = nullptr;
};

TEST_F(RadioGroupTest, ShowIndexIsClampedToTheButtons)
{
    make(-1);
    struct Case {
        std::int32_t index;
        std::vector<int> lit;
        std::int32_t chosen;
    };
    // Indexes below 0 fall to the first button and those past the end to the last. Exactly one
    // button is lit in each case, and the index read back is the clamped one.
    const std::vector<Case> cases{
        {-3, {1, 0, 0, 0}, 0}, {99, {0, 0, 0, 1}, 3}, {2, {0, 0, 1, 0}, 2}, {0, {1, 0, 0, 0}, 0}};
    for (const Case& c : cases) {
        group->showIndex(c.index);
        EXPECT_EQ(lit(), c.lit) << c.index;
        EXPECT_EQ(group->getIndex(), c.chosen);
    }
}

TEST_F(RadioGroupTest, AClickWithoutAParameterLightsAtOnceAndTellsTheOwner)
{
    make(-1);
    group->showIndex(0);
    // With the group at x 20 and 50 per button, x 130 lies 10 inside the third button, index 2.
    driver.click(20 + 2 * 50 + 10, 30 + 5);
    EXPECT_EQ(lit(), (std::vector<int>{0, 0, 1, 0}));
    // The single call also shows that showIndex above told the owner nothing; only the click did.
    ASSERT_EQ(owner.calls.size(), 1u);
    // The owner hears from the value holder and not from the button, and reads the choice from its
    // value in parameter form.
    EXPECT_EQ(owner.calls[0], group->getValueHolder());
    EXPECT_FLOAT_EQ(group->getValueHolder()->getValue(), indexToParameterValue(2));
}

TEST_F(RadioGroupTest, ABoundGroupWaitsForTheParameterToComeBack)
{
    make(296);
    group->showIndex(0);
    driver.click(20 + 3 * 50 + 10, 30 + 5);
    ASSERT_EQ(owner.calls.size(), 1u);
    EXPECT_EQ(owner.calls[0]->getTag(), 296);
    EXPECT_EQ(parameterValueToIndex(owner.calls[0]->getValue()), 3);
    // Parameter 295 is not the group's own, so its value is ignored and the index stays at the
    // clicked 3.
    group->setParameter(295, indexToParameterValue(1));
    EXPECT_EQ(group->getIndex(), 3);
    // The value that comes back decides, even where it differs from the click: button 1 is lit
    // although button 3 was pressed.
    group->setParameter(296, indexToParameterValue(1));
    EXPECT_EQ(lit(), (std::vector<int>{0, 1, 0, 0}));
    EXPECT_EQ(group->getIndex(), 1);
}

} // namespace scrollingpanestest
