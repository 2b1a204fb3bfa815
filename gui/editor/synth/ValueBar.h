#pragma once
// A small control that shows one value from 0 to 1 as a filled horizontal bar, grown
// from its left end (unipolar) or from its centre (bipolar), inside a 4-pixel margin.
#include "Control.h"

#include <cstdint>

class ValueBar : public kit::Control {
public:
    static constexpr double kMargin = 4;
    static constexpr double kCentreLineWidth = 2;

    // The bar starts at 0, bipolar.
    ValueBar(double x, double y, double width, double height);
    const char* getTypeName() const override { return "ValueBar"; }

    void setBarValue(float value);
    void setUnipolar(std::int32_t flag);
    float barValue() const { return barValue_; }
    std::int32_t isUnipolar() const { return unipolar_; }

    // The filled rectangle for the current value (empty when nothing is filled).
    kit::Rect barRect() const;
    void draw(kit::DrawContext* context) override;

private:
    float barValue_ = 0;
    std::int32_t unipolar_ = 0;
};
