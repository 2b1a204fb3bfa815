/*
 * Keeps a velocity curve's four values in step between a curve control, which stores them as its
 * points 0 and 1, and two sliders that mirror point 1. Values set from outside enter through
 * setVelocityParameter and setAll, which write both places and resample the curve without calling
 * the owner. User changes go the other way: a slider is passed on as it is, while a handle move is
 * split into four reports. Drawing resamples from the control's points first, so those points are
 * what the picture follows.
 */
#include "VelocityCurveEditPane.h"

#include "ArtStyle.h"
#include "Bitmap.h"
#include "DrawContext.h"
#include "EditorBitmaps.h"
#include "HorizSlider.h"
#include "ControlNames.h"
#include "KnobsAndFaders.h"
#include "ValueConversions.h"

#include <algorithm>
#include <cmath>

kit::Color VelocityCurveEditPane::colourFromArgb(std::uint32_t argb)
{
    // Each cast keeps only the low byte of its shifted value: 0xFF102030 gives red 0x10, green
    // 0x20, blue 0x30 and alpha 0xFF.
    return kit::Color(static_cast<std::uint8_t>(argb >> 16), static_cast<std::uint8_t>(argb >> 8),
                      static_cast<std::uint8_t>(argb), static_cast<std::uint8_t>(argb >> 24));
}

VelocityCurveEditPane::VelocityCurveEditPane(double x, double y, double w, double h, GOControlListener* owner,
                                             std::int32_t base, VelocityCurveResetListener* changeCallback,
                                             bool addSliders, std::int32_t unused, double x0, double y0,
                                             std::uint32_t curveColour, kit::Bitmap* handleBitmap,
                                             std::int32_t layout, kit::Bitmap* sliderBitmap1,
                                             kit::Bitmap* sliderBitmap2, kit::Bitmap* sliderBitmap3)
    : GOPane(owner, -1), base_(base), changeCallback_(changeCallback), curveColour_(curveColour), layout_(layout),
      slidersAdded_(addSliders)
{
    (void)unused;
    // Never shown: it only carries the four values of a handle move to the owner.
    carrier_ = new BitmapKnob(0, 0, this, -1, nullptr, nullptr, nullptr, 0, 0);

    curve_ = new CurveControl(x, y, this, base, 2, 0, -1, kHandleId, this, 1);
    if (handleBitmap)
        curve_->setHandleBitmap(handleBitmap);
    addControl(curve_);

    // Both layouts give the sliders the tags base + 2 and base + 3, the same ones reportValues
    // uses for gain and bias, so the owner can treat either source alike.
    if (layout == kCompactLayout) {
        gain_ = new VertSlider(x + w + 12, y - 21, this, base + 2, 0, 0, 0, nullptr, 8401, -1, 0, x0, y0, 115,
                               nullptr, sliderBitmap1, sliderBitmap2, sliderBitmap3);
        bias_ = new VertSlider(x - 52, y - 21, this, base + 3, 0, 0, 0, nullptr, 8401, -1, 0, x0, y0, 115, nullptr,
                               sliderBitmap1, sliderBitmap2, sliderBitmap3);
    } else {
        gain_ = new VertSlider(x + 268, y + 36, this, base + 2, 0, 0, 0, nullptr, 8427, 8432, 0, x, y, 144,
                               getBitmap(8434), nullptr, getBitmap(8433), getBitmap(8428));
        bias_ = new HorizSlider(x + 41, y + 261, this, base + 3, 0, 0, 0, nullptr, 8412, 8423, 0, x, y, 144,
                                getBitmap(8413), getBitmap(8424), nullptr, getBitmap(8425));
    }
    // The curve's handle moves two values at once: the curve is named as a whole, its
    // sliders by what they do to it, beside each in this pane.
    controlnames::setName(curve_, "Velocity Curve");
    controlnames::setName(gain_, "Gain");
    controlnames::setName(bias_, "Bias");
    gain_->setValue(0.5f);
    gain_->setDefaultValue(0.5f);
    bias_->setValue(0.5f);
    bias_->setDefaultValue(0.5f);
    // The sliders exist even when they are not added, because setAll and valueChanged use them
    // without a null check.
    if (addSliders) {
        addControl(gain_);
        addControl(bias_);
    }

    setCurveRect(kit::Rect(x, y, x + w, y + h));
    setAll(0.5f, 0.5f, 0.5f, 0.5f);
}

VelocityCurveEditPane::~VelocityCurveEditPane()
{
    deleteOwnedViews();
    // Sliders that were never added are not among the pane's views, so they are released here, as
    // is the carrier, which is never added in either case.
    if (!slidersAdded_) {
        gain_->forget();
        bias_->forget();
    }
    carrier_->forget();
}

void VelocityCurveEditPane::setAll(float x, float y, float gain, float bias)
{
    // Point 1 is not a place on the curve: its x holds the gain and its y the bias.
    curve_->setPoint(0, x, y);
    curve_->setPoint(1, gain, bias);
    gain_->setValue(gain);
    bias_->setValue(bias);
    gain_->setDirty(true);
    bias_->setDirty(true);
    curve_->setDirty(true);
    // Takes the mutex, which is not recursive, so setAll must not be called with it held.
    rebuildCurve();
}

void VelocityCurveEditPane::valueChanged(kit::DrawContext* context, kit::Control* control)
{
    if (!control)
        return;
    if (control == gain_ || control == bias_) {
        // The slider already carries its own tag and value, so it goes to the owner directly;
        // point 1 then takes both sliders' values.
        if (owner_)
            owner_->valueChanged(context, control);
        curve_->setPoint(1, gain_->getValue(), bias_->getValue());
    } else if (control == curve_) {
        reportValues();
    }
}

