#pragma once
// The drawing resources the whole toolkit shares: twelve font handles, the five theme
// colours (the editor replaces entries 0 to 3 with the product's), the palette of 54
// colours that panes pick from by number, and the rectangle of invisible controls.
// All are built when the library loads and released when the process exits.
#include "KitTypes.h"

#include <cstdint>

namespace kit {
class FontDesc;
}

extern kit::FontDesc* boldFont18;
extern kit::FontDesc* boldFont14;
extern kit::FontDesc* boldFont12;
extern kit::FontDesc* boldFont11;
extern kit::FontDesc* boldFont10;
extern kit::FontDesc* blackFont18;
extern kit::FontDesc* blackFont14;
extern kit::FontDesc* blackFont12;
extern kit::FontDesc* blackFont11;
extern kit::FontDesc* blackFont10;
extern kit::FontDesc* blackFont9;
extern kit::FontDesc* blackFont8;

constexpr int kThemeColorCount = 5;
constexpr int kPaletteColorCount = 54;
extern kit::Color themeColors[kThemeColorCount];
extern const kit::Color paletteColors[kPaletteColorCount];

// (0, 0) to (1, 1): the size of every invisible control.
extern const kit::Rect unitRect;

// Red, green and blue times the factor, cut toward zero and kept inside 0..255;
// alpha unchanged.
kit::Color scaleColor(const kit::Color& color, float factor);
// paletteColors[|index| mod 54] into `out`; always true.
bool getPaletteColor(std::int32_t index, kit::Color& out);
