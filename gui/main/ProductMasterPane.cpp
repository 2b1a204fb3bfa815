#include "ProductMasterPane.h"

#include "Bitmap.h"
#include "BitmapCache.h"
#include "DadudOzuduv.h"
#include "KnobCurves.h"
#include "LabelledComposites.h"
#include "MuteSoloButtons.h"

ProductMasterPane::ProductMasterPane(int x, int y, GOControlListener* owner, std::int32_t paneId,
                                     DadudOzuduv* engine, kit::Bitmap* background, kit::Frame* frame)
    : MasterPane(owner, paneId, engine, nullptr, nullptr, 0, frame, 1, 1)
{
    // The pane covers the whole window, so that every click on it reaches its views.
    setBackground(background, 0, 0);
    if (!background || background->getWidth() <= 0)
        setViewSize(kit::Rect(0, 0, kWidth, kHeight));

    SliderArguments volume;
    volume.handleId = kSliderHandleId;
    volume.trackId = kSliderTrackId;
    volume.trackLength = kVolumeTrackLength;
    masterVolume_ = new DoubleLabelledHorizSlider(x + 723, y + 20, this, kMasterVolume, volume, kVolumeMeterType,
                                                  10, 15, 24);
    // Starts at unity gain until the engine's value arrives.
    masterVolume_->setDefaultValue(unityGainKnob());
    masterVolume_->setValue(engine ? engine->getParameter(kMasterVolume) : unityGainKnob());
    addControl(masterVolume_);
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
    runIdleClients();
    return learned ? 1 : 0;
}

void ProductMasterPane::showParameterReadout(std::int32_t index, const char* text, bool learned, bool emphasis)
{
    readoutText_ = text ? text : "";
    MasterPane::showParameterReadout(index, text, learned, emphasis);
}
