#pragma once
// Part 1's editor in the product's window, as a musician brings it up: its page shown
// from the top strip, then one layer's page chosen from the part's tabs, with the
// browser beside it moved to its blank page so that clicks reach the layer page.
#include "PartEditor.h"
#include "ProductEditorSupport.h"
#include "StripSwitches.h"
#include "SynthEngine.h"

namespace productlayerpage {

// Part 1's editor once its page shows; null when the window has none.
inline PartEditor* showPartEditor(producteditor::Session& s)
{
    s.driver->click(ProductMasterPane::kStripOffsetX + 245 + 5, 55);
    s.idle(1);
    return dynamic_cast<PartEditor*>(s.window()->getPartPane(0));
}

// Layer l's page (0: A, 1: B) of the part editor on show.
inline void showLayer(producteditor::Session& s, PartEditor* editor, int l)
{
    s.driver->click(ProductMasterPane::kStripOffsetX + 231 + 60 * (PartEditor::kLayerAPage + l) + 30, 117 + 10);
    s.idle(1);
    editor->browserSwitch()->showPage(PartEditor::kBlankSwitchPage, false);
    s.idle(1);
}

// Opens the session and brings up part 1's editor on layer A's page; false when the
// session did not open, or the window has no part editor or the part no synth engine.
inline bool openOnLayerA(producteditor::Session& s, PartEditor*& editor, SynthEngine*& engine)
{
    if (!s.open())
        return false;
    editor = showPartEditor(s);
    engine = dynamic_cast<SynthEngine*>(s.master->part(0));
    if (!editor || !engine)
        return false;
    showLayer(s, editor, 0);
    return true;
}

} // namespace productlayerpage
