// The editor frame's right-click menus: a parameter control's own entries with the
// common entries appended and removed again, the common menu, the background menu
// provider, injected right clicks and control-clicks, and on screen clicks sent with
// xdotool.
#include "EditorFrame.h"
#include "FrameDriver.h"
#include "GOPane.h"
#include "KitTestSupport.h"
#include "PaneController.h"
#include "RightClickMenus.h"
#include "SimpleString.h"
#include "StepperTestSupport.h"
#include "SteppersAndContextMenus.h"
#include "StringList.h"
#include "TestSupport.h"

#include <gtest/gtest.h>
// Last: it brings in Xlib, whose macros would break the headers above.
#include "XvfbTestSupport.h"

namespace rightclicks {

using kit::Point;
using kit::Rect;
using kittest::KitScope;
using kittest::RecordingView;
using steppertest::MenuRecorder;
using steppertest::ResponderScope;

using Entries = std::vector<std::string>;

StringList textList(std::initializer_list<const char*> list)
{
    StringList out;
    for (const char* t : list)
        out.addCString(t);
    return out;
}

Entries entriesOf(kit::OptionMenu& menu)
{
    Entries out;
    for (std::int32_t p = 0; p < menu.getNbEntries(); ++p)
        out.push_back(menu.getEntry(p)->isSeparator() ? "-" : menu.getEntry(p)->getTitle());
    return out;
}

// Told of the phases; records the common menu's target at the time.
struct PhaseOwner : PopupMenuOwner {
    void menuMouseDown(PopupMenu* menu, std::int32_t, std::int32_t phase, const Point& where) override
    {
        phases.push_back(phase);
        auto* context = dynamic_cast<ContextMenu*>(menu);
        targets.push_back(context ? context->targetView : nullptr);
        lastWhere = where;
    }
    std::vector<std::int32_t> phases;
    std::vector<kit::View*> targets;
    Point lastWhere;
};

// A container that records the mouse downs that reach it.
struct RecordingContainer : kit::Container {
    explicit RecordingContainer(const Rect& r) : Container(r) {}
    std::int32_t onMouseDown(Point& where, std::int32_t buttons) override
    {
        downs.push_back(where);
        return Container::onMouseDown(where, buttons);
    }
    std::vector<Point> downs;
};

struct Provider : BackgroundMenuProvider {
    PopupMenu* backgroundMenuAt(std::int32_t x, std::int32_t y) override
    {
        asked.push_back(Point(x, y));
        return menu;
    }
    PopupMenu* menu = nullptr;
    std::vector<Point> asked;
};

// An editor frame with the right-click menus installed, a container over all of it
// and the views a test adds into the container.
struct Scene {
    Scene()
        : frame(new EditorFrame(Rect(0, 0, 400, 300), nullptr, nullptr)),
          area(new RecordingContainer(Rect(0, 0, 400, 300))),
          driver(frame)
    {
        frame->addView(area);
        frame->setRightClickHook(&menus);
        frame->setCommonMenu(common);
        common->setOwnerData(&commonOwner);
        background->addEntry("Paste Patch");
        background->addEntry("Load Multi");
    }
    ~Scene()
    {
        frame->forget();
        common->forget();
        background->forget();
    }
    RecordingView* add(const Rect& r, std::int32_t kind)
    {
        auto* view = new RecordingView(r);
        view->viewKind = kind;
        area->addView(view);
        return view;
    }
    // The entries of the menus opened so far, in order.
    std::vector<Entries> opened() const
    {
        std::vector<Entries> out;
        for (const auto& r : user.requests())
            if (r.kind == "menu")
                out.push_back(r.entries);
        return out;
    }

