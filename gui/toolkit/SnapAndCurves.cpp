/*
 * Adds snapping and response curves to existing controls through pointers kept in view attributes,
 * and draws a flat bar slider. For a drag, engage puts the snap record in the listener's place;
 * valueChanged then takes the control's raw value, passes the snapped one to the saved listener
 * and puts the raw one back, and release returns the listener and writes the last snapped value.
 * Curves work apart from that, with positionForValue and valueForPosition as the two directions
 * through one curve. The attributes hold plain pointers, so replacing or dropping an object has to
 * delete the old one here.
 */
#include "SnapAndCurves.h"

#include "BitmapButtons.h"
#include "CurvePointList.h"
#include "DrawContext.h"
#include "FloatArray.h"
#include "Frame.h"

#include <cmath>

// ---- SliderSnapRecord ----------------------------------------------------------

SliderSnapRecord::~SliderSnapRecord()
{
    delete points;
}

void SliderSnapRecord::addPoint(float value)
{
    if (!points)
        points = new FloatArray();
    points->add(value);
}

int SliderSnapRecord::pointCount() const
{
    return points ? points->count() : 0;
}

float SliderSnapRecord::pointAt(int index) const
{
    return points ? points->at(index) : 0.0f;
}

void SliderSnapRecord::engage(kit::Control* control)
{
    // Cleared first, so that after an early return below both valueChanged and release find no
    // saved listener and do nothing.
    savedListener = nullptr;
    if (!control || pointCount() == 0 || control->getListener() == this)
        return;
    savedListener = control->getListener();
    control->setListener(this);
    state = kFree;
}

void SliderSnapRecord::release(kit::Control* control)
{
    if (!control || pointCount() == 0 || !savedListener)
        return;
    control->setListener(savedListener);
    control->setValue(snappedValue);
}

// The boundaries between points are the midpoints; a value on a midpoint takes the
// upper point.
float SliderSnapRecord::nearestPoint(float value) const
{
    // Relies on ascending points. With 0, 0.5 and 1 the boundaries are 0.25 and 0.75: 0.3 fails
    // the first test, passes the second and gives 0.5, while 0.8 passes neither and falls through
    // to the last point. The caller must rule out an empty list.
    const int n = pointCount();
    for (int i = 0; i + 1 < n; ++i)
        if (value < (pointAt(i) + pointAt(i + 1)) / 2)
            return pointAt(i);
    return pointAt(n - 1);
}

void SliderSnapRecord::valueChanged(kit::DrawContext* context, kit::Control* control)
{
    if (!savedListener || !control)
        return;
    const float u = control->getValue();
    kit::Frame* frame = control->getFrame();
    const bool shift = frame && (frame->getCurrentModifiers() & kit::kShift) != 0;
    if (mode != 0) {
        snappedValue = shift || pointCount() == 0 ? u : nearestPoint(u);
    } else {
        // The first point strictly nearer than captureDistance wins, in the order added. With the
        // default 0.01 and a point at 0.5, 0.495 is caught and 0.48 is not.
        int found = -1;
        for (int i = 0; i < pointCount() && found < 0; ++i)
            if (std::fabs(pointAt(i) - u) < captureDistance)
                found = i;
        // The state carries a catch from move to move. Caught at 0.5, a move to 0.508 still sends
        // 0.5 because kCaught leaves snappedValue alone; 0.52 sends 0.5 too but sets kFree, so
        // 0.53 then goes out as it is. Shift pressed while caught likewise takes effect from the
        // following move.
        switch (state) {
        case kBypassed:
            snappedValue = u;
            if (!shift)
                state = kFree;
            break;
        case kCaught:
            // Leaving the point shows it once more; the next move runs free.
            if (shift)
                state = kBypassed;
            else if (std::fabs(snappedValue - u) > captureDistance)
                state = kFree;
            break;
        default:
            snappedValue = u;
            if (shift) {
                state = kBypassed;
            } else if (found >= 0) {
                snappedValue = pointAt(found);
                state = kCaught;
            }
            break;
        }
    }
    // The listener hears and the screen shows the snapped value; the drag itself goes
    // on from the mouse's own value.
    control->setValue(snappedValue);
    control->invalid();
    savedListener->valueChanged(context, control);
    redrawFrameNow(control);
    // If the control kept the point's value, a drag that works from the current value could be
    // held there. Clearing the dirty mark keeps the restored value from counting as a change still
    // to be drawn.
    control->setValue(u);
    control->setDirty(false);
}

SliderSnapRecord* snapRecordOf(const kit::View* view)
{
    return view ? static_cast<SliderSnapRecord*>(view->getAttributePointer(snapRecordAttribute)) : nullptr;
}

namespace {

SliderSnapRecord* makeSnapRecord(kit::Control* control)
{
    SliderSnapRecord* record = snapRecordOf(control);
    if (!record && control) {
        record = new SliderSnapRecord();
        control->setAttributePointer(snapRecordAttribute, record);
    }
    return record;
}

bool usableCurve(const CurvePointList* curve)
{
    if (!curve || curve->pointCount() < 2)
        return false;
    // The negated comparison also refuses a NaN x, besides equal neighbours such as 0.5 and 0.5.
    for (int i = 1; i < curve->pointCount(); ++i)
        if (!(curve->pointAt(i)->x > curve->pointAt(i - 1)->x))
            return false;
    return true;
}

void removeCurve(kit::Control* control)
{
    delete responseCurveOf(control);
    control->removeAttribute(responseCurveAttribute);
}

} // namespace

