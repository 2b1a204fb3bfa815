/*
 * Draws frame-unit shapes and text onto a Cairo surface, with the scale put into Cairo's matrix
 * once when a context is made. The offset is not in that matrix: shapes, text and clip add it to
 * their coordinates themselves, and the stored clip already includes it. A shape builds a path and
 * then fills and strokes it, leaving no path behind for the next one. Text passes from the font
 * name to an installed face, then through UTF-8 repair to Cairo, while widths can come from an
 * installed measurer instead. Code that reads pixels flushes the surface first.
 */
#include "DrawContext.h"

#include "PngCodec.h"

#include <strings.h>

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#if defined(BRASTEL_ASAN)
#include <sanitizer/lsan_interface.h>

// Fontconfig keeps caches that it never frees; the leak checker is told not to count
// them in the sanitizer builds.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig.so\n";
}
#endif

namespace {
// Fontconfig leaks a few blocks each time cairo resolves a face new to the process.
// What is allocated while a text is measured or drawn is kept out of the leak check:
// matching those blocks to the suppression above started the symbolizer at the end of
// every process that drew a text, a third of a second each.
struct FaceResolution {
#if defined(BRASTEL_ASAN)
    FaceResolution() { __lsan_disable(); }
    ~FaceResolution() { __lsan_enable(); }
#else
    // The locals of this type are const, which needs a user-provided default constructor; the
    // deleted copy constructor also suppresses the implicit one.
    FaceResolution() {}
#endif
    // Disabling and enabling have to stay paired, and the destructor of a copy would enable a
    // second time.
    FaceResolution(const FaceResolution&) = delete;
    FaceResolution& operator=(const FaceResolution&) = delete;
};
} // namespace

namespace kit {

namespace {
TextMeasurer* installedMeasurer = nullptr;

bool containsNoCase(const std::string& text, const char* word)
{
    // Comparing i + n with the size, rather than subtracting, keeps the unsigned arithmetic from
    // wrapping when the word is longer than the text.
    const std::size_t n = std::strlen(word);
    for (std::size_t i = 0; i + n <= text.size(); ++i)
        if (strncasecmp(text.c_str() + i, word, n) == 0)
            return true;
    return false;
}
} // namespace

FontDesc::FontDesc(const std::string& name, double size, int style)
    : name_(name), size_(size), style_(style) {}

namespace {
// The installed face each family text of the system is drawn with.
struct FaceOfFamily {
    const char* family;
    const char* face;
    // Picks the bold weight even without the style's bold bit, which is what sets Impact apart
    // from Verdana on the same face.
    bool heavy;
};
const FaceOfFamily familyFaces[] = {
    {"ArialMT", "DejaVu Sans", false},
    {"Arial-Black", "DejaVu Sans", true},
    {"Monaco", "DejaVu Sans Mono", false},
    {"Courier New", "DejaVu Sans Mono", false},
    {"Times New Roman", "DejaVu Serif", false},
    {"Impact", "DejaVu Sans", true},
    {"Georgia", "DejaVu Serif", false},
    {"Verdana", "DejaVu Sans", false},
    {"Trebuchet MS", "DejaVu Sans", false},
    {"Comic Sans MS", "DejaVu Sans", false},
};

// Matches the whole name, ignoring case. Null sends the callers on to their search for words
// within the name.
const FaceOfFamily* faceOf(const std::string& name)
{
    for (const FaceOfFamily& f : familyFaces)
        if (strcasecmp(name.c_str(), f.family) == 0)
            return &f;
    return nullptr;
}
} // namespace

std::string FontDesc::faceFamily() const
{
    if (const FaceOfFamily* f = faceOf(name_))
        return f->face;
    // Tested before the serif words, so a name holding both "mono" and "serif" gets the
    // fixed-width face.
    if (containsNoCase(name_, "mono") || containsNoCase(name_, "courier"))
        return "DejaVu Sans Mono";
    // "Sans Serif" contains "serif" too, so the word "sans" has to turn the choice back to the
    // sans face.
    if (containsNoCase(name_, "serif") || containsNoCase(name_, "times") ||
        containsNoCase(name_, "georgia"))
        return containsNoCase(name_, "sans") ? "DejaVu Sans" : "DejaVu Serif";
    return "DejaVu Sans";
}

bool FontDesc::faceIsBold() const
{
    if (style_ & kBold)
        return true;
    // A table entry settles the matter; the words of the name count only for families outside the
    // table.
    if (const FaceOfFamily* f = faceOf(name_))
        return f->heavy;
    return containsNoCase(name_, "black") || containsNoCase(name_, "bold") ||
           containsNoCase(name_, "heavy");
}

// Counts bytes, not characters: 5 bytes at size 10 with an advance of 0.6 give 30, and an accented
// letter of two bytes counts twice. Null text has width 0.
double FixedAdvanceMeasurer::width(const char* text, const FontDesc& font)
{
    return text ? double(std::strlen(text)) * advance_ * font.getSize() : 0.0;
}

void setTextMeasurer(TextMeasurer* measurer)
{
    // One pointer for the whole process, kept without ownership: the measurer must stay alive
    // until another one or null is set.
    installedMeasurer = measurer;
}

TextMeasurer* textMeasurer()
{
    return installedMeasurer;
}

DrawContext::DrawContext(double width, double height, double scale)
    : width_(width), height_(height), scale_(scale > 0 ? scale : 1.0)
{
    // Rounds to the nearest pixel, so 100.5 units at scale 1.5 make 151 pixels; negative sizes
    // become 0.
    const int pw = std::max(0, int(std::lround(width_ * scale_)));
    const int ph = std::max(0, int(std::lround(height_ * scale_)));
    surface_ = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, pw, ph);
    cr_ = cairo_create(surface_);
    cairo_scale(cr_, scale_, scale_);
    cairo_set_line_cap(cr_, CAIRO_LINE_CAP_BUTT);
    font_ = new FontDesc("ArialMT", 12);
    fontSize_ = 12;
    clip_ = Rect(0, 0, width_, height_);
}

