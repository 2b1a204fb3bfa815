/*
 * Takes window events, turns their positions into frame coordinates and sends them to the modal
 * view or the view tree, and repaints changed places on a cairo surface. Mouse and wheel handlers
 * record the buttons first, and a modal view takes precedence over the container's own dispatch.
 * Dirty flags in the tree and places given to invalidRect meet in idle, which paints them and then
 * clears the flags. The modal, focus and mouse-down views are plain pointers that the frame does
 * not own, so onViewRemoved must hear of a view before it is gone.
 */
#include "Frame.h"

#include "DrawContext.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace kit {

Frame::Frame(const Rect& size, void* hostWindow, void* editor)
    : Container(size), hostWindow_(hostWindow), editor_(editor)
{
    frame_ = this;
}

Frame::~Frame()
{
    // The children go while this class's members still exist, since a removal may call back into
    // onViewRemoved; the base destructor runs only after those members are destroyed.
    removeAll(true);
    frame_ = nullptr;
}

bool Frame::isTypeOf(const char* typeName) const
{
    return (typeName && std::strcmp(typeName, "Frame") == 0) || Container::isTypeOf(typeName);
}

Point Frame::windowToFrame(const Point& window) const
{
    const double s = guiScale > 0 ? guiScale : 1.0;
    // At scale 1.5 a window x of 100 gives 66.67 and so 66, plus the frame's left. Floor matters
    // for negative positions: -1 becomes -1, outside the frame, where plain truncation would give
    // 0 and hit its first column.
    return Point(std::floor(window.x / s) + size_.left, std::floor(window.y / s) + size_.top);
}

Point Frame::frameToWindow(const Point& frame) const
{
    const double s = guiScale > 0 ? guiScale : 1.0;
    // Not an exact inverse, because windowToFrame drops the fraction: at scale 1.5, window 100
    // becomes 66 and comes back as 99.
    return Point((frame.x - size_.left) * s, (frame.y - size_.top) * s);
}

int Frame::windowWidth() const
{
    // Rounds to the nearest pixel, halves upward: a width of 333 at scale 1.5 is 499.5 and gives
    // 500.
    return int(std::lround(size_.width() * (guiScale > 0 ? guiScale : 1.0)));
}

int Frame::windowHeight() const
{
    return int(std::lround(size_.height() * (guiScale > 0 ? guiScale : 1.0)));
}

std::int32_t Frame::onMouseDown(Point& window, std::int32_t buttons)
{
    checkMainThread("Frame::onMouseDown");
    currentButtons_ = buttons;
    Point where = windowToFrame(window);
    // A press outside the focus view ends editing before any view sees the press, and does so even
    // while a modal view is set.
    if (focusView_ && !focusView_->frameRect().contains(where))
        setFocusView(nullptr);
    if (modalView_) {
        modalMouseDown_ = nullptr;
        if (!modalView_->isVisible() || !modalView_->getMouseEnabled() || !modalView_->hitTest(where, buttons))
            return kMouseNotHandled;
        const std::int32_t r = modalView_->onMouseDown(where, buttons);
        // Only kMouseHandled captures the mouse; after kMouseHandledNoMore the release finds no
        // target. modalView_ is read again after the call, so if the handler has ended the modal
        // state, null is stored here and the release goes to the container.
        if (r == kMouseHandled)
            modalMouseDown_ = modalView_;
        return r;
    }
    return Container::onMouseDown(where, buttons);
}

std::int32_t Frame::onMouseUp(Point& window, std::int32_t buttons)
{
    checkMainThread("Frame::onMouseUp");
    currentButtons_ = buttons;
    Point where = windowToFrame(window);
    if (modalView_ || modalMouseDown_) {
        // The target is taken out and cleared before the call, so the handler may change the modal
        // view without leaving an old press behind. With a modal view set but no press captured,
        // the release is refused and does not reach the views beneath.
        View* target = modalMouseDown_;
        modalMouseDown_ = nullptr;
        return target ? target->onMouseUp(where, buttons) : kMouseNotHandled;
    }
    return Container::onMouseUp(where, buttons);
}

std::int32_t Frame::onMouseMoved(Point& window, std::int32_t buttons)
{
    checkMainThread("Frame::onMouseMoved");
    currentButtons_ = buttons;
    Point where = windowToFrame(window);
    if (modalView_) {
        // A captured press skips the hit test, so a drag keeps reaching the modal view after the
        // pointer leaves it.
        if (modalMouseDown_)
            return modalMouseDown_->onMouseMoved(where, buttons);
        return modalView_->hitTest(where, buttons) ? modalView_->onMouseMoved(where, buttons)
                                                   : kMouseNotHandled;
    }
    return Container::onMouseMoved(where, buttons);
}

bool Frame::onWheel(const Point& window, float distance, std::int32_t buttons)
{
    checkMainThread("Frame::onWheel");
    currentButtons_ = buttons;
    const Point where = windowToFrame(window);
    if (modalView_)
        return modalView_->hitTest(where, buttons) && modalView_->onWheel(where, distance, buttons);
    return Container::onWheel(where, distance, buttons);
}

