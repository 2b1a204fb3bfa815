/*
 * Draws the bitmap buttons and turns mouse presses into value changes. Each constructor sizes the
 * control to one picture of its stacked bitmap and sets the switch marker. The push and
 * three-picture buttons open an edit on the press, change the value, mark themselves dirty and
 * notify the listener, and close the edit on the release, so the two mouse calls must come in
 * pairs. The toggle leaves the press to its base class and adds the choice of picture, the
 * override bitmap and the highlight.
 */
#include "BitmapButtons.h"

#include "Bitmap.h"
#include "DrawContext.h"
#include "Frame.h"

#include <cmath>

namespace {

kit::Rect bitmapRect(double x, double y, kit::Bitmap* bitmap, int pictures)
{
    const double w = bitmap ? bitmap->getWidth() : 0;
    // The pictures share the height equally: a bitmap 40 wide and 60 high with two pictures gives
    // a button of 40 by 30. Without a bitmap the button has no size.
    const double h = bitmap ? bitmap->getHeight() / pictures : 0;
    return kit::Rect::ofSize(x, y, w, h);
}

void markAsSwitch(kit::View* view)
{
    view->setAttribute(switchMarkerAttribute, 0, nullptr);
}

} // namespace

void strokeHighlightFrame(kit::DrawContext* context, const kit::Rect& pixels, const kit::Color& color)
{
    if (!context)
        return;
    // Line width and frame colour belong to the shared context, so both are put back after the
    // stroke for whatever is drawn next.
    const double savedWidth = context->getLineWidth();
    const kit::Color savedColor = context->getFrameColor();
    context->setLineWidth(1);
    // Opaque because the toggle uses an alpha of 0 to mean "show off", and its frame must be
    // visible then too.
    context->setFrameColor(kit::Color(color.red, color.green, color.blue, 255));
    context->drawRect(pixels, kit::DrawStyle::Stroked);
    context->setLineWidth(savedWidth);
    context->setFrameColor(savedColor);
}

void redrawFrameNow(kit::View* view)
{
    if (view && view->getFrame())
        view->getFrame()->idle();
}

// ---- ToggleButton ------------------------------------------------------------

ToggleButton::ToggleButton(double x, double y, kit::ControlListener* listener, std::int32_t tag,
                           kit::Bitmap* bitmap)
    : OnOffButton(bitmapRect(x, y, bitmap, 2), listener, tag, bitmap, 0)
{
    markAsSwitch(this);
}

void ToggleButton::setOverrideBitmap(kit::Bitmap* bitmap)
{
    // Null brings the on and off pictures back. The bitmap must outlive its use here, since only
    // the pointer is kept.
    override_ = bitmap;
    setDirty(true);
}

void ToggleButton::setHighlightColor(const kit::Color& color)
{
    if (color == highlight_)
        return;
    highlight_ = color;
    setDirty(true);
}

void ToggleButton::draw(kit::DrawContext* context)
{
    const float kept = value_;
    // A value of 0.3 shows on in mode 0, being above 0.01, and off in mode 1, being below 0.5.
    const float threshold = thresholdMode_ == 1 ? 0.5f : 0.01f;
    float shown = kept > threshold ? 1.0f : 0.0f;
    const bool highlighted = !highlight_.isNoColor();
    // A highlight overrides the value: its alpha alone decides which picture is shown.
    if (highlighted)
        shown = highlight_.alpha != 0 ? 1.0f : 0.0f;
    // The base class draws from value_, so the shown state stands in for it during the draw. The
    // real value must be put back afterwards, or a mere redraw would change the control's setting.
    value_ = shown;
    if (override_) {
        if (context)
            override_->draw(*context, size_, kit::Point(0, 0));
    } else {
        OnOffButton::draw(context);
    }
    if (highlighted)
        strokeHighlightFrame(context, size_, highlight_);
    value_ = kept;
    setDirty(false);
}

std::int32_t ToggleButton::onMouseDown(kit::Point& where, std::int32_t buttons)
{
    // Stored before the base class handles the press, so code it calls can already read the
    // buttons through getLastButtons.
    lastButtons_ = buttons;
    return OnOffButton::onMouseDown(where, buttons);
}

std::int32_t ToggleButton::onMouseUp(kit::Point&, std::int32_t)
{
    lastButtons_ = 0;
    return 0;
}

// ---- PushButton --------------------------------------------------------------

