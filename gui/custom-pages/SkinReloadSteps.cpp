// Three steps of the skin page's reload: the patch picture over the skin's rectangle
// with the skin's thumbnail mask, the velocity curve of the paged layout with its lock
// buttons, and the scale (tuning-file) menu. Main thread only: a picture still being
// decoded for a view the reload replaces is taken off the pool first.
#include "BitmapButtons.h"
#include "CustomControlPane.h"
#include "PagePanes.h"
#include "PatchImageView.h"
#include "PathTexts.h"
#include "PngBitmap.h"
#include "PopupMenu.h"
#include "PresetMenus.h"
#include "RhEngine.h"
#include "SynthEngine.h"
#include "ThreadPool.h"
#include "TuningAndNumberMenus.h"
#include "VelocityCurveEditPane.h"
#include "VelocityCurvePresetsPane.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kReloadImageLeft = 287, kReloadImageTop = 170;
constexpr double kReloadCurveLeft = 500, kReloadCurveTop = 230;
constexpr double kReloadCurveLockLeft = 669, kReloadCurveLockTop = 207;
constexpr double kReloadPartLockGap = 6;
constexpr std::int32_t kReloadCurveFirstParameter = 2514;
constexpr int kReloadCurveValues = 4;
constexpr std::int32_t kReloadCurveNameParameter = 2513;
constexpr std::int32_t kReloadPartLockTag = 408;
constexpr double kReloadScaleFirstLeft = 552, kReloadScaleLaterLeft = 522, kReloadScaleTop = 250;
constexpr double kReloadScaleWidth = 160;

std::uint32_t reloadArgbOf(const kit::Color& c)
{
    return (std::uint32_t(c.alpha) << 24) | (std::uint32_t(c.red) << 16) | (std::uint32_t(c.green) << 8) |
           std::uint32_t(c.blue);
}

} // namespace

// The preset interface of the scale menu: a chosen tuning file goes to the part.
struct CustomControlPane::ScaleMenuListener : public PresetMenuOwner {
    explicit ScaleMenuListener(CustomControlPane* owner) : pane(owner) {}
    void savePreset(const SimpleString&, std::int32_t) override {}
    void loadPreset(const SimpleString& path, std::int32_t) override
    {
        auto* synth = dynamic_cast<SynthEngine*>(pane->partEngine_);
        if (!synth || path.isEmpty())
            return;
        synth->loadTuningFile(path.text(), 1);
        synth->setModified(1);
    }
    static void release(ScaleMenuListener* listener) { delete listener; }
    CustomControlPane* pane;
};

PatchImageView* CustomControlPane::makePatchImageView(const kit::Rect& area, PngBitmap* mask)
{
    SimpleString images;
    if (partEngine_)
        partEngine_->getImagesFolder(images);
    SimpleString defaultPicture(images.text());
    appendPathComponent(defaultPicture, "default part image.jpg");
    SimpleString patches;
    if (partEngine_)
        partEngine_->getDataFolder(patches);
    for (const char* component : {"Settings Library", "Patches"})
        appendPathComponent(patches, component);
    auto* view = new PatchImageView(area, nullptr, true, true, false, defaultPicture.text(), mask, this,
                                    patches.text(), nullptr, false);
    view->setMouseEnabled(false);
    return view;
}

void CustomControlPane::placePatchPicture()
{
    if (!imageView_)
        return;
    const double x = originX_ + skin_.value("ImageInfoSettingsX");
    const double y = originY_ + skin_.value("ImageInfoSettingsY");
    const double left = x + kReloadImageLeft + skin_.value("ImageX");
    const double top = y + kReloadImageTop + skin_.value("ImageY");
    const double width = skin_.value("ImageWidth"), height = skin_.value("ImageHeight");
    const kit::Rect wanted(left, top, left + width, top + height);
    // The skin's mask; without one the part editor's only when it fits the picture.
    PngBitmap* mask = skin_.image(SkinImage::ThumbnailMask);
    if (!mask && defaultThumbnailMask_ && defaultThumbnailMask_->getWidth() == std::lround(width) &&
        defaultThumbnailMask_->getHeight() == std::lround(height))
        mask = defaultThumbnailMask_;
    if (!(imageView_->getViewSize() == wanted) || mask != imageMask_) {
        PatchImageView* old = imageView_;
        // No decode of the old view is started after this; a running one ends first.
        if (ThreadPool::isStarted())
            ThreadPool::removeJobs(&PatchImageView::decodeJob, old);
        SimpleString shown;
        old->getPicturePath(shown);
        PatchImageView* view = makePatchImageView(wanted, mask);
        view->setVisible(old->isVisible());
        // The new view takes the old one's place among the pane's views.
        const auto& children = getChildren();
        auto at = std::find(children.begin(), children.end(), old);
        kit::View* next = at != children.end() && at + 1 != children.end() ? *(at + 1) : nullptr;
        removeOwnedView(old, false);
        removed_.push_back(old);
        GOPane::addView(view);
        if (next) {
            Container::removeView(view, false);
            Container::addView(view, next);
        }
        imageView_ = view;
        imageMask_ = mask;
        if (!shown.isEmpty())
            view->loadImage(shown.text(), false);
    }
    imageView_->setMouseableArea(imageView_->getViewSize());
    updateImageBackground();
}

