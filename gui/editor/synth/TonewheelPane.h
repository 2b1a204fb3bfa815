#pragma once
// The drawbar organ of a layer: nine manual and two pedal drawbars, the percussion,
// vibrato and speaker controls, a menu of "tonewheel" presets and 22 small registration
// icons read from "DrawbarPresets.dat" beside the presets.
//
// Control tags are the pane id plus an offset; the organ's 29 parameters start at
// offset 32. Presets read and write the engine's parameters from presetBase + 32 (the
// builder gives both bases). Main thread only; the registration file is read and
// written under one process-wide mutex that no audio code takes.
#include "GOPane.h"
#include "PresetMenus.h"

#include <cstddef>
#include <cstdint>

class DrawbarPresetButton;
class LabelledKnob;
class LabelledTextChoice;
class LabelledToggleButton;
class LabelledVertSlider;
class ProtectedPresetMenu;
class RhEngine;
class TextLabel;
class ToggleButton;
class WhiteTextLabel;

namespace kit {
class Bitmap;
}

// One registration: nine drawbar settings 0 .. 8, from the 16' bar to the 1' bar.
struct DrawbarRegistration {
    std::int32_t bars[9];
};

// Reads registration lines from text: line k sets registration k, up to `count` lines.
// Each setting is the next character after any spaces, taken as a digit and clamped to
// 0 .. 8; the end of a line ends its registration, so the settings after it keep what
// they held. Only the first 63 characters of a line count. Answers the lines read.
int parseDrawbarRegistrations(const char* text, std::size_t size, DrawbarRegistration* out, int count);

// Where the icons' first registrations come from: numbers 0 .. 2147483647.
class RegistrationRandom {
public:
    virtual ~RegistrationRandom() = default;
    virtual std::int32_t next() = 0;
};

class TonewheelPane : public GOPane, public PresetMenuOwner {
public:
    static constexpr std::int32_t kPresetTag = 529;
    static constexpr std::int32_t kUndoToken = 6322;
    static constexpr std::int32_t kIconCount = 22;
    static constexpr std::int32_t kOrganOffset = 32;
    static constexpr std::int32_t kLeslieOffset = 45;
    static constexpr std::int32_t kVibratoOffset = 46;
    static constexpr const char* kPresetRoot = "Tonewheel";
    static constexpr const char* kPresetExtension = "tonewheel";
    static constexpr const char* kRegistrationFile = "DrawbarPresets.dat";

    // `engine` gives the parameters, the data folder and the undo ring (not owned).
    // `kept` is stored for the builder. Without a background the pane draws its own
    // five panels. `random` (not owned) fills the icons first; null takes rand().
    TonewheelPane(std::int32_t x, std::int32_t y, std::int32_t paneId, GOControlListener* owner, RhEngine* engine,
                  std::int32_t presetBase, std::int32_t kept, kit::Bitmap* background, kit::Bitmap* powerBitmap,
                  RegistrationRandom* random = nullptr);
    ~TonewheelPane() override;
    const char* getTypeName() const override { return "TonewheelPane"; }

    // Every control (icons included) goes on to the owner unchanged.
    void valueChanged(kit::DrawContext* context, kit::Control* control) override;
    void notifySubPanes(std::int32_t code) override;

    // The organ settings as a "Tonewheel" preset; false when nothing was written.
    bool savePresetFile(const char* path);
    // One undo step ("Tonewheel Preset" for the menu's tag, "Tonewheel" otherwise);
    // only the menu's tag reads the file, sets the engine and refreshes the switches.
    void loadPresetFile(const char* path, std::int32_t tag);
    bool savePreset(const SimpleString& path, std::int32_t kind) override;
    void loadPreset(const SimpleString& path, std::int32_t kind) override;

    // Random registrations, then those of the file beside the presets.
    void loadDrawbarPresets();
    // Writes the 22 registrations to that file; false when it was not written.
    bool saveDrawbarPresets();

    ProtectedPresetMenu* presetMenu() const { return presetMenu_; }
    DrawbarPresetButton* icon(int k) const { return k >= 0 && k < kIconCount ? icons_[k] : nullptr; }
    LabelledToggleButton* leslieSwitch() const { return leslieOn_; }
    LabelledToggleButton* vibratoSwitch() const { return vibratoOn_; }
    LabelledKnob* vibratoComplexity() const { return vibratoComplexity_; }
    LabelledTextChoice* percussionVolume() const { return percussionChoices_[0]; }
    LabelledVertSlider* drawbar(int j) const { return j >= 0 && j < 11 ? drawbars_[j] : nullptr; }
    TextLabel* panel(int i) const { return i >= 0 && i < 5 ? panels_[i] : nullptr; }
    std::int32_t loadingFlag() const { return loading_; }
    std::int32_t keptValue() const { return kept_; }
    std::int32_t presetBase() const { return presetBase_; }

private:
    void registrationFilePath(SimpleString& out) const;
    // The pane's change notification: the editor shows the organ parameters again.
    void sendOrganRefresh();

    RhEngine* engine_;
    std::int32_t presetBase_;
    std::int32_t kept_;
    std::int32_t loading_ = 0;
    RegistrationRandom* random_;
    ProtectedPresetMenu* presetMenu_ = nullptr;
    TextLabel* panels_[5] = {};
    ToggleButton* power_ = nullptr;
    LabelledToggleButton* leslieOn_ = nullptr;
    LabelledToggleButton* vibratoOn_ = nullptr;
    LabelledKnob* vibratoComplexity_ = nullptr;
    LabelledVertSlider* drawbars_[11] = {};
    LabelledTextChoice* percussionChoices_[4] = {};
    DrawbarPresetButton* icons_[kIconCount] = {};
};
