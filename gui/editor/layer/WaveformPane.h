#pragma once
// The choice and picture of one oscillator's waveform of a layer: the main oscillator
// (mode -1), the FM modulator (-2) or the ring modulator (-3). A waveform selector lists
// the built-in waveforms followed by the product's waveform bundle archives; every
// choice goes to the part editor's waveform handler, which sets the engine. The picture
// is fetched from the engine at the next idle after the waveform or one of its shape
// parameters changed; it comes from the engine's parameters and loaded tables, never
// from a voice, and never waits for the audio thread. Main thread only.
#include "GOPane.h"
#include "KitTypes.h"
#include "PresetMenus.h"

#include <cstdint>

class PopupMenu;
class RhEngine;
class SimpleString;
class StringList;
class TextLabel;
class WaveformBundleSelector;
class WaveformMenuHandler;
class WhiteTextLabel;

// The built-in waveform names of a layer's main oscillator, in menu order, and the
// folder of the product's bundle archives. Appends to names; callers may edit the list.
void fillWaveformNames(RhEngine* engine, SimpleString& folderOut, StringList& namesOut);

// How a waveform pane looks; the defaults are the synth pages' own.
struct WaveformPaneLook {
    float curveFraction = 0.88f;   // the share of the height the curve takes
    float gain = 0.4f;             // the curve's height scale
    std::int32_t pointCount = 109;
    std::int32_t margin = 47;
    double height = 120;
    kit::Bitmap* background = nullptr;
    std::uint32_t lineColour = 0xffffffffu;  // ARGB
    std::uint32_t fillColour = 0x00ffffffu;  // ARGB; transparent white fills nothing
    std::int32_t style = 0;
    std::int32_t lineWidth = 2;
};

class WaveformPane : public GOPane, public PresetMenuOwner {
public:
    enum Mode : int { kMain = -1, kFm = -2, kRing = -3 };
    // The label an archive choice records, and the token that keeps the load's own
    // parameter changes out of the undo ring.
    static constexpr const char* kUndoLabel = "Waveform";
    static constexpr int kUndoToken = 1515;
    static constexpr int kLearnKind = 6;

    // The waveform tag of a mode, from the layer's first parameter; the shape,
    // symmetry and hard-sync tags (-1 for a mode without them).
    static std::int32_t waveformTag(std::int32_t base, int mode);
    static std::int32_t shapeTag(std::int32_t base, int mode, int which);

    WaveformPane(double x, double y, GOControlListener* owner, const SimpleString& archiveFolder,
                 std::int32_t parameterBase, const WaveformPaneLook& look, int layer, RhEngine* engine,
                 WaveformMenuHandler* handler, const StringList& names, int mode);
    ~WaveformPane() override;
    const char* getTypeName() const override { return "WaveformPane"; }

    void valueChanged(kit::DrawContext* context, kit::Control* control) override;
    void setParameter(std::int32_t tag, float value) override;
    std::int32_t idle() override;
    void markDirty() { dirty_ = true; }

    // The selector's hook: nothing to save; a chosen archive waveform loads.
    bool savePreset(const SimpleString& path, std::int32_t kind) override;
    void loadPreset(const SimpleString& path, std::int32_t kind) override;
    void waveformFileChosen(const char* path);

    WaveformBundleSelector* selector() const { return selector_; }
    PopupMenu* menu() const;
    // Whether the selector's menu has its entries.
    bool menuFilled() const;
    bool outlineStale() const { return dirty_; }
    int mode() const { return mode_; }
    WhiteTextLabel* tagHolder(int which) const { return which >= 0 && which < 3 ? holders_[which] : nullptr; }

    // The caption of the selector's small stepper, which steps the waveform, for the
    // synth pages (a custom page shows what its designer placed): right of it, or below
    // it, ending at its right edge, where the page's frame leaves no room on the right.
    // Made at the first call; placed again after a page moves the stepper.
    static constexpr const char* kStepperCaption = "Waveform";
    enum class CaptionSide { Right, Below };
    void placeStepperCaption(CaptionSide side);
    TextLabel* stepperCaption() const { return stepperCaption_; }

private:
    WaveformMenuHandler* handler_;
    int layer_;
    RhEngine* engine_;
    int mode_;
    bool dirty_ = true;
    WaveformBundleSelector* selector_ = nullptr;
    WhiteTextLabel* holders_[3] = {};
    TextLabel* stepperCaption_ = nullptr;
};
