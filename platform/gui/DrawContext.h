#pragma once
// Drawing onto a Cairo ARGB32 image surface: colours, line width, lines, rectangles,
// ellipses, polygons, clipping and text. Coordinates are frame units; the surface
// holds frame units times the context's scale in pixels, so the same drawing comes
// out sharp at every magnification.
#include "KitTypes.h"

#include <string>
#include <vector>

typedef struct _cairo cairo_t;
typedef struct _cairo_surface cairo_surface_t;

namespace kit {

// A font by family name, point size and style bits. The family names are the
// system's own texts; each is drawn with an installed DejaVu face.
class FontDesc : public RefCounted {
public:
    enum Style { kBold = 1, kItalic = 2, kUnderline = 4 };
    FontDesc(const std::string& name, double size, int style = 0);
    const std::string& getName() const { return name_; }
    double getSize() const { return size_; }
    int getStyle() const { return style_; }
    void setName(const std::string& name) { name_ = name; }
    void setSize(double size) { size_ = size; }
    void setStyle(int style) { style_ = style; }
    // The DejaVu family the name is drawn with, and whether the face is bold (the
    // style's bold bit, or a heavy family such as "Arial-Black").
    std::string faceFamily() const;
    bool faceIsBold() const;

private:
    std::string name_;
    double size_;
    int style_;
};

// Text widths for layout. The default measures with Cairo; tests install a measurer
// with a fixed advance per character so that layouts come out the same everywhere.
class TextMeasurer {
public:
    virtual ~TextMeasurer() = default;
    // Width of the text in frame units for the font at its size.
    virtual double width(const char* text, const FontDesc& font) = 0;
};
class FixedAdvanceMeasurer : public TextMeasurer {
public:
    // Each byte of the text advances by `advancePerPoint` times the font size.
    explicit FixedAdvanceMeasurer(double advancePerPoint = 0.6) : advance_(advancePerPoint) {}
    double width(const char* text, const FontDesc& font) override;

private:
    double advance_;
};
// Null restores the Cairo measurement. The measurer is not owned.
void setTextMeasurer(TextMeasurer* measurer);
TextMeasurer* textMeasurer();

enum class DrawStyle { Stroked, Filled, FilledAndStroked };
enum class TextAlign { Left = 0, Center = 1, Right = 2 };

class DrawContext {
public:
    // A context over a new surface of width x height frame units at `scale` pixels
    // per unit, cleared to transparent.
    DrawContext(double width, double height, double scale = 1.0);
    ~DrawContext();
    DrawContext(const DrawContext&) = delete;
    DrawContext& operator=(const DrawContext&) = delete;

    double getWidth() const { return width_; }
    double getHeight() const { return height_; }
    double getScale() const { return scale_; }

    // Translation added to every coordinate (containers move it to their origin).
    void setOffset(const Point& offset) { offset_ = offset; }
    const Point& getOffset() const { return offset_; }

    void setFrameColor(const Color& c) { frameColor_ = c; }
    const Color& getFrameColor() const { return frameColor_; }
    void setFillColor(const Color& c) { fillColor_ = c; }
    const Color& getFillColor() const { return fillColor_; }
    void setFontColor(const Color& c) { fontColor_ = c; }
    const Color& getFontColor() const { return fontColor_; }
    void setLineWidth(double width) { lineWidth_ = width; }
    double getLineWidth() const { return lineWidth_; }
    // On by default; off draws every edge on whole pixels.
    void setAntialias(bool on);
    bool getAntialias() const { return antialias_; }

    // The font for text; size 0 and style -1 keep the font's own. The font is remembered.
    void setFont(FontDesc* font, double size = 0, int style = -1);
    const FontDesc* getFont() const { return font_; }

    // Clip rectangle in the current offset's coordinates; every drawing stays inside.
    void setClipRect(const Rect& clip);
    Rect getClipRect() const;  // in the current offset's coordinates
    void resetClipRect();

    void moveTo(const Point& p);
    void lineTo(const Point& p);  // strokes from the pen position with the frame colour
    void drawLine(const Point& from, const Point& to);
    void drawRect(const Rect& r, DrawStyle style = DrawStyle::Stroked);
    void drawEllipse(const Rect& r, DrawStyle style = DrawStyle::Stroked);
    // A rectangle with corners rounded by `radius` units (a plain one for radius 0).
    void drawRoundRect(const Rect& r, double radius, DrawStyle style = DrawStyle::Stroked);
    // Closed polygons join the last point to the first.
    void drawPolygon(const std::vector<Point>& points, DrawStyle style = DrawStyle::Stroked,
                     bool closed = true);
    // One line of text in the font colour, vertically centred in the rectangle and
    // placed by the alignment; clipped to the rectangle. A font colour of no colour
    // draws nothing.
    void drawString(const char* text, const Rect& r, TextAlign align = TextAlign::Center);
    // The width of the text in the current font, in the surface's pixels (frame units
    // times the scale); callers divide by guiScale.
    double getStringWidth(const char* text) const;

    // Fills the whole surface (ignoring clip and offset) with a colour; no colour clears.
    void clear(const Color& c = kNoColor);

    // The surface: 32-bit premultiplied ARGB words in native byte order.
    cairo_surface_t* surface() const { return surface_; }
    cairo_t* cairo() const { return cr_; }
    // A drawing call that failed (an invalid text, a restore without a save) leaves
    // Cairo's context refusing every later call: a fresh context on the same surface
    // takes its place, with the scale, clip and offset kept, so one view's failure never
    // stops the rest of the window. True when the context had failed.
    bool recoverFromError();
    // The text with every byte that does not belong to a whole UTF-8 character
    // replaced by '?': Cairo refuses the whole text otherwise.
    static std::string validUtf8(const char* text);
    unsigned char* pixelData();
    int pixelStride() const;
    int pixelWidth() const;
    int pixelHeight() const;
    // The colour of one surface pixel, alpha not premultiplied.
    Color pixelAt(int px, int py) const;
    // Writes the surface as an RGBA PNG; false when the file cannot be written.
    bool writePng(const std::string& path) const;

private:
    void applyColor(const Color& c);
    void strokeOrFill(DrawStyle style);
    double crisp(double v) const;

    double width_;
    double height_;
    double scale_;
    cairo_surface_t* surface_ = nullptr;
    cairo_t* cr_ = nullptr;
    Point offset_;
    Point pen_;
    Color frameColor_ = kBlack;
    Color fillColor_ = kWhite;
    Color fontColor_ = kBlack;
    double lineWidth_ = 1.0;
    bool antialias_ = true;
    FontDesc* font_ = nullptr;
    double fontSize_ = 12;
    int fontStyle_ = 0;
    Rect clip_;
};

} // namespace kit
