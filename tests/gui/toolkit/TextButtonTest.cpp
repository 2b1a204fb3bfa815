// The draggable text button: move mode with axis locks, the nearest edge in resize mode,
// the constraint rectangle, a callback taking the gesture over, notify-on-click in and
// out of toggle mode, the wheel nudge with its companion pane, dropped files, and the
// icon button's picture.
#include "KitTestSupport.h"
#include "ToolkitTestSupport.h"
#include "TextButton.h"

#include "Bitmap.h"
#include "BitmapCache.h"
#include "DrawContext.h"
#include "Frame.h"
#include "FrameDriver.h"
#include "GOPane.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace textbuttontest {

using kit::Rect;

// Records each drag report and returns a preset answer. With 0 the button goes on with the gesture
// itself; with 1 at the press it stays where it is and reports nothing further.
class Callback : public TextButtonListener {
public:
    struct Call {
        std::int32_t phase;
        double x, y;
        kit::View* view;
    };
    std::int32_t textButtonDragged(std::int32_t phase, TextButton*, std::int32_t, double x, double y, double, double,
                                   kit::View* view, std::int32_t, std::int32_t, std::int32_t) override
    {
        calls.push_back({phase, x, y, view});
        return answer;
    }
    std::int32_t answer = 0;
    std::vector<Call> calls;
};

// Keeps the value as it was when the listener was called, so a later change of the control can't
// alter what a test compares.
class Values : public kit::ControlListener {
public:
    void valueChanged(kit::DrawContext*, kit::Control* control) override { seen.push_back(control->getValue()); }
    std::vector<float> seen;
};

class Files : public FileDropReceiver {
public:
    void receivePath(const SimpleString& path) override { paths.push_back(path.text()); }
    std::vector<std::string> paths;
};

// A frame holding one pane (at the origin) that holds the button under test.
class TextButtonTest : public ::testing::Test {
protected:
    // The driver is built from the frame, so the frame member has to stay declared before it:
    // members are initialised in the order of their declaration, not of this list.
    TextButtonTest() : frame(new kit::Frame(Rect(0, 0, 400, 400), nullptr, nullptr)), driver(frame)
    {
        pane = new GOPane(nullptr, 1);
        frame->addView(pane);
    }
    ~TextButtonTest() override
    {
        // The pane is still used by the next two lines, so it is taken out of the frame with false
        // and its reference is dropped by hand, after the views it owns are gone.
        frame->removeAll(false);
        pane->deleteOwnedViews();
        pane->forget();
        frame->forget();
    }
    // A button at (100, 100), 80 by 30.
    TextButton* make(std::int32_t mode, std::int32_t lock, const Rect* constraint = nullptr,
                     TextButtonListener* callback = nullptr, bool notify = false, GOPane* companion = nullptr)
    {
        // All buttons of a test share the same value listener and file receiver, and lie at the
        // same place. A test that makes a second button either takes the first one off the pane or
        // relies on the last one added getting the press.
        auto* b = new TextButton(companion, 100, 100, 80, 30, &values, callback, 7, notify, lock, constraint, mode, 0,
                                 nullptr, false, kit::kWhite, kit::kBlack, kit::kWhite, kit::kBlack, kit::kBlack,
                                 kit::kWhite, &files);
        pane->addControl(b);
        return b;
    }

    // Declared first, so it is set up before the frame and still exists while the destructor body
    // takes the frame and the pane apart.
    kittest::KitScope scope;
    kit::Frame* frame;
    kit::FrameDriver driver;
    GOPane* pane;
    Values values;
    Files files;
};

