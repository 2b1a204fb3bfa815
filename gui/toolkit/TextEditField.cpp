/*
 * Carries a text entry from one opening to the next. openAt sizes the field, clears committed_ and
 * hands it the focus; takeFocus saves the face and enlarges the field; a confirmed text comes back
 * through valueChanged to commit, which tells the owner and gives the focus up; looseFocus
 * restores face and size. These steps are paired through committed_, faceSaved_ and enlarged_, so
 * a change to one of them has to keep its counterpart in step.
 */
#include "TextEditField.h"

#include "DrawContext.h"
#include "Frame.h"

#include <algorithm>

const char* const TextEditField::kNewText = "<new text>";

TextEditField::TextEditField(const kit::Rect& size, GOControlListener* owner, std::int32_t tag, const char* text,
                             kit::Bitmap* background, std::int32_t style, std::int32_t lineCount,
                             const char* placeholder)
    : TextField(size, nullptr, tag, text, background, style), lineCount_(lineCount), owner_(owner)
{
    // The base is built without a listener and the field then listens to itself, so a confirmation
    // reaches valueChanged and passes through commit instead of going straight to the owner.
    listener_ = static_cast<GOControlListener*>(this);
    setHoriAlign(1);
    setFontColor(kit::kBlack);
    kit::FontDesc* font = new kit::FontDesc("ArialMT", 14);
    setFont(font);
    font->forget();  // the display holds its own reference
    setTransparency(true);
    setBackColor(kit::kNoColor);
    setFrameColor(kit::kNoColor);
    if (placeholder && placeholder[0]) {
        placeholder_.assign(placeholder);
        setText(placeholder);
    }
}

TextEditField::~TextEditField() = default;

void TextEditField::setEditColors()
{
    setBackColor(kit::Color(214, 214, 221, 255));
    setFontColor(kit::kBlack);
    setTransparency(true);
    setFrameColor(kit::kWhite);
    setStyle(getStyle() | kit::k3DIn);
}

void TextEditField::openAt(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t row, const char* text,
                           std::int32_t lineCount, bool startEditing)
{
    if (!frame_)
        return;
    setVisible(true);
    setMouseEnabled(true);
    lineCount_ = lineCount;
    const double fontSize = font_ ? font_->getSize() : 14;
    const std::int32_t lineHeight = std::max<std::int32_t>(18, std::int32_t(fontSize));
    // One line at 14 points takes the 18-unit minimum, so the field is 18 + 4 = 22 high, and 28
    // once takeFocus has added its 3 units at both ends.
    const kit::Rect r(x, y, x + width, y + lineCount * lineHeight + 4);
    setViewSize(r, true);
    setMouseableArea(r);
    committed_ = 0;
    setText(text && text[0] ? text : kNewText);
    setDirty(true);
    if (startEditing) {
        beginEdit();
        // The frame's focus view takes the keys; giving it the focus runs takeFocus.
        frame_->setFocusView(this);
    }
    editRow_ = row;
}

void TextEditField::openOver(kit::View* view, std::int32_t row, const char* text, std::int32_t lineCount,
                             std::int32_t width, bool startEditing)
{
    if (!view)
        return;
    lineCount_ = lineCount;
    const kit::Rect& r = view->getViewSize();
    const std::int32_t w = width > 0 ? width : std::int32_t(r.width());
    openAt(std::int32_t(r.left), std::int32_t(r.top), w, row, text, lineCount, startEditing);
}

void TextEditField::getText(SimpleString& out) const
{
    out.assign(isEditing() ? getEditText().c_str() : TextField::getText().c_str());
}

void TextEditField::commit()
{
    if (committed_ == 0) {
        // Set before the owner is called, so a commit arriving from inside that call does not tell
        // the owner a second time.
        committed_ = 1;
        if (owner_)
            owner_->valueChanged(nullptr, this);
    }
    // Tested after the owner has run, because the owner may have taken the field out of its frame,
    // as TextList::editFieldChanged does.
    if (frame_)
        frame_->setFocusView(nullptr);
}

void TextEditField::valueChanged(kit::DrawContext*, kit::Control*)
{
    commit();
}

std::int32_t TextEditField::onMouseDown(kit::Point& where, std::int32_t buttons)
{
    // The whole text is compared, however long.
    if (!placeholder_.isEmpty() && TextField::getText() == placeholder_.text())
        setText("");
    return TextField::onMouseDown(where, buttons);
}

void TextEditField::takeFocus()
{
    if (!frame_)
        return;
    if (focusObserver_)
        focusObserver_->editFocusChanged(this, 0, 0, 0);
    committed_ = 0;
    // Without this test a second takeFocus with no looseFocus between them would save the editing
    // colours as the face to restore.
    if (!faceSaved_) {
        savedBackColor_ = getBackColor();
        savedTransparency_ = getTransparency();
        faceSaved_ = true;
    }
    setBackColor(getFontColor() == kit::kWhite ? kit::kBlack : kit::kWhite);
    setTransparency(false);
    kit::Rect r = getViewSize();
    r.top -= 3;
    r.bottom += 3;
    setViewSize(r, true);
    setMouseableArea(r);
    enlarged_ = 1;
    TextField::takeFocus();
}

void TextEditField::looseFocus()
{
    if (faceSaved_) {
        setBackColor(savedBackColor_);
        setTransparency(savedTransparency_);
        faceSaved_ = false;
    }
    TextField::looseFocus();
    // Takes back the growth added by takeFocus; losing a focus that was not taken leaves the size
    // alone.
    if (enlarged_ == 1) {
        kit::Rect r = getViewSize();
        r.top += 3;
        r.bottom -= 3;
        setViewSize(r, true);
        setMouseableArea(r);
        enlarged_ = 0;
    }
    if (focusObserver_)
        focusObserver_->editFocusChanged(this, 0, 1, 0);
}
