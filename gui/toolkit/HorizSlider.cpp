/*
 * Draws a horizontal slider from bitmaps and starts its mouse drags. The constructor derives the
 * view size, the travel and the handle's start from the bitmap widths, and draw() and handleLeft()
 * turn the stored value back into pixels with those same numbers. A mouse down passes through the
 * key hint, the snap record and the listener before the shared press code takes over.
 */
#include "HorizSlider.h"

#include "Bitmap.h"
#include "BitmapCache.h"
#include "ControlDrawing.h"
#include "DrawContext.h"
#include "SnapAndCurves.h"
#include "ToolkitResources.h"

#include <algorithm>
#include <cmath>

// Read when a slider is built without a handle and again in draw() to pick the highlighted handle,
// so it must keep matching the handles in use.
std::int32_t defaultSliderHandleId = 2045;

using controldrawing::drawAt;
using controldrawing::heightOf;
using controldrawing::widthOf;

namespace {

constexpr std::int32_t kDefaultHandleHighlightId = 8402;
constexpr std::int32_t kEffectHandleHighlightId = 8403;

// A given bitmap wins. Otherwise only a negative id takes the fallback: -1 with fallback 2047
// loads 2047, while id 0 is looked up as it stands.
kit::Bitmap* chooseBitmap(kit::Bitmap* given, std::int32_t id, std::int32_t fallbackId)
{
    if (given)
        return given;
    return BitmapCache::getBitmap(id < 0 ? fallbackId : id);
}

} // namespace

// The base class gets a provisional 1000 x 1000 rectangle, because the real size depends on
// bitmaps that are only chosen during construction. The body replaces it through setViewSize() and
// setMouseableArea().
HorizSlider::HorizSlider(double x, double y, GOControlListener* listener, std::int32_t tag, std::int32_t,
                         std::int32_t style, std::int32_t setting, kit::Bitmap* background, std::int32_t handleId,
                         std::int32_t trackId, std::int32_t, double backgroundX, double backgroundY,
                         double trackLength, kit::Bitmap* highlightHandle, kit::Bitmap* overlay, kit::Bitmap* handle,
                         kit::Bitmap* track, bool trackCentred, kit::Bitmap* leftCap, kit::Bitmap* rightCap,
                         bool overlayFromHalfHandle)
    : CurvedControl(listener, kit::Rect(x, y, x + 1000, y + 1000), listener, tag, 0, 100,
                    chooseBitmap(handle, handleId, defaultSliderHandleId), nullptr, kit::Point(), style),
      setting_(setting),
      trackCentred_(trackCentred),
      overlayFromHalfHandle_(overlayFromHalfHandle)
{
    kit::replaceRemembered(track_, chooseBitmap(track, trackId, kDefaultSliderTrackId));
    kit::replaceRemembered(overlay_, overlay);
    kit::replaceRemembered(highlightHandle_, highlightHandle);
    // A lone cap is not stored, so both fields stay null and hasCaps() is false.
    if (leftCap && rightCap) {
        kit::replaceRemembered(leftCap_, leftCap);
        kit::replaceRemembered(rightCap_, rightCap);
    }
    // The view must hold the track plus the larger of the handle and the two caps together. A 20
    // wide handle, caps of 15 each and a span of 100 give 30 + 100 = 130; without caps it is 120.
    const double handleWidth = widthOf(handle_);
    double width = handleWidth;
    if (hasCaps()) {
        const double caps = std::floor(widthOf(leftCap_) + widthOf(rightCap_));
        if (caps > handleWidth)
            width = caps;
    }
    // A length of 0 is kept as an empty span; only a negative one reads the track bitmap, so
    // track_ has to be set before this.
    const double span = trackLength >= 0 ? trackLength : widthOf(track_);
    width += span;
    const double height = heightOf(handle_);
    const kit::Rect r(x, y, x + width, y + height);
    setViewSize(r, false);
    setMouseableArea(r);
    // Both measured from where the handle's centre starts.
    setMinHandlePosition(std::floor(x + handleWidth / 2) - x);
    // The floor above puts the start on a whole pixel in the coordinates of x: x = 5 with a 21
    // wide handle gives floor(15.5) - 5 = 10.
    setHandleRange(span);
    setControlSize(width, height);
    setHandleOffset(kit::Point(0, 0));
    if (background)
        setBackOffset(kit::Point(backgroundX, backgroundY));
    setBackground(background);
    setFreeClick(false);
    wheelInc_ = 0.01f;
}

