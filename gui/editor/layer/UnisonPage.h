#pragma once
// The layer's unison page: depth, detune, spread, octave, drift, analog, phase sync
// and detune range of the layer's unison voices, shown in UnisonView, eleven traces
// of the layer's waveform drawn over one another as detuned voices.
//
// Tags are the layer's base plus the offsets below. The octave menu lists "+2" to
// "-2" and stores the step index 4 - menu index; the phase-sync switch's position p
// stores 1 - 0.25 p. A sound source as oscillator type hides drift, analog and phase
// sync. Main thread only.
#include "LayerSubPage.h"

#include <cstdint>

class HorizSlider;
class ImageControl;
class RhEngine;
class SteppedPopupMenu;
class SteppedSwitch;
class ToggleButton;
class UnisonView;

namespace kit {
class Bitmap;
}

class UnisonPage : public LayerSubPage {
public:
    enum Offset : std::int32_t {
        kTypeOffset = 0,
        kShapeOffset = 14,
        kSymmetryOffset = 15,
        kHardSyncOffset = 18,
        kAnalogOffset = 21,
        kMultiplierOffset = 26,
        kDepthOffset = 95,
        kDetuneOffset = 96,
        kSpreadOffset = 97,
        kRangeOffset = 98,
        kOctaveOffset = 99,
        kDriftOffset = 100,
        kPhaseSyncOffset = 101,
    };
    static constexpr std::int32_t kSoundSourceType = 10000;
    static constexpr std::int32_t kBackgroundId = 6338;
    static constexpr std::uint32_t kPictureColour = 0xff09130d;
    static constexpr std::int32_t kPhaseSyncPositions = 5;

    // `engine` draws the picture's waveform (not owned); `layer` is 0 or 1.
    UnisonPage(std::int32_t x, std::int32_t y, std::int32_t parameterBase, GOControlListener* owner, RhEngine* engine,
               kit::Bitmap* background, int layer, std::uint32_t pictureColour, kit::Bitmap* phaseSyncPositions,
               kit::Bitmap* phaseSyncUp, kit::Bitmap* phaseSyncDown);
    ~UnisonPage() override;
    const char* getTypeName() const override { return "UnisonPage"; }

    void valueChanged(kit::DrawContext* context, kit::Control* control) override;
    void setParameter(std::int32_t tag, float value) override;
    kit::Control* onSwitch() override;

    // The step index a stored octave value stands for, and the menu index of a step.
    static std::int32_t octaveMenuIndexOfValue(float value);
    // The phase-sync switch's position for a stored value: 4 - int(value x 4.5).
    static std::int32_t phaseSyncPositionOfValue(float value);

    // Fetches the picture's waveform again at its next draw.
    void markPictureDirty() { pictureDirty_ = true; }
    bool takePictureDirty();
    RhEngine* engine() const { return engine_; }
    int layer() const { return layer_; }
    std::int32_t base() const { return base_; }

    UnisonView* picture() const { return picture_; }
    SteppedPopupMenu* octaveMenu() const { return octave_; }
    SteppedSwitch* phaseSyncSwitch() const { return phaseSync_; }
    HorizSlider* driftSlider() const { return drift_; }
    HorizSlider* analogSlider() const { return analog_; }
    HorizSlider* depthSlider() const { return depth_; }
    HorizSlider* spreadSlider() const { return spread_; }
    HorizSlider* detuneSlider() const { return detune_; }
    ToggleButton* multiplierSwitch() const { return multiplier_; }
    ToggleButton* rangeSwitch() const { return range_; }
    ImageControl* smallPicture() const { return smallPicture_; }

private:
    // Shows the sound-source-dependent controls for an oscillator type step.
    void showForType(std::int32_t type);

    std::int32_t base_;
    RhEngine* engine_;
    int layer_;
    bool pictureDirty_ = true;
    ToggleButton* multiplier_ = nullptr;
    HorizSlider* depth_ = nullptr;
    HorizSlider* spread_ = nullptr;
    HorizSlider* detune_ = nullptr;
    HorizSlider* drift_ = nullptr;
    HorizSlider* analog_ = nullptr;
    SteppedPopupMenu* octave_ = nullptr;
    UnisonView* picture_ = nullptr;
    SteppedSwitch* phaseSync_ = nullptr;
    ToggleButton* range_ = nullptr;
    ImageControl* smallPicture_ = nullptr;
};

// The layer edit pane's UNISON page for a layer (background 6338, the picture colour
// 0xff09130d, the phase-sync switch's own bitmaps), at (x, y) of the synth pages.
LayerSubPage* makeUnisonPage(std::int32_t x, std::int32_t y, std::int32_t layerBase, GOControlListener* owner,
                             RhEngine* engine, int layer);
