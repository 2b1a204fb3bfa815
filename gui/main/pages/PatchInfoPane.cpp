#include "PatchInfoPane.h"

#include "BitmapCache.h"
#include "LayerSoundSourcePane.h"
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
    pages_->addPage(empty_, nullptr);
    showView(0);
}

PatchInfoPane::~PatchInfoPane()
{
    // Each child once: the mixer (a child of the settings pane), the settings
    // pane (with its own pages and views), the empty page, the switch, then the
    // page switcher.
    if (mixer_) {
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
    if (viewSwitch_ && viewSwitch_->getIndex() != position)
        viewSwitch_->setIndex(position);
    if (position == 2) {
        pages_->showPage(1, false);
        return;
    }
    pages_->showPage(0, false);
    settings_->showPage(position);
}

int PatchInfoPane::shownView() const
{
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
        showView(viewSwitch_->getIndex());
        return;
    }
    GOPane::valueChanged(context, control);
}
