// The product window's layout: what the constructor builds, in its order.
#include "ProductMasterPane.h"
#include "WindowCaptions.h"

#include "ArtStyle.h"
#include "Bitmap.h"
#include "BitmapButtons.h"
#include "BitmapCache.h"
#include "DadudOzuduv.h"
#include "DiagnosticsLog.h"
#include "EffectsPageMaker.h"
#include "ImageControl.h"
#include "InformationPane.h"
#include "IntArray.h"
#include "KnobCurves.h"
#include "LabelledComposites.h"
#include "LevelMeters.h"
#include "LivePane.h"
#include "LiveStackPane.h"
#include "StackPane.h"
#include "MainPageSwitcher.h"
#include "MixerPane.h"
#include "MultiBrowserPane.h"
#include "SaveItemPane.h"
#include "PolyLineViews.h"
#include "PopupMenu.h"
#include "ProgressDisplays.h"
#include "ScrollingPanes.h"
#include "SettingsPageMaker.h"
#include "SenderControls.h"
#include "StyledLabels.h"
#include "TextLabel.h"
#include "ToolkitResources.h"

#include <cstdio>

namespace {

// Every page covers the window, so that the positions of its views are the window's.
GOPane* makePage(GOControlListener* owner)
{
    auto* page = new GOPane(owner, -1);
    const kit::Rect window(0, 0, ProductMasterPane::kWidth, ProductMasterPane::kHeight);
    page->setViewSize(window, false);
    page->setMouseableArea(window);
    return page;
}

void coverWindow(GOPane* pane)
{
    const kit::Rect window(0, 0, ProductMasterPane::kWidth, ProductMasterPane::kHeight);
    pane->setViewSize(window, false);
    pane->setMouseableArea(window);
}

WhiteTextLabel* makeButtonLabel(double x, double y, double width, double height, kit::ControlListener* listener,
                                const char* text)
{
    auto* label = new WhiteTextLabel(x, y, listener, width, height);
    label->setText(text);
    // A button of the window that has a name reads as one: its name in the style's
    // light text in a frame (the label alone draws neither).
    if (text && *text)
        label->setColors(kit::art::kEdge, kit::art::kLight, kit::art::kScale, kit::art::kScale, kit::art::kLit,
                         kit::kNoColor);
    return label;
}

} // namespace

// Steps 1 to 3: the hidden control, the top strip and its controls, the logo area.
void ProductMasterPane::buildTopStrip(int x, int y)
{
    // Never in a container: it only carries the save request to valueChanged.
    saveMultiControl_ = new HiddenControl(kSaveMultiTag, 0.0f);
    registerWindow();

    // The strip's content page lies at X, 0 with the strip's bitmap: the positions of
    // its controls are relative to X.
    topStrip_ = new TwoPagePane(this, -1);
    kit::Bitmap* strip = BitmapCache::getBitmap(kTopStripId);
    topStrip_->setBackground(strip, x, y);
    coverWindow(topStrip_);
    addSubPane(topStrip_);
    topStrip_->showPage(1, true);

    widthButton_ = new ToggleButton(4, 22, this, -1, BitmapCache::getBitmap(kWidthToggleId));
    widthToggle_ = widthButton_;
    topStrip_->addControl(widthButton_);

    kit::Bitmap* modeOne = BitmapCache::getBitmap(kLiveModeOneId);
    liveModeImage_ = new ImageControl(kit::Rect(133, 35, 133 + modeOne->getWidth(), 35 + modeOne->getHeight()),
                                      nullptr, 0, this, -1);
    // It shows the mode; a click on it has nothing to do.
    liveModeImage_->setMouseEnabled(false);
    topStrip_->addControl(liveModeImage_);

    multiName_ = new TextLabel(314, 16, 264, 18, nullptr, 0.0f, -1, 0);
    multiName_->setFontColor(themeColors[0]);
    multiName_->setMouseEnabled(false);
    topStrip_->addControl(multiName_);

    previousMulti_ = new PushButton(578, 14, this, -1, BitmapCache::getBitmap(kPreviousMultiId), false);
    topStrip_->addControl(previousMulti_);
    // The next button right below the previous one: the two never share a pixel.
    const double half = previousMulti_->getViewSize().height();
    nextMulti_ = new PushButton(578, 14 + half, this, -1, BitmapCache::getBitmap(kNextMultiId), false);
    topStrip_->addControl(nextMulti_);

    browseButton_ = makeButtonLabel(268, 14, 30, 30, this, "...");
    topStrip_->addControl(browseButton_);

    SliderArguments volume;
    volume.handleId = kSliderHandleId;
    volume.trackId = kSliderTrackId;
    volume.trackLength = kVolumeTrackLength;
    masterVolume_ = new DoubleLabelledHorizSlider(723, 20, this, kMasterVolume, volume, kVolumeMeterType, 10, 15, 24);
    // Starts at unity gain until the engine's value arrives.
    masterVolume_->setDefaultValue(unityGainKnob());
    masterVolume_->setValue(engine_ ? engine_->getParameter(kMasterVolume) : unityGainKnob());
    // The control covers its meters below the track, so that they are drawn where
    // they lie; the mouse still reaches the slider only.
    const kit::Rect sliderArea = masterVolume_->getMouseableArea();
    masterVolume_->setViewSize(masterVolume_->getViewSize()
                                   .united(masterVolume_->firstMeter->getViewSize())
                                   .united(masterVolume_->secondMeter->getViewSize()),
                               false);
    masterVolume_->setMouseableArea(sliderArea);
    topStrip_->addControl(masterVolume_);
    placeCaptions(topStrip_, CaptionSet::TopStrip, 0, 0);

    logoArea_ = makeButtonLabel(x + 700, 96, 120, 104, this, "Brastel");
    addControl(logoArea_);
}

