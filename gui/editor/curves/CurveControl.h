#pragma once
// Controls that edit a curve of points in the unit square (x left to right, y bottom
// to top). Each control is itself the point list it edits. A change of point i is
// told to the listener as two values: x with the tag baseTag + 2i, then y with
// baseTag + 2i + 1; the tag stays at the last one told. Main thread only.
//
// CurveControl draws one handle per point (or the first handlesToDraw), lets the
// mouse drag a point and the arrow keys step between points, and hands a click with
// a modifier and the last word of drawing to an overlay.
//
// CurveGridControl draws the points as marks joined by lines over a dark grid of 11
// cells and offers "Remove" and "Add" in its right-click menu.
#include "Control.h"
#include "CurvePointList.h"
#include "GOControlListener.h"

#include <cstdint>

class ContextMenu;
class CurveControl;

namespace kit {
class Bitmap;
}

// What draws over a curve control and takes its modifier clicks.
class CurveOverlay {
public:
    virtual ~CurveOverlay() = default;
    // Called after the control has drawn its handles.
    virtual void drawCurve(kit::DrawContext* context, CurveControl* control) = 0;
    // A left click with control, alternate or command held (argument 0).
    virtual void resetCurve(std::int32_t argument) = 0;
};

class CurveControl : public kit::Control, public CurvePointList {
public:
    static constexpr std::int32_t kDefaultBackgroundId = 42067;
    static constexpr std::int32_t kDefaultHandleId = 42068;

    // The control is as large as bitmap 42067 when backgroundId is -1, else
    // backgroundId x backgroundId. A negative handleId takes the default handle.
    // max(2, count) points start on the diagonal; handlesToDraw -1 draws them all.
    CurveControl(double x, double y, kit::ControlListener* listener, std::int32_t tag, std::int32_t count,
                 std::int32_t unused, std::int32_t backgroundId, std::int32_t handleId, CurveOverlay* overlay,
                 std::int32_t handlesToDraw);
    ~CurveControl() override;
    const char* getTypeName() const override { return "CurveControl"; }
    bool isTypeOf(const char* typeName) const override;

    void draw(kit::DrawContext* context) override;
    std::int32_t onMouseDown(kit::Point& where, std::int32_t buttons) override;
    std::int32_t onMouseUp(kit::Point& where, std::int32_t buttons) override;
    std::int32_t onMouseMoved(kit::Point& where, std::int32_t buttons) override;
    std::int32_t onKeyDown(kit::KeyCode& key) override;
    void setViewSize(const kit::Rect& size, bool invalidate = true) override;
    // The control has no single value: what it tells is the value of one coordinate.
    void setValue(float value) override { (void)value; }

    virtual void setParentFrame(kit::Frame* frame) { setFrame(frame); }
    // Clamps both to 0..1, appends (x, y) until point i exists, then sets the point
    // through the list's rules and marks the control dirty.
    void setPoint(int i, float x, float y) override;
    // (0, 0) outside the list.
    virtual void getPoint(int i, float& x, float& y) const;
    // Coordinate k: y of point k / 2 when k is odd, else its x; clamped, no redraw.
    virtual void setCoordinate(int k, float value);
    virtual void getHandleRect(kit::Rect& out, int i);

    // Tells the listener both coordinates of point i.
    void reportPoint(int i);
    // The point whose handle holds `where` (edges included); with keep-x-ordered the
    // nearest handle when none holds it; -1 when nothing is picked.
    int findPoint(const kit::Point& where);
    // The curve coordinates of a position (not clamped).
    void positionToPoint(const kit::Point& where, float& x, float& y) const;

    int selectedPoint() const { return selected_; }
    void setSelectedPoint(int i) { selected_ = i; }
    std::int32_t baseTag() const { return baseTag_; }
    kit::Bitmap* handleBitmap() const { return handleBitmap_; }
    void setHandleBitmap(kit::Bitmap* bitmap);
    CurveOverlay* overlay() const { return overlay_; }
    std::int32_t handlesToDraw() const { return handlesToDraw_; }
    // The value last told (the control's own value is never set from outside).
    float reportedValue() const { return value_; }

protected:
    // Tells the listener one value under one tag.
    void tell(float value, std::int32_t tag);
    bool isInsideFrame() const;

    kit::Bitmap* handleBitmap_ = nullptr;
    CurveOverlay* overlay_;
    std::int32_t handlesToDraw_;
    std::int32_t baseTag_;
    std::int32_t selected_ = -1;
    double originX_ = 0;
    double originY_ = 0;
    double usableW_ = 0;
    double usableH_ = 0;
};

class CurveGridControl : public CurveControl, public GOControlListener {
public:
    static constexpr std::int32_t kGridCells = 11;
    static constexpr std::int32_t kLearnKind = 2;
    enum MenuEntry : std::int32_t { kRemoveEntry = 0, kAddEntry = 1 };

    // A square of 11 cells of `cell` pixels at (x, y), tag 0, three points, all
    // handles drawn.
    CurveGridControl(double x, double y, std::int32_t cell, kit::ControlListener* listener, std::int32_t unused,
                     std::int32_t handleId);
    ~CurveGridControl() override;
    const char* getTypeName() const override { return "CurveGridControl"; }
    bool isTypeOf(const char* typeName) const override;

    void draw(kit::DrawContext* context) override;
    // The grid takes the mouse up it was pressed for.
    std::int32_t onMouseUp(kit::Point& where, std::int32_t buttons) override;
    void getHandleRect(kit::Rect& out, int i) override;
    // The choice of the right-click menu at a frame position.
    void controlContextMenu(kit::DrawContext* context, kit::View* target, std::int32_t itemIndex,
                            const kit::Point& clickPosition) override;
    // Entry `index` at a position in the control's parent coordinates.
    virtual void applyMenuChoice(std::int32_t index, const kit::Point& position);

    std::int32_t cellSize() const { return cell_; }
    ContextMenu* menu() const { return menu_; }

private:
    std::int32_t cell_;
    ContextMenu* menu_ = nullptr;
};
