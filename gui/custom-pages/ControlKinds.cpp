/*
 * Translates the kind number of a custom control into its view, menu place, size family and target
 * by way of one constant table. Lookups enter that table from two sides: by kind through find, or
 * by menu position through kindFromMenu and menuText. The yes/no tests further down compare
 * literal kind numbers instead of table columns, so a new kind needs both a row and a look at each
 * of those tests. Nothing here changes at run time, so the calls need no order.
 */
#include "ControlKinds.h"

#include <iterator>

namespace {

using V = ControlView;
using F = KindSizeFamily;

// Rows stand in kind order, while the second column orders the menu: positions 0 to 30 each occur
// once, matching kMenuEntryCount. Layer B targets add the layer offset, so "Waveform - Osc B"
// drives 7 + 422 = 429.
const ControlKindInfo kKindTable[] = {
    {0, -1, "", V::None, F::None, kTargetNone},
    {4, 8, "Bitmap on/off button", V::ToggleButton, F::Label, kTargetRouting0},
    {5, 9, "Text label", V::StaticText, F::PlainText, kTargetNone},
    {6, 10, "Text on/off button", V::TextToggle, F::OnOffText, kTargetRouting0},
    {7, 0, "Knob", V::Knob, F::Label, kTargetRouting0},
    {8, 1, "Slider, horiz", V::HorizSlider, F::Label, kTargetRouting0},
    {9, 2, "Slider, vert", V::VertSlider, F::Label, kTargetRouting0},
    {10, 5, "Radio buttons, horiz", V::RadioGroup, F::Radio, kTargetRouting0},
    {11, 6, "Radio buttons, vert", V::RadioGroup, F::Radio, kTargetRouting0},
    {12, 11, "Graphic or icon", V::Image, F::Label, kTargetNone},
    {13, 3, "Menu", V::Menu, F::Menu, kTargetRouting0},
    {14, 14, "VU meter", V::LevelMeter, F::Label, kTargetNone},
    {15, 4, "Menu with steppers", V::Menu, F::Menu, kTargetRouting0},
    {16, 15, "Part level slider", V::HorizSlider, F::Label, kTargetPartLevel},
    {17, 12, "Horizontal line", V::Line, F::Label, kTargetNone},
    {18, 13, "Vertical line", V::Line, F::Label, kTargetNone},
    {19, 17, "Scenes, horiz", V::SceneRadioGroup, F::Radio, kTargetScenes},
    {20, 18, "Scenes, vertical", V::SceneRadioGroup, F::Radio, kTargetScenes},
    {21, 7, "Multi-position knob", V::RadioKnob, F::Radio, kTargetRouting0},
    {22, 19, "Part gain menu", V::Menu, F::Menu, 2499},
    {23, 20, "Master Filter HPF/LPF", V::RadioGroup, F::OnOffText, 2525},
    {24, 21, "Waveform - Osc A", V::WaveformSelector, F::Menu, 7},
    {25, 22, "Waveform - Osc B", V::WaveformSelector, F::Menu, 7 + controlkinds::kLayerBOffset},
    {26, 23, "Waveform - Ring A", V::WaveformSelector, F::Menu, 100},
    {27, 24, "Waveform - Ring B", V::WaveformSelector, F::Menu, 100 + controlkinds::kLayerBOffset},
    {28, 25, "Waveform - FM A", V::WaveformSelector, F::Menu, 88},
    {29, 26, "Waveform - FM B", V::WaveformSelector, F::Menu, 88 + controlkinds::kLayerBOffset},
    {30, 27, "Transpose menu A", V::Menu, F::Menu, 16},
    {31, 28, "Transpose menu B", V::Menu, F::Menu, 16 + controlkinds::kLayerBOffset},
    {32, 29, "Ignore Release RRs A", V::ToggleButton, F::OnOffText, 2057},
    {33, 30, "Ignore Release RRs B", V::ToggleButton, F::OnOffText, 2091},
    {34, 16, "Part level knob", V::Knob, F::Label, kTargetPartLevel},
};

} // namespace

namespace controlkinds {

const ControlKindInfo* find(int kind)
{
    for (const ControlKindInfo& row : kKindTable)
        if (row.kind == kind)
            return &row;
    return nullptr;
}

ControlView viewOf(int kind)
{
    const ControlKindInfo* row = find(kind);
    // Kind 0 has a row of its own whose view is None, so kind 0 and an unlisted kind give the same
    // answer.
    return row ? row->view : ControlView::None;
}

int kindFromMenu(int position)
{
    // The test for 0 or more keeps position -1 from matching the row of kind 0; -1 falls through
    // to kind 7 instead.
    for (const ControlKindInfo& row : kKindTable)
        if (row.menuPosition >= 0 && row.menuPosition == position)
            return row.kind;
    return 7;
}

const char* menuText(int position)
{
    for (const ControlKindInfo& row : kKindTable)
        if (row.menuPosition >= 0 && row.menuPosition == position)
            return row.menuText;
    return nullptr;
}

bool hasRoutings(int kind)
{
    // Kinds that drive a fixed target or nothing, and the scene kinds, keep none.
    const ControlKindInfo* row = find(kind);
    // Of the listed kinds this leaves 4, 6 to 13, 15 and 21.
    if (!row || kind == 0 || kind == 5 || kind == 14 || (kind >= 16 && kind <= 20) || kind >= 22)
        return false;
    return true;
}

bool isSceneKind(int kind) { return kind == 19 || kind == 20; }

bool isFixedKind(int kind)
{
    // 19 and 20 are left out, though hasRoutings refuses them too: a caller that means both groups
    // has to ask isSceneKind as well.
    return kind == 5 || kind == 14 || (kind >= 16 && kind <= 18) || (kind >= 22 && kind <= 34);
}

bool isChoiceKind(int kind) { return kind == 10 || kind == 11 || kind == 13 || kind == 15 || kind == 21; }

bool widthFollowsImage(int kind)
{
    return kind == 8 || kind == 9 || kind == 13 || kind == 15 || kind == 22 || kind == 30 || kind == 31;
}

bool isWaveformKind(int kind) { return kind >= 24 && kind <= 29; }

} // namespace controlkinds
