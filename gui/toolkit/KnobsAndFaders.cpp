/*
 * Draws knobs from films of stacked frames and faders from separate track, cap, overlay and handle
 * bitmaps, and handles the presses on both. The skin ids are shared globals: constructors read
 * them to choose default bitmaps, and the draw methods read them again to choose highlight
 * pictures, so both depend on the last switchControlSkins call. A press engages the snap points,
 * clears released_ and tells the listener before the shared press handling runs. The follower knob
 * reuses the knob's drawing but takes its value from a watched float and turns mouse clicks away.
 */
#include "KnobsAndFaders.h"

#include "Bitmap.h"
#include "BitmapCache.h"
#include "ControlDrawing.h"
#include "DrawContext.h"
#include "SnapAndCurves.h"

#include <algorithm>
#include <cmath>

std::int32_t defaultKnobFilmId = 2033;
std::int32_t defaultKnobHighlightFilmId = 2033;
std::int32_t defaultVertSliderHandleId = 2035;
std::int32_t vertSliderHighlightHandleId = 8406;
kit::Bitmap* valueFollowerDefaultFilm = nullptr;

using controldrawing::drawAt;
using controldrawing::heightOf;
using controldrawing::widthOf;

namespace {

constexpr std::int32_t kHighlightOverlayId = 34011;
constexpr std::int32_t kLoadVertHandleId = 2035;

// Frames are square, so height over width is their number: a film 40 wide and 2400 high has 60. A
// width of zero gives one frame instead of a division by zero.
std::int32_t framesOf(const kit::Bitmap* film)
{
    const double w = widthOf(film);
    return w > 0 ? std::int32_t(heightOf(film) / w) : 1;
}

// The film substituted while a knob is highlighted, or null when none applies.
kit::Bitmap* highlightSubstitute(std::int32_t filmId)
{
    // Compared with the current default id, not a fixed one. With the ids set at load both are
    // 2033, so the highlighted knob is drawn with its normal film; that still counts as replaced
    // and keeps the highlight overlay away.
    if (filmId == defaultKnobFilmId)
        return BitmapCache::getBitmap(defaultKnobHighlightFilmId);
    if (filmId == 25007)
        return BitmapCache::getBitmap(8408);
    if (filmId == 5022)
        return BitmapCache::getBitmap(8316);
    return nullptr;
}

} // namespace

// Controls already built keep the bitmaps they took in their constructors; only lookups made while
// drawing follow the new ids. A knob built with film 2033 no longer matches the default after
// switching to the open editor and gets the highlight overlay instead of a substitute film. Switch
// before building the controls that should use the skin.
void switchControlSkins(bool editorOpen)
{
    defaultSliderHandleId = editorOpen ? 6215 : 2045;
    defaultKnobFilmId = editorOpen ? 6015 : 2033;
    defaultKnobHighlightFilmId = editorOpen ? 8407 : 2033;
    defaultVertSliderHandleId = editorOpen ? 8427 : kLoadVertHandleId;
    vertSliderHighlightHandleId = editorOpen ? 8405 : 8406;
    valueFollowerDefaultFilm = editorOpen ? BitmapCache::getBitmap(6243) : nullptr;
}

// ---- BitmapKnob ----------------------------------------------------------------

namespace {

kit::Bitmap* filmOrDefault(kit::Bitmap* film)
{
    return film ? film : BitmapCache::getBitmap(defaultKnobFilmId);
}

kit::Rect squareOf(double x, double y, const kit::Bitmap* film)
{
    const double w = widthOf(film);
    return kit::Rect(x, y, x + w, y + w);
}

} // namespace

