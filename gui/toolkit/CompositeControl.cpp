/*
 * Passes drawing, mouse, wheel, geometry and value calls on to a list of child views. A press goes
 * to the last child in the list that is hit, which stays in captured_ so that moves and the
 * release reach it wherever the mouse is. The capture ends with the release, or earlier when the
 * child declines a move. Loops over the children end at the first null entry.
 */
#include "CompositeControl.h"

#include "ControlEvents.h"

#include <cmath>

CompositeControl::CompositeControl(const kit::Rect& size, kit::ControlListener* listener, std::int32_t tag,
                                   kit::Bitmap* background)
    : Control(size, listener, tag, background) {}

CompositeControl::~CompositeControl()
{
    // Both may point at a child, so they are emptied before the children are released.
    captured_ = nullptr;
    valueControl_ = nullptr;
    for (int i = 0; i < children_.count(); ++i) {
        kit::View* child = static_cast<kit::View*>(children_.at(i));
        if (!child)
            break;
        child->forget();
    }
    children_.freeAll();
}

void CompositeControl::attach(kit::View* child)
{
    if (!child)
        return;
    // The child may be added before the composite is in a frame; setFrame, draw and onMouseDown
    // pass the frame on later.
    child->setParentView(getParentView());
    if (getFrame())
        child->setFrame(getFrame());
}

void CompositeControl::addChild(kit::View* view)
{
    children_.addPointer(view);
    attach(view);
    setDirty(true);
}

void CompositeControl::setChildAt(int index, kit::View* view)
{
    // With three children, index 3 appends, while -1 and 4 change nothing.
    if (index < 0 || index > children_.count())
        return;
    if (index == children_.count()) {
        addChild(view);
        return;
    }
    kit::View* old = static_cast<kit::View*>(children_.at(index));
    // The replaced child is the caller's now and may be deleted at once: no capture,
    // no value forwarding may point at it.
    if (old && old == captured_)
        captured_ = nullptr;
    if (old && old == valueControl_)
        valueControl_ = nullptr;
    children_.setAt(index, view);
    attach(view);
    setDirty(true);
}

kit::View* CompositeControl::getChild(int index) const
{
    if (index < 0 || index >= children_.count())
        return nullptr;
    return static_cast<kit::View*>(children_.at(index));
}

void CompositeControl::setFrame(kit::Frame* frame)
{
    Control::setFrame(frame);
    for (int i = 0; i < children_.count(); ++i) {
        kit::View* child = static_cast<kit::View*>(children_.at(i));
        if (!child)
            break;
        // Passed on again because a child may have been attached before the composite had its
        // present parent.
        child->setParentView(getParentView());
        child->setFrame(frame);
    }
}

bool CompositeControl::isDirty() const
{
    if (Control::isDirty())
        return true;
    for (int i = 0; i < children_.count(); ++i) {
        const kit::View* child = static_cast<const kit::View*>(children_.at(i));
        if (!child)
            break;
        if (child->isDirty())
            return true;
    }
    return false;
}

void CompositeControl::draw(kit::DrawContext* context)
{
    // List order is painting order, so later children lie on top; onMouseDown and onWheel search
    // from the end to match.
    for (int i = 0; i < children_.count(); ++i) {
        kit::View* child = static_cast<kit::View*>(children_.at(i));
        if (!child)
            break;
        if (getFrame())
            child->setFrame(getFrame());
        if (child->isVisible())
            child->draw(context);
    }
    setDirty(false);
}

std::int32_t CompositeControl::onMouseDown(kit::Point& where, std::int32_t buttons)
{
    if (mouseHook_ && mouseHook_->onMouseDown(where, buttons, this) == 1)
        return kit::kMouseHandled;
    // Counts the entries before the first null, so the backward loop never meets one: with a null
    // at index 2, n is 2 and the search starts at 1.
    int n = 0;
    while (n < children_.count() && children_.at(n))
        ++n;
    for (int i = n - 1; i >= 0; --i) {
        kit::View* child = static_cast<kit::View*>(children_.at(i));
        if (getFrame())
            child->setFrame(getFrame());
        if (!child->getMouseEnabled() || !child->hitTest(where, buttons))
            continue;
        // With any of bits 4 to 7 set, the child's listener is asked before the child. A non-zero
        // answer ends the press there, and captured_ stays as it was.
        if (child->isTypeOf("Control")) {
            kit::Control* control = static_cast<kit::Control*>(child);
            if (control->getListener() && (buttons & 0xF0) != 0 &&
                control->getListener()->controlModifierClicked(nullptr, control, buttons) != 0)
                return kit::kMouseHandled;
        }
        // The child is captured whatever it answers, and its answer is final: children beneath it
        // are not tried.
        const std::int32_t result = child->onMouseDown(where, buttons);
        captured_ = child;
        setDirty(true);
        return result;
    }
    return kit::kMouseNotHandled;
}

