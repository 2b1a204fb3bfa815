#pragma once
// A part's layer page in the product's own editor, as a musician reaches it: the part's
// tab, then its layer A tab; the patch browser beside the layer pages moved aside so
// that clicks reach the page; clicks at a view's window position.
#include "LayerEditPane.h"
#include "PartEditor.h"
#include "../main/ProductEditorSupport.h"
#include "ProductPaneSupport.h"

namespace productlayer {

constexpr int kX = ProductMasterPane::kStripOffsetX;

// Part `part`'s editor on show, on its layer A page.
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

// The part editor shows its patch browser beside the layer pages, in its compact column
// left of them: tests that want the layer page alone, whatever the browser does, put the
// switch beside the pages on its blank page first. Every page shown on a layer pane
// brings the browser back.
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

} // namespace productlayer