bool DrawContext::recoverFromError()
{
    if (cairo_status(cr_) == CAIRO_STATUS_SUCCESS)
        return false;
    // An error status stays with a Cairo context for good, so only a new one helps. The surface is
    // kept, and with it what was drawn so far.
    cairo_destroy(cr_);
    cr_ = cairo_create(surface_);
    cairo_scale(cr_, scale_, scale_);
    cairo_set_line_cap(cr_, CAIRO_LINE_CAP_BUTT);
    // The clip is stored in frame units with the offset added, so it goes in after the scale and
    // without adding the offset again.
    cairo_rectangle(cr_, clip_.left, clip_.top, clip_.width(), clip_.height());
    cairo_clip(cr_);
    return true;
}

// Takes the length from the lead byte, then collects six bits from each continuation byte. C3 A9
// gives 3 from the lead and 0x29 from the next byte, together 0xE9. A byte that cannot lead leaves
// the length at 0 and is replaced.
std::string DrawContext::validUtf8(const char* text)
{
    std::string out;
    if (!text)
        return out;
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    while (*p) {
        const unsigned char c = *p;
        int length = 0;
        // The smallest code that needs this length. C0 80 decodes to 0, below 0x80, and is refused
        // as overlong.
        unsigned int least = 0;
        if (c < 0x80)
            length = 1;
        else if ((c & 0xE0) == 0xC0)
            length = 2, least = 0x80;
        else if ((c & 0xF0) == 0xE0)
            length = 3, least = 0x800;
        else if ((c & 0xF8) == 0xF0)
            length = 4, least = 0x10000;
        bool whole = length > 0;
        // The shift leaves just the payload bits of the lead byte: 0x1F, 0x0F or 0x07 for two,
        // three or four bytes.
        unsigned int code = length == 1 ? c : c & (0x7F >> length);
        for (int i = 1; whole && i < length; ++i) {
            // The terminating zero fails this test as well, so a character cut off at the end is
            // never read past.
            if ((p[i] & 0xC0) != 0x80)
                whole = false;
            else
                code = (code << 6) | (p[i] & 0x3F);
        }
        // Overlong forms, surrogates and values past the last code point are not text.
        if (whole && length > 1 && (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)))
            whole = false;
        if (whole) {
            out.append(reinterpret_cast<const char*>(p), std::size_t(length));
            p += length;
        } else {
            // Skips one byte only, so that a good character after a broken lead byte survives: C3
            // 41 becomes "?A".
            out += '?';
            ++p;
        }
    }
    return out;
}

DrawContext::~DrawContext()
{
    if (font_)
        font_->forget();
    cairo_destroy(cr_);
    cairo_surface_destroy(surface_);
}

void DrawContext::setAntialias(bool on)
{
    antialias_ = on;
    cairo_set_antialias(cr_, on ? CAIRO_ANTIALIAS_DEFAULT : CAIRO_ANTIALIAS_NONE);
}

