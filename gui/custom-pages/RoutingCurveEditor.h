#pragma once
// The curve of one routing on the properties panel: the points of the response from
// the control's position (x) to the target's value (y), both 0..1, drawn as a line
// with a handle per point. Dragging a handle moves that point and reports the drag
// with tag 2p (mostly across) or 2p + 1 (mostly up or down) for point p.
#include "Control.h"
#include "CurvePointList.h"
#include "CustomControlRouting.h"

class RoutingCurveEditor : public kit::Control {
public:
    // A routing curve holds at most this many points; more are dropped.
    static constexpr int kMostPoints = CustomControlRouting::kMostPoints;

    RoutingCurveEditor(const kit::Rect& size, kit::ControlListener* listener);
    const char* getTypeName() const override { return "RoutingCurveEditor"; }

    // Takes the points (at most kMostPoints). A list of fewer than two points is
    // refused: the editor keeps what it had and answers false.
    bool setPoints(const CurvePointList& points);
    const CurvePointList& points() const { return points_; }
    CurvePointList& points() { return points_; }
    int selectedPoint() const { return selected_; }
    void selectPoint(int p) { selected_ = p >= 0 && p < points_.pointCount() ? p : -1; }
    // Sets the selected point (pinned and ordered like any drag); false without one.
    bool setSelectedPoint(float x, float y);

    void draw(kit::DrawContext* context) override;
    std::int32_t onMouseDown(kit::Point& where, std::int32_t buttons) override;
    std::int32_t onMouseMoved(kit::Point& where, std::int32_t buttons) override;
    std::int32_t onMouseUp(kit::Point& where, std::int32_t buttons) override;

private:
    kit::Point pointToView(const CurvePoint& p) const;
    CurvePointList points_;
    int selected_ = -1;
    bool dragging_ = false;
    double pressX_ = 0, pressY_ = 0;
};
