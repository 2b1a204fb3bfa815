#pragma once
// Shows and edits a part's velocity curve from four values that follow each other
// from a base index: X and Y (the bend point, a handle on a curve control), gain and
// bias (two sliders). The curve drawn over the control is the Bezier curve through
// (0, 0), (X, Y), (1, 1) at 40 points with every y turned into y * 2G + B - 0.5.
//
// Every change reaches the owner's valueChanged: the sliders themselves, and a drag
// of the handle as four reports of one hidden knob (the carrier) with the tags base
// to base + 3. Main thread only.
#include "CurveControl.h"
#include "CurvePointList.h"
#include "GOPane.h"

#include <cstdint>
#include <mutex>

class BitmapKnob;
class CurveControl;

namespace kit {
class Bitmap;
class Control;
}

// Told after a reset of the curve in place of the four reports.
class VelocityCurveResetListener {
public:
    virtual ~VelocityCurveResetListener() = default;
    virtual void curveReset(std::int32_t argument) = 0;
};

class VelocityCurveEditPane : public GOPane, public CurveOverlay {
public:
    static constexpr std::int32_t kCompactLayout = 1;
    static constexpr std::int32_t kHandleId = 8207;
    static constexpr int kDisplayPoints = 40;

    // The curve area is w x h at (x, y). Without addSliders the sliders are made but
    // not shown. x0, y0 are the building pane's origin (the compact sliders' backdrop).
    // `sliderBitmaps` (three, may be null) are the compact layout's slider pictures.
    VelocityCurveEditPane(double x, double y, double w, double h, GOControlListener* owner, std::int32_t base,
                          VelocityCurveResetListener* changeCallback, bool addSliders, std::int32_t unused, double x0,
                          double y0, std::uint32_t curveColour, kit::Bitmap* handleBitmap, std::int32_t layout,
                          kit::Bitmap* sliderBitmap1, kit::Bitmap* sliderBitmap2, kit::Bitmap* sliderBitmap3);
    ~VelocityCurveEditPane() override;
    const char* getTypeName() const override { return "VelocityCurveEditPane"; }

    void valueChanged(kit::DrawContext* context, kit::Control* control) override;
    // The pane's size stays; only the curve control moves to the rectangle.
    void setViewSize(const kit::Rect& size, bool invalidate = true) override { setCurveRect(size); (void)invalidate; }
    virtual void setCurveRect(const kit::Rect& rect);
    void drawCurve(kit::DrawContext* context, CurveControl* control) override;
    void resetCurve(std::int32_t argument) override;

    void reportValues();
    void rebuildCurve();

    // Sets value k (0 X, 1 Y, 2 gain, 3 bias; others change nothing), redraws, and
    // when a switch is given moves it to the matching velocity preset: 3 for a gain
    // below 0.2, else 0 for X = Y, 1 when Y > X, 2 otherwise.
    static void setVelocityParameter(VelocityCurveEditPane* pane, std::int32_t k, kit::Control* presetSwitch,
                                     float value);
    // A colour given as 0xAARRGGBB.
    static kit::Color colourFromArgb(std::uint32_t argb);
    // The position setVelocityParameter gives the preset switch.
    static std::int32_t presetPosition(float x, float y, float gain);

    CurveControl* curve() const { return curve_; }
    kit::Control* gainSlider() const { return gain_; }
    kit::Control* biasSlider() const { return bias_; }
    BitmapKnob* carrier() const { return carrier_; }
    std::int32_t base() const { return base_; }
    std::int32_t layout() const { return layout_; }
    // A copy of the curve as last drawn or rebuilt.
    void copyDisplayCurve(CurvePointList& out);
    std::uint32_t curveColour() const { return curveColour_; }

private:
    void setAll(float x, float y, float gain, float bias);

    CurveControl* curve_ = nullptr;
    kit::Control* gain_ = nullptr;
    kit::Control* bias_ = nullptr;
    BitmapKnob* carrier_ = nullptr;
    CurvePointList displayCurve_;
    std::mutex mutex_;
    std::int32_t base_;
    VelocityCurveResetListener* changeCallback_;
    std::uint32_t curveColour_;
    std::int32_t layout_;
    bool slidersAdded_;
};
