#pragma once
// Part 1 of an open product session and the curve view of its layer 0's amplitude
// envelope as the product places it: on the first envelope page of the layer page
// that part 1's pane shows; the pane, the part engine and the envelope's id.
#include "EnvelopeCurveView.h"
#include "EnvelopeEditPane.h"
#include "PartEditorInterface.h"
#include "ProductEditorSupport.h"
#include "StandInPartPane.h"
#include "StepEnvelopePane.h"
#include "SynthEngine.h"

#include <gtest/gtest.h>

namespace productcurveview {

struct PartOneEnvelope {
    PartEditorInterface* pane = nullptr;
    SynthEngine* part = nullptr;
    int id = -1;
};

// Shows part 1's page and finds its pane, engine and envelope (use under
// ASSERT_NO_FATAL_FAILURE).
inline void findPartOneEnvelope(producteditor::Session& s, PartOneEnvelope& out)
{
    s.window()->showMainPage(0);
    s.idle(1);
    out.pane = s.window()->getPartPane(0);
    ASSERT_NE(out.pane, nullptr);
    out.part = dynamic_cast<SynthEngine*>(s.master->part(0));
    ASSERT_NE(out.part, nullptr);
    out.id = out.part->firstEnvelopeOfLayer(0);
}

// The envelope editor that part 1's layer 0 page shows first, showing the envelope's
// curve, after two ticks of the editor; null (with a failure) when the window does
// not show one.
inline EnvelopeEditPane* placedCurveEditor(producteditor::Session& s, const PartOneEnvelope& e)
{
    auto* pane = dynamic_cast<StandInPartPane*>(e.pane);
    if (!pane) {
        ADD_FAILURE() << "part 1's pane is not the window's part pane";
        return nullptr;
    }
    pane->showLayerTab(0, 0);
    pane->showPartPage(PartEditorInterface::kLayerPageFirst);
    s.idle(1);
    StepEnvelopePane* page = pane->envelopePage(0);
    if (!page) {
        ADD_FAILURE() << "layer 0's page holds no envelope page";
        return nullptr;
    }
    page->showPage(0, true);
    EnvelopeEditPane* editor = page->editor(0);
    if (!editor || editor->envelopeId() != e.id || !editor->curveView() || !editor->curveView()->isVisible()) {
        ADD_FAILURE() << "the first envelope editor does not show the envelope's curve";
        return nullptr;
    }
    s.idle(2);
    return editor;
}

// The curve view of that editor.
inline EnvelopeCurveView* placedCurveView(producteditor::Session& s, const PartOneEnvelope& e)
{
    EnvelopeEditPane* editor = placedCurveEditor(s, e);
    return editor ? editor->curveView() : nullptr;
}

// A window position inside the view, (dx, dy) from its top left corner.
inline kit::Point insideView(EnvelopeCurveView* view, double dx, double dy)
{
    const kit::Rect r = view->getViewSize();
    return view->localToFrame(kit::Point(r.left + dx, r.top + dy));
}

} // namespace productcurveview
