/*
 * Ties together a pane with two pages: the settings pane, which has sub-pages of its own and
 * carries the mixer, and a page that holds only the item information. A move of the view switch
 * arrives in valueChanged and goes on to showPageForSwitch, which picks the page and sets the two
 * information buttons. setItem fills the information text, looks the item up in the index and then
 * hands it to the mixer's picture view. Opening and closing pass through notifyShown to the
 * settings pane.
 */
#include "PatchInfoPane.h"

#include "BitmapButtons.h"
#include "BitmapCache.h"
#include "Index.h"
#include "InfoPane.h"
#include "LayerSoundSourcePane.h"
#include "LibraryItemRef.h"
#include "PatchImageView.h"
#include "StyledLabels.h"
#include "PagePanes.h"
#include "StripSwitches.h"

PatchInfoPane::PatchInfoPane(int x, int y, int layer, std::int32_t firstParameter, GOControlListener* listener,
                             RhEngine* engine, const char* text, Index* index)
    : GOPane(listener, -1)
{
    // The information part's text argument belongs to the part not built yet.
    (void)text;
    pages_ = new PageSwitchPane(nullptr, -1, 0);
    viewSwitch_ = new StripSwitch(x + 662, y + 20, kViews, BitmapCache::getBitmap(kViewSwitchId), this, -1, nullptr,
                                  0, false);
    addControl(viewSwitch_);
    addSubPane(pages_);

    settings_ = new LayerSoundSourcePane(x + 41, y + 53, index, layer, firstParameter, this, engine);
    pages_->addPage(settings_, nullptr);
    mixer_ = new ChannelMixerPane(x, y, layer, firstParameter, this, engine);
    settings_->addSubPane(mixer_);
    empty_ = new GOPane(this, -1);
    // The information view becomes a view of the empty page, so that page deletes it; the
    // destructor only clears info_ after the page's deleteOwnedViews.
    info_ = new InfoPane(x, y, this, engine, nullptr, nullptr, showEmptyImage_);
    info_->showContent(true, nullptr);
    empty_->addView(static_cast<GOPane*>(info_));
    pages_->addPage(empty_, nullptr);
    // Comes last because showPageForSwitch uses pages_ and settings_ without a null check.
    showView(0);
}

PatchInfoPane::~PatchInfoPane()
{
    // Each child once: the mixer (a child of the settings pane), the settings
    // pane (with its own pages and views), the empty page, the switch, then the
    // page switcher.
    if (mixer_) {
        // The parent lets go of the mixer before the mixer is given up; otherwise the settings
        // pane would still hold it when its own turn comes.
        if (settings_)
            settings_->removeSubPane(mixer_, true);
        mixer_->forget();
        mixer_ = nullptr;
    }
    if (settings_) {
        pages_->removeSubPane(settings_, true);
        settings_->forget();
        settings_ = nullptr;
    }
    if (empty_) {
        pages_->removeSubPane(empty_, true);
        empty_->deleteOwnedViews();
        info_ = nullptr;
        empty_->forget();
        empty_ = nullptr;
    }
    if (viewSwitch_) {
        removeOwnedView(viewSwitch_, false);
        viewSwitch_->forget();
        viewSwitch_ = nullptr;
    }
    if (pages_) {
        removeSubPane(pages_, true);
        pages_->forget();
        pages_ = nullptr;
    }
    deleteOwnedViews();
}

void PatchInfoPane::showView(int position)
{
    if (position < 0 || position >= kViews)
        return;
    showPageForSwitch(position);
}

void PatchInfoPane::showPageForSwitch(int position)
{
    if (position >= kViews)
        return;
    if (position >= 0) {
        // After a click the switch already stands at the position, so the index is set only when
        // the call came from elsewhere, such as showView.
        if (viewSwitch_ && viewSwitch_->getIndex() != position)
            viewSwitch_->setIndex(position);
        if (position == 2) {
            pages_->showPage(1, false);
            // Its close label may have hidden the information.
            if (info_ && !info_->isContentShown())
                info_->showContent(true, nullptr);
        } else {
            pages_->showPage(0, false);
            settings_->showPage(position);
        }
    }
    // A negative position takes the switch's own index: -1 with the switch at 2 counts as
    // information, -1 with the switch at 1 does not.
    const bool information = (position >= 0 ? position : (viewSwitch_ ? viewSwitch_->getIndex() : 0)) == 2;
    if (info_ && info_->webButton())
        info_->webButton()->setVisible(information);
    if (info_ && info_->documentationButton())
        info_->documentationButton()->setVisible(information);
}

void PatchInfoPane::setItem(std::int32_t code, LibraryItemRef* item, Index* index)
{
    if (code == kShowItemCode && info_)
        info_->composeInfoText(item, index);
    showPageForSwitch(-1);
    if (code != kShowItemCode || !info_)
        return;
    LibraryItemRef& shown = info_->shownItem();
    // Without an index or an item the shown item is not replaced here, and the picture below
    // follows the name it already holds. The lookup is given the copy, not the caller's item.
    if (index && item) {
        shown.copyFrom(item);
        index->lookupItem(shown, 1, nullptr);
    }
    PatchImageView* picture = mixer_ ? mixer_->pictureView() : nullptr;
    if (!picture)
        return;
    if (!shown.name.isEmpty()) {
        // A picture not found leaves the view empty, not with the last item's.
        picture->clearPicture();
        picture->loadImageForEntry(&shown, index, 1, 1);
    } else if (showEmptyImage_) {
        picture->showEmptyImage();
    } else {
        picture->clearPicture();
    }
    picture->setDirty();
}

void PatchInfoPane::show(bool open)
{
    notifyShown(open ? 1 : 0);
}

void PatchInfoPane::notifyOpened(std::int32_t code)
{
    if (code == 1)
        notifyShown(1);
}

int PatchInfoPane::shownView() const
{
    // Page 1 is the information page, the second one added. On page 0 the settings pane's own page
    // is the answer, so the result uses the switch's numbers.
    if (!pages_ || pages_->getCurrentPage() == 1)
        return 2;
    return settings_ ? settings_->shownPage() : 0;
}

void PatchInfoPane::notifyShown(int flag)
{
    if (settings_)
        settings_->notifyShown(flag);
}

void PatchInfoPane::fillReleaseMenu() { notifyShown(1); }

void PatchInfoPane::showSoundSourcePicture(const char* path)
{
    if (mixer_)
        mixer_->showPicture(path);
}

void PatchInfoPane::valueChanged(kit::DrawContext* context, kit::Control* control)
{
    if (control && control == viewSwitch_) {
        showPageForSwitch(viewSwitch_->getIndex());
        return;
    }
    // The close label reports the closing and then still goes on to the base, unlike the view
    // switch, which is finished above.
    if (info_ && control && control == static_cast<kit::Control*>(info_->closeLabel()))
        notifyShown(0);
    GOPane::valueChanged(context, control);
}
