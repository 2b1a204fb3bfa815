/*
 * Edits a curve as a list of points in the unit square, with handles that the mouse and the arrow
 * keys select, and adds a grid version whose points can be added or removed from a context menu. A
 * drag turns the mouse position into a point, stores it clamped, and then sends the stored x and y
 * to the listener under two neighbouring tags. Drawing, hit testing and dragging share the travel
 * worked out from the view and handle sizes, so a change to either size must update it. The grid
 * replaces the handle rectangle with a whole cell and reuses the base class's selection and
 * dragging.
 */
#include "CurveControl.h"

#include "Bitmap.h"
#include "BitmapButtons.h"
#include "BitmapCache.h"
#include "DrawContext.h"
#include "EditorBitmaps.h"
#include "Frame.h"
#include "SteppersAndContextMenus.h"
#include "StringList.h"

#include <algorithm>
#include <cmath>

namespace {

float curveUnitClamp(float v)
{
    // NaN goes to 0: a point is always somewhere inside the square.
    if (!(v >= 0.0f))
        return 0.0f;
    return v > 1.0f ? 1.0f : v;
}

kit::Rect curveControlRect(double x, double y, std::int32_t backgroundId)
{
    double side = backgroundId;
    double high = backgroundId;
    // Any id other than -1 is used directly as the side length, which is how the grid passes its
    // own size. An id of 220 gives a view of 220 by 220; -1 takes the size of the default
    // background.
    if (backgroundId == -1) {
        kit::Bitmap* defaultBackground = getBitmap(CurveControl::kDefaultBackgroundId);
        side = defaultBackground->getWidth();
        high = defaultBackground->getHeight();
    }
    return kit::Rect::ofSize(x, y, side, high);
}

kit::Point curveRectCentre(const kit::Rect& r) { return kit::Point((r.left + r.right) / 2, (r.top + r.bottom) / 2); }

const kit::Color kCurveGridBlack(0, 0, 0, 0xff);
const kit::Color kCurveGridLines(0x46, 0x49, 0x56, 0xff);
const kit::Color kCurveGridAccent(0x5e, 0xb6, 0xff, 0xff);
const kit::Color kCurveGridWhite(0xff, 0xff, 0xff, 0xff);

} // namespace

CurveControl::CurveControl(double x, double y, kit::ControlListener* listener, std::int32_t tag, std::int32_t count,
                           std::int32_t unused, std::int32_t backgroundId, std::int32_t handleId,
                           CurveOverlay* overlay, std::int32_t handlesToDraw)
    : kit::Control(curveControlRect(x, y, backgroundId), listener, tag), overlay_(overlay),
      handlesToDraw_(handlesToDraw), baseTag_(tag)
{
    (void)unused;
    // The background is kept for those who ask for it; neither curve control draws it.
    View::setBackground(BitmapCache::getBitmap(backgroundId == -1 ? kDefaultBackgroundId : backgroundId));
    handleBitmap_ = handleId < 0 ? getBitmap(kDefaultHandleId) : BitmapCache::getBitmap(handleId);
    // At least two points, which also keeps n - 1 from being zero. A count of 3 gives the diagonal
    // (0, 0), (0.5, 0.5), (1, 1).
    const int n = std::max<std::int32_t>(2, count);
    for (int i = 0; i < n; ++i) {
        const float v = static_cast<float>(i) / static_cast<float>(n - 1);
        addPoint(v, v);
    }
    // Run again now that the handle bitmap is known, because the travel depends on its size.
    setViewSize(getViewSize(), false);
    setMouseableArea(getViewSize());
    setAttribute(switchMarkerAttribute, 0, nullptr);
}

CurveControl::~CurveControl() = default;

bool CurveControl::isTypeOf(const char* typeName) const
{
    return std::string(typeName) == "CurveControl" || kit::Control::isTypeOf(typeName);
}

void CurveControl::setHandleBitmap(kit::Bitmap* bitmap)
{
    if (!bitmap)
        return;
    handleBitmap_ = bitmap;
    // The handle size sets the travel.
    setViewSize(getViewSize(), false);
}

void CurveControl::setViewSize(const kit::Rect& size, bool invalidate)
{
    kit::Control::setViewSize(size, invalidate);
    const double hw = handleBitmap_ ? handleBitmap_->getWidth() : 0;
    const double hh = handleBitmap_ ? handleBitmap_->getHeight() : 0;
    // The travel is the view less one handle, so handles at 0 and 1 stay inside the edges. A view
    // 200 wide with a handle 20 wide gives a travel of 180 and an origin 10 from the left, where
    // the centre of a handle at 0 lies.
    originX_ = size.left + hw / 2;
    usableW_ = size.width() - hw;
    originY_ = size.top + hh / 2;
    usableH_ = size.height() - hh;
}

