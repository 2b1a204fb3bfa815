#pragma once
// The first layer information pane under a pane of the product's editor, the pages that
// a page switch does not show included: where tests find a part's information pane.
#include "PagePanes.h"
#include "LayerSoundSourcePane.h"
#include "PartEditor.h"
#include "PatchInfoPane.h"
#include "ProductEditorSupport.h"
#include "SampleThinningPane.h"

namespace producteditor {

inline PatchInfoPane* firstInfoPane(GOPane* pane)
{
    if (!pane)
        return nullptr;
    if (auto* info = dynamic_cast<PatchInfoPane*>(pane))
        return info;
    for (int i = 0; i < pane->subPaneCount(); ++i)
        if (PatchInfoPane* found = firstInfoPane(pane->registeredSubPane(i)))
            return found;
    if (auto* pages = dynamic_cast<PageSwitchPane*>(pane))
        for (int p = 0; p < pages->getPageCount(); ++p)
            if (pages->pageAt(p) != pane)
                if (PatchInfoPane* found = firstInfoPane(pages->pageAt(p)))
                    return found;
    return nullptr;
}

// Layer A's information pane opened as the main page's layer information button opens
// it, then on the view switch's thinning position: its thinning page, or none.
inline SampleThinningPane* openLayerAThinningPage(Session& s, PartEditor* editor)
{
    PatchInfoPane* info = firstInfoPane(editor);
    if (!info)
        return nullptr;
    editor->showLayerSourceInfo(0, 0);
    info->showPageForSwitch(1);
    s.idle(1);
    return dynamic_cast<SampleThinningPane*>(info->settingsPane()->thinningPage());
}

} // namespace producteditor
