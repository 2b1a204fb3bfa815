// The Vorl page in the product's own editor: the plug-in started by the test host
// through its entry point, the part editor's makers and the custom pages registered as
// the module registers them, the editor opened headless and driven by injected mouse
// events. Part 0's "Vorl" page is reached as a musician reaches it: the first page tab
// leads to the "Custom" page by way of page 0, and the custom page's back button goes
// back there. It is the Vorl pane; its pad sets the master's "Vorl Radius" and "Vorl
// Angle" inside one edit gesture of the editor per drag; its on/off switch centres the
// handle and stops the recorder; its dice button records "Vorl Dice" and sends the
// dice parameter on the press only; the record switch sends the menus' record index
// and shows the engine's record state; the chaos switch makes the handle rest where
// the chaos state was placed; the pad's menu swaps the learn target.
#include "BitmapButtons.h"
#include "EngineObservers.h"
#include "KitTestSupport.h"
#include "ModalResponder.h"
#include "PartEditor.h"
#include "PartEditorInstalled.h"
#include "PopupMenu.h"
#include "ProductCustomPageSupport.h"
#include "ProductEditorSupport.h"
#include "ProductPaneSupport.h"
#include "ProductSoundSupport.h"
#include "RhEngine.h"
#include "SteppersAndContextMenus.h"
#include "SimpleString.h"
#include "TestSupport.h"
#include "UndoManager.h"
#include "ValueConversions.h"
#include "VorlControl.h"
#include "VorlPane.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace productvorlpane {

constexpr int kX = ProductMasterPane::kStripOffsetX;
constexpr std::int32_t kP = 756;  // part 0's first master parameter
constexpr std::int32_t kRadius = kP + VorlPane::kRadiusOffset;  // 3293, "Vorl Radius"
constexpr std::int32_t kAngle = kP + VorlPane::kAngleOffset;    // 3292, "Vorl Angle"
constexpr std::int32_t kRecord = kP + VorlPane::kRecordOffset;
constexpr std::int32_t kOnOff = kP + VorlPane::kOnOffOffset;

// Counts what reaches one parameter of the part engine.
struct ParameterSpy : ParameterListener {
    float parameterChanged(int, intptr_t, float value) override
    {
        values.push_back(value);
        return value;
    }
    std::vector<float> values;
};

// Stands between the pane and its owner, the part editor: hears what the pane sends
// and passes it on.
struct OwnerTap : GOControlListener {
    explicit OwnerTap(GOControlListener* owner) : owner(owner) {}
    void valueChanged(kit::DrawContext* context, kit::Control* control) override
    {
        sent.push_back({control->getTag(), control->getValue()});
        owner->valueChanged(context, control);
    }
    GOControlListener* owner;
    std::vector<std::pair<std::int32_t, float>> sent;
};

// Part 0's editor on show (its tab in the window's strip), on its "Vorl" page as a
// musician reaches it: the part's first page tab leads to the "Custom" page through the
// "Vorl" page, so that the custom page's way back leads there.
VorlPane* showVorlPage(producteditor::Session& s)
{
    s.driver->click(kX + 245 + 5, 55);
    s.idle(1);
    auto* editor = dynamic_cast<PartEditor*>(s.window()->getPartPane(0));
    if (!editor) {
        ADD_FAILURE() << "no part editor";
        return nullptr;
    }
    s.driver->click(kX + 231 + 30, 117 + 10);
    s.idle(1);
    if (editor->getCurrentPage() != PartEditor::kCustomPage) {
        ADD_FAILURE() << "the first tab shows page " << editor->getCurrentPage();
        return nullptr;
    }
    auto* custom = dynamic_cast<CustomControlPane*>(editor->customPane());
    if (!custom) {
        ADD_FAILURE() << "the custom page is not the custom control pane";
        return nullptr;
    }
    // The way back goes with the part's next refresh.
    productpane::click(s, custom->backButton());
    s.idle(1);
    GOPane* shown = editor->pageAt(editor->getCurrentPage());
    if (editor->getCurrentPage() != PartEditor::kVorlPage || !dynamic_cast<VorlPane*>(shown))
        ADD_FAILURE() << "page " << editor->getCurrentPage() << " is " << (shown ? shown->getTypeName() : "none");
    return editor->getCurrentPage() == PartEditor::kVorlPage ? dynamic_cast<VorlPane*>(shown) : nullptr;
}

