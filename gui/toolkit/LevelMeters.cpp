/*
 * Draws level meters as the left part of a bar bitmap, with a fall spread over several draws.
 * setLevel or setLevels stores the new level and marks the view dirty; draw then moves the shown
 * level towards it, draws the bar to that length and clears the mark. Since the mark is cleared
 * even halfway through a fall, the owner has to keep sending the level, also an unchanged one,
 * until the bar has come down. The background view at the end only clears its own mark.
 */
#include "LevelMeters.h"

#include "BitmapCache.h"
#include "Bitmap.h"
#include "ControlEvents.h"
#include "DrawContext.h"

#include <cmath>

namespace {

// The dead band around the shown level inside which a new level is not worth a redraw.
constexpr float kLevelDeadBand = 0.001f;

bool within(float a, float b) { return std::fabs(a - b) <= kLevelDeadBand; }

// One draw's step of the shown level: a fifth of the way down, or straight up.
float smoothed(float level, float shown)
{
    // With level 0 and a bar at 1.0 the draws show 0.8, 0.64, 0.512 and so on: the step shrinks
    // with the distance, and a fall takes as long as its draws are apart.
    return level < shown ? 0.2f * level + 0.8f * shown : level;
}

// Draws the left part of the bar bitmap from `left` to `end` (cut to a whole unit by
// the caller) between top and bottom.
void drawBar(kit::DrawContext* context, kit::Bitmap* bar, double left, double end, double top, double bottom)
{
    // An end equal to left is an empty bar.
    if (!context || !bar || end == left)
        return;
    bar->draw(*context, kit::Rect(left, top, end, bottom), kit::Point(0, 0));
}

} // namespace

std::int32_t meterBitmapId(std::int32_t meterType)
{
    switch (meterType) {
    case 1: return 6073;
    case 2: return 6173;
    case 3: return 70076;
    case 4: return 70075;
    case 5: return 70074;
    default: return 2053;
    }
}

// ---- LevelMeter --------------------------------------------------------------

LevelMeter::LevelMeter(double x, double y, std::int32_t tag, std::int32_t meterType)
    : TextLabel(x, y, 1, 1, nullptr, 0, tag, 1),
      meterType_(meterType),
      barBitmap_(BitmapCache::getBitmap(meterBitmapId(meterType)))
{
    // Only the size grows to the bitmap: the mouse area stays the label's first square.
    setViewSize(kit::Rect(x, y, x + barBitmap_->getWidth(), y + barBitmap_->getHeight()), true);
}

void LevelMeter::setLevel(float level)
{
    const float shown = shownLevel_;
    // The test against the shown level keeps a fall going: when 0 is sent again while the bar
    // shows 0.5, the first test passes but the second fails, so another draw is asked for.
    if (within(level, value_) && within(level, shown) && !(level == 0.0f && shown != 0.0f))
        return;
    value_ = level;
    setDirty(true);
}

void LevelMeter::draw(kit::DrawContext* context)
{
    shownLevel_ = smoothed(value_, shownLevel_);
    const kit::Rect& r = getViewSize();
    double barEnd = r.left + (r.right - r.left) * double(shownLevel_);
    const double limit = std::trunc(r.right);
    if (barEnd > limit)
        barEnd = limit;
    // A negative level becomes an empty bar here, which drawBar skips because end equals left.
    if (barEnd < r.left)
        barEnd = r.left;
    drawBar(context, barBitmap_, r.left, barEnd, r.top, r.bottom);
    setDirty(false);
}

// ---- StereoLevelMeter --------------------------------------------------------