void CustomControlPane::placeVelocityCurve()
{
    for (kit::View** view : {&velocityLock_, &partLock_})
        if (*view) {
            // The part's lock remembers its state for the next one.
            if (*view == partLock_)
                partLockState_ = static_cast<kit::Control*>(partLock_)->getValue();
            retireViewOf(settingsPane_, *view);
        }
    retireVelocityCurve();
    if (!isPagedMode())
        return;
    const double x = originX_ + skin_.value("VelCurveX") + skin_.value("ImageInfoSettingsX");
    const double y = originY_ + skin_.value("VelCurveY") + skin_.value("ImageInfoSettingsY");
    const std::int32_t base = parameterBase_ + kReloadCurveFirstParameter;
    auto* curve = new VelocityCurvePresetsPane(std::int32_t(x + kReloadCurveLeft), std::int32_t(y + kReloadCurveTop),
                                               nullptr, this, base, partEngine_,
                                               VelocityCurvePresetsPane::kCompactLayout,
                                               reloadArgbOf(skin_.colour(SkinColour::General)), nullptr, nullptr,
                                               nullptr, nullptr);
    if (kit::Bitmap* point = skin_.image(SkinImage::VelocityCurvePoint))
        curve->curveEditor()->curve()->setHandleBitmap(point);
    settingsPane_->addSubPane(curve);
    velocityCurve_ = curve;
    for (int k = 0; k < kReloadCurveValues; ++k)
        curve->setParameter(base + k, engineValue(base + k));
    if (partEngine_)
        if (const SimpleString* name = partEngine_->parameterText(kReloadCurveNameParameter);
            name && !name->isEmpty() && curve->presetMenu())
            curve->presetMenu()->setFixedLabel(name->text());

    kit::Bitmap* lock = skin_.image(SkinImage::LockButton);
    if (!lock)
        return;
    auto* curveLock = new ToggleButton(x + kReloadCurveLockLeft, y + kReloadCurveLockTop, this, -1, lock);
    settingsPane_->addControl(curveLock);
    velocityLock_ = curveLock;
    // The part's lock beside the thinning button, a quarter of their heights' difference
    // lower; at the thinning button's place without one.
    double lx = originX_ + skin_.value("ThinningX") + skin_.value("ImageInfoSettingsX");
    double ly = originY_ + 30 + skin_.value("ThinningY") + skin_.value("ImageInfoSettingsY");
    if (kit::View* thinning = settingsButtons_[kThinningButton]) {
        const kit::Rect r = thinning->getViewSize();
        lx = r.right + kReloadPartLockGap;
        ly = r.top + (r.height() - lock->getHeight() / 2.0) / 4.0;
    }
    auto* partLock = new ToggleButton(lx, ly, this, kReloadPartLockTag, lock);
    partLock->setValue(partLockState_);
    settingsPane_->addControl(partLock);
    partLock_ = partLock;
}

void CustomControlPane::retireVelocityCurve()
{
    if (!velocityCurve_)
        return;
    settingsPane_->removeSubPane(velocityCurve_, true);
    removed_.push_back(velocityCurve_);
    velocityCurve_ = nullptr;
}

void CustomControlPane::placeScaleMenu()
{
    const double x = originX_ + skin_.value("ScaleX") + skin_.value("ImageInfoSettingsX");
    const double y = originY_ + kReloadScaleTop + skin_.value("ScaleY") + skin_.value("ImageInfoSettingsY");
    const kit::Color& text = skin_.colour(SkinColour::General);
    if (scaleMenu_) {
        scaleMenu_->setFontColor(text);
        const kit::Rect r = scaleMenu_->getViewSize();
        const kit::Rect moved = kit::Rect::ofSize(x + kReloadScaleLaterLeft, y, r.width(), r.height());
        scaleMenu_->setViewSize(moved, true);
        scaleMenu_->setMouseableArea(moved);
        return;
    }
    if (!scaleListener_)
        scaleListener_ = std::unique_ptr<ScaleMenuListener, void (*)(ScaleMenuListener*)>(
            new ScaleMenuListener(this), &ScaleMenuListener::release);
    auto* menu = new TuningFileMenu(partEngine_, x + kReloadScaleFirstLeft, y, scaleListener_.get(), this, -1);
    PopupMenu::applyStandardLook(menu, text, false);
    kit::Rect r = menu->getViewSize();
    r.right = r.left + kReloadScaleWidth;
    menu->setViewSize(r, true);
    menu->setMouseableArea(r);
    settingsPane_->addControl(menu);
    scaleMenu_ = menu;
}
