// The area beside the controls that shows the patch: its picture, the info pane (the
// description and the learn-more button) and the settings pane, chosen by a three-way
// switch, or by the "Settings" and "Info" tabs when the skin lays its pages out as
// tabs; also the page background a sound designer's page 8 turns black. Main thread.
#include "CustomControlPane.h"
#include "DesignerPanel.h"

#include "AttributeList.h"
#include "BitmapButtons.h"
#include "BitmapCache.h"
#include "DiagnosticsLog.h"
#include "EnginePictureSource.h"
#include "LibraryItemRef.h"
#include "ListPane.h"
#include "PagePanes.h"
#include "PatchImageView.h"
#include "PathTexts.h"
#include "PlatformServices.h"
#include "PngBitmap.h"
#include "PolyLineViews.h"
#include "PreferenceStore.h"
#include "RhEngine.h"
#include "ScrollingPanes.h"
#include "SoundDesignerMode.h"
#include "StripSwitches.h"
#include "StyledLabels.h"
#include "ValueConversions.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

// Fixed places of the area, before the skin's offsets.
constexpr double kSwitchLeft = 344, kSwitchTop = 295;
constexpr double kImageLeft = 287, kImageTop = 170;
constexpr double kInfoLeft = 235, kInfoTop = 183;
constexpr double kLearnMoreLeft = 715, kLearnMoreTop = 221;
constexpr std::int32_t kPagedInfoLineHeight = 17;
constexpr std::int32_t kInfoLineHeight = 14;
constexpr int kAreaStates = 3;
// A list pane's scroll bar beside its text.
constexpr double kListBarWidth = 14;
const kit::Color kOpaqueBlack(0, 0, 0, 255);
const kit::Color kClearBackdrop(255, 255, 255, 0);

void paintBackdrop(WhiteTextLabel* backdrop, const kit::Color& colour)
{
    backdrop->setColors(colour, colour, colour, colour, colour, colour);
    backdrop->setBackColor(colour);
    backdrop->setFrameColor(colour);
    // A clear backdrop draws nothing over what lies behind the pane.
    backdrop->setTransparency(colour.alpha == 0);
    backdrop->invalid();
}

// A pane's background without moving the pane: like the custom pane itself, the
// area's panes keep the window's corner, their views being placed in window
// coordinates.
void setAreaBackground(TwoPagePane* pane, kit::Bitmap* bitmap, double x, double y)
{
    GOPane* page = pane->contentPage();
    page->setBackground(bitmap, std::int32_t(x), std::int32_t(y));
    const kit::Rect whole = bitmap ? kit::Rect(0, 0, x + bitmap->getWidth(), y + bitmap->getHeight()) : GOPane::kPaneRect;
    page->setViewSize(whole, false);
    page->setMouseableArea(whole);
}

} // namespace

void CustomControlPane::retirePane(GOPane* pane)
{
    if (!pane)
        return;
    // The settings pane does not take its velocity curve with it.
    if (pane == settingsPane_)
        retireSettingsFollowers();
    removeSubPane(pane, true);
    removed_.push_back(pane);
}

void CustomControlPane::buildImageArea()
{
    // 17. The info pane, then the settings pane, each on its empty page.
    infoPane_ = new TwoPagePane(this, -1);
    settingsPane_ = new TwoPagePane(this, -1);
    infoPane_->showPage(0, true);
    settingsPane_->showPage(0, true);
    addSubPane(infoPane_);
    addSubPane(settingsPane_);
    // 18. The patch picture over its rectangle; it takes no clicks.
    const double left = originX_ + skin_.value("ImageX");
    const double top = originY_ + skin_.value("ImageY");
    imageView_ = makePatchImageView(
        kit::Rect(left, top, left + skin_.value("ImageWidth"), top + skin_.value("ImageHeight")), nullptr);
    imageView_->setVisible(false);
    addView(imageView_);
}

