#include "SteppedSwitch.h"

#include "BitmapButtons.h"
#include "Bitmap.h"
#include "GOPane.h"

SteppedSwitch::SteppedSwitch(double x, double y, kit::ControlListener* listener, std::int32_t tag,
                             kit::Bitmap* positions, std::int32_t count, kit::Bitmap* upBitmap,
                             kit::Bitmap* downBitmap)
    : VertStripSwitch(x, y, count, positions, listener, tag, true)
{
    const double upHeight = upBitmap ? upBitmap->getHeight() / 2.0 : 0.0;
    up_ = new PushButton(x, y - upHeight, this, tag, upBitmap, true);
    down_ = new PushButton(x, getViewSize().bottom, this, tag, downBitmap, true);
}

SteppedSwitch::~SteppedSwitch()
{
    if (!handedOver_) {
        up_->forget();
        down_->forget();
    }
}

void SteppedSwitch::addToPane(GOPane* pane)
{
    pane->addControl(this);
    pane->addControl(up_);
    pane->addControl(down_);
    handedOver_ = true;
}

void SteppedSwitch::setVisible(bool visible)
{
    VertStripSwitch::setVisible(visible);
    up_->setVisible(visible);
    down_->setVisible(visible);
}

void SteppedSwitch::valueChanged(kit::DrawContext* context, kit::Control* control)
{
    (void)context;
    // Only the press counts; the buttons' values say nothing of the switch.
    if (!control || control->getValue() < 0.5f)
        return;
    const std::int32_t step = control == up_ ? -1 : control == down_ ? 1 : 0;
    if (step == 0)
        return;
    const std::int32_t before = getPosition();
    setPosition(before + step);
    if (getPosition() != before)
        notifyListener();
}