void DrawContext::setFont(FontDesc* font, double size, int style)
{
    if (!font)
        return;
    replaceRemembered(font_, font);
    // Size and style are copied here, so changing them in the font later has no effect until the
    // next setFont; the name is read when text is drawn. Style 0 means plain, which is why only a
    // negative style falls back to the font's own.
    fontSize_ = size > 0 ? size : font->getSize();
    fontStyle_ = style >= 0 ? style : font->getStyle();
}

void DrawContext::setClipRect(const Rect& clip)
{
    Rect absolute = clip;
    absolute.offset(offset_.x, offset_.y);
    clip_ = absolute.intersection(Rect(0, 0, width_, height_));
    // Cairo intersects a new clip with the current one. Without the reset the clip could only
    // shrink.
    cairo_reset_clip(cr_);
    cairo_rectangle(cr_, clip_.left, clip_.top, clip_.width(), clip_.height());
    cairo_clip(cr_);
}

// Takes the current offset off again: an absolute left edge of 30 under an offset of 10 is
// reported as 20. If the offset changed since setClipRect, the numbers differ from those passed
// in, though the clipped area is the same.
Rect DrawContext::getClipRect() const
{
    Rect r = clip_;
    r.offset(-offset_.x, -offset_.y);
    return r;
}

void DrawContext::resetClipRect()
{
    clip_ = Rect(0, 0, width_, height_);
    cairo_reset_clip(cr_);
}

void DrawContext::applyColor(const Color& c)
{
    cairo_set_source_rgba(cr_, c.red / 255.0, c.green / 255.0, c.blue / 255.0, c.alpha / 255.0);
}

// Strokes of an odd number of pixels lie on pixel centres, so that they stay sharp.
double DrawContext::crisp(double v) const
{
    // A line of width 1 at scale 1 is one pixel wide, so 10 becomes 10.5 and the stroke fills
    // column 10 alone. At scale 2 it is two pixels wide and 10 stays, as the stroke then covers
    // whole pixels on either side.
    const long device = std::lround(lineWidth_ * scale_);
    return (device % 2) ? v + 0.5 / scale_ : v;
}

void DrawContext::strokeOrFill(DrawStyle style)
{
    if (style != DrawStyle::Stroked && !fillColor_.isNoColor()) {
        applyColor(fillColor_);
        // A plain fill consumes the path, which the stroke still needs.
        if (style == DrawStyle::FilledAndStroked && !frameColor_.isNoColor())
            cairo_fill_preserve(cr_);
        else
            cairo_fill(cr_);
    }
    if (style != DrawStyle::Filled && !frameColor_.isNoColor()) {
        applyColor(frameColor_);
        cairo_set_line_width(cr_, lineWidth_);
        cairo_stroke(cr_);
    }
    // With no colour to fill or stroke, the path is still there and would join the next shape.
    cairo_new_path(cr_);
}

void DrawContext::moveTo(const Point& p)
{
    // Kept without the offset, which drawLine adds; an offset changed before lineTo therefore
    // moves the starting point too.
    pen_ = p;
}

void DrawContext::lineTo(const Point& p)
{
    drawLine(pen_, p);
    pen_ = p;
}

void DrawContext::drawLine(const Point& from, const Point& to)
{
    if (frameColor_.isNoColor())
        return;
    cairo_save(cr_);
    // Square caps reach half a line width past both ends, so the end pixels are covered: 10 to 20
    // at width 1 fills columns 10 through 20. The restore brings back the butt caps.
    cairo_set_line_cap(cr_, CAIRO_LINE_CAP_SQUARE);
    cairo_move_to(cr_, crisp(from.x + offset_.x), crisp(from.y + offset_.y));
    cairo_line_to(cr_, crisp(to.x + offset_.x), crisp(to.y + offset_.y));
    applyColor(frameColor_);
    cairo_set_line_width(cr_, lineWidth_);
    cairo_stroke(cr_);
    cairo_restore(cr_);
}

