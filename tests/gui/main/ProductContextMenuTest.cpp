// The parameter context menu on the product's window, on the product's own plug-in
// started by the test host: a right click on the master volume opens the window's
// menu; its reset puts the engine's master volume back to its default, its CC learn
// binds the controller that the host sends next, and its host automation gives the
// parameter an id that the host then reads and automates through the plug-in's entry.
#include "HintLabel.h"
#include "LabelledComposites.h"
#include "MidiLearn.h"
#include "ModalResponder.h"
#include "ProductEditorSupport.h"
#include "ProductRoutings.h"
#include "SteppersAndContextMenus.h"
#include "SynthEngine.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace productcontextmenu {

constexpr int kMasterVolume = ProductMasterPane::kMasterVolume;

struct Responder {
    explicit Responder(kit::ModalResponder* r) { kit::setModalResponder(r); }
    ~Responder() { kit::setModalResponder(nullptr); }
};

void sendController(producteditor::Session& s, int number, int value)
{
    producteditor::playController(s, number, value);
}

struct ProductMenu {
    explicit ProductMenu(producteditor::Session& session) : s(session) {}
    // A right click on the master volume choosing the entry at the position.
    void rightClickVolume(int position)
    {
        if (position < 0)
            user.queueMenuCancel();
        else
            user.queueMenuEntry(position);
        auto* window = static_cast<ProductMasterPane*>(s.window());
        // The slider's own area: the control also covers its meters below the track.
        const kit::Rect view = window->masterVolume()->getViewSize();
        const kit::Rect frame = window->masterVolume()->frameRect();
        kit::Rect r = window->masterVolume()->getMouseableArea();
        r.offset(frame.left - view.left, frame.top - view.top);
        const double x = (r.left + r.right) / 2;
        const double y = (r.top + r.bottom) / 2;
        s.driver->mouseDown(x, y, kit::kRButton);
        s.driver->mouseUp(x, y, kit::kRButton);
        EXPECT_EQ(user.pendingAnswers(), 0u) << "the menu did not open";
    }
    std::string entry(int position)
    {
        return s.window()->getContextMenu()->getEntry(position)->getTitle();
    }
    std::string hint()
    {
        SimpleString text;
        if (!s.window()->hintLabel() || !s.window()->hintLabel()->isVisible())
            return "<none>";
        s.window()->hintLabel()->getText(text);
        return text.text();
    }
    std::string name()
    {
        char text[256] = {};
        s.master->getParameterName(kMasterVolume, text, sizeof text);
        return text;
    }
    producteditor::Session& s;
    kit::ScriptedResponder user;
    Responder scope{&user};
};

TEST(ProductContextMenu, ARightClickOnTheMasterVolumeResetsItAndLearnsTheNextController)
{
    producteditor::Session s;
    ASSERT_TRUE(s.open());
    ProductMenu menu(s);
    s.host.startPlaying(44100.0f, 256);

    // The menu that opens is the window's, prepared for the master volume.
    menu.rightClickVolume(-1);
    EXPECT_EQ(s.window()->contextTarget(), static_cast<ProductMasterPane*>(s.window())->masterVolume());
    EXPECT_EQ(menu.entry(0), "Reset to Default Value");
    EXPECT_EQ(menu.entry(6), "MIDI CC Learn");
    EXPECT_EQ(menu.entry(11), "Enable Host Automation");

    // Reset: the engine's master volume goes back to 0.75.
    s.master->setParameterAndNotifyHooks(kMasterVolume, 0, 0, 0.3f);
    s.idle(2);
    ASSERT_FLOAT_EQ(s.master->getParameter(kMasterVolume), 0.3f);
    menu.rightClickVolume(0);
    EXPECT_FLOAT_EQ(s.master->getParameter(kMasterVolume), 0.75f);
    s.idle(1);
    EXPECT_FLOAT_EQ(static_cast<ProductMasterPane*>(s.window())->masterVolume()->getValue(), 0.75f);

    // MIDI CC Learn: the hint asks for a control, with the connector line.
    menu.rightClickVolume(6);
    EXPECT_EQ(menu.hint(), "Touch HW control for " + menu.name());
    ASSERT_NE(s.window()->secondHintView(), nullptr);
    EXPECT_TRUE(s.window()->secondHintView()->isVisible());
    // CC 7 on channel 1 from the host binds it; a later CC 7 of 0 sets the volume to 0.
    sendController(s, 7, 100);
    s.idle(2);
    MidiLearn learn;
    ASSERT_TRUE(s.master->copyLearnOfTarget(kMasterVolume, 0, learn));
    EXPECT_EQ(learn.kind, kLearnKindController);
    EXPECT_EQ(learn.number, 7);
    sendController(s, 7, 0);
    s.idle(2);
    EXPECT_FLOAT_EQ(s.master->getParameter(kMasterVolume), 0.0f);
    menu.rightClickVolume(-1);
    EXPECT_EQ(menu.entry(13), "Unlearn CC 7");
}

