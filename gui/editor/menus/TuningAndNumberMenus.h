#pragma once
// The small menus the part settings page, the System page and the custom control
// pages share: the tuning-file menu over the data folder's "Settings Library/Presets/
// Tuning File", the octave menu ("+2" .. "-2", "0" its default), the number menu
// ("0" .. "24", the pitch-bend ranges) and the decibel menu, which reports no step
// count so that a learned controller sweeps it continuously.
#include "PresetMenus.h"
#include "SteppersAndContextMenus.h"

#include <cstdint>

class RhEngine;

namespace kit {
class Bitmap;
}

// The extension of tuning files, without the dot.
const SimpleString& tuningFileExtension();

class TuningFileMenu : public PresetMenu {
public:
    static constexpr double kInitialWidth = 40;
    // The engine gives the product's data folder (null: the shared data folder's
    // product folder); `presetListener` hears load(path, tag) when a file is chosen and
    // `owner` the change that follows.
    TuningFileMenu(RhEngine* engine, double x, double y, PresetMenuOwner* presetListener,
                   GOControlListener* owner, std::int32_t tag);
    const char* getTypeName() const override { return "TuningFileMenu"; }

    // The folder the menu lists for a data folder.
    static SimpleString folderFor(const char* dataFolder);
};

class OctaveMenu : public SteppedPopupMenu {
public:
    static constexpr std::int32_t kEntryCount = 5;
    static constexpr std::int32_t kZeroIndex = 2;
    OctaveMenu(double x, double y, GOControlListener* listener, std::int32_t tag, double width,
               std::int32_t stepperKind, kit::Bitmap* stepperSkin);
    const char* getTypeName() const override { return "OctaveMenu"; }
    // The octaves of an entry (+2 for entry 0 down to -2 for entry 4).
    static std::int32_t octavesOfIndex(std::int32_t index) { return kZeroIndex - index; }
};

class NumberMenu : public SteppedPopupMenu {
public:
    static constexpr std::int32_t kEntryCount = 25;
    NumberMenu(double x, double y, GOControlListener* listener, std::int32_t tag, double width,
               std::int32_t stepperKind, kit::Bitmap* stepperSkin);
    const char* getTypeName() const override { return "NumberMenu"; }
};

// A stepped menu of the 35 decibel entries (-24 .. +10 dB) the builder adds.
class DecibelStepMenu : public SteppedPopupMenu {
public:
    DecibelStepMenu(double x, double y, GOControlListener* listener, std::int32_t tag, double width,
                    std::int32_t stepperKind, kit::Bitmap* stepperSkin);
    const char* getTypeName() const override { return "DecibelStepMenu"; }
    // Continuous for a learned controller: no step count.
    std::int32_t getChoiceCount(char* text) override;
};