TEST_F(TextButtonTest, MoveModeFollowsTheAxesTheLockAllows)
{
    struct Case {
        std::int32_t lock;
        Rect after;
    };
    // The drag goes 15 right and 8 down. Lock 2 holds the vertical axis (top stays 100, left
    // becomes 115), lock 4 the horizontal one (left stays 100, top becomes 108), and 6 is both
    // bits together, so nothing moves.
    const std::vector<Case> cases{
        {0, Rect(115, 108, 195, 138)},
        {2, Rect(115, 100, 195, 130)},
        {4, Rect(100, 108, 180, 138)},
        {6, Rect(100, 100, 180, 130)},
    };
    for (const Case& c : cases) {
        TextButton* b = make(TextButton::kMove, c.lock);
        driver.drag(120, 110, 135, 118, 3);
        const Rect& r = b->getViewSize();
        EXPECT_EQ(r.left, c.after.left) << c.lock;
        EXPECT_EQ(r.right, c.after.right) << c.lock;
        EXPECT_EQ(r.top, c.after.top) << c.lock;
        EXPECT_EQ(r.bottom, c.after.bottom) << c.lock;
        // The area that takes the mouse has to travel with the picture, or the next press on the
        // moved button would miss it.
        EXPECT_EQ(b->getMouseableArea().left, r.left);
        EXPECT_EQ(b->getGhost(), nullptr);
        // Taken off before the next case, which puts its own button at (100, 100) and presses
        // there again.
        pane->removeOwnedView(b, true);
        b->forget();
    }
}

TEST_F(TextButtonTest, ResizeModePicksTheNearestEdgeAndItFollowsTheMouse)
{
    TextButton* b = make(TextButton::kResize, 0);
    // 3 pixels inside the right edge, 10 inside the top and the bottom (30 high: y 110).
    driver.mouseDown(177, 110);
    EXPECT_EQ(b->getResizeEdge(), TextButton::kRightEdge);
    // The edge jumps under the mouse at the press and then follows it exactly.
    EXPECT_EQ(b->getViewSize().right, 177);
    driver.mouseMoved(187, 110);
    driver.mouseMoved(197, 111);
    driver.mouseUp(197, 111);
    EXPECT_EQ(b->getViewSize().left, 100);
    // The press set the right edge from 180 to 177, which leaves a width of 77; the moves from 177
    // to 197 add 20. The one pixel of vertical movement has no effect while a side edge is held.
    EXPECT_EQ(b->getViewSize().width(), 77 + 20);
    EXPECT_EQ(b->getViewSize().height(), 30);

    struct Case {
        double x, y;
        // In resize mode the lock bits name the edges that may be picked, and 0 leaves all four
        // free.
        std::int32_t lock;
        std::int32_t edge;
    };
    // With all edges free, (102, 112) is 2 from the left and 12 from the top, so left wins. With
    // bottom and right alone allowed, the same point is 18 from the bottom and 78 from the right,
    // so bottom wins. At (178, 102) the top is as near as the right, 2 each, but it is not
    // allowed.
    const std::vector<Case> cases{
        {102, 112, 0, TextButton::kLeftEdge},
        {150, 102, 0, TextButton::kTopEdge},
        {150, 128, 0, TextButton::kBottomEdge},
        // Only the bottom and the right are allowed: the nearer of those wins.
        {102, 112, 0x10 | 0x40, TextButton::kBottomEdge},
        {178, 102, 0x10 | 0x40, TextButton::kRightEdge},
    };
    for (const Case& c : cases) {
        // The button resized above is still on the pane beneath these; the one added last gets the
        // press.
        TextButton* t = make(TextButton::kResize, c.lock);
        driver.mouseDown(c.x, c.y);
        EXPECT_EQ(t->getResizeEdge(), c.edge) << c.x << "," << c.y;
        driver.mouseUp(c.x, c.y);
        pane->removeOwnedView(t, true);
        t->forget();
    }
}

