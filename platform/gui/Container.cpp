/*
 * Keeps an ordered list of child views and passes drawing, mouse, wheel, key and drop events on to
 * them. Drawing and keys walk the list from front to back, while the mouse, wheel and drops walk
 * it from the back, so the view drawn last is asked first. Points and update rectangles arrive in
 * the parent's coordinates and are shifted to the container's own before a child sees them. A
 * handled mouse down stores its child in mouseDownView_, which then gets the moves and the mouse
 * up wherever the pointer goes.
 */
#include "Container.h"

#include "Bitmap.h"
#include "DrawContext.h"
#include "Frame.h"

#include <algorithm>
#include <cstring>

namespace kit {

Container::Container(const Rect& size) : View(size) {}

Container::~Container()
{
    removeAll(true);
}

// A nested container passes the frame on through this same override, so one call reaches the whole
// tree below.
void Container::setFrame(Frame* frame)
{
    View::setFrame(frame);
    for (View* child : children_)
        child->setFrame(frame);
}

bool Container::addView(View* view, View* before)
{
    checkMainThread("Container::addView");
    if (!view || isChild(view))
        return false;
    // When `before` is null or not a child, the search ends at end() and the view is appended.
    auto at = std::find(children_.begin(), children_.end(), before);
    children_.insert(before ? at : children_.end(), view);
    // The view is in the list and has its parent before it learns its frame. In a container that
    // has no frame yet it gets null here and the real one from a later setFrame.
    view->setParentView(this);
    view->setFrame(frame_);
    view->setDirty(true);
    return true;
}

bool Container::addViewFirst(View* view)
{
    return addView(view, children_.empty() ? nullptr : children_.front());
}

bool Container::removeView(View* view, bool release)
{
    checkMainThread("Container::removeView");
    auto it = std::find(children_.begin(), children_.end(), view);
    if (it == children_.end())
        return false;
    // The frame is told while the view is still a child with its parent set; a hidden view leaves
    // nothing on screen to redraw.
    if (frame_) {
        if (view->isVisible())
            frame_->invalidRect(view->frameRect());
        frame_->onViewRemoved(view);
    }
    children_.erase(it);
    // A later move or mouse up would otherwise go to a view that is no longer here.
    if (mouseDownView_ == view)
        mouseDownView_ = nullptr;
    view->setFrame(nullptr);
    view->setParentView(nullptr);
    // Comes last, because forget() may destroy the view.
    if (release)
        view->forget();
    return true;
}

void Container::removeAll(bool release)
{
    // Each removeView shortens the list, so the loop ends; going from the back leaves the other
    // children in their places.
    while (!children_.empty())
        removeView(children_.back(), release);
}

bool Container::isChild(const View* view) const
{
    return view && std::find(children_.begin(), children_.end(), view) != children_.end();
}

View* Container::getView(int index) const
{
    return index >= 0 && index < int(children_.size()) ? children_[std::size_t(index)] : nullptr;
}

bool Container::isTypeOf(const char* typeName) const
{
    return (typeName && std::strcmp(typeName, "Container") == 0) || View::isTypeOf(typeName);
}

std::int32_t Container::notify(View* sender, const char* message)
{
    if (message && std::strcmp(message, kMsgCheckIfViewContainer) == 0)
        return 1;
    return View::notify(sender, message);
}

// Clears the view as mouse target here and in all nested containers, since each level keeps its
// own mouseDownView_.
void Container::clearMouseDownView(View* view)
{
    if (mouseDownView_ == view)
        mouseDownView_ = nullptr;
    for (View* child : children_)
        if (child->isTypeOf("Container"))
            static_cast<Container*>(child)->clearMouseDownView(view);
}

View* Container::childAt(const Point& local, bool forMouse) const
{
    for (auto it = children_.rbegin(); it != children_.rend(); ++it) {
        View* child = *it;
        if (!child->isVisible() || (forMouse && !child->getMouseEnabled()))
            continue;
        if (child->hitTest(local))
            return child;
    }
    return nullptr;
}

std::int32_t Container::onMouseDown(Point& where, std::int32_t buttons)
{
    Point local = toLocal(where);
    for (auto it = children_.rbegin(); it != children_.rend(); ++it) {
        View* child = *it;
        if (!child->isVisible() || !child->getMouseEnabled() || !child->hitTest(local, buttons))
            continue;
        // Each child gets a fresh copy, so one that changes the point and then declines does not
        // shift it for the next.
        Point p = local;
        const std::int32_t result = child->onMouseDown(p, buttons);
        if (result == kMouseNotHandled)
            continue;
        // Only kMouseHandled captures the mouse. With another handled result, such as the
        // kMouseHandledNoMore of a Switch set to its default, no mouse up follows to that child.
        mouseDownView_ = result == kMouseHandled ? child : nullptr;
        return result;
    }
    return kMouseNotHandled;
}

std::int32_t Container::onMouseUp(Point& where, std::int32_t buttons)
{
    View* target = mouseDownView_;
    // Cleared before the call, so the capture is over even if the handler removes the view.
    mouseDownView_ = nullptr;
    if (!target)
        return kMouseNotHandled;
    Point local = toLocal(where);
    return target->onMouseUp(local, buttons);
}

std::int32_t Container::onMouseMoved(Point& where, std::int32_t buttons)
{
    Point local = toLocal(where);
    // The captured child gets moves outside its rectangle too; KickButton needs them to see the
    // mouse leave.
    if (mouseDownView_)
        return mouseDownView_->onMouseMoved(local, buttons);
    if (View* child = childAt(local, true))
        return child->onMouseMoved(local, buttons);
    return kMouseNotHandled;
}

bool Container::onWheel(const Point& where, float distance, std::int32_t buttons)
{
    const Point local = toLocal(where);
    for (auto it = children_.rbegin(); it != children_.rend(); ++it) {
        View* child = *it;
        if (!child->isVisible() || !child->getMouseEnabled() || !child->hitTest(local, buttons))
            continue;
        // A child that does not use the wheel lets it through to the views below it.
        if (child->onWheel(local, distance, buttons))
            return true;
    }
    return false;
}

// Shared by key down and key up. Children are asked whether or not they are visible or
// mouse-enabled.
std::int32_t Container::offerKey(KeyCode& key, bool down)
{
    for (View* child : children_) {
        const std::int32_t r = down ? child->onKeyDown(key) : child->onKeyUp(key);
        if (r != kKeyNotHandled)
            return r;
    }
    return kKeyNotHandled;
}

std::int32_t Container::onKeyDown(KeyCode& key)
{
    return offerKey(key, true);
}

std::int32_t Container::onKeyUp(KeyCode& key)
{
    return offerKey(key, false);
}

bool Container::onDrop(const DragItems& items, const Point& where)
{
    // As with the wheel, a view on top that takes no drop (an empty page over
    // the part panes) lets it through to the views below.
    const Point local = toLocal(where);
    for (auto it = children_.rbegin(); it != children_.rend(); ++it) {
        View* child = *it;
        if (!child->isVisible() || !child->getMouseEnabled() || !child->hitTest(local))
            continue;
        if (child->onDrop(items, local))
            return true;
    }
    return false;
}

void Container::draw(DrawContext* context)
{
    drawRect(context, size_);
}

void Container::drawRect(DrawContext* context, const Rect& updateRect)
{
    drawBackgroundRect(context, updateRect);
    drawChildrenRect(context, updateRect);
    setDirty(false);
}

void Container::drawBackgroundRect(DrawContext* context, const Rect& updateRect)
{
    if (!context)
        return;
    const Rect area = size_.intersection(updateRect);
    if (area.isEmpty())
        return;
    // Transparency leaves out only the colour; the background bitmap below is drawn either way.
    if (!backColor_.isNoColor() && !getTransparency()) {
        const Color saved = context->getFillColor();
        context->setFillColor(backColor_);
        context->drawRect(area, DrawStyle::Filled);
        context->setFillColor(saved);
    }
    // With the container's left at 100, an update area from 130 and a back offset of 5, the source
    // starts at 5 + 130 - 100 = 35.
    if (background_) {
        // The picture's top-left corner sits at the container's, moved by the back offset.
        Point source(backOffset_.x + area.left - size_.left, backOffset_.y + area.top - size_.top);
        background_->draw(*context, area, source);
    }
}

void Container::drawChildrenRect(DrawContext* context, const Rect& updateRect)
{
    if (!context)
        return;
    Rect local = updateRect.intersection(size_);
    if (local.isEmpty())
        return;
    // From parent to own coordinates: with the container at (100, 50), an update corner of (120,
    // 60) becomes (20, 10).
    local.offset(-size_.left, -size_.top);
    const Point savedOffset = context->getOffset();
    const Rect savedClip = context->getClipRect();
    // Added to the offset already set, so nested containers add up to the right place.
    context->setOffset(Point(savedOffset.x + size_.left, savedOffset.y + size_.top));
    for (View* child : children_) {
        if (!child->isVisible())
            continue;
        const Rect area = child->getViewSize().intersection(local);
        if (area.isEmpty())
            continue;
        // Set anew for each child, as the clip still holds the previous sibling's area.
        context->setClipRect(area);
        child->drawRect(context, area);
        ++child->drawCount_;
        // A view whose drawing failed leaves its own place as far as it got; its
        // siblings still draw.
        context->recoverFromError();
    }
    // The clip was read under the old offset, so the offset goes back first.
    context->setOffset(savedOffset);
    context->setClipRect(savedClip);
}

} // namespace kit
