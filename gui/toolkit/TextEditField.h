#pragma once
// The text entry of the editor: one hidden field that panes and lists open over the
// place where a name is typed. It shows a placeholder until the first click, edits on a
// contrasting background, grows by 3 units above and below while focused, tells its owner
// once per opening, and tells an optional observer when editing starts and ends.
#include "GOControlListener.h"
#include "ParamDisplay.h"
#include "SimpleString.h"

#include <cstdint>

class TextEditField;

// Told with phase 0 when editing starts and 1 when it ends.
class TextEditFocusObserver {
public:
    virtual ~TextEditFocusObserver() = default;
    virtual void editFocusChanged(TextEditField* field, std::int32_t unused, std::int32_t phase,
                                  std::int32_t reserved) = 0;
};

class TextEditField : public kit::TextField, public GOControlListener {
public:
    // The text of a field opened without one.
    static const char* const kNewText;

    TextEditField(const kit::Rect& size, GOControlListener* owner, std::int32_t tag, const char* text,
                  kit::Bitmap* background, std::int32_t style, std::int32_t lineCount, const char* placeholder);
    ~TextEditField() override;
    const char* getTypeName() const override { return "TextEditField"; }

    // Light grey behind black text, a white sunken frame.
    virtual void setEditColors();
    // Tells the owner once per opening and ends editing.
    virtual void commit();

    // Places the field at x, y, `width` wide and high enough for the lines, shows the
    // text (kNewText for an empty one) and with `startEditing` gives it the focus. Only
    // while the field is in a frame.
    void openAt(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t row, const char* text,
                std::int32_t lineCount, bool startEditing);
    // openAt over a view's rectangle; width 0 or less takes the view's width.
    void openOver(kit::View* view, std::int32_t row, const char* text, std::int32_t lineCount, std::int32_t width,
                  bool startEditing);
    void getText(SimpleString& out) const;
    using kit::TextField::getText;

    void setFocusObserver(TextEditFocusObserver* observer) { focusObserver_ = observer; }
    TextEditFocusObserver* getFocusObserver() const { return focusObserver_; }
    std::int32_t getEditRow() const { return editRow_; }
    std::int32_t getLineCount() const { return lineCount_; }
    bool isCommitted() const { return committed_ != 0; }
    bool isEnlarged() const { return enlarged_ != 0; }
    const SimpleString& getPlaceholder() const { return placeholder_; }
    GOControlListener* getOwner() const { return owner_; }

    std::int32_t onMouseDown(kit::Point& where, std::int32_t buttons) override;
    void takeFocus() override;
    void looseFocus() override;
    // The field's own text edit reports a confirmed text here.
    void valueChanged(kit::DrawContext* context, kit::Control* control) override;

private:
    std::int32_t lineCount_;
    SimpleString placeholder_;
    std::int32_t committed_ = 1;
    std::int32_t enlarged_ = 0;
    std::int32_t editRow_ = -1;
    GOControlListener* owner_;
    TextEditFocusObserver* focusObserver_ = nullptr;
    // The face the field had before it took the focus (it shows white while typed into),
    // restored when it loses it.
    kit::Color savedBackColor_ = kit::kNoColor;
    bool savedTransparency_ = true;
    bool faceSaved_ = false;
};
