/*
 * Turns one stored number into a filled rectangle, with a line down the middle when the bar grows
 * from the centre. The setters only store their argument and mark the control dirty. The next draw
 * takes the geometry from barRect and clears the mark.
 */
#include "ValueBar.h"

#include "DrawContext.h"
#include "ToolkitResources.h"

ValueBar::ValueBar(double x, double y, double width, double height)
    : Control(kit::Rect(x, y, x + width, y + height), nullptr, -1, nullptr)
{
}

void ValueBar::setBarValue(float value)
{
    barValue_ = value;
    setDirty(true);
}

void ValueBar::setUnipolar(std::int32_t flag)
{
    unipolar_ = flag;
    setDirty(true);
}

kit::Rect ValueBar::barRect() const
{
    kit::Rect inner = getViewSize();
    inner.inset(kMargin, kMargin);
    // With a view from 0 to 108 the inner span is 4 to 104, so 0.25 puts m at 29: unipolar fills 4
    // to 29, bipolar 29 to 54.
    const double m = inner.left + (inner.right - inner.left) * double(barValue_);
    if (unipolar_)
        return kit::Rect(inner.left, inner.top, m, inner.bottom);
    const double c = (getViewSize().left + getViewSize().right) / 2;
    // The lower edge goes left on either side of the centre; at exactly 0.5 both edges meet and
    // draw fills nothing.
    return barValue_ < 0.5f ? kit::Rect(m, inner.top, c, inner.bottom) : kit::Rect(c, inner.top, m, inner.bottom);
}

void ValueBar::draw(kit::DrawContext* context)
{
    if (!context)
        return;
    // The context belongs to the caller, so the five settings changed below are put back at the
    // end.
    const double savedWidth = context->getLineWidth();
    const bool savedAntialias = context->getAntialias();
    const kit::Color savedFrame = context->getFrameColor();
    const kit::Color savedFill = context->getFillColor();
    const kit::Color savedFont = context->getFontColor();
    context->setFrameColor(themeColors[0]);
    context->setFillColor(themeColors[0]);
    context->setFontColor(themeColors[0]);
    context->setLineWidth(1);
    context->setAntialias(true);

    const kit::Rect& r = getViewSize();
    if (!unipolar_) {
        const double c = (r.left + r.right) / 2;
        context->setLineWidth(kCentreLineWidth);
        context->drawLine(kit::Point(c, r.top), kit::Point(c, r.bottom));
        context->setLineWidth(1);
    }
    const kit::Rect bar = barRect();
    if (bar.right > bar.left && bar.bottom > bar.top)
        context->drawRect(bar, kit::DrawStyle::Filled);

    context->setAntialias(savedAntialias);
    context->setLineWidth(savedWidth);
    context->setFrameColor(savedFrame);
    context->setFillColor(savedFill);
    context->setFontColor(savedFont);
    setDirty(false);
}