// Steps 4 to 9: the main page switcher, the part menu and the thirteen pages.
void ProductMasterPane::buildPages(int x, int y)
{
    (void)y;
    kit::Bitmap* strip = BitmapCache::getBitmap(kTopStripId);
    const int h = strip->getHeight() > 0 ? int(strip->getHeight()) : 80;

    pageSwitcher_ = new MainPageSwitcher(BitmapCache::getBitmap(kPageStripId), x + 245, 45, this);
    pageSwitcher_->setAuditionEngine(engine_);
    coverWindow(pageSwitcher_);
    pageSwitcher_->setPageListener(this);
    addSubPane(pageSwitcher_);

    partMenu_ = new PopupMenu(659, 9, this, -1, false, false, 0, 72);
    partMenu_->setFontColor(themeColors[0]);
    const int parts = engine_ ? engine_->getPartCount() : kParts;
    for (int i = 1; i <= parts && i <= kParts; ++i) {
        char text[16];
        std::snprintf(text, sizeof text, "Part %d", i);
        partMenu_->addEntry(text);
    }
    // The window starts with part 1 as its part (a later part page marks its own).
    partMenu_->selectIndex(0, false);
    addControl(partMenu_);
    buildHardwareProfileControls(this, 659, 27, 645, 29);

    for (int i = 0; i < kParts; ++i) {
        // Handed to the part's pane when it is built; the window deletes them.
        meters_[i][0] = new LevelMeter(65, 590, -1, 1);
        meters_[i][1] = new LevelMeter(65, 595, -1, 1);
        logMessage("  Before pane ctor %d", i);
        pages_[i] = makePage(this);
        placeholder_[i] = true;
        pageSwitcher_->addPage(pages_[i], "");
    }

    static const char* const kSubPages[] = {"Mixer", "Effects", "Live", "Stack"};
    IntArray widths;
    for (int k = 0; k < 4; ++k)
        widths.add(67);
    multiPage_ = new SwitchedPagePane(4, BitmapCache::getBitmap(kMultiStripId), x + 284, h + 64, this, -1, &widths);
    coverWindow(multiPage_);
    for (int k = 0; k < 4; ++k) {
        multiSubPages_[k] = makePage(this);
        multiPage_->addPage(multiSubPages_[k], kSubPages[k]);
    }
    // The Mixer sub-page: one strip per part below the multi strip, tagged with the
    // master's mixer parameter block.
    mixer_ = new MixerPane(x, h, this, MasterEngineBase::kBlockBase, parts, 0, engine_,
                           DadudOzuduv::kFirstPartParameter, DadudOzuduv::kPartParameterCount,
                           BitmapCache::getBitmap(MixerPane::kBackgroundId));
    multiSubPages_[kMixerSubPage]->addSubPane(mixer_);
    // The first page went in over the strip: showing it puts the strip back on top.
    multiPage_->showPage(kMixerSubPage, false);
    // The Live sub-page: the Live page below the multi strip.
    liveStack_ = new LiveStackPane(engine_, x, h, this, kit::Color(0, 0, 0, 255), kit::Color(127, 127, 127, 255),
                                   themeColors[0]);
    multiSubPages_[kLiveSubPage]->addSubPane(liveStack_->livePane());
    // The Effects sub-page: the editor library's aux and master racks below the multi
    // strip, when it registered its maker.
    if (EffectsPageMaker maker = effectsPageMaker()) {
        const int top = h + kEffectsPageTop;
        effectsPage_ = maker(this, engine_, x, top);
        if (effectsPage_) {
            effectsPage_->setRackBackgrounds(BitmapCache::getBitmap(kRackBackgroundId), x + kRackLeft,
                                             top + kRackTop);
            multiSubPages_[kEffectsSubPage]->addSubPane(effectsPage_);
        }
    }
    multiSubPages_[kStackSubPage]->addSubPane(liveStack_->stackPane());
    pages_[kMultiPage] = multiPage_;
    pageSwitcher_->addPage(multiPage_, "Multi");

    // The System page: the editor library's pane when it registered its maker.
    GOPane* settings = nullptr;
    if (SettingsPageMaker maker = settingsPageMaker())
        settings = maker(this, engine_, x, h);
    if (settings)
        coverWindow(settings);
    pages_[kSettingsPage] = settings ? settings : makePage(this);
    diagnostics_ = new TextLabel(x + 49, 586, 199, 17, nullptr, 0.0f, -1, 0);
    diagnostics_->setFontColor(kit::kWhite);
    diagnostics_->setMouseEnabled(false);
    pages_[kSettingsPage]->addControl(diagnostics_);
    memoryDisplay_ = new BoundProgressDisplay(engine_ ? engine_->memoryUsageValue() : nullptr, x + 58, 240, "", 184,
                                              17, true, &memoryText_);
    memoryDisplay_->addToPane(pages_[kSettingsPage]);
    pageSwitcher_->addPage(pages_[kSettingsPage], "System");

    // The multi-level holder: child 0 while a part page shows, child 1 on the multi,
    // settings and browser pages.
    multiLevelHolder_ = new PageSwitchPane(this, -1, 0);
    coverWindow(multiLevelHolder_);
    for (GOPane*& child : multiLevelChildren_) {
        child = makePage(this);
        multiLevelHolder_->addPage(child, nullptr);
    }
    addSubPane(multiLevelHolder_);

    // The multi browser is the holder's second child, where a part's own browser
    // stands: a compact column at the window's left edge, full size on page 10, whose
    // own page holds nothing but the close button.
    pages_[kMultiBrowserPage] = makePage(this);
    multiBrowser_ = makeMultiBrowser(this, engine_, 0, kMultiBrowserTop);
    multiLevelChildren_[1]->addSubPane(multiBrowser_);
    multiBrowser_->setLayout(1);
    multiLevelHolder_->showPage(0, false);
    setMultiLevelPane(multiBrowser_);
    multiSavePane_ = makeMultiSavePane(multiBrowser_, this);
    addSubPane(static_cast<GOPane*>(multiSavePane_));
    // The full browser's close button, where a part's full browser has its back
    // button; the column hides it.
    browserClose_ = makeButtonLabel(4, kMultiBrowserTop + 4, 50, 20, this, "Close");
    multiBrowser_->addControl(browserClose_);
    browserClose_->setVisible(false);
    pageSwitcher_->addPage(pages_[kMultiBrowserPage], "");

    bitmapPage_ = new BitmapPane(BitmapCache::getBitmap(kBitmapPageId), this, x, h, 600, 400, false, -1, false);
    const kit::Rect face = bitmapPage_->getViewSize();
    // The label covering the picture takes the musician back to the page before.
    bitmapLabel_ = makeButtonLabel(0, 0, face.width(), face.height(), this, "Back");
    bitmapPage_->addControl(bitmapLabel_);
    bitmapButton_ = new PushButton(30, 300, this, -1, BitmapCache::getBitmap(kBitmapPageButtonId), false);
    bitmapPage_->addControl(bitmapButton_);
    placeCaptions(bitmapPage_, CaptionSet::PicturePage, 0, 0);
    pages_[kBitmapPage] = bitmapPage_;
    pageSwitcher_->addPage(bitmapPage_, "");

    // The information page lies below the top strip, which stays in view above it.
    information_ = new InformationPane(this, engine_, BitmapCache::getBitmap(kInformationBackgroundId),
                                       BitmapCache::getBitmap(kUpdateIndicatorId),
                                       BitmapCache::getBitmap(kInformationOtherPageId),
                                       BitmapCache::getBitmap(kInformationButtonId), 0, 0, 0, kWidth, kHeight, 0, h);
    information_->setInventoryFiller([this](InformationPane* page) { showFactoryInventory(page); });
    pages_[kInformationPage] = information_;
    informationBack_ = makeButtonLabel(x + 20, h + 20, 80, 20, this, "Back");
    setViewVisible(informationBack_, false);
    information_->addControl(informationBack_);
    informationNext_ = makeButtonLabel(x + 110, h + 20, 80, 20, this, "More");
    information_->addControl(informationNext_);
    // The information page is deleted without its views: the window deletes these.
    placeCaptions(information_, CaptionSet::Information, 0, 0, &informationCaptions_);
    if (information_->otherPageButton())
        placeCaptions(dynamic_cast<GOPane*>(information_->otherPageButton()->getParentView()),
                      CaptionSet::InformationFirst, 0, 0);
    // The library list on the page's panel colour, the product line in its rows.
    if (TextLabel* face = information_->libraryList()->getFaceLabel()) {
        face->setTransparency(false);
        face->setBackColor(themeColors[1]);
    }
    SimpleString name;
    if (engine_)
        engine_->getProductInfo(&name, nullptr, nullptr, nullptr, nullptr);
    SimpleString version(name.isEmpty() ? "Brastel" : name.text());
    version.append(" Software 1.5.0e");
    listLibraryVersions(version.text(), "INSTRUMENTS");
    pageSwitcher_->addPage(pages_[kInformationPage], "");
}

