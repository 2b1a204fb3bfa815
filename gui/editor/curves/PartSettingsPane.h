#pragma once
// The part editor's "Main" page: one part's performance settings (polyphony, octave,
// tuning file, velocity presets, pitch bend, level with meters, master filter, time
// scale, solo and glide, and the part's latch, trigger, gain, MIDI channel, output,
// sustain and expression), with a two-page switch showing the patch's information or
// its two layers side by side.
//
// Every control carries its parameter index as tag; values arrive through
// setParameter and changes go to the owner (the part editor). On top of that the pane
// links controls to each other: both layers' glide and octave, the velocity presets
// (one undo step), the gain steps, the glide-time curve and the marker pictures.
// Main thread only.
#include "GOPane.h"
#include "PartEditorPaneFaces.h"
#include "PresetMenus.h"

#include <cstdint>

class DecibelStepMenu;
class DoubleLabelledHorizSlider;
class HorizSlider;
class ImageControl;
class LibraryItemRef;
class ListPane;
class NumberMenu;
class OctaveMenu;
class PageSwitchPane;
class PatchImageView;
class PopupMenu;
class PushButton;
class RhEngine;
class SimpleString;
class SteppedPopupMenu;
class StripSwitch;
class StyledTextLabel;
class SwitchedPagePane;
class TextLabel;
class ToggleButton;
class TuningFileMenu;
class VelocityCurvePresetsPane;
class VertSlider;
class VertStripSwitch;
class WaveformMenuHandler;
class WhiteTextLabel;

// What the layers page asks of a layer's waveform display (the layer source pane's
// waveform view, from a library the part editor links): built at (x, y) with the
// layer's parameter base, and asked for the name of the waveform it shows.
struct LayerWaveformViewRequest {
    double x = 0;
    double y = 0;
    GOControlListener* owner = nullptr;
    std::int32_t layerBase = 0;
    int layer = 0;
    RhEngine* engine = nullptr;
    WaveformMenuHandler* handler = nullptr;
};
using LayerWaveformViewMaker = GOPane* (*)(const LayerWaveformViewRequest& request);
// The view's waveform name; false leaves the pane to name the oscillator type itself.
using LayerWaveformNameReader = bool (*)(GOPane* view, SimpleString& out);
// Installed once at start-up; without one the layers page names the type only.
void setLayerWaveformView(LayerWaveformViewMaker maker, LayerWaveformNameReader reader);

class PartSettingsPane : public GOPane, public PartMainPageFace {
public:
    static constexpr std::int32_t kBackgroundId = 46202;
    static constexpr std::int32_t kMarkerId = 6307;
    static constexpr std::int32_t kVelocityPresetsId = 47900;
    static constexpr std::int32_t kSustainModeId = 47901;
    static constexpr std::int32_t kVelocityUndoToken = 877;
    static constexpr std::int32_t kSoundSourceStep = 10000;
    static constexpr std::int32_t kLayerStride = 422;
    static constexpr std::int32_t kGainZeroEntry = 24;
    static constexpr std::int32_t kNormalTimeScale = 3;
    static constexpr const char* kEqualTemperament = "Equal Temperament";
    // The per-part master parameters, plus the part number.
    static constexpr std::int32_t kLatchFirst = 129;
    static constexpr std::int32_t kTriggerFirst = 146;
    static constexpr std::int32_t kSustainEnableFirst = 163;
    static constexpr std::int32_t kExpressionFirst = 214;
    static constexpr std::int32_t kOutputFirst = 296;
    static constexpr std::int32_t kChannelFirst = 313;

    // (x, y) is the origin of every place; `base` is the part's P (also the pane id).
    // The solo and mute buttons (may be null) are the window's; `ignored` is accepted
    // for the callers' sake; `layoutFlag` is false for every part editor.
    PartSettingsPane(double x, double y, GOControlListener* owner, std::int32_t base, RhEngine* engine,
                     std::int32_t levelTag, kit::Control* soloButton, kit::Control* muteButton,
                     VelocityCurvePresetsPane* velocityPresets, std::int32_t ignored,
                     WaveformMenuHandler* waveformHandler, bool layoutFlag);
    ~PartSettingsPane() override;
    const char* getTypeName() const override { return "PartSettingsPane"; }

