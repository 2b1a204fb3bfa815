/*
 * Draws and tracks two kinds of control that pick one of a few numbered steps. In both, the
 * control's value holds the choice: parameterValueToIndex turns it into the step to draw and
 * indexToParameterValue writes a chosen step back. SteppedKnob takes its step from a drag, so
 * onMouseDown must record the starting step before onMouseMoved can use it, and a mouse hook that
 * answers 1 keeps that event from the knob. TextChoiceControl settles everything in one press,
 * where choiceAt turns the point into an index.
 */
#include "SteppedKnobs.h"

#include "Bitmap.h"
#include "BitmapButtons.h"
#include "ControlEvents.h"
#include "ToolkitResources.h"
#include "ValueConversions.h"

#include <algorithm>
#include <cmath>

double stepLabelAngles(std::int32_t n, std::int32_t i)
{
    // At 45 degrees eight labels would span 315 degrees and leave a gap of 45 at the bottom; at 40
    // they span 280 and leave 80.
    if (n == 8)
        return (i - 3.5) * 40.0;
    return (i - (n - 1) / 2.0) * 45.0;
}

namespace {

kit::Rect knobRect(double x, double y, kit::Bitmap* bitmap, std::int32_t boxWidth, std::int32_t boxHeight)
{
    // The bitmap's width serves for both directions because its height is that of the whole film.
    // A picture 40 wide with label boxes of 60 by 16 gives a view of 164 by 76.
    const double picture = bitmap ? bitmap->getWidth() : 0;
    return kit::Rect::ofSize(x, y, picture + 4 + 2.0 * boxWidth, picture + 4 + 2.0 * boxHeight);
}

std::int32_t clampStep(std::int32_t step, std::int32_t n)
{
    return std::max(0, std::min(step, n - 1));
}

} // namespace

// ---- SteppedKnob --------------------------------------------------------------------------

SteppedKnob::SteppedKnob(double x, double y, std::int32_t stepCount, kit::Bitmap* knobBitmap,
                         kit::ControlListener* listener, std::int32_t tag, const StringList* labels,
                         std::int32_t labelBoxWidth, std::int32_t labelBoxHeight, bool commandClick,
                         std::int32_t labelRadiusOffset)
    : FilmKnob(knobRect(x, y, knobBitmap, labelBoxWidth, labelBoxHeight), listener, tag, kStripPictures,
               knobBitmap ? knobBitmap->getWidth() : 0, knobBitmap),
      stepCount(std::max(2, std::min(stepCount, 8))),
      labelRadiusOffset(labelRadiusOffset),
      labelFont(new kit::FontDesc("ArialMT", 14)),
      labelBoxWidth(labelBoxWidth),
      labelBoxHeight(labelBoxHeight),
      commandClick(commandClick)
{
    if (labels)
        this->labels.appendAll(*labels, 1);
    viewKind = 5;
    setAttribute(switchMarkerAttribute, 0, nullptr);
}

SteppedKnob::~SteppedKnob()
{
    // Gives up the reference the constructor got by creating the font.
    labelFont->forget();
}

double SteppedKnob::pictureSize() const
{
    return background_ ? background_->getWidth() : 0;
}

std::int32_t SteppedKnob::currentStep() const
{
    return clampStep(parameterValueToIndex(value_), stepCount);
}

std::int32_t SteppedKnob::pictureIndex() const
{
    // The pictures of n steps begin at n(n - 1)/2 - 1.
    const std::int32_t e = currentStep() + stepCount * (stepCount - 1) / 2;
    // Three steps at step 1 give e = 4 and so picture 3: two pictures for the two-step knob and
    // one of the three-step set come before it. Eight steps at step 7 give e = 35 and picture 34,
    // the last of the film.
    return e <= 0 ? 0 : std::min(e - 1, kStripPictures - 1);
}

void SteppedKnob::labelLayout(std::int32_t i, kit::Rect& box, kit::TextAlign& align) const
{
    // The anchor lies on a circle just outside the picture, and cos is subtracted because y grows
    // downwards. With a picture 40 wide, no offset and the centre at (100, 50), r is 22; label 2
    // of 3 stands at 45 degrees, so its anchor is (115, 34) after truncation.
    const double r = labelRadiusOffset + pictureSize() / 2 + 2;
    const double a = stepLabelAngles(stepCount, i) * 3.14159 / 180.0;
    const double cx = (size_.left + size_.right) / 2;
    const double cy = (size_.top + size_.bottom) / 2;
    const double ax = std::trunc(cx + std::sin(a) * r);
    const double ay = std::trunc(cy - std::cos(a) * r);
    double left;
    // The text always grows away from the knob: left-hand boxes end at the anchor and right-hand
    // ones begin there. Of five labels, 0 and 1 are on the left, 2 is centred at the top, and 3
    // and 4 are on the right; an even count has no centred label.
    if (stepCount % 2 == 1 && i == stepCount / 2) {
        align = kit::TextAlign::Center;
        left = ax - labelBoxWidth / 2.0;
    } else if (i < stepCount / 2) {
        align = kit::TextAlign::Right;
        left = ax - labelBoxWidth;
    } else {
        align = kit::TextAlign::Left;
        left = ax;
    }
    box = kit::Rect::ofSize(left, ay - labelBoxHeight / 2.0, labelBoxWidth, labelBoxHeight);
}

