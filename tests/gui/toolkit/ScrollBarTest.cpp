// The scroll bar: range clamps, thumb geometry, paging clicks, thumb drags, the wheel,
// the begin and end of a drag told to the frame, the thumb drawn from its skin, the
// alternative and custom thumbs.
#include "KitTestSupport.h"
#include "ScrollBar.h"
#include "ToolkitTestSupport.h"

#include "Bitmap.h"
#include "BitmapCache.h"
#include "DrawContext.h"
#include "GOPane.h"
#include "Frame.h"
#include "FrameDriver.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace scrollbartest {

using kit::Point;
using kit::Rect;

// Every test of the bar starts with the built thumb pictures in the cache's folder.
class ScrollBarTest : public ::testing::Test {
protected:
    void SetUp() override { tktest::provideThumbPictures(); }
    kittest::KitScope scope;
};

struct Range {
    float total, visible, position;
};

Range rangeOf(const ScrollBar& bar)
{
    Range r;
    bar.getRange(r.total, r.visible, r.position);
    return r;
}

// A vertical bar at (20, 10) whose track is 200 long (made with length 204).
ScrollBar* makeBar(kit::ControlListener* listener, std::int32_t overlap = 0, bool vertical = true)
{
    return new ScrollBar(20, 10, 204, listener, vertical, overlap);
}

class Gestures : public kit::EditGestureListener {
public:
    void beginEdit(std::int32_t tag) override { events.push_back("begin " + std::to_string(tag)); }
    void endEdit(std::int32_t tag) override { events.push_back("end " + std::to_string(tag)); }
    std::vector<std::string> events;
};

class ScrollBarInFrame : public ScrollBarTest {
protected:
    ScrollBarInFrame() : frame(new kit::Frame(Rect(0, 0, 300, 300), nullptr, nullptr)), driver(frame)
    {
        frame->setEditListener(&gestures);
    }
    ~ScrollBarInFrame() override { frame->forget(); }
    ScrollBar* add(ScrollBar* bar)
    {
        frame->addView(bar);
        return bar;
    }

    tktest::RecordingListener listener;
    Gestures gestures;
    kit::Frame* frame;
    kit::FrameDriver driver;
};

TEST_F(ScrollBarTest, SetRangeClampsTheVisiblePartAndThePosition)
{
    tktest::RecordingListener listener;
    ScrollBar* bar = makeBar(&listener);
    struct Case {
        Range in, out;
    };
    const Case cases[] = {
        {{100, 30, 90}, {100, 30, 70}},
        {{100, 130, 5}, {100, 100, 0}},
        {{100, 30, -5}, {100, 30, 0}},
        {{100, -3, 50}, {100, 0, 50}},
        {{-10, 5, 2}, {-10, -10, 0}},
    };
    for (const Case& c : cases) {
        bar->setRange(c.in.total, c.in.visible, c.in.position);
        const Range r = rangeOf(*bar);
        EXPECT_FLOAT_EQ(r.total, c.out.total) << c.in.total << " " << c.in.visible << " " << c.in.position;
        EXPECT_FLOAT_EQ(r.visible, c.out.visible) << c.in.total << " " << c.in.visible << " " << c.in.position;
        EXPECT_FLOAT_EQ(r.position, c.out.position) << c.in.total << " " << c.in.visible << " " << c.in.position;
    }
    EXPECT_TRUE(listener.calls.empty());
    EXPECT_TRUE(bar->isDirty());
    bar->forget();
}

TEST_F(ScrollBarTest, ConstructionTakesItsThicknessFromTheMiddleThumbAndItsLengthLessFour)
{
    ScrollBar* vertical = makeBar(nullptr);
    Rect area;
    vertical->getMouseableArea(area);
    EXPECT_EQ(area, Rect(20, 10, 35, 210));
    EXPECT_EQ(vertical->getViewSize(), Rect(20, 10, 31, 210));
    EXPECT_EQ(vertical->getTag(), -1);
    EXPECT_EQ(ScrollBar::thickness(), 15);
    ScrollBar* horizontal = makeBar(nullptr, 0, false);
    horizontal->getMouseableArea(area);
    EXPECT_EQ(area, Rect(20, 10, 220, 25));
    EXPECT_EQ(horizontal->getViewSize(), Rect(20, 10, 220, 27));
    // A length of 4 takes the length of the default bar picture.
    ScrollBar* fallback = new ScrollBar(0, 0, 4, nullptr, true, 0);
    EXPECT_EQ(fallback->getViewSize().height(), BitmapCache::getBitmap(ScrollBar::kDefaultLengthId)->getHeight());
    EXPECT_TRUE(fallback->owns(fallback));
    EXPECT_FALSE(fallback->owns(vertical));
    EXPECT_FALSE(fallback->owns(nullptr));
    fallback->forget();
    horizontal->forget();
    vertical->forget();
}

