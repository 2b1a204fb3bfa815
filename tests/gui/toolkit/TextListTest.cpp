// The text list: selection by clicks, scrolling arithmetic, drag reordering after the
// hold time, renaming through the edit field, long lines copied whole, lines added by a
// worker while the editor thread draws and listens, and 10,000 names from a file drawn
// row for row as the test's own Cairo calls draw them.
#include "ControlEvents.h"
#include "KitTestSupport.h"
#include "TextEditField.h"
#include "TextList.h"
#include "TextListTestSupport.h"
#include "ToolkitTestSupport.h"
#include "ValueConversions.h"

#include "Bitmap.h"
#include "DrawContext.h"
#include "Frame.h"
#include "FrameDriver.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

namespace textlisttest {

using kit::Point;
using kit::Rect;

// The row counts the tests expect follow from this height: a list 140 high shows 140 / 14 = 10
// rows, and one 280 high shows 20.
constexpr int kLineHeight = 14;

// The lists' font, kept for the whole run (lists do not own their font).
kit::FontDesc* listFont()
{
    static kit::FontDesc* font = new kit::FontDesc("ArialMT", 12);
    return font;
}

// A list of `lines` lines "Line 0", "Line 1", ... at (10, 20), 200 x 140 (ten rows).
TextList* makeList(kit::ControlListener* listener, int lines, bool multi, double height = 140)
{
    // A test that keeps the list to itself ends with forget() on it, while a list handed to the
    // fixture's add() is left to the frame.
    auto* list = new TextList(10, 20, listener, 7, nullptr, 200, height, 0, 0, 0, multi, 0, listFont(), kLineHeight, false, 4);
    for (int i = 0; i < lines; ++i)
        list->addLine(("Line " + std::to_string(i)).c_str());
    return list;
}

// The middle of a row in the list's parent coordinates.
double rowY(const TextList& list, int row)
{
    // The 2 is the gap above the first row that lineAt() also allows for. In a list at y 20, row 3
    // gives 20 + 2 + 42 + 7 = 71. The argument is a row on screen, not a line number, so once the
    // list has scrolled the line hit is the top line plus the row.
    return list.getViewSize().top + 2 + row * kLineHeight + kLineHeight / 2.0;
}

using tktest::linesOf;

std::vector<std::string> selectionOf(const TextList& list)
{
    // In single mode this stays empty even when a line is current, so tests of such lists look at
    // getSelectedIndex() instead.
    StringList selection;
    list.getSelection(selection);
    std::vector<std::string> out;
    for (int i = 0; i < selection.count(); ++i)
        out.emplace_back(selection.textAt(i));
    return out;
}

// Counts the list's reports and runs an action on each.
class ListOwner : public GOControlListener {
public:
    void valueChanged(kit::DrawContext* context, kit::Control* control) override
    {
        // The call is recorded before the action runs, so reports that the action itself sets off
        // come later in the list. The context is kept as a plain number and never followed,
        // because wheel reports pass their direction, 0 or 1, in that pointer.
        calls.push_back({control, reinterpret_cast<std::intptr_t>(context)});
        if (onCall)
            onCall(control);
    }
    int countFrom(const kit::Control* control) const
    {
        // The rename field and the wheel marker report to this same listener, so reports are told
        // apart by the address of the control that sent them.
        int n = 0;
        for (const auto& c : calls)
            n += c.control == control;
        return n;
    }
    struct Call {
        kit::Control* control;
        std::intptr_t flag;
    };
    std::vector<Call> calls;
    // Runs synchronously inside the report, so it may read or refill the list while the list is
    // still handling the event. Left empty, reports are only recorded.
    std::function<void(kit::Control*)> onCall;
};

class TextListInFrame : public ::testing::Test {
protected:
    TextListInFrame() : frame(new kit::Frame(Rect(0, 0, 400, 300), nullptr, nullptr)), driver(frame) {}
    // The body runs before the members are destroyed, so the frame is released while the listener,
    // the driver and the scope still exist.
    ~TextListInFrame() override { frame->forget(); }
    TextList* add(TextList* list)
    {
        frame->addView(list);
        return list;
    }

