// The skin page's fixed views that a skin reload places: the black strip under a short
// background, the help button and the splash hot spot. Main thread only, inside a
// rebuild with skin reload.
#include "BitmapButtons.h"
#include "BitmapCache.h"
#include "CustomControlPane.h"
#include "LibraryItemRef.h"
#include "PngBitmap.h"
#include "PolyLineViews.h"
#include "RhEngine.h"
#include "SteppersAndContextMenus.h"
#include "StyledLabels.h"
#include "TextLabel.h"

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
