#pragma once
// The sound-source section of a layer's Edit page. A layer sounds from its sampled
// sound source (oscillator type 10000) or from a synth waveform: the pane shows the
// sample view (the source's picture and name with previous and next buttons) or the
// synth view (a `WaveformPane` whose name and arrows sit where the sample view's are),
// and a "Sample / Synth" switch flips the layer between the two. The view follows the
// engine's type only; the switch just sends. Below: the source options of the kind on
// show (`SourceOptionsPane`) and the section buttons and lamps FM, RING, WS and HARM,
// which lead to the synth pages and turn the sections on and off. Main thread only.
#include "LayerSubPage.h"
#include "WaveformPane.h"

#include <cstdint>

class BitmapKnob;
class HorizSlider;
class MainOscPage;
class PageSwitchPane;
class PatchImageView;
class PushButton;
class RhEngine;
class StripSwitch;
class TextLabel;
class ToggleButton;
class TriStateButton;
class WaveformMenuHandler;
class WaveformPane;
class WhiteTextLabel;

// The sample options (reverse, timbre, timbre mode, start) and the synth options
// (shape, symmetry, hard sync, analog, phase) as two pages of the source pane's
// options switch.
class SourceOptionsPane : public GOPane {
public:
    SourceOptionsPane(std::int32_t x, std::int32_t y, PageSwitchPane* optionsSwitch, std::int32_t P, std::int32_t b,
                      GOControlListener* owner, int layer);
    ~SourceOptionsPane() override;
    const char* getTypeName() const override { return "SourceOptionsPane"; }

    GOPane* samplePage() const { return samplePage_; }
    GOPane* synthPage() const { return synthPage_; }

private:
    PageSwitchPane* optionsSwitch_;
    GOPane* samplePage_;
    GOPane* synthPage_;
};

class LayerSourcePane : public LayerSubPage {
public:
    static constexpr std::int32_t kTypeOffset = 0;
    static constexpr std::int32_t kWaveShaperOffset = 409;  // "act" of the wave shaper
    static constexpr int kSoundSourceType = 10000;
    static constexpr const char* kUndoLabel = "Sample / Synth";
    static constexpr int kUndoToken = 277;
    // Bundle pictures of this editor's manifest.
    static constexpr std::int32_t kSynthViewBackground = 47208;
    static constexpr std::int32_t kFirstSectionButton = 47209;  // FM, RING, WS, UNISON, HARM, GRAN
    static constexpr std::int32_t kSectionLamp = 47215;
    static constexpr std::int32_t kKindSwitch = 47222;
    // How the synth view's waveform pane looks.
    static WaveformPaneLook waveformLook();

    // (x, y): the layer edit pane's origin; P and b: the part's and the layer's first
    // parameters; wsTag: b + 409. The MAIN page's sub-page follows this pane's view.
    LayerSourcePane(std::int32_t x, std::int32_t y, std::int32_t P, std::int32_t b, std::int32_t wsTag,
                    GOControlListener* owner, RhEngine* engine, WaveformMenuHandler* handler, int layer,
                    MainOscPage* mainPage);
    ~LayerSourcePane() override;
    const char* getTypeName() const override { return "LayerSourcePane"; }

    void valueChanged(kit::DrawContext* context, kit::Control* control) override;
    void setParameter(std::int32_t tag, float value) override;
    // The view of a kind: 0 the sample, 1 the synth.
    void showSourceKind(int kind);

    // LayerSubPage
    GOPane* waveformPane() override;
    kit::Control* previousButton() override;
    kit::Control* nextButton() override;
    kit::Control* sectionButton(int section) override;
    kit::Control* sectionLamp(int section) override;
    kit::Control* sectionArea(int section) override;
    kit::Control* pictureArea() override;
    void showSoundSource(const char* name, LibraryItemRef* item, Index* index) override;

    StripSwitch* kindSwitch() const { return switch_; }
    WaveformPane* waveform() const { return waveform_; }
    PageSwitchPane* viewSwitch() const { return viewSwitch_; }
    PageSwitchPane* optionsSwitch() const { return optionsSwitch_; }
    SourceOptionsPane* options() const { return options_; }
    TextLabel* nameLabel() const { return name_; }
    PatchImageView* picture() const { return picture_; }
    WhiteTextLabel* smallArea() const { return smallArea_; }
    std::int32_t rememberedSynthType() const { return rememberedSynth_; }
    int shownKind() const;

private:
    void flipKind(kit::DrawContext* context);

    std::int32_t L_;  // the layer's first part-local parameter
    RhEngine* engine_;
    MainOscPage* mainPage_;
    std::int32_t rememberedSynth_ = 0;
    PageSwitchPane* viewSwitch_ = nullptr;
    GOPane* sampleView_ = nullptr;
    GOPane* synthView_ = nullptr;
    PageSwitchPane* optionsSwitch_ = nullptr;
    PageSwitchPane* optionsHolder_ = nullptr;
    SourceOptionsPane* options_ = nullptr;
    StripSwitch* switch_ = nullptr;
    TextLabel* name_ = nullptr;
    PatchImageView* picture_ = nullptr;
    WhiteTextLabel* pictureArea_ = nullptr;
    PushButton* previous_ = nullptr;
    PushButton* next_ = nullptr;
    WhiteTextLabel* smallArea_ = nullptr;
    WaveformPane* waveform_ = nullptr;
    ToggleButton* buttons_[kSectionCount] = {};
    WhiteTextLabel* areas_[kSectionCount] = {};
    TriStateButton* lamps_[kSectionCount] = {};
};

// Gives the Main page's layers page the source pane's waveform view. Main thread, at
// start-up.
void installSettingsWaveformView();
