#pragma once
// A knob drawn from a film strip: n square frames stacked, the frame for value v is
// round((n - 1) v). Dragging is linear (up or right raises the value, 200 units for
// the whole range, the zoom factor times finer with shift) or circular (the value
// follows the pointer's angle around the centre, from lower left at 0 clockwise to
// lower right at 1). The frame's knob mode chooses; alt swaps it.
#include "Control.h"

namespace kit {

enum class KnobMode { Circular, Linear };
// The host's knob mode for every knob of the process (circular at load).
void setKnobMode(KnobMode mode);
KnobMode knobMode();

class FilmKnob : public Control {
public:
    FilmKnob(const Rect& size, ControlListener* listener, std::int32_t tag, std::int32_t subPixmaps,
             double heightOfOneImage, Bitmap* background, const Point& offset = Point());
    const char* getTypeName() const override { return "FilmKnob"; }
    bool isTypeOf(const char* typeName) const override;

    void setNumSubPixmaps(std::int32_t n) { subPixmaps_ = n > 0 ? n : 1; }
    std::int32_t getNumSubPixmaps() const { return subPixmaps_; }
    void setHeightOfOneImage(double h) { heightOfOneImage_ = h; }
    double getHeightOfOneImage() const { return heightOfOneImage_; }
    void setInverseBitmap(bool on) { inverse_ = on; }
    void setZoomFactor(float factor) { zoomFactor_ = factor > 0 ? factor : 1; }
    float getZoomFactor() const { return zoomFactor_; }
    // The frame shown for the current value.
    std::int32_t frameIndex() const;
    // The value (min..max) for a point in parent coordinates, by its angle around the
    // knob's centre; points below the centre beyond either end give that end.
    float valueFromPoint(const Point& where) const;

    void draw(DrawContext* context) override;
    std::int32_t onMouseDown(Point& where, std::int32_t buttons) override;
    std::int32_t onMouseMoved(Point& where, std::int32_t buttons) override;
    std::int32_t onMouseUp(Point& where, std::int32_t buttons) override;
    bool onWheel(const Point& where, float distance, std::int32_t buttons) override;

protected:
    std::int32_t subPixmaps_;
    double heightOfOneImage_;
    Point offset_;
    bool inverse_ = false;
    float zoomFactor_ = 1.0f;
    // drag state
    bool dragging_ = false;
    bool linear_ = false;
    Point firstPoint_;
    Point lastPoint_;
    float entryValue_ = 0;
    float startValue_ = 0;
    std::int32_t oldButtons_ = 0;
};

} // namespace kit
