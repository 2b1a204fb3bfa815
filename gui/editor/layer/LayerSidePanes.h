#pragma once
// The side panes of a layer's Edit page that the part editor builds before its layer
// panes: the envelope selector of each layer (the preset panes of the layer's six
// envelopes, a four-state switch for the first four and a picture for the modulation
// envelopes, over the pages), the part's LFO selector (six LFO preset panes on a six-state switch,
// one pane shared by both layers' Edit pages) and each layer's routing host (the
// layer's modulation routing pane). Also the links between the envelope and LFO
// preset menus of the selectors, the layer's envelope editor and its modulation
// matrix. Main thread only.
#include "PagePanes.h"

#include <cstdint>

class EnvelopePresetsPane;
class LfoPresetsPane;
class ModRoutingPane;
class RhEngine;
class StepEnvelopePane;
class StripSwitch;
class SynthEngine;
class ImageControl;
struct PartPaneRequest;

namespace kit {
class Bitmap;
}

class EnvelopeSelectorPane : public PageSwitchPane {
public:
    static constexpr int kPresetPanes = 6;
    static constexpr int kSwitchStates = 4;
    // Envelopes from this one on are modulation envelopes, shown with the picture.
    static constexpr int kFirstPictureEnvelope = 2;
    static constexpr std::int32_t kSwitchBitmapId = 47300;
    static constexpr std::int32_t kPictureBitmapId = 47302;

    EnvelopeSelectorPane(double x, double y, std::int32_t layerBase, std::int32_t partBase, GOControlListener* owner,
                         kit::Bitmap* background, SynthEngine* engine, int layer, bool knobFlag);
    ~EnvelopeSelectorPane() override;
    const char* getTypeName() const override { return "EnvelopeSelectorPane"; }

    // Envelope page i with the switch on it and the picture for the modulation envelopes.
    void showPage(std::int32_t index, bool force) override;
    void valueChanged(kit::DrawContext* context, kit::Control* control) override;
    // The chosen envelope's periodic update.
    std::int32_t idle() override;
    int currentEnvelope() const;

    StripSwitch* envelopeSwitch() const { return switch_; }
    ImageControl* picture() const { return picture_; }
    EnvelopePresetsPane* presetsPane(int i) const { return i >= 0 && i < kPresetPanes ? panes_[i] : nullptr; }

private:
    StripSwitch* switch_ = nullptr;
    ImageControl* picture_ = nullptr;
    EnvelopePresetsPane* panes_[kPresetPanes] = {};
};

class LfoSelectorPane : public SwitchedPagePane {
public:
    static constexpr int kLfoCount = 6;
    static constexpr std::int32_t kSwitchBitmapId = 47301;

    // `parameterBase` is the part's first host index + 2169.
    LfoSelectorPane(double x, double y, std::int32_t parameterBase, GOControlListener* owner, kit::Bitmap* background,
                    RhEngine* engine, int lfoCount);
    ~LfoSelectorPane() override;
    const char* getTypeName() const override { return "LfoSelectorPane"; }

    int lfoCount() const { return count_; }
    LfoPresetsPane* presetsPane(int k) const { return k >= 0 && k < count_ ? panes_[k] : nullptr; }

private:
    int count_;
    LfoPresetsPane* panes_[kLfoCount] = {};
};

class ModRoutingHostPane : public GOPane {
public:
    ModRoutingHostPane(double x, double y, std::int32_t partBase, GOControlListener* owner, kit::Bitmap* background,
                       SynthEngine* engine, int layer, int extendedModulation);
    ~ModRoutingHostPane() override;
    const char* getTypeName() const override { return "ModRoutingHostPane"; }
    std::int32_t idle() override;
    ModRoutingPane* routingPane() const { return routing_; }

private:
    ModRoutingPane* routing_ = nullptr;
};

// The envelope selector's preset menus of envelopes 0..3 read and write through the
// layer's envelope editor and show what its menus show, both ways. Either may be null.
void linkEnvelopeSelectorPresets(PageSwitchPane* selector, StepEnvelopePane* editor);

// Registers the makers of the LFO selector, the envelope selectors and the routing
// hosts.
void installLayerSidePanes();
