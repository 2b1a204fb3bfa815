// A stepped menu on the product's window for part 1's MIDI channel, on the product's
// own plug-in started by the test host: its lower arrow sets the engine's channel to
// the next one, a channel set in the engine from outside the window shows at the next
// idle tick, and a right click on it opens its context menu through the product's
// frame.
#include "BitmapButtons.h"
#include "EditorFrame.h"
#include "ModalResponder.h"
#include "ProductEditorSupport.h"
#include "SimpleString.h"
#include "SteppersAndContextMenus.h"
#include "StringList.h"
#include "ValueConversions.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace productsteppedmenu {

constexpr int kPartOneChannel = 313;

struct ContextChoices : GOControlListener {
    void controlContextMenu(kit::DrawContext*, kit::View* target, std::int32_t index,
                            const kit::Point& where) override
    {
        targets.push_back(target);
        indexes.push_back(index);
        places.push_back(where);
    }
    std::vector<kit::View*> targets;
    std::vector<std::int32_t> indexes;
    std::vector<kit::Point> places;
};

struct ResponderScope {
    explicit ResponderScope(kit::ModalResponder* r) { kit::setModalResponder(r); }
    ~ResponderScope() { kit::setModalResponder(nullptr); }
};

std::string shownChannel(PopupMenu* menu)
{
    SimpleString s;
    menu->getSelectedText(s);
    return s.text();
}

TEST(ProductSteppedMenu, TheLowerArrowSetsTheNextChannelTheEngineShowsAndARightClickOpensItsContextMenu)
{
    // The magnification a window opens with is the one stored last: each is set here,
    // and 1 is left behind.
    for (float scale : {2.0f, 1.0f}) {
        SCOPED_TRACE(scale);
        producteditor::Session s(scale);
        ASSERT_TRUE(s.open());
        ASSERT_TRUE(s.editor->setScale(0, scale));
        EXPECT_EQ(s.frame()->frameToWindow(kit::Point(10, 10)), kit::Point(10 * scale, 10 * scale));
        auto* menu = new SteppedPopupMenu(600, 20, s.window(), kPartOneChannel, 120, 0, 1, 0, nullptr, nullptr,
                                          nullptr);
        for (int channel = 1; channel <= 16; ++channel)
            menu->addEntry(std::to_string(channel).c_str());
        menu->addToContainer(s.window());
        auto* arrows = static_cast<StepperButtons*>(menu->getStepper());
        ASSERT_NE(arrows, nullptr);
        // The module's own arrow pictures give the buttons their size.
        ASSERT_GT(arrows->lowerButton()->getViewSize().height(), 0);

        s.master->setParameterAndNotifyHooks(kPartOneChannel, 0, 0, indexToParameterValue(2));
        s.idle(2);
        EXPECT_EQ(shownChannel(menu), "3");

        // The lower arrow, clicked at window units.
        const kit::Rect lower = arrows->lowerButton()->frameRect();
        const kit::Point window =
            s.frame()->frameToWindow(kit::Point((lower.left + lower.right) / 2, (lower.top + lower.bottom) / 2));
        s.driver->click(window.x, window.y);
        s.idle(1);
        EXPECT_FLOAT_EQ(s.master->getParameter(kPartOneChannel), indexToParameterValue(3));
        EXPECT_EQ(shownChannel(menu), "4");

        // Set in the engine from outside the window: shown after the next tick.
        s.master->setParameterAndNotifyHooks(kPartOneChannel, 0, 0, indexToParameterValue(9));
        s.idle(1);
        EXPECT_EQ(menu->getSelectedIndex(), 9);
        EXPECT_EQ(shownChannel(menu), "10");

        // A right click on the menu: the product's frame opens the menu's context menu
        // (a popup menu's kind shows it unchanged), not the channel list.
        ContextChoices handler;
        StringList texts;
        for (const char* t : {"Learn Channel", "-", "Reset Channel"})
            texts.addCString(t);
        auto* context = new ContextMenu(&handler, texts);
        setContextMenu(context, menu);
        kit::ScriptedResponder user;
        ResponderScope responder(&user);
        user.queueMenuEntry(2);
        const kit::Rect r = menu->frameRect();
        const kit::Point at(r.left + 20, (r.top + r.bottom) / 2);
        ASSERT_EQ(EditorFrame::findViewAt(s.frame(), at, kit::kRButton), menu);
        const kit::Point atWindow = s.frame()->frameToWindow(at);
        EXPECT_EQ(s.driver->mouseDown(atWindow.x, atWindow.y, kit::kRButton), kit::kMouseHandled);
        ASSERT_EQ(user.requests().size(), 1u);
        EXPECT_EQ(user.requests()[0].entries, (std::vector<std::string>{"Learn Channel", "-", "Reset Channel"}));
        ASSERT_EQ(handler.indexes.size(), 1u);
        EXPECT_EQ(handler.indexes[0], 1);
        EXPECT_EQ(handler.targets[0], menu);
        EXPECT_EQ(handler.places[0], at);
        // The channel stayed where it was, and the context menu left the frame.
        EXPECT_EQ(menu->getSelectedIndex(), 9);
        EXPECT_FALSE(s.frame()->isChild(context));
        s.idle(1);
        EXPECT_FLOAT_EQ(s.master->getParameter(kPartOneChannel), indexToParameterValue(9));

        setContextMenu(nullptr, menu);
        context->forget();
        menu->removeFromContainer(s.window());
        EXPECT_EQ(EditorFrame::findViewAt(s.frame(), at, kit::kRButton), nullptr);
    }
}

} // namespace productsteppedmenu
