#include "PartKeymapPage.h"

#include "DrumKitKeymap.h"
#include "KeymapPresetsPane.h"
#include "PartPaneFactory.h"
#include "RhEngine.h"

namespace {

// The keymap belongs to the part engine; an engine that keeps none still gets the
// pane, which then shows and edits an empty keymap of its own.
GOPane* makePartKeymapPane(const PartPaneRequest& request)
{
    auto* holder = dynamic_cast<DrumKeymapOwner*>(request.engine);
    return new KeymapPresetsPane(request.x, request.y, request.owner, request.engine, holder);
}

} // namespace

void installPartKeymapPage() { registerPartPaneMaker(PartPaneKind::KeymapPresets, makePartKeymapPane); }
