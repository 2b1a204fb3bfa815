#pragma once
// What the LFO and envelope source pages of the modulation matrix share in their
// layout: the preset menu at the top of the source area showing its preset's name,
// and the small knob pictures.
#include <cstdint>
#include <initializer_list>

class BitmapKnob;
class PresetMenu;

namespace sourcepage {

constexpr std::int32_t kSmallKnobId = 5022;
constexpr std::int32_t kSmallKnobHighlightId = 8316;

// The menu at (x + 20, y + 35), 196 x 19, its name shown in light grey; the knobs
// on the small pictures.
void layOutMenuAndKnobs(PresetMenu* menu, double x, double y, std::initializer_list<BitmapKnob*> knobs);

} // namespace sourcepage
