#pragma once
// The toolkit's one-line text display and the base of its other labels: a parameter
// display that shows a text of its own, with no background and no frame unless told
// otherwise. It draws its own frame with a chosen line width, lifts its text half a
// pixel, shortens texts that do not fit by cutting their middle, can size itself to
// its text, and reports clicks and wheel turns to its listener.
#include "ParamDisplay.h"
#include "SimpleString.h"

#include <cstdint>
#include <memory>

class TextLabel : public kit::ParamDisplay {
public:
    // The rectangle runs from the smaller to the larger of x and x + width (and of y and
    // y + height). White centred text in the 12-point "ArialMT" font; background and
    // frame colours are no colour.
    TextLabel(double x, double y, double width, double height, kit::ControlListener* listener,
              float cornerRadius, std::int32_t tag, std::int32_t frameWidth);
    const char* getTypeName() const override { return "TextLabel"; }
    void describe(std::string& out) const override;

    virtual void setText(const char* text);
    // Line breaks become blanks; the label is redrawn but not resized.
    virtual void setText(const SimpleString& text);
    virtual void getText(SimpleString& out) const;
    const char* text() const { return text_.text(); }
    std::string displayText() const override { return text_.text(); }

    // Resizes the label to its text: with a context to the measured width, without one
    // to an estimate, made exact at the next draw that has a context. A maximum width
    // above 0 limits the width.
    void sizeToFit(kit::DrawContext* context, std::int32_t maxWidth);
    bool isFitPending() const { return fitPending_ != 0; }
    std::int32_t getFrameWidth() const { return frameWidth_; }
    void setFrameWidth(std::int32_t width) { frameWidth_ = width; setDirty(); }

    // The style of a control's caption: the caption font and colour, and no clicks.
    void styleAsCaption();

    void draw(kit::DrawContext* context) override;
    // Sets the value to 0 and tells the listener; always handled.
    std::int32_t onMouseDown(kit::Point& where, std::int32_t buttons) override;
    // Reports the turn through the wheel marker: wheelUp, and the direction (0 up,
    // 1 otherwise) in the draw-context argument.
    bool onWheel(const kit::Point& where, float distance, std::int32_t buttons) override;

protected:
    void drawText(kit::DrawContext* context, const char* text, kit::Bitmap* background) override;

    SimpleString text_;
    std::int32_t fitPending_ = 0;
    std::int32_t fitMaxWidth_ = 0;
    std::int32_t frameWidth_;
};

// The text shortened in its middle to fit `maxWidth` frame units in the context's
// current font: null when it may be drawn unchanged (shorter than 10 characters, or
// fitting); otherwise a copy whose first three and last four characters stay, with
// two dots before the last four and as few characters between as it takes to fit
// (it can still be too wide when even the shortest form is).
std::unique_ptr<SimpleString> truncateText(kit::DrawContext* context, const char* text, std::int32_t maxWidth);