    void valueChanged(kit::DrawContext* context, kit::Control* control) override;
    void notifySubPanes(std::int32_t code) override;
    void setParameter(std::int32_t tag, float value) override;

    // For tag 0 the engine loads the tuning file and marks its patch modified.
    void loadTuningFile(const char* path, std::int32_t tag);
    // The patch's "Description" into the description list.
    void showDescription(LibraryItemRef* reference);
    void setLevelMeters(float left, float right);
    // Selects the engine's tuning file (or "Equal Temperament") in any tuning menu.
    static void syncTuningMenu(TuningFileMenu* menu, RhEngine* engine);
    // The glide-time curve: slider position to parameter, and back.
    static float glidePositionToValue(float position);
    static float glideValueToPosition(float value);

    // ---- PartMainPageFace ----
    kit::Control* tuningFileMenu() override;
    kit::Control* glideToggle(int layer) override;
    kit::Control* bothLayersGlideToggle() override;
    kit::Control* velocityButton() override;
    kit::Control* patchPicture() override;
    kit::Control* layerInfoButton(int layer) override;
    kit::Control* layerPicture(int layer) override;
    void showLayerName(int layer, const char* name) override;
    void showLayerPicture(int layer, LibraryItemRef* ref) override;
    void periodic(float left, float right) override { setLevelMeters(left, right); }

    // ---- for the part editor and tests ----
    StripSwitch* velocityPresets() const { return velocityPresets_; }
    VertSlider* glideTime() const { return glideTime_; }
    DecibelStepMenu* gainMenu() const { return gain_; }
    OctaveMenu* octaveMenu() const { return octave_; }
    SteppedPopupMenu* polyphonyMenu() const { return polyphony_; }
    NumberMenu* bendDownMenu() const { return bendDown_; }
    NumberMenu* bendUpMenu() const { return bendUp_; }
    ToggleButton* bothGlide() const { return bothGlide_; }
    TuningFileMenu* tuningMenu() const { return tuning_; }
    ImageControl* tuningMarker() const { return tuningMarker_; }
    ImageControl* timeScaleMarker() const { return timeScaleMarker_; }
    PopupMenu* timeScaleMenu() const { return timeScale_; }
    PopupMenu* layerModeMenu() const { return layerMode_; }
    SwitchedPagePane* pageSwitch() const { return pageSwitch_; }
    PageSwitchPane* layerPageSwitch(int layer) const { return layerPages_[layer & 1]; }
    TextLabel* waveformLabel(int layer) const { return layer_[layer & 1].waveformName; }
    TextLabel* sourceNameLabel(int layer) const { return layer_[layer & 1].sourceName; }
    ListPane* descriptionList() const { return description_; }
    // The framed field behind the description list and its scroll bar.
    TextLabel* descriptionFace() const { return descriptionFace_; }
    StripSwitch* triggerDisplay() const { return triggerDisplay_; }
    DoubleLabelledHorizSlider* levelSlider() const { return level_; }
    TextLabel* patchNameLabel() const { return patchName_; }
    TextLabel* patchLibraryLabel() const { return library_; }
    TextLabel* patchSizeLabel() const { return size_; }
    PatchImageView* partPicture() const { return picture_; }
    int partNumber() const { return part_; }
    std::int32_t base() const { return P_; }
    VelocityCurvePresetsPane* velocityPresetsPane() const { return velocityPane_; }

private:
    struct LayerControls {
        StyledTextLabel* onOff = nullptr;
        TextLabel* sourceName = nullptr;
        ImageControl* frame = nullptr;
        PatchImageView* picture = nullptr;
        PushButton* info = nullptr;
        PushButton* previous = nullptr;
        PushButton* next = nullptr;
        TextLabel* waveformName = nullptr;
        GOPane* waveformView = nullptr;
        HorizSlider* level = nullptr;
    };

