/*
 * Builds the browser's thinning panel around a SampleThinningPane that writes into the browser's
 * own rule. The constructor places the sub-pane, the close button and, when asked for, the sticky
 * switch and memory read-out. Both ways of closing go through showPage(0), which hands trained
 * notes to the rule before the page changes. The read-out and setMemory share memoryText_: one
 * writes it, the other draws from it. The browser reaches the panel through a maker function
 * installed once.
 */
#include "SampleMemoryView.h"

#include "BitmapButtons.h"
#include "PopupMenu.h"
#include "NestedPopupMenu.h"
#include "BitmapCache.h"
#include "Bitmap.h"
#include "NoteNames.h"
#include "PaneController.h"
#include "ProgressDisplays.h"
#include "StyledLabels.h"

#include <string>

// Megabytes come from integer division, so fractions are dropped: 1,572,864 bytes shows as 1. An
// available figure of 0 leaves the bracket out, while a non-zero one below a megabyte shows
// "(avail. 0)".
void formatSampleMemoryText(SimpleString& text, std::uint64_t used, std::uint64_t available)
{
    const std::uint64_t megabyte = 1024ull * 1024ull;
    // formatThousands rotates its buffers: take each figure before the next.
    const std::string usedText = formatThousands(used / megabyte);
    std::string out = "Memory used " + usedText + " mb";
    if (available != 0)
        out += std::string(" (avail. ") + formatThousands(available / megabyte) + ")";
    text.assign(out.c_str());
}

SampleMemoryView::SampleMemoryView(std::int32_t x, std::int32_t y, GOControlListener* owner,
                                   ThinningTrainingSource* training, std::int32_t tag, std::int32_t extraTag,
                                   ThinRule* rule, std::int32_t stickyTag, const std::atomic<float>* progress)
    : TwoPageImagePane(BitmapCache::getBitmap(kBackground), owner, x, y,
                       std::int32_t(BitmapCache::getBitmap(kBackground)->getWidth()),
                       std::int32_t(BitmapCache::getBitmap(kBackground)->getHeight()), 0, tag)
{
    // The release offsets stay 0 because the pane is built without a release button.
    ThinningLayout layout;
    layout.velocityX = 190, layout.velocityY = 118;
    layout.roundRobinX = 190, layout.roundRobinY = 78;
    layout.legatoX = 190, layout.legatoY = 158;
    layout.keyX = 528, layout.keyY = 78;
    layout.trainX = 630, layout.trainY = 78;
    layout.extraX = 522, layout.extraY = 110;
    thinning_ = new SampleThinningPane(x + 144, y - 8, this, false, training, tag, extraTag, rule, false, nullptr,
                                       layout, nullptr);
    // Without a background the pane would keep a 100-pixel square, and the menus
    // placed beyond it would take no clicks: it spans every control it places.
    const kit::Rect thinningArea(x + 144, y - 8, x + 144 + kThinningWidth, y - 8 + kThinningHeight);
    thinning_->setViewSize(thinningArea, false);
    thinning_->setMouseableArea(thinningArea);
    addSubPane(thinning_);
    close_ = new WhiteTextLabel(x + 675, y + 14, this, 30, 30);
    addControl(close_);
    if (stickyTag >= 0) {
        sticky_ = new ToggleButton(x + 670, y + 149, this, stickyTag, BitmapCache::getBitmap(kStickyBitmap));
        addControl(sticky_);
    }
    if (progress) {
        // The display keeps a pointer to memoryText_, so the text must outlive it; the destructor
        // deletes the display in its body, before members are destroyed.
        progress_ = new BoundProgressDisplay(progress, x + 461, y + 46, "", 250, 16, true, &memoryText_);
        progress_->addToPane(this);
    }
}

SampleMemoryView::~SampleMemoryView()
{
    if (thinning_) {
        removeSubPane(thinning_, true);
        thinning_->forget();
        thinning_ = nullptr;
    }
    // Its labels are the content page's views, which the base deletes.
    delete progress_;
    progress_ = nullptr;
}

void SampleMemoryView::valueChanged(kit::DrawContext* context, kit::Control* control)
{
    if (control && control == close_)
        showPage(0, false);
    GOPane::valueChanged(context, control);
}

void SampleMemoryView::setParameter(std::int32_t tag, float value)
{
    // The tag must not be negative: -1 is used here for "no parameter", and must not move the
    // read-out.
    if (progress_ && tag >= 0 && tag == progress_->getTag()) {
        progress_->setFraction(value);
        return;
    }
    GOPane::setParameter(tag, value);
}

void SampleMemoryView::showPage(std::int32_t page, bool force)
{
    // Trained notes are applied while the panel is still on its open page, so the rule is up to
    // date before anything reacts to the closing.
    if (page == 0 && thinning_)
        thinning_->applyTrainedNotes(true);
    TwoPageImagePane::showPage(page, force);
}

void SampleMemoryView::setMemory(std::uint64_t used, std::uint64_t available)
{
    // The text is rewritten before the poll, since the display reads it through its pointer.
    formatSampleMemoryText(memoryText_, used, available);
    if (progress_)
        progress_->poll();
}

// Returns -1 without a switch, which a caller can tell apart from 0 for a switch that is off.
float SampleMemoryView::stickyValue() const { return sticky_ ? sticky_->getValue() : -1.0f; }

bool SampleMemoryView::isThinningEditorControl(kit::Control* control) const
{
    if (!control || !thinning_)
        return false;
    // Only controls that edit the rule or its extra setting count; the train, close and sticky
    // buttons do not. Entries may be null, as the release button is here, hence the check in the
    // loop.
    const kit::Control* editorControls[] = {static_cast<kit::Control*>(thinning_->velocityMenu()),
                                            static_cast<kit::Control*>(thinning_->keyMenu()),
                                            static_cast<kit::Control*>(thinning_->roundRobinMenu()),
                                            static_cast<kit::Control*>(thinning_->legatoMenu()),
                                            static_cast<kit::Control*>(thinning_->releaseButton()),
                                            static_cast<kit::Control*>(thinning_->extraButton())};
    for (const kit::Control* c : editorControls)
        if (c && c == control)
            return true;
    return false;
}

namespace {

// The two -1 values are the pane's tag and the extra button's tag, so no extra button is built.
BrowserThinningPanel* makeBrowserMemoryView(const BrowserThinningPanelRequest& request)
{
    // The browser's panel edits the browser's own rule.
    return new SampleMemoryView(std::int32_t(request.x), std::int32_t(request.y), request.owner, request.training, -1, -1,
                                request.rule, request.stickyTag, request.progress);
}

} // namespace

void installBrowserThinningPanel() { setBrowserThinningPanelMaker(makeBrowserMemoryView); }