TEST_F(ScrollBarTest, ThumbGeometry)
{
    ScrollBar* bar = makeBar(nullptr);
    struct Case {
        Range range;
        int length, offset;  // the thumb's start is the track's start + 1 + offset
    };
    const Case cases[] = {
        {{100, 10, 0}, 20, 0},
        {{100, 10, 45}, 20, 90},
        {{100, 10, 90}, 20, 180},
        {{1000, 1, 0}, 10, 0},  // the minimum length
        {{1000, 1, 999}, 10, 190},
        {{50, 50, 0}, 200, 0},  // everything visible: the thumb fills the track
        {{100, 30, 35}, 60, 70},
    };
    for (const Case& c : cases) {
        bar->setRange(c.range.total, c.range.visible, c.range.position);
        const ScrollBar::Thumb t = bar->thumbGeometry();
        SCOPED_TRACE(c.range.position);
        EXPECT_EQ(t.trackStart, 10);
        EXPECT_EQ(t.trackEnd, 210);
        EXPECT_EQ(t.length, c.length);
        EXPECT_EQ(t.start, 10 + 1 + c.offset);
        EXPECT_EQ(t.end, std::min(t.start + c.length, 209));
    }
    // Values too small to divide by are raised in the bar.
    bar->setRange(0, 0, 0);
    bar->thumbGeometry();
    const Range raised = rangeOf(*bar);
    EXPECT_FLOAT_EQ(raised.total, 0.01f);
    EXPECT_FLOAT_EQ(raised.visible, 0.01f);
    bar->forget();
}

TEST_F(ScrollBarInFrame, ClicksBesideTheThumbPageByTheVisiblePartLessTheOverlap)
{
    ScrollBar* bar = add(makeBar(&listener, 15));
    bar->setRange(100, 30, 50);  // thumb from 11 + 71 = 82, 60 long
    driver.click(25, 40);
    EXPECT_FLOAT_EQ(rangeOf(*bar).position, 35);
    driver.click(25, 200);
    EXPECT_FLOAT_EQ(rangeOf(*bar).position, 50);
    driver.click(25, 205);
    EXPECT_FLOAT_EQ(rangeOf(*bar).position, 65);
    // The thumb now reaches the track's end less one: only a click beyond that pages.
    driver.click(25, 209.5);
    EXPECT_FLOAT_EQ(rangeOf(*bar).position, 70);  // not past total - visible
    bar->setRange(100, 30, 10);
    driver.click(25, 12);
    EXPECT_FLOAT_EQ(rangeOf(*bar).position, 0);  // not below 0
    EXPECT_EQ(listener.count("changed"), 5);
    EXPECT_EQ(listener.calls.back().control, bar);
    // Other buttons are taken and ignored.
    EXPECT_EQ(driver.click(25, 200, kit::kRButton), kit::kMouseHandled);
    EXPECT_FLOAT_EQ(rangeOf(*bar).position, 0);
    EXPECT_EQ(listener.count("changed"), 5);
    EXPECT_TRUE(gestures.events.empty());  // paging is no edit gesture
}

TEST_F(ScrollBarInFrame, TheWheelPagesByTheWholeVisiblePart)
{
    ScrollBar* bar = add(makeBar(&listener, 15));
    bar->setRange(100, 30, 50);
    EXPECT_TRUE(driver.wheel(25, 100, 1.0f));
    EXPECT_FLOAT_EQ(rangeOf(*bar).position, 20);
    EXPECT_TRUE(driver.wheel(25, 100, 1.0f));
    EXPECT_FLOAT_EQ(rangeOf(*bar).position, 0);
    EXPECT_TRUE(driver.wheel(25, 100, -1.0f));
    EXPECT_TRUE(driver.wheel(25, 100, -1.0f));
    EXPECT_TRUE(driver.wheel(25, 100, -1.0f));
    EXPECT_FLOAT_EQ(rangeOf(*bar).position, 70);
    EXPECT_EQ(listener.count("changed"), 5);
    bar->setMouseEnabled(false);
    Point p(25, 100);
    EXPECT_FALSE(bar->onWheel(p, 1.0f, 0));
    EXPECT_FLOAT_EQ(rangeOf(*bar).position, 70);
}