// A point of the pad's own coordinates in the window.
kit::Point inWindow(VorlPane* pane, double x, double y)
{
    return pane->pad()->getParentView()->localToFrame(kit::Point(x, y));
}

struct VorlPage {
    VorlPage()
    {
        if (!s.open())
            return;
        pane = showVorlPage(s);
    }
    // Vorl on, with a click on its switch.
    void switchOn()
    {
        productpane::click(s, pane->onOffSwitch());
        s.idle(1);
    }

    PartEditorInstalled installed;
    productcustompage::CustomPagesInstalled custom;
    producteditor::Session s;
    VorlPane* pane = nullptr;
};

TEST(ProductVorlPane, PartZerosVorlPageIsThePaneAndItsPadSetsRadiusAndAngleInOneEditGesture)
{
    VorlPage page;
    ASSERT_NE(page.pane, nullptr) << page.s.driver->dumpTree();
    producteditor::Session& s = page.s;
    VorlPane* pane = page.pane;
    EXPECT_EQ(s.driver->dumpTree().find("PlaceholderPartPane Vorl"), std::string::npos);
    page.switchOn();
    ASSERT_GT(s.master->getParameter(kOnOff), 0.5f);
    ASSERT_GT(pane->onOffSwitch()->getValue(), 0.5f);

    VorlMotionControl* pad = pane->pad();
    const double cx = pad->centreX();
    const double cy = pad->centreY();
    const double top = cy - pad->rimRadius();
    // The pad's mouse area starts 3 units below the circle's top: the press lands just
    // inside, straight above the centre, and the drag goes on above the rim.
    const kit::Point press = inWindow(pane, cx, top + 5);
    const kit::Point above = inWindow(pane, cx, top - 40);
    EXPECT_FALSE(s.editor->isInEditGesture());
    s.driver->mouseDown(press.x, press.y);
    EXPECT_TRUE(s.editor->isInEditGesture());
    s.driver->mouseMoved(above.x, above.y - 20);
    s.driver->mouseMoved(above.x, above.y);
    EXPECT_TRUE(s.editor->isInEditGesture());
    EXPECT_FLOAT_EQ(s.master->getParameter(kRadius), 1.0f);
    EXPECT_FLOAT_EQ(s.master->getParameter(kAngle), 0.25f);
    s.driver->mouseUp(above.x, above.y);
    EXPECT_FALSE(s.editor->isInEditGesture());
    EXPECT_FLOAT_EQ(s.master->getParameter(kRadius), 1.0f);
    EXPECT_FLOAT_EQ(s.master->getParameter(kAngle), 0.25f);
    ASSERT_NE(s.master->getUndoManager(), nullptr);
    EXPECT_FALSE(s.master->getUndoManager()->isSuspended());

    // A click outside the circle, up and to the left of it, puts the handle on the rim
    // in that direction.
    const kit::Point corner = inWindow(pane, cx - 150, cy - 150);
    s.driver->mouseDown(corner.x, corner.y);
    EXPECT_TRUE(s.editor->isInEditGesture());
    s.driver->mouseUp(corner.x, corner.y);
    EXPECT_FALSE(s.editor->isInEditGesture());
    EXPECT_FLOAT_EQ(s.master->getParameter(kRadius), 1.0f);
    EXPECT_NEAR(s.master->getParameter(kAngle), 0.375f, 1e-6);

    // A click at the centre: radius 0, angle 0.
    const kit::Point centre = inWindow(pane, cx, cy);
    s.driver->click(centre.x, centre.y);
    EXPECT_FLOAT_EQ(s.master->getParameter(kRadius), 0.0f);
    EXPECT_FLOAT_EQ(s.master->getParameter(kAngle), 0.0f);
}

