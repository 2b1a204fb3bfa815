// How part 0's "Custom" page takes its events and goes away in the product's own editor:
// each report of a dragged knob reaches the part editor once, parked views are trimmed
// while a press is still held in one of them, the engine's touch reports reach the page
// through its idle work. Values are read back from the master and the part's custom controls.
#include "CustomControl.h"
#include "CustomControlPane.h"
#include "CustomControlsEngine.h"
#include "DesignerPanel.h"
#include "KnobsAndFaders.h"
#include "LabelledComposites.h"
#include "ModalResponder.h"
#include "PartEditorInstalled.h"
#include "PresetMenus.h"
#include "ProductCustomPageSupport.h"
#include "ProductEditorSupport.h"
#include "TestSupport.h"
#include "VexoEngine.h"

#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <string>
#include <vector>

namespace productcustompage {

namespace {

constexpr std::int32_t kEventsEditPress = kit::kLButton | kit::kAlt;
constexpr int kEventsPartFirst = 756;
// A parameter of layer A the part's target menu lists ("Amp" > "Layer A").
constexpr int kEventsLevelTarget = 8;

// Seventy-two knobs: control 0 at (20, 520), the others in rows on the page.
std::string eventsSeventyTwoKnobs()
{
    std::string controls = "7:20:520:1:1";
    for (int i = 1; i < CustomControlPane::kControlCount; ++i)
        controls += " 7:" + std::to_string(300 + 45 * (i % 12)) + ":" + std::to_string(330 + 45 * (i / 12)) + ":1:1";
    return controls;
}

// Stands between a control and its listener: counts its reports of one control and
// passes every call on.
struct EventsReportCount : GOControlListener {
    void valueChanged(kit::DrawContext* context, kit::Control* control) override
    {
        if (control == watched)
            values.push_back(control->getValue());
        next->valueChanged(context, control);
    }
    std::int32_t controlModifierClicked(kit::DrawContext* context, kit::Control* control,
                                        std::int32_t buttons) override
    {
        return next->controlModifierClicked(context, control, buttons);
    }
    void controlBeginEdit(kit::DrawContext* context, kit::Control* control) override
    {
        next->controlBeginEdit(context, control);
    }
    void controlEndEdit(kit::DrawContext* context, kit::Control* control) override
    {
        next->controlEndEdit(context, control);
    }
    kit::ControlListener* next = nullptr;
    const kit::Control* watched = nullptr;
    std::vector<float> values;
};

class ProductPaneEvents : public ProductCustomPageFixture {
protected:
    ~ProductPaneEvents() override { kit::setModalResponder(nullptr); }

    void open(const std::string& controls, bool designer)
    {
        library = brastel::test::makeTempDir("eventslib") + "/Events Set";
        patch = makeSkinnedLibrary(library, "Events Set", "--png Background:900x700:#336699", "Events", controls);
        s.designer = designer;
        pane = openCustomPage(s, patch, "Events Set");
        kit::connectPlatformPanels();
        kit::setModalResponder(&responder);
    }

    CustomControlsEngine* controls() { return dynamic_cast<CustomControlsEngine*>(s.master->getPartEngine(0)); }