std::int32_t CompositeControl::onMouseUp(kit::Point& where, std::int32_t buttons)
{
    if (mouseHook_ && mouseHook_->onMouseUp(where, buttons, this) == 1)
        return kit::kMouseHandled;
    if (!captured_)
        return kit::kMouseNotHandled;
    // Emptied before the call, so code that runs during the child's release already sees no
    // capture.
    kit::View* child = captured_;
    captured_ = nullptr;
    child->onMouseUp(where, buttons);
    setDirty(true);
    return kit::kMouseHandled;
}

std::int32_t CompositeControl::onMouseMoved(kit::Point& where, std::int32_t buttons)
{
    if (mouseHook_ && mouseHook_->onMouseMoved(where, buttons, this) == 1)
        return kit::kMouseHandled;
    if (!captured_)
        return kit::kMouseNotHandled;
    setDirty(true);
    // Any other answer, kMouseHandledNoMore included, ends the capture, and the child then gets
    // neither further moves nor the release.
    if (captured_->onMouseMoved(where, buttons) == kit::kMouseHandled)
        return kit::kMouseHandled;
    captured_ = nullptr;
    return kit::kMouseNotHandled;
}

bool CompositeControl::onWheel(const kit::Point& where, float distance, std::int32_t buttons)
{
    if (!getListener())
        return false;
    // Both globals are set before valueChanged, because the listener reads them during that call.
    // A distance of 0 counts as down.
    wheelButtons = buttons;
    wheelUp = distance > 0 ? 1 : 0;
    getListener()->valueChanged(nullptr, wheelMarkerControl());
    int n = 0;
    while (n < children_.count() && children_.at(n))
        ++n;
    for (int i = n - 1; i >= 0; --i) {
        kit::View* child = static_cast<kit::View*>(children_.at(i));
        if (!child->isVisible() || !child->getMouseEnabled() || !child->hitTest(where, buttons))
            continue;
        if (child->onWheel(where, distance, buttons))
            return true;
        // Only the topmost hit child is offered the turn. If it declines, the result is still
        // true, since the listener has been told.
        break;
    }
    return true;
}

void CompositeControl::setViewSize(const kit::Rect& size, bool invalidate)
{
    // Taken before Control::setViewSize replaces the old corner. trunc drops the fraction toward
    // zero: a left edge going from 10 to 12.7 moves the children by 2, and from 10 to 7.3 by -2.
    const double dx = std::trunc(size.left - getViewSize().left);
    const double dy = std::trunc(size.top - getViewSize().top);
    for (int i = 0; i < children_.count(); ++i) {
        kit::View* child = static_cast<kit::View*>(children_.at(i));
        if (!child)
            break;
        kit::Rect r = child->getViewSize();
        r.offset(dx, dy);
        child->setViewSize(r, invalidate);
        // The mouseable area is moved by the same step, so that clicks keep landing where the
        // child is drawn.
        kit::Rect area = child->getMouseableArea();
        area.offset(dx, dy);
        child->setMouseableArea(area);
    }
    Control::setViewSize(size, invalidate);
}

void CompositeControl::setValue(float value)
{
    // The composite's own value is left unchanged while a value control is set.
    if (valueControl_)
        valueControl_->setValue(value);
    else
        Control::setValue(value);
}

float CompositeControl::getValue() const
{
    return valueControl_ ? valueControl_->getValue() : Control::getValue();
}

void CompositeControl::setDefaultValue(float value)
{
    // Unlike the value, the default is kept here too, so it still holds once setChildAt has
    // dropped the value control.
    Control::setDefaultValue(value);
    if (valueControl_)
        valueControl_->setDefaultValue(value);
}

float CompositeControl::getDefaultValue() const
{
    return valueControl_ ? valueControl_->getDefaultValue() : Control::getDefaultValue();
}
