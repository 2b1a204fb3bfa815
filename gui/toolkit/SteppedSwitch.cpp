/*
 * Joins a vertical strip of position pictures with an optional button above and below it that
 * moves the position by one. The rect methods work out the three parts from the current view size,
 * for drawing and hit testing alike. A press opens an edit, and changes made on the strip or the
 * buttons go through moveTo, which keeps the range and tells the listener. pressed_ is 1 for the
 * upper button, 2 for the lower and 0 for neither, until the release clears it and closes the
 * edit.
 */
#include "SteppedSwitch.h"

#include "Bitmap.h"
#include "ValueConversions.h"

#include <algorithm>
#include <cmath>

namespace {

// A step button's bitmap holds its released and pressed pictures.
double steppedButtonHeight(kit::Bitmap* bitmap)
{
    return bitmap ? bitmap->getHeight() / 2 : 0;
}

double steppedButtonWidth(kit::Bitmap* bitmap)
{
    return bitmap ? bitmap->getWidth() : 0;
}

} // namespace

SteppedSwitch::SteppedSwitch(double x, double y, kit::ControlListener* listener, std::int32_t tag,
                             kit::Bitmap* positions, std::int32_t count, kit::Bitmap* upBitmap,
                             kit::Bitmap* downBitmap)
    : VertStripSwitch(x, y, count, positions, listener, tag, true), up_(upBitmap), down_(downBitmap),
      upHeight_(steppedButtonHeight(upBitmap)), downHeight_(steppedButtonHeight(downBitmap))
{
    // The strip's size has to be read before setViewSize replaces it with the whole. The strip
    // keeps its x while y becomes the top of the upper button: at x = 100, a strip 20 wide with
    // buttons 30 wide gives a view from 95 to 125, with the strip still at 100 to 120.
    const kit::Rect strip = getViewSize();
    stripWidth_ = strip.width();
    stripHeight_ = strip.height();
    const double width = std::max({stripWidth_, steppedButtonWidth(up_), steppedButtonWidth(down_)});
    const double left = x - (width - stripWidth_) / 2;
    const kit::Rect whole(left, y, left + width, y + upHeight_ + stripHeight_ + downHeight_);
    setViewSize(whole, false);
    setMouseableArea(whole);
}

kit::Rect SteppedSwitch::stripRect() const
{
    const kit::Rect& r = getViewSize();
    const double left = r.left + (r.width() - stripWidth_) / 2;
    return kit::Rect(left, r.top + upHeight_, left + stripWidth_, r.top + upHeight_ + stripHeight_);
}

kit::Rect SteppedSwitch::upButtonRect() const
{
    const kit::Rect& r = getViewSize();
    const double w = steppedButtonWidth(up_);
    const double left = r.left + (r.width() - w) / 2;
    return kit::Rect(left, r.top, left + w, r.top + upHeight_);
}

kit::Rect SteppedSwitch::downButtonRect() const
{
    const kit::Rect& r = getViewSize();
    const double w = steppedButtonWidth(down_);
    const double left = r.left + (r.width() - w) / 2;
    return kit::Rect(left, r.bottom - downHeight_, left + w, r.bottom);
}

void SteppedSwitch::draw(kit::DrawContext* context)
{
    const bool transparent = getTransparency();
    if (background_ && states_ > 0)
        kit::drawStripPicture(context, background_, stripRect(), stripHeight_, getIndex(), kit::Point(), transparent);
    if (up_)
        kit::drawStripPicture(context, up_, upButtonRect(), upHeight_, pressed_ == 1 ? 1 : 0, kit::Point(),
                              transparent);
    if (down_)
        kit::drawStripPicture(context, down_, downButtonRect(), downHeight_, pressed_ == 2 ? 1 : 0, kit::Point(),
                              transparent);
    setDirty(false);
}

std::int32_t SteppedSwitch::positionAt(const kit::Point& where) const
{
    const kit::Rect strip = stripRect();
    const double cell = strip.height() / states_;
    // A strip 60 high with four positions has cells of 15, so 40 below its top is position 2. The
    // bottom edge works out as 4 and is clamped to 3.
    const std::int64_t index = cell > 0 ? std::int64_t(std::floor((where.y - strip.top) / cell)) : 0;
    return std::int32_t(std::clamp<std::int64_t>(index, 0, states_ - 1));
}

void SteppedSwitch::moveTo(std::int32_t position)
{
    position = std::clamp<std::int32_t>(position, 0, states_ - 1);
    // The upper button at position 0, or a drag inside one cell, ends here without a call to the
    // listener.
    if (position == getIndex())
        return;
    setIndex(position);
    notifyListener();
}

std::int32_t SteppedSwitch::onMouseDown(kit::Point& where, std::int32_t buttons)
{
    if (!(buttons & kit::kLButton))
        return kit::kMouseNotHandled;
    // Comes before beginEdit, so a reset to the default leaves no edit open.
    if (checkDefaultValue(buttons))
        return kit::kMouseHandledNoMore;
    beginEdit();
    if (up_ && upButtonRect().contains(where)) {
        pressed_ = 1;
        moveTo(getIndex() - 1);
    } else if (down_ && downButtonRect().contains(where)) {
        pressed_ = 2;
        moveTo(getIndex() + 1);
    } else if (stripRect().contains(where)) {
        moveTo(positionAt(where));
    }
    setDirty(true);
    return kit::kMouseHandled;
}

std::int32_t SteppedSwitch::onMouseMoved(kit::Point& where, std::int32_t buttons)
{
    // Dragging over the strip follows the mouse; a held button steps only once.
    if ((buttons & kit::kLButton) && pressed_ == 0 && stripRect().contains(where))
        moveTo(positionAt(where));
    return kit::kMouseHandled;
}

std::int32_t SteppedSwitch::onMouseUp(kit::Point&, std::int32_t)
{
    if (pressed_ != 0) {
        pressed_ = 0;
        setDirty(true);
    }
    // Closes the edit from onMouseDown, which is opened even when the press misses all three
    // parts.
    endEdit();
    return kit::kMouseHandled;
}
