#pragma once
// Section titles of the part's pages: a page that groups controls of one kind (a layer's
// filter, its envelopes, the synth's FM or ring page, the arpeggiator) says so in the art
// style's title font and colour, at the first free place of its top rows.
#include "KitTypes.h"

#include <string>
#include <vector>

namespace kit {
class View;
}

// Places `title` on `page` at the first place, row by row from the page's top left, that
// lies inside the page, the window and below `areaTop`, keeps further than a caption's
// reach from every shown control (so the title names none of them) and clear of every
// other drawn view short of a page's background. Answers the label (added to the page,
// for the caller to take out and release) or null when the page has no room.
// A page of several groups names each in the group's own region (in window units): the
// title keeps inside it, so that it reads as its group's and no other's; a region
// without room gets no title rather than one elsewhere.
kit::View* placeSectionTitle(kit::View* page, const std::string& title, double areaTop,
                             const kit::Rect* region = nullptr);
