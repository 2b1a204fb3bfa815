// The editor frame: rounded window-to-frame positions, right clicks offered to the
// editor first, keys offered to every view in order, and the depth-first view search.
#include "EditorFrame.h"
#include "KitTestSupport.h"
#include "ToolkitTestSupport.h"

#include "Container.h"
#include "FrameDriver.h"

#include <gtest/gtest.h>

using kit::Point;
using kit::Rect;
using kittest::KitScope;
using kittest::RecordingView;

namespace {

struct HookLog : RightClickHook {
    bool offerRightClick(EditorFrame* frame, const Point& where, std::int32_t buttons) override
    {
        seen.push_back(where);
        lastButtons = buttons;
        lastFrame = frame;
        return consume;
    }
    std::vector<Point> seen;
    std::int32_t lastButtons = 0;
    EditorFrame* lastFrame = nullptr;
    bool consume = true;
};

TEST(EditorFrame, WindowPositionsAreRoundedToTheNearestFramePoint)
{
    KitScope scope(1.5f);
    EditorFrame frame(Rect(0, 0, 300, 200), nullptr, nullptr);
    auto* pixel = new RecordingView(Rect(101, 51, 102, 52));
    auto* left = new RecordingView(Rect(100, 50, 101, 51));
    frame.addView(pixel);
    frame.addView(left);
    kit::FrameDriver driver(&frame);
    // 151 / 1.5 = 100.67 and 76 / 1.5 = 50.67: the nearest point is (101, 51).
    EXPECT_EQ(driver.click(151, 76), kit::kMouseHandled);
    ASSERT_EQ(pixel->events.size(), 2u);
    EXPECT_EQ(pixel->events[0], "down 101,51 2");
    EXPECT_TRUE(left->events.empty());
    // Halves go up: 150.75 / 1.5 = 100.5 becomes 101; 150.74 stays at 100.
    EXPECT_EQ(frame.windowToFrame(Point(150.75, 75.75)), Point(101, 51));
    EXPECT_EQ(frame.windowToFrame(Point(150.74, 75.74)), Point(100, 50));
    EXPECT_EQ(frame.frameToWindow(Point(101, 51)), Point(151.5, 76.5));
    // Moves, ups and the wheel go through the same conversion.
    driver.wheel(151, 76, 1.0f);
    EXPECT_EQ(pixel->events.back(), "wheel 101,51 1 0");
}

TEST(EditorFrame, RightClicksGoToTheHookFirst)
{
    KitScope scope(2.0f);
    EditorFrame frame(Rect(0, 0, 100, 100), nullptr, nullptr);
    auto* view = new RecordingView(Rect(10, 10, 50, 50));
    frame.addView(view);
    HookLog hook;
    frame.setRightClickHook(&hook);
    kit::FrameDriver driver(&frame);
    EXPECT_EQ(driver.mouseDown(40, 40, kit::kRButton), kit::kMouseHandled);
    EXPECT_TRUE(view->events.empty());
    ASSERT_EQ(hook.seen.size(), 1u);
    EXPECT_EQ(hook.seen[0], Point(20, 20));
    EXPECT_EQ(hook.lastFrame, &frame);
    EXPECT_EQ(frame.lastRightClick(), Point(20, 20));
    // A control-click carries the right-button bit and goes the same way.
    driver.mouseDown(40, 40, kit::kRButton | kit::kControl);
    EXPECT_EQ(hook.seen.size(), 2u);
    EXPECT_TRUE(view->events.empty());
    // A left click is not offered; a right click the hook leaves reaches the view.
    driver.click(40, 40, kit::kLButton);
    EXPECT_EQ(hook.seen.size(), 2u);
    EXPECT_EQ(frame.lastRightClickButtons(), 0);
    hook.consume = false;
    driver.mouseDown(40, 40, kit::kRButton);
    EXPECT_EQ(hook.seen.size(), 3u);
    EXPECT_EQ(view->events.back(), "down 20,20 8");
    // Without a hook the views get the right click.
    frame.setRightClickHook(nullptr);
    driver.mouseDown(40, 40, kit::kRButton);
    EXPECT_EQ(view->events.back(), "down 20,20 8");
}

TEST(EditorFrame, KeysAreOfferedToEveryViewInOrderUntilOneTakesThem)
{
    KitScope scope;
    EditorFrame frame(Rect(0, 0, 100, 100), nullptr, nullptr);
    auto* first = new RecordingView(Rect(0, 0, 10, 10));
    auto* pane = new kit::Container(Rect(10, 10, 60, 60));
    auto* second = new RecordingView(Rect(0, 0, 10, 10));
    auto* third = new RecordingView(Rect(20, 0, 30, 10));
    pane->addView(second);
    frame.addView(first);
    frame.addView(pane);
    frame.addView(third);
    second->keyAnswer = 1;
    kit::FrameDriver driver(&frame);
    EXPECT_EQ(driver.key('a'), 1);
    EXPECT_EQ(first->events, std::vector<std::string>{"key 97 0"});
    EXPECT_EQ(second->events, std::vector<std::string>{"key 97 0"});
    EXPECT_TRUE(third->events.empty());
    // The focus view gets no first turn.
    frame.setFocusView(third);
    third->keyAnswer = 1;
    driver.key('b');
    EXPECT_TRUE(third->events.empty());
    second->keyAnswer = kit::kKeyNotHandled;
    EXPECT_EQ(driver.key('c'), 1);
    EXPECT_EQ(third->events, std::vector<std::string>{"key 99 0"});
    first->keyAnswer = 1;
    EXPECT_EQ(driver.key('d'), 1);
    EXPECT_EQ(second->events.size(), 3u);
}

TEST(EditorFrame, FindViewAtSearchesDepthFirstWhereClicksReachTheViewsAndTakesTheFirstMatch)
{
    EditorFrame frame(Rect(0, 0, 200, 200), nullptr, nullptr);
    auto* outer = new kit::Container(Rect(0, 0, 200, 200));
    auto* inner = new kit::Container(Rect(100, 100, 200, 200));
    auto* deep = new kit::View(Rect(10, 10, 30, 30));
    auto* off = new kit::View(Rect(10, 10, 30, 30));
    off->setMouseEnabled(false);
    auto* later = new kit::View(Rect(0, 0, 50, 50));
    inner->addView(off);
    inner->addView(deep);
    outer->addView(inner);
    frame.addView(outer);
    frame.addView(later);
    // The nested view is found where a click reaches it, inside its container's
    // corner (110, 110), before the later top view; its own numbers find the later one.
    EXPECT_EQ(EditorFrame::findViewAt(&frame, Point(115, 115), kit::kLButton), deep);
    EXPECT_EQ(EditorFrame::findViewAt(&frame, Point(15, 15), kit::kLButton), later);
    EXPECT_EQ(EditorFrame::findViewAt(&frame, Point(40, 40), kit::kLButton), later);
    EXPECT_EQ(EditorFrame::findViewAt(&frame, Point(150, 150), kit::kLButton), nullptr);
    // A hidden view, or one inside a hidden container, takes no click.
    deep->setVisible(false);
    EXPECT_EQ(EditorFrame::findViewAt(&frame, Point(115, 115), kit::kLButton), nullptr);
    deep->setVisible(true);
    inner->setVisible(false);
    EXPECT_EQ(EditorFrame::findViewAt(&frame, Point(115, 115), kit::kLButton), nullptr);
    inner->setVisible(true);
    later->setVisible(false);
    EXPECT_EQ(EditorFrame::findViewAt(&frame, Point(15, 15), kit::kLButton), nullptr);
    later->setVisible(true);
    EXPECT_EQ(EditorFrame::findViewAt(nullptr, Point(1, 1), 0), nullptr);
    // Containers themselves are never the answer.
    auto* empty = new kit::Container(Rect(0, 0, 200, 200));
    frame.addViewFirst(empty);
    EXPECT_EQ(EditorFrame::findViewAt(&frame, Point(150, 150), kit::kLButton), nullptr);
}

TEST(EditorFrame, AViewDeletedWhileCapturedIsReleasedFromTheCapture)
{
    KitScope scope;
    EditorFrame frame(Rect(0, 0, 100, 100), nullptr, nullptr);
    auto* pane = new kit::Container(Rect(0, 0, 100, 100));
    auto* view = new RecordingView(Rect(10, 10, 50, 50));
    auto* other = new RecordingView(Rect(60, 60, 90, 90));
    pane->addView(view);
    pane->addView(other);
    frame.addView(pane);
    kit::FrameDriver driver(&frame);
    driver.mouseDown(20, 20);
    ASSERT_EQ(pane->getMouseDownView(), view);
    pane->removeView(view, true);  // deleted while the mouse is down on it
    EXPECT_EQ(pane->getMouseDownView(), nullptr);
    EXPECT_EQ(driver.mouseMoved(70, 70), kit::kMouseHandled);  // reaches the view under the mouse
    EXPECT_EQ(driver.mouseUp(20, 20), kit::kMouseNotHandled);
    EXPECT_EQ(other->events, std::vector<std::string>{"moved 70,70 2"});
}

} // namespace
