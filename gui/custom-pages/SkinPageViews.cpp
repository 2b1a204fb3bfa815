// The skin page's fixed views that a skin reload places: the black strip under a short
// background, the name bar, the overlay graphics, the close and help buttons, the page
// containers' backgrounds, the settings buttons, the legal-information button and the
// splash hot spot. Main thread only, inside a rebuild with skin reload.
#include "BitmapButtons.h"
#include "BitmapCache.h"
#include "ImageControl.h"
#include "PagePanes.h"
#include "CustomControlPane.h"
#include "LibraryItemRef.h"
#include "PngBitmap.h"
#include "PolyLineViews.h"
#include "RhEngine.h"
#include "SteppersAndContextMenus.h"
#include "StyledLabels.h"
#include "TextLabel.h"
#include "KnobCurves.h"
#include "PopupMenu.h"
#include "TuningAndNumberMenus.h"
#include "SenderControls.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

// A background up to this height leaves room for the strip below it.
constexpr double kTallestStripedBackground = 576;
constexpr double kStripHeight = 10;
constexpr float kNoHelpButton = -999;
constexpr double kHotSpotSide = 82;
// A folder icon at or below this line (or above the top) is left out.
constexpr double kLowestFolderIcon = 901;
constexpr std::int32_t kPatchUpTag = 364;
constexpr std::int32_t kPatchDownTag = 365;
// Where the image, info and settings area's views sit before the skin moves them.
constexpr double kSettingsRowTop = 210;
constexpr double kArpLeft = 630, kSoloLeft = 476, kGlideLeft = 553;
constexpr double kThinningTop = 30;
constexpr double kLegalLeft = 715, kLegalTop = 221;
// The part parameters the settings buttons drive, above the pane's base.
constexpr std::int32_t kArpParameter = 2644;
constexpr std::int32_t kSoloParameter = 2520;
constexpr std::int32_t kThinningParameter = 3;
// The settings menus: their parameters, sizes and steppers.
constexpr std::int32_t kVoiceParameter = 2496;
constexpr std::int32_t kOctaveParameter = 19;
constexpr std::int32_t kGainParameter = 2499;
constexpr std::int32_t kLayerBOctaveParameter = 441;
constexpr std::int32_t kBendUpParameter = 2508;
constexpr std::int32_t kBendDownParameter = 2509;
constexpr int kVoiceEntries = 64;
constexpr int kGainStepOffset = 24;
constexpr double kPagedMenuWidth = 68, kPlainMenuWidth = 54, kPagedBendMenuWidth = 63;
constexpr double kPlainMenuHeight = 18;
constexpr std::int32_t kDefaultSteppers = 0;
constexpr std::int32_t kSkinStepperSwitch = -2;

} // namespace

void CustomControlPane::retireFixedView(kit::View*& view)
{
    if (!view)
        return;
    // The pane gives up its own reference: the deferred-delete list holds the last one.
    if (isChild(view))
        removeOwnedView(view, false);
    removed_.push_back(view);
    view = nullptr;
}

void CustomControlPane::retireNameBar()
{
    if (!nameBar_)
        return;
    removeSubPane(nameBar_, true);
    removed_.push_back(nameBar_);
    nameBar_ = nullptr;
}

void CustomControlPane::placeFixedViews()
{
    const double x = originX_;
    const double y = originY_;
    // 1. The black strip under a background of at most 576 pixels, as wide as it.
    if (PngBitmap* background = skin_.image(SkinImage::Background)) {
        const double bottom = backgroundY_ + background->getHeight();
        if (background->getHeight() <= kTallestStripedBackground) {
            blackStrip_->setViewSize(kit::Rect(backgroundX_, bottom, backgroundX_ + background->getWidth(),
                                               bottom + kStripHeight),
                                     false);
            blackStrip_->setVisible(true);
        } else {
            blackStrip_->setVisible(false);
        }
    } else {
        blackStrip_->setVisible(false);
    }
    // 4. The name bar: the folder icon, the patch name and its stepper arrows.
    retireNameBar();
    const double folderX = x + 269 + skin_.value("FolderIconX");
    const double folderY = y + 92 + skin_.value("FolderIconY");
    const double nameX = x + 293 + skin_.value("PatchNameX");
    const double nameY = y + 90 + skin_.value("PatchNameY");
    const double steppersX = x + 589 + skin_.value("SteppersX");
    const double steppersY = y + 88 + skin_.value("SteppersY");
    const bool folderShown = folderY >= 0 && folderY < kLowestFolderIcon;
    kit::Bitmap* folderIcon = folderShown ? skin_.image(SkinImage::FolderIcon) : nullptr;
    auto* bar = new NameBarPane(this, 0, folderShown ? folderX : nameX, folderShown ? folderY : nameY, nameX, nameY,
                                steppersX - 3, steppersY, folderIcon, skin_.image(SkinImage::PatchStepperArrowUp),
                                skin_.image(SkinImage::PatchStepperArrowDown), "Patch");
    if (bar->steppers) {
        bar->steppers->upperButton()->setTag(kPatchUpTag);
        bar->steppers->lowerButton()->setTag(kPatchDownTag);
    }
    if (partEngine_)
        bar->setName(partEngine_->currentPatch().name.text());
    bar->setVisible(ownNameBarShown(designMode_ && designerPage_));
    addSubPane(bar);
    nameBar_ = bar;
    // 6. The help button, unless the skin asks for none.
    retireFixedView(helpButton_);
    if (skin_.value("HelpX") != kNoHelpButton) {
        kit::Bitmap* picture = skin_.image(SkinImage::HelpButton);
        if (!picture)
            picture = BitmapCache::getBitmap(kDefaultHelpButtonId);
        auto* help = new PushButton(x + 847 + skin_.value("HelpX"), y + 5 + skin_.value("HelpY"), this, -1, picture,
                                    false);
        addView(help);
        helpButton_ = help;
    }
    // 14. The splash hot spot, centred on its place.
    retireFixedView(splashHotSpot_);
    if (skin_.value("SplashHotSpotX") > 0) {
        auto* spot = new WhiteTextLabel(x + skin_.value("SplashHotSpotX") - kHotSpotSide / 2,
                                        y + skin_.value("SplashHotSpotY") - kHotSpotSide / 2, this, kHotSpotSide,
                                        kHotSpotSide);
        addView(spot);
        splashHotSpot_ = spot;
    }
}