    MenuRecorder commonHandler;
    PhaseOwner commonOwner;
    ContextMenu* common = new ContextMenu(&commonHandler, textList({"Learn", "Forget"}));
    PopupMenu* background = new PopupMenu(0, 0, nullptr, -1);
    RightClickMenus menus;
    kit::ScriptedResponder user;
    ResponderScope responderScope{&user};
    EditorFrame* frame;
    RecordingContainer* area;
    kit::FrameDriver driver;
};

TEST(RightClickMenus, AParameterControlShowsItsOwnEntriesThenTheCommonOnesAndOnlyItsOwnAfterwards)
{
    KitScope scope;
    // A right click and a control-click (which carries the right-button bit).
    for (std::int32_t buttons : {std::int32_t(kit::kRButton), std::int32_t(kit::kRButton | kit::kControl)}) {
        SCOPED_TRACE(buttons);
        Scene s;
        MenuRecorder own;
        PhaseOwner prepare;
        auto* menu = new ContextMenu(&own, textList({"Copy", "Paste"}));
        menu->prepareOwner = &prepare;
        RecordingView* control = s.add(Rect(10, 10, 60, 30), 0);
        setContextMenu(menu, control);

        // The first common entry is chosen.
        s.user.queueMenuEntry(3);
        EXPECT_EQ(s.driver.mouseDown(20, 20, buttons), kit::kMouseHandled);
        ASSERT_EQ(s.opened().size(), 1u);
        EXPECT_EQ(s.opened()[0], (Entries{"Copy", "Paste", "-", "Learn", "Forget"}));
        ASSERT_EQ(s.commonHandler.calls.size(), 1u);
        EXPECT_EQ(s.commonHandler.calls[0].index, 0);
        EXPECT_EQ(s.commonHandler.calls[0].view, control);
        EXPECT_EQ(s.commonHandler.calls[0].where, Point(20, 20));
        EXPECT_TRUE(own.calls.empty());
        // The owners were told before the popup: the prepare owner once, the common
        // menu's owner twice with the control as the target.
        EXPECT_EQ(prepare.phases, (std::vector<std::int32_t>{0}));
        EXPECT_EQ(s.commonOwner.phases, (std::vector<std::int32_t>{0, 1}));
        EXPECT_EQ(s.commonOwner.targets, (std::vector<kit::View*>{control, control}));
        // The click was the frame's: the views never saw it.
        EXPECT_TRUE(control->events.empty());
        EXPECT_TRUE(s.area->downs.empty());

        // Afterwards: only its own entries, off screen, out of the frame, no target.
        EXPECT_EQ(entriesOf(*menu), (Entries{"Copy", "Paste"}));
        EXPECT_EQ(menu->appendedHandler, nullptr);
        EXPECT_FALSE(s.frame->isChild(menu));
        EXPECT_EQ(menu->targetView, nullptr);
        EXPECT_EQ(menu->clickPosition, Point(20, 20));
        EXPECT_EQ(menu->getViewSize(), Rect(2020, 2022, 2020, 2022));
        EXPECT_EQ(entriesOf(*s.common), (Entries{"Learn", "Forget"}));

        // An own entry goes to the control's handler.
        s.user.queueMenuEntry(1);
        s.driver.mouseDown(20, 20, buttons);
        ASSERT_EQ(own.calls.size(), 1u);
        EXPECT_EQ(own.calls[0].index, 1);
        EXPECT_EQ(own.calls[0].view, control);
        menu->forget();
    }
}

TEST(RightClickMenus, ACancelledPopupLeavesOnlyTheOwnEntries)
{
    KitScope scope;
    Scene s;
    MenuRecorder own;
    auto* menu = new ContextMenu(&own, textList({"Copy"}));
    RecordingView* control = s.add(Rect(10, 10, 60, 30), 1);
    setContextMenu(menu, control);
    for (int i = 0; i < 3; ++i) {
        s.user.queueMenuCancel();
        s.driver.mouseDown(20, 20, kit::kRButton);
        EXPECT_EQ(entriesOf(*menu), (Entries{"Copy"}));
        EXPECT_EQ(menu->appendedCount, 0);
        EXPECT_EQ(menu->appendedHandler, nullptr);
    }
    // Each showing offered the common entries once.
    for (const Entries& e : s.opened())
        EXPECT_EQ(e, (Entries{"Copy", "-", "Learn", "Forget"}));
    EXPECT_TRUE(s.commonHandler.calls.empty());
    menu->forget();
}

// Answers later, as a list opened on screen does: the choice comes after the right
// click has returned.
struct LaterResponder : kit::ModalResponder {
    std::int32_t chooseMenuEntry(kit::OptionMenu& menu) override
    {
        open = &menu;
        entries = entriesOf(menu);
        return kit::kModalPending;
    }
    kit::OptionMenu* open = nullptr;
    Entries entries;
};

TEST(RightClickMenus, AChoiceThatComesAfterTheClickStillReachesTheCommonHandlerThenTheEntriesGo)
{
    KitScope scope;
    Scene s;
    LaterResponder later;
    ResponderScope scopeLater(&later);
    MenuRecorder own;
    auto* menu = new ContextMenu(&own, textList({"Copy", "Paste"}));
    RecordingView* control = s.add(Rect(10, 10, 60, 30), 0);
    setContextMenu(menu, control);

    EXPECT_EQ(s.driver.mouseDown(30, 15, kit::kRButton), kit::kMouseHandled);
    ASSERT_EQ(later.open, menu);
    EXPECT_EQ(later.entries, (Entries{"Copy", "Paste", "-", "Learn", "Forget"}));
    // The list is still open: the menu keeps what it shows.
    EXPECT_EQ(menu->getNbEntries(), 5);
    EXPECT_TRUE(s.frame->isChild(menu));
    menu->takeChoice(4);
    ASSERT_EQ(s.commonHandler.calls.size(), 1u);
    EXPECT_EQ(s.commonHandler.calls[0].index, 1);
    EXPECT_EQ(s.commonHandler.calls[0].view, control);
    EXPECT_EQ(entriesOf(*menu), (Entries{"Copy", "Paste"}));
    EXPECT_FALSE(s.frame->isChild(menu));
    EXPECT_EQ(menu->targetView, nullptr);

    // A list left open by one right click is closed by the next: no entries linger.
    s.driver.mouseDown(30, 15, kit::kRButton);
    EXPECT_EQ(menu->getNbEntries(), 5);
    later.open->takeChoice(kit::kModalCancel);
    EXPECT_EQ(entriesOf(*menu), (Entries{"Copy", "Paste"}));
    s.driver.mouseDown(30, 15, kit::kRButton);
    s.driver.mouseDown(30, 15, kit::kRButton);
    EXPECT_EQ(menu->getNbEntries(), 5);
    EXPECT_EQ(s.commonHandler.calls.size(), 1u);
    menu->takeChoice(kit::kModalCancel);
    EXPECT_EQ(entriesOf(*menu), (Entries{"Copy", "Paste"}));

    // A frame about to go takes no open menu with it.
    s.driver.mouseDown(30, 15, kit::kRButton);
    EXPECT_TRUE(s.frame->isChild(menu));
    s.menus.endShowing();
    EXPECT_FALSE(s.frame->isChild(menu));
    EXPECT_EQ(entriesOf(*menu), (Entries{"Copy", "Paste"}));
    menu->forget();
}

TEST(RightClickMenus, ViewKindsWithoutAMenuChooseTheCommonMenuOrTheBackground)
{
    KitScope scope;
    // kind, whether the common menu shows, whether the background shows, whether
    // the click goes on to the views
    const struct {
        std::int32_t kind;
        bool common;
        bool background;
        bool reachesViews;
    } cases[] = {
        {0, true, false, false}, {1, true, false, false}, {5, true, false, false}, {6, true, false, false},
        {2, false, true, true},  {3, false, true, true},  {4, false, false, true}, {9, false, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        Scene s;
        Provider provider;
        provider.menu = s.background;
        s.frame->setBackgroundMenuProvider(&provider);
        RecordingView* view = s.add(Rect(100, 100, 150, 120), c.kind);
        s.driver.mouseDown(110, 105, kit::kRButton);
        std::vector<Entries> expected;
        if (c.common)
            expected.push_back({"Learn", "Forget"});
        if (c.background)
            expected.push_back({"Paste Patch", "Load Multi"});
        EXPECT_EQ(s.opened(), expected);
        EXPECT_EQ(provider.asked.size(), c.common ? 0u : 1u);
        EXPECT_EQ(view->events.size(), c.reachesViews ? 1u : 0u);
        EXPECT_EQ(s.area->downs.size(), c.reachesViews ? 1u : 0u);
        if (c.common)
            EXPECT_EQ(s.common->targetView, nullptr);
    }
}

TEST(RightClickMenus, EmptySpaceShowsTheProvidersMenuAndTheClickStillReachesTheViews)
{
    KitScope scope;
    Scene s;
    Provider provider;
    provider.menu = s.background;
    s.driver.mouseDown(250, 200, kit::kRButton);
    EXPECT_TRUE(s.opened().empty());  // no provider yet: nothing shown
    EXPECT_EQ(s.area->downs.size(), 1u);

    s.frame->setBackgroundMenuProvider(&provider);
    s.user.queueMenuEntry(1);
    MenuRecorder choices;
    s.background->setListener(&choices);
    s.driver.mouseDown(250, 200, kit::kRButton | kit::kControl);
    ASSERT_EQ(provider.asked.size(), 1u);
    EXPECT_EQ(provider.asked[0], Point(250, 200));
    EXPECT_EQ(s.opened(), (std::vector<Entries>{{"Paste Patch", "Load Multi"}}));
    EXPECT_EQ(choices.count("changed"), 1);
    EXPECT_EQ(s.background->getSelectedIndex(), 1);
    EXPECT_FALSE(s.frame->isChild(s.background));
    ASSERT_EQ(s.area->downs.size(), 2u);
    EXPECT_EQ(s.area->downs[1], Point(250, 200));

    // A provider with nothing for the place shows nothing.
    provider.menu = nullptr;
    s.driver.mouseDown(250, 200, kit::kRButton);
    EXPECT_EQ(s.opened().size(), 1u);
    EXPECT_EQ(s.area->downs.size(), 3u);
    s.frame->clearBackgroundMenuProvider();
}

TEST(RightClickMenus, OnScreenRightClicksAndControlClicksFromXdotoolOpenTheSameMenus)
{
    if (!xvfbtest::underXvfb()) {
        xvfbtest::rerunUnderXvfb("1024x768x24");
        return;
    }
    ASSERT_TRUE(brastel::test::haveTool("xdotool"));
    KitScope scope;
    xvfbtest::HostWindow hostWindow(500, 400);
    ASSERT_NE(hostWindow.display, nullptr);

    GOControlListener paneOwner;
    auto* pane = new GOPane(&paneOwner, 1000);
    auto* control = new RecordingView(Rect(40, 40, 140, 60));
    control->viewKind = 0;
    pane->addView(control);
    PaneController controller(Rect(0, 0, 400, 300), nullptr, nullptr);
    controller.addPane(pane);
    ASSERT_NE(controller.open(reinterpret_cast<void*>(hostWindow.window)), nullptr);
    EditorFrame* frame = controller.getEditorFrame();
    ASSERT_NE(frame, nullptr);

    MenuRecorder own, commonHandler;
    auto* menu = new ContextMenu(&own, textList({"Copy", "Paste"}));
    auto* common = new ContextMenu(&commonHandler, textList({"Learn", "Forget"}));
    setContextMenu(menu, control);
    RightClickMenus menus;
    frame->setRightClickHook(&menus);
    frame->setCommonMenu(common);
    kit::ScriptedResponder user;
    ResponderScope responder(&user);

    kit::X11Host& host = controller.x11Host();
    ASSERT_TRUE(host.isOpen());
    const std::string child = std::to_string(host.getWindow());
    xvfbtest::pumpUntil(host, [] { return false; }, 20);
    const Entries expected{"Copy", "Paste", "-", "Learn", "Forget"};
    const char* const sends[] = {" click 3", " keydown super click 1 keyup super"};
    for (std::size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(sends[i]);
        user.queueMenuEntry(i == 0 ? 3 : 1);
        ASSERT_EQ(brastel::test::runCommand("xdotool mousemove --window " + child + " 60 50" + sends[i]), 0);
        ASSERT_TRUE(xvfbtest::pumpUntil(host, [&] { return user.requests().size() > i; }));
        EXPECT_EQ(user.requests()[i].entries, expected);
        EXPECT_EQ(frame->lastRightClickButtons() & kit::kRButton, kit::kRButton);
        EXPECT_EQ(entriesOf(*menu), (Entries{"Copy", "Paste"}));
    }
    ASSERT_EQ(commonHandler.calls.size(), 1u);
    EXPECT_EQ(commonHandler.calls[0].index, 0);
    ASSERT_EQ(own.calls.size(), 1u);
    EXPECT_EQ(own.calls[0].index, 1);
    // The frame answered: no mouse down reached the control (moves and releases may).
    for (const std::string& e : control->events)
        EXPECT_NE(e.rfind("down", 0), 0u) << e;
    controller.close();
    pane->deleteOwnedViews();
    pane->forget();
    menu->forget();
    common->forget();
}

} // namespace rightclicks
