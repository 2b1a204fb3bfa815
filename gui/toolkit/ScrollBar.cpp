/*
 * Keeps a total, a visible part and a position, and turns them into a thumb that can be drawn,
 * dragged and paged. Drawing and pressing both take their places from thumbGeometry, so what is
 * seen and what is hit agree. User input changes position_ and ends in changed, which tells the
 * listener, while setRange only stores and redraws, so an owner can call it from its listener
 * without causing another notification. The skin ids and custom thumb pictures are shared by all
 * bars.
 */
#include "ScrollBar.h"

#include "Bitmap.h"
#include "BitmapCache.h"
#include "Frame.h"
#include "GOPane.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr ScrollBarSkin kSkinAtLoad = {2070, 2072, 2071, 2051, 2049, 2050};
constexpr ScrollBarSkin kAlternativeSkin = {6084, 6081, 6083, 6088, 6085, 6087};

kit::Bitmap* customThumbStart = nullptr;
kit::Bitmap* customThumbMiddle = nullptr;
kit::Bitmap* customThumbEnd = nullptr;

} // namespace

ScrollBarSkin scrollBarSkin = kSkinAtLoad;

// Bars look the ids up at each draw, so existing ones take the new pictures on their next redraw
// but keep the thickness they were built with.
void setScrollBarSkin(bool alternative)
{
    scrollBarSkin = alternative ? kAlternativeSkin : kSkinAtLoad;
}

// Stores bare pointers without taking a reference, so the pictures must stay alive while a bar may
// draw them.
void setCustomScrollThumb(kit::Bitmap* start, kit::Bitmap* middle, kit::Bitmap* end)
{
    customThumbStart = start;
    customThumbMiddle = middle;
    customThumbEnd = end;
}

namespace {

// Runs before the base class is built, so it relies only on its arguments and the current skin. A
// length of 104 gives a bar 100 long; a length of 4 leaves 0 and takes the default picture's
// height. Horizontal bars get their thickness from the vertical middle picture too.
kit::Rect barRect(double x, double y, std::int32_t length, bool vertical)
{
    double along = length - 4;
    if (along == 0)
        along = BitmapCache::getBitmap(ScrollBar::kDefaultLengthId)->getHeight();
    const double across = BitmapCache::getBitmap(scrollBarSkin.verticalMiddle)->getWidth();
    return vertical ? kit::Rect(x, y, x + across, y + along) : kit::Rect(x, y, x + along, y + across);
}

} // namespace

ScrollBar::ScrollBar(double x, double y, std::int32_t length, kit::ControlListener* listener, bool vertical,
                     std::int32_t pageOverlap)
    : ImageControl(barRect(x, y, length, vertical), nullptr, 0, listener, -1),
      vertical_(vertical),
      pageOverlap_(pageOverlap)
{
    // A copy, because the mouse area keeps this full rectangle while the drawn view is adjusted
    // below: 11 wide when vertical, 2 taller when horizontal.
    const kit::Rect area = getViewSize();
    setMouseableArea(area);
    kit::Rect shown = area;
    if (vertical)
        shown.right = shown.left + 11;
    else
        shown.bottom += 2;
    setViewSize(shown, true);
}

void ScrollBar::setRange(float total, float visible, float position)
{
    total_ = total;
    visible_ = visible < 0 ? 0 : std::min(visible, total);
    // Uses the visible part already limited above, so the order matters. With total 100 and
    // visible 30, a position of 90 becomes 70.
    position_ = position < 0 ? 0 : std::min(position, total - visible_);
    setDirty();
}

void ScrollBar::getRange(float& total, float& visible, float& position) const
{
    total = total_;
    visible = visible_;
    position = position_;
}

void ScrollBar::moveBy(double dx, double dy)
{
    GOPane::moveView(this, dx, dy, true);
}

void ScrollBar::addTo(GOPane* pane)
{
    if (pane)
        pane->addControl(this);
}

void ScrollBar::removeFrom(GOPane*)
{
    // The bar has no parts besides itself; its pane removes it with its views.
}

ScrollBar::Thumb ScrollBar::thumbGeometry()
{
    // The lower limits keep the divisions below away from zero. The total is compared last, since
    // raising the visible part may have put it above the total.
    if (total_ < 0.01f)
        total_ = 0.01f;
    if (visible_ < 0.01f)
        visible_ = 0.01f;
    if (total_ < visible_)
        total_ = visible_;
    const kit::Rect& r = getViewSize();
    Thumb t;
    t.trackStart = std::int32_t(vertical_ ? r.top : r.left);
    t.trackEnd = std::int32_t(vertical_ ? r.bottom : r.right);
    const std::int32_t track = t.trackEnd - t.trackStart;
    // On a track from 0 to 200 with total 100, visible 25 and position 30, the length is 50. The
    // thumb may travel the other 150, so the offset is 30 / 75 * 150 = 60 and it runs from 61 to
    // 111. Ten is the least length, to keep the thumb easy to grab.
    t.length = std::max<std::int32_t>(10, std::int32_t(std::lround(double(visible_) / total_ * track)));
    t.start = t.trackStart + 1;
    // With everything visible there is no range to divide by, and the thumb stays at the start of
    // the track.
    if (total_ != visible_) {
        const std::int32_t offset =
            std::int32_t(std::lround(double(position_) / (total_ - visible_) * (track - t.length)));
        t.start = std::max(t.trackStart + 1 + offset, t.trackStart + 1);
    }
    t.end = std::min(t.start + t.length, t.trackEnd - 1);
    return t;
}