BitmapKnob::BitmapKnob(double x, double y, GOControlListener* listener, std::int32_t tag,
                       kit::Bitmap* backgroundPicture, kit::Bitmap* film, kit::Bitmap* highlightFilm, double pictureX,
                       double pictureY)
    : CurvedControl(listener, squareOf(x, y, filmOrDefault(film)), listener, tag, framesOf(filmOrDefault(film)),
                    widthOf(filmOrDefault(film)), filmOrDefault(film))
{
    // The bitmap members start as null and are changed only through replaceRemembered, which swaps
    // the held reference. A plain assignment would upset the count that the destructor gives back.
    kit::replaceRemembered(highlightFilm_, highlightFilm);
    kit::replaceRemembered(backgroundPicture_, backgroundPicture);
    setBackOffset(kit::Point(pictureX, pictureY));
    setTransparency(true);
    setZoomFactor(10);
    wheelInc_ = 0.005f;
}

BitmapKnob::~BitmapKnob()
{
    // The snap record and curve are tied to this control's address, so they must go with it.
    deleteSnapAndCurve(this);
    kit::replaceRemembered(highlightFilm_, static_cast<kit::Bitmap*>(nullptr));
    kit::replaceRemembered(backgroundPicture_, static_cast<kit::Bitmap*>(nullptr));
}

void BitmapKnob::setFilms(kit::Bitmap* film, kit::Bitmap* highlightFilm)
{
    // Unlike the constructor, this does not fall back to the default film when given null. The
    // frame count, frame height, view size and mouse area all come from the film and must change
    // together, or the wrong part of the strip is shown or clicks miss the knob.
    setBackground(film);
    kit::replaceRemembered(highlightFilm_, highlightFilm);
    setNumSubPixmaps(framesOf(film));
    setHeightOfOneImage(widthOf(film));
    const double w = widthOf(film);
    const kit::Rect r(size_.left, size_.top, size_.left + w, size_.top + w);
    setViewSize(r);
    setMouseableArea(r);
}

bool BitmapKnob::hitTest(const kit::Point& where, std::int32_t)
{
    // Everything is cut to whole units before the distance test, and the edge itself is outside.
    // For a square from 0 to 40 the centre is 20 and the radius 20: (39, 20) gives 361 < 400 and
    // hits, while (0, 20) gives 400 and misses, as does the corner (2, 2) with 648.
    const std::int64_t cx = std::int64_t((size_.left + size_.right) / 2);
    const std::int64_t cy = std::int64_t((size_.top + size_.bottom) / 2);
    const std::int64_t x = std::int64_t(where.x);
    const std::int64_t y = std::int64_t(where.y);
    const std::int64_t radius = cx - std::int64_t(size_.left);
    return (y - cy) * (y - cy) + (x - cx) * (x - cx) < radius * radius;
}

bool BitmapKnob::bounceValue()
{
    const bool moved = FilmKnob::bounceValue();
    // Marks the knob for redrawing even when the value did not move; the result still tells
    // whether it did.
    View::setDirty(true);
    return moved;
}

void BitmapKnob::draw(kit::DrawContext* context)
{
    if (context) {
        // The source point is the knob's place within the picture, so the part lying behind the
        // knob is drawn. A picture placed at x = 100 behind a knob at x = 130 is read from 30.
        if (backgroundPicture_)
            backgroundPicture_->draw(*context, size_,
                                     kit::Point(size_.left - backOffset_.x, size_.top - backOffset_.y));
        kit::Bitmap* film = background_;
        bool replaced = false;
        // The knob's own highlight film comes first, then a substitute chosen by film id. Only
        // when neither exists is the overlay drawn on top of the normal frame.
        if (highlight != 0) {
            if (highlightFilm_) {
                film = highlightFilm_;
                replaced = true;
            } else if (kit::Bitmap* substitute = highlightSubstitute(film ? film->getResourceId() : 0)) {
                film = substitute;
                replaced = true;
            }
        }
        kit::drawStripPicture(context, film, size_, heightOfOneImage_, frameIndex(), offset_, getTransparency());
        if (highlight != 0 && !replaced)
            BitmapCache::getBitmap(kHighlightOverlayId)->draw(*context, size_);
    }
    setDirty(false);
}

