/*
 * Shows a value as one picture of a film strip and turns presses, drags and wheel steps into new
 * values. A press chooses linear or circular dragging, opens an edit and runs the move code at
 * once; moves notify the listener while the control is dirty, and the release closes the edit.
 * Drawing marks the value as drawn.
 */
#include "FilmKnob.h"

#include "Bitmap.h"
#include "DrawContext.h"

#include <cmath>
#include <cstring>

namespace kit {

namespace {
// Shared by the knobs and read at the press, so a change leaves a running drag alone.
KnobMode hostKnobMode = KnobMode::Circular;
constexpr double kLinearRange = 200.0;  // units of drag for the whole range
} // namespace

void setKnobMode(KnobMode mode)
{
    hostKnobMode = mode;
}

KnobMode knobMode()
{
    return hostKnobMode;
}

FilmKnob::FilmKnob(const Rect& size, ControlListener* listener, std::int32_t tag, std::int32_t subPixmaps,
                   double heightOfOneImage, Bitmap* background, const Point& offset)
    : Control(size, listener, tag, background),
      subPixmaps_(subPixmaps > 0 ? subPixmaps : 1),
      heightOfOneImage_(heightOfOneImage),
      offset_(offset)
{
    wheelInc_ = 0.1f;
}

bool FilmKnob::isTypeOf(const char* typeName) const
{
    return (typeName && std::strcmp(typeName, "FilmKnob") == 0) || Control::isTypeOf(typeName);
}

std::int32_t FilmKnob::frameIndex() const
{
    const std::int32_t index = stripPictureIndex(value_, min_, max_, subPixmaps_);
    // Runs the strip backwards: picture 10 of 64 becomes 53.
    return inverse_ ? subPixmaps_ - 1 - index : index;
}

float FilmKnob::valueFromPoint(const Point& where) const
{
    const double cx = (size_.left + size_.right) / 2;
    const double cy = (size_.top + size_.bottom) / 2;
    // Degrees, anticlockwise from the right, y upwards.
    const double angle = std::atan2(cy - where.y, where.x - cx) * 180.0 / M_PI;
    // Adding 720 keeps the remainder positive. Straight up is 90 degrees, which turns into 135 and
    // so the middle value, 0.5 of the range.
    double turned = std::fmod(225.0 - angle + 720.0, 360.0);  // clockwise from lower left
    double v;
    if (turned <= 270.0)
        v = turned / 270.0;
    else
        v = turned > 315.0 ? 0.0 : 1.0;  // below the centre: the nearer end
    return min_ + (max_ - min_) * float(v);
}

void FilmKnob::draw(DrawContext* context)
{
    drawStripPicture(context, background_, size_, heightOfOneImage_, frameIndex(), offset_, getTransparency());
    setDirty(false);
}

std::int32_t FilmKnob::onMouseDown(Point& where, std::int32_t buttons)
{
    if (!(buttons & kLButton))
        return kMouseNotHandled;
    if (checkDefaultValue(buttons))
        return kMouseHandledNoMore;
    const bool alt = (buttons & kAlt) != 0;
    // Alt swaps the mode for this drag only.
    linear_ = (knobMode() == KnobMode::Linear) != alt;
    firstPoint_ = where;
    // An impossible position, so that the first move below is not dropped as a repeat.
    lastPoint_ = Point(-1e9, -1e9);
    entryValue_ = value_;
    startValue_ = value_;
    oldButtons_ = buttons;
    dragging_ = true;
    beginEdit();
    return onMouseMoved(where, buttons);
}

std::int32_t FilmKnob::onMouseMoved(Point& where, std::int32_t buttons)
{
    if (!dragging_ || !(buttons & kLButton) || where == lastPoint_)
        return kMouseHandled;
    lastPoint_ = where;
    const float span = max_ - min_;
    if (linear_) {
        if ((buttons & kShift) != (oldButtons_ & kShift)) {
            // A change of fineness continues from here without a jump.
            firstPoint_ = where;
            entryValue_ = value_;
            oldButtons_ = buttons;
        }
        double range = kLinearRange;
        if (buttons & kShift)
            range *= zoomFactor_;
        // Up and right both raise the value. On a range of 0 to 1, 50 units up without shift add
        // 0.25.
        const double diff = (firstPoint_.y - where.y) + (where.x - firstPoint_.x);
        value_ = entryValue_ + float(diff / range) * span;
        bounceValue();
    } else {
        const float v = valueFromPoint(where);
        // A turn across the dead zone below the knob does not flip ends.
        if (std::fabs(v - startValue_) > span * 0.5f)
            value_ = startValue_;
        else {
            value_ = v;
            // The reference follows accepted values, so small steps can cross the whole range
            // while a single jump from 0.95 to 0.1 is refused.
            startValue_ = v;
        }
    }
    if (isDirty())
        notifyListener();
    return kMouseHandled;
}

std::int32_t FilmKnob::onMouseUp(Point&, std::int32_t)
{
    // A press that only restored the default opened no drag, so its release must not end an edit
    // here.
    if (dragging_) {
        dragging_ = false;
        endEdit();
    }
    return kMouseHandled;
}

bool FilmKnob::onWheel(const Point&, float distance, std::int32_t buttons)
{
    if (stepByWheel(distance, buttons, zoomFactor_))
        notifyListener();
    return true;
}

} // namespace kit