HorizSlider::~HorizSlider()
{
    // Snap and curve data is found through the slider's pointer, as in onMouseDown(), so it is
    // removed along with the slider.
    deleteSnapAndCurve(this);
    for (kit::Bitmap** b : {&track_, &overlay_, &highlightHandle_, &leftCap_, &rightCap_})
        kit::replaceRemembered(*b, static_cast<kit::Bitmap*>(nullptr));
}

void HorizSlider::setMarker(std::int32_t marker)
{
    marker_ = marker;
    View::setDirty(true);
}

void HorizSlider::setRangeDisplay(bool on, float start, float end, float marker)
{
    rangeOn_ = on;
    // The ends are offsets from the handle and may be negative: 0.2 and -0.3 are stored as -0.3 to
    // 0.2. draw() relies on this order.
    rangeStart_ = std::min(start, end);
    rangeEnd_ = std::max(start, end);
    rangeMarker_ = marker;
    View::setDirty(true);
}

// The inset of the track from the view's left: half the handle, or the left cap if that is wider.
// A 20 wide handle with a 14 wide cap gives 14.
double HorizSlider::halfHandle() const
{
    double f = widthOf(handle_) / 2;
    if (hasCaps())
        f = std::max(f, widthOf(leftCap_));
    return f;
}

double HorizSlider::handleLeft() const
{
    return minPos_ + double(value_) * range_ - halfHandle();
}

