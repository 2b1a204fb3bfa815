/*
 * Presents the mode, fade and ramps of a group of voices and shows which entries are active. The
 * mode value arriving in setParameter goes to showMode, which picks the picture and decides
 * whether the slider or the keyboard is visible; the stored mode_ also decides how showActivity
 * marks its arrays. idle polls the engine's modulation read-out and updates the range display on
 * the fade slider. Views are placed in the owner's coordinates, so x_ and y_ are kept for
 * positioning markers later.
 */
#include "QuadPane.h"

#include "Bitmap.h"
#include "BitmapButtons.h"
#include "EditorBitmaps.h"
#include "HorizSlider.h"
#include "KeyboardDisplay.h"
#include "RampEditPane.h"
#include "StripSwitches.h"
#include "StyledLabels.h"
#include "SynthEngine.h"
#include "ToolkitResources.h"
#include "ValueConversions.h"

#include <algorithm>

namespace {

// Mode 1 (key) shows picture 0, mode 2 (velocity) picture 2, every other mode the
// crossfade picture 1.
std::int32_t quadDisplayState(std::int32_t mode)
{
    return mode == 1 ? 0 : mode == 2 ? 2 : 1;
}

} // namespace

QuadPane::QuadPane(double x, double y, kit::Bitmap* background, GOControlListener* owner,
                   std::int32_t parameterBase, SynthEngine* engine)
    : GOPane(owner, parameterBase), engine_(engine), x_(x), y_(y)
{
    setBackground(background, std::int32_t(x), std::int32_t(y));
    // The pane keeps its owner's corner: its controls are placed in the owner's
    // coordinates. It reaches over its controls and its background.
    {
        const double w = std::max(background ? background->getWidth() : 0.0, kPaneWidth);
        const double h = std::max(background ? background->getHeight() : 0.0, kPaneHeight);
        // With x = 10 and a width of 800 the area ends at 810, so a control placed at x + 700
        // still lies inside it.
        const kit::Rect area(0, 0, x + w, y + h);
        setViewSize(area, false);
        setMouseableArea(area);
    }
    const std::int32_t base = parameterBase;

    notice_ = new WhiteTextLabel(x + 455, y + 19, this, 30, 30);
    addControl(notice_);
    onSwitch_ = new ToggleButton(x + 322, y + 23, this, base + kOnOffPlace, getBitmap(kOnOffBitmapId));
    addControl(onSwitch_);
    // Tag -1 and no mouse input: this strip only shows the mode, and its index is set from code.
    modeDisplay_ = new StripSwitch(x + 19, y + 113, 4, getBitmap(kModeBitmapId), this, -1, nullptr, 0, false);
    modeDisplay_->setMouseEnabled(false);
    addControl(modeDisplay_);
    fadeSlider_ = new HorizSlider(x + 7, y + 59, this, base + kFadePlace, 0, 0, 0, nullptr, kFadeHandleId,
                                  kFadeTrackId, 0, 0, 0, kFadeTravel);
    addControl(fadeSlider_);
    keyboard_ = new KeyboardDisplay(x + kKeyboardX, y + kKeyboardY, 0, 0, kEntries, 0, 0, 0, nullptr);
    keyboard_->setMouseEnabled(false);
    addView(keyboard_);
    activityFrame_ = new WhiteTextLabel(x + 6, y + 59, nullptr, 800, 49);
    activityFrame_->setMouseEnabled(false);
    addView(activityFrame_);
    // The markers start hidden at a provisional place; showActivity moves each one before making
    // it visible.
    for (TextLabel*& m : markers_) {
        m = new TextLabel(0, 0, 11, 40, nullptr, 0, -1, 1);
        m->setFrameColor(themeColors[1]);
        m->setBackColor(themeColors[1]);
        m->setMouseEnabled(false);
        m->setVisible(false);
        addView(m);
    }
    // Voice v sits v pitches below the first ramp, and its tags start v strides after the first
    // voice's: voice 2 begins at base + kVoiceFirstPlace + 2 * kVoiceStride.
    for (int v = 0; v < kVoiceCount; ++v) {
        const double rx = x + kRampX;
        const double ry = y + kRampY + kRampPitch * v;
        ramps_[v] = new RampEditPane(rx, ry, kRampWidth, kRampHeight, this, kRampWidth, kRampHeight, rx, ry, 1,
                                     RampEditPane::kRampPoints, 1, base + kVoiceFirstPlace + kVoiceStride * v, 2, 0,
                                     themeColors[1]);
        addSubPane(ramps_[v]);
    }
    // The crossfade look.
    modeDisplay_->setIndex(1);
    // This matches what showMode sets for any mode other than 1 and 2, so the pane is consistent
    // before a mode value arrives.
    setViewVisible(fadeSlider_, true);
    setViewVisible(keyboard_, false);
}

