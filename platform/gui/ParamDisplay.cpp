/*
 * Draws a control as a background, a frame or bevel and one line of text, and builds an editable
 * text line on top of that. Drawing runs from draw through the virtual displayText and drawText,
 * so the text field changes what is shown and adds its caret without a draw of its own. The field
 * edits a copy of its text, made in takeFocus; Enter, Escape and a lost focus all end in
 * finishEditing, which keeps or drops that copy. Changes to the text or the caret mark the view
 * dirty, and draw clears the mark.
 */
#include "ParamDisplay.h"

#include "Bitmap.h"
#include "DrawContext.h"
#include "Frame.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace kit {

ParamDisplay::ParamDisplay(const Rect& size, Bitmap* background, std::int32_t style)
    : Control(size, nullptr, 0, background), style_(style)
{
    font_ = new FontDesc("ArialMT", 12);
}

ParamDisplay::~ParamDisplay()
{
    if (font_)
        font_->forget();
}

bool ParamDisplay::isTypeOf(const char* typeName) const
{
    return (typeName && std::strcmp(typeName, "ParamDisplay") == 0) || Control::isTypeOf(typeName);
}

void ParamDisplay::setFont(FontDesc* font)
{
    // A null font is ignored, so the display keeps the one it has.
    if (font && replaceRemembered(font_, font))
        setDirty();
}

std::string ParamDisplay::displayText() const
{
    // The largest float prints as 39 digits, a point and two decimals, 43 characters with a sign,
    // so 64 are enough.
    char text[64];
    std::snprintf(text, sizeof text, "%.2f", double(getValue()));
    return text;
}

void ParamDisplay::draw(DrawContext* context)
{
    if (context) {
        const std::string text = displayText();
        drawText(context, text.c_str(), background_);
    }
    setDirty(false);
}

void ParamDisplay::drawText(DrawContext* context, const char* text, Bitmap* background)
{
    if (!context)
        return;
    // The fill colour, frame colour and line width are put back at the end; the font and the font
    // colour stay as set here.
    const Color savedFill = context->getFillColor();
    const Color savedFrame = context->getFrameColor();
    const double savedWidth = context->getLineWidth();
    if (background) {
        if (getTransparency())
            background->drawTransparent(*context, size_, backOffset_);
        else
            background->draw(*context, size_, backOffset_);
    } else if (!backColor_.isNoColor() && !getTransparency()) {
        context->setFillColor(backColor_);
        context->drawRoundRect(size_, radius_, DrawStyle::Filled);
    }
    context->setLineWidth(1);
    if (style_ & (k3DIn | k3DOut)) {
        // Sunken: the top and left edges in the back colour, the bottom and right in
        // the frame colour; raised the other way round.
        const Rect r(size_.left, size_.top, size_.right - 1, size_.bottom - 1);
        // A bevel replaces the plain frame, and is drawn over a bitmap too. In a view from (0,0)
        // to (100,20) the first stroke runs (0,19), (0,0), (99,0) and the second (99,1), (99,19),
        // (1,19), so the two colours do not share a corner.
        context->setFrameColor((style_ & k3DIn) ? backColor_ : frameColor_);
        context->moveTo(Point(r.left, r.bottom));
        context->lineTo(Point(r.left, r.top));
        context->lineTo(Point(r.right, r.top));
        context->setFrameColor((style_ & k3DIn) ? frameColor_ : backColor_);
        context->moveTo(Point(r.right, r.top + 1));
        context->lineTo(Point(r.right, r.bottom));
        context->lineTo(Point(r.left + 1, r.bottom));
    } else if (!frameColor_.isNoColor() && !background && !getTransparency()) {
        context->setFrameColor(frameColor_);
        context->drawRoundRect(size_, radius_, DrawStyle::Stroked);
    }
    if (!(style_ & kNoTextStyle) && text && *text && !fontColor_.isNoColor()) {
        // Any alignment other than 0 and 2 counts as centred.
        const TextAlign align = align_ == 0 ? TextAlign::Left : align_ == 2 ? TextAlign::Right : TextAlign::Center;
        context->setFont(font_);
        if ((style_ & kShadowText) && !shadowColor_.isNoColor()) {
            // The shadow is the same text one unit right and down, drawn first so that the text
            // covers it.
            Rect shadow = size_;
            shadow.offset(1, 1);
            context->setFontColor(shadowColor_);
            context->drawString(text, shadow, align);
        }
        context->setFontColor(fontColor_);
        context->drawString(text, size_, align);
    }
    context->setFillColor(savedFill);
    context->setFrameColor(savedFrame);
    context->setLineWidth(savedWidth);
}

// ---- TextField ---------------------------------------------------------------

TextField::TextField(const Rect& size, ControlListener* listener, std::int32_t tag, const char* text,
                     Bitmap* background, std::int32_t style)
    : ParamDisplay(size, background, style), text_(text ? text : "")
{
    // The base constructor passes no listener and tag 0 to Control, so both are set here.
    listener_ = listener;
    tag_ = tag;
    viewKind = tag < 0 ? 2 : 0;
}