void addSnapPoint(kit::Control* control, float value)
{
    if (SliderSnapRecord* record = makeSnapRecord(control))
        record->addPoint(value);
}

void setSnapMode(kit::Control* control, std::int32_t mode)
{
    if (SliderSnapRecord* record = makeSnapRecord(control))
        record->mode = mode;
}

// ---- response curves -------------------------------------------------------------

CurvePointList* responseCurveOf(const kit::View* view)
{
    return view ? static_cast<CurvePointList*>(view->getAttributePointer(responseCurveAttribute)) : nullptr;
}

void setResponseCurve(kit::Control* control, std::int32_t preset)
{
    if (!control)
        return;
    removeCurve(control);
    auto* curve = new CurvePointList();
    curve->keepYMonotonic = 1;
    curve->keepXOrdered = 1;
    curve->pinEnds = 1;
    static const CurvePoint taper[] = {{0.0f, 0.0f},     {0.1f, 0.05f}, {0.2f, 0.1f},  {0.3f, 0.15812f},
                                       {0.4f, 0.23f},    {0.5f, 0.31623f}, {0.6f, 0.4f}, {0.7f, 0.49f},
                                       {0.8f, 0.64f},    {0.9f, 0.81f}, {1.0f, 1.0f}};
    // Nearly flat in the middle: positions 0.375 to 0.625, a quarter of the travel, cover only
    // about 0.042 of the value, while the first 0.15 already reaches 0.3.
    static const CurvePoint sCurve[] = {{0.0f, 0.0f},      {0.15f, 0.3f}, {0.375f, 0.479167f}, {0.5f, 0.5f},
                                        {0.625f, 0.520833f}, {0.85f, 0.7f}, {1.0f, 1.0f}};
    switch (preset) {
    case 1:
        for (int i = 0; i <= 10; ++i)
            curve->addPoint(float(i) / 10.0f, float(i) / 10.0f);
        break;
    case 2:
        for (const CurvePoint& p : taper)
            curve->addPoint(p.x, p.y);
        break;
    case 3:
        for (const CurvePoint& p : sCurve)
            curve->addPoint(p.x, p.y);
        break;
    default:
        curve->addPoint(0.0f, 0.0f);
        curve->addPoint(1.0f, 1.0f);
        break;
    }
    control->setAttributePointer(responseCurveAttribute, curve);
}

bool attachResponseCurve(kit::Control* control, CurvePointList* curve)
{
    if (!control || !usableCurve(curve))
        return false;
    // Attaching the curve that already hangs there must not delete it, or the attribute would be
    // left with a freed pointer.
    if (responseCurveOf(control) != curve)
        removeCurve(control);
    control->setAttributePointer(responseCurveAttribute, curve);
    return true;
}

float applyResponseCurve(kit::Control* control, float x)
{
    return valueForPosition(control, x);
}

float positionForValue(const kit::View* view, float value)
{
    const CurvePointList* curve = responseCurveOf(view);
    if (!curve || curve->pointCount() < 2)
        return value;
    const float x = curve->xAtY(value, CurvePointList::kNoHint);
    return x == CurvePointList::kNoValue ? value : x;
}

float valueForPosition(const kit::View* view, float position)
{
    const CurvePointList* curve = responseCurveOf(view);
    if (!curve || curve->pointCount() < 2)
        return position;
    const float y = curve->yAtX(position);
    return y == CurvePointList::kNoValue ? position : y;
}

void deleteSnapAndCurve(kit::View* view)
{
    if (!view)
        return;
    // Each attribute is removed once its object is deleted, so a second call finds null and
    // deletes nothing.
    delete snapRecordOf(view);
    view->removeAttribute(snapRecordAttribute);
    delete responseCurveOf(view);
    view->removeAttribute(responseCurveAttribute);
}

// ---- BarSlider -------------------------------------------------------------------

BarSlider::BarSlider(double x, double y, double width, double height, kit::ControlListener* listener,
                     const kit::Color& color, std::int32_t tag)
    : HorizontalSlider(kit::Rect(x, y, x + width, y + height), listener, tag, x, x + width, nullptr, nullptr,
                       kit::Point(), kit::kHorizontal),
      barColor_(color)
{
    wheelInc_ = 0.005f;
}

void BarSlider::draw(kit::DrawContext* context)
{
    if (context) {
        context->setLineWidth(1);
        context->setFillColor(barColor_);
        context->setFrameColor(barColor_);
        context->drawRect(size_, kit::DrawStyle::Stroked);
        const float width = float(size_.width());
        // The filled width is cut to a whole number: a bar 101 wide at value 0.5 fills 50.
        const double filled = double(int(width * getValue()));
        context->drawRect(kit::Rect(size_.left, size_.top, size_.left + filled, size_.bottom),
                          kit::DrawStyle::Filled);
    }
    setDirty(false);
}
