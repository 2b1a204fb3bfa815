#pragma once
// A control that shows a text: its value printed, or a text of its own in the text
// field and the option menu. Background colour (or bitmap), frame colour, rounded
// corners, sunken or raised bevels, font, colours and alignment; the text goes
// through drawText, which subclasses replace.
#include "Control.h"

#include <string>

namespace kit {

class FontDesc;

class ParamDisplay : public Control {
public:
    // Font colour white, back and frame colours black, shadow red, centred text.
    ParamDisplay(const Rect& size, Bitmap* background = nullptr, std::int32_t style = 0);
    ~ParamDisplay() override;
    const char* getTypeName() const override { return "ParamDisplay"; }
    bool isTypeOf(const char* typeName) const override;

    void setFont(FontDesc* font);
    FontDesc* getFont() const { return font_; }
    void setFontColor(const Color& c) { fontColor_ = c; setDirty(); }
    const Color& getFontColor() const { return fontColor_; }
    void setBackColor(const Color& c) { backColor_ = c; setDirty(); }
    const Color& getBackColor() const { return backColor_; }
    void setFrameColor(const Color& c) { frameColor_ = c; setDirty(); }
    const Color& getFrameColor() const { return frameColor_; }
    void setShadowColor(const Color& c) { shadowColor_ = c; setDirty(); }
    const Color& getShadowColor() const { return shadowColor_; }
    // 0 left, 1 centre, 2 right.
    void setHoriAlign(std::int32_t align) { align_ = align; setDirty(); }
    std::int32_t getHoriAlign() const { return align_; }
    void setRoundRectRadius(double radius) { radius_ = radius; setDirty(); }
    double getRoundRectRadius() const { return radius_; }
    void setStyle(std::int32_t style) { style_ = style; setDirty(); }
    std::int32_t getStyle() const { return style_; }

    void draw(DrawContext* context) override;
    // The text the display shows ("%.2f" of the value here).
    virtual std::string displayText() const;

protected:
    // Background (bitmap, or colour rounded with a radius above 0) and frame, both left
    // out for a transparent view; a bevel; then the text in the font colour (nothing for
    // no colour), clipped to the view.
    virtual void drawText(DrawContext* context, const char* text, Bitmap* background);

    FontDesc* font_ = nullptr;
    Color fontColor_ = kWhite;
    Color backColor_ = kBlack;
    Color frameColor_ = kBlack;
    Color shadowColor_ = kRed;
    std::int32_t align_ = 1;
    double radius_ = 0;
    std::int32_t style_;
};

// One line of text typed while the field has the focus: characters are inserted at the
// caret, Backspace and Delete remove, the arrows, Home and End move the caret. Enter
// keeps the text and tells the listener once; Escape, or losing the focus, drops the
// typing. A click gives the field the focus.
class TextField : public ParamDisplay {
public:
    TextField(const Rect& size, ControlListener* listener, std::int32_t tag, const char* text = "",
              Bitmap* background = nullptr, std::int32_t style = 0);
    const char* getTypeName() const override { return "TextField"; }
    bool isTypeOf(const char* typeName) const override;
    void describe(std::string& out) const override;

    virtual void setText(const char* text);
    const std::string& getText() const { return text_; }
    // While editing: the text being typed.
    const std::string& getEditText() const { return edit_; }
    bool isEditing() const { return editing_; }
    std::string displayText() const override;

    std::int32_t onMouseDown(Point& where, std::int32_t buttons) override;
    std::int32_t onKeyDown(KeyCode& key) override;
    void takeFocus() override;
    void looseFocus() override;

protected:
    void drawText(DrawContext* context, const char* text, Bitmap* background) override;
    void finishEditing(bool keep);

    std::string text_;
    std::string edit_;
    std::size_t caret_ = 0;
    bool editing_ = false;
};

} // namespace kit
