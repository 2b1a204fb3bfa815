#pragma once
// The granular voice mode of one layer: eight knobs, the expand slider, three
// switches, the pitch-direction and pitch menus, a menu of "granularity" presets in
// "Granularity", and GranularDisplay, the layer's waveform with the grains of the
// voices that play.
//
// The pane id is the layer's base (the part's base + 7 for layer A, + 429 for layer B);
// every tag is that base plus the layer offsets below. Loading a preset is one undo step
// "Granular Preset". Main thread only.
#include "LayerSubPage.h"
#include "PresetMenus.h"

#include <cstdint>

class BitmapKnob;
class GranularDisplay;
class HorizSlider;
class PopupMenu;
class ProtectedPresetMenu;
class RhEngine;
class StripSwitch;
class SynthEngine;
class ToggleButton;

namespace kit {
class Bitmap;
}

class GranularPane : public LayerSubPage, public PresetMenuOwner {
public:
    enum Offset : std::int32_t {
        kTypeOffset = 0,
        kMultiplierOffset = 26,
        kDepthOffset = 150,
        kIntensityOffset = 151,
        kGrainsOffset = 152,
        kDetuneOffset = 153,
        kGlidingOffset = 154,
        kSmoothingOffset = 155,
        kSpreadOffset = 156,
        kIntervalOffset = 157,
        kPitchDirectionOffset = 158,
        kPitchOffset = 159,
        kExpandOffset = 160,
        kTwoStateOffset = 163,
        kV1Offset = 164,
    };
    static constexpr std::int32_t kUndoToken = 667;
    static constexpr const char* kUndoLabel = "Granular Preset";
    static constexpr const char* kPresetExtension = "granularity";
    static constexpr const char* kPresetFolder = "Granularity";
    static constexpr std::int32_t kSoundSourceType = 10000;
    // Part offset of layer 0's "Reverse" switch; layer 1's is 34 further.
    static constexpr std::int32_t kReverseOffset = 2060;
    static constexpr std::int32_t kKnobCount = 8;
    static constexpr float kSwitchOn = 0.01f;

    // `engine` (not owned) holds the parameters, the presets' reader and the voices;
    // `layerOffset` is the layer's part-local offset (7 or 429); `layer` 0 or 1.
    GranularPane(std::int32_t x, std::int32_t y, std::int32_t layerBase, GOControlListener* owner, RhEngine* engine,
                 std::int32_t layerOffset, kit::Bitmap* background, kit::Bitmap* twoStateBitmap,
                 kit::Bitmap* granularBitmap, kit::Bitmap* v1Bitmap, int layer);
    ~GranularPane() override;
    const char* getTypeName() const override { return "GranularPane"; }

    void valueChanged(kit::DrawContext* context, kit::Control* control) override;
    void notifySubPanes(std::int32_t code) override;
    void setParameter(std::int32_t tag, float value) override;
    // Attached to a frame, the display redraws at every idle call.
    std::int32_t idle() override;
    kit::Control* onSwitch() override;

    // PresetMenuOwner: the engine writes or reads the layer's granular settings.
    bool savePreset(const SimpleString& path, std::int32_t kind) override;
    void loadPreset(const SimpleString& path, std::int32_t kind) override;

    // ---- what the display reads
    SynthEngine* synthEngine() const { return synth_; }
    int layerIndex() const { return layer_; }
    bool outlineStale() const { return stale_ != 0; }
    void outlineFetched(std::int32_t type);
    std::int32_t oscillatorType() const { return oscillatorType_; }
    bool reverseOn() const;
    bool granularOn() const;
    bool v1On() const;

    // ---- what tests read
    GranularDisplay* display() const { return display_; }
    ProtectedPresetMenu* presetMenu() const { return presetMenu_; }
    PopupMenu* pitchMenu() const { return pitch_; }
    PopupMenu* pitchDirectionMenu() const { return direction_; }
    BitmapKnob* knob(int k) const { return k >= 0 && k < kKnobCount ? knobs_[k] : nullptr; }
    HorizSlider* expandSlider() const { return expand_; }
    ToggleButton* granularSwitch() const { return granular_; }
    ToggleButton* v1Switch() const { return v1_; }
    StripSwitch* twoStateSwitch() const { return twoState_; }
    std::int32_t base() const { return base_; }
    std::int32_t layerOffset() const { return layerOffset_; }

private:
    std::int32_t base_;
    RhEngine* engine_;
    SynthEngine* synth_;
    std::int32_t layerOffset_;
    int layer_;
    std::int32_t stale_ = 1;
    std::int32_t oscillatorType_ = 0;
    ToggleButton* granular_ = nullptr;
    ToggleButton* v1_ = nullptr;
    ProtectedPresetMenu* presetMenu_ = nullptr;
    BitmapKnob* knobs_[kKnobCount] = {};
    GranularDisplay* display_ = nullptr;
    HorizSlider* expand_ = nullptr;
    StripSwitch* twoState_ = nullptr;
    PopupMenu* direction_ = nullptr;
    PopupMenu* pitch_ = nullptr;
};

// The layer edit pane's GRAN page for a layer (the pane's own background and switch
// bitmaps), at (x, y) of the synth pages.
LayerSubPage* makeGranularPane(std::int32_t x, std::int32_t y, std::int32_t layerBase, std::int32_t partBase,
                               GOControlListener* owner, RhEngine* engine, int layer);