void CustomControlPane::retireViewOf(GOPane* holder, kit::View*& view)
{
    if (!view)
        return;
    if (holder)
        holder->removeOwnedView(view, false);
    removed_.push_back(view);
    view = nullptr;
}

void CustomControlPane::placeSkinExtras()
{
    const double x = originX_;
    const double y = originY_;
    // 3. The four overlay graphics, each only when the skin brings it.
    for (int n = 0; n < 4; ++n) {
        retireViewOf(this, overlays_[n]);
        kit::Bitmap* picture = skin_.image(SkinImage(int(SkinImage::OverlayGraphic1) + n));
        if (!picture)
            continue;
        char key[32];
        std::snprintf(key, sizeof key, "OverlayGraphic_%dX", n + 1);
        const double ox = x + skin_.value(key);
        std::snprintf(key, sizeof key, "OverlayGraphic_%dY", n + 1);
        auto* overlay = new ImageControl(ox, y + skin_.value(key), picture, this, -1);
        overlay->setMouseEnabled(false);
        addControl(overlay);
        overlays_[n] = overlay;
    }
    // 5. The close button, in the master skin's layout only.
    retireViewOf(this, closeButton_);
    if (masterSkin_) {
        kit::Bitmap* picture = skin_.image(SkinImage::CloseButton);
        if (!picture)
            picture = BitmapCache::getBitmap(kDefaultCloseButtonId);
        auto* close = new PushButton(x + 10 + skin_.value("CloseX"), y + 5 + skin_.value("CloseY"), this, -1, picture,
                                     false);
        addControl(close);
        closeButton_ = close;
    }
    // 7. Every page container's background, or none. The containers keep their size:
    // their controls lie anywhere on the page.
    for (GOPane* container : containers_) {
        const kit::Rect size = container->getViewSize();
        container->setBackground(skin_.image(SkinImage::ContainerBackground),
                                 std::int32_t(x + skin_.value("ContainerBGX")),
                                 std::int32_t(y + skin_.value("ContainerBGY")));
        container->setViewSize(size, true);
        container->setMouseableArea(size);
    }
    // 10. The settings buttons, the thinning button only when the skin brings it.
    const double ax = x + skin_.value("ImageInfoSettingsX");
    const double ay = y + skin_.value("ImageInfoSettingsY");
    const struct {
        SkinImage image;
        double x, y;
        const char* keyX;
        const char* keyY;
        std::int32_t tag;
        bool optional;
    } buttons[kSettingsButtons] = {
        {SkinImage::ArpButton, ax + kArpLeft, ay + kSettingsRowTop, "ArpX", "ArpY", parameterBase_ + kArpParameter,
         false},
        {SkinImage::SoloButton, ax + kSoloLeft, ay + kSettingsRowTop, "SoloX", "SoloY",
         parameterBase_ + kSoloParameter, false},
        {SkinImage::GlideButton, ax + kGlideLeft, ay + kSettingsRowTop, "GlideX", "GlideY", -1, false},
        {SkinImage::ThinningButton, ax, ay + kThinningTop, "ThinningX", "ThinningY",
         parameterBase_ + kThinningParameter, true},
    };
    for (int k = 0; k < kSettingsButtons; ++k) {
        retireViewOf(settingsPane_, settingsButtons_[k]);
        kit::Bitmap* picture = skin_.image(buttons[k].image);
        if (!picture && buttons[k].optional)
            continue;
        if (!picture)
            picture = BitmapCache::getBitmap(kDefaultButtonId);
        auto* button = new ToggleButton(buttons[k].x + skin_.value(buttons[k].keyX),
                                        buttons[k].y + skin_.value(buttons[k].keyY), this, buttons[k].tag, picture);
        settingsPane_->addControl(button);
        settingsButtons_[k] = button;
    }
    // 13. The legal-information button, only when the skin brings its picture.
    // 17. The settings menus.
    placeSettingsMenus();
    // 13.
    retireViewOf(infoPane_, legalInfo_);
    if (kit::Bitmap* picture = skin_.image(SkinImage::LegalInfoButton)) {
        auto* legal = new PushButton(ax + kLegalLeft + skin_.value("LegalInfoX") + skin_.value("InfoX"),
                                     ay + kLegalTop + skin_.value("LegalInfoY") + skin_.value("InfoY"), this, -1,
                                     picture, false);
        infoPane_->addControl(legal);
        legalInfo_ = legal;
    }
}

