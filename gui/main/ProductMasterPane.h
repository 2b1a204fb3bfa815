#pragma once
// The product's main window: the frame background and the master volume. Its
// pages and the controls of the top strip are built here as they arrive.
#include "MasterPane.h"

class LevelMeter;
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

    // ---- the idle cycle's product part (ProductMasterPaneIdle.cpp)
    // Part p's level meter pair and the master output meters beside the master
    // volume, which the cycle drives. Not owned; null for none.
    void setPartMeters(int part, LevelMeter* left, LevelMeter* right);
    void setMasterMeters(LevelMeter* left, LevelMeter* right);
    LevelMeter* partMeter(int part, int side) const;
    LevelMeter* masterMeter(int side) const { return side == 0 || side == 1 ? masterMeters_[side] : nullptr; }
    // The part whose meters the cycle drives: the shown page clamped to 0 .. 7.
    int meteredPart() const;
    // The levels the last tick took: the metered part's and the master's.
    float lastPartLevel(int side) const { return side == 0 || side == 1 ? partLevels_[side] : 0.0f; }
    float lastMasterLevel(int side) const { return side == 0 || side == 1 ? masterLevels_[side] : 0.0f; }

private:
    // Shows a parameter value in the window's controls.
    void showParameter(std::int32_t index, float value);

    kit::HorizontalSlider* masterVolume_ = nullptr;
    MuteSoloButtons* muteSolo_ = nullptr;

    // ---- the idle cycle's product part
    // The part levels every part's peaks give (and reset), the metered part's out.
    void takePartLevels(int metered, float* left, float* right);
    LevelMeter* partMeters_[8][2] = {};
    LevelMeter* masterMeters_[2] = {};
    float partLevels_[2] = {};
    float masterLevels_[2] = {};
};
