#pragma once
// A part's velocity curve with a menu of stored curves ("velcrv" files under
// "Settings Library/Presets/Factory/Velocity Curve" and the user's folder beside it).
// The part editor shows it in its full layout on the page "Vel"; the custom control
// pages place its compact layout.
//
// The pane's id is its parameter base (the part's P + 2514): X, Y, gain and bias
// follow it. Every change passing through the pane is one undo step "Velocity Curve";
// a preset load is one step however many values it moves. Main thread only.
#include "GOPane.h"
#include "PresetMenus.h"

#include <cstdint>

class ProtectedPresetMenu;
class RhEngine;
class VelocityCurveEditPane;
class VelocityCurveResetListener;
class WhiteTextLabel;

namespace kit {
class Bitmap;
}

class VelocityCurvePresetsPane : public GOPane {
public:
    static constexpr std::int32_t kFullLayout = 0;
    static constexpr std::int32_t kCompactLayout = 1;
    static constexpr std::int32_t kLoadUndoToken = 448;
    static constexpr std::int32_t kChangeUndoToken = 2242;
    static constexpr const char* kUndoLabel = "Velocity Curve";
    static constexpr const char* kPresetExtension = "velcrv";
    static constexpr const char* kCompactLabel = "Velocity curve preset";

    // (x, y) is the origin of every place in the pane. `engine` (not owned) is the
    // part's engine. `resetListener` and the three bitmaps go to the curve edit pane
    // unchanged (the part editor passes none).
    VelocityCurvePresetsPane(std::int32_t x, std::int32_t y, kit::Bitmap* background, GOControlListener* owner,
                             std::int32_t base, RhEngine* engine, std::int32_t layout, std::uint32_t fontColour,
                             VelocityCurveResetListener* resetListener, kit::Bitmap* sliderBitmap1,
                             kit::Bitmap* sliderBitmap2, kit::Bitmap* sliderBitmap3);
    ~VelocityCurvePresetsPane() override;
    const char* getTypeName() const override { return "VelocityCurvePresetsPane"; }

    // The owner's valueChanged inside one undo step (none while recording is held).
    void valueChanged(kit::DrawContext* context, kit::Control* control) override;
    void notifySubPanes(std::int32_t code) override;
    // The controls showing the index, and the curve when it is one of the four values.
    void setParameter(std::int32_t index, float value) override;

    // Writes the part's curve to the path; false when nothing was written.
    bool savePresetFile(const char* path);
    // One undo step: the engine reads the file, then the owner hears the pane's
    // refresh request (also for a file that is not a velocity curve).
    void loadPresetFile(const char* path);
    bool ownsParameter(std::int32_t tag) const { return tag >= paneId_ && tag < paneId_ + 4; }

    VelocityCurveEditPane* curveEditor() const { return curveEditor_; }
    ProtectedPresetMenu* presetMenu() const { return presetMenu_; }
    WhiteTextLabel* noticeLabel() const { return noticeLabel_; }
    kit::Control* valueHolder(int k) const { return valueHolders_[k & 1]; }
    std::int32_t layout() const { return layout_; }
    RhEngine* engine() const { return engine_; }

private:
    void keepCompactLabel();

    // The preset menu's reader and writer.
    class PresetListener : public PresetMenuOwner {
    public:
        explicit PresetListener(VelocityCurvePresetsPane* pane) : pane_(pane) {}
        bool savePreset(const SimpleString& path, std::int32_t kind) override;
        void loadPreset(const SimpleString& path, std::int32_t kind) override;

    private:
        VelocityCurvePresetsPane* pane_;
    };

    PresetListener presetListener_;
    VelocityCurveEditPane* curveEditor_ = nullptr;
    WhiteTextLabel* noticeLabel_ = nullptr;
    ProtectedPresetMenu* presetMenu_ = nullptr;
    RhEngine* engine_;
    kit::Control* valueHolders_[2] = {};
    std::int32_t layout_;
};

// Holds undo recording for one change: records a step "Velocity Curve" and suspends
// with the token unless recording is already held elsewhere, and resumes only what it
// suspended.
class UndoManager;
class VelocityUndoStep {
public:
    VelocityUndoStep(RhEngine* engine, std::int32_t token);
    ~VelocityUndoStep();
    VelocityUndoStep(const VelocityUndoStep&) = delete;
    VelocityUndoStep& operator=(const VelocityUndoStep&) = delete;

private:
    UndoManager* undo_;
    std::int32_t token_;
};

// The part editor's page "Vel": the full layout at the request's place with the part
// background, the engine and the toolkit's accent colour.
void installVelocityCurvePage();
