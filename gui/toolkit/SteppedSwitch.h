#pragma once
// A vertical switch of n positions drawn from a strip of n pictures stacked top to
// bottom, with a step button above it and one below: the upper button moves one
// position up, the lower one position down (neither wraps), a click on the strip takes
// the position under the mouse. The value is the position on the step scale
// (indexToParameterValue), and every change of position reaches the listener with the
// switch itself.
#include "StripSwitches.h"

#include <cstdint>

class SteppedSwitch : public VertStripSwitch {
public:
    // The upper button's top is at y and the strip's left edge at x; the buttons (two
    // pictures each, released above pressed) sit above and below the strip, centred on it.
    SteppedSwitch(double x, double y, kit::ControlListener* listener, std::int32_t tag, kit::Bitmap* positions,
                  std::int32_t count, kit::Bitmap* upBitmap, kit::Bitmap* downBitmap);
    const char* getTypeName() const override { return "SteppedSwitch"; }

    std::int32_t getPosition() const { return getIndex(); }
    void setPosition(std::int32_t position) { setIndex(position); }

    // Frame-free geometry in the parent's coordinates.
    kit::Rect stripRect() const;
    kit::Rect upButtonRect() const;
    kit::Rect downButtonRect() const;
    // 0 while no button is held, 1 the upper one, 2 the lower one.
    std::int32_t pressedButton() const { return pressed_; }

    void draw(kit::DrawContext* context) override;
    std::int32_t onMouseDown(kit::Point& where, std::int32_t buttons) override;
    std::int32_t onMouseMoved(kit::Point& where, std::int32_t buttons) override;
    std::int32_t onMouseUp(kit::Point& where, std::int32_t buttons) override;

private:
    // Goes to the position and tells the listener, when it is another one.
    void moveTo(std::int32_t position);
    std::int32_t positionAt(const kit::Point& where) const;

    kit::Bitmap* up_;
    kit::Bitmap* down_;
    double upHeight_;
    double downHeight_;
    double stripWidth_;
    double stripHeight_;
    std::int32_t pressed_ = 0;
};