void DrawContext::drawRect(const Rect& r, DrawStyle style)
{
    Rect a = r;
    a.offset(offset_.x, offset_.y);
    if (style != DrawStyle::Stroked && !fillColor_.isNoColor()) {
        cairo_rectangle(cr_, a.left, a.top, a.width(), a.height());
        applyColor(fillColor_);
        cairo_fill(cr_);
    }
    if (style != DrawStyle::Filled && !frameColor_.isNoColor()) {
        // The outline lies inside the rectangle.
        const double h = lineWidth_ / 2;
        // With a line of 1, a rectangle from 0 to 10 gets a path from 0.5 to 9.5, and the stroke
        // fills the outermost pixels. It follows the fill so that it lies on top.
        cairo_rectangle(cr_, a.left + h, a.top + h, a.width() - lineWidth_, a.height() - lineWidth_);
        applyColor(frameColor_);
        cairo_set_line_width(cr_, lineWidth_);
        cairo_stroke(cr_);
    }
}

void DrawContext::drawEllipse(const Rect& r, DrawStyle style)
{
    Rect a = r;
    a.offset(offset_.x, offset_.y);
    // An empty rectangle would give a zero scale below, which puts Cairo's context into its error
    // state.
    if (a.isEmpty())
        return;
    cairo_save(cr_);
    cairo_translate(cr_, (a.left + a.right) / 2, (a.top + a.bottom) / 2);
    cairo_scale(cr_, a.width() / 2, a.height() / 2);
    cairo_arc(cr_, 0, 0, 1, 0, 2 * M_PI);
    // The path survives the restore while the stretched matrix does not, so the outline keeps an
    // even thickness on a flat ellipse.
    cairo_restore(cr_);
    strokeOrFill(style);
}

void DrawContext::drawRoundRect(const Rect& r, double radius, DrawStyle style)
{
    if (radius <= 0) {
        drawRect(r, style);
        return;
    }
    Rect a = r;
    a.offset(offset_.x, offset_.y);
    if (style == DrawStyle::Stroked)
        a.inset(lineWidth_ / 2, lineWidth_ / 2);
    if (a.isEmpty())
        return;
    // Limited to half the shorter side so that corners cannot overlap: radius 15 on a 100 by 20
    // rectangle becomes 10.
    const double rad = std::min(radius, std::min(a.width(), a.height()) / 2);
    // Starts without a current point, or Cairo would draw a line from it to the first arc. The
    // straight sides are the lines Cairo adds from one arc to the next.
    cairo_new_sub_path(cr_);
    cairo_arc(cr_, a.right - rad, a.top + rad, rad, -M_PI / 2, 0);
    cairo_arc(cr_, a.right - rad, a.bottom - rad, rad, 0, M_PI / 2);
    cairo_arc(cr_, a.left + rad, a.bottom - rad, rad, M_PI / 2, M_PI);
    cairo_arc(cr_, a.left + rad, a.top + rad, rad, M_PI, 3 * M_PI / 2);
    cairo_close_path(cr_);
    strokeOrFill(style);
}

void DrawContext::drawPolygon(const std::vector<Point>& points, DrawStyle style, bool closed)
{
    if (points.size() < 2)
        return;
    // Only bare outlines move to pixel centres; a filled area keeps its true edges.
    const bool stroked = style == DrawStyle::Stroked;
    for (std::size_t i = 0; i < points.size(); ++i) {
        const double x = points[i].x + offset_.x;
        const double y = points[i].y + offset_.y;
        if (i == 0)
            cairo_move_to(cr_, stroked ? crisp(x) : x, stroked ? crisp(y) : y);
        else
            cairo_line_to(cr_, stroked ? crisp(x) : x, stroked ? crisp(y) : y);
    }
    // A polygon that is filled is closed even when the caller asked for an open one.
    if (closed || style != DrawStyle::Stroked)
        cairo_close_path(cr_);
    strokeOrFill(style);
}

namespace {
void selectFace(cairo_t* cr, const FontDesc& font, double size, int style)
{
    // A temporary description carries the context's size and style, so that boldness follows those
    // and not the style stored in the font.
    FontDesc styled(font.getName(), size, style);
    cairo_select_font_face(cr, styled.faceFamily().c_str(),
                           (style & FontDesc::kItalic) ? CAIRO_FONT_SLANT_ITALIC
                                                       : CAIRO_FONT_SLANT_NORMAL,
                           styled.faceIsBold() ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, size);
}
} // namespace