void ScrollBar::draw(kit::DrawContext* context)
{
    if (!context) {
        setDirty(false);
        return;
    }
    const Thumb t = thumbGeometry();
    // One absent picture is enough to fall back to the shared skin for the whole thumb, so the two
    // sets are not mixed.
    const bool custom = vertical_ && customSkin_ && customThumbStart && customThumbMiddle && customThumbEnd;
    kit::Bitmap* startPicture = custom ? customThumbStart
                                       : BitmapCache::getBitmap(vertical_ ? scrollBarSkin.verticalStart
                                                                          : scrollBarSkin.horizontalStart);
    kit::Bitmap* endPicture = custom ? customThumbEnd
                                     : BitmapCache::getBitmap(vertical_ ? scrollBarSkin.verticalEnd
                                                                        : scrollBarSkin.horizontalEnd);
    kit::Bitmap* middlePicture = custom ? customThumbMiddle
                                        : BitmapCache::getBitmap(vertical_ ? scrollBarSkin.verticalMiddle
                                                                           : scrollBarSkin.horizontalMiddle);
    const std::int32_t cap =
        std::int32_t(custom ? customThumbEnd->getHeight()
                            : BitmapCache::getBitmap(scrollBarSkin.verticalStart)->getHeight());

    const kit::Rect& r = getViewSize();
    const double acrossStart = (vertical_ ? r.left : r.top) + 1;
    const double acrossEnd = (vertical_ ? r.right : r.bottom) - 1;
    auto piece = [&](kit::Bitmap* picture, std::int32_t from, std::int32_t to) {
        if (to <= from)
            return;
        const kit::Rect dest = vertical_ ? kit::Rect(acrossStart, from, acrossEnd, to)
                                         : kit::Rect(from, acrossStart, to, acrossEnd);
        picture->draw(*context, dest, kit::Point(0, 0));
    };
    // Each cap is limited to the thumb. For a thumb from 100 to 110 with caps of 8, the start
    // covers 100 to 108, the end 102 to 110, and the middle would run from 108 to 102, so piece
    // skips it.
    const std::int32_t startCapEnd = std::min(t.end, t.start + cap);
    const std::int32_t endCapStart = std::max(t.start, t.end - cap);
    piece(startPicture, t.start, startCapEnd);
    piece(endPicture, endCapStart, t.end);
    piece(middlePicture, std::max(startCapEnd, t.start), endCapStart);
    setDirty(false);
}

void ScrollBar::changed()
{
    setDirty();
    if (listener_)
        listener_->valueChanged(nullptr, this);
}

std::int32_t ScrollBar::onMouseDown(kit::Point& where, std::int32_t buttons)
{
    if (!(buttons & kit::kLButton))
        return kit::kMouseHandled;
    const Thumb t = thumbGeometry();
    const double at = along(where);
    if (at < t.start) {
        // A page is the visible part less the overlap, so some content stays in view: visible 30
        // with overlap 5 moves by 25, stopping at 0.
        position_ = std::max(0.0f, position_ - float(visible_ - pageOverlap_));
        changed();
    } else if (at > std::min(t.start + t.length, t.trackEnd - 1)) {
        // The upper limit cannot be negative here, because thumbGeometry has just raised the total
        // to at least the visible part.
        position_ = std::min(total_ - visible_, position_ + float(visible_ - pageOverlap_));
        changed();
    } else {
        // The drag is measured from these values taken at the press, not from the previous move,
        // so rounding does not build up.
        dragRange_ = total_ - visible_;
        dragStartCoordinate_ = std::int32_t(at);
        dragStartPosition_ = position_;
        travel_ = double(t.trackEnd - t.trackStart) - t.length;
        // Resets the last coordinate, so that returning to where an earlier drag ended is not
        // taken for no movement.
        lastCoordinate_ = -1;
        dragging_ = true;
        if (frame_)
            frame_->beginEdit(tag_);
    }
    return kit::kMouseHandled;
}

std::int32_t ScrollBar::onMouseMoved(kit::Point& where, std::int32_t buttons)
{
    if (!dragging_ || !(buttons & kit::kLButton))
        return kit::kMouseHandled;
    const std::int32_t coordinate = std::int32_t(along(where));
    if (coordinate == lastCoordinate_)
        return kit::kMouseHandled;
    dragDelta_ = coordinate - dragStartCoordinate_;
    // With a travel of 150 and a range of 75, moving 15 units adds 7.5 to the starting position. A
    // thumb that fills the track has no travel, which would otherwise be a division by zero.
    if (travel_ > 0) {
        const double moved = dragStartPosition_ + double(dragDelta_) / travel_ * dragRange_;
        position_ = float(std::max(0.0, std::min(moved, double(dragRange_))));
    } else {
        position_ = 0;
    }
    changed();
    lastCoordinate_ = coordinate;
    return kit::kMouseHandled;
}

std::int32_t ScrollBar::onMouseUp(kit::Point&, std::int32_t)
{
    // The end of the edit pairs with its begin: paging clicks began none.
    if (dragging_ && frame_)
        frame_->endEdit(tag_);
    dragging_ = false;
    return kit::kMouseHandled;
}

bool ScrollBar::onWheel(const kit::Point&, float distance, std::int32_t)
{
    if (!getMouseEnabled())
        return false;
    // A positive distance moves towards the start. Unlike a paging click, the step is the whole
    // visible part, without the overlap.
    if (distance > 0)
        position_ = std::max(0.0f, position_ - visible_);
    else
        position_ = std::min(total_ - visible_, position_ + visible_);
    changed();
    return true;
}
