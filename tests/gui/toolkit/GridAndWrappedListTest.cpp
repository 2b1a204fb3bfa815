// The grid list (entries down columns of rows, scrolled a column at a time) and the
// wrapped text list (one text wrapped again with the real measurement when it was
// first wrapped without, cleared selection on a click, edited whole on a shift click).
#include "ControlEvents.h"
#include "KitTestSupport.h"
#include "TextEditField.h"
#include "TextListVariants.h"
#include "ToolkitTestSupport.h"

#include "DrawContext.h"
#include "Frame.h"
#include "FrameDriver.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace gridandwrapped {

using kit::Rect;

constexpr int kLineHeight = 14;

kit::FontDesc* listFont()
{
    static kit::FontDesc* font = new kit::FontDesc("ArialMT", 12);
    return font;
}

// 3 columns of 10 rows, 100 units each, at (10, 20), with `lines` lines "L0", "L1", ...
GridTextList* makeGrid(int lines, int lineHeight = kLineHeight)
{
    auto* grid = new GridTextList(10, 20, nullptr, 5, nullptr, 300, 140, 0, 0, 0, false, 0, listFont(), lineHeight,
                                  false, 4, 3);
    for (int i = 0; i < lines; ++i)
        grid->addLine(("L" + std::to_string(i)).c_str());
    return grid;
}

std::vector<std::int32_t> drawnIndexes(const TextList& list)
{
    std::vector<std::int32_t> out;
    for (const auto& line : list.drawnLines())
        out.push_back(line.index);
    return out;
}

std::vector<std::int32_t> range(int from, int to)
{
    std::vector<std::int32_t> out;
    for (int i = from; i <= to; ++i)
        out.push_back(i);
    return out;
}

TEST(GridTextList, ScrollsAColumnAtATimeAndDrawsExactlyItsColumns)
{
    kittest::KitScope scope;
    GridTextList* grid = makeGrid(45);
    EXPECT_EQ(grid->getVisibleRows(), 10);
    EXPECT_EQ(grid->columnWidth(), 100);
    kit::DrawContext context(400, 200);
    grid->draw(&context);
    EXPECT_EQ(drawnIndexes(*grid), range(0, 29));
    EXPECT_EQ(grid->columnsDrawnLastTime(), 3);

    // Ten lines a step; a step past the last line is undone.
    for (int expected : {10, 20, 30, 40, 40}) {
        grid->lineDown();
        EXPECT_EQ(grid->getTopLine(), expected);
    }
    grid->lineUp();
    EXPECT_EQ(grid->getTopLine(), 30);
    grid->pageUp();
    EXPECT_EQ(grid->getTopLine(), 0);

    // The last page: lines 20 to 44 in three columns, each column 100 units further right.
    grid->pageDown();
    EXPECT_EQ(grid->getTopLine(), 20);
    grid->draw(&context);
    EXPECT_EQ(drawnIndexes(*grid), range(20, 44));
    EXPECT_EQ(grid->columnsDrawnLastTime(), 3);
    const auto& drawn = grid->drawnLines();
    EXPECT_DOUBLE_EQ(drawn[0].textX, 10 + 4);
    EXPECT_DOUBLE_EQ(drawn[10].textX, 110 + 4);
    EXPECT_DOUBLE_EQ(drawn[20].textX, 210 + 4);
    // Nothing is drawn past the third column.
    int inkBeyond = 0;
    for (int y = 0; y < 200; ++y)
        for (int x = 310; x < 400; ++x)
            inkBeyond += context.pixelAt(x, y).alpha != 0;
    EXPECT_EQ(inkBeyond, 0);
    grid->forget();
}

TEST(GridTextList, ScrollInformationPixelsAndPointsAreInColumns)
{
    kittest::KitScope scope;
    GridTextList* grid = makeGrid(45);
    float total, visible, position;
    grid->getScrollInfo(total, visible, position);
    EXPECT_FLOAT_EQ(total, 10 * 14 * 5);
    EXPECT_FLOAT_EQ(visible, 10 * 14 * 3);
    EXPECT_FLOAT_EQ(position, 0);
    // Five columns, three first columns possible: 280 pixels reach the last one.
    const struct {
        float pixels;
        int top;
        bool changed;
    } steps[] = {{0, 0, false}, {93, 0, false}, {94, 10, true}, {280, 20, true}, {1000, 20, false}, {0, 0, true}};
    for (const auto& s : steps) {
        SCOPED_TRACE(s.pixels);
        EXPECT_EQ(grid->setScrollPixel(s.pixels), s.changed);
        EXPECT_EQ(grid->getTopLine(), s.top);
    }
    grid->setTopLine(10);
    grid->getScrollInfo(total, visible, position);
    EXPECT_FLOAT_EQ(position, 140);

    // A point: its column and row from the top line; the current line's place back.
    EXPECT_EQ(grid->lineAt(kit::Point(10 + 250, 20 + 2 + 3 * 14 + 5)), 10 + 3 + 20);
    EXPECT_EQ(grid->lineAt(kit::Point(10 + 250, 20 + 2 + 9 * 14 + 5)), 39);
    grid->select(10 + 14, true);
    EXPECT_EQ(grid->lineX(), 10 + 100);
    EXPECT_EQ(grid->selectedLineY(), 20 + 4 * 14);

    // A current line outside the visible columns brings its column in, as far as the
    // lines allow.
    grid->select(44, true);
    grid->setTopLine(0);
    grid->scrollToSelection(0);
    EXPECT_EQ(grid->getTopLine(), 20);
    grid->select(12, true);
    grid->scrollToSelection(0);
    EXPECT_EQ(grid->getTopLine(), 10);
    // Already in the visible columns: nothing moves.
    grid->select(35, true);
    grid->scrollToSelection(0);
    EXPECT_EQ(grid->getTopLine(), 10);
    grid->forget();
}

