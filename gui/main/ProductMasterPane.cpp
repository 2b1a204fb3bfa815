#include "ProductMasterPane.h"

#include "Bitmap.h"
#include "BitmapCache.h"
#include "DadudOzuduv.h"
#include "MuteSoloButtons.h"
#include "Slider.h"

ProductMasterPane::ProductMasterPane(int x, int y, GOControlListener* owner, std::int32_t paneId,
                                     DadudOzuduv* engine, kit::Bitmap* background, kit::Frame* frame)
    : MasterPane(owner, paneId, engine, nullptr, nullptr, 0, frame, 1, 1)
{
    // The pane covers the whole window, so that every click on it reaches its views.
    setBackground(background, 0, 0);
    if (!background || background->getWidth() <= 0)
        setViewSize(kit::Rect(0, 0, kWidth, kHeight));

    kit::Bitmap* handle = BitmapCache::getBitmap(kSliderHandleId);
    kit::Bitmap* track = BitmapCache::getBitmap(kSliderTrackId);
    const double left = x + 723;
    const double top = y + 20;
    const double width = track->getWidth() > 0 ? track->getWidth() : 100;
    const double height = handle->getHeight() > 0 ? handle->getHeight() : 14;
    const double handleWidth = handle->getWidth() > 0 ? handle->getWidth() : 20;
    masterVolume_ = new kit::HorizontalSlider(kit::Rect(left, top, left + width, top + height), this, kMasterVolume,
                                              left, left + width - handleWidth, handle, track);
    masterVolume_->setDefaultValue(0.75f);
    masterVolume_->setValue(engine ? engine->getParameter(kMasterVolume) : 0.75f);
    addControl(masterVolume_);
    createHintViews(x + kHintHomeX, kHintHomeY);
    registerWindow();
}

ProductMasterPane::~ProductMasterPane() = default;

void ProductMasterPane::setParameterValue(std::int32_t index, float value) { showParameter(index, value); }

void ProductMasterPane::setParameter(std::int32_t index, float value) { showParameter(index, value); }

void ProductMasterPane::showParameter(std::int32_t index, float value)
{
    setPaneParameter(index, value);
    // Last, once the solo button shows its new value: the implied mutes follow it.
    if (muteSolo_)
        muteSolo_->soloChanged(index, value);
}

std::int32_t ProductMasterPane::idle()
{
    const bool learned = runPendingLearnEvent();
    tickHint();
    runIdleClients();
    return learned ? 1 : 0;
}
