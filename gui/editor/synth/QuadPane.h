#pragma once
// The quad voice mixer of a part: a switch that turns it on, the crossfade position
// (a slider that shows the modulation reaching it), and the range of each of four
// voices along the 0 to 127 line, one ramp editor per voice. The mixer's mode (0
// crossfade, 1 key, 2 velocity) is only shown here: the fade slider in crossfade
// mode, the keyboard in key mode. The pane can also mark which keys or velocities
// play. Main thread only; the modulation display is read from the engine at idle.
#include "GOPane.h"

#include <cstdint>

class HorizSlider;
class KeyboardDisplay;
class RampEditPane;
class StripSwitch;
class SynthEngine;
class TextLabel;
class ToggleButton;
class WhiteTextLabel;

namespace kit {
class Bitmap;
}

class QuadPane : public GOPane {
public:
    // Part-local places of the mixer's parameters.
    static constexpr std::int32_t kOnOffPlace = 2474;
    static constexpr std::int32_t kModePlace = 2475;
    static constexpr std::int32_t kFadePlace = 2476;
    // Voice v's ramp starts at base + kVoiceFirstPlace + kVoiceStride * v.
    static constexpr std::int32_t kVoiceFirstPlace = 9;
    static constexpr std::int32_t kVoiceStride = 422;
    static constexpr int kVoiceCount = 4;
    static constexpr int kMarkerCount = 18;
    static constexpr int kKeyWidth = 6;
    static constexpr int kEntries = 128;

    static constexpr std::int32_t kOnOffBitmapId = 8303;
    static constexpr std::int32_t kModeBitmapId = 48320;
    static constexpr std::int32_t kFadeHandleId = 8410;
    static constexpr std::int32_t kFadeTrackId = 50021;
    static constexpr double kFadeTravel = 766;

    // Layout from the pane's origin (x, y).
    static constexpr double kKeyboardX = 20;
    static constexpr double kKeyboardY = 69;
    static constexpr double kRampX = 20;
    static constexpr double kRampY = 126;
    static constexpr double kRampPitch = 67;
    static constexpr double kRampWidth = 768;
    static constexpr double kRampHeight = 55;
    // The room the controls take from the pane's origin.
    static constexpr double kPaneWidth = 810;
    static constexpr double kPaneHeight = 390;

    // The modulation display's two fixed values.
    static constexpr float kDisplayStart = -2.0f;
    static constexpr float kDisplayMarker = -99.0f;

    QuadPane(double x, double y, kit::Bitmap* background, GOControlListener* owner, std::int32_t parameterBase,
             SynthEngine* engine);
    ~QuadPane() override;
    const char* getTypeName() const override { return "QuadPane"; }

    void setParameter(std::int32_t tag, float value) override;
    // Shows the stored mode again.
    void refreshMode();
    // Two arrays of 128 entries: a key or velocity plays while its entry is above 0.
    void showActivity(const std::int32_t* keys, const std::int32_t* velocities);
    // The fade slider's modulation display, from the engine; only while in a frame.
    std::int32_t idle() override;
    void setVoiceCaption(int voice, const char* text);

    // ---- views, for tests and builders ----
    ToggleButton* onSwitch() const { return onSwitch_; }
    StripSwitch* modeDisplay() const { return modeDisplay_; }
    HorizSlider* fadeSlider() const { return fadeSlider_; }
    KeyboardDisplay* keyboard() const { return keyboard_; }
    WhiteTextLabel* activityFrame() const { return activityFrame_; }
    TextLabel* marker(int i) const { return i >= 0 && i < kMarkerCount ? markers_[i] : nullptr; }
    RampEditPane* ramp(int v) const { return v >= 0 && v < kVoiceCount ? ramps_[v] : nullptr; }
    std::int32_t mode() const { return mode_; }
    // The number of markers shown.
    int shownMarkers() const;

private:
    void showMode(std::int32_t mode);

    SynthEngine* engine_;
    std::int32_t mode_ = 0;
    double x_;
    double y_;
    WhiteTextLabel* notice_ = nullptr;
    ToggleButton* onSwitch_ = nullptr;
    StripSwitch* modeDisplay_ = nullptr;
    HorizSlider* fadeSlider_ = nullptr;
    KeyboardDisplay* keyboard_ = nullptr;
    WhiteTextLabel* activityFrame_ = nullptr;
    TextLabel* markers_[kMarkerCount] = {};
    RampEditPane* ramps_[kVoiceCount] = {};
};
