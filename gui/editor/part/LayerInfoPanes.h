#pragma once
// The layers' information panes of a part editor, built by the part pane
// factory's maker that installPartEditor registers, and the thinning page that
// the main window's layer sound-source pane takes from this library.
#include "PartPaneFactory.h"

// The maker of PartPaneKind::PatchInfo: the layer's information pane at the
// request's place, over the setup's instrument index.
GOPane* makeLayerInfoPane(const PartPaneRequest& request);
// Registers the layer thinning page's maker with the main window's pages. Main
// thread, at start-up.
void installLayerThinningPage();