void CustomControlPane::clearSettingsMenuPointers()
{
    for (SteppedPopupMenu*& menu : settingsMenus_)
        menu = nullptr;
    scaleMenu_ = nullptr;
}

void CustomControlPane::placeSettingsMenus()
{
    const bool paged = isPagedMode() != 0;
    const double ax = originX_ + skin_.value("ImageInfoSettingsX");
    const double ay = originY_ + skin_.value("ImageInfoSettingsY");
    kit::Bitmap* stepper = skin_.image(SkinImage::MenuStepper);
    const int stepperKind = stepper ? kSkinStepperSwitch : kDefaultSteppers;
    const double height = stepper ? std::floor(stepper->getHeight() / 3.0) : kPlainMenuHeight;
    const double width = paged ? kPagedMenuWidth : kPlainMenuWidth;
    const double bendWidth = paged ? kPagedBendMenuWidth : kPlainMenuWidth;
    GOPane* holder = settingsPane_->contentPage();
    for (SteppedPopupMenu*& menu : settingsMenus_)
        if (menu) {
            // A reload never runs inside one of these menus' own events.
            menu->removeFromContainer(holder);
            menu = nullptr;
        }
    const std::int32_t p = parameterBase_;
    auto* voice = new SteppedPopupMenu(ax + 236 + skin_.value("VoiceX"), ay + 216 + skin_.value("VoiceY"), this,
                                       p + kVoiceParameter, width, 0, 1, stepperKind, nullptr, nullptr, stepper);
    for (int n = 1; n <= kVoiceEntries; ++n) {
        char text[8];
        std::snprintf(text, sizeof text, "%d", n);
        voice->addEntry(text);
    }
    settingsMenus_[kVoiceMenu] = voice;
    settingsMenus_[kOctaveMenu] = new OctaveMenu(ax + 236 + skin_.value("OctaveX"), ay + 247 + skin_.value("OctaveY"),
                                                 this, p + kOctaveParameter, width, stepperKind, stepper);
    if (paged) {
        auto* gain = new DecibelStepMenu(ax + skin_.value("GainX"), ay + 30 + skin_.value("GainY"), this,
                                         p + kGainParameter, width, stepperKind, stepper);
        PopupMenu::addDecibelEntries(gain);
        settingsMenus_[kGainMenu] = gain;
    }
    settingsMenus_[kBendUpMenu] = new NumberMenu(ax + 386 + skin_.value("BendUpX"), ay + 216 + skin_.value("BendUpY"),
                                                 this, p + kBendUpParameter, bendWidth, stepperKind, stepper);
    settingsMenus_[kBendDownMenu] =
        new NumberMenu(ax + 386 + skin_.value("BendDownX"), ay + 247 + skin_.value("BendDownY"), this,
                       p + kBendDownParameter, bendWidth, stepperKind, stepper);
    const kit::Color& text = skin_.colour(SkinColour::General);
    for (SteppedPopupMenu* menu : settingsMenus_) {
        if (!menu)
            continue;
        PopupMenu::applyStandardLook(menu, text, false);
        kit::Rect r = menu->getViewSize();
        r.bottom = r.top + height;
        menu->setViewSize(r, true);
        menu->setMouseableArea(r);
        if (menu == settingsMenus_[kGainMenu]) {
            // The gain shows its level step: -24 dB is the first entry.
            const int step = gainToLevelStep(engineValue(menu->getTag()));
            menu->selectIndex(std::clamp(step + kGainStepOffset, 0, menu->getNbEntries() - 1));
        } else {
            menu->setValue(engineValue(menu->getTag()));
        }
        menu->addToContainer(holder);
    }
}

bool CustomControlPane::handleSettingsMenu(kit::Control* control)
{
    if (!control)
        return false;
    if (control == settingsMenus_[kGainMenu]) {
        auto* gain = settingsMenus_[kGainMenu];
        HiddenControl change(parameterBase_ + kGainParameter, levelStepToGain(gain->getSelectedIndex() - kGainStepOffset));
        GOPane::valueChanged(nullptr, &change);
        return true;
    }
    if (control == settingsMenus_[kOctaveMenu]) {
        // One octave for the part: layer A's and layer B's.
        for (std::int32_t parameter : {kOctaveParameter, kLayerBOctaveParameter}) {
            HiddenControl change(parameterBase_ + parameter, control->getValue());
            GOPane::valueChanged(nullptr, &change);
        }
    }
    return false;
}
