// The "Sound Thin" menu of a layer: the first menu of the thinning page on the
// layer's information pane. The multi browser resets it when its thinning reaches
// the parts, so the menu must be found where the pane built it.
#include "PartEditor.h"

#include "GOPane.h"
#include "LayerSoundSourcePane.h"
#include "NestedPopupMenu.h"
#include "PatchInfoPane.h"
#include "SampleThinningPane.h"

std::int32_t PartEditor::soundThinTag(int layer) const
{
    auto* info = dynamic_cast<PatchInfoPane*>(infoPane(layer));
    LayerSoundSourcePane* settings = info ? info->settingsPane() : nullptr;
    auto* thinning = settings ? dynamic_cast<SampleThinningPane*>(settings->thinningPage()) : nullptr;
    NestedPopupMenu* menu = thinning ? thinning->velocityMenu() : nullptr;
    return menu ? menu->getTag() : -1;
}