TEST(ProductVorlPane, SwitchingVorlOnCentresTheHandleSendsTheCentreAndStopsTheRecorder)
{
    VorlPage page;
    ASSERT_NE(page.pane, nullptr);
    producteditor::Session& s = page.s;
    VorlPane* pane = page.pane;
    // Somewhere off the centre first.
    s.master->setParameterAndNotifyHooks(kRadius, 0, 0, 0.75f);
    s.master->setParameterAndNotifyHooks(kAngle, 0, 0, 0.5f);
    s.idle(1);
    EXPECT_FLOAT_EQ(pane->pad()->radius(0), 0.75f);
    EXPECT_FLOAT_EQ(pane->pad()->angle(0), 0.5f);

    auto* engine = dynamic_cast<RhEngine*>(s.master->part(0));
    ASSERT_NE(engine, nullptr);
    // The order things reach the part engine: radius, angle, record, then the switch.
    struct OrderSpy : ParameterListener {
        float parameterChanged(int index, intptr_t, float value) override
        {
            seen.push_back({index, value});
            return value;
        }
        std::vector<std::pair<int, float>> seen;
    } spy;
    for (int index : {VorlPane::kRadiusOffset, VorlPane::kAngleOffset, VorlPane::kRecordOffset, VorlPane::kOnOffOffset})
        engine->addParameterListener(&spy, index, 0);
    page.switchOn();
    for (int index : {VorlPane::kRadiusOffset, VorlPane::kAngleOffset, VorlPane::kRecordOffset, VorlPane::kOnOffOffset})
        engine->removeParameterListener(&spy, index);
    ASSERT_GE(spy.seen.size(), 4u);
    EXPECT_EQ(spy.seen[0].first, VorlPane::kRadiusOffset);
    EXPECT_EQ(spy.seen[0].second, 0.0f);
    EXPECT_EQ(spy.seen[1].first, VorlPane::kAngleOffset);
    EXPECT_EQ(spy.seen[1].second, 0.0f);
    EXPECT_EQ(spy.seen[2].first, VorlPane::kRecordOffset);
    EXPECT_EQ(spy.seen[2].second, indexToParameterValue(1));
    EXPECT_EQ(spy.seen.back().first, VorlPane::kOnOffOffset);
    EXPECT_GT(spy.seen.back().second, 0.5f);
    EXPECT_FLOAT_EQ(pane->pad()->radius(0), 0.0f);
    EXPECT_FLOAT_EQ(pane->pad()->angle(0), 0.0f);
    EXPECT_FLOAT_EQ(s.master->getParameter(kRadius), 0.0f);
    EXPECT_FLOAT_EQ(s.master->getParameter(kAngle), 0.0f);
    EXPECT_GT(s.master->getParameter(kOnOff), 0.5f);
    ASSERT_NE(s.master->getUndoManager(), nullptr);
    EXPECT_FALSE(s.master->getUndoManager()->isSuspended());
}

