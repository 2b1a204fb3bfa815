#pragma once
// Sliders: a handle bitmap moved along a travel of `handle range` units. The handle's
// leading edge lies at offset + p x range (p the value, or 1 - value with the
// reversed styles); it is never drawn before the minimum position. Dragging moves the
// value by the distance over the range; with shift ten times (the zoom factor) finer.
// With free click off only a mouse down on the handle starts a drag.
#include "Control.h"

namespace kit {

class Slider : public Control {
public:
    // `style`: kHorizontal or kVertical, plus kLeft / kRight (horizontal) or kBottom
    // (vertical) for the direction. The range is maxPos - minPos, the minimum position
    // minPos - the view's left (or top).
    Slider(const Rect& size, ControlListener* listener, std::int32_t tag, double minPos, double maxPos,
           Bitmap* handle, Bitmap* background, const Point& offset = Point(),
           std::int32_t style = kHorizontal | kRight);
    ~Slider() override;
    const char* getTypeName() const override { return horizontal() ? "HorizontalSlider" : "VerticalSlider"; }
    bool isTypeOf(const char* typeName) const override;

    void setHandle(Bitmap* handle);
    Bitmap* getHandle() const { return handle_; }
    void setHandleOffset(const Point& offset) { offsetHandle_ = offset; }
    const Point& getHandleOffset() const { return offsetHandle_; }
    void setMinHandlePosition(double pos) { minPos_ = pos; }
    double getMinHandlePosition() const { return minPos_; }
    void setHandleRange(double range) { range_ = range; }
    double getHandleRange() const { return range_; }
    void setControlSize(double width, double height) { controlWidth_ = width; controlHeight_ = height; }
    double getControlWidth() const { return controlWidth_; }
    double getControlHeight() const { return controlHeight_; }
    void setFreeClick(bool on) { freeClick_ = on; }
    bool getFreeClick() const { return freeClick_; }
    void setZoomFactor(float factor) { zoomFactor_ = factor > 0 ? factor : 1; }
    float getZoomFactor() const { return zoomFactor_; }
    std::int32_t getStyle() const { return style_; }
    void setOffset(const Point& offset) { offset_ = offset; }

    // The handle's rectangle for the current value (parent coordinates), where clicks
    // grab it.
    Rect handleRect() const;

    void draw(DrawContext* context) override;
    std::int32_t onMouseDown(Point& where, std::int32_t buttons) override;
    std::int32_t onMouseMoved(Point& where, std::int32_t buttons) override;
    std::int32_t onMouseUp(Point& where, std::int32_t buttons) override;
    bool onWheel(const Point& where, float distance, std::int32_t buttons) override;
    std::int32_t onKeyDown(KeyCode& key) override;

protected:
    bool horizontal() const { return (style_ & kVertical) == 0; }
    bool reversed() const;
    double handleExtent() const;  // the handle's length along the travel
    float travelFraction() const;  // 0 at the start of the travel, 1 at its end

    Bitmap* handle_ = nullptr;
    Point offset_;
    Point offsetHandle_;
    double minPos_;
    double range_;
    double controlWidth_;
    double controlHeight_;
    std::int32_t style_;
    bool freeClick_ = true;
    float zoomFactor_ = 10.0f;
    // drag state
    double delta_ = 0;
    float shiftBase_ = 0;  // travel fraction where the shift drag started
    double shiftStart_ = 0;
    std::int32_t oldButtons_ = 0;
    bool dragging_ = false;
};

class HorizontalSlider : public Slider {
public:
    HorizontalSlider(const Rect& size, ControlListener* listener, std::int32_t tag, double minPos, double maxPos,
                     Bitmap* handle, Bitmap* background, const Point& offset = Point(),
                     std::int32_t style = kRight)
        : Slider(size, listener, tag, minPos, maxPos, handle, background, offset, (style & ~kVertical) | kHorizontal) {}
};

class VerticalSlider : public Slider {
public:
    VerticalSlider(const Rect& size, ControlListener* listener, std::int32_t tag, double minPos, double maxPos,
                   Bitmap* handle, Bitmap* background, const Point& offset = Point(), std::int32_t style = 0)
        : Slider(size, listener, tag, minPos, maxPos, handle, background, offset, (style & ~kHorizontal) | kVertical) {}
};

} // namespace kit