void CurveControl::getHandleRect(kit::Rect& out, int i)
{
    float x = 0, y = 0;
    getPoint(i, x, y);
    const kit::Rect& r = getViewSize();
    const double w = handleBitmap_ ? handleBitmap_->getWidth() : 0;
    const double h = handleBitmap_ ? handleBitmap_->getHeight() : 0;
    // y is turned over, since the curve's 1 is at the top while view coordinates grow downwards.
    // With a travel of 180, x 0.5 puts the left edge 90 from the view's left.
    out = kit::Rect::ofSize(r.left + x * usableW_, r.top + (1.0 - y) * usableH_, w, h);
}

void CurveControl::setPoint(int i, float x, float y)
{
    if (i < 0)
        return;
    x = curveUnitClamp(x);
    y = curveUnitClamp(y);
    // Grows the list until point i exists, giving the added points the same position. With 3
    // points, setting point 5 adds points 3, 4 and 5 there.
    while (pointCount() <= i)
        addPoint(x, y);
    setPointX(i, x);
    setPointY(i, y);
    setDirty(true);
}

void CurveControl::getPoint(int i, float& x, float& y) const
{
    const CurvePoint* p = i >= 0 && i < pointCount() ? pointAt(i) : nullptr;
    // A number outside the list reads as (0, 0), so callers need no check of their own.
    x = p ? p->x : 0.0f;
    y = p ? p->y : 0.0f;
}

void CurveControl::setCoordinate(int k, float value)
{
    if (k < 0)
        return;
    value = curveUnitClamp(value);
    // Coordinates are numbered like the tags in reportPoint: even for x, odd for y. Coordinate 7
    // is the y of point 3.
    if (k & 1)
        setPointY(k / 2, value);
    else
        setPointX(k / 2, value);
}

void CurveControl::tell(float value, std::int32_t tag)
{
    // Value and tag are set before the call because the listener reads them from the control. The
    // tag keeps the last one sent, so new tags are worked out from baseTag_.
    value_ = value;
    setTag(tag);
    if (listener_)
        listener_->valueChanged(nullptr, this);
}

void CurveControl::reportPoint(int i)
{
    float x = 0, y = 0;
    // Both values are read before the first message, so a listener that alters the point on
    // hearing x does not change the y sent after it. With a base tag of 100, point 3 uses tags 106
    // and 107.
    getPoint(i, x, y);
    tell(x, baseTag_ + 2 * i);
    tell(y, baseTag_ + 2 * i + 1);
}

void CurveControl::positionToPoint(const kit::Point& where, float& x, float& y) const
{
    // Takes the position as the centre of a handle. With an origin of 10 and a travel of 180, 100
    // gives 0.5. The result is not clamped and can leave 0 to 1 near the edges.
    x = static_cast<float>((std::trunc(where.x) - originX_) / usableW_);
    y = static_cast<float>(1.0 - (std::trunc(where.y) - originY_) / usableH_);
}

int CurveControl::findPoint(const kit::Point& where)
{
    const int n = pointCount();
    // The first match wins, so where handles overlap the lowest number is taken, the one that
    // CurveControl::draw paints last.
    for (int i = 0; i < n; ++i) {
        kit::Rect r;
        getHandleRect(r, i);
        if (where.x >= r.left && where.x <= r.right && where.y >= r.top && where.y <= r.bottom)
            return i;
    }
    if (!keepXOrdered)
        return -1;
    int nearest = -1;
    // Distances are squared and run to the handle's top left corner, so this start value limits
    // the search to about 100 units. Farther away the answer is -1.
    double best = 9999.9;
    for (int i = 0; i < n; ++i) {
        kit::Rect r;
        getHandleRect(r, i);
        const double dx = where.x - r.left, dy = where.y - r.top;
        const double d = dx * dx + dy * dy;
        if (d < best) {
            best = d;
            nearest = i;
        }
    }
    return nearest;
}