TEST_F(TextButtonTest, ADragLeavingTheConstraintSidewaysStillFollowsVertically)
{
    // The button is 80 wide, so its left edge may lie between 90 and 110 here. Each axis is tested
    // on its own: a step refused sideways still counts downwards.
    const Rect constraint(90, 50, 190, 300);
    TextButton* b = make(TextButton::kMove, 0, &constraint);
    driver.mouseDown(120, 110);
    driver.mouseMoved(140, 130); // right edge would be 200: outside
    EXPECT_EQ(b->getViewSize().left, 100);
    EXPECT_EQ(b->getViewSize().top, 120);
    // Steps count from the last mouse position, not from the press. Sideways this one is 125 - 140
    // = -15, which would put the left edge at 85, below 90, and is refused. Downwards it is +10,
    // from 120 to 130.
    driver.mouseMoved(125, 140); // inside again
    // Back inside on the right, but the left edge would now leave on the left.
    EXPECT_EQ(b->getViewSize().left, 100);
    driver.mouseUp(125, 140);
    EXPECT_EQ(b->getViewSize().top, 130);
}

TEST_F(TextButtonTest, ACallbackTakingOverAtPressKeepsTheButtonAndHearsNoMore)
{
    Callback callback;
    callback.answer = 1;
    TextButton* b = make(TextButton::kMove, 0, nullptr, &callback, true);
    // Out of toggle mode the press sets 1 and the release sets 0, so a value still at 1 afterwards
    // shows that the release was not handled.
    b->toggleMode = false;
    driver.mouseDown(120, 110);
    driver.mouseMoved(150, 150);
    driver.mouseUp(150, 150);
    EXPECT_EQ(b->getViewSize().left, 100);
    EXPECT_EQ(b->getViewSize().top, 100);
    // Stops the test here if the count is wrong, since the next line reads the first element.
    // Neither the moves nor the release may add a call.
    ASSERT_EQ(callback.calls.size(), 1u);
    EXPECT_EQ(callback.calls[0].phase, 0);
    // The release handling of notify-on-click is skipped: the value stays 1.
    EXPECT_FLOAT_EQ(b->getValue(), 1);

    Callback following;
    // Made on top of the first button, which has not moved. This listener answers 0, so the button
    // follows the mouse by 10 to the right while press, move and release are all reported, the
    // last with phase 1.
    TextButton* c = make(TextButton::kMove, 0, nullptr, &following);
    driver.mouseDown(120, 110);
    driver.mouseMoved(130, 115);
    driver.mouseUp(130, 115);
    ASSERT_GE(following.calls.size(), 3u);
    EXPECT_EQ(following.calls.back().phase, 1);
    EXPECT_EQ(c->getViewSize().left, 110);
}

TEST_F(TextButtonTest, NotifyOnClickInAndOutOfToggleMode)
{
    TextButton* toggling = make(TextButton::kCallbackOnly, 0, nullptr, nullptr, true);
    // Starts from 1 so that the press has something to switch off; in toggle mode the release then
    // leaves the value alone.
    toggling->setValue(1);
    driver.mouseDown(120, 110);
    EXPECT_FLOAT_EQ(toggling->getValue(), 0);
    driver.mouseUp(120, 110);
    EXPECT_FLOAT_EQ(toggling->getValue(), 0);
    pane->removeOwnedView(toggling, true);
    toggling->forget();

    TextButton* momentary = make(TextButton::kCallbackOnly, 0, nullptr, nullptr, true);
    momentary->toggleMode = false;
    // The first button reported to this same listener, so its entries have to go before the
    // momentary one is counted.
    values.seen.clear();
    driver.mouseDown(120, 110);
    EXPECT_FLOAT_EQ(momentary->getValue(), 1);
    driver.mouseUp(120, 110);
    EXPECT_FLOAT_EQ(momentary->getValue(), 0);
    // The press is reported with 1; the return to 0 at the release happens without a notification.
    EXPECT_EQ(values.seen, std::vector<float>{1.0f});
}