TEST(GridTextList, ALineHeightOfZeroDrawsAndScrollsNothing)
{
    kittest::KitScope scope;
    GridTextList* grid = makeGrid(45, 0);
    EXPECT_EQ(grid->getVisibleRows(), 0);
    kit::DrawContext context(400, 200);
    grid->draw(&context);
    EXPECT_EQ(grid->linesDrawnLastTime(), 0);
    grid->lineDown();
    grid->pageDown();
    grid->scrollToSelection(0);
    EXPECT_FALSE(grid->setScrollPixel(100));
    EXPECT_EQ(grid->getTopLine(), 0);
    float total, visible, position;
    grid->getScrollInfo(total, visible, position);
    EXPECT_FLOAT_EQ(total, 0);
    EXPECT_EQ(grid->lineAt(kit::Point(50, 50)), 0);
    grid->forget();
}

class Refreshes : public TextListScrollOwner {
public:
    void refreshScrollBar() override { ++count; }
    int count = 0;
};

TEST(WrappedTextList, ATextWrappedWithoutAContextIsWrappedAgainAtTheNextDraw)
{
    kittest::KitScope scope;
    kit::FixedAdvanceMeasurer measurer(0.5);  // six units a character
    kit::setTextMeasurer(&measurer);
    auto* list = new WrappedTextList(10, 20, nullptr, 5, nullptr, 70, 140, 0, 0, 0, false, 0, listFont(), kLineHeight,
                                     false, 4);
    Refreshes owner;
    list->setOwnerListPane(&owner);
    // Estimated at 9.6 a character: seven characters a line (the seventh reaches 60).
    const char* text = "abcdefghijklmnopqrst";
    list->setText(text, nullptr, true);
    EXPECT_TRUE(list->isWrapPending());
    EXPECT_EQ(list->lineCount(), 3);
    list->setTopLine(3);
    kit::DrawContext context(200, 200);
    list->draw(&context);
    // Measured at six a character: ten a line.
    EXPECT_FALSE(list->isWrapPending());
    ASSERT_EQ(list->lineCount(), 2);
    SimpleString line("", SimpleString::zeroed);
    list->getLineText(0, line);
    EXPECT_STREQ(line.text(), "abcdefghij");
    EXPECT_EQ(list->getTopLine(), 2);  // kept, within the new line count
    EXPECT_EQ(owner.count, 1);
    // Wrapped with a context, the next draw does not wrap again.
    list->draw(&context);
    EXPECT_EQ(owner.count, 1);
    kit::setTextMeasurer(nullptr);
    list->forget();
}

class ListOwner : public GOControlListener {
public:
    void valueChanged(kit::DrawContext*, kit::Control* control) override { calls.push_back(control); }
    std::vector<kit::Control*> calls;
};

TEST(WrappedTextList, AClickClearsTheSelectionAShiftClickOnAnEditableListEditsTheWholeText)
{
    kittest::KitScope scope;
    kit::Frame* frame = new kit::Frame(Rect(0, 0, 400, 300), nullptr, nullptr);
    kit::FrameDriver driver(frame);
    ListOwner owner;
    auto* list = new WrappedTextList(10, 20, &owner, 5, nullptr, 200, 140, 0, 0, 0, true, 0, listFont(), kLineHeight,
                                     false, 4);
    frame->addView(list);
    list->setText("first line\nsecond line", nullptr, true);
    list->select(1, true);
    driver.click(50, 30);
    EXPECT_EQ(list->getSelectedIndex(), -1);
    EXPECT_EQ(list->getAnchorLine(), -1);
    StringList selection;
    list->getSelection(selection);
    EXPECT_EQ(selection.count(), 0);
    ASSERT_EQ(owner.calls.size(), 1u);
    EXPECT_EQ(owner.calls[0], list);

    // Shift without editing: still a plain click.
    driver.click(50, 30, kit::kLButton | kit::kShift);
    EXPECT_EQ(owner.calls.size(), 2u);
    EXPECT_FALSE(frame->isChild(list->getEditField()));

    list->setEditable(true);
    driver.click(50, 30, kit::kLButton | kit::kShift);
    EXPECT_EQ(owner.calls.size(), 2u);
    ASSERT_TRUE(frame->isChild(list->getEditField()));
    EXPECT_EQ(list->getEditField()->getText(), "first line\nsecond line");
    EXPECT_DOUBLE_EQ(list->getEditField()->getViewSize().left, 10);
    EXPECT_DOUBLE_EQ(list->getEditField()->getWidth(), 200);
    frame->forget();
}

} // namespace gridandwrapped