void SteppedKnob::draw(kit::DrawContext* context)
{
    if (context) {
        const double picture = pictureSize();
        if (background_ && picture > 0) {
            const kit::Rect dest =
                kit::Rect::ofSize(size_.left + labelBoxWidth + 2, size_.top + labelBoxHeight + 2, picture, picture);
            const kit::Point source(0, pictureIndex() * picture);
            if (getTransparency())
                background_->drawTransparent(*context, dest, source);
            else
                background_->draw(*context, dest, source);
        }
        // Steps beyond the last label stay without a text, and labels beyond the last step are not
        // drawn.
        const std::int32_t shown = std::min(stepCount, std::int32_t(labels.count()));
        for (std::int32_t i = 0; i < shown; ++i) {
            kit::Rect box;
            kit::TextAlign align;
            labelLayout(i, box, align);
            context->setFont(labelFont, labelFont->getSize(), labelFontStyle);
            context->setFontColor(labelTextColour);
            context->drawString(labels.textAt(i), box, align);
        }
    }
    setDirty(false);
}

std::int32_t SteppedKnob::onMouseDown(kit::Point& where, std::int32_t buttons)
{
    if (mouseHook && mouseHook->onMouseDown(where, buttons, this) == 1)
        return kit::kMouseHandled;
    // Taken before the base class handles the press, which may itself change the value, as a reset
    // does.
    stepAtMouseDown = parameterValueToIndex(value_);
    if (!commandClick)
        buttons &= ~kit::kCommand;
    return FilmKnob::onMouseDown(where, buttons);
}

std::int32_t SteppedKnob::onMouseMoved(kit::Point& where, std::int32_t buttons)
{
    if (mouseHook && mouseHook->onMouseMoved(where, buttons, this) == 1)
        return kit::kMouseHandled;
    if (!dragging_ || !(buttons & kit::kLButton) || where == lastPoint_)
        return kit::kMouseHandled;
    lastPoint_ = where;
    std::int32_t step;
    if (linear_) {
        // Every 10 units to the right or upwards is one step.
        const double moved = (where.x - firstPoint_.x) + (firstPoint_.y - where.y);
        // Measured from the press and not from the last move, so that small movements add up.
        // Starting at step 1, 25 units right and 10 up make 35 / 10 + 1 = 4.5, which is step 4.
        step = std::int32_t(std::trunc(moved / 10.0 + stepAtMouseDown));
    } else {
        // With the range at 0 to 1, the value under the mouse is a fraction of the turn. For four
        // steps 0.6 gives 2.4 and so step 2; a full 1.0 gives 4, which the clamp below brings back
        // to 3.
        setMin(0);
        setMax(1);
        step = std::int32_t(std::trunc(stepCount * valueFromPoint(where)));
    }
    const float old = value_;
    value_ = indexToParameterValue(clampStep(step, stepCount));
    // Moves within one step are silent, since the same index converts to the same float. A value
    // that was not exactly a step's value counts as changed on the first move, even if the step
    // stays the same.
    if (value_ != old && listener_)
        listener_->valueChanged(nullptr, this);
    if (isDirty())
        invalid();
    return kit::kMouseHandled;
}

std::int32_t SteppedKnob::onMouseUp(kit::Point& where, std::int32_t buttons)
{
    if (mouseHook && mouseHook->onMouseUp(where, buttons, this) == 1)
        return kit::kMouseHandled;
    return FilmKnob::onMouseUp(where, buttons);
}

std::int32_t SteppedKnob::getChoiceCount(char*)
{
    return stepCount;
}

// ---- TextChoiceControl --------------------------------------------------------------------

TextChoiceControl::TextChoiceControl(double x, double y, double width, double height, kit::ControlListener* listener,
                                     std::int32_t tag, const StringList* labels, bool vertical,
                                     kit::Bitmap* radioBitmap, const kit::Color& normalTextColour,
                                     const kit::Color& selectedTextColour, std::int32_t textPosition,
                                     const kit::FontDesc* font, std::int32_t leftMargin)
    : Control(kit::Rect::ofSize(x, y, width, height), listener, tag),
      vertical(vertical),
      radioBitmap(radioBitmap),
      normalTextColour(normalTextColour),
      selectedTextColour(selectedTextColour),
      textPosition(textPosition),
      font(font ? new kit::FontDesc(font->getName(), font->getSize(), font->getStyle())
                : new kit::FontDesc("ArialMT", 12)),
      leftMargin(leftMargin)
{
    if (labels)
        this->labels.appendAll(*labels, 1);
}

TextChoiceControl::~TextChoiceControl()
{
    font->forget();
}

void TextChoiceControl::setLabel(std::int32_t index, const char* text)
{
    labels.setItem(index, text);
    setDirty(true);
}

