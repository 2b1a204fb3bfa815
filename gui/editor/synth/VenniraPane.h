#pragma once
// The harmony voices of a layer (the layer page's "HARM" synth page): four extra voices
// that sound with the layer's oscillator, each with its switch, level, pan, semitone
// offset and fine tune, the common mix, a five-position phase switch, the voice
// multiplier's switch and a menu of "harmony" presets. The voices' shape, symmetry,
// sync, waveform and mode have no control here: presets and automation set them.
//
// Tags are the layer's first parameter b plus an offset; the harmony block is the 47
// parameters from b + 102. Presets are read and written on the main thread through the
// part engine, which applies the values through its own parameter path.
#include "LayerSubPage.h"
#include "PresetMenus.h"

#include <cstdint>

class BitmapKnob;
class HorizSlider;
class ProtectedPresetMenu;
class RhEngine;
class SemitoneMenu;
class SteppedSwitch;
class ToggleButton;
class WhiteTextLabel;

namespace kit {
class Bitmap;
}

// The pictures the builder hands the pane; null ones are left out (the background) or
// replaced by the editor's standard pictures.
struct VenniraBitmaps {
    kit::Bitmap* background = nullptr;
    kit::Bitmap* knob = nullptr;
    kit::Bitmap* knobHighlight = nullptr;
    kit::Bitmap* displayUp = nullptr;
    kit::Bitmap* displayDown = nullptr;
    kit::Bitmap* multiplierSwitch = nullptr;
    kit::Bitmap* voiceSwitches[4] = {};
};

class VenniraPane : public LayerSubPage, public PresetMenuOwner {
public:
    static constexpr std::int32_t kVoiceCount = 4;
    static constexpr std::int32_t kMultiplierOffset = 26;  // "vma"
    static constexpr std::int32_t kPhaseOffset = 101;      // "uvps"
    static constexpr std::int32_t kFirstOffset = 102;      // the harmony block
    static constexpr std::int32_t kParameterCount = 47;
    static constexpr std::int32_t kOnOffset = 102;         // "Act%d"
    static constexpr std::int32_t kLevelOffset = 107;      // "lvl%d"
    static constexpr std::int32_t kPanOffset = 112;        // "pan%d"
    static constexpr std::int32_t kTuneOffset = 117;       // "tun%d"
    static constexpr std::int32_t kSemitoneOffset = 122;   // "smi%d": step k is k - 24 semitones
    static constexpr std::int32_t kMixOffset = 148;        // "mix"
    static constexpr std::int32_t kPhasePositions = 5;
    static constexpr std::int32_t kSemitoneSteps = 48;
    static constexpr std::int32_t kSampledStep = 10000;
    static constexpr std::int32_t kPresetTag = 99;
    static constexpr std::int32_t kUndoToken = 3356;
    static constexpr const char* kPresetRoot = "Harmony";
    static constexpr const char* kPresetExtension = "harmony";
    static constexpr const char* kPresetFolder = "Vennira";
    static constexpr const char* kUndoLabel = "Vennira Preset";
    // The phase switch's strip and step buttons.
    static constexpr std::int32_t kPhaseStripId = 50130;
    static constexpr std::int32_t kPhaseUpId = 50131;
    static constexpr std::int32_t kPhaseDownId = 50132;

    // x, y: the pane's origin; b: the layer's first host parameter; `unused` stands for
    // an object of the part editor this pane does not need; layerOffset: the layer's
    // first engine parameter (7 or 429).
    VenniraPane(std::int32_t x, std::int32_t y, std::int32_t b, GOControlListener* owner, RhEngine* engine,
                void* unused, std::int32_t layerOffset, int layer, const VenniraBitmaps& bitmaps);
    ~VenniraPane() override;
    const char* getTypeName() const override { return "VenniraPane"; }

    void valueChanged(kit::DrawContext* context, kit::Control* control) override;
    void notifySubPanes(std::int32_t code) override;
    void setParameter(std::int32_t tag, float value) override;
    kit::Control* onSwitch() override;

    // The harmony block as a "Harmony" preset; false when nothing was written.
    bool savePresetFile(const char* path);
    // One undo step "Vennira Preset": the file's "Harmony" element into the block, the
    // file's name as the block's name text, then every value reported to the owner.
    void loadPresetFile(const char* path);
    bool savePreset(const SimpleString& path, std::int32_t kind) override;
    void loadPreset(const SimpleString& path, std::int32_t kind) override;

    // The phase switch's position for a value: 4 - whole part of 4.5 v, kept in 0 .. 4.
    static std::int32_t phasePositionOfValue(float value);
    // The value a position sends: 1 - p / 4.
    static float phaseValueOfPosition(std::int32_t position);

    ProtectedPresetMenu* presetMenu() const { return presetMenu_; }
    SteppedSwitch* phaseSwitch() const { return phase_; }
    SemitoneMenu* semitones(int i) const { return i >= 0 && i < kVoiceCount ? semitones_[i] : nullptr; }
    ToggleButton* voiceSwitch(int i) const { return i >= 0 && i < kVoiceCount ? voices_[i] : nullptr; }
    HorizSlider* levelSlider(int i) const { return i >= 0 && i < kVoiceCount ? levels_[i] : nullptr; }
    BitmapKnob* panKnob(int i) const { return i >= 0 && i < kVoiceCount ? pans_[i] : nullptr; }
    BitmapKnob* tuneKnob(int i) const { return i >= 0 && i < kVoiceCount ? tunes_[i] : nullptr; }
    HorizSlider* mixSlider() const { return mix_; }
    ToggleButton* multiplierSwitch() const { return multiplier_; }
    std::int32_t layerBase() const { return b_; }
    int layer() const { return layer_; }

private:
    int semitoneVoiceOf(const kit::Control* control) const;

    std::int32_t b_;
    RhEngine* engine_;
    std::int32_t layerOffset_;
    int layer_;
    ProtectedPresetMenu* presetMenu_ = nullptr;
    ToggleButton* multiplier_ = nullptr;
    HorizSlider* mix_ = nullptr;
    SteppedSwitch* phase_ = nullptr;
    ToggleButton* voices_[kVoiceCount] = {};
    HorizSlider* levels_[kVoiceCount] = {};
    BitmapKnob* pans_[kVoiceCount] = {};
    SemitoneMenu* semitones_[kVoiceCount] = {};
    BitmapKnob* tunes_[kVoiceCount] = {};
    WhiteTextLabel* typeHolder_ = nullptr;
};

// The HARM page of a layer edit pane for its setup (at the synth pages' place).
struct LayerEditSetup;
LayerSubPage* makeHarmonyPage(const LayerEditSetup& setup);
