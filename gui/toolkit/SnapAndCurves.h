#pragma once
// Extra behaviour for knobs and sliders, carried in two view attributes that the
// control owns (its destructor deletes what they point to):
// - a snap record (attribute 5) that stands in for the control's listener while it is
//   dragged, so the value catches on chosen points unless shift is held;
// - a response curve (attribute 8) between the handle's position and the value.
// And the bar slider, a flat slider drawn as an outlined bar filled to its value.
// Main thread only.
#include "Slider.h"

#include <cstdint>

class CurvePointList;
class FloatArray;

constexpr std::int32_t snapRecordAttribute = 5;
constexpr std::int32_t responseCurveAttribute = 8;

class SliderSnapRecord : public kit::ControlListener {
public:
    enum State : std::int32_t { kFree = 0, kCaught = 1, kBypassed = 2 };

    SliderSnapRecord() = default;
    ~SliderSnapRecord() override;
    SliderSnapRecord(const SliderSnapRecord&) = delete;
    SliderSnapRecord& operator=(const SliderSnapRecord&) = delete;

    // Passes the value on to the real listener, caught on a point when one is near.
    void valueChanged(kit::DrawContext* context, kit::Control* control) override;
    // At mouse down: takes the listener's place when there are points to catch on.
    void engage(kit::Control* control);
    // At mouse up: gives the listener back and leaves the control on the last value
    // handed on.
    void release(kit::Control* control);

    // Points are kept in the order added (ascending, by the owner's choice).
    void addPoint(float value);
    int pointCount() const;
    float pointAt(int index) const;

    FloatArray* points = nullptr;  // owned; null until the first point
    kit::ControlListener* savedListener = nullptr;
    float snappedValue = 0;
    std::int32_t state = kFree;
    std::int32_t mode = 0;  // 0: catch within the capture distance; else the nearest point
    float captureDistance = 0.01f;

private:
    float nearestPoint(float value) const;
};

// The control's snap record, or null.
SliderSnapRecord* snapRecordOf(const kit::View* view);
// Adds a snap point, making the record on first use.
void addSnapPoint(kit::Control* control, float value);
void setSnapMode(kit::Control* control, std::int32_t mode);

// Replaces the control's curve with a preset: 1 a linear curve of eleven points, 2 an
// audio taper, 3 an S curve, others a straight line from (0, 0) to (1, 1).
void setResponseCurve(kit::Control* control, std::int32_t preset);
// Hangs an owner's curve on the control, which then owns it. A curve that cannot map
// (fewer than two points, or x not rising from point to point) is refused: the answer
// is false, the caller keeps it and the control keeps what it had.
bool attachResponseCurve(kit::Control* control, CurvePointList* curve);
// The control's curve, or null.
CurvePointList* responseCurveOf(const kit::View* view);
// The curve's y at x, or x without a curve.
float applyResponseCurve(kit::Control* control, float x);

// The value operations of the curved controls: the position stored for a value, and
// the value of a stored position. Both pass values through without a usable curve.
float positionForValue(const kit::View* view, float value);
float valueForPosition(const kit::View* view, float position);
// Deletes the snap record and the curve a control owns.
void deleteSnapAndCurve(kit::View* view);

class BarSlider : public kit::HorizontalSlider {
public:
    BarSlider(double x, double y, double width, double height, kit::ControlListener* listener,
              const kit::Color& color, std::int32_t tag);
    const char* getTypeName() const override { return "BarSlider"; }
    const kit::Color& getBarColor() const { return barColor_; }

    void draw(kit::DrawContext* context) override;

private:
    kit::Color barColor_;
};
