// The envelope page in the product's own editor: the plug-in started by the test host
// through its entry point, its editor opened headless, and the envelope page of part
// 1's layer 0 that part 1's pane holds. "Double time" chosen from the Edit menu of the
// first envelope halves every point time of the engine's envelope; a slider of the
// envelope's "Env" block dragged there sets its part parameter in the engine; the
// editor's idle ticks light the step lamp of the published play position and the mode
// button of a held modifier key.
#include "StepEnvelopePane.h"

#include "BitmapButtons.h"
#include "EnvelopeCurveView.h"
#include "HorizSlider.h"
#include "ModalResponder.h"
#include "PopupMenu.h"
#include "ProductEditorSupport.h"
#include "StandInPartPane.h"
#include "StoredEnvelope.h"
#include "StripSwitches.h"
#include "SynthEngine.h"

#include <gtest/gtest.h>

#include <vector>

namespace productenvelopeeditor {

constexpr std::int32_t kPartOneFirst = 756;

using producteditor::centreInWindow;
using producteditor::ResponderScope;

// Part 1's layer 0 page shown, and the envelope page it holds.
StepEnvelopePane* layerZeroEnvelopes(producteditor::Session& s)
{
    s.window()->showMainPage(0);
    s.idle(1);
    auto* pane = dynamic_cast<StandInPartPane*>(s.window()->getPartPane(0));
    if (!pane)
        return nullptr;
    pane->showLayerTab(0, 0);
    pane->showPartPage(PartEditorInterface::kLayerPageFirst);
    s.idle(2);
    return pane->envelopePage(0);
}

TEST(ProductEnvelopeEditor, DoubleTimeHalvesTheEnginesPointTimesAndASliderSetsItsPartParameter)
{
    producteditor::Session s;
    ASSERT_TRUE(s.open());
    StepEnvelopePane* page = layerZeroEnvelopes(s);
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(page->isVisible());
    auto* part = dynamic_cast<SynthEngine*>(s.master->part(0));
    ASSERT_NE(part, nullptr);
    EXPECT_EQ(page->getPageCount(), 6);
    // Six pages: the switch 250 units right of the part area's corner.
    const PartEditorSetup& setup = s.window()->getPartPane(0)->setup();
    EXPECT_EQ(page->pageSwitch()->getViewSize().left, setup.x + 250);
    EXPECT_EQ(page->pageSwitch()->getViewSize().top, setup.y + 67);

    page->showPage(0, true);
    EnvelopeEditPane* editor = page->editor(0);
    ASSERT_NE(editor, nullptr);
    const int id = editor->envelopeId();
    ASSERT_EQ(id, part->firstEnvelopeOfLayer(0));
    {
        StoredEnvelope env(5);
        const float times[] = {0.0f, 0.03f, 0.1f, 0.37f, 0.5f, 0.9f};
        for (int i = 5; i >= 0; --i)
            env.setTime(i, times[i]);
        for (int i = 0; i <= 5; ++i)
            env.setLevel(i, i == 5 ? 0.0f : 1.0f - 0.1f * i);
        part->setEnvelope(id, env);
    }
    StoredEnvelope before;
    part->getEnvelope(id, before);
    s.idle(2);

    // "Double time" (entry 3) chosen through the menu at its place in the window.
    kit::ScriptedResponder responder;
    ResponderScope scope(&responder);
    responder.queueMenuEntry(EnvelopeEditPane::kDoubleTime);
    const kit::Point menu = centreInWindow(editor->editMenu());
    s.driver->click(menu.x, menu.y);
    ASSERT_EQ(responder.pendingAnswers(), 0u) << "the Edit menu did not open";
    s.idle(2);
    StoredEnvelope after;
    part->getEnvelope(id, after);
    ASSERT_EQ(after.count(), before.count());
    for (int i = 0; i <= before.count(); ++i) {
        EXPECT_EQ(after.getTime(i), before.getTime(i) / 2) << i;
        EXPECT_EQ(after.getLevel(i), before.getLevel(i)) << i;
    }
    EXPECT_EQ(editor->editMenu()->getSelectedIndex(), 0);

    // The "Chaos Curves" slider of the envelope's block dragged to the right by its handle.
    HorizSlider* slider = editor->chaosCurves();
    ASSERT_EQ(slider->getTag(), kPartOneFirst + id + EnvelopeEditPane::kChaosCurves);
    const float start = s.master->getParameter(slider->getTag());
    const kit::Rect r = slider->getViewSize();
    const kit::Point grab =
        slider->getParentView()->localToFrame(kit::Point(r.left + slider->handleLeft() + 2, (r.top + r.bottom) / 2));
    ASSERT_EQ(s.driver->mouseDown(grab.x, grab.y), kit::kMouseHandled);
    for (int k = 1; k <= 30; ++k)
        s.driver->mouseMoved(grab.x + 2 * k, grab.y);
    s.driver->mouseUp(grab.x + 60, grab.y);
    s.idle(2);
    const float moved = s.master->getParameter(slider->getTag());
    EXPECT_GT(moved, start + 0.2f);
    EXPECT_FLOAT_EQ(moved, slider->getValue());
    EXPECT_FLOAT_EQ(part->getParameter(id + EnvelopeEditPane::kChaosCurves), moved);
}

TEST(ProductEnvelopeEditor, TheEditorsIdleTicksLightTheLampOfThePositionAndTheModeOfAHeldKey)
{
    producteditor::Session s;
    ASSERT_TRUE(s.open());
    StepEnvelopePane* page = layerZeroEnvelopes(s);
    ASSERT_NE(page, nullptr);
    auto* part = dynamic_cast<SynthEngine*>(s.master->part(0));
    ASSERT_NE(part, nullptr);

    // A mod envelope's page: the lamp of the published play position lights at a tick.
    page->showPage(2, true);
    EnvelopeEditPane* editor = page->editor(2);
    ASSERT_NE(editor, nullptr);
    ASSERT_TRUE(editor->isModEnvelope());
    for (int i = 0; i < EnvelopeEditPane::kLamps; ++i)
        ASSERT_EQ(editor->lamp(i)->getValue(), 0.0f) << i;
    s.idle(1);
    std::vector<int> lit;
    for (int i = 0; i < EnvelopeEditPane::kLamps; ++i)
        if (editor->lamp(i)->getValue() > 0.5f)
            lit.push_back(i);
    EXPECT_EQ(part->envelopePlayPosition(editor->envelopeId()), 0.0f) << "nothing plays";
    EXPECT_EQ(lit, std::vector<int>{0});

    // Shift held while the pointer rests over the curve: button 3 lights at the next tick.
    const kit::Point over = centreInWindow(editor->curveView());
    s.driver->mouseMoved(over.x, over.y, kit::kShift);
    s.idle(1);
    for (int k = 0; k < EnvelopeEditPane::kModeButtons; ++k)
        EXPECT_EQ(editor->modeButton(k)->getValue(), k == 2 ? 1.0f : 0.0f) << k;
    EXPECT_EQ(editor->curveView()->getMode(), EnvelopeCurveView::kAxisLock);
    s.driver->mouseMoved(over.x, over.y, 0);
    s.idle(1);
    EXPECT_EQ(editor->modeButton(2)->getValue(), 0.0f);
}

} // namespace productenvelopeeditor