TEST(ProductContextMenu, HostAutomationGivesTheVolumeAnIdTheHostSeesAndAutomates)
{
    producteditor::Session s;
    ASSERT_TRUE(s.open());
    ProductMenu menu(s);
    s.host.startPlaying(44100.0f, 256);

    menu.rightClickVolume(11);
    const int id = s.master->findHostAutomationId(kMasterVolume);
    ASSERT_GE(id, 0);
    EXPECT_EQ(menu.hint(), menu.name() + " Automated, ID=" + std::to_string(id));
    menu.rightClickVolume(-1);
    EXPECT_EQ(menu.entry(11), "Host Automation ID: " + std::to_string(id));
    EXPECT_FALSE(s.window()->getContextMenu()->getEntry(11)->isEnabled());

    // The host sees the id as the master volume: its name, and its value both ways.
    // A VST 2.4 host takes eight bytes of a parameter's name, the terminator included.
    const std::string hostName = s.host.parameterName(id);
    EXPECT_EQ(hostName, menu.name().substr(0, 7));
    const std::string unbound = s.host.parameterName(id + 1);
    EXPECT_NE(unbound, hostName);
    AEffect* effect = s.host.effect();
    effect->setParameter(effect, id, 0.25f);
    EXPECT_FLOAT_EQ(s.master->getParameter(kMasterVolume), 0.25f);
    s.master->setParameterAndNotifyHooks(kMasterVolume, 0, 0, 0.6f);
    EXPECT_FLOAT_EQ(effect->getParameter(effect, id), 0.6f);
}

// A part parameter of part 1 that the part's modulation can target, routed from
// LFOs `routings` times; -1 when the part has none.
int routedTarget(producteditor::Session& s, int routings)
{
    return productroutings::routeFreeTarget(dynamic_cast<SynthEngine*>(s.master->part(0)), routings);
}

TEST(ProductContextMenu, ShowModulationListsThePartEnginesRoutings)
{
    producteditor::Session s;
    ASSERT_TRUE(s.open());
    ProductMenu menu(s);
    auto* part = dynamic_cast<SynthEngine*>(s.master->part(0));
    ASSERT_NE(part, nullptr);
    const int first = s.master->partParameterBase(0);
    for (int routings : {1, 2}) {
        SCOPED_TRACE(routings);
        const int p = routedTarget(s, routings);
        ASSERT_GE(p, 0);
        // The engine's own names of the routings, in order.
        std::vector<std::string> names;
        for (int r = 0; r < routings; ++r) {
            int kind = 0, sourceFirst = 0, rowFirst = 0, count = 0;
            SimpleString name;
            ASSERT_TRUE(part->findModulationRouting(p, kind, sourceFirst, rowFirst, r, count, &name));
            EXPECT_EQ(count, routings);
            names.push_back(std::string("Modulated by ") + name.text());
        }
        auto* control = new kit::Control(kit::Rect(400, 300, 460, 320), s.window(), first + p);
        s.window()->addControl(control);
        menu.user.queueMenuCancel();
        s.driver->mouseDown(410, 305, kit::kRButton);
        s.driver->mouseUp(410, 305, kit::kRButton);
        ASSERT_EQ(s.window()->contextTarget(), control);
        ContextMenu* shown = s.window()->getContextMenu();
        EXPECT_TRUE(shown->getEntry(2)->isEnabled());
        EXPECT_EQ(menu.entry(3), "Show Modulation");
        EXPECT_TRUE(shown->getEntry(3)->isEnabled());
        EXPECT_TRUE(shown->getEntry(4)->isEnabled());
        PopupMenu* routingsMenu = s.window()->showModulationMenu();
        if (routings == 1) {
            EXPECT_EQ(shown->getEntry(3)->getSubmenu(), nullptr);
        } else {
            EXPECT_EQ(shown->getEntry(3)->getSubmenu(), routingsMenu);
        }
        ASSERT_EQ(routingsMenu->getNbEntries(), routings);
        for (int r = 0; r < routings; ++r)
            EXPECT_EQ(routingsMenu->getEntry(r)->getTitle(), names[r]);
        s.window()->removeOwnedView(control, true);
        control->forget();
    }
}

} // namespace productcontextmenu
