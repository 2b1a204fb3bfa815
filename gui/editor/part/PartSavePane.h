#pragma once
// The part's save pane: the tag editor in which the part's current patch is saved as a
// new item of the patch libraries, into the category folder its tags name.
#include "PartPaneFactory.h"

// The maker of PartPaneKind::SavePane: a closed SaveItemPane over the part's patch
// browser (built before it) and the setup's patch index, at the window's top left.
GOPane* makePartSavePane(const PartPaneRequest& request);
