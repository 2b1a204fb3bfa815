/*
 * Builds a picture strip and two arrow buttons into one control and keeps the three in step. The
 * position lives in the display's value: setValue writes it there and getIndex turns it back into
 * a picture number, so getValue depends on the display and not on the base class's copy. Mouse
 * calls go to the arrow under the pointer; the arrow reports back through valueChanged, which
 * steps the index, stores it and then tells the outer listener.
 */
#include "ImageStepper.h"

#include "Bitmap.h"
#include "ValueConversions.h"

namespace {

double widthOf(kit::Bitmap* b) { return b ? b->getWidth() : 0; }
double heightOf(kit::Bitmap* b) { return b ? b->getHeight() : 0; }

} // namespace

ImageStepper::ImageStepper(double x, double y, kit::ControlListener* listener, std::int32_t tag,
                           kit::Bitmap* strip, std::int32_t frameCount, kit::Bitmap* upArrow,
                           kit::Bitmap* downArrow)
    : Control(kit::Rect(x, y - 10, x + widthOf(strip) + widthOf(upArrow) + 13, y + heightOf(downArrow) + 20),
              listener, tag),
      frameCount_(frameCount > 0 ? frameCount : 1)
{
    // The constructor raises frameCount_ to at least 1, so this never divides by zero. A strip 120
    // units high with 4 frames gives pictures of 30.
    const double pictureHeight = heightOf(strip) / frameCount_;
    display_ = new kit::MovieBitmap(kit::Rect(x, y + 3, x + widthOf(strip), y + 3 + pictureHeight), nullptr, -1,
                                    frameCount_, pictureHeight, strip);

    // Each arrow bitmap holds the released and the pressed picture.
    const double arrowLeft = display_->getViewSize().right + 2;
    const double upHeight = heightOf(upArrow) / 2;
    const double downHeight = heightOf(downArrow) / 2;
    const kit::Rect upRect = kit::Rect::ofSize(arrowLeft, y + 1, widthOf(upArrow), upHeight);
    const kit::Rect downRect = kit::Rect::ofSize(arrowLeft, upRect.bottom, widthOf(downArrow), downHeight);
    upButton_ = new kit::KickButton(upRect, this, -1, upHeight, upArrow);
    downButton_ = new kit::KickButton(downRect, this, -1, downHeight, downArrow);

    // The arrows are small: each takes clicks up to 10 units beyond its outer sides.
    upButton_->setMouseableArea(kit::Rect(upRect.left, upRect.top - 10, upRect.right + 10, upRect.bottom));
    downButton_->setMouseableArea(kit::Rect(downRect.left, downRect.top, downRect.right + 10, downRect.bottom + 10));
}

ImageStepper::~ImageStepper()
{
    // The stepper created these three itself and put them in no container, so it must let go of
    // its references here.
    display_->forget();
    upButton_->forget();
    downButton_->forget();
}

void ImageStepper::setValue(float value)
{
    const std::int32_t index = parameterValueToIndex(value);
    // Dividing by count - 0.99 makes getIndex's truncation return the same index. With 4 frames,
    // index 3 is stored as 3 / 3.01 = 0.997, and 0.997 * 4 = 3.99 gives 3 again. With one frame
    // the divisor is 0.01, not zero.
    display_->setValue(float(double(index) / (double(frameCount_) - 0.99)));
    display_->setDirty(true);
    Control::setValue(value);
    setDirty(true);
}

float ImageStepper::getValue() const
{
    return indexToParameterValue(getIndex());
}

std::int32_t ImageStepper::getIndex() const
{
    std::int32_t index = std::int32_t(display_->getValue() * float(frameCount_));
    // A display value of exactly 1 would give an index one past the last picture.
    if (index == frameCount_)
        --index;
    return index;
}

void ImageStepper::draw(kit::DrawContext* context)
{
    display_->draw(context);
    upButton_->draw(context);
    downButton_->draw(context);
    setDirty(false);
}

kit::KickButton* ImageStepper::arrowAt(const kit::Point& where, std::int32_t buttons)
{
    if (upButton_->hitTest(where, buttons))
        return upButton_;
    if (downButton_->hitTest(where, buttons))
        return downButton_;
    return nullptr;
}

std::int32_t ImageStepper::onMouseDown(kit::Point& where, std::int32_t buttons)
{
    if (kit::KickButton* arrow = arrowAt(where, buttons)) {
        // The arrows belong to no container, so they are given the stepper's own frame before they
        // handle the mouse.
        arrow->setFrame(getFrame());
        arrow->onMouseDown(where, buttons);
    }
    return kit::kMouseHandled;
}

std::int32_t ImageStepper::onMouseUp(kit::Point& where, std::int32_t buttons)
{
    kit::KickButton* arrow = arrowAt(where, buttons);
    if (arrow) {
        arrow->setFrame(getFrame());
        arrow->onMouseUp(where, buttons);
    }
    // A release away from the arrow that was pressed must still let it go: an arrow
    // left pressed would take the next press for no change and not step.
    for (kit::KickButton* pressed : {upButton_, downButton_})
        if (pressed != arrow && pressed->getValue() != 0.0f) {
            pressed->setFrame(getFrame());
            pressed->onMouseUp(where, buttons);
        }
    return kit::kMouseHandled;
}

void ImageStepper::valueChanged(kit::DrawContext* context, kit::Control* control)
{
    if (control != upButton_ && control != downButton_)
        return;
    // Only the press steps; the release that follows it is ignored.
    if (!(control->getValue() > 0.5f))
        return;
    std::int32_t index = getIndex() + (control == upButton_ ? -1 : 1);
    // Adding the count first keeps the remainder from being negative. With 4 frames, up from 0
    // gives -1, then 3; down from 3 gives 4, then 0.
    if (index < 0)
        index += frameCount_;
    index %= frameCount_;
    // Stored before the listener is called, so a listener that reads getValue gets the new
    // picture.
    setValue(indexToParameterValue(index));
    if (listener_)
        listener_->valueChanged(context, this);
    setDirty(true);
}
