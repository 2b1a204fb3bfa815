/*
 * Draws a single line of text and fits either the label to the text or the text to the label.
 * sizeToFit changes the rectangle, at once when it has a context and again from draw when it had
 * to estimate. draw briefly alters the frame colour and rectangle around the base's drawing, and
 * drawText asks truncateText for a shorter text when the width is too small. Clicks and wheel
 * turns both reach the listener through valueChanged, told apart by the control passed.
 */
#include "TextLabel.h"

#include "ArtStyle.h"
#include "ControlEvents.h"
#include "DrawContext.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

// A text's width in frame units as layouts use it: the context's measurement cut to
// whole pixels, divided by the magnification and cut again.
int measuredWidth(kit::DrawContext* context, const char* text)
{
    // A measurement of 101.7 at a magnification of 2 is cut to 101, halved to 50.5 and cut to 50.
    // A magnification of 0 or less counts as 1, which keeps the division defined.
    const double scale = kit::guiScale > 0 ? kit::guiScale : 1.0;
    return int(std::trunc(std::trunc(context->getStringWidth(text)) / scale));
}

} // namespace

// Taking the smaller and larger ends lets a negative size grow the other way: x = 100 with width =
// -40 gives a label from 60 to 100.
TextLabel::TextLabel(double x, double y, double width, double height, kit::ControlListener* listener,
                     float cornerRadius, std::int32_t tag, std::int32_t frameWidth)
    : ParamDisplay(kit::Rect(std::min(x, x + width), std::min(y, y + height), std::max(x, x + width),
                             std::max(y, y + height)),
                   nullptr, 0),
      text_(SimpleString::reserve256),
      frameWidth_(frameWidth)
{
    setRoundRectRadius(cornerRadius);
    setTag(tag);
    viewKind = tag < 0 ? 2 : 0;
    setListener(listener);
    setFrameColor(kit::kNoColor);
    setBackColor(kit::kNoColor);
}

void TextLabel::styleAsCaption()
{
    auto* font = new kit::FontDesc(kit::art::kFontFamily, kit::art::kCaptionFontSize);
    setFont(font);
    font->forget();
    setFontColor(kit::art::kCaption);
    setMouseEnabled(false);
}

void TextLabel::describe(std::string& out) const
{
    ParamDisplay::describe(out);
    out += " text=\"";
    out += text_.text();
    out += "\"";
}

void TextLabel::setText(const char* text)
{
    const SimpleString copy(text ? text : "");
    // Both forms end in the SimpleString one, which is virtual, so a derived label that overrides
    // that form sees texts set either way.
    setText(copy);
}

void TextLabel::setText(const SimpleString& text)
{
    text_.assign(text.text());
    text_.replaceLineBreaksWithSpaces();
    setDirty(true);
}

void TextLabel::getText(SimpleString& out) const
{
    out.assign(text_.text());
}

void TextLabel::sizeToFit(kit::DrawContext* context, std::int32_t maxWidth)
{
    fitMaxWidth_ = maxWidth;
    if (!context)
        fitPending_ = 1;
    const int fontSize = int(getFont()->getSize());
    int width;
    if (context) {
        context->setFont(getFont());
        width = measuredWidth(context, text_.text());
    } else {
        // Estimates eight tenths of the font size per unit of length: 10 at 12 points give 96, so
        // the label becomes 96 + 6 = 102 wide and 12 + 4 = 16 high.
        width = int(double(text_.length()) * fontSize * 8 / 10);
    }
    // The limit applies before the 6-unit margin is added, so a maximum of 80 allows a label 86
    // wide.
    if (maxWidth > 0 && width > maxWidth)
        width = maxWidth;
    const kit::Rect& old = getViewSize();
    const double w = width + 6;
    kit::Rect r(old.left, old.top, old.left + w, old.top + fontSize + 4);
    // The edge the text is aligned to stays put: the right edge for 2, the centre for 1, the left
    // edge otherwise.
    if (getHoriAlign() == 2) {
        r.right = old.right;
        r.left = old.right - w;
    } else if (getHoriAlign() == 1) {
        const double centre = (old.left + old.right) / 2;
        r.left = centre - w / 2;
        r.right = centre + w / 2;
    }
    setViewSize(r, true);
    setMouseableArea(r);
    setDirty(true);
}

