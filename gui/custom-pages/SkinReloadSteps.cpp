// A step of the skin page's reload: the patch picture over the skin's rectangle with
// the skin's thumbnail mask. Main thread only: a picture still being decoded for a
// view the reload replaces is taken off the pool first.
#include "CustomControlPane.h"
#include "PatchImageView.h"
#include "PathTexts.h"
#include "PngBitmap.h"
#include "RhEngine.h"
#include "ThreadPool.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kReloadImageLeft = 287, kReloadImageTop = 170;

} // namespace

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
