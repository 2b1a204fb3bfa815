#pragma once
// The "Mod Matrix" page of a layer: the part's 48 modulation rows as four pages of
// twelve, each row with its smoothing, mute, invert, source, depth, target, the
// present value of the parameter it modulates and the all-layers switch. The rows
// belong to the part; each layer's page shows them from its own side (its letter in
// the targets, its own envelopes among the sources, the other layer's targets greyed).
// Main thread only; the live read-out is drawn from the engine's copies at idle.
#include "GOPane.h"
#include "KitTypes.h"
#include "ModulationPaneSupport.h"
#include "PagePanes.h"

#include <cstdint>

class HorizSlider;
class ModSourceMenu;
class ModTargetMenu;
class StyledTextLabel;
class SynthEngine;
class ToggleButton;

class LayerModMatrixPane : public SwitchedPagePane {
public:
    static constexpr int kPages = 4;
    static constexpr int kRowsPerPage = 12;
    static constexpr int kRows = kPages * kRowsPerPage;
    // Part-local places of row k: kFirstRowPlace + kRowSize * k + offset.
    static constexpr std::int32_t kFirstRowPlace = 1695;
    static constexpr std::int32_t kRowSize = 7;
    enum RowOffset : std::int32_t {
        kSourceOffset = 0, kTargetOffset, kInvertOffset, kDepthOffset, kMuteOffset, kSmoothingOffset, kAllOffset
    };
    static constexpr double kRowPitch = 29;
    // The layer's first effect-type parameter lies at 205 + 422 x layer.
    static constexpr std::int32_t kFirstEffectTypePlace = 205;
    static constexpr std::int32_t kLayerStride = 422;
    // The bundle pictures the product builds the page with.
    static constexpr std::int32_t kBackgroundId = 48401;
    static constexpr std::int32_t kPageStripId = 48402;
    // The part's parameters, which a row's value slider may show any of.
    static constexpr std::int32_t kPartParameters = 2974;

    LayerModMatrixPane(double x, double y, std::int32_t parameterBase, GOControlListener* owner, SynthEngine* engine,
                       int layer, int extendedFlag, kit::Bitmap* background, kit::Bitmap* pageStrip);
    ~LayerModMatrixPane() override;
    const char* getTypeName() const override { return "LayerModMatrixPane"; }

    void setParameter(std::int32_t tag, float value) override;
    // The live read-out of the rows on show, on one call in six; 1 when it ran.
    std::int32_t refreshModulationDisplay();
    std::int32_t idle() override { return refreshModulationDisplay(); }
    // Re-reads the target of the row that holds the parameter.
    void refreshTargetOfParameter(std::int32_t tag);
    // The value sliders may carry any parameter of the part: the ranges cover them all.
    void rebuildParameterIndex(std::int32_t* range1Low, std::int32_t* range1High, bool full,
                               std::int32_t* range2Low, std::int32_t* range2High) override;

    // ---- the rows, for tests
    ModSourceMenu* sourceMenu(int k) const { return valid(k) ? sources_[k] : nullptr; }
    HorizSlider* depthSlider(int k) const { return valid(k) ? depths_[k] : nullptr; }
    HorizSlider* valueSlider(int k) const { return valid(k) ? values_[k] : nullptr; }
    ModTargetMenu* targetMenu(int k) const { return valid(k) ? targets_[k] : nullptr; }
    ToggleButton* muteToggle(int k) const { return valid(k) ? mutes_[k] : nullptr; }
    ToggleButton* invertToggle(int k) const { return valid(k) ? inverts_[k] : nullptr; }
    HorizSlider* smoothingSlider(int k) const { return valid(k) ? smoothings_[k] : nullptr; }
    StyledTextLabel* allSwitch(int k) const { return valid(k) ? alls_[k] : nullptr; }
    int layer() const { return layer_; }
    const kit::Color& standardColour() const { return standard_; }
    const kit::Color& greyColour() const { return grey_; }

private:
    static bool valid(int k) { return k >= 0 && k < kRows; }
    // The row whose target parameter the tag is, or -1.
    int rowOfTargetTag(std::int32_t tag) const;

    SynthEngine* engine_;
    int layer_;
    std::int32_t base_;
    kit::Color standard_;
    kit::Color grey_;
    GOPane* pages_[kPages] = {};
    ModSourceMenu* sources_[kRows] = {};
    HorizSlider* depths_[kRows] = {};
    HorizSlider* values_[kRows] = {};
    ModTargetMenu* targets_[kRows] = {};
    ToggleButton* mutes_[kRows] = {};
    ToggleButton* inverts_[kRows] = {};
    HorizSlider* smoothings_[kRows] = {};
    StyledTextLabel* alls_[kRows] = {};
    PaneIdleClient idleClient_{this};
};