TEST_F(ScrollBarInFrame, ThumbDragsMoveByTheirShareOfTheTravelAndTellTheFrame)
{
    ScrollBar* bar = add(makeBar(&listener));
    bar->setRange(100, 10, 0);  // a 20-pixel thumb from 11 to 31; range 90 over 180 pixels
    driver.mouseDown(25, 20);
    EXPECT_EQ(gestures.events, std::vector<std::string>({"begin -1"}));
    EXPECT_EQ(listener.count("changed"), 0);
    // The first move counts even where the drag began.
    driver.mouseMoved(25, 20);
    EXPECT_EQ(listener.count("changed"), 1);
    EXPECT_FLOAT_EQ(rangeOf(*bar).position, 0);
    driver.mouseMoved(25, 20);  // the same place again tells nothing
    EXPECT_EQ(listener.count("changed"), 1);
    driver.mouseMoved(25, 38);
    EXPECT_FLOAT_EQ(rangeOf(*bar).position, 9);
    driver.mouseMoved(25, 290);
    EXPECT_FLOAT_EQ(rangeOf(*bar).position, 90);
    driver.mouseMoved(25, -100);
    EXPECT_FLOAT_EQ(rangeOf(*bar).position, 0);
    driver.mouseUp(25, -100);
    EXPECT_EQ(gestures.events, std::vector<std::string>({"begin -1", "end -1"}));
    EXPECT_EQ(listener.count("changed"), 4);
}

TEST_F(ScrollBarInFrame, AHeldPagingClickThatMovesDoesNotJumpToAnOldDrag)
{
    ScrollBar* bar = add(makeBar(&listener, 0));
    bar->setRange(100, 10, 50);  // the thumb from 101 to 121
    driver.mouseDown(25, 111);  // a drag...
    driver.mouseMoved(25, 129);
    driver.mouseUp(25, 129);
    EXPECT_FLOAT_EQ(rangeOf(*bar).position, 59);
    driver.mouseDown(25, 15);  // ...then a page up held and moved
    EXPECT_FLOAT_EQ(rangeOf(*bar).position, 49);
    driver.mouseMoved(25, 40);
    driver.mouseMoved(25, 60);
    driver.mouseUp(25, 60);
    EXPECT_FLOAT_EQ(rangeOf(*bar).position, 49);
}

TEST_F(ScrollBarInFrame, AHorizontalBarWorksAlongItsWidth)
{
    ScrollBar* bar = add(makeBar(&listener, 5, false));
    bar->setRange(200, 20, 0);  // thumb 20 from 21 to 41 along x
    driver.click(150, 15);
    EXPECT_FLOAT_EQ(rangeOf(*bar).position, 15);
    bar->setRange(200, 20, 0);
    driver.mouseDown(30, 15);
    driver.mouseMoved(48, 15);
    driver.mouseUp(48, 15);
    EXPECT_FLOAT_EQ(rangeOf(*bar).position, 18 / 180.0f * 180);
}

// The rows of the surface (at x) that carry ink.
std::vector<int> inkedRows(const kit::DrawContext& c, int x, int height)
{
    std::vector<int> rows;
    for (int y = 0; y < height; ++y)
        if (c.pixelAt(x, y).alpha != 0)
            rows.push_back(y);
    return rows;
}

TEST_F(ScrollBarTest, DrawsOnlyItsThumbFromTheCapsAndTheMiddle)
{
    setScrollBarSkin(false);
    ScrollBar* bar = makeBar(nullptr);
    kit::Frame* frame = new kit::Frame(Rect(0, 0, 100, 260), nullptr, nullptr);
    frame->addView(bar);
    bar->setRange(100, 30, 35);  // thumb from 81 to 141
    kit::DrawContext context(100, 260);
    bar->draw(&context);
    // Each piece is its picture from the top left corner, not stretched: the start cap,
    // the middle picture's own height, and the end cap ending at the thumb's end.
    const int capHeight = int(BitmapCache::getBitmap(scrollBarSkin.verticalStart)->getHeight());
    const int middleHeight = int(BitmapCache::getBitmap(scrollBarSkin.verticalMiddle)->getHeight());
    ASSERT_LT(2 * capHeight + middleHeight, 60);
    std::vector<int> expectedRows;
    for (int y = 81; y < 81 + capHeight + middleHeight; ++y)
        expectedRows.push_back(y);
    for (int y = 141 - capHeight; y < 141; ++y)
        expectedRows.push_back(y);
    EXPECT_EQ(inkedRows(context, 25, 260), expectedRows);
    // One pixel inside the bar's narrowed width: columns 21 to 29.
    EXPECT_EQ(context.pixelAt(20, 100).alpha, 0);
    EXPECT_NE(context.pixelAt(21, 100).alpha, 0);
    EXPECT_NE(context.pixelAt(29, 100).alpha, 0);
    EXPECT_EQ(context.pixelAt(30, 100).alpha, 0);

    // The caps are the skin's start and end pictures: the start's top rows sit at the
    // thumb's start, the end's top rows at the thumb's end less the cap.
    kit::Bitmap* start = BitmapCache::getBitmap(scrollBarSkin.verticalStart);
    kit::Bitmap* end = BitmapCache::getBitmap(scrollBarSkin.verticalEnd);
    const int cap = int(start->getHeight());
    kit::DrawContext startAlone(20, 20), endAlone(20, 20);
    start->draw(startAlone, Rect(0, 0, 9, cap), Point(0, 0));
    end->draw(endAlone, Rect(0, 0, 9, cap), Point(0, 0));
    for (int y = 0; y < cap; ++y) {
        EXPECT_EQ(context.pixelAt(25, 81 + y), startAlone.pixelAt(4, y)) << y;
        EXPECT_EQ(context.pixelAt(25, 141 - cap + y), endAlone.pixelAt(4, y)) << y;
    }
    frame->forget();
}

