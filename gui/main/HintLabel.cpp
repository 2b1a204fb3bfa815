/*
 * Shows a short text and counts it down: show restarts the countdown, tick steps it and hides the
 * label when it reaches zero. setWidth and moveTo write the same rectangle to the view and the
 * mouseable area, so the two change together.
 */
#include "HintLabel.h"

#include <algorithm>
#include <cmath>
#include <cstring>

HintLabel::HintLabel(double homeX, double homeY, kit::ControlListener* listener)
    : TextLabel(homeX, homeY, kWidth, kHeight, listener, 0, -1, 1), homeX_(homeX), homeY_(homeY)
{
    setFontColor(kit::Color(kTextGrey, kTextGrey, kTextGrey, 255));
    setBackColor(kit::Color(0, 0, 0, 255));
    setFrameColor(kit::Color(0, 0, 0, 255));
    setStyle(1);
    setMouseEnabled(false);
    setVisible(false);
}

int HintLabel::widthForText(const char* text)
{
    const int characters = text ? int(std::strlen(text)) : 0;
    // 22 characters need 154 pixels and get 160, 23 get 161. Bytes are counted, so a multi-byte
    // character counts more than once.
    return std::max(kWidth, characters * kPixelsPerCharacter);
}

void HintLabel::setText(const SimpleString& text)
{
    TextLabel::setText(text);
    setWidth(widthForText(text_.text()));
}

void HintLabel::setWidth(double width)
{
    kit::Rect size = getViewSize();
    size.right = size.left + width;
    setViewSize(size);
    setMouseableArea(size);
}

void HintLabel::moveTo(double x, double y)
{
    const kit::Rect old = getViewSize();
    const kit::Rect moved = kit::Rect::ofSize(x, y, old.width(), old.height());
    setViewSize(moved);
    setMouseableArea(moved);
}

bool HintLabel::isAtHome() const
{
    const kit::Rect& size = getViewSize();
    return size.left == homeX_ && size.top == homeY_;
}

void HintLabel::show()
{
    setVisible(true);
    countdown_ = kTicks;
    moveTo(homeX_, homeY_);
    setDirty(true);
}

void HintLabel::hide()
{
    setVisible(false);
    setWidth(kWidth);
}

bool HintLabel::tick()
{
    // A countdown already at zero or below is not stepped, which is how kForever keeps a hint up.
    if (countdown_ <= 0)
        return false;
    if (--countdown_ > 0)
        return false;
    hide();
    return true;
}

void HintLabel::placeAbove(const kit::Rect& anchor)
{
    const double width = getViewSize().width();
    // An anchor from 100 to 140 under a label 160 wide gives (240 - 160) / 2 = 40; floor keeps odd
    // sums on whole pixels.
    const double x = std::floor((anchor.left + anchor.right - width) / 2);
    moveTo(x, anchor.top - kGapAbove - kHeight);
}