std::int32_t CurveControl::onMouseDown(kit::Point& where, std::int32_t buttons)
{
    if (!getMouseEnabled() || !(buttons & kit::kLButton))
        return kit::kMouseHandled;
    // A click with one of these modifiers resets the curve through the overlay and leaves the
    // selection alone.
    if (buttons & (kit::kControl | kit::kAlt | kit::kCommand)) {
        if (overlay_)
            overlay_->resetCurve(0);
        return kit::kMouseHandled;
    }
    selected_ = pointCount() > 0 ? findPoint(where) : -1;
    if (selected_ >= 0)
        reportPoint(selected_);
    return kit::kMouseHandled;
}

std::int32_t CurveControl::onMouseUp(kit::Point& where, std::int32_t buttons)
{
    (void)where;
    (void)buttons;
    return kit::kMouseNotHandled;
}

std::int32_t CurveControl::onMouseMoved(kit::Point& where, std::int32_t buttons)
{
    // The selection is checked against the count again, since points can be removed after it was
    // made.
    if (!(buttons & kit::kLButton) || selected_ < 0 || selected_ >= pointCount())
        return kit::kMouseHandled;
    float x = 0, y = 0;
    positionToPoint(where, x, y);
    // Stored before it is reported, because reportPoint reads the point back and so sends the
    // clamped values.
    setPoint(selected_, x, y);
    reportPoint(selected_);
    return kit::kMouseHandled;
}

bool CurveControl::isInsideFrame() const
{
    kit::Frame* frame = getFrame();
    if (!frame)
        return false;
    // A frame pointer is not enough here: the chain of parents must actually lead up to that
    // frame.
    for (const kit::View* v = getParentView(); v; v = v->getParentView())
        if (v == frame)
            return true;
    return false;
}

std::int32_t CurveControl::onKeyDown(kit::KeyCode& key)
{
    if (!isInsideFrame() || (key.modifiers & kit::kAlt))
        return kit::kKeyNotHandled;
    const int n = pointCount();
    int next;
    switch (key.virtualKey) {
    case kit::kKeyUp:
    case kit::kKeyRight:
        // The selection wraps: with 3 points, up from point 2 goes to 0 and left from 0 goes to 2.
        // Adding n keeps the left step from going negative, and max keeps an empty list from
        // dividing by zero.
        next = selected_ < 0 ? 0 : (selected_ + 1) % std::max(n, 1);
        break;
    case kit::kKeyLeft:
    case kit::kKeyDown:
        next = selected_ < 0 ? std::max(n - 1, 0) : (selected_ - 1 + n) % std::max(n, 1);
        break;
    default:
        return kit::kKeyNotHandled;
    }
    if (n > 0) {
        selected_ = next;
        kit::Rect r;
        getHandleRect(r, selected_);
        kit::Point corner(r.left, r.top);
        // Passes through onMouseDown so that a key reports the point as a click does. The corner
        // counts as inside the handle because findPoint includes the edges.
        onMouseDown(corner, kit::kLButton);
    }
    setDirty(true);
    return 1;
}

void CurveControl::draw(kit::DrawContext* context)
{
    const int n = handlesToDraw_ < 0 ? pointCount() : std::min<int>(handlesToDraw_, pointCount());
    if (context && handleBitmap_) {
        // Painted from last to first so that point 0 ends on top.
        for (int i = n - 1; i >= 0; --i) {
            kit::Rect r;
            getHandleRect(r, i);
            handleBitmap_->drawTransparent(*context, r);
        }
    }
    if (context && overlay_)
        overlay_->drawCurve(context, this);
    setDirty(false);
}

// ---- the grid ----

CurveGridControl::CurveGridControl(double x, double y, std::int32_t cell, kit::ControlListener* listener,
                                   std::int32_t unused, std::int32_t handleId)
    : CurveControl(x, y, listener, 0, 3, unused, kGridCells * cell, handleId, nullptr, -1), cell_(cell)
{
    viewKind = kLearnKind;
    StringList entries;
    // applyMenuChoice works by entry index, so this order must agree with kRemoveEntry and
    // kAddEntry.
    entries.addCString("Remove");
    entries.addCString("Add");
    menu_ = new ContextMenu(this, entries);
    setContextMenu(menu_, this);
}

CurveGridControl::~CurveGridControl()
{
    // The inherited pointer is cleared before the menu is released, so that it does not outlive
    // the menu.
    if (contextMenu == menu_)
        contextMenu = nullptr;
    if (menu_)
        menu_->forget();
}

bool CurveGridControl::isTypeOf(const char* typeName) const
{
    return std::string(typeName) == "CurveGridControl" || CurveControl::isTypeOf(typeName);
}