std::int32_t BitmapKnob::onMouseDown(kit::Point& where, std::int32_t buttons)
{
    // Reported before the option key check, so the hint listener hears of a double click even when
    // that check ends the press.
    if ((buttons & kit::kDoubleClick) && hintListener_)
        hintListener_->controlDoubleClicked(this, buttons);
    if (optionKeyHint(buttons))
        return kit::kMouseHandledNoMore;
    SliderSnapRecord* record = engageSnapPoints();
    released_ = 0;
    // A click that asks for the default value is marked as released at once and skips the listener
    // call made for an ordinary press.
    if (buttons == kit::kDefaultValueClick)
        released_ = 1;
    else if (listener_)
        listener_->valueChanged(nullptr, this);
    return pressKitControl(where, buttons, record, true);
}

// Unlike a slider's, a knob's listener hears of the release once the snap record has
// given it back.
std::int32_t BitmapKnob::onMouseUp(kit::Point& where, std::int32_t buttons)
{
    if (optionKeyHint(buttons))
        return kit::kMouseHandledNoMore;
    restoreListener();
    reportReleased();
    hint(nullptr, false);
    return FilmKnob::onMouseUp(where, buttons);
}

// ---- VertSlider ------------------------------------------------------------------

VertSlider::VertSlider(double x, double y, GOControlListener* listener, std::int32_t tag, std::int32_t,
                       std::int32_t style, std::int32_t setting, kit::Bitmap* background, std::int32_t handleId,
                       std::int32_t trackId, std::int32_t, double backgroundX, double backgroundY, double trackLength,
                       kit::Bitmap* highlightHandle, kit::Bitmap* handle, kit::Bitmap* track, kit::Bitmap* overlay,
                       bool trackCentred, kit::Bitmap* topCap, kit::Bitmap* bottomCap)
    : CurvedControl(listener, kit::Rect(x, y, x + 1000, y + 1000), listener, tag, y, y + 100,
                    handle ? handle : BitmapCache::getBitmap(handleId < 0 ? defaultVertSliderHandleId : handleId),
                    nullptr, kit::Point(), style),
      setting_(setting),
      trackCentred_(trackCentred)
{
    // A bitmap passed in wins; otherwise the id is looked up, with a negative id meaning the
    // default track. The base class was given a provisional rectangle and range, since the real
    // ones depend on these bitmaps and are set further down.
    kit::replaceRemembered(track_, track ? track
                                         : BitmapCache::getBitmap(trackId < 0 ? kDefaultVertSliderTrackId : trackId));
    kit::replaceRemembered(highlightHandle_, highlightHandle);
    kit::replaceRemembered(overlay_, overlay);
    // Caps are kept only as a pair; a single one is ignored.
    if (topCap && bottomCap) {
        kit::replaceRemembered(topCap_, topCap);
        kit::replaceRemembered(bottomCap_, bottomCap);
    }
    // A track at least as wide as the handle contains the handle's whole movement. This applies
    // only when both bitmaps were passed in directly, not when either came from an id.
    wideTrack_ = handle && track && widthOf(track) >= widthOf(handle);
    const double handleHeight = heightOf(handle_);
    const double width = wideTrack_ ? widthOf(track_) : widthOf(handle_);
    double height = 0;
    // A normal fader is taller than its track by one handle, as half the handle sticks out at each
    // end; taller caps enlarge it further. A handle of 30 and a track length of 100 give a height
    // of 130, or 145 with caps of 20 and 25.
    if (!wideTrack_) {
        height = handleHeight;
        if (topCap_ && bottomCap_)
            height = std::max(handleHeight, heightOf(topCap_) + heightOf(bottomCap_));
    }
    height += trackLength >= 0 ? trackLength : heightOf(track_);
    const kit::Rect r(x, y, x + width, y + height);
    setViewSize(r, false);
    setMouseableArea(r);
    setControlSize(width, height);
    // Travel is how far the handle's top edge can move. With a length of 100 and a handle of 30 it
    // is 100 for a normal track, but 70 for a wide one, where the handle must stay inside the
    // length.
    double travel = trackLength >= 0 ? trackLength : heightOf(track_);
    if (wideTrack_ && trackLength >= 0)
        travel = trackLength - handleHeight;
    setHandleRange(travel);
    setMinHandlePosition(std::floor(handleHeight / 2));
    setHandleOffset(kit::Point(0, 0));
    if (background)
        setBackOffset(kit::Point(backgroundX, backgroundY));
    setBackground(background);
    setFreeClick(false);
    wheelInc_ = 0.005f;
}