void VelocityCurveEditPane::setCurveRect(const kit::Rect& rect)
{
    curve_->setViewSize(rect, true);
    curve_->setMouseableArea(rect);
}

void VelocityCurveEditPane::rebuildCurve()
{
    std::lock_guard<std::mutex> lock(mutex_);
    float x = 0, y = 0, gain = 0, bias = 0;
    curve_->getPoint(0, x, y);
    curve_->getPoint(1, gain, bias);
    CurvePointList control;
    control.addPoint(0.0f, 0.0f);
    control.addPoint(x, y);
    control.addPoint(1.0f, 1.0f);
    displayCurve_.bezierResample(control, 0, kDisplayPoints);
    // Gain and bias of 0.5 make both arguments 0 and leave the curve as it is. A gain of 1 doubles
    // every y, so 0.6 becomes 1.2, and drawCurve has to limit it to the field.
    displayCurve_.transformY(bias - 0.5f, 2.0f * gain - 1.0f);
}

void VelocityCurveEditPane::copyDisplayCurve(CurvePointList& out)
{
    std::lock_guard<std::mutex> lock(mutex_);
    out.freeAll();
    for (int i = 0; i < displayCurve_.pointCount(); ++i)
        out.addPoint(displayCurve_.pointAt(i)->x, displayCurve_.pointAt(i)->y);
}

void VelocityCurveEditPane::drawCurve(kit::DrawContext* context, CurveControl* control)
{
    (void)control;
    // Done before the context check, so the stored curve is refreshed even when nothing can be
    // drawn.
    rebuildCurve();
    if (!context || displayCurve_.pointCount() < 2)
        return;
    const kit::Rect& r = curve_->getViewSize();
    const int w = static_cast<int>(r.right - r.left);
    const int h = static_cast<int>(r.bottom - r.top);
    const int left = static_cast<int>(r.left);
    const int bottom = static_cast<int>(r.bottom);
    const kit::Color savedColour = context->getFrameColor();
    const double savedWidth = context->getLineWidth();
    const bool savedAntialias = context->getAntialias();
    // The field's frame, as the editor's other fields have, so that the curve's range
    // (velocity 0 to 127 across, the level up) reads before the handle is found.
    context->setFrameColor(kit::art::kScale);
    context->setLineWidth(1);
    context->drawRect(r, kit::DrawStyle::Stroked);
    context->setFrameColor(colourFromArgb(curveColour_));
    context->setAntialias(true);
    context->setLineWidth(2);
    for (int i = 0; i < displayCurve_.pointCount(); ++i) {
        const CurvePoint& p = *displayCurve_.pointAt(i);
        const double px = std::clamp<double>(left + static_cast<int>(p.x * w), r.left, r.right);
        // Levels count upwards from the bottom edge. In a field from top 20 to bottom 220, a level
        // of 0.25 lands at 170, while 1.2 would land at -20 and is held at 20.
        const double py = std::clamp<double>(bottom - static_cast<int>(p.y * h), r.top, r.bottom);
        if (i == 0)
            context->moveTo(kit::Point(px, py));
        else
            context->lineTo(kit::Point(px, py));
    }
    context->setLineWidth(savedWidth);
    context->setAntialias(savedAntialias);
    context->setFrameColor(savedColour);
}

void VelocityCurveEditPane::resetCurve(std::int32_t argument)
{
    setAll(0.5f, 0.5f, 0.5f, 0.5f);
    // setAll does not tell the owner, so exactly one of the two routes does the telling; the
    // argument reaches only the listener.
    if (changeCallback_)
        changeCallback_->curveReset(argument);
    else
        reportValues();
}

void VelocityCurveEditPane::reportValues()
{
    // All four values are read before the first report, so an owner that changes the curve while
    // being called does not alter the reports still to come.
    float values[4] = {};
    curve_->getPoint(0, values[0], values[1]);
    curve_->getPoint(1, values[2], values[3]);
    for (int k = 0; k < 4; ++k) {
        // With a base of 40 the reports carry tags 40 to 43 for X, Y, gain and bias. The one
        // carrier is reused, so the owner must read tag and value during the call.
        carrier_->setTag(base_ + k);
        carrier_->setValue(values[k]);
        if (owner_)
            owner_->valueChanged(nullptr, carrier_);
    }
}

std::int32_t VelocityCurveEditPane::presetPosition(float x, float y, float gain)
{
    // Gain is tested first and wins over the shape: X = Y = 0.5 with a gain of 0.1 gives 3, not 0.
    // Bias plays no part.
    if (gain < 0.2f)
        return 3;
    if (std::fabs(x - y) < 0.001f)
        return 0;
    return y > x ? 1 : 2;
}

void VelocityCurveEditPane::setVelocityParameter(VelocityCurveEditPane* pane, std::int32_t k,
                                                 kit::Control* presetSwitch, float value)
{
    if (!pane)
        return;
    float v[4] = {};
    pane->curve_->getPoint(0, v[0], v[1]);
    pane->curve_->getPoint(1, v[2], v[3]);
    // An index outside 0 to 3 leaves the values alone, yet the curve is still rebuilt and the
    // switch still set.
    if (k >= 0 && k < 4)
        v[k] = value;
    pane->setAll(v[0], v[1], v[2], v[3]);
    if (presetSwitch) {
        presetSwitch->setValue(indexToParameterValue(presetPosition(v[0], v[1], v[2])));
        presetSwitch->setDirty(true);
    }
}
