#pragma once
// The editor's bitmap buttons: the on/off toggle, the momentary push button and the
// three-picture button. Each takes its size from its bitmap and carries the switch
// marker attribute, which the parameter context menu reads to treat it as a switch.
#include "Control.h"

#include <cstdint>

// View attribute (without data) marking a control as a switch.
constexpr std::int32_t switchMarkerAttribute = 6;

// Off picture above on picture. The on picture shows above a threshold of 0.01 (mode
// 0) or 0.5 (mode 1). A highlight colour other than no colour frames the button in it
// and shows on while the colour's alpha is not 0, off while it is.
class ToggleButton : public kit::OnOffButton {
public:
    ToggleButton(double x, double y, kit::ControlListener* listener, std::int32_t tag, kit::Bitmap* bitmap);
    const char* getTypeName() const override { return "ToggleButton"; }

    // Drawn whole instead of the on or off picture while set; not owned.
    virtual void setOverrideBitmap(kit::Bitmap* bitmap);
    kit::Bitmap* getOverrideBitmap() const { return override_; }
    void setHighlightColor(const kit::Color& color);
    const kit::Color& getHighlightColor() const { return highlight_; }
    void setThresholdMode(std::int32_t mode) { thresholdMode_ = mode; setDirty(); }
    std::int32_t getThresholdMode() const { return thresholdMode_; }
    std::int64_t getLastButtons() const { return lastButtons_; }

    void draw(kit::DrawContext* context) override;
    std::int32_t onMouseDown(kit::Point& where, std::int32_t buttons) override;
    std::int32_t onMouseUp(kit::Point& where, std::int32_t buttons) override;

private:
    kit::Bitmap* override_ = nullptr;
    std::int64_t lastButtons_ = 0;
    kit::Color highlight_ = kit::kNoColor;
    std::int32_t thresholdMode_ = 0;
};

// Released picture above pressed picture; pressed from the mouse down to the mouse up
// wherever the mouse goes. With silent release the listener hears of the press only.
class PushButton : public kit::KickButton {
public:
    PushButton(double x, double y, kit::ControlListener* listener, std::int32_t tag, kit::Bitmap* bitmap,
               bool silentRelease);
    const char* getTypeName() const override { return "PushButton"; }

    void setHighlightColor(const kit::Color& color);
    const kit::Color& getHighlightColor() const { return highlight_; }
    bool isSilentRelease() const { return silentRelease_; }

    void draw(kit::DrawContext* context) override;
    std::int32_t onMouseDown(kit::Point& where, std::int32_t buttons) override;
    std::int32_t onMouseUp(kit::Point& where, std::int32_t buttons) override;
    std::int32_t onMouseMoved(kit::Point& where, std::int32_t buttons) override;

private:
    // The highlight ring's rectangle (two units around the button).
    kit::Rect ringRect() const;

    bool silentRelease_;
    kit::Color highlight_ = kit::kNoColor;
};

// Three pictures stacked: off, partly on, on. A click turns it off when its whole
// number part is not 0, on otherwise; only the pane sets the partly-on state.
class TriStateButton : public kit::Control {
public:
    TriStateButton(double x, double y, kit::ControlListener* listener, std::int32_t tag, kit::Bitmap* bitmap);
    const char* getTypeName() const override { return "TriStateButton"; }
    // 0, 1 or 2.
    std::int32_t pictureIndex() const;

    void draw(kit::DrawContext* context) override;
    std::int32_t onMouseDown(kit::Point& where, std::int32_t buttons) override;
    std::int32_t onMouseUp(kit::Point& where, std::int32_t buttons) override;
};

// Strokes a one-pixel outline in `color` (alpha forced opaque) over the pixels along
// the inside of `pixels`.
void strokeHighlightFrame(kit::DrawContext* context, const kit::Rect& pixels, const kit::Color& color);
// Lets the control's frame redraw its dirty views now.
void redrawFrameNow(kit::View* view);
