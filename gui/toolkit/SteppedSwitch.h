#pragma once
// A switch of n positions drawn from a vertical strip, with a step button above it
// (one position up) and one below it (one position down). Clicks on the strip choose
// the position under the mouse. The listener always hears the switch itself; its
// value is indexToParameterValue(position) and getPosition reads the position.
#include "GOControlListener.h"
#include "StripSwitches.h"

#include <cstdint>

class GOPane;
class PushButton;

class SteppedSwitch : public VertStripSwitch, public GOControlListener {
public:
    SteppedSwitch(double x, double y, kit::ControlListener* listener, std::int32_t tag, kit::Bitmap* positions,
                  std::int32_t count, kit::Bitmap* upBitmap, kit::Bitmap* downBitmap);
    // Buttons never handed to a pane are the switch's to delete.
    ~SteppedSwitch() override;
    const char* getTypeName() const override { return "SteppedSwitch"; }

    std::int32_t getPosition() const { return getIndex(); }
    void setPosition(std::int32_t position) { setIndex(position); }
    PushButton* upButton() const { return up_; }
    PushButton* downButton() const { return down_; }

    // Adds the switch, then its two buttons, to the pane, which owns them from then on.
    void addToPane(GOPane* pane);
    void setVisible(bool visible) override;

    // The step buttons' presses.
    void valueChanged(kit::DrawContext* context, kit::Control* control) override;

private:
    PushButton* up_;
    PushButton* down_;
    bool handedOver_ = false;
};
