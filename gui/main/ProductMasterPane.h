#pragma once
// The product's main window: the frame background and the master volume. Its
// pages and the controls of the top strip are built here as they arrive.
#include "MasterPane.h"

class MuteSoloButtons;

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
    // The hint label's home place in the top strip (x from the strip's offset).
    static constexpr int kHintHomeX = 2;
    static constexpr int kHintHomeY = 2;

    ProductMasterPane(int x, int y, GOControlListener* owner, std::int32_t paneId, DadudOzuduv* engine,
                      kit::Bitmap* background, kit::Frame* frame);
    ~ProductMasterPane() override;

    void setParameterValue(std::int32_t index, float value) override;
    void setParameter(std::int32_t index, float value) override;
    std::int32_t idle() override;

    kit::HorizontalSlider* masterVolume() const { return masterVolume_; }
    // The parts' mute and solo buttons, told of every parameter the window shows so
    // that a solo set anywhere shows the implied mutes. Not owned; null for none.
    void setMuteSoloButtons(MuteSoloButtons* buttons) { muteSolo_ = buttons; }
    MuteSoloButtons* muteSoloButtons() const { return muteSolo_; }
    const char* getTypeName() const override { return "ProductMasterPane"; }

private:
    // Shows a parameter value in the window's controls.
    void showParameter(std::int32_t index, float value);

    kit::HorizontalSlider* masterVolume_ = nullptr;
    MuteSoloButtons* muteSolo_ = nullptr;
};