// Step 10: page 0, then the views the idle cycle drives.
void ProductMasterPane::buildWindowViews(int x, int y)
{
    (void)y;
    showMainPage(0);

    kit::Bitmap* lights = BitmapCache::getBitmap(kOtherLightsId);
    const double lightWidth = lights->getWidth() > 0 ? lights->getWidth() / 8.0 : 10;
    const double lightHeight = lights->getHeight() > 0 ? lights->getHeight() : 10;
    for (int i = 0; i < kParts; ++i) {
        const double left = x + 248 + 33 * i;
        lights_[i] = new ImageControl(kit::Rect(left, 48, left + lightWidth, 48 + lightHeight), lights, 0, nullptr, -1);
        lights_[i]->setSourceOffset(lightWidth * i, 0);
        // Over the page strip: clicks go through to the strip's state.
        lights_[i]->setMouseEnabled(false);
        addControl(lights_[i]);
    }

    // The value text of the parameter changed last, at the hint's home place.
    readoutLabel_ = new TextLabel(x + 2, 2, 240, 16, nullptr, 0.0f, -1, 0);
    readoutLabel_->setFontColor(themeColors[0]);
    readoutLabel_->setMouseEnabled(false);
    addControl(readoutLabel_);

    // The second hint view waits off screen until a hint needs it.
    secondHintView_ = new PolyLineView(-99, -99, 20, 20, this, 1.0f, nullptr);
    secondHintView_->setFrameColor(kit::kWhite);
    secondHintView_->setMouseEnabled(false);
    // Hidden while parked: the hint shows it when it connects a hint to its control.
    secondHintView_->setVisible(false);
    addView(secondHintView_);
    secondHint_ = secondHintView_;

    // The progress display where the wide window shows it; the editor moves it with
    // the window's width.
    progressHolder_ = new GOPane(this, -1);
    progressHolder_->setViewSize(kit::Rect(53, 12, 53 + 164, 12 + 17), false);
    progressHolder_->setMouseableArea(kit::Rect(53, 12, 53 + 164, 12 + 17));
    progress_ = new ProgressDisplay(0, 0, "", 164, 17, true);
    progress_->addToPane(progressHolder_);
    progress_->setVisible(false);
    addSubPane(progressHolder_);
    setProgressDisplay(progressHolder_);
    buildCommandMenus(x);
}
