/*
 * Turns mouse drags on a filled poly-line into parameter values, and parameter values back into
 * corner positions. The points held by shape_ are the one store of the positions: setParameter
 * writes them from outside, the drag handlers read, change and write them back, and
 * reportPositions sends them on. Mouse events reach the pane through the hook set on the shape. A
 * press chooses what is dragged and moves act on that choice until the release, so a move without
 * a press changes nothing.
 */
#include "RampEditPane.h"

#include "PolyLineViews.h"
#include "SenderControls.h"
#include "StyledLabels.h"
#include "ToolkitResources.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

// The distance the pane compares corners by: of the whole-pixel differences.
double rampDistance(const kit::Point& a, double x, double y)
{
    // Differences below one pixel count as nothing: 3.9 across and 4.2 down become 3 and 4, a
    // distance of 5.
    const double dx = std::trunc(std::fabs(a.x - x));
    const double dy = std::trunc(std::fabs(a.y - y));
    return std::sqrt(dx * dx + dy * dy);
}

} // namespace

// A negative point count is taken as 0, which makes setParameter ignore every tag.
RampEditPane::RampEditPane(double x, double y, double width, double height, GOControlListener* owner,
                           double fieldWidth, double fieldHeight, double originX, double originY, float lineWidth,
                           std::int32_t pointCount, std::int32_t rampMode, std::int32_t parameterBase,
                           std::int32_t extra, std::int32_t, const kit::Color& colour)
    : GOPane(owner, parameterBase),
      mouse_(this),
      colour_(colour),
      extra_(extra),
      rampMode_(rampMode),
      fieldWidth_(fieldWidth),
      fieldHeight_(fieldHeight),
      originX_(originX),
      originY_(originY),
      pointCount_(std::max(pointCount, 0))
{
    // Invisible labels carrying the first and last tag, so that the pane's range of
    // parameters covers all of its points.
    firstHolder_ = new WhiteTextLabel(kHolderPosition, kHolderPosition, nullptr, 30, 30);
    firstHolder_->setTag(parameterBase);
    firstHolder_->setVisible(false);
    addControl(firstHolder_);
    lastHolder_ = new WhiteTextLabel(kHolderPosition, kHolderPosition, nullptr, 30, 30);
    // Ramp mode has only x tags, so four points from base 100 end at 103. Point mode adds the y
    // tags and ends at 107.
    lastHolder_->setTag(parameterBase + (rampMode_ ? pointCount_ : 2 * pointCount_) - 1);
    lastHolder_->setVisible(false);
    addControl(lastHolder_);

    shape_ = new PolyLineView(x, y, width, height, this, lineWidth, this);
    // The hook is a member of the pane, so the shape must not use it after the pane is gone; the
    // destructor detaches it.
    shape_->mouseHook = &mouse_;
    shape_->setFrameColor(colour);
    shape_->fillColour = kit::Color(colour.red, colour.green, colour.blue, kFillAlpha);
    shape_->closed = 1;
    shape_->setFont(blackFont10);
    shape_->CurvePointList::clear();
    for (std::int32_t i = 0; i < pointCount_; ++i) {
        // In ramp mode the outer quarters of the points stand on the base, the rest
        // on the top.
        double py = 200;
        // With four points a quarter is one point: points 0 and 3 stand at y + height, points 1
        // and 2 at y. These heights last, because setParameter leaves y alone in ramp mode.
        if (rampMode_)
            py = (i < pointCount_ / 4 || i >= pointCount_ - pointCount_ / 4) ? y + height : y;
        shape_->addPoint(100, float(py));
    }
    addView(shape_);

    // The frame surrounds the shape by the line width plus 2, cut to whole pixels: a width of 1.5
    // gives a margin of 3. It takes no mouse, since it covers the shape that must get the presses.
    const double m = double(std::int32_t(lineWidth + 2));
    frame_ = new WhiteTextLabel(x - m, y - m, this, width + 2 * m, height + 2 * m);
    frame_->setMouseEnabled(false);
    addView(frame_);
}

RampEditPane::~RampEditPane()
{
    shape_->mouseHook = nullptr;
    deleteOwnedViews();
}

float RampEditPane::pointX(int i) const
{
    const CurvePoint* p = shape_->pointAt(i);
    return p ? p->x : 0.0f;
}

float RampEditPane::pointY(int i) const
{
    const CurvePoint* p = shape_->pointAt(i);
    return p ? p->y : 0.0f;
}

void RampEditPane::setX(int i, double x)
{
    if (CurvePoint* p = shape_->pointAt(i))
        p->x = float(x);
}

void RampEditPane::redrawShape()
{
    shape_->setDirty(true);
    frame_->setDirty(true);
}

void RampEditPane::setCaption(const char* text)
{
    shape_->setText(text ? text : "");
}

