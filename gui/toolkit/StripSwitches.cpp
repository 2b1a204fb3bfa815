/*
 * Runs switches whose states are pictures stacked in a strip, converting between a state index,
 * the control's 0 to 1 value and a mouse position. The plain scale spreads the states evenly; with
 * valueTable_ set, indexToParameterValue and parameterValueToIndex define the scale instead. On
 * the strip switches a click or drag becomes an index, then a value that is stored and reported,
 * while drawing goes the other way and picks the picture from the value. CycleSwitch keeps more in
 * value_ than on and off: it also holds which of the on states is showing.
 */
#include "StripSwitches.h"

#include "Bitmap.h"
#include "BitmapButtons.h"
#include "IntArray.h"
#include "ValueConversions.h"

#include <algorithm>
#include <cmath>

namespace {

// Two is the least because values are computed by dividing by states - 1.
std::int32_t atLeastTwo(std::int32_t states)
{
    return states < 2 ? 2 : states;
}

// The size of one state's picture: a bitmap of 40 by 120 with 4 states gives 40 by 30. The count
// must not be 0, which the constructors ensure through atLeastTwo.
kit::Rect pictureRect(double x, double y, kit::Bitmap* bitmap, std::int32_t states)
{
    const double w = bitmap ? bitmap->getWidth() : 0;
    const double h = bitmap ? bitmap->getHeight() / states : 0;
    return kit::Rect::ofSize(x, y, w, h);
}

// Takes 64 bits so that a far-off position is clamped before it is narrowed.
std::int32_t clampIndex(std::int64_t index, std::int32_t states)
{
    return std::int32_t(std::max<std::int64_t>(0, std::min<std::int64_t>(index, states - 1)));
}

float clampUnit(float v)
{
    return v < 0 ? 0.0f : v > 1 ? 1.0f : v;
}

// The state of a value: by the step scale, or plain (whole part of n v).
std::int32_t indexOfValue(float value, std::int32_t states, bool valueTable)
{
    // Not clamped to the states here; VertStripSwitch::getIndex and drawSwitchState do that
    // themselves.
    if (valueTable)
        return parameterValueToIndex(value);
    // With 4 states 0.5 gives 2, while 1.0 gives 4 and is clamped to 3.
    return clampIndex(std::int64_t(std::floor(double(states) * value)), states);
}

float valueOfState(std::int32_t index, std::int32_t states, bool valueTable)
{
    // On the plain scale index 1 of 5 states is 0.25, and an index past the end is held at 1. The
    // step scale does not depend on the number of states.
    return clampUnit(valueTable ? indexToParameterValue(index) : float(index) / float(states - 1));
}

// Draws a switch's picture. With the value table the value is for the moment the
// plain value of its step-scale state, then it is put back.
void drawSwitchState(kit::Switch* sw, kit::DrawContext* context, float& value, std::int32_t states, bool valueTable)
{
    if (!valueTable) {
        // The qualified call goes past the overridden draw, which would call this function again.
        sw->kit::Switch::draw(context);
        return;
    }
    // The reference is to the switch's own value_, so Switch::draw sees the change. With 5 states,
    // step index 2 is drawn at 2 / 4 = 0.5.
    const float kept = value;
    const std::int32_t k = clampIndex(parameterValueToIndex(kept), states);
    value = float(k) / float(states - 1);
    sw->kit::Switch::draw(context);
    value = kept;
    sw->setDirty(false);
}

} // namespace

// ---- StripSwitch -------------------------------------------------------------

StripSwitch::StripSwitch(double x, double y, std::int32_t states, kit::Bitmap* bitmap,
                         kit::ControlListener* listener, std::int32_t tag, const IntArray* segmentWidths,
                         std::int32_t layoutRows, bool valueTable)
    : Switch(pictureRect(x, y, bitmap, atLeastTwo(states)), listener, tag, atLeastTwo(states),
             bitmap ? bitmap->getHeight() / atLeastTwo(states) : 0, atLeastTwo(states), bitmap, true),
      states_(atLeastTwo(states)),
      rows_(layoutRows < 1 ? 1 : layoutRows),
      valueTable_(valueTable)
{
    // The switch works on its own array, which the destructor deletes; without widths, hitIndex
    // uses equal columns.
    if (segmentWidths) {
        segments_ = new IntArray();
        segments_->copyFrom(*segmentWidths);
    }
    viewKind = 5;
    setAttribute(switchMarkerAttribute, 0, nullptr);
}