std::int32_t Frame::dispatchKey(KeyCode& key, bool down)
{
    checkMainThread("Frame key");
    // Focus view first, then the modal view. Unlike the mouse, a key that both leave unhandled
    // still goes on to the tree through offerKey.
    for (View* first : {focusView_, modalView_}) {
        if (!first)
            continue;
        const std::int32_t r = down ? first->onKeyDown(key) : first->onKeyUp(key);
        if (r != kKeyNotHandled)
            return r;
    }
    return offerKey(key, down);
}

std::int32_t Frame::onKeyDown(KeyCode& key)
{
    return dispatchKey(key, true);
}

std::int32_t Frame::onKeyUp(KeyCode& key)
{
    return dispatchKey(key, false);
}

bool Frame::onDrop(const DragItems& items, const Point& window)
{
    checkMainThread("Frame::onDrop");
    const Point where = windowToFrame(window);
    // A modal view decides alone: a drop it does not take is refused without asking the container
    // or the hook.
    if (modalView_)
        return modalView_->hitTest(where) && modalView_->onDrop(items, where);
    if (Container::onDrop(items, where))
        return true;
    const DropHook hook = dropHook();
    // The hook gets the position in window units as it arrived, while the views get frame units.
    return hook ? hook(items, this, window) : false;
}

namespace {
// Set and read on the main thread only, like every other part of the kit.
Frame::DropHook frameDropHook = nullptr;
} // namespace

void Frame::setDropHook(DropHook hook) { frameDropHook = hook; }

Frame::DropHook Frame::dropHook() { return frameDropHook; }

void Frame::setModalView(View* view)
{
    checkMainThread("Frame::setModalView");
    modalView_ = view;
    // A press captured earlier is forgotten here, with no mouse up sent for it.
    modalMouseDown_ = nullptr;
}

void Frame::setFocusView(View* view)
{
    checkMainThread("Frame::setFocusView");
    if (view == focusView_)
        return;
    View* old = focusView_;
    // The new view is stored before the old one is told, so a nested setFocusView with the same
    // view, made from looseFocus, returns at once. If looseFocus moves the focus elsewhere, the
    // check below keeps this view from taking it.
    focusView_ = view;
    if (old)
        old->looseFocus();
    if (view && focusView_ == view)
        view->takeFocus();
}

void Frame::beginEdit(std::int32_t tag)
{
    checkMainThread("Frame::beginEdit");
    if (editListener_)
        editListener_->beginEdit(tag);
}

void Frame::endEdit(std::int32_t tag)
{
    checkMainThread("Frame::endEdit");
    if (editListener_)
        editListener_->endEdit(tag);
}

void Frame::invalidRect(const Rect& frameRect)
{
    if (!frameRect.isEmpty())
        invalid_.push_back(frameRect);
}

DrawContext* Frame::getBackingContext()
{
    const double scale = guiScale > 0 ? guiScale : 1.0;
    if (!backing_ || backing_->getScale() != scale || backing_->getWidth() != size_.width() ||
        backing_->getHeight() != size_.height()) {
        // A new surface has none of the old picture, hence the full redraw. The old context is
        // destroyed here, so a pointer from an earlier call must not be kept across a change of
        // scale or size.
        backing_.reset(new DrawContext(size_.width(), size_.height(), scale));
        needsFullRedraw_ = true;
    }
    return backing_.get();
}

void Frame::collectDirty(const Container* container, std::vector<Rect>& rects) const
{
    for (const View* child : container->getChildren()) {
        // A dirty view that is hidden adds no place, and a hidden container is not searched, so a
        // place that a view has left must come in through invalidRect.
        if (child->isDirty()) {
            if (child->isVisible())
                rects.push_back(child->frameRect());
            continue;  // a dirty container is redrawn whole
        }
        if (child->isVisible() && child->isTypeOf("Container"))
            collectDirty(static_cast<const Container*>(child), rects);
    }
}

void Frame::clearDirty(Container* container)
{
    // Goes into hidden containers too, unlike collectDirty.
    for (View* child : container->getChildren()) {
        child->setDirty(false);
        if (child->isTypeOf("Container"))
            clearDirty(static_cast<Container*>(child));
    }
}

int Frame::countDirtyViews() const
{
    int count = 0;
    // Counts hidden views and views below a dirty container, but not the frame's own flag, so the
    // result can differ from the number of places idle redraws.
    std::vector<const Container*> stack{this};
    while (!stack.empty()) {
        const Container* c = stack.back();
        stack.pop_back();
        for (const View* child : c->getChildren()) {
            if (child->isDirty())
                ++count;
            if (child->isTypeOf("Container"))
                stack.push_back(static_cast<const Container*>(child));
        }
    }
    return count;
}

namespace {
// Overlapping places become one, so no view is drawn twice in one idle.
void mergeOverlapping(std::vector<Rect>& rects)
{
    // The search restarts after each union because the grown rectangle may now reach others. With
    // x ranges 0..10, 20..30 and 5..25 in one row, the first and third become 0..25, which then
    // overlaps 20..30 and gives 0..30. Each union removes one entry, so the loop ends.
    bool merged = true;
    while (merged) {
        merged = false;
        for (std::size_t i = 0; i < rects.size() && !merged; ++i)
            for (std::size_t j = i + 1; j < rects.size(); ++j)
                if (rects[i].intersects(rects[j])) {
                    rects[i] = rects[i].united(rects[j]);
                    rects.erase(rects.begin() + std::ptrdiff_t(j));
                    merged = true;
                    break;
                }
    }
}
} // namespace

