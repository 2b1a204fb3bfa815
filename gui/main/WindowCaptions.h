#pragma once
// The captions the main window's panes place beside their controls, kept as data in
// one table (WindowCaptions.cpp) and drawn in the one style of ArtStyle.h: a pane
// names its set and the origin its layout is relative to; no pane spells a caption.
#include <vector>

class GOPane;
namespace kit {
class View;
}

enum class CaptionSet {
    TopStrip,      // the top strip's controls, relative to the strip's offset
    Mixer,         // the mixer's column headings, relative to the mixer's origin
    LiveHeader,    // the Live page's header switches
    LiveSwitch,    // a Live view's on/off switch
    LiveRows,      // the Live list's column headings
    LiveMuteSolo,  // the headings of the Live list's mute and solo buttons
    StackHeader,   // the Stack page's on/off switch and preset menu
    EffectsRack,   // an effects rack's preset menu, relative to the rack's origin
    System,        // the System page's settings, relative to the page's origin
    Information,   // the information page's inventory toggle (window coordinates)
    InformationFirst,  // the controls of the information page's first page
    PicturePage,   // the button of the picture page (page 11), relative to the page
    LayerFilter,   // a layer's Filter page, relative to the page's origin
    PartHeader,    // the part's header row of on switches, relative to the part's corner
    VelocityPage,  // the part's velocity page, relative to the part's corner
    ModMatrix,     // the column headings of a layer's Mod Matrix page, relative to its origin
};

// Adds the set's captions to the pane as text labels that take no clicks, placed at
// (x, y) plus each caption's place; answers how many it added. A pane that does not
// delete its views when it goes takes them in `placed`, for its owner to delete.
int placeCaptions(GOPane* pane, CaptionSet set, double x, double y, std::vector<kit::View*>* placed = nullptr);