bool TextField::isTypeOf(const char* typeName) const
{
    return (typeName && std::strcmp(typeName, "TextField") == 0) || ParamDisplay::isTypeOf(typeName);
}

void TextField::describe(std::string& out) const
{
    ParamDisplay::describe(out);
    out += " text=\"" + (editing_ ? edit_ : text_) + "\"";
    if (editing_)
        out += " editing";
}

void TextField::setText(const char* text)
{
    // During editing only the kept text changes: the typed copy stays on screen, Enter then
    // overwrites this text, and Escape brings it into view.
    text_ = text ? text : "";
    setDirty();
}

std::string TextField::displayText() const
{
    return editing_ ? edit_ : text_;
}

std::int32_t TextField::onMouseDown(Point&, std::int32_t buttons)
{
    if (!(buttons & kLButton))
        return kMouseNotHandled;
    // A click during editing asks for no focus again, since takeFocus would replace the typing
    // with the kept text.
    if (frame_ && !editing_)
        frame_->setFocusView(this);
    return kMouseHandledNoMore;
}

void TextField::takeFocus()
{
    editing_ = true;
    // Typing goes into a copy, so dropping it needs no undo. The caret counts the characters
    // before it and starts at the end.
    edit_ = text_;
    caret_ = edit_.size();
    setDirty();
}

void TextField::looseFocus()
{
    if (editing_)
        finishEditing(false);
}

void TextField::finishEditing(bool keep)
{
    if (!editing_)
        return;
    // Cleared before the listener and the frame are called: if either leads back here through
    // looseFocus, the check above ends that call at once.
    editing_ = false;
    if (keep)
        text_ = edit_;
    edit_.clear();
    setDirty();
    // The new text is already in place, so a listener that calls getText reads it.
    if (keep)
        notifyListener();
    // The focus is given up only if this field still holds it; one already moved to another view
    // is left alone.
    if (frame_ && frame_->getFocusView() == this)
        frame_->setFocusView(nullptr);
}

std::int32_t TextField::onKeyDown(KeyCode& key)
{
    if (!editing_)
        return kKeyNotHandled;
    // The caret stays between 0 and the text's length. With "abc" and the caret at 2, Backspace
    // gives "ac" with the caret at 1, Delete gives "ab" with the caret still at 2. A key that
    // finds nothing to remove or no room to move still counts as handled.
    switch (key.virtualKey) {
    case kKeyReturn:
    case kKeyEnter:
        finishEditing(true);
        return 1;
    case kKeyEscape:
        finishEditing(false);
        return 1;
    case kKeyBack:
        if (caret_ > 0) {
            edit_.erase(caret_ - 1, 1);
            --caret_;
        }
        break;
    case kKeyDelete:
        if (caret_ < edit_.size())
            edit_.erase(caret_, 1);
        break;
    case kKeyLeft:
        if (caret_ > 0)
            --caret_;
        break;
    case kKeyRight:
        if (caret_ < edit_.size())
            ++caret_;
        break;
    case kKeyHome:
        caret_ = 0;
        break;
    case kKeyEnd:
        caret_ = edit_.size();
        break;
    case kKeySpace:
        edit_.insert(caret_++, 1, ' ');
        break;
    case kKeyNone:
        // One byte is stored per character, hence the limit of 256. Control characters, and keys
        // held with command or control, are left for others to handle.
        if (key.character >= 32 && key.character != 127 && key.character < 256 &&
            !(key.modifiers & (kCommand | kControl))) {
            edit_.insert(caret_++, 1, char(key.character));
            break;
        }
        return kKeyNotHandled;
    default:
        return kKeyNotHandled;
    }
    setDirty();
    return 1;
}

void TextField::drawText(DrawContext* context, const char* text, Bitmap* background)
{
    ParamDisplay::drawText(context, text, background);
    if (!editing_ || !context || fontColor_.isNoColor())
        return;
    // The caret: a thin line after the characters before it, placed as the text is.
    context->setFont(font_);
    const std::string before = edit_.substr(0, caret_);
    // String widths are divided by the context's scale to bring them to the view's units.
    const double scale = context->getScale();
    const double whole = context->getStringWidth(edit_.c_str()) / scale;
    const double lead = context->getStringWidth(before.c_str()) / scale;
    // In a centred view 100 wide starting at 0, a text 40 wide starts at 30; with 25 of it before
    // the caret, the line stands at 55.
    double start = size_.left;
    if (align_ == 1)
        start = size_.left + (size_.width() - whole) / 2;
    else if (align_ == 2)
        start = size_.right - whole;
    const Color saved = context->getFrameColor();
    const double savedWidth = context->getLineWidth();
    context->setFrameColor(fontColor_);
    context->setLineWidth(1);
    const double x = std::floor(start + lead);
    context->drawLine(Point(x, size_.top + 2), Point(x, size_.bottom - 3));
    context->setFrameColor(saved);
    context->setLineWidth(savedWidth);
}

} // namespace kit
