// The pane controller: panes and views put into the editor frame, the modal stack,
// blocked input, close and open with the lists kept, and the frame in a child X11
// window under Xvfb, where xdotool clicks land where injected ones do.
#include "EditorFrame.h"
#include "GOPane.h"
#include "KitTestSupport.h"
#include "PaneController.h"
#include "ToolkitTestSupport.h"

#include "FrameDriver.h"
#include "TestSupport.h"

#include <gtest/gtest.h>
// Last: it brings in Xlib, whose macros would break the headers above.
#include "XvfbTestSupport.h"

using kit::Point;
using kit::Rect;
using kittest::KitScope;
using kittest::RecordingView;
using xvfbtest::HostWindow;
using xvfbtest::pumpUntil;
using xvfbtest::rerunUnderXvfb;
using xvfbtest::underXvfb;

namespace {

// A pane holding recording views; it deletes what it owns when it goes.
struct TestPane {
    explicit TestPane(std::int32_t id) : pane(new GOPane(&owner, id)) {}
    ~TestPane()
    {
        pane->deleteOwnedViews();
        pane->forget();
    }
    RecordingView* add(const Rect& r)
    {
        auto* view = new RecordingView(r);
        pane->addView(view);
        return view;
    }
    GOControlListener owner;
    GOPane* pane;
};

TEST(PaneController, ModalViewsStackAndPopInOrder)
{
    KitScope scope;
    PaneController controller(Rect(0, 0, 200, 100), nullptr, nullptr);
    RecordingView first(Rect(0, 0, 50, 50)), second(Rect(0, 0, 60, 60));
    first.remember();
    second.remember();
    // Closed: nothing to push onto.
    EXPECT_EQ(controller.setModalView(&first), 0);
    EXPECT_EQ(controller.modalDepth(), 0);
    kit::Frame* frame = controller.open(nullptr);
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(controller.getEditorFrame(), frame);
    EXPECT_EQ(controller.setModalView(&first), 1);
    EXPECT_EQ(controller.setModalView(&second), 1);
    EXPECT_EQ(frame->getModalView(), &second);
    EXPECT_TRUE(frame->isChild(&second));
    EXPECT_EQ(controller.setModalView(nullptr), 1);
    EXPECT_EQ(frame->getModalView(), &first);
    EXPECT_FALSE(frame->isChild(&second));
    EXPECT_EQ(second.getNbReference(), 2);  // taken out, not released
    EXPECT_EQ(controller.setModalView(nullptr), 1);
    EXPECT_EQ(frame->getModalView(), nullptr);
    // An empty stack: popping changes nothing.
    EXPECT_EQ(controller.setModalView(nullptr), 1);
    EXPECT_EQ(frame->getModalView(), nullptr);
    EXPECT_EQ(controller.modalDepth(), 0);
    controller.close();
    EXPECT_EQ(first.getNbReference(), 2);
}

TEST(PaneController, PanesAreListedOnceAndShownInTheFrame)
{
    KitScope scope;
    TestPane a(1000), b(2000);
    PaneController controller(Rect(0, 0, 300, 200), nullptr, nullptr);
    // Added while closed: listed, controlled, root, and put into the frame at open.
    EXPECT_TRUE(controller.addPane(a.pane));
    EXPECT_TRUE(controller.addPane(a.pane));
    EXPECT_EQ(controller.paneCount(), 1);
    EXPECT_TRUE(a.pane->isRootPane());
    EXPECT_EQ(a.pane->getController(), &controller);
    RecordingView stray(Rect(0, 0, 1, 1));
    stray.remember();
    EXPECT_FALSE(controller.addView(&stray));
    kit::Frame* frame = controller.open(nullptr);
    EXPECT_TRUE(frame->isChild(a.pane));
    EXPECT_EQ(a.pane->getFrame(), frame);
    controller.showPane(b.pane, true);
    EXPECT_TRUE(frame->isChild(b.pane));
    EXPECT_EQ(controller.paneCount(), 2);
    controller.showPane(b.pane, false);
    EXPECT_FALSE(frame->isChild(b.pane));
    EXPECT_FALSE(b.pane->isRootPane());
    EXPECT_EQ(controller.paneCount(), 1);

    // Single views go in only while open.
    auto* loose = new RecordingView(Rect(250, 150, 260, 160));
    EXPECT_TRUE(controller.addView(loose));
    EXPECT_TRUE(frame->isChild(loose));
    EXPECT_TRUE(controller.removeView(loose));
    EXPECT_FALSE(frame->isChild(loose));
    loose->forget();

    // A forced refresh marks every view dirty and leaves the frame itself clean.
    RecordingView* inside = a.add(Rect(5, 5, 10, 10));
    frame->idle();
    EXPECT_EQ(frame->countDirtyViews(), 0);
    controller.refresh(true);
    EXPECT_GE(frame->countDirtyViews(), 2);
    EXPECT_TRUE(inside->isDirty());
    EXPECT_FALSE(frame->View::isDirty());
}

TEST(PaneController, PanesAndModalViewsSurviveCloseAndOpen)
{
    KitScope scope;
    TestPane a(1000), b(2000);
    PaneController controller(Rect(0, 0, 300, 200), nullptr, nullptr);
    RecordingView* view = a.add(Rect(10, 10, 40, 40));
    controller.open(nullptr);
    controller.addPane(a.pane);
    RecordingView lower(Rect(100, 100, 120, 120)), upper(Rect(150, 150, 170, 170));
    lower.remember();
    upper.remember();
    controller.setModalView(&lower);
    controller.setModalView(&upper);
    controller.close();
    EXPECT_EQ(controller.getFrame(), nullptr);
    EXPECT_EQ(a.pane->getFrame(), nullptr);
    EXPECT_EQ(controller.paneCount(), 1);
    EXPECT_EQ(controller.modalDepth(), 2);
    EXPECT_EQ(controller.setModalView(nullptr), 0);  // closed: nothing pops

    // A second pane added while closed appears with the first at the next open.
    controller.addPane(b.pane);
    kit::Frame* frame = controller.open(nullptr);
    EXPECT_TRUE(frame->isChild(a.pane));
    EXPECT_TRUE(frame->isChild(b.pane));
    EXPECT_EQ(frame->getModalView(), &upper);
    controller.setModalView(nullptr);
    EXPECT_EQ(frame->getModalView(), &lower);
    controller.setModalView(nullptr);
    kit::FrameDriver driver(frame);
    driver.click(20, 20);
    EXPECT_EQ(view->events.front(), "down 20,20 2");
}

TEST(PaneController, BlockedInputSwallowsClicksUntilReleased)
{
    KitScope scope;
    TestPane a(1000);
    PaneController controller(Rect(0, 0, 300, 200), nullptr, nullptr);
    RecordingView* view = a.add(Rect(10, 10, 40, 40));
    controller.addPane(a.pane);
    controller.blockInput(true);  // closed: nothing happens
    kit::Frame* frame = controller.open(nullptr);
    EXPECT_EQ(frame->getModalView(), nullptr);
    kit::FrameDriver driver(frame);
    controller.blockInput(true);
    EXPECT_EQ(frame->getModalView(), PaneController::inputBlocker());
    EXPECT_FALSE(frame->isChild(PaneController::inputBlocker()));
    EXPECT_EQ(driver.click(20, 20), kit::kMouseNotHandled);
    driver.wheel(20, 20, 1.0f);
    EXPECT_TRUE(view->events.empty());
    controller.blockInput(false);
    EXPECT_EQ(driver.click(20, 20), kit::kMouseHandled);
    EXPECT_EQ(view->events.size(), 2u);
}

TEST(PaneController, BackgroundViewGetsThePaneListAndTheFrameTheMenuProvider)
{
    struct ListView : kit::View, PaneListUser {
        ListView() : View(Rect(0, 0, 10, 10)) {}
        void setPaneList(const PointerArray* p) override { panes = p; }
        const PointerArray* panes = nullptr;
    } background;
    background.remember();
    TestPane a(1000);
    PaneController controller(Rect(0, 0, 100, 100), nullptr, nullptr);
    controller.addPane(a.pane);
    controller.setBackgroundView(&background);
    ASSERT_NE(background.panes, nullptr);
    EXPECT_EQ(background.panes->count(), 1);
    EXPECT_EQ(background.panes->at(0), a.pane);
    EXPECT_EQ(controller.getBackgroundView(), &background);

    // The provider's menus are another part's; the frame only keeps the pointer.
    int token = 0;
    BackgroundMenuProvider* provider = reinterpret_cast<BackgroundMenuProvider*>(&token);
    controller.setBackgroundMenuProvider(provider);  // closed: nowhere to install it
    EXPECT_EQ(controller.clearBackgroundMenuProvider(), nullptr);
    controller.open(reinterpret_cast<void*>(0));
    controller.setBackgroundMenuProvider(provider);
    EXPECT_EQ(controller.getEditorFrame()->getBackgroundMenuProvider(), provider);
    EXPECT_EQ(controller.clearBackgroundMenuProvider(), controller.getEditorFrame());
    EXPECT_EQ(controller.getEditorFrame()->getBackgroundMenuProvider(), nullptr);
}

// ---- on screen ------------------------------------------------------------------

std::vector<std::string> downs(const RecordingView* view)
{
    std::vector<std::string> out;
    for (const std::string& e : view->events)
        if (e.rfind("down", 0) == 0)
            out.push_back(e);
    return out;
}

TEST(PaneController, OnScreenClicksAtScaleOneAndAHalfLandWhereInjectedOnesDo)
{
    if (!underXvfb()) {
        rerunUnderXvfb("1024x768x24");
        return;
    }
    ASSERT_TRUE(brastel::test::haveTool("xdotool"));
    KitScope scope(1.5f);
    HostWindow hostWindow(600, 400);
    ASSERT_NE(hostWindow.display, nullptr);

    TestPane a(1000);
    PaneController controller(Rect(0, 0, 300, 200), nullptr, nullptr);
    // One-unit views side by side: a click must land on exactly the right one.
    RecordingView* cells[3][3];
    for (int dy = 0; dy < 3; ++dy)
        for (int dx = 0; dx < 3; ++dx)
            cells[dy][dx] = a.add(Rect(100 + dx, 50 + dy, 101 + dx, 51 + dy));
    controller.addPane(a.pane);
    ASSERT_NE(controller.open(reinterpret_cast<void*>(hostWindow.window)), nullptr);
    kit::X11Host& host = controller.x11Host();
    ASSERT_TRUE(host.isOpen());
    const unsigned long child = host.getWindow();
    XWindowAttributes attributes;
    ASSERT_TRUE(XGetWindowAttributes(hostWindow.display, child, &attributes));
    EXPECT_EQ(attributes.width, 450);
    EXPECT_EQ(attributes.height, 300);
    pumpUntil(host, [] { return false; }, 20);

    // Window (151, 76) is frame (100.67, 50.67): the view at (101, 51).
    const struct {
        int x, y, cellX, cellY;
    } clicks[] = {{151, 76, 1, 1}, {150, 75, 0, 0}, {153, 78, 2, 2}, {152, 76, 1, 1}};
    auto totalDowns = [&] {
        int n = 0;
        for (auto& row : cells)
            for (RecordingView* v : row)
                n += int(downs(v).size());
        return n;
    };
    // "down x,y" without the buttons (a quick second click on screen is a double click).
    auto place = [](const std::string& e) { return e.substr(0, e.rfind(' ')); };
    for (const auto& c : clicks) {
        RecordingView* expected = cells[c.cellY][c.cellX];
        const std::size_t before = downs(expected).size();
        const int allBefore = totalDowns();
        ASSERT_EQ(brastel::test::runCommand("xdotool mousemove --window " + std::to_string(child) + " " +
                                            std::to_string(c.x) + " " + std::to_string(c.y) + " click 1"),
                  0);
        ASSERT_TRUE(pumpUntil(host, [&] { return downs(expected).size() > before; })) << c.x << "," << c.y;
        // The same window position injected reaches the same view.
        kit::FrameDriver driver(controller.getFrame());
        driver.click(c.x, c.y);
        const std::vector<std::string> got = downs(expected);
        ASSERT_EQ(got.size(), before + 2) << c.x << "," << c.y;
        EXPECT_EQ(place(got[before]), place(got[before + 1]));
        EXPECT_EQ(place(got[before]), "down " + std::to_string(100 + c.cellX) + "," + std::to_string(50 + c.cellY));
        EXPECT_EQ(totalDowns(), allBefore + 2) << c.x << "," << c.y;
    }

    // Clicks still queued when the editor closes never reach the freed frame.
    ASSERT_EQ(brastel::test::runCommand("xdotool mousemove --window " + std::to_string(child) +
                                        " 151 76 click 1 click 1 click 1"),
              0);
    const std::size_t before = downs(cells[1][1]).size();
    controller.close();
    EXPECT_FALSE(host.isOpen());
    EXPECT_EQ(host.idle(), 0);
    EXPECT_EQ(downs(cells[1][1]).size(), before);
    XSync(hostWindow.display, False);
    // The child window is gone from the host's window.
    Window root = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    ASSERT_TRUE(XQueryTree(hostWindow.display, hostWindow.window, &root, &parent, &children, &count));
    if (children)
        XFree(children);
    EXPECT_EQ(count, 0u);

    // Open again headless: the pane is back in the new frame.
    kit::Frame* frame = controller.open(nullptr);
    EXPECT_FALSE(controller.x11Host().isOpen());
    EXPECT_TRUE(frame->isChild(a.pane));
}

} // namespace