TEST(ProductVorlPane, DiceRecordsAnUndoStepOnPressAndReleaseSendsOnlyOnPressAndStaysLitTenIdles)
{
    VorlPage page;
    ASSERT_NE(page.pane, nullptr);
    producteditor::Session& s = page.s;
    VorlPane* pane = page.pane;
    UndoManager* undo = s.master->getUndoManager();
    ASSERT_NE(undo, nullptr);
    OwnerTap tap(pane->getOwner());
    pane->setOwner(&tap);

    const int steps = undo->stepCount();
    const kit::Point at = producteditor::centreInWindow(pane->diceButton());
    s.driver->mouseDown(at.x, at.y);
    ASSERT_EQ(tap.sent.size(), 1u) << "the press sends the dice parameter";
    EXPECT_EQ(tap.sent[0].first, kP + VorlPane::kDiceOffset);
    EXPECT_EQ(tap.sent[0].second, 0.0f);
    EXPECT_FALSE(undo->isSuspended());
    s.driver->mouseUp(at.x, at.y);
    EXPECT_EQ(tap.sent.size(), 1u) << "the release sends nothing";
    EXPECT_FALSE(undo->isSuspended());
    ASSERT_EQ(undo->stepCount(), steps + 2);
    for (int k : {steps, steps + 1}) {
        EXPECT_STREQ(undo->getStep(k)->label.text(), VorlPane::kDiceUndoLabel);
        EXPECT_EQ(undo->getStep(k)->part, 0);
        EXPECT_EQ(undo->getStep(k)->changeId, kP + VorlPane::kDiceOffset);
    }

    // While the manager is suspended by someone else, nothing is recorded and the pane
    // leaves it suspended as it found it.
    undo->suspend(1);
    s.driver->mouseDown(at.x, at.y);
    s.driver->mouseUp(at.x, at.y);
    EXPECT_EQ(undo->stepCount(), steps + 2);
    EXPECT_TRUE(undo->isSuspended());
    undo->resume(1);
    EXPECT_FALSE(undo->isSuspended());
    EXPECT_EQ(tap.sent.size(), 2u);
    pane->setOwner(tap.owner);

    // The engine's report lights the button for ten idle calls of the page. The report
    // reaches the page with the window's next parameter refresh, and that refresh's
    // part refresh is the page's first idle call after it. That refresh is one idle
    // body of the editor, run here directly: through the host's idle calls its timer
    // decides, and a thread held up between the pair's two calls would get two.
    for (int k = 0; k < 12; ++k)
        pane->idle();
    ASSERT_EQ(pane->diceButton()->getValue(), 0.0f);
    s.master->setParameterAndNotifyHooks(kP + VorlPane::kDiceOffset, 0, 0, indexToParameterValue(3));
    s.editor->idleUpdate();
    EXPECT_EQ(pane->diceButton()->getValue(), 1.0f);
    EXPECT_EQ(pane->diceCountdown(), VorlPane::kDiceLitIdles - 1);
    for (int i = 2; i < VorlPane::kDiceLitIdles; ++i) {
        pane->idle();
        EXPECT_EQ(pane->diceButton()->getValue(), 1.0f) << "idle " << i;
    }
    pane->idle();
    EXPECT_EQ(pane->diceButton()->getValue(), 0.0f);
    EXPECT_EQ(pane->diceCountdown(), 0);
    pane->idle();
    EXPECT_EQ(pane->diceButton()->getValue(), 0.0f);
}

TEST(ProductVorlPane, TheRecordSwitchSendsTheMenusIndexAndShowsTheEnginesRecordState)
{
    VorlPage page;
    ASSERT_NE(page.pane, nullptr);
    producteditor::Session& s = page.s;
    VorlPane* pane = page.pane;
    page.switchOn();

    // Every sync and length the menus offer, through their choices.
    auto* engine = dynamic_cast<RhEngine*>(s.master->part(0));
    ASSERT_NE(engine, nullptr);
    ParameterSpy record;
    engine->addParameterListener(&record, VorlPane::kRecordOffset, 0);
    const int expected[2][4] = {{102, 103, 104, 105}, {2, 3, 4, 5}};
    for (int sync = 0; sync < 2; ++sync)
        for (int length = 0; length < 4; ++length) {
            pane->syncMenu()->selectIndex(sync);
            pane->lengthMenu()->selectIndex(length);
            record.values.clear();
            productpane::click(s, pane->recordSwitch());
            ASSERT_FALSE(record.values.empty()) << sync << "," << length;
            EXPECT_EQ(parameterValueToIndex(record.values.front()), expected[sync][length]) << sync << "," << length;
            // Stop again.
            s.master->setParameterAndNotifyHooks(kRecord, 0, 0, indexToParameterValue(1));
        }
    engine->removeParameterListener(&record, VorlPane::kRecordOffset);
    EXPECT_EQ(VorlPane::recordIndexFor(7, 2), 102);

    // The engine's reports: armed blinks, recording lights, playing stops the handle's
    // own motion and shows the other handle.
    struct Report {
        int index;
        float lit;
        bool alternate;
    };
    for (const Report& r : {Report{1025, 1.0f, true}, Report{1024, 0.0f, true}, Report{256, 1.0f, true},
                            Report{1, 0.0f, false}, Report{128, 0.0f, true}}) {
        engine->notifyParameterListeners(VorlPane::kRecordOffset, indexToParameterValue(r.index));
        EXPECT_EQ(pane->recordSwitch()->getValue(), r.lit) << r.index;
        EXPECT_EQ(pane->pad()->usesAlternateHandle(), r.alternate) << r.index;
    }
    EXPECT_FALSE(pane->pad()->motionAllowed());
    // Until the next release of the handle.
    const kit::Point p = inWindow(pane, pane->pad()->centreX() + 40, pane->pad()->centreY());
    s.driver->mouseDown(p.x, p.y);
    EXPECT_FALSE(pane->pad()->motionAllowed());
    s.driver->mouseUp(p.x, p.y);
    EXPECT_TRUE(pane->pad()->motionAllowed());
}