TEST_F(ScrollBarTest, TheAlternativeSkinAndACustomThumb)
{
    setScrollBarSkin(true);
    EXPECT_EQ(scrollBarSkin.verticalMiddle, 6087);
    EXPECT_EQ(scrollBarSkin.horizontalStart, 6084);
    ScrollBar* wide = makeBar(nullptr);
    Rect area;
    wide->getMouseableArea(area);
    EXPECT_EQ(area.width(), BitmapCache::getBitmap(6087)->getWidth());
    setScrollBarSkin(false);
    EXPECT_EQ(scrollBarSkin.verticalMiddle, 2050);
    EXPECT_EQ(scrollBarSkin.verticalEnd, 2049);
    EXPECT_EQ(scrollBarSkin.horizontalMiddle, 2071);

    kit::Bitmap* red = tktest::makeStrip(15, 4, {kit::kRed}, false);
    kit::Bitmap* green = tktest::makeStrip(15, 30, {kit::Color(0, 255, 0, 255)}, false);
    kit::Bitmap* blue = tktest::makeStrip(15, 4, {kit::Color(0, 0, 255, 255)}, false);
    setCustomScrollThumb(red, green, blue);
    ScrollBar* bar = makeBar(nullptr);
    kit::Frame* frame = new kit::Frame(Rect(0, 0, 100, 260), nullptr, nullptr);
    frame->addView(bar);
    bar->setRange(100, 10, 0);  // thumb from 11 to 31
    bar->setCustomSkin(1);
    kit::DrawContext context(100, 260);
    bar->draw(&context);
    EXPECT_EQ(context.pixelAt(25, 11), kit::kRed);
    EXPECT_EQ(context.pixelAt(25, 14), kit::kRed);
    EXPECT_EQ(context.pixelAt(25, 15), kit::Color(0, 255, 0, 255));
    EXPECT_EQ(context.pixelAt(25, 26), kit::Color(0, 255, 0, 255));
    EXPECT_EQ(context.pixelAt(25, 27), kit::Color(0, 0, 255, 255));
    EXPECT_EQ(context.pixelAt(25, 30), kit::Color(0, 0, 255, 255));
    EXPECT_EQ(context.pixelAt(25, 31).alpha, 0);
    // Without the custom flag the skin's own thumb is drawn.
    bar->setCustomSkin(0);
    kit::DrawContext plain(100, 260);
    bar->draw(&plain);
    EXPECT_NE(plain.pixelAt(25, 12), kit::kRed);
    setCustomScrollThumb(nullptr, nullptr, nullptr);
    frame->forget();
    wide->forget();
    red->forget();
    green->forget();
    blue->forget();
}

TEST_F(ScrollBarTest, APaneTakesTheBarAsItsControlAndTheBarMovesWithItsMouseArea)
{
    GOPane* pane = new GOPane(nullptr, 3);
    ScrollBar* bar = makeBar(nullptr);
    bar->addTo(pane);
    EXPECT_TRUE(pane->isChild(bar));
    EXPECT_EQ(pane->controlCount(), 1);
    bar->removeFrom(pane);  // the bar has no parts of its own: it stays
    EXPECT_TRUE(pane->isChild(bar));
    bar->moveBy(5, -3);
    EXPECT_EQ(bar->getViewSize(), Rect(25, 7, 36, 207));
    Rect area;
    bar->getMouseableArea(area);
    EXPECT_EQ(area, Rect(25, 7, 40, 207));
    pane->forget();  // a pane lets its views go without releasing them
    bar->forget();
}

} // namespace scrollbartest