    // The tuning-file menu's listener: nothing to save; a chosen file loads.
    class TuningListener : public PresetMenuOwner {
    public:
        explicit TuningListener(PartSettingsPane* pane) : pane_(pane) {}
        bool savePreset(const SimpleString& path, std::int32_t kind) override;
        void loadPreset(const SimpleString& path, std::int32_t kind) override;

    private:
        PartSettingsPane* pane_;
    };

    void buildMainControls(double x, double y, std::int32_t levelTag, kit::Control* solo, kit::Control* mute);
    void buildInfoPage(double x, double y);
    void buildLayer(double x, double y, int l, WaveformMenuHandler* handler);
    void applyVelocityPreset();
    void send(kit::DrawContext* context, std::int32_t tag, float value);
    void forward(kit::DrawContext* context, kit::Control* control);
    void resyncTuningMenu();
    void showTuningMarker();
    void showLayerType(int l, float value);
    void markOverlay();

    TuningListener tuningListener_;
    RhEngine* engine_;
    VelocityCurvePresetsPane* velocityPane_;
    std::int32_t P_;
    int part_ = 0;

    GOPane* infoPage_ = nullptr;
    GOPane* layersPage_ = nullptr;
    PageSwitchPane* layerPages_[2] = {};
    GOPane* sourcePages_[2] = {};
    GOPane* waveformPages_[2] = {};
    SwitchedPagePane* pageSwitch_ = nullptr;

    WhiteTextLabel* tuningTrigger_ = nullptr;
    SteppedPopupMenu* polyphony_ = nullptr;
    OctaveMenu* octave_ = nullptr;
    TuningFileMenu* tuning_ = nullptr;
    ImageControl* tuningMarker_ = nullptr;
    StripSwitch* velocityPresets_ = nullptr;
    WhiteTextLabel* velocityButton_ = nullptr;
    NumberMenu* bendDown_ = nullptr;
    NumberMenu* bendUp_ = nullptr;
    DoubleLabelledHorizSlider* level_ = nullptr;
    HorizSlider* cutoff_ = nullptr;
    VertStripSwitch* filterMode_ = nullptr;
    HorizSlider* resonance_ = nullptr;
    ImageControl* timeScaleMarker_ = nullptr;
    PopupMenu* timeScale_ = nullptr;
    ToggleButton* soloMode_ = nullptr;
    ToggleButton* soloLegato_ = nullptr;
    ToggleButton* bothGlide_ = nullptr;
    ToggleButton* glideLegato_ = nullptr;
    VertSlider* glideTime_ = nullptr;
    ToggleButton* glide_[2] = {};
    ToggleButton* latch_ = nullptr;
    StripSwitch* triggerDisplay_ = nullptr;
    PopupMenu* trigger_ = nullptr;
    DecibelStepMenu* gain_ = nullptr;
    PopupMenu* channel_ = nullptr;
    PopupMenu* output_ = nullptr;
    VertStripSwitch* sustainMode_ = nullptr;
    ToggleButton* expression_ = nullptr;
    ToggleButton* sustainEnable_ = nullptr;
    WhiteTextLabel* overlay_ = nullptr;
    PopupMenu* layerMode_ = nullptr;
    kit::Control* solo_ = nullptr;
    kit::Control* mute_ = nullptr;

    TextLabel* patchName_ = nullptr;
    TextLabel* library_ = nullptr;
    TextLabel* size_ = nullptr;
    ImageControl* pictureFrame_ = nullptr;
    PatchImageView* picture_ = nullptr;
    ListPane* description_ = nullptr;
    TextLabel* descriptionFace_ = nullptr;
    PushButton* infoButton_ = nullptr;
    ImageControl* layersBackground_ = nullptr;
    LayerControls layer_[2];
};

// Registers the "Main" page maker of the part editor.
void installPartSettingsPage();