// Blocks through the host, as it plays.
void renderBlocks(producteditor::Session& s, int blocks)
{
    static float buffers[16][productsound::kFrames];
    float* outputs[16];
    for (int i = 0; i < 16; ++i)
        outputs[i] = buffers[i];
    for (int b = 0; b < blocks; ++b)
        s.host.processReplacing(nullptr, outputs, productsound::kFrames);
}

TEST(ProductVorlPane, TheRecordersOwnStatesReachTheRecordSwitchThroughTheHostsIdle)
{
    VorlPage page;
    ASSERT_NE(page.pane, nullptr);
    producteditor::Session& s = page.s;
    VorlPane* pane = page.pane;
    page.switchOn();
    s.host.startPlaying(productsound::kRate, productsound::kFrames);
    renderBlocks(s, 2);
    // A free recording, armed by the switch: it blinks, the other handle shows.
    pane->syncMenu()->selectIndex(1);
    pane->lengthMenu()->selectIndex(0);
    productpane::click(s, pane->recordSwitch());
    int lit = 0;
    int dark = 0;
    for (int i = 0; i < 64; ++i) {
        s.idle(1);
        (pane->recordSwitch()->getValue() > 0.5f ? lit : dark) += 1;
        // The first idle may still show the editor's echo of the stored index.
        if (i > 0)
            EXPECT_TRUE(pane->pad()->usesAlternateHandle()) << i;
    }
    EXPECT_GT(lit, 0);
    EXPECT_GT(dark, 0);

    // The handle moves while the host plays: the recording starts and the switch
    // stays lit.
    const kit::Point from = inWindow(pane, pane->pad()->centreX() + 40, pane->pad()->centreY());
    const kit::Point to = inWindow(pane, pane->pad()->centreX(), pane->pad()->centreY() - 40);
    s.driver->mouseDown(from.x, from.y);
    s.driver->mouseMoved(to.x, to.y);
    renderBlocks(s, 4);
    for (int i = 0; i < 40; ++i) {
        s.idle(1);
        EXPECT_EQ(pane->recordSwitch()->getValue(), 1.0f) << i;
    }
    s.driver->mouseUp(to.x, to.y);

    // Stopped by the on/off switch's record index 1: the switch goes dark, the own
    // handle returns.
    s.master->setParameterAndNotifyHooks(kRecord, 0, 0, indexToParameterValue(VorlPane::kRecordStop));
    renderBlocks(s, 2);
    s.idle(2);
    EXPECT_EQ(pane->recordSwitch()->getValue(), 0.0f);
    EXPECT_FALSE(pane->pad()->usesAlternateHandle());
}

