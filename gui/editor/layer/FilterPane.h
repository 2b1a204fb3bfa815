#pragma once
// The "Filter" page of a layer: the layer's filter module of 78 parameters (two filters
// with their types, cutoff, resonance and variant offsets, on switches, routing, mix,
// gain, key tracking and envelope depth) and its presets, files with the extension
// "filter" under "Filters". A preset selector (which the layer's Edit page shows too)
// and a protected preset menu list the same presets and show the same one; the name
// shown is the module's "Filt Name" text, "Modified" after a change of filter type.
//
// Tags are the module's first host parameter plus an offset; the engine numbers the
// same module from its engine base. Presets are read and written on the main thread
// through the part engine.
#include "LayerSubPage.h"
#include "PresetMenus.h"

#include <cstdint>

class BitmapKnob;
class HorizSlider;
class MenuSelector;
class PresetSelector;
class ProtectedPresetMenu;
class RhEngine;
class StripSwitch;
class ToggleButton;

namespace kit {
class Bitmap;
}

class FilterPane : public LayerSubPage, public PresetMenuOwner {
public:
    static constexpr std::int32_t kParameterCount = 78;
    static constexpr std::int32_t kOnOffset = 0;           // "act"
    static constexpr std::int32_t kParallelOffset = 1;     // "para"
    static constexpr std::int32_t kMixOffset = 2;          // "bal"
    static constexpr std::int32_t kCutoffOffset = 3;       // "freq"
    static constexpr std::int32_t kResonanceOffset = 4;    // "res"
    static constexpr std::int32_t kKeyTrackingOffset = 5;  // "key"
    static constexpr std::int32_t kKeyInvertOffset = 6;    // "keyinv"
    static constexpr std::int32_t kKeyMidOffset = 7;       // "keymp"
    static constexpr std::int32_t kEnvDepthOffset = 8;     // "envdpth"
    static constexpr std::int32_t kEnvInvertOffset = 9;    // "envdpthinv"
    static constexpr std::int32_t kNameOffset = 10;        // "name": the "Filt Name" text
    static constexpr std::int32_t kVariantOffset = 11;     // "sprd"
    static constexpr std::int32_t kFilterOnOffsets[2] = {12, 17};        // "act1", "act2"
    static constexpr std::int32_t kTypeOffsets[2] = {13, 18};            // "type1", "type2"
    static constexpr std::int32_t kCutOffsetOffsets[2] = {14, 19};       // "freq1", "freq2"
    static constexpr std::int32_t kResOffsetOffsets[2] = {15, 20};       // "res1", "res2"
    static constexpr std::int32_t kVariantOffsetOffsets[2] = {16, 21};   // "pan1", "pan2"
    static constexpr std::int32_t kDistPostOffset = 22;    // "distPost"
    static constexpr std::int32_t kGainOffset = 31;        // "FMP30"
    static constexpr std::int32_t kSelectorTag = 0;
    static constexpr std::int32_t kMenuTag = 1;
    // Its own token: the part editor's resume after a patch change uses 34351.
    static constexpr std::int32_t kUndoToken = 34346;
    static constexpr const char* kPresetExtension = "filter";
    static constexpr const char* kPresetFolder = "Filters";
    static constexpr const char* kUndoLabel = "Filter Preset";
    static constexpr const char* kModifiedName = "Modified";
    // The type menus' step buttons and the key-tracking middle switch.
    static constexpr std::int32_t kTypeUpId = 50147;
    static constexpr std::int32_t kTypeDownId = 50148;
    static constexpr std::int32_t kKeyMidSwitchId = 6381;
    static constexpr std::int32_t kFilterToggleId = 8303;

    struct Bitmaps {
        kit::Bitmap* background = nullptr;
        kit::Bitmap* onToggle = nullptr;
        kit::Bitmap* keyInvertToggle = nullptr;
        kit::Bitmap* envInvertToggle = nullptr;
        kit::Bitmap* routingSwitch = nullptr;
        kit::Bitmap* postSwitch = nullptr;
        kit::Bitmap* knob = nullptr;
        kit::Bitmap* knobHighlight = nullptr;
    };

    // x, y: the pane's origin; tagBase: the module's first host parameter; `ignored`
    // is accepted and not used; engineBase: the module's first engine parameter; the
    // preset selector sits at (selectorX + 8, selectorY - 1).
    FilterPane(std::int32_t x, std::int32_t y, std::int32_t tagBase, std::int32_t ignored, GOControlListener* owner,
               RhEngine* engine, std::int32_t engineBase, double selectorX, double selectorY, const Bitmaps& bitmaps);
    ~FilterPane() override;
    const char* getTypeName() const override { return "FilterPane"; }

    void valueChanged(kit::DrawContext* context, kit::Control* control) override;
    void notifySubPanes(std::int32_t code) override;
    void setParameter(std::int32_t tag, float value) override;
    // The selector the Edit page shows: whoever adds it to a page takes a reference.
    kit::Control* presetSelector() override;

    // One undo step "Filter Preset": the file into the module, the file's name as the
    // module's name, then all 78 values reported to the owner. Only the menus' kinds.
    void loadPreset(const SimpleString& path, std::int32_t kind) override;
    // Names the module after the file (not after the copy buffer), then writes it.
    bool savePreset(const SimpleString& path, std::int32_t kind) override;

    PresetSelector* selector() const { return selector_; }
    ProtectedPresetMenu* presetMenu() const { return presetMenu_; }
    PresetMenu* selectorMenu() const;
    MenuSelector* typeMenu(int filter) const { return filter == 0 || filter == 1 ? typeMenus_[filter] : nullptr; }
    BitmapKnob* knob(std::int32_t offset) const;
    HorizSlider* slider(std::int32_t offset) const;
    std::int32_t tagBase() const { return base_; }
    std::int32_t engineBase() const { return engineBase_; }

private:
    void showName(const char* name);
    void setNameText(const char* name);
    bool isPresetControl(const kit::Control* control) const;

    std::int32_t base_;
    RhEngine* engine_;
    std::int32_t engineBase_;
    PresetSelector* selector_ = nullptr;
    ProtectedPresetMenu* presetMenu_ = nullptr;
    MenuSelector* typeMenus_[2] = {};
    kit::Control* fields_[kParameterCount] = {};
};

// The Filter page of a layer edit pane for its setup.
struct LayerEditSetup;
LayerSubPage* makeLayerFilterPage(const LayerEditSetup& setup);
