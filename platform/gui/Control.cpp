/*
 * Gives controls a value between min_ and max_, reports its edits to the frame and the listener,
 * and shows it as one picture out of a vertical strip. A mouse edit runs as beginEdit, value
 * changes with notifyListener, then endEdit, and each begin needs its end. A control counts as
 * dirty while value_ differs from oldValue_, the value at the last setDirty(false), which the draw
 * methods here call when they finish. Mouse handlers can therefore change value_ directly and
 * leave the redraw to the dirty check.
 */
#include "Control.h"

#include "Bitmap.h"
#include "DrawContext.h"
#include "Frame.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace kit {

Control::Control(const Rect& size, ControlListener* listener, std::int32_t tag, Bitmap* background)
    : View(size), listener_(listener), tag_(tag)
{
    viewKind = tag < 0 ? 2 : 0;
    if (background)
        setBackground(background);
}

bool Control::isTypeOf(const char* typeName) const
{
    return (typeName && std::strcmp(typeName, "Control") == 0) || View::isTypeOf(typeName);
}

void Control::describe(std::string& out) const
{
    View::describe(out);
    char extra[64];
    std::snprintf(extra, sizeof extra, " tag=%d value=%g", int(tag_), double(getValue()));
    out += extra;
}

bool Control::isDirty() const
{
    return View::isDirty() || oldValue_ != value_;
}

void Control::setDirty(bool dirty)
{
    View::setDirty(dirty);
    // Takes the current value as the one shown; without this isDirty would stay true after every
    // change.
    if (!dirty)
        oldValue_ = value_;
}

// The frame hears of the start before the listener, and endEdit goes the other way round, so the
// listener's edit lies inside the frame's.
void Control::beginEdit()
{
    if (frame_)
        frame_->beginEdit(tag_);
    if (listener_)
        listener_->controlBeginEdit(nullptr, this);
}

void Control::endEdit()
{
    if (listener_)
        listener_->controlEndEdit(nullptr, this);
    if (frame_)
        frame_->endEdit(tag_);
}

void Control::notifyListener()
{
    if (listener_)
        listener_->valueChanged(nullptr, this);
}

// The buttons must equal kDefaultValueClick exactly. This is a whole edit with its own begin and
// end, so a caller that gets true must not open or close another.
bool Control::checkDefaultValue(std::int32_t buttons)
{
    if (buttons != kDefaultValueClick)
        return false;
    beginEdit();
    setValue(getDefaultValue());
    // Asks for a redraw even when the value was the default already.
    View::setDirty(true);
    notifyListener();
    endEdit();
    return true;
}

// Moves the value by a share of its range: with wheelInc_ 0.1, a range of 0 to 10 and distance 1
// it rises by 1, or by 0.1 with shift and a fineDivisor of 10. The listener is not told here. A
// control already drawn at its maximum is clamped back on a step up, so the result is false.
bool Control::stepByWheel(float distance, std::int32_t buttons, float fineDivisor)
{
    const float step = (buttons & kShift) ? wheelInc_ / fineDivisor : wheelInc_;
    value_ += distance * step * (max_ - min_);
    bounceValue();
    return isDirty();
}

// Clamps the value to the range; true only when it had to be moved.
bool Control::bounceValue()
{
    if (value_ > max_) {
        value_ = max_;
        return true;
    }
    if (value_ < min_) {
        value_ = min_;
        return true;
    }
    return false;
}

// Rounds to the nearest picture: value 0.4 in 0 to 1 with 4 pictures gives floor(0.4 * 3 + 0.5) =
// 1. An empty range gives picture 0, and values outside the range give the first or last. The
// count must be at least 1, which the constructors of Switch and MovieBitmap ensure.
std::int32_t stripPictureIndex(float value, float min, float max, std::int32_t count)
{
    const float span = max - min;
    const float v = span != 0 ? (value - min) / span : 0.0f;
    long index = long(std::floor(double(v) * (count - 1) + 0.5));
    if (index < 0)
        index = 0;
    if (index > count - 1)
        index = count - 1;
    return std::int32_t(index);
}