TEST(ProductVorlPane, AfterTheChaosSwitchTheHandleRestsWhereTheChaosStateWasPlacedUntilTheNextRelease)
{
    std::srand(4711);
    VorlPage page;
    ASSERT_NE(page.pane, nullptr);
    producteditor::Session& s = page.s;
    VorlPane* pane = page.pane;
    page.switchOn();
    VorlMotionControl* pad = pane->pad();
    const double cx = pad->centreX(), cy = pad->centreY();

    // A drag places the chaos state at each step; the last step is at (cx + 60, cy - 60).
    const kit::Point a = inWindow(pane, cx + 20, cy);
    const kit::Point b = inWindow(pane, cx + 60, cy - 60);
    s.driver->mouseDown(a.x, a.y);
    s.driver->mouseMoved(b.x, b.y);
    const float placedRadius = pad->radius(0), placedAngle = pad->angle(0);
    s.driver->mouseUp(b.x, b.y);

    productpane::click(s, pane->chaosSwitch());
    EXPECT_EQ(pad->currentMotion(), &pad->chaosMotion());
    EXPECT_EQ(pad->chaosMotion().dt, 0.0);
    // Moved elsewhere by the engine; the ticks bring it back to the placed state and it rests.
    s.master->setParameterAndNotifyHooks(kRadius, 0, 0, 0.1f);
    for (int i = 0; i < 5; ++i)
        pane->idle();
    EXPECT_NEAR(pad->radius(0), placedRadius, 1e-5);
    EXPECT_NEAR(pad->angle(0), placedAngle, 1e-5);
    for (int i = 0; i < 5; ++i)
        pane->idle();
    EXPECT_NEAR(pad->radius(0), placedRadius, 1e-5);

    // A fling starts the walk with the fling's speed: the handle wanders off.
    const kit::Point c = inWindow(pane, cx - 60, cy + 30);
    s.driver->mouseDown(b.x, b.y);
    s.driver->mouseMoved(c.x, c.y);
    s.driver->mouseUp(c.x, c.y);
    EXPECT_GT(pad->chaosMotion().dt, 0.0);
    const float r0 = pad->radius(0), a0 = pad->angle(0);
    int moved = 0;
    for (int i = 0; i < 50; ++i) {
        const float r = pad->radius(0), an = pad->angle(0);
        pane->idle();
        moved += (pad->radius(0) != r || pad->angle(0) != an) ? 1 : 0;
        EXPECT_GE(pad->radius(0), 0.0f);
        EXPECT_LE(pad->radius(0), 1.0f);
    }
    EXPECT_GT(moved, 40);
    EXPECT_TRUE(pad->radius(0) != r0 || pad->angle(0) != a0);
    // The switch off again: the inertia motion is current.
    productpane::click(s, pane->chaosSwitch());
    EXPECT_EQ(pad->currentMotion(), &pad->inertiaMotion());
}

TEST(ProductVorlPane, ThePadsMenuSwapsTheLearnTargetBetweenRadiusAndAngle)
{
    VorlPage page;
    ASSERT_NE(page.pane, nullptr);
    producteditor::Session& s = page.s;
    VorlPane* pane = page.pane;
    ContextMenu* menu = pane->padMenu();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(pane->pad()->contextMenu, menu);
    EXPECT_EQ(pane->pad()->getTag(), kAngle);
    SimpleString title, other;
    ASSERT_TRUE(menu->getEntryTitle(0, title));
    ASSERT_TRUE(menu->getEntryTitle(1, other));
    EXPECT_STREQ(title.text(), "MIDI Learn and Automation for Angle");
    EXPECT_STREQ(other.text(), "Switch to Radius");

    // A right click on the pad offers the pad's entries with the editor's learn entries;
    // "Switch to Radius" is chosen.
    kit::ScriptedResponder user;
    productpane::ResponderScope scope(&user);
    user.queueMenuEntry(1);
    const kit::Point at = inWindow(pane, pane->pad()->centreX() + 30, pane->pad()->centreY());
    s.driver->mouseDown(at.x, at.y, kit::kRButton);
    s.driver->mouseUp(at.x, at.y, kit::kRButton);
    s.idle(1);
    ASSERT_FALSE(user.requests().empty()) << "the right click opened no menu";
    const auto& entries = user.requests().front().entries;
    ASSERT_GE(entries.size(), 3u);
    EXPECT_EQ(entries[0], "MIDI Learn and Automation for Angle");
    EXPECT_EQ(entries[1], "Switch to Radius");
    EXPECT_EQ(pane->pad()->getTag(), kRadius);
    ASSERT_TRUE(menu->getEntryTitle(0, title));
    ASSERT_TRUE(menu->getEntryTitle(1, other));
    EXPECT_STREQ(title.text(), "MIDI Learn and Automation for Radius");
    EXPECT_STREQ(other.text(), "Switch to Angle");

    // And back.
    pane->controlContextMenu(nullptr, pane->pad(), 1, kit::Point());
    EXPECT_EQ(pane->pad()->getTag(), kAngle);
    ASSERT_TRUE(menu->getEntryTitle(1, other));
    EXPECT_STREQ(other.text(), "Switch to Radius");
}

} // namespace productvorlpane