// Paints from back to front: caps, track, overlay, range bar, handle. Changing the order would let
// the track or the bar cover the handle.
void HorizSlider::draw(kit::DrawContext* context)
{
    if (context) {
        const double p = value_;
        const double span = range_;
        const double handleWidth = widthOf(handle_);
        const double handleHeight = heightOf(handle_);
        const double f = halfHandle();
        const double left = size_.left;
        const double top = size_.top;

        const double trackTop = std::floor(handleHeight / 2 - heightOf(track_) / 2);
        const double trackHeight = heightOf(track_);
        // A centred track shows the middle of its bitmap: 200 wide with a span of 120 skips 40
        // pixels on the left.
        const double sourceX = trackCentred_ ? std::floor((widthOf(track_) - span) / 2) : 0.0;
        if (hasCaps()) {
            drawAt(context, leftCap_, left + f - widthOf(leftCap_),
                   top + std::floor(handleHeight / 2 - heightOf(leftCap_) / 2), widthOf(leftCap_),
                   heightOf(leftCap_));
            drawAt(context, rightCap_, left + f + span, top + std::floor(handleHeight / 2 - heightOf(rightCap_) / 2),
                   widthOf(rightCap_), heightOf(rightCap_));
        }
        drawAt(context, track_, left + f, top + trackTop, span, trackHeight, kit::Point(sourceX, 0));

        const double centre = minPos_ + p * span;
        if (overlay_) {
            double from;
            double to;
            if (trackCentred_) {
                // The fill runs between the middle of the track and the handle, on whichever side
                // the handle lies. With a 20 wide handle and a span of 100, value 0.25 fills 35 to
                // 60 and value 0.75 fills 60 to 85.
                const double middle = span / 2 + handleWidth / 2;
                from = std::min(centre, middle);
                to = std::max(centre, middle);
            } else {
                from = overlayFromHalfHandle_ ? handleWidth / 2 : 0.0;
                to = centre;
            }
            drawAt(context, overlay_, left + from, top + std::floor(handleHeight / 2 - heightOf(overlay_) / 2),
                   to - from, heightOf(overlay_));
        }

        if (rangeOn_) {
            // The bar is placed around the handle's centre. With a start of 10, a span of 100 and
            // value 0.5 the centre is 60, so a range of -0.3 to 0.7 asks for 30 to 130.
            const double g = std::floor(p * span + minPos_);
            const double wantLeft = rangeStart_ * span + g;
            const double wantRight = rangeEnd_ * span + g;
            double limitLeft = f;
            double limitRight = f + span;
            // With caps the bar may run on over them, stopping one pixel short of their outer
            // edges.
            if (hasCaps()) {
                limitLeft = f - widthOf(leftCap_) + 1;
                limitRight = f + span + widthOf(rightCap_) - 1;
            }
            const double barLeft = std::max(wantLeft, limitLeft);
            const double barRight = std::min(wantRight, limitRight);
            const double barTop = trackTop + 1;
            // Keeps the bar at least two pixels high on a thin track.
            const double barBottom = std::max(trackTop + trackHeight - 1, barTop + 2);
            if (barRight > barLeft) {
                context->setFillColor(themeColors[2]);
                context->drawRect(kit::Rect(left + barLeft, top + barTop, left + barRight, top + barBottom),
                                  kit::DrawStyle::Filled);
                const double m = rangeMarker_ * span + g;
                // The marker is six pixels wide at most and is cut to the bar; if it lies wholly
                // outside, the test below skips it.
                const double markLeft = std::max(barLeft, m - 3);
                const double markRight = std::min(barRight, m + 3);
                if (markRight > markLeft) {
                    context->setFillColor(kit::kWhite);
                    context->drawRect(kit::Rect(left + markLeft, top + barTop, left + markRight, top + barBottom),
                                      kit::DrawStyle::Filled);
                }
                // A red strip, two pixels wide, marks an end where the limit cut the range off. In
                // the example above 130 is cut to 110 without caps, so the strip covers 108 to
                // 110.
                context->setFillColor(kit::Color(255, 0, 0));
                if (wantLeft < limitLeft)
                    context->drawRect(kit::Rect(left + barLeft, top + barTop, left + barLeft + 2, top + barBottom),
                                      kit::DrawStyle::Filled);
                if (wantRight > limitRight)
                    context->drawRect(
                        kit::Rect(left + barRight - 2, top + barTop, left + barRight, top + barBottom),
                        kit::DrawStyle::Filled);
            }
        }

        kit::Bitmap* shown = handle_;
        // A highlight bitmap passed to the constructor comes first, then the one belonging to a
        // known handle id. A handle with another id keeps its normal look.
        if (highlight != 0 && handle_) {
            if (highlightHandle_)
                shown = highlightHandle_;
            else if (handle_->getResourceId() == defaultSliderHandleId)
                shown = BitmapCache::getBitmap(kDefaultHandleHighlightId);
            else if (handle_->getResourceId() == EffectSlider::kHandleId)
                shown = BitmapCache::getBitmap(kEffectHandleHighlightId);
        }
        drawAt(context, shown, left + handleLeft(), top, widthOf(shown), heightOf(shown));
    }
    setDirty(false);
}

std::int32_t HorizSlider::onMouseDown(kit::Point& where, std::int32_t buttons)
{
    // This test comes first so that a press taken by the hint leaves the drag state, the snap
    // record and the listener untouched.
    if (optionKeyHint(buttons))
        return kit::kMouseHandledNoMore;
    released_ = 0;
    SliderSnapRecord* record = snapRecordOf(this);
    if (record)
        record->engage(this);
    // The listener hears of the press, with a null context, before pressKitControl() handles it.
    if (listener_)
        listener_->valueChanged(nullptr, this);
    return pressKitControl(where, buttons, record, false);
}

std::int32_t HorizSlider::onKeyDown(kit::KeyCode&)
{
    return kit::kKeyNotHandled;
}

// Passes no bitmaps, so both fixed ids are loaded through chooseBitmap(). The handle id is also
// what draw() recognises to pick the effect highlight.
EffectSlider::EffectSlider(double x, double y, GOControlListener* listener, std::int32_t tag, std::int32_t unused1,
                           std::int32_t style, std::int32_t setting, kit::Bitmap* background, double backgroundX,
                           double backgroundY, double trackLength)
    : HorizSlider(x, y, listener, tag, unused1, style, setting, background, kHandleId, kTrackId, 0, backgroundX,
                  backgroundY, trackLength)
{
}
