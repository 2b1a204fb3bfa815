#include "ProductMasterPane.h"
#include "EffectsPageMaker.h"

#include "Alerts.h"
#include "Bitmap.h"
#include "BitmapButtons.h"
#include "BitmapCache.h"
#include "DadudOzuduv.h"
#include "Frame.h"
#include "ImageControl.h"
#include "InformationPane.h"
#include "InputMapper.h"
#include "LabelledComposites.h"
#include "LevelMeters.h"
#include "LibraryItemRef.h"
#include "LivePane.h"
#include "LivePartListView.h"
#include "LiveStackPane.h"
#include "StackPane.h"
#include "MainPageSwitcher.h"
#include "MasterEngineBase.h"
#include "MixerPane.h"
#include "MultiBrowserPane.h"
#include "PatchBrowserPane.h"
#include "SaveItemPane.h"
#include "PartEditorInterface.h"
#include "MuteSoloButtons.h"
#include "PolyLineViews.h"
#include "PopupMenu.h"
#include "ProgressDisplays.h"
#include "ScrollingPanes.h"
#include "SenderControls.h"
#include "SettingsPageMaker.h"
#include "SimpleString.h"
#include "StyledLabels.h"
#include "TextLabel.h"

#include <cctype>
#include <cstdlib>
#include <sys/stat.h>

