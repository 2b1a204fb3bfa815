/*
 * Builds the fonts and colour tables that the toolkit's controls share, and derives single colours
 * from them. The tables and handles are plain globals filled at load, while a static object gives
 * the fonts back at exit. The two colour functions change no shared state.
 */
#include "ToolkitResources.h"

#include "DrawContext.h"

#include <cmath>

namespace {

kit::FontDesc* makeFont(const char* family, double size, int style)
{
    return new kit::FontDesc(family, size, style);
}

} // namespace

// The handles are filled by calls at load, so a static object in another file must not read them
// while it is being built: the order between files is not fixed.
kit::FontDesc* boldFont18 = makeFont("ArialMT", 18, kit::FontDesc::kBold);
kit::FontDesc* boldFont14 = makeFont("ArialMT", 14, kit::FontDesc::kBold);
kit::FontDesc* boldFont12 = makeFont("ArialMT", 12, kit::FontDesc::kBold);
kit::FontDesc* boldFont11 = makeFont("ArialMT", 11, kit::FontDesc::kBold);
kit::FontDesc* boldFont10 = makeFont("ArialMT", 10, kit::FontDesc::kBold);
kit::FontDesc* blackFont18 = makeFont("Arial-Black", 18, 0);
kit::FontDesc* blackFont14 = makeFont("Arial-Black", 14, 0);
kit::FontDesc* blackFont12 = makeFont("Arial-Black", 12, 0);
kit::FontDesc* blackFont11 = makeFont("Arial-Black", 11, 0);
kit::FontDesc* blackFont10 = makeFont("Arial-Black", 10, 0);
kit::FontDesc* blackFont9 = makeFont("Arial-Black", 9, 0);
kit::FontDesc* blackFont8 = makeFont("Arial-Black", 8, 0);

namespace {

// Drops the handles' own references at exit; a label still holding one keeps its font.
struct FontHandleRelease {
    ~FontHandleRelease()
    {
        // Goes through the handles' addresses so that the globals themselves become null, not
        // copies. A new font handle has to be listed here too, or its reference is not dropped.
        for (kit::FontDesc** handle : {&boldFont18, &boldFont14, &boldFont12, &boldFont11, &boldFont10,
                                       &blackFont18, &blackFont14, &blackFont12, &blackFont11,
                                       &blackFont10, &blackFont9, &blackFont8}) {
            if (*handle)
                (*handle)->forget();
            *handle = nullptr;
        }
    }
} fontHandleRelease;

// The casts keep the low 8 bits, so no masks are needed: 0xaaccff gives 170, 204 and 255.
constexpr kit::Color rgb(std::uint32_t hex)
{
    return kit::Color(std::uint8_t(hex >> 16), std::uint8_t(hex >> 8), std::uint8_t(hex), 255);
}

} // namespace

kit::Color themeColors[kThemeColorCount] = {
    kit::Color(94, 182, 255, 255), kit::Color(64, 100, 193, 255), kit::Color(24, 45, 255, 255),
    kit::Color(29, 106, 159, 255), kit::Color(89, 255, 214, 255),
};

// A colour's position is its number in getPaletteColor(), so inserting or removing one shifts
// those after it. Repeats such as 0xccff00 at 30, 34 and 52 hold their places.
const kit::Color paletteColors[kPaletteColorCount] = {
    rgb(0xaaccff), rgb(0xff9955), rgb(0xafe9af), rgb(0xcd87de), rgb(0xe9c6af), rgb(0xfcfc80),
    rgb(0xffc0cb), rgb(0xbcd35f), rgb(0xaaffee), rgb(0xffb700), rgb(0xe8cc84), rgb(0xfffacd),
    rgb(0xd3d3d3), rgb(0xe43cfc), rgb(0xc8dcb8), rgb(0x7fffd4), rgb(0xb0c4de), rgb(0x98fb98),
    // 18..29: the hue run from red over orange and yellow to green and cyan
    rgb(0xe72963), rgb(0xee2d4f), rgb(0xf13029), rgb(0xf7662b), rgb(0xf37a25), rgb(0xf6a92b),
    rgb(0xf4cf38), rgb(0xf1f32e), rgb(0xa8f12f), rgb(0x3bf031), rgb(0x50f98e), rgb(0x53f2e0),
    rgb(0xccff00), rgb(0x55ffdd), rgb(0xffccaa), rgb(0x8080ff), rgb(0xccff00), rgb(0x00ff00),
    rgb(0x5fbcd3), rgb(0xbebebe), rgb(0xccaaff), rgb(0xccffaa), rgb(0xffe680), rgb(0xbcd35f),
    rgb(0xff8080), rgb(0x5f83d3), rgb(0x808000), rgb(0x55ff99), rgb(0xff7f2a), rgb(0xeeaaff),
    rgb(0x608000), rgb(0x55ffdd), rgb(0xffccaa), rgb(0x8080ff), rgb(0xccff00), rgb(0xeeeeee),
};

const kit::Rect unitRect(0, 0, 1, 1);

kit::Color scaleColor(const kit::Color& color, float factor)
{
    // A bright colour scaled up saturates at white instead of wrapping round to dark.
    auto scale = [factor](std::uint8_t c) -> std::uint8_t {
        // Limits are checked on the double, since casting an out-of-range value to 8 bits is
        // undefined: 200 times 1.5 is 300 and becomes 255. Writing the test as !(v > 0) also turns
        // a NaN into 0.
        const double v = std::trunc(double(c) * double(factor));
        if (!(v > 0))
            return 0;
        return v >= 255 ? 255 : std::uint8_t(v);
    };
    return kit::Color(scale(color.red), scale(color.green), scale(color.blue), color.alpha);
}

bool getPaletteColor(std::int32_t index, kit::Color& out)
{
    // Widened first: the magnitude of the most negative index does not fit 32 bits.
    const std::int64_t magnitude = index < 0 ? -std::int64_t(index) : std::int64_t(index);
    // The remainder of a magnitude stays within 0..53, where a negative index would give a
    // negative one. So 55 and -55 both pick entry 1.
    out = paletteColors[magnitude % kPaletteColorCount];
    return true;
}
