#pragma once
// Who builds the multi page's "Effects" sub-page: the master's four aux racks and
// its master rack behind a page switch. The window lies below the editor library
// that holds the pane, so that library registers a maker once at start-up (main
// thread, before the first window) and the window asks it when it builds its
// pages; without one the sub-page stays an empty pane.
#include "PagePanes.h"

#include <cstdint>

class DadudOzuduv;
class GOControlListener;

namespace kit {
class Bitmap;
}

// What the window needs of the pane beyond its page switch: the racks' common
// background, and the meters of the rack shown, which the window's idle cycle drives.
// Pages 0 to 3 are the aux racks, page 4 the master rack.
class EffectsPageFace : public SwitchedPagePane {
public:
    static constexpr int kRackPages = 5;
    static constexpr int kMasterRackPage = 4;
    using SwitchedPagePane::SwitchedPagePane;
    virtual void setRackBackgrounds(kit::Bitmap* bitmap, double x, double y) = 0;
    virtual void updateShownMeters() = 0;
};

// The pane's origin in the window (x, y) and its owner, the window; the window owns
// what the maker returns and deletes it with its pages.
using EffectsPageMaker = EffectsPageFace* (*)(GOControlListener* owner, DadudOzuduv* master, std::int32_t x,
                                              std::int32_t y);
// Replaces the maker (null brings the empty sub-page back); answers the one it replaced.
EffectsPageMaker setEffectsPageMaker(EffectsPageMaker maker);
EffectsPageMaker effectsPageMaker();
