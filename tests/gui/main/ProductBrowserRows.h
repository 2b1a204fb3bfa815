#pragma once
// The first part's "Browser" page of the product's editor, as a musician reaches it: the first
// main page shown, the part editor's browser page chosen, and rows clicked at their
// window positions.
#include "ListPane.h"
#include "PartEditor.h"
#include "PatchBrowserPane.h"
#include "ProductEditorSupport.h"
#include "TextList.h"

namespace producteditor {

// The opened session's part 0 browser page shown; its patch browser (null when the
// editor has none).
inline PatchBrowserPane* showPartZeroBrowser(Session& s)
{
    auto* window = dynamic_cast<ProductMasterPane*>(s.window());
    if (!window)
        return nullptr;
    window->showMainPage(0);
    s.idle(1);
    auto* editor = dynamic_cast<PartEditor*>(window->getPartPane(0));
    if (!editor)
        return nullptr;
    editor->showPartPage(PartEditor::kBrowserPartPage);
    s.idle(1);
    return dynamic_cast<PatchBrowserPane*>(editor->patchBrowser());
}

// A click in the middle of the row's name, at its window position.
inline void clickBrowserRow(Session& s, BrowserPane* browser, int row)
{
    TextList* list = browser->itemList()->getList();
    const kit::Rect r = list->getViewSize();
    const double y = r.top + 2 + (row - list->getTopLine() + 0.5) * list->getLineHeight();
    const kit::Point at = list->localToFrame(kit::Point(r.left + 30, y));
    s.driver->click(at.x, at.y);
}

} // namespace producteditor