void CustomControlPane::placeImageAreaViews()
{
    const double x = originX_ + skin_.value("ImageInfoSettingsX");
    const double y = originY_ + skin_.value("ImageInfoSettingsY");
    const bool paged = isPagedMode();
    // 2. The picture at the skin's place and size, with the skin's mask.
    placePatchPicture();
    // 8. The backgrounds of the two panes (none without the pictures).
    setAreaBackground(settingsPane_, skin_.image(SkinImage::SettingsBackground), x + kImageLeft + skin_.value("SettingsBGX"),
                      y + kImageTop + skin_.value("SettingsBGY"));
    const double infoX = x + kInfoLeft + skin_.value("InfoX");
    const double infoY = y + kInfoTop + skin_.value("InfoY");
    setAreaBackground(infoPane_, skin_.image(SkinImage::InfoBackground), infoX + skin_.value("InfoBGX"),
                      infoY + skin_.value("InfoBGY"));
    // 9. The info text, carrying over what the last one showed.
    SimpleString carried;
    if (infoText_) {
        for (std::int32_t line = 0; line < infoText_->lineCount(); ++line) {
            SimpleString text;
            if (infoText_->getLineText(line, text)) {
                if (line > 0)
                    carried.append("\n");
                carried.append(text.text());
            }
        }
        infoPane_->removeSubPane(infoText_, true);
        removed_.push_back(static_cast<GOPane*>(infoText_));
    }
    const double textWidth = skin_.value("InfoTextWidth");
    const double textHeight = skin_.value("InfoTextHeight");
    infoText_ = new ListPane(infoX, infoY, this, -1, nullptr, textWidth,
                             textHeight, 0, ListPane::kWrappedText, 0, 0, false, 0,
                             paged ? kPagedInfoLineHeight : kInfoLineHeight, 0, 0, 0, 0, true);
    infoText_->setText(carried.text());
    infoPane_->addSubPane(infoText_);
    // 12. The learn-more button, shown only for a patch that names an address.
    if (learnMore_) {
        infoPane_->removeOwnedView(learnMore_, false);
        removed_.push_back(learnMore_);
    }
    kit::Bitmap* learnPicture = skin_.image(SkinImage::LearnMoreButton);
    if (!learnPicture)
        learnPicture = BitmapCache::getBitmap(kDefaultLearnMoreId);
    auto* learn = new PushButton(x + kLearnMoreLeft + skin_.value("LearnMoreX") + skin_.value("InfoX"),
                                 y + kLearnMoreTop + skin_.value("LearnMoreY") + skin_.value("InfoY"), this, -1,
                                 learnPicture, true);
    infoPane_->addControl(learn);
    learnMore_ = learn;
    fetchLearnMoreUrl();
    learnMore_->setVisible(!learnMoreUrl_.isEmpty());
    // The panes lie over the whole window: they answer the mouse only over what they
    // show, so that the page's controls beside them keep their clicks.
    kit::Rect infoArea(infoX, infoY, infoX + textWidth + kListBarWidth, infoY + textHeight);
    const kit::Rect learnArea = learn->getViewSize();
    infoArea = kit::Rect(std::min(infoArea.left, learnArea.left), std::min(infoArea.top, learnArea.top),
                         std::max(infoArea.right, learnArea.right), std::max(infoArea.bottom, learnArea.bottom));
    infoPane_->setMouseableArea(infoArea);
    kit::Rect settingsArea(0, 0, 0, 0);
    if (PngBitmap* background = skin_.image(SkinImage::SettingsBackground)) {
        const double sx = x + kImageLeft + skin_.value("SettingsBGX");
        const double sy = y + kImageTop + skin_.value("SettingsBGY");
        settingsArea = kit::Rect(sx, sy, sx + background->getWidth(), sy + background->getHeight());
    }
    settingsPane_->setMouseableArea(settingsArea);
    // 15. The three-way switch, kept across reloads with its value; shown only
    // without tabs.
    kit::Bitmap* switchPicture = skin_.image(SkinImage::ImageInfoSettingsRadioButton);
    if (!switchPicture)
        switchPicture = BitmapCache::getBitmap(kDefaultImageInfoSettingsId);
    const float value = iisSwitch_ ? iisSwitch_->getValue() : 0.0f;
    if (iisSwitch_) {
        removeOwnedView(iisSwitch_, false);
        removed_.push_back(iisSwitch_);
    }
    iisSwitch_ = new StripSwitch(x + kSwitchLeft + skin_.value("IIS_TabButtonX"),
                                 y + kSwitchTop + skin_.value("IIS_TabButtonY"), kAreaStates, switchPicture, this, -1,
                                 nullptr, 0, false);
    iisSwitch_->setValue(value);
    addControl(iisSwitch_);
    if (partEngine_)
        showPatchDescription(&partEngine_->currentPatch().attributes, &partEngine_->currentPatch());
}