void drawStripPicture(DrawContext* context, Bitmap* strip, const Rect& dest, double pictureHeight,
                      std::int32_t index, const Point& offset, bool transparent)
{
    if (!context || !strip)
        return;
    // Pictures are stacked downwards: index 2 with a height of 20 and an offset of 3 starts at 43.
    const Point source(offset.x, offset.y + index * pictureHeight);
    if (transparent)
        strip->drawTransparent(*context, dest, source);
    else
        strip->draw(*context, dest, source);
}

// ---- OnOffButton -------------------------------------------------------------

OnOffButton::OnOffButton(const Rect& size, ControlListener* listener, std::int32_t tag, Bitmap* background,
                         std::int32_t style)
    : Control(size, listener, tag, background), style_(style) {}

bool OnOffButton::isTypeOf(const char* typeName) const
{
    return (typeName && std::strcmp(typeName, "OnOffButton") == 0) || Control::isTypeOf(typeName);
}

void OnOffButton::draw(DrawContext* context)
{
    if (background_) {
        // The strip holds two pictures, off above on, so the height of one comes from the bitmap
        // itself.
        const double half = background_->getHeight() / 2;
        drawStripPicture(context, background_, size_, half, value_ > 0.5f ? 1 : 0, Point(), getTransparency());
    }
    setDirty(false);
}

std::int32_t OnOffButton::onMouseDown(Point&, std::int32_t buttons)
{
    if (!(buttons & kLButton))
        return kMouseNotHandled;
    // Uses the same 0.5 limit as draw, so a click always switches to the other picture; exactly
    // 0.5 counts as off.
    value_ = value_ > 0.5f ? 0.0f : 1.0f;
    View::setDirty(true);
    // Without a listener the frame is not told of an edit either.
    if (listener_) {
        beginEdit();
        notifyListener();
        endEdit();
    }
    return kMouseHandled;
}

// ---- KickButton --------------------------------------------------------------

KickButton::KickButton(const Rect& size, ControlListener* listener, std::int32_t tag, double heightOfOneImage,
                       Bitmap* background, const Point& offset)
    : Control(size, listener, tag, background), heightOfOneImage_(heightOfOneImage), offset_(offset) {}

bool KickButton::isTypeOf(const char* typeName) const
{
    return (typeName && std::strcmp(typeName, "KickButton") == 0) || Control::isTypeOf(typeName);
}

void KickButton::draw(DrawContext* context)
{
    drawStripPicture(context, background_, size_, heightOfOneImage_, value_ != 0.0f ? 1 : 0, offset_,
                     getTransparency());
    setDirty(false);
}

std::int32_t KickButton::onMouseDown(Point& where, std::int32_t buttons)
{
    if (!(buttons & kLButton))
        return kMouseNotHandled;
    beginEdit();
    // The press goes through the move code, so value and notification are handled in one place.
    return onMouseMoved(where, buttons);
}

std::int32_t KickButton::onMouseMoved(Point& where, std::int32_t buttons)
{
    if (buttons & kLButton) {
        // Pressed while the mouse is on the button; released when it leaves.
        const float v = size_.contains(where) ? 1.0f : 0.0f;
        // The listener hears only of crossings of the button's edge, not of each move.
        if (v != value_) {
            value_ = v;
            View::setDirty(true);
            notifyListener();
        }
    }
    return kMouseHandled;
}

std::int32_t KickButton::onMouseUp(Point&, std::int32_t)
{
    // The return to 0 is reported while the edit is still open. If the mouse was released off the
    // button, the value is 0 already and only the edit ends.
    if (value_ != 0.0f) {
        value_ = 0.0f;
        View::setDirty(true);
        notifyListener();
    }
    endEdit();
    return kMouseHandled;
}

// ---- Switch ------------------------------------------------------------------