void DrawContext::drawString(const char* text, const Rect& r, TextAlign align)
{
    if (!text || !*text || fontColor_.isNoColor() || !font_)
        return;
    Rect a = r;
    a.offset(offset_.x, offset_.y);
    // Lives until the function returns, covering the measuring as well as the drawing.
    const FaceResolution resolving;
    cairo_save(cr_);
    cairo_rectangle(cr_, a.left, a.top, a.width(), a.height());
    cairo_clip(cr_);
    selectFace(cr_, *font_, fontSize_, fontStyle_);
    cairo_font_extents_t fe;
    cairo_font_extents(cr_, &fe);
    cairo_text_extents_t te;
    const std::string valid = validUtf8(text);
    // Points into the repaired copy, which has to stay in scope as long as the text is used.
    text = valid.c_str();
    cairo_text_extents(cr_, text, &te);
    double x = a.left;
    if (align == TextAlign::Center)
        x = a.left + (a.width() - te.x_advance) / 2;
    else if (align == TextAlign::Right)
        x = a.right - te.x_advance;
    // The baseline that centres the font's ascent and descent, whatever letters the text has.
    // Height 20, ascent 12 and descent 4 put it 14 down, leaving 2 above and 2 below.
    const double y = a.top + (a.height() + fe.ascent - fe.descent) / 2;
    cairo_move_to(cr_, x, y);
    applyColor(fontColor_);
    cairo_show_text(cr_, text);
    if (fontStyle_ & FontDesc::kUnderline) {
        cairo_set_line_width(cr_, 1.0);
        cairo_move_to(cr_, x, y + 1.5);
        cairo_line_to(cr_, x + te.x_advance, y + 1.5);
        cairo_stroke(cr_);
    }
    // Showing text leaves a current point behind, and the path is not part of what the restore
    // undoes.
    cairo_new_path(cr_);
    cairo_restore(cr_);
}

double DrawContext::getStringWidth(const char* text) const
{
    if (!text || !font_)
        return 0;
    if (installedMeasurer) {
        FontDesc sized(font_->getName(), fontSize_, fontStyle_);
        // The measurer answers in frame units and gets the text unrepaired; the scale turns 30
        // units into 60 pixels at scale 2, matching the Cairo branch.
        return installedMeasurer->width(text, sized) * scale_;
    }
    const std::string valid = validUtf8(text);
    const FaceResolution resolving;
    cairo_save(cr_);
    selectFace(cr_, *font_, fontSize_, fontStyle_);
    cairo_text_extents_t te{};
    cairo_text_extents(cr_, valid.c_str(), &te);
    cairo_restore(cr_);
    return te.x_advance * scale_;
}

void DrawContext::clear(const Color& c)
{
    cairo_save(cr_);
    cairo_reset_clip(cr_);
    // Replaces the pixels, alpha included. Under the usual blending, painting with a transparent
    // colour would change nothing.
    cairo_set_operator(cr_, CAIRO_OPERATOR_SOURCE);
    if (c.isNoColor())
        cairo_set_source_rgba(cr_, 0, 0, 0, 0);
    else
        applyColor(c);
    cairo_paint(cr_);
    cairo_restore(cr_);
}

unsigned char* DrawContext::pixelData()
{
    // Brings pending drawing into memory. A caller that writes through the pointer has to mark the
    // surface dirty before Cairo draws on it again.
    cairo_surface_flush(surface_);
    return cairo_image_surface_get_data(surface_);
}

int DrawContext::pixelStride() const
{
    return cairo_image_surface_get_stride(surface_);
}

int DrawContext::pixelWidth() const
{
    return cairo_image_surface_get_width(surface_);
}

int DrawContext::pixelHeight() const
{
    return cairo_image_surface_get_height(surface_);
}

Color DrawContext::pixelAt(int px, int py) const
{
    if (px < 0 || py < 0 || px >= pixelWidth() || py >= pixelHeight())
        return kNoColor;
    cairo_surface_flush(surface_);
    const unsigned char* data = cairo_image_surface_get_data(surface_);
    const std::uint32_t w =
        *reinterpret_cast<const std::uint32_t*>(data + std::size_t(py) * pixelStride() + px * 4);
    const unsigned a = w >> 24;
    // Undoes the premultiplication with rounding: 64 stored under alpha 128 gives (64 * 255 + 64)
    // / 128 = 128. Alpha 0 would divide by zero and gives 0.
    auto un = [a](unsigned c) { return std::uint8_t(a ? (c * 255 + a / 2) / a : 0); };
    return Color(un((w >> 16) & 0xff), un((w >> 8) & 0xff), un(w & 0xff), std::uint8_t(a));
}

bool DrawContext::writePng(const std::string& path) const
{
    cairo_surface_flush(surface_);
    return writeArgbPng(path, cairo_image_surface_get_data(surface_), pixelWidth(), pixelHeight(),
                        pixelStride());
}

} // namespace kit