QuadPane::~QuadPane()
{
    // The ramps were added as sub-panes, so they are taken out one by one before the remaining
    // views are deleted. Each is removed first and released with forget() afterwards.
    for (RampEditPane*& ramp : ramps_) {
        removeSubPane(ramp, true);
        ramp->forget();
        ramp = nullptr;
    }
    deleteOwnedViews();
}

void QuadPane::showMode(std::int32_t mode)
{
    mode_ = mode;
    const std::int32_t state = quadDisplayState(mode);
    modeDisplay_->setIndex(state);
    // Of the states 0, 1 and 2 only 1 has its lowest bit set. Mode 1 therefore shows the keyboard,
    // mode 2 hides both views, and mode 3, for example, shows the slider.
    setViewVisible(fadeSlider_, (state & 1) != 0);
    setViewVisible(keyboard_, mode == 1);
    activityFrame_->setDirty(true);
}

// Puts the picture and the visibilities back to what mode_ calls for, without needing a new
// parameter value.
void QuadPane::refreshMode()
{
    showMode(mode_);
}

void QuadPane::setParameter(std::int32_t tag, float value)
{
    if (tag == paneId_ + kModePlace)
        showMode(parameterValueToIndex(value));
    GOPane::setParameter(tag, value);
}

// An array that is given must hold kEntries values; an entry above 0 counts as active. All markers
// are hidden first, so none is left over when fewer entries are active than before.
void QuadPane::showActivity(const std::int32_t* keys, const std::int32_t* velocities)
{
    for (TextLabel* m : markers_)
        setViewVisible(m, false);
    if (mode_ == 2 && velocities) {
        int used = 0;
        // Markers are used in order, not by entry: velocities 0, 5, 0, 3 put marker 0 on column 1
        // and marker 1 on column 3. Active entries beyond kMarkerCount are not shown.
        for (int i = 0; i < kEntries && used < kMarkerCount; ++i) {
            if (velocities[i] <= 0)
                continue;
            TextLabel* m = markers_[used++];
            const kit::Rect r = kit::Rect::ofSize(x_ + kKeyboardX + kKeyWidth * i, y_ + kKeyboardY, kKeyWidth,
                                                  KeyboardDisplay::kHeight);
            m->setViewSize(r, false);
            m->setMouseableArea(r);
            setViewVisible(m, true);
        }
    } else if (mode_ == 1 && keys) {
        // The marks of the previous call are cleared before new ones are set. With null keys this
        // branch is skipped and the old marks stay.
        keyboard_->clearMarks(1);
        int marked = 0;
        for (int j = 0; j < kEntries && marked < kMarkerCount; ++j)
            if (keys[j] > 0) {
                keyboard_->setMark(j, themeColors[1], true, 1);
                ++marked;
            }
    }
    activityFrame_->setDirty(true);
}

int QuadPane::shownMarkers() const
{
    int n = 0;
    for (const TextLabel* m : markers_)
        n += m->isVisible() ? 1 : 0;
    return n;
}

std::int32_t QuadPane::idle()
{
    if (!getFrame())
        return 0;
    // Stays 0 without an engine or with the switch off, which turns the range display off below.
    int isTarget = 0;
    float offset = kDisplayStart;
    if (engine_ && onSwitch_->getValue() > 0.01f) {
        int routed = 0;
        // The engine's read-out of the modulated position: no lock, nothing waits for
        // the audio thread.
        const float modulated = engine_->getModulationInfo(kFadePlace, isTarget, routed);
        // The distance from the set position to the modulated one: 0.7 against 0.5 gives about
        // 0.2, and 0.3 gives about -0.2. Unless both flags are set, offset stays at kDisplayStart
        // and the range has no length.
        if (isTarget && routed)
            offset = modulated - engine_->getParameter(kFadePlace);
    }
    const bool shown = isTarget != 0;
    // Drawn again only when the display changes.
    if (fadeSlider_->rangeDisplayOn() != shown || fadeSlider_->rangeStart() != std::min(kDisplayStart, offset) ||
        fadeSlider_->rangeEnd() != std::max(kDisplayStart, offset))
        fadeSlider_->setRangeDisplay(shown, kDisplayStart, offset, kDisplayMarker);
    return 0;
}

void QuadPane::setVoiceCaption(int voice, const char* text)
{
    // A voice for which ramp() returns null is ignored.
    if (RampEditPane* r = ramp(voice))
        r->setCaption(text);
}