std::int32_t CurveGridControl::onMouseUp(kit::Point& where, std::int32_t buttons)
{
    CurveControl::onMouseUp(where, buttons);
    return kit::kMouseHandled;
}

void CurveGridControl::getHandleRect(kit::Rect& out, int i)
{
    const kit::Rect& r = getViewSize();
    // A handle here is one cell, not the bitmap, so the travel is set again. findPoint comes
    // through here for its points, which gives positionToPoint the cell travel afterwards. A cell
    // of 20 in a view of 220 leaves 200.
    usableW_ = r.width() - cell_;
    usableH_ = r.height() - cell_;
    float x = 0, y = 0;
    getPoint(i, x, y);
    out = kit::Rect::ofSize(r.left + x * usableW_, r.top + (1.0 - y) * usableH_, cell_, cell_);
}

void CurveGridControl::controlContextMenu(kit::DrawContext* context, kit::View* target, std::int32_t itemIndex,
                                          const kit::Point& clickPosition)
{
    (void)context;
    if (target && target != this)
        return;
    applyMenuChoice(itemIndex, frameToLocal(clickPosition));
}

void CurveGridControl::applyMenuChoice(std::int32_t index, const kit::Point& position)
{
    if (pointCount() == 0)
        return;
    const int found = findPoint(position);
    if (found < 0)
        return;
    if (index == kAddEntry) {
        float x = 0, y = 0;
        positionToPoint(position, x, y);
        const CurvePoint point{x, y};
        // The new point goes on the side of the found one where it was clicked. Among points at 0,
        // 0.5 and 1, a click at 0.4 that finds the middle point inserts before it, and one at 0.6
        // inserts after it.
        if (pointAt(found)->x > x)
            insertBefore(&point, found);
        else
            insertAfter(&point, found);
        setDirty(true);
        tell(x, baseTag_ + 2 * found);
    } else if (index == kRemoveEntry) {
        // The first and last points cannot be removed, so the curve keeps both its ends.
        if (found == 0 || found == pointCount() - 1)
            return;
        removeAt(found);
        // With 4 points and the last selected, removing point 1 leaves 3, and number 3 no longer
        // exists.
        if (selected_ >= pointCount())
            selected_ = -1;
        setDirty(true);
        tell(0.0f, baseTag_ + 2 * found);
    }
}

void CurveGridControl::draw(kit::DrawContext* context)
{
    if (!context) {
        setDirty(false);
        return;
    }
    const kit::Rect r = getViewSize();
    const int half = cell_ / 2;
    const int quarter = cell_ / 4;
    // Both settings are saved here and put back at the end, because whatever draws next uses the
    // same context.
    const bool antialias = context->getAntialias();
    const double lineWidth = context->getLineWidth();
    context->setAntialias(false);

    context->setFillColor(kCurveGridBlack);
    context->setFrameColor(kCurveGridBlack);
    context->setLineWidth(1);
    context->drawRect(r, kit::DrawStyle::FilledAndStroked);

    // The whole grid whatever the point count: a curve of eleven points still needs
    // every line to be read against.
    context->setFrameColor(kCurveGridLines);
    for (int i = 0; i < kGridCells; ++i) {
        context->setLineWidth(i == 0 || i == 5 || i == 10 ? 2 : 1);
        const double gx = std::trunc(r.left + half + i * cell_);
        const double gy = std::trunc(r.top + half + i * cell_);
        context->drawLine(kit::Point(gx, r.top + half), kit::Point(gx, r.bottom - half));
        context->drawLine(kit::Point(r.left + half, gy), kit::Point(r.right - half, gy));
    }

    const int n = pointCount();
    for (int i = 0; i < n; ++i) {
        kit::Rect mark;
        getHandleRect(mark, i);
        if (i + 1 < n) {
            kit::Rect next;
            getHandleRect(next, i + 1);
            context->setLineWidth(1);
            context->setFrameColor(kCurveGridAccent);
            // Drawn before the marks at its two ends, so they cover the ends of the line.
            context->drawLine(curveRectCentre(mark), curveRectCentre(next));
        }
        // The visible mark is half a cell wide, while the area that takes a click stays the full
        // cell.
        mark.inset(quarter, quarter);
        context->setFillColor(i == selected_ ? kCurveGridWhite : kCurveGridAccent);
        context->setFrameColor(kCurveGridWhite);
        context->setLineWidth(1);
        context->drawRect(mark, kit::DrawStyle::FilledAndStroked);
    }
    context->setLineWidth(lineWidth);
    context->setAntialias(antialias);
    setDirty(false);
}