Switch::Switch(const Rect& size, ControlListener* listener, std::int32_t tag, std::int32_t subPixmaps,
               double heightOfOneImage, std::int32_t positions, Bitmap* background, bool horizontal,
               const Point& offset)
    : Control(size, listener, tag, background),
      subPixmaps_(subPixmaps > 0 ? subPixmaps : 1),
      heightOfOneImage_(heightOfOneImage),
      positions_(positions > 0 ? positions : 1),
      horizontal_(horizontal),
      offset_(offset) {}

bool Switch::isTypeOf(const char* typeName) const
{
    // The name answered to depends on the direction, so "Switch" alone is not matched here.
    return (typeName && std::strcmp(typeName, horizontal_ ? "HorizontalSwitch" : "VerticalSwitch") == 0) ||
           Control::isTypeOf(typeName);
}

// The number of pictures may differ from the number of mouse positions; the two meet only through
// the value.
std::int32_t Switch::pictureIndex() const
{
    return stripPictureIndex(value_, min_, max_, subPixmaps_);
}

void Switch::draw(DrawContext* context)
{
    drawStripPicture(context, background_, size_, heightOfOneImage_, pictureIndex(), offset_, getTransparency());
    setDirty(false);
}

// Divides the length into equal zones, one per position: at 60 of 100 with 4 positions the index
// is floor(2.4) = 2, so a range of 0 to 1 gives 2/3. A drag can lie outside the switch, and the
// far edge itself gives index 4, so the index is clamped to 0 to 3.
void Switch::valueFromPoint(const Point& where)
{
    const double length = horizontal_ ? size_.width() : size_.height();
    const double along = horizontal_ ? where.x - size_.left : where.y - size_.top;
    long index = length > 0 ? long(std::floor(along * positions_ / length)) : 0;
    if (index < 0)
        index = 0;
    if (index > positions_ - 1)
        index = positions_ - 1;
    // A single position would divide by zero, so it takes the minimum.
    value_ = positions_ > 1 ? min_ + (max_ - min_) * float(index) / float(positions_ - 1) : min_;
    bounceValue();
}

std::int32_t Switch::onMouseDown(Point& where, std::int32_t buttons)
{
    if (!(buttons & kLButton))
        return kMouseNotHandled;
    // Comes before beginEdit because the default click makes its own edit. The result keeps
    // Container from sending a mouse up, whose endEdit would have no begin.
    if (checkDefaultValue(buttons))
        return kMouseHandledNoMore;
    beginEdit();
    return onMouseMoved(where, buttons);
}

std::int32_t Switch::onMouseMoved(Point& where, std::int32_t buttons)
{
    if (buttons & kLButton) {
        valueFromPoint(where);
        // Compares with the last drawn value, so several moves before a redraw may each notify,
        // while a move within the zone already drawn does not.
        if (isDirty())
            notifyListener();
    }
    return kMouseHandled;
}

std::int32_t Switch::onMouseUp(Point&, std::int32_t)
{
    endEdit();
    return kMouseHandled;
}

// ---- MovieBitmap -------------------------------------------------------------

MovieBitmap::MovieBitmap(const Rect& size, ControlListener* listener, std::int32_t tag, std::int32_t subPixmaps,
                         double heightOfOneImage, Bitmap* background, const Point& offset)
    : Control(size, listener, tag, background),
      subPixmaps_(subPixmaps > 0 ? subPixmaps : 1),
      heightOfOneImage_(heightOfOneImage),
      offset_(offset) {}

// Spreads the whole range over the pictures, the minimum on the first and the maximum on the last;
// with one picture the index stays 0.
std::int32_t MovieBitmap::pictureIndex() const
{
    return stripPictureIndex(value_, min_, max_, subPixmaps_);
}

void MovieBitmap::draw(DrawContext* context)
{
    drawStripPicture(context, background_, size_, heightOfOneImage_, pictureIndex(), offset_, getTransparency());
    setDirty(false);
}

} // namespace kit