StripSwitch::~StripSwitch()
{
    delete segments_;
}

float StripSwitch::valueOfIndex(std::int32_t index) const
{
    return valueOfState(index, states_, valueTable_);
}

// Does not call notifyListener, unlike the mouse handlers.
void StripSwitch::setIndex(std::int32_t index)
{
    setValue(valueOfIndex(index));
    setDirty(true);
}

std::int32_t StripSwitch::getIndex() const
{
    return indexOfValue(getValue(), states_, valueTable_);
}

std::int32_t StripSwitch::hitIndex(const kit::Point& where) const
{
    const kit::Rect& r = getViewSize();
    if (segments_) {
        if (rows_ >= 2)
            return 0;
        const std::int64_t x = std::int64_t(std::trunc(where.x - r.left));
        // A table shorter than the states is read only to its end; its last segment then
        // takes the rest of the width.
        const int count = std::min(segments_->count(), int(states_));
        // Finds the first segment whose running sum passes x: with widths 20, 30, 50 and x 25 the
        // sums are 20 and 50, so the index is 1.
        std::int64_t sum = 0;
        for (int k = 0; k < count; ++k) {
            sum += segments_->at(k);
            if (sum > x)
                return clampIndex(k, states_);
        }
        return count < states_ && count > 0 && x >= 0 ? count - 1 : 0;
    }
    // The bitmap height covers the pictures of all states, so it is divided by the rows and the
    // states. A bitmap of 120 by 200 with 4 states in 2 rows has columns 60 wide and rows 25 high;
    // a click at (70, 30) is column 1, row 1, index 3.
    const double bitmapWidth = background_ ? background_->getWidth() : r.width();
    const double bitmapHeight = background_ ? background_->getHeight() : r.height() * states_;
    const std::int32_t columns = std::max<std::int32_t>(1, states_ / rows_);
    const double columnWidth = std::trunc(bitmapWidth / columns);
    const double rowHeight = std::trunc(bitmapHeight / rows_ / states_);
    const std::int64_t column =
        columnWidth > 0 ? std::int64_t(std::trunc((where.x - r.left) / columnWidth)) : 0;
    const std::int64_t row = rowHeight > 0 ? std::int64_t(std::trunc((where.y - r.top) / rowHeight)) : 0;
    // Truncated cell sizes can leave a rest at the edge, which the clamp gives to the last cell:
    // 100 wide in 3 columns makes 33 each, and x 99 would be column 3.
    const std::int64_t c = std::max<std::int64_t>(0, std::min<std::int64_t>(column, columns - 1));
    const std::int64_t rr = std::max<std::int64_t>(0, std::min<std::int64_t>(row, rows_ - 1));
    return clampIndex(rr * columns + c, states_);
}

void StripSwitch::draw(kit::DrawContext* context)
{
    drawSwitchState(this, context, value_, states_, valueTable_);
}

std::int32_t StripSwitch::onMouseDown(kit::Point& where, std::int32_t buttons)
{
    setDirty(true);
    // Returns before beginEdit, so no edit is left open when the click is taken here.
    if (checkDefaultValue(buttons))
        return kit::kMouseHandled;
    beginEdit();
    const std::int32_t index = hitIndex(where);
    // Only the left button changes the value, but the observer hears of any button with the index
    // under the mouse. The switch is still used after both calls, so neither may delete it.
    if (buttons & kit::kLButton) {
        setValue(valueOfIndex(index));
        setDirty(true);
        notifyListener();
    }
    if (observer_)
        observer_->onStripSwitch(index, where, buttons, 0);
    redrawFrameNow(this);
    endEdit();
    return kit::kMouseHandled;
}

