#pragma once
// The editor of one multi-point envelope of a part: the curve view and the controls
// around it - five mode buttons, a zoom slider and a fit button, the "Edit" menu with
// the whole-envelope time operations, the envelope preset menu, speed, depth (or
// velocity sensitivity), sync, loop, trigger mode, the chaos controls and, on the
// mod-envelope pages, a row of 64 step lamps that follow the play position.
//
// Everything shown is read back from the part engine: the pane keeps only the lit
// lamp, the last play position and a redraw countdown. The play position is the
// value the engine publishes after each audio block, so the lamps never make the
// audio thread wait. Main thread only.
#include "GOPane.h"

#include <cstdint>

class EnvelopeCurveView;
class HorizSlider;
class ImageControl;
class PopupMenu;
class PresetMenuOwner;
class ProtectedPresetMenu;
class PushButton;
class StripSwitch;
class SynthEngine;
class ToggleButton;
class VertSlider;
class WhiteTextLabel;

namespace kit {
class Bitmap;
}

// The pictures the part editor hands the envelope page.
struct EnvelopePaneBitmaps {
    kit::Bitmap* background = nullptr;  // the pane's own, at its offset
    std::int32_t backgroundX = 0;
    std::int32_t backgroundY = 0;
    kit::Bitmap* curveBackground = nullptr;
    kit::Bitmap* pageSwitch4 = nullptr;  // the page switch of 4 and of 6 pages
    kit::Bitmap* pageSwitch6 = nullptr;
    kit::Bitmap* toggle = nullptr;       // "Sync", "Loop", "AutoChaos"
    kit::Bitmap* trigMode = nullptr;     // three states side by side
    kit::Bitmap* fit = nullptr;
    kit::Bitmap* chaosTrig = nullptr;
    kit::Bitmap* lamp = nullptr;
    kit::Bitmap* modeButton = nullptr;
    kit::Bitmap* picture = nullptr;      // first and second envelope pages
    kit::Bitmap* extraSwitch = nullptr;  // the part's extra envelope switch

    // The product's pictures, from the bitmap cache.
    static EnvelopePaneBitmaps product();
};

class EnvelopeEditPane : public GOPane {
public:
    // Offsets in the envelope's parameter block ("Env").
    enum : std::int32_t {
        kAction = 0, kLoop = 3, kDepth = 7, kSpeed = 8, kSync = 11, kTrigMode = 12, kVelSens = 13,
        kAutoChaos = 15, kChaosTrig = 16, kChaosLevels = 17, kChaosCurves = 18, kAttack = 19, kRelease = 23
    };
    // The entries of the "Edit" menu, which are the engine's transform kinds.
    enum : std::int32_t { kRepeat = 0, kUnrepeat = 1, kHalfTime = 2, kDoubleTime = 3 };
    static constexpr int kModeButtons = 5;
    static constexpr int kLamps = 64;
    static constexpr float kMinZoom = 0.2f;
    // The curve view's mode bit of each mode button, top to bottom.
    static constexpr int kModeBits[kModeButtons] = {2, 4, 8, 1, 16};
    // Bitmap ids of the zoom slider (handle, track, highlight handle, overlay), of the
    // sliders of the chaos amounts and of the depth and speed sliders (handle,
    // highlight handle, track, overlay).
    static constexpr std::int32_t kZoomHandleId = 8427, kZoomTrackId = 8428, kZoomHighlightId = 8434,
                                  kZoomOverlayId = 8433;
    static constexpr std::int32_t kChaosTrackId = 8426;
    static constexpr std::int32_t kAmountHandleId = 8414, kAmountHighlightId = 8415, kAmountTrackId = 8423,
                                  kAmountOverlayId = 8424;
    // The amount sliders' travel: the groove picture is shared with longer sliders.
    static constexpr double kAmountTravel = 68;