    // Members are initialised in the order of declaration: the scope has to be open before the
    // frame is created, and the driver needs the finished frame pointer. Moving these lines
    // changes that order, whatever the constructor's list says.
    kittest::KitScope scope;
    ListOwner owner;
    kit::Frame* frame;
    kit::FrameDriver driver;
};

TEST_F(TextListInFrame, AClickReplacesTheSelectionACommandClickTogglesInMultiMode)
{
    TextList* list = add(makeList(&owner, 8, true));
    driver.click(50, rowY(*list, 1));
    EXPECT_EQ(list->getSelectedIndex(), 1);
    EXPECT_EQ(selectionOf(*list), std::vector<std::string>({"Line 1"}));
    EXPECT_EQ(owner.countFrom(list), 1);

    driver.click(50, rowY(*list, 4), kit::kLButton | kit::kCommand);
    EXPECT_EQ(list->getSelectedIndex(), 4);
    EXPECT_EQ(selectionOf(*list), std::vector<std::string>({"Line 1", "Line 4"}));
    EXPECT_EQ(list->getLastButtons(), kit::kLButton | kit::kCommand);

    // Toggling line 4 off leaves line 1, which becomes current.
    driver.click(50, rowY(*list, 4), kit::kLButton | kit::kCommand);
    EXPECT_EQ(selectionOf(*list), std::vector<std::string>({"Line 1"}));
    EXPECT_EQ(list->getSelectedIndex(), 1);

    // A plain click replaces; toggling the only selected line empties the selection.
    driver.click(50, rowY(*list, 6));
    EXPECT_EQ(selectionOf(*list), std::vector<std::string>({"Line 6"}));
    driver.click(50, rowY(*list, 6), kit::kLButton | kit::kCommand);
    EXPECT_TRUE(selectionOf(*list).empty());
    EXPECT_EQ(list->getSelectedIndex(), 0);
    EXPECT_EQ(list->getAnchorLine(), 6);
    // Five clicks, five reports: a click that takes a line out of the selection is told to the
    // listener just like one that adds a line.
    EXPECT_EQ(owner.countFrom(list), 5);
}

TEST_F(TextListInFrame, SingleModeKeepsOnlyTheCurrentLineAndValuesSelectLines)
{
    TextList* list = add(makeList(&owner, 8, false));
    driver.click(50, rowY(*list, 3), kit::kLButton | kit::kCommand);
    EXPECT_EQ(list->getSelectedIndex(), 3);
    EXPECT_TRUE(selectionOf(*list).empty());
    EXPECT_FLOAT_EQ(list->getValue(), indexToParameterValue(3));

    list->setValue(indexToParameterValue(5));
    EXPECT_EQ(list->getSelectedIndex(), 5);
    EXPECT_TRUE(list->selectText("line 2", true));  // without regard to case
    EXPECT_EQ(list->getSelectedIndex(), 2);
    EXPECT_FALSE(list->selectText("Line 99", true));
    EXPECT_EQ(list->getSelectedIndex(), 2);
    // Below the last line a click takes the last line.
    driver.click(50, rowY(*list, 9));
    EXPECT_EQ(list->getSelectedIndex(), 7);
}

TEST(TextList, LookupsAndLineOperations)
{
    kittest::KitScope scope;
    TextList* list = makeList(nullptr, 0, true);
    EXPECT_EQ(list->lineAt(Point(20, 40)), -1);  // empty
    list->addLine("Bass");
    list->addLine("bass");
    list->addLine("Brass Section");
    EXPECT_EQ(list->findLine("BASS", false), 0);
    EXPECT_EQ(list->findLine("brass", true), 2);
    EXPECT_EQ(list->findLine("brass", false), -1);
    EXPECT_EQ(list->indexOf("bass"), 1);
    EXPECT_EQ(list->indexOf("BASS"), -1);
    SimpleString all("", SimpleString::zeroed);
    list->getAllText(all);
    EXPECT_STREQ(all.text(), "BassbassBrass Section");
    // The string starts as "x" so that the check can tell an emptied string from an untouched one:
    // an index past the end or below 0 must clear the caller's text.
    SimpleString outside("x");
    list->getLineText(3, outside);
    EXPECT_STREQ(outside.text(), "");
    list->getLineText(-2, outside);
    EXPECT_STREQ(outside.text(), "");

    list->select(2, true);
    list->clear();
    EXPECT_EQ(list->lineCount(), 0);
    EXPECT_EQ(list->getSelectedIndex(), -1);
    EXPECT_TRUE(selectionOf(*list).empty());
    list->forget();
}

TEST(TextList, ScrollingArithmetic)
{
    kittest::KitScope scope;
    // Ten rows of 14 in 140 pixels; 25 lines.
    TextList* list = makeList(nullptr, 25, false);
    ASSERT_EQ(list->getVisibleRows(), 10);
    struct Step {
        const char* what;
        std::function<void()> act;
        int top;
    };
    const std::vector<Step> steps = {
        {"lineDown", [&] { list->lineDown(); }, 1},
        {"pageDown", [&] { list->pageDown(); }, 10},
        {"pageDown to the end", [&] { list->pageDown(); }, 15},
        {"lineDown at the end", [&] { list->lineDown(); }, 15},
        {"pageUp", [&] { list->pageUp(); }, 6},
        {"lineUp", [&] { list->lineUp(); }, 5},
        {"pageUp to the start", [&] { list->pageUp(); list->pageUp(); }, 0},
        {"lineUp at the start", [&] { list->lineUp(); }, 0},
        {"current below: smallest scroll", [&] { list->select(17, true); list->scrollToSelection(-1); }, 8},
        {"current visible: stays", [&] { list->select(12, true); list->scrollToSelection(-1); }, 8},
        {"current above", [&] { list->select(3, true); list->scrollToSelection(-1); }, 3},
        {"row given", [&] { list->select(9, true); list->scrollToSelection(2); }, 7},
        {"row given past the end", [&] { list->select(24, true); list->scrollToSelection(0); }, 15},
        {"setTopLine below 0", [&] { list->setTopLine(-4); }, 0},
        {"setTopLine past the count", [&] { list->setTopLine(40); }, 25},
    };
    for (const Step& step : steps) {
        step.act();
        EXPECT_EQ(list->getTopLine(), step.top) << step.what;
    }
    list->setTopLine(4);
    float total, visible, position;
    // All three figures are in pixels: 25 lines of 14 make 350, and a top line of 4 makes a
    // position of 4 x 14 = 56.
    list->getScrollInfo(total, visible, position);
    EXPECT_FLOAT_EQ(total, 25 * 14);
    EXPECT_FLOAT_EQ(visible, 140);
    EXPECT_FLOAT_EQ(position, 56);
    EXPECT_EQ(list->selectedRow(), -1);  // line 24 lies below
    list->select(6, true);
    EXPECT_EQ(list->selectedRow(), 2);
    // The y returned is the row's own top, 20 + 28 = 48, without the 2 pixels that lineAt() allows
    // for.
    EXPECT_EQ(list->selectedLineY(), 2 * 14 + 20);
    EXPECT_EQ(list->lineX(), 10);
    // Row 0 starts 2 pixels below the top.
    EXPECT_EQ(list->lineAt(Point(20, 20 + 2 + 13)), 4);
    EXPECT_EQ(list->lineAt(Point(20, 20 + 2 + 14)), 5);
    EXPECT_EQ(list->lineAt(Point(20, 0)), 2);  // above the view: the lines above the top
    EXPECT_EQ(list->lineAt(Point(20, -200)), 0);
    EXPECT_EQ(list->lineAt(Point(20, 900)), 24);

    // Fewer lines than rows never scroll.
    TextList* shortList = makeList(nullptr, 4, false);
    shortList->lineDown();
    shortList->pageDown();
    EXPECT_EQ(shortList->getTopLine(), 0);
    // With fewer lines than rows the visible part is cut to the total, 4 x 14 = 56, and not given
    // as the view's 140, so a scroll bar finds nothing to scroll.
    shortList->getScrollInfo(total, visible, position);
    EXPECT_FLOAT_EQ(total, 56);
    EXPECT_FLOAT_EQ(visible, 56);
    EXPECT_FLOAT_EQ(position, 0);
    shortList->forget();
    list->forget();
}

TEST(TextList, SetScrollPixelRoundsUpFromFourTenthsAndStaysInsideTheLines)
{
    kittest::KitScope scope;
    TextList* list = makeList(nullptr, 25, false);
    struct Case {
        float pixels;
        int top;
        bool changed;
    };
    // The order matters, as the flag says whether the top line differs from the one the previous
    // case left. Pixels are divided by 14, raised by 0.9 and rounded down. The result is held
    // between 0 and the last line, 24, not the last full page at 15: 24.5 + 0.9 rounds down to 25,
    // is cut to 24, and so counts as unchanged.
    const Case cases[] = {
        {37, 3, true},     // floor(2.64 + 0.9)
        {37, 3, false},    // unchanged
        {1.4f, 0, true},   // 0.1 + 0.9
        {1.5f, 1, true},   // 0.107 + 0.9 reaches 1
        {-100, 0, true},
        {14 * 40, 24, true},
        {14 * 24.5f, 24, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(list->setScrollPixel(c.pixels), c.changed) << c.pixels;
        EXPECT_EQ(list->getTopLine(), c.top) << c.pixels;
    }
    list->clear();
    // The last case left the top line at 24 and clear() does not reset it, which is why going to 0
    // counts as a change here. The next call starts from 0 and reports none.
    EXPECT_TRUE(list->setScrollPixel(500));  // an empty list goes back to the top
    EXPECT_EQ(list->getTopLine(), 0);
    EXPECT_FALSE(list->setScrollPixel(-500));
    EXPECT_EQ(list->getTopLine(), 0);
    list->forget();
}

TEST_F(TextListInFrame, ADragAfterTheHoldExchangesNeighboursAndReportsTheMoveOnce)
{
    TextList* list = add(makeList(&owner, 8, false));
    list->setDragReorder(true);
    driver.mouseDown(50, rowY(*list, 2));
    // Pressing the button already selects the line and reports it; the move is a second report
    // that comes with the release.
    EXPECT_EQ(owner.countFrom(list), 1);
    // Moves start to reorder only after the button has been held for kDragDelayMs; the extra 15 ms
    // keep the test clear of that limit.
    std::this_thread::sleep_for(std::chrono::milliseconds(TextList::kDragDelayMs + 15));
    driver.mouseMoved(50, rowY(*list, 3));
    EXPECT_EQ(linesOf(*list)[2], "Line 3");
    EXPECT_EQ(linesOf(*list)[3], "Line 2");
    EXPECT_EQ(list->getSelectedIndex(), 3);
    // Straight on to line 5: one neighbour at a time, so only line 4 is reached.
    driver.mouseMoved(50, rowY(*list, 5));
    EXPECT_EQ(linesOf(*list),
              std::vector<std::string>({"Line 0", "Line 1", "Line 3", "Line 4", "Line 2", "Line 5", "Line 6",
                                        "Line 7"}));
    EXPECT_EQ(owner.countFrom(list), 1);  // nothing told while dragging
    driver.mouseUp(50, rowY(*list, 5));
    EXPECT_EQ(owner.countFrom(list), 2);
    std::int32_t from = -1, to = -1;
    // The move is given as the index where the drag began and the one where it ended, without the
    // step in between. Taking it also clears it, so a second call returns false.
    EXPECT_TRUE(list->takeMove(from, to));
    EXPECT_EQ(from, 2);
    EXPECT_EQ(to, 4);
    EXPECT_FALSE(list->takeMove(from, to));
    // A second release without a click is no second move.
    driver.mouseUp(50, rowY(*list, 5));
    EXPECT_EQ(owner.countFrom(list), 2);
}

TEST_F(TextListInFrame, ADragWithinTheHoldTimeOrWithoutReorderingMovesNothing)
{
    for (bool reorder : {true, false}) {
        SCOPED_TRACE(reorder);
        TextList* list = add(makeList(&owner, 8, false));
        list->setDragReorder(reorder);
        const std::vector<std::string> before = linesOf(*list);
        // The listener serves both passes, and the second list may be given the address of the one
        // just removed, so old records could be counted for it.
        owner.calls.clear();
        driver.mouseDown(50, rowY(*list, 2));
        // Only the pass without reordering waits, to show that the hold alone moves nothing. In
        // the other pass the moves must follow the press within kDragDelayMs, so nothing slow may
        // be put between them.
        if (!reorder)
            std::this_thread::sleep_for(std::chrono::milliseconds(TextList::kDragDelayMs + 15));
        driver.mouseMoved(50, rowY(*list, 3));
        driver.mouseMoved(50, rowY(*list, 4));
        driver.mouseUp(50, rowY(*list, 4));
        EXPECT_EQ(linesOf(*list), before);
        std::int32_t from, to;
        EXPECT_FALSE(list->takeMove(from, to));
        EXPECT_EQ(owner.countFrom(list), 1);  // the click only
        // Both lists lie at the same place in the frame, so the first has to go before the next
        // pass clicks there.
        frame->removeView(list, true);
    }
}

TEST_F(TextListInFrame, ADragPastTheLastVisibleRowScrollsAndRefreshesTheOwnersBar)
{
    struct Owner : TextListScrollOwner {
        void refreshScrollBar() override { ++refreshes; }
        int refreshes = 0;
    } pane;
    TextList* list = add(makeList(&owner, 30, false));
    list->setOwnerListPane(&pane);
    list->setDragReorder(true);
    driver.mouseDown(50, rowY(*list, 7));
    std::this_thread::sleep_for(std::chrono::milliseconds(TextList::kDragDelayMs + 15));
    // Row 8 is not yet the last visible row, so the lines are exchanged but the list does not
    // scroll.
    driver.mouseMoved(50, rowY(*list, 8));
    EXPECT_EQ(list->getTopLine(), 0);
    EXPECT_EQ(pane.refreshes, 0);
    // Reaching the last row exchanges the lines, 8 to 9, and then scrolls by one, so that the next
    // line comes into reach. The owner's bar is refreshed for the scroll, not for the exchange.
    driver.mouseMoved(50, rowY(*list, 9));  // line 9 is the last visible row
    EXPECT_EQ(list->getTopLine(), 1);
    EXPECT_EQ(pane.refreshes, 1);
    driver.mouseUp(50, rowY(*list, 9));
    std::int32_t from, to;
    ASSERT_TRUE(list->takeMove(from, to));
    EXPECT_EQ(from, 7);
    EXPECT_EQ(to, 9);
    EXPECT_EQ(linesOf(*list)[9], "Line 7");
}

TEST_F(TextListInFrame, AShiftClickRenameCommitsTheNewTextToThatLineOnce)
{
    TextList* list = add(makeList(&owner, 6, false));
    list->setEditable(true);
    int renames = 0;
    // The owner renames the entry it keeps, then refills the list, as a pane does.
    owner.onCall = [&](kit::Control* control) {
        // The list reports its own clicks to this listener as well, and refilling it on those
        // would count renames that never happened.
        if (control != list->getEditField())
            return;
        ++renames;
        SimpleString name("", SimpleString::zeroed);
        list->getEditField()->getText(name);
        // The lines and the current index are both copied before clear(), which empties the list
        // and sets the index to -1. The select() after the refill restores the index.
        std::vector<std::string> lines = linesOf(*list);
        const int current = list->getSelectedIndex();
        lines[std::size_t(current)] = name.text();
        list->clear();
        for (const auto& l : lines)
            list->addLine(l.c_str());
        list->select(current, true);
    };
    // The plain click comes first because the shift click edits the current line rather than
    // choosing one.
    driver.click(50, rowY(*list, 3));
    driver.click(50, rowY(*list, 3), kit::kLButton | kit::kShift);
    TextEditField* field = list->getEditField();
    ASSERT_TRUE(frame->isChild(field));
    EXPECT_EQ(field->getEditText(), "Line 3");
    EXPECT_EQ(field->getViewSize().left, 10 + 4);  // the list's left plus the indent
    EXPECT_EQ(list->getSelectedIndex(), 3);          // the rename click selects nothing
    driver.typeText(" Warm");
    driver.key(0, kit::kKeyReturn);
    EXPECT_EQ(renames, 1);
    EXPECT_FALSE(frame->isChild(field));
    EXPECT_EQ(linesOf(*list)[3], "Line 3 Warm");
    EXPECT_EQ(linesOf(*list)[2], "Line 2");
    EXPECT_EQ(linesOf(*list)[4], "Line 4");
    field->commit();  // a second commit of the same opening tells no one
    EXPECT_EQ(renames, 1);

    // Without a current line there is nothing to rename.
    list->select(-1, true);
    driver.click(50, rowY(*list, 1), kit::kLButton | kit::kShift);
    EXPECT_FALSE(frame->isChild(field));
}

TEST_F(TextListInFrame, TheListGoingFirstTakesItsOpenRenameFieldOutOfTheFrame)
{
    TextList* list = add(makeList(&owner, 6, false));
    list->setEditable(true);
    list->select(1, true);
    driver.click(50, rowY(*list, 1), kit::kLButton | kit::kShift);
    TextEditField* field = list->getEditField();
    ASSERT_TRUE(frame->isChild(field));
    // The rename field is a child of the frame, beside the list and not inside it. Removing the
    // list has to take the field along, or the count below would be 1.
    frame->removeView(list, true);
    EXPECT_EQ(frame->getNbViews(), 0);
}

TEST_F(TextListInFrame, WheelTurnsAreReportedThroughTheMarkerWithTheirDirection)
{
    TextList* list = add(makeList(&owner, 6, false));
    // Turns reach the listener from the marker, a separate control without any area, so an owner
    // can tell them from clicks on the list. A turn of 1.0 arrives as flag 0 and one of -1.0 as
    // flag 1.
    EXPECT_TRUE(driver.wheel(50, rowY(*list, 1), 1.0f, kit::kShift));
    EXPECT_TRUE(driver.wheel(50, rowY(*list, 1), -1.0f));
    ASSERT_EQ(owner.calls.size(), 2u);
    EXPECT_EQ(owner.calls[0].control, list->getWheelMarker());
    EXPECT_EQ(owner.calls[0].flag, 0);
    EXPECT_EQ(owner.calls[1].flag, 1);
    EXPECT_EQ(list->getWheelMarker()->getTag(), -1);
    EXPECT_EQ(list->getWheelMarker()->getViewSize(), Rect(0, 0, 0, 0));
    TextList* alone = makeList(nullptr, 3, false);
    Point p(20, 30);
    // With no listener to tell, the list returns the turn as not handled.
    EXPECT_FALSE(alone->onWheel(p, 1.0f, 0));
    alone->forget();
}

TEST_F(TextListInFrame, RatingClicksTagEditingAndMarkedLists)
{
    TextList* list = add(makeList(&owner, 6, false));
    kit::Bitmap* stars = tktest::makeStrip(30, 50, {kit::kRed, kit::Color(0, 255, 0, 255), kit::Color(0, 0, 255, 255), kit::kWhite, kit::kBlack},
                                           false);
    list->setRatingBitmap(stars, 5);
    EXPECT_TRUE(list->ratingsEnabled());
    list->addLineWithValue("Rated", 3);
    EXPECT_EQ(list->lineValue(6), 3);
    list->setLineValue(6, 4);
    EXPECT_EQ(list->lineValue(6), 4);
    // Before any drawing the rating column is at x 0: a click right of it is a rating hit.
    driver.click(150, rowY(*list, 4));
    EXPECT_EQ(list->ratingHitLine(), 4);
    EXPECT_STREQ(list->ratingHitText().text(), "Line 4");
    EXPECT_EQ(list->ratingHitOffset(), 150);
    EXPECT_EQ(list->getSelectedIndex(), -1);  // a rating click selects nothing
    list->setRatingBitmap(nullptr, 0);
    EXPECT_FALSE(list->ratingsEnabled());
    list->setLineValue(6, 1);  // ignored without ratings
    // Taking the rating picture away blocks changes but keeps the values: the 4 set earlier is
    // still there and the 1 was dropped.
    EXPECT_EQ(list->lineValue(6), 4);
    driver.click(150, rowY(*list, 4));
    EXPECT_EQ(list->getSelectedIndex(), 4);
    // A click that is not a rating hit resets the offset to -1, so an owner can tell from it
    // whether the last click concerned a rating.
    EXPECT_EQ(list->ratingHitOffset(), -1);

    list->setTagEditing(true);
    driver.click(50, rowY(*list, 2), kit::kLButton | kit::kShift);
    driver.click(50, rowY(*list, 5), kit::kLButton | kit::kShift);
    ASSERT_EQ(list->getTagList().count(), 2);
    driver.click(50, rowY(*list, 2), kit::kLButton | kit::kShift);
    ASSERT_EQ(list->getTagList().count(), 1);
    EXPECT_STREQ(list->getTagList().textAt(0), "Line 5");
    EXPECT_EQ(list->getSelectedIndex(), 4);  // tag clicks select nothing
    driver.click(50, rowY(*list, 2), kit::kLButton | kit::kAlt);
    EXPECT_EQ(list->getTagList().count(), 0);

    StringList marked;
    marked.addCString("Line 1");
    marked.addCString("Line 3");
    // The result says whether the marks changed, judged by their texts: the same list again gives
    // false, while another text at the same count, or a longer list, gives true.
    EXPECT_TRUE(list->setMarkedList(marked));
    EXPECT_FALSE(list->setMarkedList(marked));
    StringList other;
    other.addCString("Line 1");
    other.addCString("Line 2");
    EXPECT_TRUE(list->setMarkedList(other));
    EXPECT_STREQ(list->getMarkedList().textAt(1), "Line 2");
    other.addCString("Line 4");
    EXPECT_TRUE(list->setMarkedList(other));
    EXPECT_EQ(list->getMarkedList().count(), 3);
    stars->forget();
}

TEST(TextList, TagColoursSecondColumnAndTwoLineMode)
{
    kittest::KitScope scope;
    TextList* list = makeList(nullptr, 30, false);
    struct Provider : TagColorProvider {
        void colours(const char* text, std::vector<kit::Color>& out) override
        {
            if (std::string(text) == "Line 2") {
                out.push_back(kit::kRed);
                out.push_back(kit::Color(0, 0, 255, 255));
            }
        }
    } provider;
    StringList tags;
    tags.addCString("Line 2");
    tags.addCString("Line 3");
    list->setTagList(&tags, &provider);
    std::vector<kit::Color> colours;
    list->tagColours("Line 2", colours);
    EXPECT_EQ(colours, std::vector<kit::Color>({kit::kRed, kit::Color(0, 0, 255, 255)}));
    list->tagColours("Line 3", colours);
    EXPECT_EQ(colours, std::vector<kit::Color>({kit::Color(127, 127, 127, 255)}));
    list->setTagList(nullptr, nullptr);
    EXPECT_EQ(list->getTagList().count(), 0);

    StringList keys, values, fewer;
    keys.addCString("Line 1");
    keys.addCString("Line 4");
    values.addCString("C3");
    values.addCString("D3");
    fewer.addCString("C3");
    list->setSecondColumn(&keys, &values, nullptr, "none");
    ASSERT_NE(list->columnKeys(), nullptr);
    EXPECT_NE(list->columnKeys(), &keys);  // an owned copy
    EXPECT_STREQ(list->columnValues()->textAt(1), "D3");
    EXPECT_STREQ(list->columnDefault().text(), "none");
    // Two keys with one value cannot be paired, so the whole column is dropped, including the one
    // set before, and no half-filled column is kept.
    list->setSecondColumn(&keys, &fewer, nullptr, "");
    EXPECT_EQ(list->columnKeys(), nullptr);

    // Two-line mode doubles the rows and puts the current line at the top.
    list->select(12, true);
    // A height of 0 means twice the normal one: 2 x 14 = 28, and 140 / 28 = 5 rows. A height given
    // explicitly is used as it is; 35 further down leaves 4 rows.
    list->setTwoLineMode(true, 0);
    EXPECT_EQ(list->getLineHeight(), 28);
    EXPECT_EQ(list->getVisibleRows(), 5);
    EXPECT_EQ(list->getTopLine(), 12);
    list->setTwoLineMode(true, 40);  // unchanged mode: nothing
    EXPECT_EQ(list->getLineHeight(), 28);
    list->select(29, true);
    list->setTwoLineMode(false, 0);
    EXPECT_EQ(list->getLineHeight(), 14);
    EXPECT_EQ(list->getVisibleRows(), 10);
    EXPECT_EQ(list->getTopLine(), 20);
    list->setTwoLineMode(true, 35);
    EXPECT_EQ(list->getVisibleRows(), 4);

    // New bounds recount the rows.
    list->setBounds(0, 0, 100, 70);
    EXPECT_EQ(list->getVisibleRows(), 2);
    EXPECT_EQ(list->getViewSize(), Rect(0, 0, 100, 70));
    EXPECT_EQ(list->getTopLine(), 28);
    list->forget();
}

TEST(TextList, LongLinesAreCopiedWholeIntoStringsOfTheirLength)
{
    kittest::KitScope scope;
    TextList* source = makeList(nullptr, 0, true);
    const std::string longLine(5000, 'x');
    // The single "b" stands at position 1023 between two runs of other letters, so a copy that was
    // cut or shifted around there would differ from the source.
    const std::string longer = std::string(1023, 'a') + "b" + std::string(3000, 'c');
    source->addLine(longLine.c_str());
    source->addLine("short");
    source->addLine(longer.c_str());
    SimpleString out("", SimpleString::zeroed);
    source->getLineText(0, out);
    EXPECT_EQ(std::string(out.text()), longLine);
    source->getLineText(2, out);
    EXPECT_EQ(std::string(out.text()), longer);

    source->select(1, true);
    // Passing false adds the line to the selection instead of replacing it, so two selected lines
    // are there to be copied.
    source->select(2, false);
    StringList marked;
    marked.addCString("short");
    source->setMarkedList(marked);
    kit::Bitmap* stars = tktest::makeStrip(10, 20, {kit::kRed, kit::Color(0, 0, 255, 255)}, false);
    source->setRatingBitmap(stars, 2);
    source->setLineValue(2, 1);

    // The target starts with three lines of its own, so equal lines afterwards prove that
    // copyFrom() replaces and does not append.
    TextList* copy = makeList(nullptr, 3, true);
    copy->copyFrom(*source);
    EXPECT_EQ(linesOf(*copy), linesOf(*source));
    EXPECT_EQ(selectionOf(*copy), selectionOf(*source));
    EXPECT_EQ(copy->getMarkedList().count(), 1);
    EXPECT_TRUE(copy->ratingsEnabled());
    EXPECT_EQ(copy->getRatingSteps(), 2);
    EXPECT_EQ(copy->lineValue(2), 1);

    TextList* plain = makeList(nullptr, 1, false);
    plain->copyLinesFrom(*source);
    EXPECT_EQ(linesOf(*plain), linesOf(*source));
    EXPECT_EQ(plain->lineValue(2), 1);
    plain->forget();
    copy->forget();
    source->forget();
    stars->forget();
}

// The lines' mutex is free whenever the list calls out: a listener that waits for a
// worker adding a line finishes, where a list holding the mutex would hang.
TEST_F(TextListInFrame, ListenersRunWithoutTheLinesLockSoAWorkerCanAddMeanwhile)
{
    TextList* list = add(makeList(&owner, 6, false));
    list->setEditable(true);
    list->setDragReorder(true);
    int stuck = 0;
    owner.onCall = [&](kit::Control*) {
        auto added = std::async(std::launch::async, [list] { list->addLine("from a worker"); });
        if (added.wait_for(std::chrono::seconds(3)) != std::future_status::ready) {
            ++stuck;
            // Returning is no way out here: the future from std::async waits in its destructor
            // until the task has ended, so a stuck worker would block the test for good.
            std::abort();  // a deadlock: end the run rather than hang it
        }
    };
    driver.click(50, rowY(*list, 1));                          // click
    driver.wheel(50, rowY(*list, 1), 1.0f);                     // wheel
    driver.mouseDown(50, rowY(*list, 1));
    std::this_thread::sleep_for(std::chrono::milliseconds(TextList::kDragDelayMs + 15));
    driver.mouseMoved(50, rowY(*list, 2));
    driver.mouseUp(50, rowY(*list, 2));                        // move report
    driver.click(50, rowY(*list, 2), kit::kLButton | kit::kShift);
    driver.key(0, kit::kKeyReturn);                             // rename commit
    EXPECT_EQ(stuck, 0);
    // The reports are the first click, the wheel turn, the press that starts the drag, the move at
    // its release, and the rename commit. The shift click that opens the field reports nothing.
    // Each report added one line, hence 6 + 5 = 11 below.
    EXPECT_EQ(owner.calls.size(), 5u);
    EXPECT_EQ(list->lineCount(), 11);
}

TEST(TextList, AWorkerAddingLinesWhileTheEditorDrawsMarksTheListAndNeverBlocksLong)
{
    kittest::KitScope scope;
    TextList* list = makeList(nullptr, 0, false, 280);
    kit::DrawContext context(220, 320);
    list->draw(&context);
    EXPECT_FALSE(list->isDirty());
    // The worker sets this after its last line and the drawing loop reads it without a lock, so it
    // has to be atomic.
    std::atomic<bool> done{false};
    std::thread worker([&] {
        for (int i = 0; i < 20000; ++i)
            list->addLine(("Worker line " + std::to_string(i)).c_str());
        done = true;
    });
    int draws = 0;
    // At least 50 draws are made even if the worker finishes early.
    while (!done.load() || draws < 50) {
        list->draw(&context);
        ++draws;
    }
    worker.join();
    EXPECT_TRUE(list->isDirty());  // the last lines came after the last draw
    EXPECT_EQ(list->lineCount(), 20000);
    list->draw(&context);
    EXPECT_FALSE(list->isDirty());
    // Only the rows that fit, 280 / 14 = 20, are drawn out of the 20,000 lines.
    EXPECT_EQ(list->linesDrawnLastTime(), 20);
    list->forget();
}

std::string utf8Of(const std::string& latin1)
{
    std::string utf8;
    // The bytes must be unsigned: as a signed char an accent would be negative and pass for a
    // plain letter. Each ISO-8859-1 byte is its own code point, so 0xE9 is split into its top two
    // bits, giving 0xC3, and its low six, giving 0xA9.
    for (unsigned char c : latin1) {
        if (c < 0x80) {
            utf8 += char(c);
        } else {
            utf8 += char(0xC0 | (c >> 6));
            utf8 += char(0x80 | (c & 0x3F));
        }
    }
    return utf8;
}

// The list's rows drawn by the test itself: each line's ISO-8859-1 text turned into
// UTF-8 by hand, in the list's colour and face, vertically centred in the row's text
// box (two pixels below the row's top to four below its bottom), clipped to it. A line
// wider than the box is shortened in its middle: its first characters, two dots and
// its last four, removing one character after another until it fits.
void drawRowsOurselves(cairo_t* cr, const std::vector<std::string>& lines, int top, int rows, double left,
                       double listTop, double right, int indent, const kit::Color& colour)
{
    kit::FontDesc face("ArialMT", 12);
    for (int row = 0; row < rows && top + row < int(lines.size()); ++row) {
        const double rowTop = std::trunc(listTop + row * kLineHeight);
        const double rowBottom = std::trunc(listTop + (row + 1) * kLineHeight);
        // For a list at 0, 0 that is 300 wide with indent 4, row 0 gets a box from y 2 to 18 and
        // from x 4 to 297. Each box reaches into the row below, so neighbouring boxes overlap.
        const double boxTop = rowTop + 2, boxBottom = rowBottom + 4, boxLeft = left + indent, boxRight = right - 3;
        // A cairo clip can only shrink. Without the matching restore, each row would be clipped to
        // the overlap with the rows before it and soon nothing would be drawn.
        cairo_save(cr);
        cairo_select_font_face(cr, face.faceFamily().c_str(), CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
        cairo_set_font_size(cr, 12);
        auto width = [cr](const std::string& utf8) {
            cairo_text_extents_t te;
            cairo_text_extents(cr, utf8.c_str(), &te);
            return int(std::trunc(te.x_advance));
        };
        const std::string& line = lines[std::size_t(top + row)];
        std::string utf8 = utf8Of(line);
        const int n = int(line.size());
        const int room = int(boxRight - boxLeft);
        if (n >= 10 && width(utf8) > room) {
            // Each round keeps n - k characters, the two dots included: with 40 characters, k = 1
            // leaves the first 33, the dots and the last 4. At k = n - 9 three leading characters
            // remain, the shortest form. The cut is made in the one-byte text before conversion,
            // so an accent's two UTF-8 bytes are never separated.
            for (int k = 1; k <= n - 9; ++k) {
                utf8 = utf8Of(line.substr(0, std::size_t(n - 6 - k)) + ".." + line.substr(std::size_t(n - 4)));
                if (width(utf8) <= room)
                    break;
            }
        }
        cairo_rectangle(cr, boxLeft, boxTop, boxRight - boxLeft, boxBottom - boxTop);
        cairo_clip(cr);
        cairo_font_extents_t fe;
        cairo_font_extents(cr, &fe);
        // Cairo places text by its baseline. With, say, an ascent of 11 and a descent of 3 in a
        // box 16 high, the baseline lies (16 + 11 - 3) / 2 = 12 below the top, leaving 1 free
        // above and below.
        cairo_move_to(cr, boxLeft, boxTop + (boxBottom - boxTop + fe.ascent - fe.descent) / 2);
        cairo_set_source_rgba(cr, colour.red / 255.0, colour.green / 255.0, colour.blue / 255.0,
                              colour.alpha / 255.0);
        cairo_show_text(cr, utf8.c_str());
        cairo_restore(cr);
    }
}

std::string runPython(const std::string& script, const std::string& path)
{
    const std::string scriptPath = path + ".py";
    // The stream is a temporary, closed at the end of this statement, so the script is completely
    // on disk before the command below starts.
    std::ofstream(scriptPath) << script;
    const std::string command = "/usr/bin/python3 " + scriptPath + " " + path;
    // An empty string stands for a failed command; the caller asserts on it before it opens the
    // file.
    return std::system(command.c_str()) == 0 ? path : std::string();
}

TEST(TextList, TenThousandNamesFromAFileDrawRowForRowAsOurOwnCairoDrawing)
{
    kittest::KitScope scope;
    const char* tmp = std::getenv("TMPDIR");
    // The process number keeps test runs that share a temporary directory from writing to each
    // other's files.
    const std::string path = std::string(tmp && *tmp ? tmp : "/tmp") + "/textlist_names_" +
                             std::to_string(::getpid()) + ".txt";
    // Names of plain letters and ISO-8859-1 accents, one in every 500 of 2,000 characters.
    const std::string script = R"(
import random, sys
random.seed(136)
accents = [c for c in range(0xC0, 0x100) if c not in (0xD7, 0xF7)]
out = bytearray()
for i in range(10000):
    length = 2000 if i % 500 == 0 else random.randint(1, 40)
    name = bytearray()
    for k in range(length):
        r = random.random()
        if r < 0.2:
            name.append(random.choice(accents))
        elif r < 0.3:
            name.append(0x20)
        else:
            name.append(random.choice(b'abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-'))
    out += bytes(name) + b'\n'
open(sys.argv[1], 'wb').write(out)
)";
    ASSERT_FALSE(runPython(script, path).empty());
    std::ifstream in(path, std::ios::binary);
    std::vector<std::string> names;
    for (std::string line; std::getline(in, line);)
        names.push_back(line);
    ASSERT_EQ(names.size(), 10000u);
    std::remove(path.c_str());
    std::remove((path + ".py").c_str());

    TextList* list = new TextList(0, 0, nullptr, 1, nullptr, 300, 280, 0, 0, 0, false, 0,
                                  listFont(), kLineHeight, false, 4);
    for (const auto& n : names)
        list->addLine(n.c_str());
    ASSERT_EQ(list->lineCount(), 10000);
    SimpleString text("", SimpleString::zeroed);
    for (int i : {0, 1, 500, 4321, 9500, 9999}) {
        list->getLineText(i, text);
        EXPECT_EQ(std::string(text.text()), names[std::size_t(i)]) << i;
    }

    // The first two pages each contain a line of 2,000 characters, number 0 and number 500, so the
    // shortening with dots is compared too. 9980 is the last full page, as 9980 + 20 = 10000.
    for (int top : {0, 495, 9980}) {
        SCOPED_TRACE(top);
        list->setTopLine(top);
        kit::DrawContext drawn(300, 300);
        list->draw(&drawn);
        EXPECT_EQ(list->linesDrawnLastTime(), 20);
        kit::DrawContext expected(300, 300);
        drawRowsOurselves(expected.cairo(), names, top, list->getVisibleRows(), 0, 0, 300, 4, list->getTextColor());
        // Cairo may hold back drawing, so the surface is flushed before its pixels are read
        // directly.
        cairo_surface_flush(expected.surface());
        std::string difference;
        EXPECT_TRUE(tktest::sameImage(drawn, expected, &difference)) << difference;
        // Two blank pictures would also be equal, so the page must contain a real amount of ink.
        EXPECT_GT(tktest::inkCount(drawn), 1000);
    }
    list->forget();
}

TEST(TextList, DrawsThePainterFirstThenOnlyTheVisibleRowsWithTheCurrentLineHighlighted)
{
    kittest::KitScope scope;
    struct Painter : TextListBackgroundPainter {
        void paint(kit::DrawContext* context, const Rect& rect, std::int32_t offset) override
        {
            rects.push_back(rect);
            offsets.push_back(offset);
            // The solid blue covers the whole view. A pixel still blue was left alone by the list,
            // and a highlight seen on top of it proves that the painter ran first.
            context->setFillColor(kit::Color(0, 0, 255, 255));
            context->drawRect(rect, kit::DrawStyle::Filled);
        }
        std::vector<Rect> rects;
        std::vector<std::int32_t> offsets;
    } painter;
    TextList* list = makeList(nullptr, 50, false);
    list->setBackgroundPainter(&painter);
    list->setTopLine(7);
    list->select(9, true);
    kit::DrawContext context(260, 200);
    list->draw(&context);
    EXPECT_EQ(list->linesDrawnLastTime(), 10);
    ASSERT_EQ(painter.offsets.size(), 1u);
    // The painter is told how far the list is scrolled in pixels, 7 lines of 14 = 98, so that a
    // background can move along with the lines.
    EXPECT_EQ(painter.offsets[0], 7 * 14);
    EXPECT_EQ(painter.rects[0], Rect(10, 20, 210, 160));
    // Line 9 is row 2: its highlight (filled in the selection colour) covers the row
    // from 3 pixels below its top; the painter's blue shows beside it.
    const kit::Color selection = list->getSelectionColor();
    // x 200 lies well to the right of the short text, so the pixel shows the bare highlight. Its y
    // is 20 + 28 + 5 = 53, just inside a highlight that starts at 51.
    EXPECT_EQ(context.pixelAt(200, 20 + 2 * 14 + 5), selection);
    EXPECT_EQ(context.pixelAt(200, 20 + 1 * 14 + 5), kit::Color(0, 0, 255, 255));
    EXPECT_EQ(context.pixelAt(208, 20 + 2 * 14 + 5), kit::Color(0, 0, 255, 255));  // 3 short of the right edge
    EXPECT_FALSE(list->isDirty());

    // Lines added afterwards (from any thread) mark the list for drawing.
    list->addLine("one more");
    EXPECT_TRUE(list->isDirty());
    list->draw(&context);
    EXPECT_FALSE(list->isDirty());

    // Opaque without a background picture: the view is filled white first.
    list->setBackgroundPainter(nullptr);
    list->setTransparency(false);
    kit::DrawContext opaque(260, 200);
    list->draw(&opaque);
    EXPECT_EQ(opaque.pixelAt(200, 20 + 5 * 14 + 5), kit::kWhite);
    EXPECT_EQ(opaque.pixelAt(5, 30).alpha, 0);  // outside the list
    list->forget();
}

} // namespace textlisttest