namespace productvorlpane {

TEST(ProductVorlPane, AnEngineReportFromAnotherThreadWaitsForThePagesNextIdleCall)
{
    VorlPage page;
    ASSERT_NE(page.pane, nullptr);
    producteditor::Session& s = page.s;
    VorlPane* pane = page.pane;
    auto* engine = dynamic_cast<RhEngine*>(s.master->part(0));
    ASSERT_NE(engine, nullptr);
    ASSERT_EQ(pane->pad()->radius(0), 0.0f);
    // The host's automation thread reports the radius and the record state.
    std::thread automation([engine] {
        engine->notifyParameterListeners(VorlPane::kRadiusOffset, 0.625f);
        engine->notifyParameterListeners(VorlPane::kRecordOffset, indexToParameterValue(VorlPane::kRecordRecording));
    });
    automation.join();
    EXPECT_EQ(pane->pad()->radius(0), 0.0f);
    EXPECT_EQ(pane->recordSwitch()->getValue(), 0.0f);
    pane->idle();
    EXPECT_EQ(pane->pad()->radius(0), 0.625f);
    EXPECT_EQ(pane->recordSwitch()->getValue(), 1.0f);
    EXPECT_TRUE(pane->pad()->usesAlternateHandle());
    // Taken once: a later idle call changes nothing.
    pane->pad()->setRadius(0, 0.25f);
    pane->idle();
    EXPECT_EQ(pane->pad()->radius(0), 0.25f);
}

} // namespace productvorlpane

