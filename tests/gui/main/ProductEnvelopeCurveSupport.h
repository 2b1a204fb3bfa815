#pragma once
// Part 1 of an open product session with a curve view of its layer 0's amplitude
// envelope: the pane that holds the view, the part engine and the envelope's id.
#include "EnvelopeCurveView.h"
#include "PartEditorInterface.h"
#include "ProductEditorSupport.h"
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

// A curve view of the envelope on part 1's pane at the envelope page's place and
// size, tagged with the envelope's parameter, after two ticks of the editor.
inline EnvelopeCurveView* addCurveView(producteditor::Session& s, const PartOneEnvelope& e)
{
    constexpr int kPartOneFirstParameter = 756;
    auto* view = new EnvelopeCurveView(106, 115, e.pane, kPartOneFirstParameter + e.id, e.part, nullptr, 676, 176);
    view->setEnvelopeId(e.id);
    e.pane->addControl(view);
    s.idle(2);
    return view;
}

} // namespace productcurveview