    // Builds the controls at offsets from x, y and shows envelope `envelopeId`.
    // `tagBase` is the part's first parameter; the preset menu (id `pageIndex`) saves
    // and loads through `presets` and reports its choice to `presetListener`.
    EnvelopeEditPane(double x, double y, GOControlListener* owner, std::int32_t tagBase, int envelopeId,
                     SynthEngine* engine, bool modEnvelope, int pageIndex, const EnvelopePaneBitmaps& bitmaps,
                     PresetMenuOwner* presets, GOControlListener* presetListener);
    ~EnvelopeEditPane() override;
    const char* getTypeName() const override { return "EnvelopeEditPane"; }

    void setEnvelope(int id);
    int envelopeId() const { return envelopeId_; }

    void valueChanged(kit::DrawContext* context, kit::Control* control) override;
    void setParameter(std::int32_t index, float value) override;
    // The periodic update: lamps, pending redraws, the chaos redraw, modifier keys.
    std::int32_t idle() override;
    // The curve view is redrawn with the pane.
    void setDirty(bool dirty = true) override;

    // The visible start and end of the curve view as fractions of the envelope's length.
    void viewRange(float& start, float& end);

    // The speed knob position of a speed factor (the slider's detents).
    static float speedKnobPosition(float speed);

    // ---- the parts, for the page and for tests
    EnvelopeCurveView* curveView() const { return curve_; }
    PopupMenu* editMenu() const { return editMenu_; }
    ProtectedPresetMenu* presetMenu() const { return presetMenu_; }
    VertSlider* zoomSlider() const { return zoom_; }
    PushButton* fitButton() const { return fit_; }
    ToggleButton* modeButton(int k) const { return k >= 0 && k < kModeButtons ? mode_[k] : nullptr; }
    ToggleButton* lamp(int i) const { return i >= 0 && i < kLamps ? lamps_[i] : nullptr; }
    ToggleButton* autoChaos() const { return autoChaos_; }
    ToggleButton* syncToggle() const { return sync_; }
    ToggleButton* loopToggle() const { return loop_; }
    StripSwitch* trigMode() const { return trigMode_; }
    PushButton* chaosTrig() const { return chaosTrig_; }
    HorizSlider* chaosLevels() const { return chaosLevels_; }
    HorizSlider* chaosCurves() const { return chaosCurves_; }
    HorizSlider* depthSlider() const { return depth_; }
    HorizSlider* speedSlider() const { return speed_; }
    ImageControl* picture() const { return picture_; }
    bool isModEnvelope() const { return modEnvelope_; }
    int litLamp() const { return litLamp_; }
    int redrawCountdown() const { return countdown_; }
    std::int32_t tagBase() const { return tagBase_; }
    // The control added by the page for the part's extra envelope switch.
    void addExtraControl(kit::Control* control);

private:
    std::int32_t tag(int offset) const { return tagBase_ + envelopeId_ + offset; }
    void redrawCurve();
    void curveChanged(kit::DrawContext* context);
    bool isShown() const;
    template <class T>
    T* place(T* control);

    std::int32_t tagBase_;
    int envelopeId_ = -1;
    SynthEngine* engine_;
    bool modEnvelope_;
    int litLamp_ = 0;
    float lastPosition_ = 0.0f;
    int countdown_ = 0;

    EnvelopeCurveView* curve_ = nullptr;
    WhiteTextLabel* receivers_[5] = {};
    ToggleButton* sync_ = nullptr;
    StripSwitch* trigMode_ = nullptr;
    ToggleButton* loop_ = nullptr;
    PushButton* fit_ = nullptr;
    VertSlider* zoom_ = nullptr;
    ToggleButton* lamps_[kLamps] = {};
    PopupMenu* editMenu_ = nullptr;
    ProtectedPresetMenu* presetMenu_ = nullptr;
    PushButton* chaosTrig_ = nullptr;
    ToggleButton* autoChaos_ = nullptr;
    HorizSlider* chaosCurves_ = nullptr;
    HorizSlider* chaosLevels_ = nullptr;
    HorizSlider* depth_ = nullptr;
    ImageControl* picture_ = nullptr;
    HorizSlider* speed_ = nullptr;
    ToggleButton* mode_[kModeButtons] = {};
};