namespace productvorlpane {

// Which of the two handle pictures the rendered window shows where the pad draws point
// 0: 0 the handle, 1 the alternate handle, -1 neither (read back by python3 from the
// PNG files).
int shownHandle(producteditor::Session& s, VorlPane* pane, const std::string& folder, const char* name)
{
    const std::string png = folder + "/" + name + ".png";
    if (!s.driver->renderToPng(png))
        return -2;
    const kit::Rect r = pane->pad()->handleRect(0);
    const kit::Point corner = pane->pad()->getParentView()->localToFrame(kit::Point(r.left, r.top));
    const std::string at = std::to_string(int(corner.x)) + "," + std::to_string(int(corner.y));
    const char* const pictures[2] = {"/bmp06227.png", "/bmp06230.png"};
    for (int k = 0; k < 2; ++k) {
        const std::string check = brastel::test::systemPython() + " '" +
                                  brastel::test::sourcePath("tests/gui/editor/scripts/check_layer_lamps.py") + "' '" +
                                  png + "' '" + kittest::builtResources() + pictures[k] + "' 1 " + at;
        std::string out;
        if (brastel::test::runCommand(check, &out) != 0)
            return -3;
        if (std::atoi(out.c_str()) == 0)
            return k;
    }
    return -1;
}

TEST(ProductVorlPane, TheHandleIsDrawnAtTheReportedPlaceAndTheAlternateHandleWhileTheEngineRecords)
{
    VorlPage page;
    ASSERT_NE(page.pane, nullptr);
    producteditor::Session& s = page.s;
    VorlPane* pane = page.pane;
    const std::string folder = brastel::test::makeTempDir("vorlhandle");
    // Halfway down from the centre.
    s.master->setParameterAndNotifyHooks(kRadius, 0, 0, 0.5f);
    s.master->setParameterAndNotifyHooks(kAngle, 0, 0, 0.75f);
    s.idle(2);
    ASSERT_FLOAT_EQ(pane->pad()->radius(0), 0.5f);
    const kit::Rect r = pane->pad()->handleRect(0);
    EXPECT_EQ((r.left + r.right) / 2, pane->pad()->centreX());
    EXPECT_EQ((r.top + r.bottom) / 2, pane->pad()->centreY() + 81);
    EXPECT_EQ(shownHandle(s, pane, folder, "resting"), 0);

    // The record state as the engine holds it, so that the window's parameter refresh
    // brings the same state again.
    s.master->setParameterAndNotifyHooks(kRecord, 0, 0, indexToParameterValue(VorlPane::kRecordRecording));
    s.idle(1);
    EXPECT_EQ(pane->recordSwitch()->getValue(), 1.0f);
    EXPECT_EQ(shownHandle(s, pane, folder, "recording"), 1);
    s.master->setParameterAndNotifyHooks(kRecord, 0, 0, indexToParameterValue(VorlPane::kRecordStop));
    s.idle(1);
    EXPECT_EQ(shownHandle(s, pane, folder, "stopped"), 0);
    brastel::test::runCommand("rm -rf '" + folder + "'");
}

// ---------------------------------------------------------------------------
// What the musician hears: A3 on the built-in synth patch with the Vorl on, the handle
// at the centre and then put on the rim; numpy and scipy measure the
// harmonics of each render.

constexpr int kA3 = 57;

std::vector<std::vector<double>> harmonicLevels(const std::vector<std::vector<float>>& renders)
{
    std::vector<std::vector<double>> levels = productsound::layerSoundMeasures(renders, "vorl_morph", 220);
    for (auto& row : levels)
        row.resize(12); // the harmonics; the last figure is not needed here
    return levels;
}

double largestDifferenceDb(const std::vector<double>& a, const std::vector<double>& b)
{
    double largest = 0.0;
    // Harmonics above -60 dB in either render: below that the window's leakage rules.
    for (size_t n = 0; n < a.size() && n < b.size(); ++n)
        if (a[n] > -60.0 || b[n] > -60.0)
            largest = std::max(largest, std::fabs(a[n] - b[n]));
    return largest;
}

TEST(ProductVorlPaneSound, TheHandleOnTheRimMorphsTheSoundThatTheCentreLeavesAsItWas)
{
    VorlPage page;
    ASSERT_NE(page.pane, nullptr);
    producteditor::Session& s = page.s;
    ASSERT_TRUE(productsound::playsBuiltInSynthPatch(s, 0, kA3));
    // A dice of a known number rather than a random one, so that the switch-on builds
    // the same morph groups every run.
    s.master->setParameterAndNotifyHooks(kP + VorlPane::kDiceOffset, 0, 0, indexToParameterValue(1));
    page.switchOn();
    ASSERT_GT(s.master->getParameter(kOnOff), 0.5f);
    s.idle(2);

    VorlMotionControl* pad = page.pane->pad();
    const kit::Point centre = inWindow(page.pane, pad->centreX(), pad->centreY());
    s.driver->click(centre.x, centre.y);
    s.idle(2);
    ASSERT_FLOAT_EQ(s.master->getParameter(kRadius), 0.0f);
    const std::vector<float> atCentre = productsound::playKey(s, 0, kA3, 0.4f, 4, 1.0f);
    const std::vector<float> atCentreAgain = productsound::playKey(s, 0, kA3, 0.4f, 4, 1.0f);

    // A click outside the circle, up and to the left, without a move: the handle
    // stays still on the rim.
    const kit::Point outside = inWindow(page.pane, pad->centreX() - 150, pad->centreY() - 150);
    s.driver->click(outside.x, outside.y);
    s.idle(2);
    ASSERT_FLOAT_EQ(s.master->getParameter(kRadius), 1.0f);
    ASSERT_NEAR(s.master->getParameter(kAngle), 0.375f, 1e-6);
    const std::vector<float> onRim = productsound::playKey(s, 0, kA3, 0.4f, 4, 1.0f);

    // Back at the centre the sound is the first one again.
    s.driver->click(centre.x, centre.y);
    s.idle(2);
    const std::vector<float> backAtCentre = productsound::playKey(s, 0, kA3, 0.4f, 4, 1.0f);

    const auto levels = harmonicLevels({atCentre, atCentreAgain, onRim, backAtCentre});
    ASSERT_EQ(levels.size(), 4u);
    EXPECT_GT(levels[0][0], -60.0) << "the centre render is silent";
    EXPECT_LT(largestDifferenceDb(levels[0], levels[1]), 0.5);
    EXPECT_GT(largestDifferenceDb(levels[0], levels[2]), 3.0);
    EXPECT_LT(largestDifferenceDb(levels[0], levels[3]), 0.5);
}

} // namespace productvorlpane
