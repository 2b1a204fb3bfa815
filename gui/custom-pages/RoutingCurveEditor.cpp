/*
 * Holds a list of curve points in 0..1, paints it across the control's rectangle and lets the
 * mouse reshape it. A press picks the nearest handle, each move rewrites that point and tells the
 * listener, and the release ends the drag but leaves the point selected, so setSelectedPoint can
 * still address it. Changes made through setPoints and setSelectedPoint only ask for a redraw; the
 * listener is not told.
 */
#include "RoutingCurveEditor.h"

#include "DrawContext.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// How near (in pixels) a press must come to a handle to take it.
constexpr double kCurveHandleReach = 8.0;
constexpr double kCurveHandleSize = 3.0;
const kit::Color kCurveBack(24, 24, 28, 255);
const kit::Color kCurveLine(250, 224, 135, 255);
const kit::Color kCurveFrame(110, 110, 120, 255);

} // namespace

RoutingCurveEditor::RoutingCurveEditor(const kit::Rect& size, kit::ControlListener* listener)
    : kit::Control(size, listener, -1)
{
    points_.keepXOrdered = 1;
    points_.pinEnds = 1;
    // Starts as the straight line from (0, 0) to (1, 1), so there is a curve to draw before
    // setPoints is first called.
    points_.addPoint(0.0f, 0.0f);
    points_.addPoint(1.0f, 1.0f);
}

bool RoutingCurveEditor::setPoints(const CurvePointList& points)
{
    if (points.pointCount() < 2)
        return false;
    // The source must be another list than points_, which is emptied here before the copy reads
    // from it.
    points_.clear();
    const int n = std::min(points.pointCount(), kMostPoints);
    for (int p = 0; p < n; ++p)
        points_.addPoint(points.pointAt(p)->x, points.pointAt(p)->y);
    // A selection survives if its index still exists: with three new points, 2 stays selected and
    // 3 becomes -1.
    if (selected_ >= n)
        selected_ = -1;
    setDirty();
    return true;
}

bool RoutingCurveEditor::setSelectedPoint(float x, float y)
{
    if (selected_ < 0 || selected_ >= points_.pointCount())
        return false;
    points_.setPoint(selected_, std::clamp(x, 0.0f, 1.0f), std::clamp(y, 0.0f, 1.0f));
    setDirty();
    return true;
}

kit::Point RoutingCurveEditor::pointToView(const CurvePoint& p) const
{
    // View y grows downwards, so y is measured up from the bottom: in a 200 by 100 view at the
    // origin, (0.25, 0.75) lands at (50, 25).
    return kit::Point(size_.left + double(p.x) * size_.width(), size_.bottom - double(p.y) * size_.height());
}

void RoutingCurveEditor::draw(kit::DrawContext* context)
{
    if (context) {
        context->setLineWidth(1);
        context->setFillColor(kCurveBack);
        context->drawRect(size_, kit::DrawStyle::Filled);
        context->setFrameColor(kCurveFrame);
        context->drawRect(size_, kit::DrawStyle::Stroked);
        if (points_.pointCount() >= 2) {
            std::vector<kit::Point> line;
            for (int p = 0; p < points_.pointCount(); ++p)
                line.push_back(pointToView(*points_.pointAt(p)));
            context->setFrameColor(kCurveLine);
            context->setFillColor(kCurveLine);
            for (size_t k = 1; k < line.size(); ++k)
                context->drawLine(line[k - 1], line[k]);
            for (const kit::Point& at : line)
                context->drawRect(kit::Rect(at.x - kCurveHandleSize, at.y - kCurveHandleSize, at.x + kCurveHandleSize,
                                            at.y + kCurveHandleSize),
                                  kit::DrawStyle::Filled);
        }
    }
    setDirty(false);
}

std::int32_t RoutingCurveEditor::onMouseDown(kit::Point& where, std::int32_t buttons)
{
    (void)buttons;
    if (!getMouseEnabled())
        return kit::kMouseNotHandled;
    int nearest = -1;
    double best = kCurveHandleReach;
    for (int p = 0; p < points_.pointCount(); ++p) {
        const kit::Point at = pointToView(*points_.pointAt(p));
        const double d = std::hypot(at.x - where.x, at.y - where.y);
        // The reach shrinks to the best distance so far; on a tie the later point wins.
        if (d <= best) {
            best = d;
            nearest = p;
        }
    }
    // A miss is still consumed, but the earlier selection stays and no drag starts.
    if (nearest < 0)
        return kit::kMouseHandled;
    selected_ = nearest;
    dragging_ = true;
    pressX_ = where.x;
    pressY_ = where.y;
    return kit::kMouseHandled;
}

std::int32_t RoutingCurveEditor::onMouseMoved(kit::Point& where, std::int32_t buttons)
{
    (void)buttons;
    if (!dragging_ || selected_ < 0 || size_.width() <= 0 || size_.height() <= 0)
        return kit::kMouseNotHandled;
    const float x = float(std::clamp((where.x - size_.left) / size_.width(), 0.0, 1.0));
    const float y = float(std::clamp((size_.bottom - where.y) / size_.height(), 0.0, 1.0));
    points_.setPoint(selected_, x, y);
    // Direction is judged over the whole way from the press, a tie counting as across: point 2
    // dragged 10 right and 4 up gives tag 4, 3 right and 9 up gives 5. The tag must be set before
    // the listener is notified.
    const bool across = std::fabs(where.x - pressX_) >= std::fabs(where.y - pressY_);
    setTag(2 * selected_ + (across ? 0 : 1));
    beginEdit();
    notifyListener();
    endEdit();
    setDirty();
    return kit::kMouseHandled;
}

std::int32_t RoutingCurveEditor::onMouseUp(kit::Point& where, std::int32_t buttons)
{
    (void)where;
    (void)buttons;
    dragging_ = false;
    return kit::kMouseHandled;
}
