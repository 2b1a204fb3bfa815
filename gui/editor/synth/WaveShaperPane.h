#pragma once
// The wave shaper of a layer (the layer page's "WS" synth page): its on switch, a
// five-position type switch, a three-position speed or position switch, seven sliders
// and a menu of "wavshap" presets whose name is the block's "WS Name" text. The tone
// (offset 6) has no control here: presets and automation set it.
//
// Tags are the block's first host parameter (the layer's b + 409) plus an offset; the
// engine numbers the same block from the block offset (416 or 838). Presets are read
// and written on the main thread through the part engine.
#include "LayerSubPage.h"
#include "PresetMenus.h"

#include <cstdint>

class DividerLine;
class HorizSlider;
class ProtectedPresetMenu;
class RhEngine;
class StripSwitch;
class ToggleButton;

namespace kit {
class Bitmap;
}

class WaveShaperPane : public LayerSubPage, public PresetMenuOwner {
public:
    static constexpr std::int32_t kParameterCount = 12;
    static constexpr std::int32_t kOnOffset = 0;         // "act"
    static constexpr std::int32_t kTypeOffset = 1;       // "type"
    static constexpr std::int32_t kPositionOffset = 2;   // "pos"
    static constexpr std::int32_t kDepthOffset = 3;      // "dpth"
    static constexpr std::int32_t kGainOffset = 4;       // "gain"
    static constexpr std::int32_t kMixOffset = 5;        // "mix"
    static constexpr std::int32_t kToneOffset = 6;       // "tone": no control
    static constexpr std::int32_t kBitCrushOffset = 7;   // "bc"
    static constexpr std::int32_t kRateOffset = 8;       // "srrdc"
    static constexpr std::int32_t kRateAnimationOffset = 9;  // "mgrfy1"
    static constexpr std::int32_t kCrushForceOffset = 10;    // "mgrfy2"
    static constexpr std::int32_t kNameOffset = 11;      // "name": the "WS Name" text
    static constexpr std::int32_t kTypePositions = 5;
    static constexpr std::int32_t kDividerOffset = 2477; // part parameter of the divider lines
    static constexpr std::int32_t kPresetTag = 1;
    static constexpr std::int32_t kUndoToken = 9898;
    static constexpr const char* kPresetRoot = "WaveShaper";
    static constexpr const char* kPresetExtension = "wavshap";
    static constexpr const char* kPresetFolder = "Wave Shaper";
    static constexpr const char* kUndoLabel = "WaveShaper Preset";

    struct Bitmaps {
        kit::Bitmap* background = nullptr;
        kit::Bitmap* typeSwitch = nullptr;
        kit::Bitmap* positionSwitch = nullptr;
        kit::Bitmap* onSwitch = nullptr;
    };

    // x, y: the pane's origin; tagBase: the block's first host parameter; partBase: the
    // part's first host parameter (for the divider line); blockOffset: the block's first
    // engine parameter; `ignored` is accepted and not used.
    WaveShaperPane(std::int32_t x, std::int32_t y, std::int32_t tagBase, std::int32_t partBase,
                   GOControlListener* owner, RhEngine* engine, std::int32_t blockOffset, std::int32_t ignored,
                   const Bitmaps& bitmaps);
    ~WaveShaperPane() override;
    const char* getTypeName() const override { return "WaveShaperPane"; }

    void valueChanged(kit::DrawContext* context, kit::Control* control) override;
    void notifySubPanes(std::int32_t code) override;
    void setParameter(std::int32_t tag, float value) override;

    // Renames the setting after a new file (one the menu has no entry for), then writes
    // the block as a "WaveShaper" preset; false when nothing was written.
    bool savePresetFile(const char* path);
    // One undo step "WaveShaper Preset": the file's "WaveShaper" element into the block,
    // then every value reported to the owner.
    void loadPresetFile(const char* path);
    bool savePreset(const SimpleString& path, std::int32_t kind) override;
    void loadPreset(const SimpleString& path, std::int32_t kind) override;

    // The type step of a switch position (12, 0, 6, 5, 3; 3 for any other position),
    // and the position of a type step (12 -> 0, 0 -> 1, 6 -> 2, 5 -> 3, else 4).
    static std::int32_t typeStepOfPosition(std::int32_t position);
    static std::int32_t positionOfTypeStep(std::int32_t step);

    ProtectedPresetMenu* presetMenu() const { return presetMenu_; }
    StripSwitch* typeSwitch() const { return type_; }
    StripSwitch* positionSwitch() const { return position_; }
    ToggleButton* onButton() const { return on_; }
    HorizSlider* slider(std::int32_t offset) const;
    DividerLine* divider() const { return divider_; }
    std::int32_t tagBase() const { return base_; }

private:
    void showName();

    std::int32_t base_;
    RhEngine* engine_;
    std::int32_t blockOffset_;
    ProtectedPresetMenu* presetMenu_ = nullptr;
    ToggleButton* on_ = nullptr;
    StripSwitch* type_ = nullptr;
    StripSwitch* position_ = nullptr;
    DividerLine* divider_ = nullptr;
    HorizSlider* sliders_[kParameterCount] = {};
};

// The WS page of a layer edit pane for its setup (at the synth pages' place).
struct LayerEditSetup;
LayerSubPage* makeWaveShaperPage(const LayerEditSetup& setup);
