#pragma once
// The "Edit" page of a layer: the overview a musician lands on. It carries the layer's
// main filter controls and two gain sliders, and holds the layer's source pane, its
// level and pitch pane, and the part editor's panes shown on it (the layer background,
// the LFO selector, the routing host and, attached by the part editor, the envelope
// selector). Three divider lines follow part parameter 2477. Main thread only.
#include "GOPane.h"
#include "KitTypes.h"

#include <cstdint>
#include <vector>

class BitmapKnob;
class DividerLine;
class HorizSlider;
class LayerSubPage;
class RhEngine;
class SemitoneMenu;
class ToggleButton;
class VertSlider;

// The divider lines' colour while part parameter 2477 is above 0; transparent otherwise.
constexpr std::uint32_t kLayerDividerColour = 0xffc7bc46u;
// Part parameter that shows the layer pages' divider lines.
constexpr std::int32_t kLayerDividerOffset = 2477;

// The layer's amplitude, pan, transposition, tune, fine tune and key tracking.
class LayerLevelPitchPane : public GOPane {
public:
    static constexpr std::int32_t kAmplitudeOffset = 22;  // "atrm"
    static constexpr std::int32_t kPanOffset = 11;        // "pan"
    static constexpr std::int32_t kSemitoneOffset = 9;    // "semi"
    static constexpr std::int32_t kTuneOffset = 6;        // "tune"
    static constexpr std::int32_t kFineOffset = 7;        // "tuneFine"
    static constexpr std::int32_t kKeyTrackOffset = 19;   // "reptch"

    // x, y: the layer edit pane's origin; b: the layer's first parameter.
    LayerLevelPitchPane(std::int32_t x, std::int32_t y, int layer, GOControlListener* owner, std::int32_t b);
    ~LayerLevelPitchPane() override;
    const char* getTypeName() const override { return "LayerLevelPitchPane"; }

    VertSlider* amplitude() const { return amplitude_; }
    BitmapKnob* pan() const { return pan_; }
    SemitoneMenu* semitones() const { return semitones_; }
    BitmapKnob* tune() const { return tune_; }
    BitmapKnob* fine() const { return fine_; }
    ToggleButton* keyTrack() const { return keyTrack_; }
    DividerLine* divider() const { return divider_; }

private:
    int layer_;
    VertSlider* amplitude_;
    BitmapKnob* pan_;
    SemitoneMenu* semitones_;
    BitmapKnob* tune_;
    BitmapKnob* fine_;
    ToggleButton* keyTrack_;
    DividerLine* divider_;
};

class LayerEditPage : public GOPane {
public:
    // Offsets from the layer's first parameter (the filter block starts at 300).
    static constexpr std::int32_t kFilterOnOffset = 300;        // "act"
    static constexpr std::int32_t kCutoffOffset = 303;          // "freq"
    static constexpr std::int32_t kResonanceOffset = 304;       // "res"
    static constexpr std::int32_t kKeyTrackingOffset = 305;     // "key"
    static constexpr std::int32_t kKeyInvertOffset = 306;       // "keyinv"
    static constexpr std::int32_t kEnvDepthOffset = 308;        // "envdpth"
    static constexpr std::int32_t kEnvInvertOffset = 309;       // "envdpthinv"
    static constexpr std::int32_t kVariantOffset = 311;         // "sprd"
    static constexpr std::int32_t kFilterGainOffset = 331;      // "FMP30"

    // x, y: the layer edit pane's origin; P, b: the part's and the layer's first
    // parameters. The shared panes (background, LFO selector, routing host) stay
    // their owner's; a source pane given is the page's from then on (none: an empty
    // one that keeps its place).
    LayerEditPage(std::int32_t x, std::int32_t y, GOControlListener* owner, std::int32_t P, std::int32_t b, int layer,
                  RhEngine* engine, GOPane* routingHost, GOPane* lfoSelector, GOPane* layerBackground,
                  LayerSubPage* sourcePane);
    ~LayerEditPage() override;
    const char* getTypeName() const override { return "LayerEditPage"; }

    void valueChanged(kit::DrawContext* context, kit::Control* control) override;
    // The part's background and LFO selector are shown on both layers' Edit pages but
    // can sit in one container only: the page that comes into a frame takes them.
    void setFrame(kit::Frame* frame) override;
    // A page that shows again takes the shared panes back: the other layer's page, or
    // one that went since, may hold them.
    void setSubPanesActive(bool active) override;

    LayerSubPage* sourcePane() const { return sourcePane_; }
    LayerLevelPitchPane* levelPitch() const { return levelPitch_; }
    ToggleButton* filterOn() const { return filterOn_; }
    BitmapKnob* cutoff() const { return cutoff_; }
    BitmapKnob* resonance() const { return resonance_; }
    BitmapKnob* keyTracking() const { return keyTracking_; }
    ToggleButton* keyInvert() const { return keyInvert_; }
    BitmapKnob* envDepth() const { return envDepth_; }
    ToggleButton* envInvert() const { return envInvert_; }
    HorizSlider* filterGain() const { return filterGain_; }
    HorizSlider* variant() const { return variant_; }
    DividerLine* divider(int i) const { return dividers_[i & 1]; }

    // The page's groups of controls, each with the region (in window units) where its
    // section title goes: clear space beside the group that no other group's title
    // could take, so each title reads as its own group's.
    struct SectionRegion {
        const char* title;
        kit::Rect region;
    };
    static constexpr int kSectionCount = 5;
    SectionRegion sectionRegion(int k) const;

private:
    // Puts a shared pane into this page: the background behind everything, the others
    // under the divider lines.
    void takeSharedPane(GOPane* pane, bool behind);

    int layer_;
    // The page's origin, which its groups' regions follow.
    std::int32_t x_, y_;
    RhEngine* engine_;
    GOPane* routingHost_;
    GOPane* lfoSelector_;
    GOPane* layerBackground_;
    LayerSubPage* sourcePane_;
    LayerLevelPitchPane* levelPitch_ = nullptr;
    ToggleButton* filterOn_ = nullptr;
    BitmapKnob* cutoff_ = nullptr;
    BitmapKnob* resonance_ = nullptr;
    BitmapKnob* keyTracking_ = nullptr;
    ToggleButton* keyInvert_ = nullptr;
    BitmapKnob* envDepth_ = nullptr;
    ToggleButton* envInvert_ = nullptr;
    HorizSlider* filterGain_ = nullptr;
    HorizSlider* variant_ = nullptr;
    DividerLine* dividers_[2] = {};
};
