#pragma once
// One of the part's LFOs as the musician shapes it: shape (a menu over a picture of
// nine shapes, with a wrapping stepper), rate and depth knobs, retrigger menu, sync,
// bipolar, unidirectional and delay, and a menu of "lfo" presets (root "LFOModule")
// that saves and loads the LFO's 16 parameters. The stored "type" differs from the
// menu's order; two tables map between them. LfoSourcePage is the same pane laid out
// for the modulation matrix's source area. Main thread only.
#include "GOPane.h"
#include "PresetMenus.h"

#include <cstdint>

class BitmapKnob;
class HorizSlider;
class PopupMenu;
class ProtectedPresetMenu;
class RhEngine;
class StepperButtons;
class StripSwitch;
class ToggleButton;

class LfoPresetsPane : public GOPane, public PresetMenuOwner {
public:
    static constexpr int kShapeCount = 9;
    static constexpr int kParameterCount = 16;
    static constexpr std::int32_t kFirstLfoParameter = 2169;
    static constexpr const char* kPresetRoot = "LFOModule";
    static constexpr const char* kPresetExtension = "lfo";
    // Resources: the nine-shape picture, the unidirectional slider's handle, the delay
    // switch and the sync switch.
    static constexpr std::int32_t kShapeBitmapId = 6061;
    static constexpr std::int32_t kUnidirectionalHandleId = 6063;
    static constexpr std::int32_t kDelaySwitchId = 50117;
    static constexpr std::int32_t kSyncSwitchId = 50115;
    // Offsets of the controlled parameters from the LFO's first one.
    enum Offset : std::int32_t {
        kTypeOffset = 0,
        kDepthOffset = 2,
        kRateOffset = 3,
        kSyncOffset = 10,
        kRetriggerOffset = 11,
        kDelayOffset = 12,
        kBipolarOffset = 13,
        kUnidirectionalOffset = 15,
    };

    // Tags are parameterBase + 16 k + offset; the engine's LFO starts at 2169 + 16 k.
    LfoPresetsPane(int k, double x, double y, std::int32_t parameterBase, GOControlListener* owner,
                   RhEngine* engine);
    ~LfoPresetsPane() override;
    const char* getTypeName() const override { return "LfoPresetsPane"; }

    // The stored type of a menu index and back; 0 and anything outside 1..8 map to 0.
    static int typeOfMenuIndex(int index);
    static int menuIndexOfType(int type);

    void valueChanged(kit::DrawContext* context, kit::Control* control) override;
    void setParameter(std::int32_t tag, float value) override;
    void notifySubPanes(std::int32_t code) override;

    // The LFO's 16 parameters as an "LFOModule" file; false when nothing was written.
    bool savePresetFile(const char* path);
    // Replaces the LFO's parameters from an "LFOModule" file (another root changes
    // nothing) and asks the editor to show the values again either way. False when
    // the file was not read.
    bool loadPresetFile(const char* path);
    bool savePreset(const SimpleString& path, std::int32_t kind) override;
    void loadPreset(const SimpleString& path, std::int32_t kind) override;

    int lfoIndex() const { return k_; }
    std::int32_t firstTag() const { return t_; }
    std::int32_t firstParameter() const { return first_; }
    ProtectedPresetMenu* presetMenu() const { return presetMenu_; }
    PopupMenu* shapeMenu() const { return shapeMenu_; }
    StripSwitch* shapePicture() const { return shapePicture_; }
    StepperButtons* shapeStepper() const { return stepper_; }
    BitmapKnob* rateKnob() const { return rateKnob_; }
    BitmapKnob* depthKnob() const { return depthKnob_; }
    HorizSlider* unidirectionalSlider() const { return unidirectional_; }
    HorizSlider* bipolarSlider() const { return bipolar_; }
    ToggleButton* delaySwitch() const { return delay_; }
    PopupMenu* retriggerMenu() const { return retrigger_; }
    ToggleButton* syncSwitch() const { return sync_; }

protected:
    // The shape at a menu index (both the menu and the picture), told to the owner as
    // the stored type.
    void chooseShape(kit::DrawContext* context, int index);
    // Asks the editor to send the LFO's 16 parameters to the panes again.
    void sendLfoRefresh();

    int k_;
    std::int32_t t_;
    std::int32_t first_;
    RhEngine* engine_;
    ProtectedPresetMenu* presetMenu_ = nullptr;
    StripSwitch* shapePicture_ = nullptr;
    PopupMenu* shapeMenu_ = nullptr;
    StepperButtons* stepper_ = nullptr;
    BitmapKnob* rateKnob_ = nullptr;
    BitmapKnob* depthKnob_ = nullptr;
    HorizSlider* unidirectional_ = nullptr;
    HorizSlider* bipolar_ = nullptr;
    ToggleButton* delay_ = nullptr;
    PopupMenu* retrigger_ = nullptr;
    ToggleButton* sync_ = nullptr;
};

// The pane in the modulation matrix's source area (x, y its corner).
class LfoSourcePage : public LfoPresetsPane {
public:
    static constexpr std::int32_t kDelaySwitchId = 6355;

    LfoSourcePage(int k, double x, double y, std::int32_t parameterBase, GOControlListener* owner,
                  RhEngine* engine);
    const char* getTypeName() const override { return "LfoSourcePage"; }
};
