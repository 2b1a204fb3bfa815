#pragma once
// The browser on a part's "Browser" page: an item browser over the master's patch
// index, built by the part pane factory's maker that installPartEditor registers.
// Choosing a row loads nothing yet; loading a patch into the part comes with the
// patch browser, which will take this maker's place.
#include "ItemBrowserPane.h"
#include "PartPaneFactory.h"

class PartItemBrowser : public ItemBrowserPane {
public:
    // The main window shows its browser parameters from this first tag on.
    static constexpr std::int32_t kTagBase = 397;
    // The browser's layout is as wide as the window (level 1's column 24 pixels from
    // its left edge, the search field near its right edge), so it is placed at the
    // window's left edge, this far below the top of the part area: its top row then
    // sits under the window's page tabs.
    static constexpr std::int32_t kTopOffset = 36;

    PartItemBrowser(GOControlListener* owner, const BrowserSettings& settings);
    void loadItem(std::int32_t, bool) override {}
};

// The maker of PartPaneKind::PatchBrowser: a built browser over the setup's patch
// index, at the window's left edge and kTopOffset below the request's place.
GOPane* makePartItemBrowser(const PartPaneRequest& request);
