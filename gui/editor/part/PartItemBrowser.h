#pragma once
// The browser on a part's "Browser" page: the part's patch browser over the master's
// patch index, built by the part pane factory's maker that installPartEditor
// registers. A chosen row loads its patch into the part.
#include "PartEditorInterface.h"
#include "PartPaneFactory.h"

namespace partbrowser {
// The main window shows its browser parameters from this first tag on.
constexpr std::int32_t kTagBase = kBrowserFirstParameter;
// The browser's layout is as wide as the window (level 1's column 24 pixels from its
// left edge, the search field near its right edge), so it is placed at the window's
// left edge, this far below the top of the part area: its top row then sits under the
// window's page tabs.
constexpr std::int32_t kTopOffset = 36;
} // namespace partbrowser

// The maker of PartPaneKind::PatchBrowser: a built patch browser of the request's part
// engine over the setup's patch index, at the window's left edge and kTopOffset below
// the request's place.
GOPane* makePartItemBrowser(const PartPaneRequest& request);