void RampEditPane::setParameter(std::int32_t tag, float value)
{
    const std::int32_t i = tag - paneId_;
    if (i < 0 || i >= 2 * pointCount_)
        return;
    // Folds x and y tags onto one point: with four points, offset 5 is the y of point 1. A count
    // of 0 has already returned above, so there is no division by zero.
    const std::int32_t j = i % pointCount_;
    CurvePoint* p = shape_->pointAt(j);
    if (!p)
        return;
    // The value is scaled to the field and cut to a whole pixel: 0.5 in a field 768 wide with
    // origin 20 gives 404. The corners' order is not checked here; only dragging keeps it.
    if (i < pointCount_)
        p->x = float(std::int32_t(double(value) * fieldWidth_ + originX_));
    else if (!rampMode_)
        p->y = float(std::int32_t(double(value) * fieldHeight_ + originY_));
    redrawShape();
}

std::int32_t RampEditPane::mouseDown(const kit::Point& where)
{
    dragging_ = 1;
    // Stays the choice when no corner is picked, as in point mode.
    dragMode_ = kDragWhole;
    lastMouse_ = where;
    if (rampMode_ && pointCount_ >= kRampPoints) {
        double best = 99999;
        for (int i = 0; i < kRampPoints; ++i) {
            const double d = rampDistance(where, pointX(i), pointY(i));
            // Ties keep the earlier corner.
            if (d < best) {
                dragMode_ = i;
                best = d;
            }
        }
        // The handle for the whole ramp lies midway between the two feet, on the shape's bottom
        // edge: feet at 100 and 301 put it at 200. On a tie with a corner, the corner wins.
        const double handleX = double(std::int32_t((double(pointX(0)) + pointX(3)) * 0.5));
        if (rampDistance(where, handleX, shape_->getViewSize().bottom) < best)
            dragMode_ = kDragWhole;
    }
    return kit::kMouseHandled;
}

std::int32_t RampEditPane::mouseMoved(const kit::Point& where)
{
    if (!dragging_)
        return kit::kMouseHandled;
    const kit::Rect& r = shape_->getViewSize();
    const double left = double(std::int32_t(r.left));
    const double right = double(std::int32_t(r.right));
    const double dx = where.x - lastMouse_.x;
    // Kept at each step, so that dx is the way since the last event and not since the press.
    lastMouse_ = where;
    if (rampMode_ && pointCount_ >= kRampPoints) {
        double x[kRampPoints];
        for (int i = 0; i < kRampPoints; ++i)
            x[i] = pointX(i);
        if (dragMode_ == kDragWhole) {
            // Each corner is held within the shape by itself, so corners that reach an edge stop
            // there while the others go on.
            for (double& v : x)
                v = std::clamp(v + dx, left, right);
        } else {
            const double n = std::clamp(double(std::int32_t(x[dragMode_] + dx)), left, right);
            // Each case keeps the corners in order from left to right by pushing the ones in the
            // way. With corners 100, 150, 200 and 250, moving corner 0 to 170 gives 170, 170, 200,
            // 250. A step that would reach or pass the opposite foot is dropped.
            switch (dragMode_) {
            case 0:
                if (n < x[3]) {
                    x[0] = n;
                    x[1] = std::max(n, x[1]);
                    x[2] = std::max(n, x[2]);
                }
                break;
            case 1:
                if (n < x[3]) {
                    x[1] = n;
                    x[0] = std::min(n, x[0]);
                    x[2] = std::max(n, x[2]);
                }
                break;
            case 2:
                if (n > x[0]) {
                    x[2] = n;
                    x[3] = std::max(n, x[3]);
                    x[1] = std::min(n, x[1]);
                }
                break;
            default:
                if (n > x[0]) {
                    x[3] = n;
                    x[2] = std::min(n, x[2]);
                    x[1] = std::min(n, x[1]);
                }
                break;
            }
        }
        for (int i = 0; i < kRampPoints; ++i)
            setX(i, x[i]);
    }
    redrawShape();
    // Runs after the new positions are stored, because it reads them from the shape.
    reportPositions();
    return kit::kMouseHandled;
}

std::int32_t RampEditPane::mouseUp()
{
    dragging_ = 0;
    return kit::kMouseHandled;
}

void RampEditPane::reportPositions()
{
    // Four values whatever the mode; a pane of fewer points reports those it has.
    for (int i = 0; i < kRampPoints && i < pointCount_; ++i) {
        // The inverse of setParameter: 404 with origin 20 and width 768 reports 0.5. A field
        // without width reports 0 instead of dividing by it.
        const double offset = double(std::int32_t(pointX(i))) - originX_;
        // A local carrier for tag and value, so a receiver must not keep its pointer after
        // valueChanged returns.
        HiddenControl change(paneId_ + i, fieldWidth_ != 0 ? float(offset / fieldWidth_) : 0.0f);
        valueChanged(nullptr, &change);
    }
}

std::int32_t RampEditPane::ShapeMouse::onMouseDown(kit::Point& where, std::int32_t, kit::Control*)
{
    pane_->mouseDown(where);
    return 1;
}

std::int32_t RampEditPane::ShapeMouse::onMouseMoved(kit::Point& where, std::int32_t, kit::Control*)
{
    pane_->mouseMoved(where);
    return 1;
}

std::int32_t RampEditPane::ShapeMouse::onMouseUp(kit::Point&, std::int32_t, kit::Control*)
{
    pane_->mouseUp();
    return 1;
}