void CustomControlPane::chooseTabAfterRebuild()
{
    if (isPagedMode()) {
        // 1. The tab shown stays unless the preference sends every rebuild back to the first.
        int type = 3;
        if (tabRow_) {
            SimpleString reset;
            readPreferenceString("RhEngine", "CustomPaneTabReset", reset, "0");
            const int entry = std::atof(reset.text()) != 0 ? 0 : currentEntry_;
            const int c = regularPageCount();
            type = entry == c ? 2 : entry == c + 1 ? 1 : entry + 3;
        }
        if (type >= 3 && type - 3 >= usedPages())
            type = 3;
        showTab(type);
        buildPageTabs(usedPages());
        currentEntry_ = entryOfTab(type);
        lightTab(currentEntry_);
    } else {
        // 2. The switch's position picks the picture, the info or the settings.
        const float v = iisSwitch_ ? iisSwitch_->getValue() : 0.0f;
        showTab(int(std::floor(v * 2 + 0.5f)));
    }
    // 3. Tabs with a paged skin, the switch without.
    if (tabRow_)
        tabRow_->setVisible(isPagedMode() != 0);
    if (iisSwitch_)
        iisSwitch_->setVisible(!isPagedMode());
    // The designer adds and names pages only where there are page tabs.
    if (designer_)
        designer_->setPageFieldsVisible(isPagedMode() != 0);
    updatePageBackground();
}

int CustomControlPane::entryOfTab(int type) const
{
    const int c = regularPageCount();
    if (type == 2)
        return c;
    if (type == 1)
        return c + 1;
    return std::max(type - 3, 0);
}

void CustomControlPane::updatePageBackground()
{
    if (!soundDesignerMode())
        return;
    const bool page8 = designMode_ && designerPage_;
    const bool paged = isPagedMode();
    // 1. Nothing but page 8 answers while it is shown.
    if (tabRow_)
        tabRow_->setMouseEnabled(!page8);
    if (iisSwitch_)
        iisSwitch_->setMouseEnabled(!page8);
    if (paged && imageView_)
        imageView_->setMouseEnabled(!page8);
    if (nameBar_)
        nameBar_->setVisible(ownNameBarShown(page8));
    if (page8) {
        // 2. Page 8 alone on black.
        setBackground(nullptr, 0, 0);
        setSecondBackground(nullptr, 0, 0);
        paintBackdrop(backdrop_, kOpaqueBlack);
    } else {
        // 3. The skin again, and the tab that was shown.
        paintBackdrop(backdrop_, kClearBackdrop);
        showSkinBackground();
        if (paged && imageView_)
            setSecondBackground(imageView_->picture(), backgroundX_, backgroundY_);
        if (paged)
            showTab(currentTab_);
    }
    invalid();
}

void CustomControlPane::updateImageBackground()
{
    if (isPagedMode() && imageView_)
        setSecondBackground(imageView_->picture(), backgroundX_, backgroundY_);
    else
        setSecondBackground(nullptr, 0, 0);
}

void CustomControlPane::showPatchDescription(AttributeList* attributes, LibraryItemRef* item)
{
    if (nameBar_ && partEngine_)
        nameBar_->setName(partEngine_->currentPatch().name.text());
    if (imageView_ && item && partEngine_) {
        EnginePictureSource source(partEngine_);
        imageView_->loadPatchImage(item, patchIndex_, 0, 0, &source);
    }
    updateImageBackground();
    if (!infoText_)
        return;
    SimpleString text;
    if (attributes)
        attributes->appendAttributeText("Description", "", text, false, 2, true);
    infoText_->clear();
    infoText_->setText(text.text());
    infoText_->select(0, 0);
    infoText_->scrollToSelection();
}

void CustomControlPane::setImageAreaVisible(bool visible)
{
    imageAreaVisible_ = visible ? 1 : 0;
    if (nameBar_)
        nameBar_->setVisible(ownNameBarShown());
}

void CustomControlPane::setPatchName(const char* name)
{
    if (nameBar_)
        nameBar_->setName(name ? name : "");
}

void CustomControlPane::fetchLearnMoreUrl()
{
    learnMoreUrl_.assign("");
    if (partEngine_)
        partEngine_->currentPatch().attributes.getFirstValue("_LearnMoreURL", learnMoreUrl_);
}

void CustomControlPane::openLearnMoreUrl()
{
    fetchLearnMoreUrl();
    if (learnMoreUrl_.isEmpty())
        return;
    logMessage("CP: learn more %s\n", learnMoreUrl_.text());
    openUrl(learnMoreUrl_.text());
}