StereoLevelMeter::StereoLevelMeter(double x, double y, std::int32_t tag, std::int32_t meterType,
                                   kit::Bitmap* barBitmap, kit::Bitmap* background, std::int32_t barX,
                                   std::int32_t barY, std::int32_t barGap)
    : TextLabel(x, y, 99, 3, nullptr, 0, tag, 1),
      meterType_(meterType),
      barBitmap_(barBitmap ? barBitmap : BitmapCache::getBitmap(meterBitmapId(meterType))),
      barX_(barX),
      barY_(barY),
      barGap_(barGap),
      barHeight_(std::int32_t(barBitmap_->getHeight())),
      barWidth_(std::int32_t(barBitmap_->getWidth()))
{
    if (background) {
        setBackground(background);
        setViewSize(kit::Rect(x, y, x + background->getWidth(), y + background->getHeight()), true);
    } else {
        // For barX 4, barY 3, barGap 2 and a bar of 100 x 5 the view is 104 x 15, which is also
        // where the lower bar of barRect ends: 3 + 5 + 2 + 5.
        setViewSize(kit::Rect(x, y, x + barX + barWidth_, y + barY + barGap + 2 * barHeight_), true);
    }
}

// The sides are judged apart, but one changed side redraws both. value_ follows the left level
// only.
void StereoLevelMeter::setLevels(float left, float right)
{
    if (!(within(left, levelLeft_) && within(left, shownLeft_))) {
        value_ = left;
        levelLeft_ = left;
        setDirty(true);
    }
    if (!(within(right, levelRight_) && within(right, shownRight_))) {
        levelRight_ = right;
        setDirty(true);
    }
}

kit::Rect StereoLevelMeter::barRect(int which) const
{
    const kit::Rect& r = getViewSize();
    const double top = r.top + barY_ + (which == 0 ? 0 : barHeight_ + barGap_);
    return kit::Rect::ofSize(r.left + barX_, top, barWidth_, barHeight_);
}

void StereoLevelMeter::draw(kit::DrawContext* context)
{
    if (context && background_) {
        if (getTransparency())
            background_->drawTransparent(*context, size_, backOffset_);
        else
            background_->draw(*context, size_, backOffset_);
    }
    // Moved on even without a context, so each call counts as one step of the fall.
    shownLeft_ = smoothed(levelLeft_, shownLeft_);
    shownRight_ = smoothed(levelRight_, shownRight_);
    const float shown[2] = {shownLeft_, shownRight_};
    for (int which = 0; which < 2; ++which) {
        const kit::Rect bar = barRect(which);
        double end = bar.left + bar.width() * double(shown[which]);
        if (end > bar.right)
            end = bar.right;
        if (end < bar.left)
            end = bar.left;
        // The end is cut to a whole unit: a bar starting at 10, 100 wide, at level 0.537 would end
        // at 63.7 and is drawn to 63.
        drawBar(context, barBitmap_, bar.left, std::trunc(end), bar.top, bar.bottom);
    }
    setDirty(false);
}

// The hook cannot turn the event down, as the answer does not depend on it.
std::int32_t StereoLevelMeter::onMouseDown(kit::Point& where, std::int32_t buttons)
{
    if (mouseHook_)
        mouseHook_->onMouseDown(where, buttons, this);
    return kit::kMouseHandled;
}

std::int32_t StereoLevelMeter::onMouseMoved(kit::Point& where, std::int32_t buttons)
{
    if (mouseHook_)
        mouseHook_->onMouseMoved(where, buttons, this);
    return kit::kMouseHandled;
}

std::int32_t StereoLevelMeter::onMouseUp(kit::Point& where, std::int32_t buttons)
{
    if (mouseHook_)
        mouseHook_->onMouseUp(where, buttons, this);
    return kit::kMouseHandled;
}

// ---- EditorBackgroundView ----------------------------------------------------

EditorBackgroundView::EditorBackgroundView(const kit::Rect& size, kit::Bitmap* bitmap, std::int32_t drawMode)
    : ImageControl(size, bitmap, drawMode, nullptr, -1)
{
}

// The mark is cleared all the same, or the view would stay marked for a redraw it never performs.
void EditorBackgroundView::draw(kit::DrawContext*)
{
    // The panes in front draw the background bitmap; this view only carries it.
    setDirty(false);
}
