#pragma once
// One picture out of a strip with two small arrow buttons beside it: each press of an
// arrow steps to the previous (upper arrow) or next (lower arrow) picture, wrapping
// at both ends. The value is the picture index on the step scale, so a pane binds it
// to a choice parameter like any other control.
#include "Control.h"
#include "GOControlListener.h"

#include <cstdint>

namespace kit {
class Bitmap;
}

class ImageStepper : public kit::Control, public GOControlListener {
public:
    // The picture strip holds frameCount pictures stacked; each arrow bitmap holds
    // the released picture above the pressed one. The control reaches 10 units above
    // y and 20 below the lower arrow's height.
    ImageStepper(double x, double y, kit::ControlListener* listener, std::int32_t tag, kit::Bitmap* strip,
                 std::int32_t frameCount, kit::Bitmap* upArrow, kit::Bitmap* downArrow);
    ~ImageStepper() override;
    const char* getTypeName() const override { return "ImageStepper"; }

    // A step-scale value: the picture of its index is shown.
    void setValue(float value) override;
    float getValue() const override;
    // The picture shown, 0 .. frameCount - 1.
    std::int32_t getIndex() const;
    std::int32_t getFrameCount() const { return frameCount_; }

    kit::MovieBitmap* display() const { return display_; }
    kit::KickButton* upButton() const { return upButton_; }
    kit::KickButton* downButton() const { return downButton_; }

    void draw(kit::DrawContext* context) override;
    // Handed to the arrow under the mouse (its enlarged mouse area); always handled.
    std::int32_t onMouseDown(kit::Point& where, std::int32_t buttons) override;
    std::int32_t onMouseUp(kit::Point& where, std::int32_t buttons) override;

    // The arrows' reports: a press steps and tells the stepper's listener.
    void valueChanged(kit::DrawContext* context, kit::Control* control) override;

private:
    kit::KickButton* arrowAt(const kit::Point& where, std::int32_t buttons);

    kit::MovieBitmap* display_;
    kit::KickButton* upButton_;
    kit::KickButton* downButton_;
    std::int32_t frameCount_;
};