// Dragging never changes the state here; the observer gets -1 in place of an index.
std::int32_t StripSwitch::onMouseMoved(kit::Point& where, std::int32_t buttons)
{
    if (observer_)
        observer_->onStripSwitch(-1, where, buttons, 1);
    return kit::kMouseHandled;
}

std::int32_t StripSwitch::onMouseUp(kit::Point& where, std::int32_t buttons)
{
    if (observer_)
        observer_->onStripSwitch(hitIndex(where), where, buttons, 2);
    return Switch::onMouseUp(where, buttons);
}

// ---- VertStripSwitch ---------------------------------------------------------

VertStripSwitch::VertStripSwitch(double x, double y, std::int32_t states, kit::Bitmap* bitmap,
                                 kit::ControlListener* listener, std::int32_t tag, bool valueTable)
    : Switch(pictureRect(x, y, bitmap, atLeastTwo(states)), listener, tag, atLeastTwo(states),
             bitmap ? bitmap->getHeight() / atLeastTwo(states) : 0, atLeastTwo(states), bitmap, false),
      states_(atLeastTwo(states)),
      valueTable_(valueTable)
{
    viewKind = 5;
    setAttribute(switchMarkerAttribute, 0, nullptr);
}

// Clamped before the conversion, so setIndex(7) on 4 states selects 3.
void VertStripSwitch::setIndex(std::int32_t index)
{
    setValue(valueOfState(clampIndex(index, states_), states_, valueTable_));
    setDirty(true);
}

std::int32_t VertStripSwitch::getIndex() const
{
    return clampIndex(indexOfValue(getValue(), states_, valueTable_), states_);
}

void VertStripSwitch::draw(kit::DrawContext* context)
{
    drawSwitchState(this, context, value_, states_, valueTable_);
}

std::int32_t VertStripSwitch::onMouseMoved(kit::Point& where, std::int32_t buttons)
{
    if (!(buttons & kit::kLButton))
        return kit::kMouseHandled;
    if (!valueTable_)
        return Switch::onMouseMoved(where, buttons);
    // The step scale needs its own conversion from the mouse position. With 5 states over a height
    // of 100 a cell is 20, so 45 below the top is index 2; a drag beyond either end holds the end
    // state.
    const kit::Rect& r = getViewSize();
    const double cell = r.height() / states_;
    const std::int64_t index = cell > 0 ? std::int64_t(std::trunc((where.y - r.top) / cell)) : 0;
    setValue(valueOfState(clampIndex(index, states_), states_, true));
    setDirty(true);
    notifyListener();
    return kit::kMouseHandled;
}

// ---- CycleSwitch -------------------------------------------------------------

CycleSwitch::CycleSwitch(double x, double y, std::int32_t states, kit::Bitmap* bitmap,
                         kit::ControlListener* listener, std::int32_t tag)
    : VertStripSwitch(x, y, states, bitmap, listener, tag, false) {}

// Callers see only off or on; the state among the on pictures stays in value_.
float CycleSwitch::getValue() const
{
    return value_ > 0.001f ? 1.0f : 0.0f;
}

void CycleSwitch::advance()
{
    // Reads value_ directly, as getValue would flatten it. With 4 states, 1/3 gives 1 and moves on
    // to 2/3, then 1; from there the next state would be 0, which is skipped for 1. A switch that
    // is off stays off.
    const std::int32_t k = clampIndex(std::int64_t(std::trunc(double(value_) * states_)), states_);
    if (k < 1)
        return;
    std::int32_t next = (k + 1) % states_;
    if (next == 0)
        next = 1;
    value_ = clampUnit(float(next) / float(states_ - 1));
    setDirty(true);
}

std::int32_t CycleSwitch::onMouseDown(kit::Point&, std::int32_t)
{
    // Switching on selects the last state, so with more than two states the next advance goes to
    // state 1.
    value_ = value_ > 0.001f ? 0.0f : 1.0f;
    View::setDirty(true);
    notifyListener();
    return kit::kMouseHandled;
}

// Swallows drags, which the base class would turn into a state.
std::int32_t CycleSwitch::onMouseMoved(kit::Point&, std::int32_t)
{
    return kit::kMouseHandled;
}