int Frame::idle()
{
    checkMainThread("Frame::idle");
    // Must come before needsFullRedraw_ is read, since making a new surface sets that flag.
    DrawContext* context = getBackingContext();
    std::vector<Rect> rects;
    const Rect whole(size_.left, size_.top, size_.right, size_.bottom);
    if (needsFullRedraw_ || isDirty()) {
        rects.push_back(whole);
    } else {
        rects = invalid_;
        collectDirty(this, rects);
        for (Rect& r : rects)
            r = r.intersection(whole);
        rects.erase(std::remove_if(rects.begin(), rects.end(), [](const Rect& r) { return r.isEmpty(); }),
                    rects.end());
        mergeOverlapping(rects);
    }
    // Emptied before painting, so a place reported while the views draw is kept for the next idle.
    invalid_.clear();
    needsFullRedraw_ = false;
    lastPainted_.clear();
    const double scale = context->getScale();
    for (const Rect& r : rects) {
        context->recoverFromError();
        cairo_t* cr = context->cairo();
        // Moves the frame's origin to the surface's corner: with left at 20, frame x 20 lands on 0
        // before the drawing offset is added.
        context->setOffset(Point(drawingOffset_.x - size_.left, drawingOffset_.y - size_.top));
        context->setClipRect(r);
        cairo_save(cr);
        // Clears the place to transparent first, or translucent views would blend with their own
        // earlier picture. The save and restore keep this operator from the views' drawing.
        cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
        const Point& off = context->getOffset();
        cairo_rectangle(cr, r.left + off.x, r.top + off.y, r.width(), r.height());
        cairo_fill(cr);
        cairo_restore(cr);
        // The frame's own rectangle is its window: its children are drawn relative to
        // its origin, so the container step runs with the origin taken out.
        drawBackgroundRect(context, r);
        drawChildrenRect(context, r);
        context->resetClipRect();
        context->setOffset(Point());
        Rect device(r.left - size_.left, r.top - size_.top, r.right - size_.left, r.bottom - size_.top);
        // Rounds outward so partly covered pixels are included: 1..3 at scale 1.5 is 1.5..4.5 and
        // gives 1..5.
        lastPainted_.push_back(Rect(std::floor(device.left * scale), std::floor(device.top * scale),
                                    std::ceil(device.right * scale), std::ceil(device.bottom * scale)));
    }
    // Unlike lastPainted_, this list grows over several idles until takePaintedRects empties it.
    unpushed_.insert(unpushed_.end(), lastPainted_.begin(), lastPainted_.end());
    // A frame no host takes from keeps one rectangle covering them all.
    if (unpushed_.size() > 64) {
        Rect all = unpushed_.front();
        for (const Rect& r : unpushed_)
            all = Rect(std::min(all.left, r.left), std::min(all.top, r.top), std::max(all.right, r.right),
                       std::max(all.bottom, r.bottom));
        unpushed_.assign(1, all);
    }
    View::setDirty(false);
    clearDirty(this);
    return int(rects.size());
}

std::vector<Rect> Frame::takePaintedRects()
{
    std::vector<Rect> out;
    out.swap(unpushed_);
    return out;
}

void Frame::drawAll()
{
    getBackingContext();
    needsFullRedraw_ = true;
    idle();
}

std::string Frame::dumpTree() const
{
    std::string out;
    struct Walk {
        static void run(const View* v, int depth, std::string& out)
        {
            out.append(std::size_t(depth) * 2, ' ');
            v->describe(out);
            out += '\n';
            if (v->isTypeOf("Container"))
                for (const View* child : static_cast<const Container*>(v)->getChildren())
                    run(child, depth + 1, out);
        }
    };
    Walk::run(this, 0, out);
    return out;
}

void Frame::onViewDeleted(View* view)
{
    onViewRemoved(view);
}

namespace {
// True when `view` is `gone` or lies inside it.
bool isWithin(const View* view, const View* gone)
{
    // Climbs the parent links, so the links inside a removed subtree must still be intact when
    // this runs. A null view gives false.
    for (const View* v = view; v; v = v->getParentView())
        if (v == gone)
            return true;
    return false;
}
} // namespace

void Frame::onViewRemoved(View* view)
{
    // These pointers are only cleared; a removed focus view gets no looseFocus call from here.
    if (isWithin(modalView_, view))
        modalView_ = nullptr;
    if (isWithin(modalMouseDown_, view))
        modalMouseDown_ = nullptr;
    if (isWithin(focusView_, view))
        focusView_ = nullptr;
    clearMouseDownView(view);
    if (view->isTypeOf("Container"))
        for (View* child : static_cast<Container*>(view)->getChildren())
            clearMouseDownView(child);
}

} // namespace kit