VertSlider::~VertSlider()
{
    deleteSnapAndCurve(this);
    for (kit::Bitmap** b : {&track_, &highlightHandle_, &topCap_, &bottomCap_, &overlay_})
        kit::replaceRemembered(*b, static_cast<kit::Bitmap*>(nullptr));
}

void VertSlider::setMarker(std::int32_t marker)
{
    marker_ = marker;
    View::setDirty(true);
}

double VertSlider::handleTop() const
{
    // The two inversions cancel for the bottom style. With a range of 100, a value of 0.25 puts
    // the handle's top at 75 normally and at 25 with the bottom style. The clamp keeps the handle
    // on the track for values outside 0..1.
    float p = bottomStyle() ? 1.0f - value_ : value_;
    p = std::min(1.0f, std::max(0.0f, p));
    return double((1.0f - p) * float(range_));
}

void VertSlider::draw(kit::DrawContext* context)
{
    if (context) {
        const double left = size_.left;
        const double top = size_.top;
        const double viewHeight = size_.height();
        const double handleWidth = widthOf(handle_);
        const double handleHeight = heightOf(handle_);
        const double travel = range_;
        const bool caps = topCap_ && bottomCap_;

        const double trackLeft = std::floor(handleWidth / 2 - widthOf(track_) / 2);
        double trackTop = 0;
        if (!wideTrack_) {
            // The track starts level with the handle's centre at its highest position, or below
            // the top cap if that reaches further. A handle of 30 in a view of 130 without caps
            // gives a track from 15 to 115.
            trackTop = std::floor(handleHeight / 2);
            if (caps && heightOf(topCap_) > trackTop)
                trackTop = heightOf(topCap_);
        }
        const double trackBottom =
            wideTrack_ ? viewHeight + trackTop - std::floor(handleHeight / 2) : viewHeight - handleHeight + trackTop;
        // A centred track shows the middle of its bitmap: for a bitmap 300 high and a track of
        // 100, reading starts at 100.
        const double sourceY = trackCentred_ ? std::floor((heightOf(track_) - (viewHeight - handleHeight)) / 2) : 0.0;
        if (caps) {
            drawAt(context, topCap_, left + std::floor(handleWidth / 2 - widthOf(topCap_) / 2),
                   top + trackTop - heightOf(topCap_), widthOf(topCap_), heightOf(topCap_));
            drawAt(context, bottomCap_, left + std::floor(handleWidth / 2 - widthOf(bottomCap_) / 2),
                   top + trackBottom, widthOf(bottomCap_), heightOf(bottomCap_));
        }
        drawAt(context, track_, left + trackLeft, top + trackTop, widthOf(track_), trackBottom - trackTop,
               kit::Point(0, sourceY));

        const double handleY = handleTop();
        if (overlay_) {
            const double overlayLeft = std::floor(handleWidth / 2 - widthOf(overlay_) / 2);
            const double centre = handleY + handleHeight / 2;
            double from;
            double to;
            double source = 0;
            // A centred overlay fills from the middle of the travel to the handle's centre, in
            // either direction. With a handle of 30 and travel of 100 the middle is 65; a handle
            // top of 20 puts its centre at 35, so 35 to 65 is filled. At half value the fill is
            // empty.
            if (trackCentred_) {
                const double middle = std::floor(handleHeight / 2 + travel / 2);
                from = std::min(centre, middle);
                to = std::max(centre, middle);
            } else if (bottomStyle()) {
                from = handleHeight / 2;
                to = centre;
            } else {
                from = centre;
                to = wideTrack_ ? viewHeight : std::floor(handleHeight / 2) + travel;
                // Lines the overlay's lower end up with the end of the track, so the picture stays
                // still while the handle uncovers it. A fill of 25 from an overlay 100 high is
                // read from 75.
                source = heightOf(overlay_) - (to - from);
            }
            drawAt(context, overlay_, left + overlayLeft, top + from, widthOf(overlay_), to - from,
                   kit::Point(0, source));
        }

        kit::Bitmap* shown = handle_;
        // The handle is swapped, never overlaid: its own highlight bitmap first, then the partner
        // of handle 2064, then the current skin's highlight handle, even for a custom handle.
        if (highlight != 0) {
            if (highlightHandle_)
                shown = highlightHandle_;
            else if (handle_ && handle_->getResourceId() == 2064)
                shown = BitmapCache::getBitmap(8409);
            else
                shown = BitmapCache::getBitmap(vertSliderHighlightHandleId);
        }
        // The one-unit shift to the right depends on the current skin, not on which handle this
        // fader has.
        const double handleX = defaultVertSliderHandleId == kLoadVertHandleId ? 1.0 : 0.0;
        drawAt(context, shown, left + handleX, top + handleY, widthOf(shown), heightOf(shown));
    }
    setDirty(false);
}