    kit::ScriptedResponder responder;
};

} // namespace

TEST_F(ProductPaneEvents, EachReportOfADraggedKnobReachesThePartEditorOnce)
{
    open("7:20:520:1:1", false);
    ASSERT_NE(pane, nullptr);
    // The knob plays layer A's level.
    CustomControl knob;
    ASSERT_EQ(controls()->getCustomControl(0, knob), 1);
    knob.addRoutingTo(kEventsLevelTarget, 0);
    ASSERT_EQ(controls()->setCustomControl(0, knob), 1);
    pane->rebuildControls(0);
    s.idle(1);
    auto* labelled = dynamic_cast<LabelledKnob*>(pane->controlView(0));
    ASSERT_NE(labelled, nullptr);
    const std::int32_t tag = labelled->knob->getTag();
    ASSERT_GE(tag, 0);
    const kit::Point p = producteditor::centreInWindow(labelled->knob);
    // What the knob reports to the page, and what of it reaches the page's owner, the
    // part editor.
    EventsReportCount reported;
    reported.next = labelled->knob->getListener();
    reported.watched = labelled->knob;
    labelled->knob->setListener(&reported);
    EventsReportCount owned;
    owned.next = pane->getOwner();
    owned.watched = labelled->knob;
    pane->setOwner(&owned);
    // Up, then round to the right.
    s.driver->drag(p.x, p.y, p.x + 60, p.y - 60, 8);
    s.idle(2);
    pane->setOwner(static_cast<GOControlListener*>(owned.next));
    labelled->knob->setListener(reported.next);
    ASSERT_FALSE(reported.values.empty());
    // Each report reaches the owner once, with the knob's value of the moment.
    EXPECT_EQ(owned.values, reported.values);
    EXPECT_FLOAT_EQ(s.master->getParameter(kEventsPartFirst + kEventsLevelTarget), labelled->knob->getValue());
}

TEST_F(ProductPaneEvents, ViewsParkedWhileAPressIsHeldKeepTheNewest144AndThePressedOne)
{
    open(eventsSeventyTwoKnobs(), true);
    ASSERT_NE(pane, nullptr);
    const int rebuilds = pane->rebuildCount();
    // An edit press on control 0 selects it and is held.
    auto* labelled = dynamic_cast<LabelledKnob*>(pane->controlView(0));
    ASSERT_NE(labelled, nullptr);
    const kit::Point p = producteditor::centreInWindow(labelled->knob);
    ASSERT_EQ(s.driver->mouseDown(p.x, p.y, kEventsEditPress), kit::kMouseHandled);
    kit::View* pressed = pane->lastPressedView();
    ASSERT_NE(pressed, nullptr);
    ASSERT_EQ(pane->isSlotSelected(0), 1);
    // While it is held, each Option-arrow rebuilds all 72 views: three rebuilds park
    // 216 views, more than the 144 kept.
    int built = 0;
    for (int i = 0; i < CustomControlPane::kControlCount; ++i)
        built += pane->controlView(i) ? 1 : 0;
    ASSERT_EQ(built, CustomControlPane::kControlCount);
    for (int k = 0; k < 3; ++k)
        s.driver->key(0, kit::kKeyRight, kit::kAlt);
    EXPECT_EQ(pane->rebuildCount(), rebuilds + 3);
    EXPECT_EQ(pane->parkedViewCount(0), int(CustomControlPane::kKeptParkedViews) + 1);
    EXPECT_TRUE(pane->isParked(pressed));
    // The newest views parked are the ones the last rebuild replaced: still there.
    std::set<kit::View*> shown;
    for (int i = 0; i < CustomControlPane::kControlCount; ++i)
        shown.insert(pane->controlView(i));
    EXPECT_EQ(shown.count(pressed), 0u);
    // The press ends in the view it began in, where it started: a press held past
    // the drag delay (a busy machine's rebuilds take that long) drags by the
    // pointer's way, and this one has none.
    s.driver->mouseMoved(p.x, p.y, kEventsEditPress);
    s.driver->mouseUp(p.x, p.y, kEventsEditPress);
    s.idle(1);
    EXPECT_EQ(partControl(s, 0).x, 23);
    // Leaving the page trims again: the press is over, the pressed view is kept only
    // among the newest.
    pane->setSubPanesActive(false);
    EXPECT_LE(pane->parkedViewCount(0), int(CustomControlPane::kKeptParkedViews) + 1);
    pane->setSubPanesActive(true);
}

TEST_F(ProductPaneEvents, AnAssignedTouchReachesThePageAtItsIdleTick)
{
    open("7:20:520:1:1", true);
    ASSERT_NE(pane, nullptr);
    CustomControlsEngine* engine = controls();
    ASSERT_NE(engine, nullptr);
    ASSERT_NE(engine->touchListener(), nullptr);
    EXPECT_EQ(engine->touchListener(), pane->touchRelay());
    // The first idle tick with the designer made the routing pages' target menu.
    EXPECT_EQ(pane->curvePopupCreated(), 1);
    EXPECT_TRUE(pane->touchRelay()->acceptTouch(kEventsLevelTarget, 0.5f));
    EXPECT_FALSE(pane->touchRelay()->acceptTouch(99999, 0.5f));

    // "Assign To Next Touched..." arms control 0; the level is touched.
    engine->armCustomControl(0);
    s.master->setParameterAndNotifyHooks(kEventsPartFirst + kEventsLevelTarget, 0, 0, 0.4f);
    EXPECT_EQ(partControl(s, 0).getRoutingCount(), 0);
    s.idle(2);
    EXPECT_EQ(partControl(s, 0).routingTarget(0), kEventsLevelTarget);
    // The page took the report at its idle tick: the control's frame follows the level.
    EXPECT_EQ(pane->controlFrame(0)->getTag(), kEventsPartFirst + kEventsLevelTarget);

}

TEST_F(ProductPaneEvents, TheSubPaneNoticeReturnsTheClusterAndCurveMenusToTheirTitles)
{
    open("7:20:520:1:1", true);
    ASSERT_NE(pane, nullptr);
    DesignerPanel* panel = pane->designer();
    ASSERT_NE(panel, nullptr);
    const char* const titles[] = {"Pane Presets", "Cluster Presets", "Curves"};
    for (int m = 0; m < 3; ++m)
        panel->presetMenu(m)->setFixedLabel("ccx_Chosen");
    pane->notifySubPanes(0);
    // The pane menu keeps what it shows; the others name no preset of this patch.
    EXPECT_STREQ(panel->presetMenu(0)->getFixedLabel(), "ccx_Chosen");
    for (int m = 1; m < 3; ++m)
        EXPECT_STREQ(panel->presetMenu(m)->getFixedLabel(), titles[m]) << m;
}

} // namespace productcustompage