namespace {

bool equalsIgnoringCase(const std::string& a, const char* b)
{
    size_t i = 0;
    for (; i < a.size() && b[i]; ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return i == a.size() && !b[i];
}

bool folderExists(const std::string& path)
{
    struct stat info;
    return !path.empty() && ::stat(path.c_str(), &info) == 0;
}

} // namespace

ProductMasterPane::ProductMasterPane(int x, int y, GOControlListener* owner, std::int32_t paneId,
                                     DadudOzuduv* engine, kit::Bitmap* background, kit::Frame* frame)
    : MasterPane(owner, paneId, engine, nullptr, nullptr, 0, frame, 1, 1), x_(x), y_(y)
{
    // The pane covers the whole window, so that every click on it reaches its views.
    setBackground(background, 0, 0);
    if (!background || background->getWidth() <= 0)
        setViewSize(kit::Rect(0, 0, kWidth, kHeight));
    setMouseableArea(kit::Rect(0, 0, kWidth, kHeight));

    buildTopStrip(x, y);
    // Before the pages: showing page 0 builds part 1's pane, which shows its pair.
    buildPartMuteSolo();
    buildPages(x, y);
    buildWindowViews(x, y);
    buildPartPanes(x);
    // The views the idle cycle keeps current.
    setIdleProgressDisplay(progress_);
    setDiagnosticsLabel(diagnostics_);
}

void ProductMasterPane::deleteView(GOPane* holder, kit::View* view)
{
    if (!view)
        return;
    if (holder)
        holder->removeOwnedView(view, false);
    view->forget();
}

void ProductMasterPane::deletePane(GOPane* holder, GOPane* pane, bool ownedViews)
{
    if (!pane)
        return;
    if (holder)
        holder->removeSubPane(pane, true);
    // A switched pane frees its own strip; plain panes leave their views to the builder.
    if (ownedViews)
        pane->deleteOwnedViews();
    pane->forget();
}

// Every pane and view is deleted once, by this window, in this order: the pages'
// contents before the pages, the pages before the switcher, the top strip's controls
// before the strip. The learn listeners went with the master's listener list first.
ProductMasterPane::~ProductMasterPane()
{
    // A running update check may still call into this window.
    finishUpdateCheck();
    if (engine_ && learnListening_)
        engine_->removeListener(this);
    learnListening_ = false;
    removePartLearnListeners();

    // The part menu lives in the patch browser of the part last shown.
    if (partMenu_)
        if (auto* browser = dynamic_cast<PatchBrowserPane*>(partMenu_->getParentView()))
            browser->setExtraView(nullptr);
    deleteView(isChild(partMenu_) ? this : nullptr, partMenu_);
    partMenu_ = nullptr;
    deleteCommandMenus();
    secondHint_ = nullptr;
    deleteView(this, secondHintView_);
    secondHintView_ = nullptr;
    deleteView(this, readoutLabel_);
    readoutLabel_ = nullptr;

    for (int i = 0; i < kParts; ++i) {
        deleteView(this, lights_[i]);
        lights_[i] = nullptr;
        for (LevelMeter*& meter : meters_[i]) {
            // A part's pane shows them but leaves them to the window.
            if (meter && meter->getParentView())
                if (auto* holder = dynamic_cast<GOPane*>(meter->getParentView()))
                    holder->removeOwnedView(meter, false);
            deleteView(nullptr, meter);
            meter = nullptr;
        }
        deletePane(nullptr, pageSwitcher_->releasePage(i));
        pages_[i] = nullptr;
    }
    // The part panes gave their mute and solo buttons back as they went.
    deletePartMuteSolo();

    // Its labels are the settings page's views, deleted with the page.
    delete memoryDisplay_;
    memoryDisplay_ = nullptr;
    if (mixer_) {
        // The mixer deletes its own views (its mute and solo set first).
        multiSubPages_[kMixerSubPage]->removeSubPane(mixer_, true);
        mixer_->forget();
        mixer_ = nullptr;
    }
    if (liveStack_) {
        multiSubPages_[kLiveSubPage]->removeSubPane(liveStack_->livePane(), true);
        multiSubPages_[kStackSubPage]->removeSubPane(liveStack_->stackPane(), true);
        liveStack_->forget();
        liveStack_ = nullptr;
    }
    // The racks free their own pages and views.
    if (effectsPage_) {
        multiSubPages_[kEffectsSubPage]->removeSubPane(effectsPage_, true);
        effectsPage_->forget();
        effectsPage_ = nullptr;
    }
    for (int k = 0; k < 4; ++k) {
        deletePane(multiPage_, multiSubPages_[k]);
        multiSubPages_[k] = nullptr;
    }
    deleteView(bitmapPage_, bitmapLabel_);
    deleteView(bitmapPage_, bitmapButton_);
    bitmapLabel_ = nullptr;
    bitmapButton_ = nullptr;
    deletePane(nullptr, pageSwitcher_->releasePage(kMultiPage), false);
    multiPage_ = nullptr;
    deletePane(nullptr, pageSwitcher_->releasePage(kSettingsPage));
    diagnostics_ = nullptr;
    if (multiSavePane_) {
        // The save pane writes through the browser: it goes first.
        auto* pane = static_cast<GOPane*>(multiSavePane_);
        multiSavePane_ = nullptr;
        removeSubPane(pane, true);
        pane->forget();
    }
    if (multiBrowser_) {
        // A load still running ends before the browser goes.
        setMultiLevelPane(nullptr);
        multiLevelChildren_[1]->removeSubPane(multiBrowser_, true);
        static_cast<GOPane*>(multiBrowser_)->forget();
        multiBrowser_ = nullptr;
    }
    deletePane(nullptr, pageSwitcher_->releasePage(kMultiBrowserPage));
    browserClose_ = nullptr;
    deletePane(nullptr, pageSwitcher_->releasePage(kBitmapPage));
    bitmapPage_ = nullptr;
    // The information page deletes its own views; the window's two labels go first.
    for (kit::View* caption : informationCaptions_)
        deleteView(information_, caption);
    informationCaptions_.clear();
    deleteView(information_, informationBack_);
    deleteView(information_, informationNext_);
    informationBack_ = nullptr;
    informationNext_ = nullptr;
    deletePane(nullptr, pageSwitcher_->releasePage(kInformationPage), false);
    information_ = nullptr;
    for (GOPane*& page : pages_)
        page = nullptr;
    for (int k = 0; k < 2; ++k) {
        multiLevelHolder_->removeSubPane(multiLevelChildren_[k], true);
        deletePane(nullptr, multiLevelChildren_[k]);
        multiLevelChildren_[k] = nullptr;
    }
    deletePane(this, multiLevelHolder_);
    multiLevelHolder_ = nullptr;
    deletePane(this, pageSwitcher_, false);
    pageSwitcher_ = nullptr;

    if (progressDisplay_ == progressHolder_)
        progressDisplay_ = nullptr;
    delete progress_;
    progress_ = nullptr;
    deletePane(this, progressHolder_);
    progressHolder_ = nullptr;

    deleteView(topStrip_, liveModeImage_);
    deleteView(topStrip_, multiName_);
    deleteView(topStrip_, previousMulti_);
    deleteView(topStrip_, nextMulti_);
    deleteView(topStrip_, browseButton_);
    deleteView(topStrip_, masterVolume_);
    liveModeImage_ = nullptr;
    multiName_ = nullptr;
    previousMulti_ = nullptr;
    nextMulti_ = nullptr;
    browseButton_ = nullptr;
    masterVolume_ = nullptr;
    deleteView(this, logoArea_);
    logoArea_ = nullptr;
    // The strip's own pages go with it; its width toggle after it.
    removeSubPane(topStrip_, true);
    topStrip_->removeOwnedView(widthButton_, false);
    topStrip_->forget();
    topStrip_ = nullptr;
    if (widthToggle_ == widthButton_)
        widthToggle_ = nullptr;
    widthButton_->forget();
    widthButton_ = nullptr;

    saveMultiControl_->forget();
    saveMultiControl_ = nullptr;
}

void ProductMasterPane::buildPartMuteSolo()
{
    const std::int32_t base = MasterEngineBase::kBlockBase;
    partMuteSolo_ = new MuteSoloButtons(kParts, base + MixerPane::kMuteOffset, base + MixerPane::kSoloOffset, this,
                                        BitmapCache::getBitmap(MixerPane::kMuteBitmapId),
                                        BitmapCache::getBitmap(MixerPane::kSoloBitmapId));
    for (int i = 0; i < kParts; ++i) {
        // The engine's values until a part pane shows them (it takes the mixer's).
        for (kit::Control* button : {static_cast<kit::Control*>(partMuteSolo_->getMuteButton(i)),
                                     static_cast<kit::Control*>(partMuteSolo_->getSoloButton(i))})
            if (engine_ && button)
                button->setValue(engine_->getParameter(button->getTag()));
    }
    muteSolo_ = partMuteSolo_;
}

void ProductMasterPane::deletePartMuteSolo()
{
    if (!partMuteSolo_)
        return;
    if (muteSolo_ == partMuteSolo_)
        muteSolo_ = nullptr;
    for (int i = 0; i < kParts; ++i)
        for (kit::View* button : {static_cast<kit::View*>(partMuteSolo_->getMuteButton(i)),
                                  static_cast<kit::View*>(partMuteSolo_->getSoloButton(i))}) {
            if (auto* holder = dynamic_cast<GOPane*>(button->getParentView()))
                holder->removeOwnedView(button, false);
            button->forget();
        }
    delete partMuteSolo_;
    partMuteSolo_ = nullptr;
}

// ---------------------------------------------------------------------------
// Pages

void ProductMasterPane::showMainPage(int page)
{
    if (!pageSwitcher_ || page < 0 || page >= kPageCount)
        return;
    pageSwitcher_->showPage(page, false);
    shownPage_ = pageSwitcher_->getCurrentPage();
}

void ProductMasterPane::pageWillChange(std::int32_t index, PageSwitchPane* pane)
{
    // A part's pane is built before its page first shows.
    if (pane == pageSwitcher_)
        ensurePartPane(index);
}

void ProductMasterPane::pageChanged(std::int32_t index, PageSwitchPane* pane)
{
    if (pane != pageSwitcher_)
        return;
    shownPage_ = index;
    const bool multiLevel = index == kMultiPage || index == kSettingsPage || index == kMultiBrowserPage;
    // No part page lies below the multi-level pages: the browser's way back to a
    // part's browser has nowhere to go there.
    if (multiLevel && multiBrowser_)
        multiBrowser_->showPartSwitch(false);
    if (multiLevelHolder_)
        multiLevelHolder_->showPage(multiLevel ? 1 : 0, false);
    markPartBrowsersCovered(multiLevel);
    MasterPane::pageChanged(index);
    setDirty(true);
}

kit::View* ProductMasterPane::logoView() { return logoArea_; }

void ProductMasterPane::markPartMenu(int part)
{
    if (partMenu_)
        partMenu_->selectIndex(part, false);
}

void ProductMasterPane::showTopStripChild(int child)
{
    MasterPane::showTopStripChild(child);
    if (topStrip_ && topStrip_->getCurrentPage() != child)
        topStrip_->showPage(child, false);
}

void ProductMasterPane::showMultiLevelChild(int child)
{
    if (multiLevelHolder_ && multiLevelHolder_->getCurrentPage() != child)
        multiLevelHolder_->showPage(child, false);
    markPartBrowsersCovered(child == 1);
}

void ProductMasterPane::markPartBrowsersCovered(bool covered)
{
    // The multi column stands where the parts' own columns stand; the switch to it,
    // which it does not cover, goes with the part's column.
    for (int i = 0; i < kParts; ++i)
        if (PartEditorInterface* pane = getPartPane(i))
            if (auto* browser = dynamic_cast<PatchBrowserPane*>(pane->patchBrowser()))
                browser->setMultiColumnOver(covered);
}

void ProductMasterPane::refreshMultiLevelPane(bool notFullPage)
{
    if (!multiBrowser_)
        return;
    multiBrowser_->setLayout(notFullPage ? 1 : 0);
    if (browserClose_) {
        browserClose_->setVisible(!notFullPage);
        browserClose_->setDirty(true);
    }
    multiBrowser_->setDirty(true);
}

GOPane* ProductMasterPane::partPlaceholder(int part) const
{
    return part >= 0 && part < kParts && placeholder_[part] ? pages_[part] : nullptr;
}

GOPane* ProductMasterPane::partPane(int part) const
{
    return part >= 0 && part < kParts && !placeholder_[part] ? pages_[part] : nullptr;
}

bool ProductMasterPane::replacePartPlaceholder(int part, GOPane* pane)
{
    if (part < 0 || part >= kParts || !placeholder_[part] || !pane || !pageSwitcher_)
        return false;
    GOPane* old = pageSwitcher_->setPage(part, pane);
    pages_[part] = pane;
    placeholder_[part] = false;
    deletePane(nullptr, old);
    pageSwitcher_->rebuildParameterIndex(nullptr, nullptr, true, nullptr, nullptr);
    return true;
}

GOPane* ProductMasterPane::multiSubPage(int subPage) const
{
    return subPage >= 0 && subPage < 4 ? multiSubPages_[subPage] : nullptr;
}

ImageControl* ProductMasterPane::activityLight(int part) const
{
    return part >= 0 && part < kParts ? lights_[part] : nullptr;
}

LevelMeter* ProductMasterPane::partMeter(int part, int which) const
{
    return part >= 0 && part < kParts && which >= 0 && which < 2 ? meters_[part][which] : nullptr;
}

void ProductMasterPane::showRemembered(int leaving)
{
    int page = rememberedPage_;
    if (page == leaving)
        page = 0;
    showMainPage(page);
}

// ---------------------------------------------------------------------------
// The multi

MultiDescription ProductMasterPane::currentMultiDescription() const
{
    MultiDescription d;
    if (!engine_)
        return d;
    LibraryItemRef& item = engine_->currentPatch();
    std::lock_guard<std::mutex> lock(item.mutex);
    d.name = item.name.text();
    d.path = item.path.text();
    d.library = item.library.text();
    // The product's own multis live in the factory library folders.
    d.factory = d.path.find("/Factory") != std::string::npos;
    return d;
}

void ProductMasterPane::showMultiName(const MultiDescription& description)
{
    if (!multiName_)
        return;
    std::string text = description.name;
    if (text.empty())
        text = "(empty)";
    else if (equalsIgnoringCase(text, "default"))
        text += " Multi";
    multiName_->setText(text.c_str());
    multiName_->setDirty(true);
}

std::string ProductMasterPane::saveMultiFolder(const MultiDescription& description) const
{
    if (!description.path.empty() && folderExists(description.path) &&
        description.path.find("Defaults") == std::string::npos && !description.factory)
        return description.path;
    SimpleString data;
    if (engine_)
        engine_->getDataFolder(data);
    std::string folder = data.text();
    if (!folder.empty() && folder.back() != '/')
        folder += '/';
    return folder + "Settings Library/Multis/User";
}

void ProductMasterPane::saveMultiAs()
{
    if (!multiSavePane_)
        return;
    // To the front of the window's panes.
    removeSubPane(multiSavePane_, false);
    addSubPane(multiSavePane_);
    const MultiDescription description = currentMultiDescription();
    openMultiSavePane(multiSavePane_, saveMultiFolder(description).c_str(),
                      description.name.empty() ? "Multi" : description.name.c_str(), this);
}

kit::View* ProductMasterPane::productLine() const { return information_ ? information_->libraryList() : nullptr; }

void ProductMasterPane::updateLiveModeImage()
{
    if (!liveModeImage_)
        return;
    const int mode = engine_ && engine_->inputMapper() ? engine_->inputMapper()->getLiveMode() : 0;
    kit::Bitmap* picture = nullptr;
    if (mode == 1)
        picture = BitmapCache::getBitmap(kLiveModeOneId);
    else if (mode == 2)
        picture = BitmapCache::getBitmap(kLiveModeTwoId);
    liveModeImage_->setBitmap(picture);
    liveModeImage_->setDirty(true);
}

// ---------------------------------------------------------------------------
// The product's rules for the window's controls: the first that matches applies;
// unless it stops, the base's handling follows.

void ProductMasterPane::valueChanged(kit::DrawContext* context, kit::Control* control)
{
    if (!control)
        return;
    const int current = shownPage_;
    if (handleCommandChoice(context, control) || takeHardwareProfileChoice(control))
        return;
    if (control == partMenu_) {
        const int part = partMenu_->getSelectedIndex();
        if (part >= 0 && part < kParts) {
            // The chosen part's browser, where the menu is on screen again.
            showMainPage(part);
            if (PartEditorInterface* pane = getPartPane(part))
                pane->showPartPage(PartEditorInterface::kBrowserPage);
        }
    } else if (control == widthButton_) {
        // The toggle has flipped already: on asks for the narrow window.
        const int width = widthButton_->getValue() > 0.5f ? kNarrowWidth : kWidth;
        MessageControl size(width, kHeight);
        if (owner_)
            owner_->valueChanged(context, &size);
    } else if (control == informationBack_ || (information_ && control == information_->background())) {
        // The back button, or a click on the information page's background.
        showMainPage(rememberedPage_);
    } else if (control == informationNext_ || (information_ && control == information_->otherPageButton())) {
        // The information page's second button (its own, and the window's word for it).
        showMainPage(kBitmapPage);
    } else if (control == bitmapButton_) {
        showMainPage(kInformationPage);
        bitmapButton_->setValue(1.0f);
    } else if (control == logoArea_ || control->getTag() == kShowInformationTag) {
        bool stay = false;
        if (current >= 0 && current < kParts)
            if (auto* part = dynamic_cast<PageSwitchPane*>(pages_[current])) {
                const int partPage = part->getCurrentPage();
                if (partPage == 9)
                    stay = true;
                // A layer page whose tab shows the layer's browser.
                if (partPage == 2 || partPage == 3)
                    if (auto* layer = dynamic_cast<PageSwitchPane*>(part->pageAt(partPage)))
                        stay = layer->getCurrentPage() == 4;
            }
        if (!stay) {
            rememberedPage_ = current;
            setViewVisible(informationBack_, true);
            information_->showFirstPage();
            showMainPage(kInformationPage);
        }
    } else if (control == bitmapLabel_) {
        showRemembered(kBitmapPage);
    } else if (multiBrowser_ && control == multiBrowser_->openControl()) {
        // The column's open button: the full browser on its own page, from which
        // the close button comes back here.
        if (control->getValue() > 0.5f && current != kMultiBrowserPage) {
            rememberedPage_ = current;
            showMainPage(kMultiBrowserPage);
        }
    } else if (multiBrowser_ && control == multiBrowser_->partSwitch()) {
        // "Switch To Part": the part's own browser shows again in the column.
        showMultiLevelChild(0);
    } else if (control == browserClose_) {
        const int back = rememberedPage_;
        showRemembered(kMultiBrowserPage);
        // Back over a part page, the column keeps the multi browser with its way
        // back to the part's own.
        if (multiBrowser_)
            multiBrowser_->showPartSwitch(back != kMultiPage && back != kSettingsPage && back != kMultiBrowserPage &&
                                          shownPage_ >= 0 && shownPage_ < kParts);
        multiLevelHolder_->showPage(1, false);
        markPartBrowsersCovered(true);
    } else if (control == saveMultiControl_) {
        saveMultiAs();
    } else if (const int named = mixerNameControl(control); named >= 0) {
        // A part's name on the mixer shows the part's browser; its back control
        // returns here. The part's page, once shown, makes itself the return page:
        // the memory is written after it.
        showMainPage(named);
        if (PartEditorInterface* pane = getPartPane(named))
            pane->showPartPage(PartEditorInterface::kBrowserPage);
        setReturn(kPageReturnMode, current);
    } else if (const int browsed = liveBrowseControl(control); browsed >= 0) {
        // A Live row's browse icon (or the Stack bar menu's "Popup browser" that
        // stands for it): the browser of the part standing at that row; back
        // returns to the multi page.
        showMainPage(browsed);
        if (PartEditorInterface* pane = getPartPane(browsed))
            pane->showPartPage(PartEditorInterface::kBrowserPage);
        setReturn(kPageReturnMode, kMultiPage);
    } else if (partMultiSwitchControl(control) >= 0) {
        // A part's "Switch To Multi": the multi browser's column over the part's own,
        // with its way back.
        if (multiBrowser_)
            multiBrowser_->showPartSwitch(true);
        showMultiLevelChild(1);
    } else if (partBrowserBackControl(control) >= 0) {
        // The part's own pane went back to its page; the window goes back to the
        // page the jump to the browser came from.
        if (returnMode() == kPageReturnMode)
            showMainPage(returnPage() < 0 ? 0 : returnPage());
    } else if (control == previousMulti_ || control == nextMulti_) {
        // Steps the multi browser's list, which loads the multi stepped to; the
        // press steps, the release (which the buttons report too) does not.
        if (control->getValue() > 0.5f && !isBatchUpdate() && multiBrowser_)
            multiBrowser_->stepSelection(control == nextMulti_);
    } else if (control->getTag() == kStartupPageMenuTag) {
        // "Controls Page": a part pane built from now on opens on its controls.
        if (auto* menu = dynamic_cast<PopupMenu*>(control))
            afterBuild_ = menu->getSelectedIndex() == 1 ? 1 : 0;
    } else if (control == browseButton_) {
        if (current != kMultiBrowserPage) {
            setReturn(kPageReturnMode, current);
            rememberedPage_ = current;
            showMainPage(kMultiBrowserPage);
        }
    } else {
        contextSubmenuChosen(control);
    }
    MasterPane::valueChanged(context, control);
}

// ---------------------------------------------------------------------------
// Parameter values

void ProductMasterPane::setParameterValue(std::int32_t index, float value) { showParameter(index, value); }

void ProductMasterPane::setParameter(std::int32_t index, float value) { showParameter(index, value); }

void ProductMasterPane::showParameter(std::int32_t index, float value)
{
    bool toParts = true;
    if (index == -11) {
        if (kit::Frame* frame = getFrame())
            frame->invalid();
    } else if (memoryDisplay_ && index >= 0 && index == memoryDisplay_->getTag()) {
        memoryDisplay_->setFraction(value);
    } else if (index == 1 || index == 2 || index == 3) {
        // These stand for the input mapper's mode: the window shows the mode instead.
        if (engine_)
            showParameter(kLiveModeParameter, engine_->getParameter(kLiveModeParameter));
        return;
    } else if (index == kWholeMultiParameter) {
        showMultiName(currentMultiDescription());
    } else if (index == kAfterBuildParameter) {
        afterBuild_ = value > 0.01f;
    } else if (index == kLiveModeParameter) {
        setPaneParameter(index, value);
        updateLiveModeImage();
        toParts = false;
    }
    if (toParts) {
        int partParameter = -1, part = -1;
        if (engine_ && index >= 0)
            engine_->splitParameterIndex(index, &partParameter, &part, nullptr, nullptr);
        if (part >= 0 && part < kParts) {
            if (GOPane* pane = partPane(part))
                pane->setParameter(index, value);
        } else {
            setPaneParameter(index, value);
        }
    }
    // The part browsers' own controls (auto play, list display, ...) ask for master
    // values; each part's browser shows the answer as the window's own browser does.
    if (index >= kBrowserFirstParameter && index <= kBrowserLastParameter)
        for (int i = 0; i < kParts; ++i)
            if (PartEditorInterface* pane = getPartPane(i))
                pane->showBrowserParameter(index, value);
    if (liveStack_)
        liveStack_->setParameter(index, value);
    // Last, once the solo button shows its new value: the implied mutes follow it.
    if (muteSolo_)
        muteSolo_->soloChanged(index, value);
    // The part panes' pairs show what the mixer's show, implied mutes included.
    const std::int32_t base = MasterEngineBase::kBlockBase;
    const bool mute = index >= base + MixerPane::kMuteOffset && index < base + MixerPane::kMuteOffset + kParts;
    const bool solo = index >= base + MixerPane::kSoloOffset && index < base + MixerPane::kSoloOffset + kParts;
    if (partMuteSolo_ && (mute || solo))
        for (int i = 0; i < kParts; ++i)
            takeMixerMuteSolo(i);
}

int ProductMasterPane::liveBrowseControl(kit::Control* control) const
{
    if (!liveStack_ || !control)
        return -1;
    for (int s = 0; s < 2; ++s)
        if (LivePartListView* view = liveStack_->view(s))
            for (int position = 0; position < LivePartListView::kPositions; ++position)
                if (control == view->browseIcon(position)) {
                    const int part = liveStack_->partAtPosition(s, position);
                    return part >= 0 && part < kParts ? part : 0;
                }
    return -1;
}

int ProductMasterPane::partBrowserBackControl(kit::Control* control)
{
    if (!control)
        return -1;
    for (int i = 0; i < kParts; ++i)
        if (PartEditorInterface* pane = getPartPane(i))
            if (auto* browser = dynamic_cast<PatchBrowserPane*>(pane->patchBrowser()))
                if (browser->backControl() == control)
                    return i;
    return -1;
}

int ProductMasterPane::partMultiSwitchControl(kit::Control* control)
{
    if (!control)
        return -1;
    for (int i = 0; i < kParts; ++i)
        if (PartEditorInterface* pane = getPartPane(i))
            if (auto* browser = dynamic_cast<PatchBrowserPane*>(pane->patchBrowser()))
                if (browser->multiSwitch() == control)
                    return i;
    return -1;
}

int ProductMasterPane::mixerNameControl(kit::Control* control) const
{
    if (!mixer_ || !control)
        return -1;
    for (int i = 0; i < mixer_->stripCount(); ++i)
        if (control == mixer_->clickLabel(i))
            return i;
    return -1;
}

void ProductMasterPane::takeMixerMuteSolo(int part)
{
    // The pairs the part panes show: the window's own, whichever set it tells of solos.
    if (!mixer_ || !partMuteSolo_ || !mixer_->muteSolo())
        return;
    kit::Control* from[2] = {mixer_->muteSolo()->getMuteButton(part), mixer_->muteSolo()->getSoloButton(part)};
    kit::Control* to[2] = {partMuteSolo_->getMuteButton(part), partMuteSolo_->getSoloButton(part)};
    for (int k = 0; k < 2; ++k)
        if (from[k] && to[k]) {
            to[k]->setValue(from[k]->getValue());
            // While a solo is on the mute buttons take no clicks, on the mixer as here.
            to[k]->setMouseEnabled(from[k]->getMouseEnabled());
            to[k]->setDirty(true);
        }
}

void ProductMasterPane::applyWindowStep(int changeId, int key, float value)
{
    if (liveStack_ && changeId == LiveStackPane::kUndoToken)
        liveStack_->applyOrderStep(key, value);
}

void ProductMasterPane::showPartName(int part, const char* name)
{
    if (mixer_)
        mixer_->setPartName(part, name);
    if (liveStack_)
        liveStack_->setPartName(part, name);
}

namespace {

// A text that is a number and nothing else ("0.000"): the engine's fallback for a
// value it has no words or unit for.
bool bareNumber(const std::string& text)
{
    const char* start = text.c_str();
    while (*start == ' ')
        ++start;
    if (!*start)
        return false;
    char* end = nullptr;
    std::strtod(start, &end);
    while (end && *end == ' ')
        ++end;
    return end && end != start && !*end;
}

} // namespace

void ProductMasterPane::showParameterReadout(std::int32_t index, const char* text, bool learned, bool emphasis)
{
    // A readout says what the value means: the value with its unit, or nothing for a
    // value the engine gives as a bare number without a unit.
    std::string shown = text ? text : "";
    char unit[64] = {};
    if (engine_ && index >= 0)
        engine_->getParameterLabel(index, unit);
    if (bareNumber(shown)) {
        if (!unit[0])
            return;
        shown += " ";
        shown += unit;
    }
    text = shown.c_str();
    readoutText_ = shown;
    if (readoutLabel_ && readoutText_ != readoutLabel_->text()) {
        readoutLabel_->setText(readoutText_.c_str());
        readoutLabel_->setDirty(true);
    }
    MasterPane::showParameterReadout(index, text, learned, emphasis);
}