TEST_F(TextButtonTest, AWheelNudgeMovesTheButtonAndItsCompanionOnePixel)
{
    auto* companion = new GOPane(nullptr, 2);
    companion->setViewSize(Rect(10, 20, 60, 70), false);
    companion->setMouseableArea(Rect(10, 20, 60, 70));
    // Views keep their place in frame coordinates, not relative to their pane, so moving the
    // companion has to move its children as well: the marker goes from 40 to 39 along with it.
    auto* marker = new kit::View(Rect(30, 40, 50, 60));
    companion->addView(marker);
    pane->addSubPane(companion);
    TextButton* b = make(TextButton::kMove, 0, nullptr, nullptr, false, companion);
    // Off by default: a wheel turn changes nothing.
    driver.wheel(120, 110, 1);
    EXPECT_EQ(b->getViewSize().top, 100);
    b->setWheelNudge(true);
    driver.wheel(120, 110, 1);
    EXPECT_EQ(b->getViewSize().top, 99);
    EXPECT_EQ(companion->getViewSize().top, 19);
    EXPECT_EQ(marker->getViewSize().top, 39);
    // A positive turn goes up by one and a negative one down by one; the left edge stays at 100
    // both ways.
    driver.wheel(120, 110, -1);
    EXPECT_EQ(b->getViewSize().top, 100);
    EXPECT_EQ(b->getViewSize().left, 100);
    // The fixture clears up its own pane alone, so the companion is detached first, then loses its
    // views and at last its reference.
    pane->removeSubPane(companion, true);
    companion->deleteOwnedViews();
    companion->forget();
}

TEST_F(TextButtonTest, DroppedFilesReachTheReceiverInOrder)
{
    make(TextButton::kMove, 0);
    kit::DragItems items;
    items.push_back(kit::DragItem{kit::DragItem::File, "/tmp/a.mid"});
    items.push_back(kit::DragItem{kit::DragItem::File, "/tmp/b.mid"});
    EXPECT_TRUE(driver.drop(120, 110, items));
    EXPECT_EQ(files.paths, (std::vector<std::string>{"/tmp/a.mid", "/tmp/b.mid"}));
}

TEST_F(TextButtonTest, TheIconButtonIsAnEighteenPixelHandleDrawingItsPicture)
{
    // The built picture, put where this binary's cache looks.
    char name[32];
    std::snprintf(name, sizeof name, "/bmp%05d.png", IconButton::kBitmapId);
    {
        std::ifstream in(kittest::builtResources() + name, std::ios::binary);
        ASSERT_TRUE(in.good()) << name;
        // The stream is a temporary that is closed, and so flushed, at the end of this statement.
        // The picture is therefore complete on disk before the cache is asked for it.
        std::ofstream(tktest::cacheResources() + name, std::ios::binary) << in.rdbuf();
    }
    kit::Bitmap* picture = BitmapCache::getBitmap(IconButton::kBitmapId);
    ASSERT_TRUE(picture);
    ASSERT_EQ(picture->getWidth(), 18);

    auto* icon = new IconButton(30, 40, nullptr);
    pane->addControl(icon);
    EXPECT_EQ(icon->getViewSize().left, 30);
    EXPECT_EQ(icon->getViewSize().top, 40);
    EXPECT_EQ(icon->getViewSize().width(), 18);
    EXPECT_EQ(icon->getViewSize().height(), 18);

    kit::DrawContext drawn(80, 80);
    icon->draw(&drawn);
    kit::DrawContext reference(80, 80);
    // The reference paints the bitmap straight into the 18 by 18 square the icon should cover,
    // with no offset into the picture.
    picture->draw(reference, Rect(30, 40, 48, 58), kit::Point(0, 0));
    int inked = 0;
    for (int y = 0; y < 80; ++y)
        for (int x = 0; x < 80; ++x) {
            const kit::Color a = drawn.pixelAt(x, y);
            const kit::Color b = reference.pixelAt(x, y);
            ASSERT_TRUE(a.red == b.red && a.green == b.green && a.blue == b.blue && a.alpha == b.alpha)
                << x << "," << y;
            // Counts pixels that are not fully transparent; without this, two empty surfaces would
            // agree and the test would pass with nothing drawn.
            inked += a.alpha != 0;
        }
    EXPECT_GT(inked, 0);

    // A drag handle: it moves with the mouse.
    driver.drag(35, 45, 65, 55, 3);
    EXPECT_EQ(icon->getViewSize().left, 60);
    EXPECT_EQ(icon->getViewSize().top, 50);
}

} // namespace textbuttontest
