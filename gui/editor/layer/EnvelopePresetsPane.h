#pragma once
// A plain ADSR face on one of a layer's envelopes (0 amplitude, 1 filter, 2..5 the
// part's modulation envelopes 1..4): attack, decay, sustain and release sliders, a
// hold knob, a velocity or depth knob, and an "env" preset menu whose files the
// layer's envelope editor reads and writes (the builder hands the menu to it). The
// engine's envelopes are multi-point shapes; without the knob flag a switch shows
// that the shape is more than an ADSR, and turning it off asks before the shape is
// replaced. EnvelopeSourcePage is the same pane laid out for the modulation matrix's
// source area. Main thread only.
#include "GOPane.h"

#include <cstdint>

class BitmapKnob;
class ImageControl;
class ProtectedPresetMenu;
class StoredEnvelope;
class SynthEngine;
class ToggleButton;
class VertSlider;
class WhiteTextLabel;

class EnvelopePresetsPane : public GOPane {
public:
    static constexpr int kEnvelopeCount = 6;
    // Recording of undo steps is held with this token while a change is written.
    static constexpr int kUndoToken = 4446;
    static constexpr const char* kUndoLabel = "Envelope";
    static constexpr const char* kDiscardQuestion = "Discard complex envelope shape and use simpler ADSR instead?";
    static constexpr const char* kPresetExtension = "env";
    // From this many points on, the shape is more than an ADSR.
    static constexpr int kComplexPointCount = 4;
    // Offsets from the tag base.
    enum Offset : std::int32_t {
        kSimpleOffset = 1,
        kDepthOffset = 7,
        kVelocityOffset = 13,
        kAttackOffset = 19,
        kHoldOffset = 20,
        kDecayOffset = 21,
        kSustainOffset = 22,
        kReleaseOffset = 23,
    };
    static constexpr std::int32_t kComplexSwitchId = 50115;

    EnvelopePresetsPane(int a, double x, double y, std::int32_t layerBase, std::int32_t partBase,
                        GOControlListener* owner, SynthEngine* engine, int layer, bool knobFlag);
    ~EnvelopePresetsPane() override;
    const char* getTypeName() const override { return "EnvelopePresetsPane"; }

    void valueChanged(kit::DrawContext* context, kit::Control* control) override;
    void setParameter(std::int32_t tag, float value) override;
    void notifySubPanes(std::int32_t code) override;
    // While in a frame: the complex-shape switch follows the envelope's point count;
    // 1 when it turned on.
    std::int32_t idle() override;

    // The engine's envelope as five controls, and back (with discard, a complex shape
    // becomes a plain ADSR; without, its points stay and only the times and the
    // sustain level change).
    static void readAdsr(SynthEngine* engine, int e, float& attack, float& hold, float& decay, float& sustain,
                         float& release);
    static void writeAdsr(SynthEngine* engine, int e, bool discard, float attack, float hold, float decay,
                          float sustain, float release);

    int envelopeIndex() const { return a_; }
    int envelopeId() const { return e_; }
    std::int32_t tagBase() const { return b_; }
    ProtectedPresetMenu* presetMenu() const { return presetMenu_; }
    VertSlider* slider(int i) const { return i >= 0 && i < 4 ? sliders_[i] : nullptr; }
    BitmapKnob* holdKnob() const { return hold_; }
    BitmapKnob* amountKnob() const { return amount_; }
    ToggleButton* complexSwitch() const { return complex_; }
    WhiteTextLabel* tagHolder() const { return holder_; }

protected:
    bool isAdsrControl(const kit::Control* control) const;
    // Sets the sliders and the hold knob from the engine.
    void showAdsr();

    int a_;
    int e_;
    std::int32_t b_;
    int layer_;
    SynthEngine* engine_;
    bool knobFlag_;
    WhiteTextLabel* holder_ = nullptr;
    VertSlider* sliders_[4] = {};  // attack, decay, sustain, release
    BitmapKnob* hold_ = nullptr;
    ToggleButton* complex_ = nullptr;
    BitmapKnob* amount_ = nullptr;
    ProtectedPresetMenu* presetMenu_ = nullptr;
    StoredEnvelope* points_ = nullptr;
};

// The pane in the modulation matrix's source area (x, y its corner).
class EnvelopeSourcePage : public EnvelopePresetsPane {
public:
    static constexpr std::int32_t kLayerEnvelopePictureId = 50004;

    EnvelopeSourcePage(int a, double x, double y, std::int32_t layerBase, std::int32_t partBase,
                       GOControlListener* owner, SynthEngine* engine, int layer, bool knobFlag);
    const char* getTypeName() const override { return "EnvelopeSourcePage"; }
    WhiteTextLabel* cornerLabel() const { return corner_; }
    ImageControl* picture() const { return picture_; }

private:
    WhiteTextLabel* corner_ = nullptr;
    ImageControl* picture_ = nullptr;
};
