/*
 * Stacks labels into a progress bar and brings new figures into them in two steps. The setters
 * store a percentage or text under the mutex, and applyPending carries it into the labels; the
 * constructing thread does both at once, while a store from another thread waits for the editor
 * thread's applyPending. The bound variant polls an atomic fraction and an optional status text
 * and uses the same setters. Teardown goes through removeFromPane, which deletes the object, so
 * nothing may use the display afterwards.
 */
#include "ProgressDisplays.h"

#include "ArtStyle.h"
#include "DrawContext.h"
#include "FontsByName.h"
#include "GOPane.h"
#include "SimpleString.h"
#include "TextLabel.h"
#include "ToolkitResources.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

TextLabel* makeLabel(double x, double y, double width, double height)
{
    auto* label = new TextLabel(x, y, width, height, nullptr, 0.0f, -1, 1);
    label->setFrameColor(kit::kNoColor);
    label->setMouseEnabled(false);
    return label;
}

} // namespace

ProgressDisplay::ProgressDisplay(double x, double y, const char* title, double width, double height, bool showText)
    : showText_(showText), editorThread_(std::this_thread::get_id())
{
    if (title && title[0]) {
        title_ = makeLabel(x, y + height + 10, width, height);
        title_->setBackColor(kit::kBlack);
        title_->setFontColor(themeColors[0]);
        title_->setText(title);
    }
    track_ = makeLabel(x, y, width, height);
    track_->setBackColor(kit::art::kProgressTrack);
    bar_ = makeLabel(x, y, width, height);
    bar_->setBackColor(themeColors[0]);
    text_ = makeLabel(x, y - 1, width, height);
    if (height < 20)
        text_->setFont(getFontByName("ArialMT", sizeClassForPointSize(10)));
    text_->setBackColor(kit::kNoColor);
    text_->setTransparency(true);
    text_->setFontColor(kit::kBlack);
    // All labels must exist by now: this runs on the constructing thread, so the zero is applied
    // at once and shrinks the bar to no width.
    ProgressDisplay::setPercent(0);
}

ProgressDisplay::~ProgressDisplay() = default;

void ProgressDisplay::addToPane(GOPane* pane)
{
    if (!pane)
        return;
    if (title_)
        pane->addControl(title_);
    pane->addControl(track_);
    pane->addControl(bar_);
    pane->addControl(text_);
}

void ProgressDisplay::removeFromPane(GOPane* pane)
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (pane) {
            if (title_)
                pane->removeOwnedView(title_, true);
            pane->removeOwnedView(track_, false);
            pane->removeOwnedView(bar_, false);
            pane->removeOwnedView(text_, false);
        }
        // The labels were made with one reference, which the pane held.
        for (TextLabel* label : {title_, track_, bar_, text_})
            if (label)
                label->forget();
        title_ = track_ = bar_ = text_ = nullptr;
    }
    // The lock's scope has to end first, since the mutex is a member and must not be destroyed
    // while held. The display must have been created with new.
    delete this;
}

void ProgressDisplay::setPercent(std::int32_t p)
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // A negative figure leaves the bar empty rather than full.
        pendingPercent_ = p < 0 ? 0 : (p > 100 ? 100 : p);
        pendingBar_ = true;
        if (showText_) {
            // The text takes p before clamping, so 130 fills the bar but reads "130%".
            std::snprintf(pendingText_, sizeof pendingText_, "%d%%", p);
            pendingTextSet_ = true;
        }
    }
    // The lock is already released here, because applyPending takes the same mutex and it is not
    // recursive.
    if (std::this_thread::get_id() == editorThread_)
        applyPending();
}

void ProgressDisplay::setStatusText(const char* text)
{
    if (!showText_)
        return;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Null becomes an empty text, and anything past 127 bytes is cut off to fit the buffer.
        std::snprintf(pendingText_, sizeof pendingText_, "%s", text ? text : "");
        pendingTextSet_ = true;
    }
    if (std::this_thread::get_id() == editorThread_)
        applyPending();
}

bool ProgressDisplay::applyPending()
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (!track_ || (!pendingBar_ && !pendingTextSet_))
        return false;
    if (pendingBar_) {
        percent_ = pendingPercent_;
        const kit::Rect& trackRect = track_->getViewSize();
        kit::Rect barRect = bar_->getViewSize();
        const std::int32_t trackWidth = std::int32_t(trackRect.right - trackRect.left);
        // Measured against the track, since the bar's own width is the previous result.
        // Multiplying before dividing keeps the precision: 37 percent of a 150 wide track is 5550
        // / 100, so 55.
        barRect.right = barRect.left + percent_ * trackWidth / 100;
        bar_->setViewSize(barRect, true);
        pendingBar_ = false;
    }
    if (pendingTextSet_) {
        text_->setText(pendingText_);
        pendingTextSet_ = false;
    }
    bar_->setDirty(true);
    text_->setDirty(true);
    track_->setDirty(true);
    return true;
}

void ProgressDisplay::setFraction(float fraction)
{
    // Adding a half before floor rounds to the nearest percent: 0.376 becomes 38.1 and then 38.
    setPercent(std::int32_t(std::floor(double(fraction) * 100.0 + 0.5)));
}

void ProgressDisplay::setColors(const kit::Color& barColor, const kit::Color& trackColor)
{
    bar_->setBackColor(barColor);
    track_->setBackColor(trackColor);
    bar_->setFrameColor(kit::kNoColor);
}

void ProgressDisplay::setVisible(bool visible)
{
    GOPane::setViewVisible(text_, visible);
    GOPane::setViewVisible(bar_, visible);
    GOPane::setViewVisible(track_, visible);
}

std::int32_t ProgressDisplay::getTag() const
{
    return bar_->getTag();
}

BoundProgressDisplay::BoundProgressDisplay(const std::atomic<float>* progress, double x, double y, const char* title,
                                           double width, double height, bool showText,
                                           const SimpleString* statusText)
    : ProgressDisplay(x, y, title, width, height, showText), statusText_(statusText), progress_(progress)
{
}

void BoundProgressDisplay::setPercent(std::int32_t p)
{
    // The base call stores the percentage text first, so the status text written after it is the
    // one that stays.
    ProgressDisplay::setPercent(p);
    if (statusText_)
        setStatusText(statusText_->text());
}

void BoundProgressDisplay::poll()
{
    const float f = progress_ ? progress_->load(std::memory_order_acquire) : 0.0f;
    // The first poll goes through even at progress 0, which equals the initial lastShown_. Later,
    // an unchanged fraction still needs the status compared with the label, as the text can change
    // on its own.
    if (shownOnce_ && f == lastShown_) {
        if (!statusText_)
            return;
        SimpleString shown;
        text_->getText(shown);
        if (std::strcmp(shown.text(), statusText_->text()) == 0)
            return;
    }
    shownOnce_ = true;
    lastShown_ = f;
    setPercent(std::int32_t(std::floor(f * 100.0f + 0.5f)));
}
