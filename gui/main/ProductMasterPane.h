#pragma once
// The product's main window: the frame background and the master volume. Its
// pages and the controls of the top strip are built here as they arrive.
#include "MasterPane.h"

namespace kit {
class HorizontalSlider;
}

class ProductMasterPane : public MasterPane {
public:
    // The x offset of the top strip's layout; positions of the strip's controls are
    // relative to it.
    static constexpr int kStripOffsetX = 269;
    static constexpr std::int32_t kBackgroundId = 46000;
    static constexpr std::int32_t kSliderHandleId = 2045;
    static constexpr std::int32_t kSliderTrackId = 2047;
    static constexpr std::int32_t kMasterVolume = 88;
    static constexpr int kWidth = 1160;
    static constexpr int kHeight = 670;

    ProductMasterPane(int x, int y, GOControlListener* owner, std::int32_t paneId, DadudOzuduv* engine,
                      kit::Bitmap* background, kit::Frame* frame);
    ~ProductMasterPane() override;

    void setParameterValue(std::int32_t index, float value) override;
    void setParameter(std::int32_t index, float value) override;
    std::int32_t idle() override;

    kit::HorizontalSlider* masterVolume() const { return masterVolume_; }
    const char* getTypeName() const override { return "ProductMasterPane"; }

private:
    kit::HorizontalSlider* masterVolume_ = nullptr;
};
