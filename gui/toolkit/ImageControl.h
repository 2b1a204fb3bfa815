#pragma once
// The small controls every pane uses: the image control that shows a bitmap (or one
// picture of a strip) and reports clicks, a divider line lit by its parameter, a grid
// of step-divider lines, and the drawbar preset button of the organ editor.
#include "Control.h"
#include "ParamDisplay.h"

#include <cstdint>

class ImageControl;
class MouseHook;

// Takes what is dropped on an image control.
class ImageDropHandler {
public:
    virtual ~ImageDropHandler() = default;
    virtual void onImageDrop(ImageControl* control, const kit::DragItems& items, const kit::Point& where) = 0;
};

class ImageControl : public kit::Control {
public:
    // Draw mode 0 draws the bitmap plainly, any other mode transparently. The bitmap
    // is not owned.
    ImageControl(const kit::Rect& size, kit::Bitmap* bitmap, std::int32_t drawMode,
                 kit::ControlListener* listener, std::int32_t tag);
    // At x, y with the bitmap's size (0 x 0 without one); draw mode 0.
    ImageControl(double x, double y, kit::Bitmap* bitmap, kit::ControlListener* listener, std::int32_t tag);
    const char* getTypeName() const override { return "ImageControl"; }

    virtual void setBitmap(kit::Bitmap* bitmap);
    virtual void setBitmapAndOffset(kit::Bitmap* bitmap, double x, double y);
    // Shows picture `index` of `count` pictures side by side (or stacked): the source
    // offset moves to it, the control takes one picture's width (height), and the value
    // becomes the step-scale value of the index.
    virtual void showHorizontalFrame(std::int32_t index, std::int32_t count, kit::Bitmap* bitmap);
    virtual void showVerticalFrame(std::int32_t index, std::int32_t count, kit::Bitmap* bitmap);
    virtual void setSourceOffset(double x, double y);

    kit::Bitmap* getBitmap() const { return bitmap_; }
    const kit::Point& getSourceOffset() const { return sourceOffset_; }
    std::int32_t getDrawMode() const { return drawMode_; }
    void setDrawMode(std::int32_t mode) { drawMode_ = mode; setDirty(); }
    void setMouseHook(MouseHook* hook) { mouseHook_ = hook; }
    void setDropHandler(ImageDropHandler* handler) { dropHandler_ = handler; }

    void draw(kit::DrawContext* context) override;
    // Reports the click to the listener unless the hook consumed it; always handled.
    std::int32_t onMouseDown(kit::Point& where, std::int32_t buttons) override;
    std::int32_t onMouseUp(kit::Point& where, std::int32_t buttons) override;
    std::int32_t onMouseMoved(kit::Point& where, std::int32_t buttons) override;
    // Reports the turn through the wheel marker with the direction in the draw-context
    // argument: 0 up, 1 down.
    bool onWheel(const kit::Point& where, float distance, std::int32_t buttons) override;
    bool onDrop(const kit::DragItems& items, const kit::Point& where) override;

private:
    MouseHook* mouseHook_ = nullptr;
    std::int32_t drawMode_ = 0;
    kit::Bitmap* bitmap_ = nullptr;
    kit::Point sourceOffset_;
    ImageDropHandler* dropHandler_ = nullptr;
};

// A one-pixel line bound to a parameter: the lit colour while the value is above 0,
// the unlit colour otherwise. Mouse disabled.
class DividerLine : public kit::Control {
public:
    DividerLine(double x, double y, std::int32_t length, std::int32_t horizontal, const kit::Color& lit,
                const kit::Color& unlit, std::int32_t tag);
    const char* getTypeName() const override { return "DividerLine"; }
    std::int32_t getLength() const { return length_; }
    void draw(kit::DrawContext* context) override;

private:
    std::int32_t length_;
    std::int32_t horizontal_;
    kit::Color lit_;
    kit::Color unlit_;
};

// Step-divider lines: rows and columns of lines in the display's frame colour, with or
// without the edge lines, and column ticks of falling (ramp 2) or rising (ramp 1)
// length.
class TickGrid : public kit::ParamDisplay {
public:
    TickGrid(double x, double y, double width, double height, std::int32_t columns, float lineWidth,
             std::int32_t rows, std::int32_t edges);
    const char* getTypeName() const override { return "TickGrid"; }
    void setRampMode(std::int32_t mode) { rampMode_ = mode; setDirty(); }
    std::int32_t getRampMode() const { return rampMode_; }
    void draw(kit::DrawContext* context) override;

private:
    std::int32_t columns_;
    std::int32_t rows_;
    std::int32_t edges_;
    std::int32_t rampMode_ = 0;
    float lineWidth_;
};

// An 18 x 18 picture of nine drawbar settings (0..8) in the bar colour inside a frame.
// A click reports to the listener with 1 in the draw-context argument when command,
// alt or control is held, else 0.
class DrawbarPresetButton : public kit::Control {
public:
    DrawbarPresetButton(double x, double y, const kit::Color& barColor, kit::ControlListener* listener);
    const char* getTypeName() const override { return "DrawbarPresetButton"; }
    void setSetting(int bar, std::int32_t setting);
    std::int32_t getSetting(int bar) const;
    void draw(kit::DrawContext* context) override;
    std::int32_t onMouseDown(kit::Point& where, std::int32_t buttons) override;

private:
    std::int32_t settings_[9] = {};
    kit::Color barColor_;
};
