/*
 * Turns a value into a handle position and a dragged handle back into a value, for horizontal and
 * vertical sliders. Both directions work with a fraction of the travel from 0 to 1, which
 * reversed() mirrors for sliders growing against the coordinate axis. onMouseDown records the
 * reference points of a drag, onMouseMoved computes the value from them, and onMouseUp closes the
 * edit that onMouseDown began. The wheel makes a complete edit of its own for each step.
 */
#include "Slider.h"

#include "Bitmap.h"
#include "DrawContext.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace kit {

Slider::Slider(const Rect& size, ControlListener* listener, std::int32_t tag, double minPos, double maxPos,
               Bitmap* handle, Bitmap* background, const Point& offset, std::int32_t style)
    : Control(size, listener, tag, background),
      offset_(offset),
      style_(style)
{
    setHandle(handle);
    const bool h = horizontal();
    // Positions arrive in the same coordinates as `size`; minPos_ is kept relative to the slider's
    // edge. With left 100, minPos 110 and maxPos 190, minPos_ is 10 and range_ is 80.
    minPos_ = minPos - (h ? size.left : size.top);
    range_ = maxPos - minPos;
    controlWidth_ = size.width();
    controlHeight_ = size.height();
}

Slider::~Slider()
{
    if (handle_)
        handle_->forget();
}

bool Slider::isTypeOf(const char* typeName) const
{
    return (typeName && std::strcmp(typeName, "Slider") == 0) || Control::isTypeOf(typeName);
}

void Slider::setHandle(Bitmap* handle)
{
    if (replaceRemembered(handle_, handle))
        View::setDirty(true);
}

// Horizontal sliders grow to the right unless kLeft; vertical ones grow upwards unless
// kBottom.
bool Slider::reversed() const
{
    // kRight wins when both horizontal flags are set. Since y grows downwards, a vertical slider
    // that grows upwards is the mirrored case.
    return horizontal() ? (style_ & kLeft) != 0 && (style_ & kRight) == 0 : (style_ & kBottom) == 0;
}

double Slider::handleExtent() const
{
    if (!handle_)
        return 0;
    return horizontal() ? handle_->getWidth() : handle_->getHeight();
}

Rect Slider::handleRect() const
{
    const float span = max_ - min_;
    // An empty value range puts the handle at the start instead of dividing by zero. With range_
    // 80, a quarter of the value range gives an offset of 20, or 60 when reversed.
    float p = span != 0 ? (value_ - min_) / span : 0.0f;
    if (reversed())
        p = 1.0f - p;
    const double w = handle_ ? handle_->getWidth() : 0;
    const double hh = handle_ ? handle_->getHeight() : 0;
    const double along = std::floor(double(p) * range_);
    if (horizontal()) {
        const double left = size_.left + offsetHandle_.x + along;
        return Rect(left, size_.top + offsetHandle_.y, left + w, size_.top + offsetHandle_.y + hh);
    }
    const double top = size_.top + offsetHandle_.y + along;
    return Rect(size_.left + offsetHandle_.x, top, size_.left + offsetHandle_.x + w, top + hh);
}

void Slider::draw(DrawContext* context)
{
    if (context) {
        if (background_) {
            if (getTransparency())
                background_->drawTransparent(*context, size_, offset_);
            else
                background_->draw(*context, size_, offset_);
        }
        if (handle_) {
            // The handle is never drawn before the minimum position.
            Rect full = handleRect();
            if (horizontal() && full.left < size_.left + minPos_)
                full.offset(size_.left + minPos_ - full.left, 0);
            else if (!horizontal() && full.top < size_.top + minPos_)
                full.offset(0, size_.top + minPos_ - full.top);
            const Rect r = full.intersection(size_);
            // The handle is clipped to the slider, and the point passed along skips the part of
            // the bitmap that was cut off at the left or top.
            handle_->drawTransparent(*context, r, Point(r.left - full.left, r.top - full.top));
        }
    }
    setDirty(false);
}

std::int32_t Slider::onMouseDown(Point& where, std::int32_t buttons)
{
    if (!(buttons & kLButton))
        return kMouseNotHandled;
    if (checkDefaultValue(buttons))
        return kMouseHandledNoMore;
    const bool h = horizontal();
    const double pos = h ? where.x : where.y;
    if (!freeClick_) {
        if (!handleRect().contains(where))
            return kMouseNotHandled;
        // Grab the handle where it was hit: the value does not jump.
        delta_ = pos - travelFraction() * range_;
    } else {
        // The handle's centre goes under the mouse.
        delta_ = (h ? size_.left + offsetHandle_.x : size_.top + offsetHandle_.y) + std::floor(handleExtent() / 2) - 1;
    }
    oldButtons_ = buttons;
    shiftBase_ = travelFraction();
    shiftStart_ = pos;
    dragging_ = true;
    beginEdit();
    // The drag state must be complete before this call, which returns early unless dragging_ is
    // set. With Shift held the value stays put, since the finer drag starts from the current
    // fraction.
    if (freeClick_)
        return onMouseMoved(where, buttons);
    return kMouseHandled;
}

float Slider::travelFraction() const
{
    const float span = max_ - min_;
    const float v = span != 0 ? (value_ - min_) / span : 0.0f;
    return reversed() ? 1.0f - v : v;
}

std::int32_t Slider::onMouseMoved(Point& where, std::int32_t buttons)
{
    if (!dragging_ || !(buttons & kLButton))
        return kMouseHandled;
    const double pos = horizontal() ? where.x : where.y;
    if ((buttons & kShift) != (oldButtons_ & kShift)) {
        // Shift pressed or released mid-drag: the finer (or normal) drag starts here.
        shiftBase_ = travelFraction();
        shiftStart_ = pos;
        // Rebasing delta_ as well keeps the value from jumping when the drag goes back to normal
        // speed.
        delta_ = pos - double(shiftBase_) * range_;
        oldButtons_ = buttons;
    }
    if (range_ <= 0)
        return kMouseHandled;
    float q;
    if (buttons & kShift)
        q = shiftBase_ + float((pos - shiftStart_) / range_) / zoomFactor_;
    else
        q = float((pos - delta_) / range_);
    const float v = reversed() ? 1.0f - q : q;
    value_ = min_ + (max_ - min_) * v;
    bounceValue();
    if (isDirty())
        notifyListener();
    return kMouseHandled;
}

std::int32_t Slider::onMouseUp(Point&, std::int32_t)
{
    // Guards the pairing: endEdit runs once for a drag and not for a release without one.
    if (dragging_) {
        dragging_ = false;
        endEdit();
    }
    return kMouseHandled;
}

bool Slider::onWheel(const Point&, float distance, std::int32_t buttons)
{
    if (stepByWheel(distance, buttons, zoomFactor_)) {
        beginEdit();
        notifyListener();
        endEdit();
    }
    return true;
}

std::int32_t Slider::onKeyDown(KeyCode& key)
{
    if (!isFocused())
        return kKeyNotHandled;
    float d = 0;
    if (key.virtualKey == kKeyUp || key.virtualKey == kKeyRight)
        d = wheelInc_;
    else if (key.virtualKey == kKeyDown || key.virtualKey == kKeyLeft)
        d = -wheelInc_;
    else
        return kKeyNotHandled;
    // The step is a share of the whole value range: wheelInc_ 0.1 on a range of 0 to 10 moves by
    // 1. Up and Right raise the value even on a reversed slider.
    value_ += d * (max_ - min_);
    bounceValue();
    if (isDirty())
        notifyListener();
    return 1;
}

} // namespace kit
