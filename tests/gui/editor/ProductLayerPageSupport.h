#pragma once
// Reaching a layer page in the product's editor as a musician does: the part's tab, the
// part editor's layer A tab, and clicks on views of the layer page once the patch
// browser beside it is out of the way.
#include "LayerEditPane.h"
#include "PartEditor.h"
#include "ProductEditorSupport.h"
#include "ProductPaneSupport.h"

namespace productlayerpage {

constexpr int kX = ProductMasterPane::kStripOffsetX;

// Part `part`'s editor on show, on its layer A page (its tab, as a musician reaches it).
inline PartEditor* showLayerA(producteditor::Session& s, int part)
{
    s.driver->click(kX + 245 + 33 * part + 5, 55);
    s.idle(1);
    auto* editor = dynamic_cast<PartEditor*>(s.window()->getPartPane(part));
    if (!editor)
        return nullptr;
    s.driver->click(kX + 231 + 60 * PartEditor::kLayerAPage + 30, 117 + 10);
    s.idle(1);
    return editor;
}

// The part editor shows its patch browser beside the layer pages, and the browser's
// picture lies over the layer page's synth switch, lamps and first divider in this
// window's layout: the switch beside the pages goes to its blank page first, so that a
// click reaches the layer page. Every page shown on a layer pane brings the browser back.
inline void uncoverLayerPage(producteditor::Session& s, PartEditor* editor)
{
    editor->browserSwitch()->showPage(PartEditor::kBlankSwitchPage, false);
    s.idle(1);
}

// A click on a view of the layer page, as the musician makes it.
inline void clickOnLayerPage(producteditor::Session& s, PartEditor* editor, kit::View* view)
{
    uncoverLayerPage(s, editor);
    productpane::click(s, view);
    s.idle(1);
}

inline LayerEditPane* layerPane(PartEditor* editor, int layer)
{
    return editor ? dynamic_cast<LayerEditPane*>(editor->layerEditPane(layer)) : nullptr;
}

} // namespace productlayerpage