kit::Point TextChoiceControl::choiceOrigin(std::int32_t i) const
{
    const std::int32_t count = labels.count();
    if (vertical) {
        const double rowHeight = count > 0 ? size_.height() / count : 0;
        return kit::Point(size_.left, size_.top + i * rowHeight);
    }
    const double radioWidth = radioBitmap ? radioBitmap->getWidth() : 0;
    // The first picture starts at the left margin and the last ends at the right one. With width
    // 200, margin 10, a picture 20 wide and five choices, the step is 160 / 4 = 40 and the
    // pictures start at 10, 50, 90, 130 and 170. A single choice gets step 0, which avoids a
    // division by zero.
    const double step = count > 1 ? (size_.width() - 2.0 * leftMargin - radioWidth) / (count - 1) : 0;
    return kit::Point(size_.left + std::trunc(i * step) + leftMargin, size_.top);
}

void TextChoiceControl::draw(kit::DrawContext* context)
{
    const std::int32_t count = labels.count();
    if (context && count > 0) {
        // Not clamped: a value whose index lies past the last choice leaves all of them drawn as
        // unselected.
        const std::int32_t current = parameterValueToIndex(value_);
        const double h = std::trunc((radioBitmap ? radioBitmap->getHeight() : 0) / 2);
        const double radioWidth = radioBitmap ? radioBitmap->getWidth() : 0;
        const double fontSize = font->getSize();
        for (std::int32_t i = 0; i < count; ++i) {
            const kit::Point at = choiceOrigin(i);
            const bool selected = i == current;
            if (radioBitmap)
                radioBitmap->drawTransparent(*context, kit::Rect::ofSize(at.x, at.y, radioWidth, h),
                                             kit::Point(0, selected ? h : 0));
            context->setFontColor(selected ? selectedTextColour : normalTextColour);
            context->setFont(font, fontSize, font->getStyle());
            kit::Rect box;
            kit::TextAlign align;
            if (vertical) {
                const double left = textPosition ? at.x : at.x + radioWidth + 4;
                box = kit::Rect::ofSize(left, at.y, 200, h);
                align = kit::TextAlign::Left;
            } else if (!radioBitmap) {
                // Without pictures each choice is its share of the width, the one its
                // click falls on (choiceAt), with its text in the middle.
                const double span = (size_.width() - 2.0 * leftMargin) / count;
                box = kit::Rect::ofSize(size_.left + leftMargin + i * span, size_.top, span, size_.height());
                align = kit::TextAlign::Center;
            } else {
                const double left = at.x + radioWidth / 2 - 100;
                const double textHeight = 3 * fontSize / 2;
                // On the picture, the text box is centred in its height and then raised a little
                // for larger fonts: with h = 40 and size 18 the box is 27 high and starts 6 - 2 =
                // 4 below the picture's top.
                const double top = textPosition ? at.y + std::trunc((h - std::trunc(textHeight)) / 2) -
                                                      std::trunc((fontSize - 10) / 4)
                                                : at.y + h + 6;
                box = kit::Rect::ofSize(left, top, 200, textHeight);
                align = kit::TextAlign::Center;
            }
            context->drawString(labels.textAt(i), box, align);
            std::int32_t widest;
            if (vertical) {
                const double scale = kit::guiScale > 0 ? kit::guiScale : 1.0;
                widest = std::int32_t(context->getStringWidth(labels.textAt(i)) / scale + radioWidth + 4);
            } else {
                widest = std::int32_t(size_.width());
            }
            // Only ever grows: it is -1 until the first draw with labels, and a shorter label set
            // later does not bring it down.
            widestText = std::max(widestText, widest);
        }
    }
    setDirty(false);
}

std::int32_t TextChoiceControl::choiceAt(const kit::Point& where) const
{
    const std::int32_t count = labels.count();
    if (count <= 0)
        return -1;
    std::int32_t index;
    if (vertical) {
        index = std::int32_t(count * std::trunc(where.y - size_.top) / size_.height());
    } else {
        // Each choice owns an equal share between the margins, whatever the spacing of the
        // pictures. With width 200, margin 10 and four choices, x = 70 gives 4 * 60 / 180 = 1.33
        // and so choice 1; a click in a margin goes to the nearest end.
        const double span = size_.width() - 2.0 * leftMargin;
        index = std::int32_t(count * (std::trunc(where.x - size_.left) - leftMargin) / span);
    }
    return clampStep(index, count);
}

std::int32_t TextChoiceControl::onMouseDown(kit::Point& where, std::int32_t)
{
    const std::int32_t index = choiceAt(where);
    if (index < 0)
        return kit::kMouseNotHandled;
    // The whole edit fits in the press, since there is no drag to follow. The value is stored
    // before the listener is told, and clicking the current choice notifies again.
    beginEdit();
    value_ = indexToParameterValue(index);
    setDirty(true);
    notifyListener();
    endEdit();
    return kit::kMouseHandled;
}

std::int32_t TextChoiceControl::getChoiceCount(char*)
{
    return labels.count();
}