void TextLabel::draw(kit::DrawContext* context)
{
    if (context && fitPending_ == 1) {
        // Cleared first; the call below has a context and so does not set it again.
        fitPending_ = 0;
        sizeToFit(context, fitMaxWidth_);
    }
    const bool ownFrame = !getFrameColor().isNoColor() && !(getRoundRectRadius() > 0);
    const bool lift = getBackColor().isNoColor() && !(getRoundRectRadius() > 0);
    const kit::Color frameColor = getFrameColor();
    // The base must not draw a frame that is drawn here with its own line width. The colour is put
    // back below, also when there is no context. Rounded labels leave their frame to the base.
    if (ownFrame)
        frameColor_ = kit::kNoColor;
    const kit::Rect saved = size_;
    if (lift) {
        // size_ is shifted directly and restored after the text, so the lift affects neither the
        // mouse area nor the frame drawn afterwards.
        const double up = kit::guiScale > 1 ? 1.0 : 0.5;
        size_.top -= up;
        size_.bottom -= up;
    }
    drawText(context, text_.text(), background_);
    size_ = saved;
    if (ownFrame) {
        frameColor_ = frameColor;
        if (context) {
            const double savedWidth = context->getLineWidth();
            const kit::Color savedColor = context->getFrameColor();
            kit::Rect r = size_;
            if (getBackColor().isNoColor()) {
                // Half the line width moves inwards, so a frame 2 wide at magnification 1 is inset
                // by 1 and its stroke stays inside the label.
                const double inset = kit::guiScale * frameWidth_ * 0.5;
                r.inset(inset, inset);
            }
            context->setLineWidth(frameWidth_);
            context->setFrameColor(frameColor);
            const std::vector<kit::Point> outline = {kit::Point(r.left, r.bottom), kit::Point(r.left, r.top),
                                                     kit::Point(r.right, r.top), kit::Point(r.right, r.bottom)};
            context->drawPolygon(outline, kit::DrawStyle::Stroked, true);
            context->setLineWidth(savedWidth);
            context->setFrameColor(savedColor);
        }
    }
    setDirty(false);
}

void TextLabel::drawText(kit::DrawContext* context, const char* text, kit::Bitmap* background)
{
    if (!context || getFontColor().isNoColor())
        return;
    // The font has to be set before truncateText, which measures in the context's current font.
    context->setFont(getFont());
    ParamDisplay::drawText(context, " ", background);
    const std::unique_ptr<SimpleString> shortened =
        truncateText(context, text, std::int32_t(std::trunc(size_.width())));
    ParamDisplay::drawText(context, shortened ? shortened->text() : text, background);
}

std::int32_t TextLabel::onMouseDown(kit::Point&, std::int32_t)
{
    setValue(0);
    if (getListener())
        getListener()->valueChanged(nullptr, this);
    return kit::kMouseHandled;
}

bool TextLabel::onWheel(const kit::Point&, float distance, std::int32_t buttons)
{
    if (!getListener())
        return false;
    wheelButtons = buttons;
    wheelUp = distance > 0 ? 1 : 0;
    // The draw-context argument carries a direction flag here, not something to draw with, so a
    // listener has to recognise the marker control before it uses that argument. A distance of 0
    // counts as down.
    getListener()->valueChanged(flagAsDrawContext(distance > 0 ? 0 : 1), wheelMarkerControl());
    return true;
}

std::unique_ptr<SimpleString> truncateText(kit::DrawContext* context, const char* text, std::int32_t maxWidth)
{
    if (!context || !text)
        return nullptr;
    // Characters, not bytes: a cut inside a character of several bytes would leave a
    // text no font can draw.
    const std::string whole(text);
    // Holds the byte offset where a character begins. UTF-8 continuation bytes have the form
    // 10xxxxxx and are skipped, so an accented letter of two bytes counts once.
    std::vector<std::size_t> starts;
    for (std::size_t i = 0; i < whole.size(); ++i)
        if ((static_cast<unsigned char>(whole[i]) & 0xC0) != 0x80)
            starts.push_back(i);
    const int length = int(starts.size());
    // At least 10 characters are needed for the search below: with 10, the sole form has k = 1 and
    // keeps 3 + 4 characters around the dots.
    if (length < 10 || measuredWidth(context, text) <= maxWidth)
        return nullptr;
    // The k-th form keeps the first length - 6 - k characters, two dots and the last
    // four: the character before the dots is removed k times, from position length - 7
    // towards the start, down to three kept characters. The first form that fits is
    // the answer, the shortest when none does. Removing a character never widens the
    // text, so the first fitting form is found by halving the range of k instead of
    // measuring every form in turn; the answer is the same.
    const std::string tail = ".." + whole.substr(starts[std::size_t(length - 4)]);
    auto form = [&](int k) { return whole.substr(0, starts[std::size_t(length - 6 - k)]) + tail; };
    const int shortest = length - 9;
    // With 12 characters k runs from 1, which keeps 5 + 4 characters, to 3, which keeps 3 + 4. The
    // last candidate is returned without being measured, which is how the shortest form comes out
    // when nothing fits.
    int low = 1, high = shortest;
    while (low < high) {
        const int k = low + (high - low) / 2;
        if (measuredWidth(context, form(k).c_str()) <= maxWidth)
            high = k;
        else
            low = k + 1;
    }
    const std::string work = form(low);
    return std::unique_ptr<SimpleString>(new SimpleString(work.c_str()));
}
