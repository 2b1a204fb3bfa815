/*
 * Implements the base behaviour of a rectangle in a tree of views: coordinate conversion along the
 * parent chain, dirty and visible flags, attributes stored as bytes by id, and default event
 * answers that handle nothing. Changes in place or visibility tell the frame which area to redraw,
 * while the dirty flag stays set until draw() clears it. Subclasses override the event and drawing
 * methods and can rely on these defaults.
 */
#include "View.h"

#include "Bitmap.h"
#include "Container.h"
#include "DrawContext.h"
#include "Frame.h"

#include <cstdio>
#include <cstring>

namespace kit {

const char* const kMsgCheckIfViewContainer = "CheckIfViewContainer";
const char* const kMsgLooseFocus = "LooseFocus";

View::View(const Rect& size) : size_(size), mouseArea_(size) {}

View::~View()
{
    // The frame is told first, so it can drop pointers to this view while the view's members still
    // exist.
    if (frame_)
        frame_->onViewDeleted(this);
    if (background_)
        background_->forget();
}

void View::setViewSize(const Rect& size, bool invalidate)
{
    // This must run before size_ changes, because frameRect() has to give the old place. The mouse
    // area is left alone here; a caller that moves the view sets it separately.
    if (invalidate && frame_ && isVisible())
        frame_->invalidRect(frameRect());
    size_ = size;
    if (invalidate)
        setDirty(true);
}

Point View::localToFrame(const Point& p) const
{
    Point q = p;
    // The walk starts at the parent because points are already in parent coordinates; the view's
    // own corner is not added. With a parent at (10, 20) inside a container at (5, 5), the point
    // (1, 1) becomes (16, 26).
    for (const View* c = parent_; c; c = c->parent_) {
        q.x += c->size_.left;
        q.y += c->size_.top;
    }
    return q;
}

Point View::frameToLocal(const Point& p) const
{
    const Point origin = localToFrame(Point(0, 0));
    return Point(p.x - origin.x, p.y - origin.y);
}

Rect View::frameRect() const
{
    const Point origin = localToFrame(Point(0, 0));
    Rect r = size_;
    r.offset(origin.x, origin.y);
    return r;
}

void View::setDirty(bool dirty)
{
    dirty_ = dirty;
}

void View::setVisible(bool visible)
{
    if (visible_ == visible)
        return;
    // frameRect() does not depend on visibility, so showing and hiding both invalidate the same
    // area.
    visible_ = visible;
    if (frame_)
        frame_->invalidRect(frameRect());
    setDirty(true);
}

View* View::getParentView() const
{
    return parent_;
}

void View::setParentView(View* parent)
{
    parent_ = parent;
}

bool View::isTypeOf(const char* typeName) const
{
    return typeName && std::strcmp(typeName, "View") == 0;
}

std::int32_t View::notify(View*, const char*)
{
    return 0;
}

bool View::setAttribute(std::int32_t id, std::size_t size, const void* data)
{
    if (size > 0 && !data)
        return false;
    std::string bytes(static_cast<const char*>(data), size);
    if (size == 0)
        bytes.clear();
    for (Attribute& a : attributes_)
        if (a.id == id) {
            // An id occurs at most once: setting it again replaces the bytes, whatever their
            // former size.
            a.bytes = bytes;
            return true;
        }
    attributes_.push_back(Attribute{id, bytes});
    return true;
}

bool View::getAttributeSize(std::int32_t id, std::size_t& size) const
{
    for (const Attribute& a : attributes_)
        if (a.id == id) {
            size = a.bytes.size();
            return true;
        }
    return false;
}

bool View::getAttribute(std::int32_t id, std::size_t size, void* data, std::size_t& outSize) const
{
    for (const Attribute& a : attributes_)
        if (a.id == id) {
            // On failure neither data nor outSize is written, so callers must test the answer
            // before using them.
            if (a.bytes.size() > size)
                return false;
            if (!a.bytes.empty())
                std::memcpy(data, a.bytes.data(), a.bytes.size());
            outSize = a.bytes.size();
            return true;
        }
    return false;
}

bool View::removeAttribute(std::int32_t id)
{
    for (std::size_t i = 0; i < attributes_.size(); ++i)
        if (attributes_[i].id == id) {
            attributes_.erase(attributes_.begin() + std::ptrdiff_t(i));
            return true;
        }
    return false;
}

void View::setAttributePointer(std::int32_t id, void* pointer)
{
    setAttribute(id, sizeof pointer, &pointer);
}

void* View::getAttributePointer(std::int32_t id) const
{
    void* pointer = nullptr;
    std::size_t got = 0;
    // An attribute with fewer bytes would be copied and leave a half-filled pointer, so only an
    // exact size counts.
    if (!getAttribute(id, sizeof pointer, &pointer, got) || got != sizeof pointer)
        return nullptr;
    return pointer;
}

bool View::hasAttribute(std::int32_t id) const
{
    std::size_t size = 0;
    return getAttributeSize(id, size);
}

bool View::hitTest(const Point& where, std::int32_t)
{
    return mouseArea_.contains(where);
}

std::int32_t View::onMouseDown(Point&, std::int32_t)
{
    return kMouseNotHandled;
}

std::int32_t View::onMouseUp(Point&, std::int32_t)
{
    return kMouseNotHandled;
}

std::int32_t View::onMouseMoved(Point&, std::int32_t)
{
    return kMouseNotHandled;
}

bool View::onWheel(const Point&, float, std::int32_t)
{
    return false;
}

std::int32_t View::onKeyDown(KeyCode&)
{
    return kKeyNotHandled;
}

std::int32_t View::onKeyUp(KeyCode&)
{
    return kKeyNotHandled;
}

bool View::onDrop(const DragItems&, const Point&)
{
    return false;
}

bool View::isFocused() const
{
    return frame_ && frame_->getFocusView() == this;
}

void View::draw(DrawContext* context)
{
    if (background_ && context)
        background_->draw(*context, size_, backOffset_);
    setDirty(false);
}

void View::drawRect(DrawContext* context, const Rect&)
{
    // The base view ignores the update rectangle and draws itself whole.
    draw(context);
}

void View::setBackground(Bitmap* bitmap)
{
    if (replaceRemembered(background_, bitmap))
        setDirty(true);
}

void View::describe(std::string& out) const
{
    char line[200];
    // Output longer than 199 characters is cut off, not overrun.
    std::snprintf(line, sizeof line, "%s (%g, %g, %g, %g)%s%s%s", getTypeName(), size_.left,
                  size_.top, size_.right, size_.bottom, visible_ ? "" : " hidden",
                  dirty_ ? " dirty" : "", mouseEnabled_ ? "" : " no-mouse");
    out += line;
    if (highlight)
        out += " highlight=" + std::to_string(highlight);
}

} // namespace kit