PushButton::PushButton(double x, double y, kit::ControlListener* listener, std::int32_t tag, kit::Bitmap* bitmap,
                       bool silentRelease)
    : KickButton(bitmapRect(x, y, bitmap, 2), listener, tag, bitmap ? bitmap->getHeight() / 2 : 0, bitmap),
      silentRelease_(silentRelease)
{
    markAsSwitch(this);
}

void PushButton::setHighlightColor(const kit::Color& color)
{
    if (color == highlight_)
        return;
    highlight_ = color;
    // The ring lies outside the button: its place is redrawn too.
    if (frame_) {
        // The ring is computed in the button's own coordinates, while the frame is invalidated in
        // its own, hence the shift by the button's origin.
        const kit::Point origin = localToFrame(kit::Point(0, 0));
        kit::Rect ring = ringRect();
        ring.offset(origin.x, origin.y);
        frame_->invalidRect(ring);
    }
    setDirty(true);
}

void PushButton::draw(kit::DrawContext* context)
{
    KickButton::draw(context);
    if (!highlight_.isNoColor() && context) {
        // Around the button: two pixels out on every side, outside its own rectangle.
        const kit::Rect savedClip = context->getClipRect();
        const kit::Rect around = ringRect();
        // The clip is widened to the ring, as the ring would be cut off at the button's edge
        // otherwise, and is restored after the stroke.
        context->setClipRect(around);
        strokeHighlightFrame(context, around, highlight_);
        context->setClipRect(savedClip);
    }
}

kit::Rect PushButton::ringRect() const
{
    kit::Rect around = size_;
    // A negative inset grows the rectangle: a 20 by 10 button gets a ring of 24 by 14.
    around.inset(-2, -2);
    return around;
}

std::int32_t PushButton::onMouseDown(kit::Point&, std::int32_t buttons)
{
    if (!(buttons & kit::kLButton))
        return kit::kMouseNotHandled;
    beginEdit();
    redrawFrameNow(this);
    value_ = 1;
    View::setDirty(true);
    notifyListener();
    return kit::kMouseHandled;
}

std::int32_t PushButton::onMouseUp(kit::Point&, std::int32_t)
{
    // Runs while value_ is still 1, so that the pressed picture reaches the screen even on a very
    // quick click.
    redrawFrameNow(this);
    value_ = 0;
    View::setDirty(true);
    // The listener hears of the release with the value already back at 0, and still inside the
    // edit.
    if (!silentRelease_)
        notifyListener();
    endEdit();
    return kit::kMouseHandled;
}

std::int32_t PushButton::onMouseMoved(kit::Point&, std::int32_t)
{
    // Moves are taken without any change, so dragging off the button does not release it.
    return kit::kMouseHandled;
}

// ---- TriStateButton ----------------------------------------------------------

TriStateButton::TriStateButton(double x, double y, kit::ControlListener* listener, std::int32_t tag,
                               kit::Bitmap* bitmap)
    : Control(bitmapRect(x, y, bitmap, 3), listener, tag, bitmap)
{
    markAsSwitch(this);
}

std::int32_t TriStateButton::pictureIndex() const
{
    // 0.5 and up is on, anything between 0 and 0.5 is partly on, and 0 or less is off.
    if (value_ >= 0.5f)
        return 2;
    if (value_ > 0)
        return 1;
    return 0;
}

void TriStateButton::draw(kit::DrawContext* context)
{
    if (context && background_) {
        // With a bitmap 90 high, picture 2 starts at 2 * 90 / 3 = 60.
        const kit::Point offset(0, pictureIndex() * background_->getHeight() / 3);
        if (getTransparency())
            background_->drawTransparent(*context, size_, offset);
        else
            background_->draw(*context, size_, offset);
    }
    setDirty(false);
}

std::int32_t TriStateButton::onMouseDown(kit::Point&, std::int32_t buttons)
{
    if (!getMouseEnabled() || !(buttons & kit::kLButton))
        return kit::kMouseNotHandled;
    beginEdit();
    // Any value below 1 truncates to 0, so a click on a partly-on 0.3 gives 1, and a click on 1
    // gives 0.
    value_ = std::trunc(value_) == 0 ? 1.0f : 0.0f;
    View::setDirty(true);
    notifyListener();
    return kit::kMouseHandled;
}

std::int32_t TriStateButton::onMouseUp(kit::Point&, std::int32_t)
{
    // Shows the new picture before the edit closes.
    redrawFrameNow(this);
    endEdit();
    return kit::kMouseHandled;
}
