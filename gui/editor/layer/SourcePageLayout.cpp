/*
 * Places a source page's preset menu, makes its text visible and gives the listed knobs their
 * films.
 */
#include "SourcePageLayout.h"

#include "EditorBitmaps.h"
#include "GOPane.h"
#include "KnobsAndFaders.h"
#include "PresetMenus.h"

namespace {

const kit::Color kSourcePageMenuFont(0xc0, 0xc0, 0xc0, 0xff);

} // namespace

void sourcepage::layOutMenuAndKnobs(PresetMenu* menu, double x, double y, std::initializer_list<BitmapKnob*> knobs)
{
    GOPane::moveView(menu, x + 20, y + 35, false);
    menu->setStyle(menu->getStyle() & ~kit::kNoTextStyle);
    menu->setFontColor(kSourcePageMenuFont);
    resizeControl(menu, 196, 19);
    // Read after the resize, so that the clickable area follows the 196 x 19 view.
    menu->setMouseableArea(menu->getViewSize());
    for (BitmapKnob* knob : knobs)
        knob->setFilms(getBitmap(kSmallKnobId), getBitmap(kSmallKnobHighlightId));
}