std::int32_t VertSlider::onMouseDown(kit::Point& where, std::int32_t buttons)
{
    if (optionKeyHint(buttons))
        return kit::kMouseHandledNoMore;
    // Cleared before the listener is called, so a listener that reads it does not see the state
    // left by the last release.
    released_ = 0;
    SliderSnapRecord* record = engageSnapPoints();
    hint(this, true);
    if (listener_)
        listener_->valueChanged(nullptr, this);
    return pressKitControl(where, buttons, record, true);
}

bool VertSlider::onWheel(const kit::Point& where, float distance, std::int32_t buttons)
{
    return CurvedControl::onWheel(where, bottomStyle() ? -distance : distance, buttons);
}

// ---- ValueFollowerKnob -------------------------------------------------------------

ValueFollowerKnob::ValueFollowerKnob(double x, double y, const float* watchedValue, kit::Bitmap* knobBitmap,
                                     kit::Bitmap* firstBitmap)
    : BitmapKnob(x, y, nullptr, -1, firstBitmap, knobBitmap ? knobBitmap : valueFollowerDefaultFilm, nullptr, 0, 0),
      watchedValue_(watchedValue),
      lastShownValue_(std::nanf(""))
{
    // The knob is its own listener, one that does nothing.
    setListener(this);
    // Both listeners are set in the body because BitmapKnob is constructed before the
    // GOControlListener base, which does not exist yet when the knob's arguments are passed.
    setHintListener(this);
}

void ValueFollowerKnob::refresh()
{
    if (!watchedValue_)
        return;
    const float v = *watchedValue_;
    // The stored value starts as NaN, which differs from every number, so the first refresh sets
    // the knob even when the watched value is 0. The watched float must outlive the knob, as it is
    // read through the pointer on each refresh.
    if (v != lastShownValue_) {
        lastShownValue_ = v;
        setValue(v);
    }
}

// Replaces the knob's press handling entirely, so a click neither engages snap points nor changes
// the value shown.
std::int32_t ValueFollowerKnob::onMouseDown(kit::Point&, std::int32_t)
{
    return kit::kMouseNotHandled;
}

std::int32_t ValueFollowerKnob::onMouseMoved(kit::Point&, std::int32_t)
{
    return kit::kMouseNotHandled;
}

std::int32_t ValueFollowerKnob::onMouseUp(kit::Point&, std::int32_t)
{
    return kit::kMouseNotHandled;
}
