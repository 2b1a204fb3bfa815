#include "EditorFrame.h"

#include "FileDrag.h"

#include <cmath>

EditorFrame::EditorFrame(const kit::Rect& size, void* hostWindow, void* editor) : Frame(size, hostWindow, editor) {}

EditorFrame::~EditorFrame()
{
    // No drag may start from a frame that is gone.
    if (recordedMouseDown_)
        recordEditorMouseDown(nullptr, nullptr);
}

kit::View* EditorFrame::findViewAt(kit::Container* container, const kit::Point& where, std::int32_t buttons)
{
    if (!container)
        return nullptr;
    for (kit::View* view : container->getChildren()) {
        // What is hidden (a page not shown, a closed field) takes no clicks.
        if (!view->isVisible())
            continue;
        if (view->notify(nullptr, kit::kMsgCheckIfViewContainer) == 1) {
            if (view->isTypeOf("Container")) {
                // A container places its children from its own corner, as mouse
                // clicks reach them.
                const kit::Rect& r = view->getViewSize();
                const kit::Point local(where.x - r.left, where.y - r.top);
                if (kit::View* found = findViewAt(static_cast<kit::Container*>(view), local, buttons))
                    return found;
            }
            continue;
        }
        if (view->getMouseEnabled() && view->hitTest(where, buttons))
            return view;
    }
    return nullptr;
}

kit::Point EditorFrame::windowToFrame(const kit::Point& window) const
{
    const double s = kit::guiScale > 0 ? kit::guiScale : 1.0;
    const kit::Rect& r = getViewSize();
    // The frame's origin (its left and top) is where window position 0 lands.
    return kit::Point(std::floor(window.x / s + r.left + 0.5), std::floor(window.y / s + r.top + 0.5));
}

kit::Point EditorFrame::frameToWindow(const kit::Point& frame) const
{
    const double s = kit::guiScale > 0 ? kit::guiScale : 1.0;
    const kit::Rect& r = getViewSize();
    return kit::Point((frame.x - r.left) * s, (frame.y - r.top) * s);
}

std::int32_t EditorFrame::onMouseDown(kit::Point& window, std::int32_t buttons)
{
    lastRightClick_ = kit::Point();
    lastRightClickButtons_ = 0;
    lastMouseDown_.window = window;
    lastMouseDown_.buttons = buttons;
    recordEditorMouseDown(this, &lastMouseDown_);
    recordedMouseDown_ = true;
    // A modal panel or list takes every click, the right ones too.
    if ((buttons & kit::kRButton) && !getModalView()) {
        const kit::Point where = windowToFrame(window);
        lastRightClick_ = where;
        lastRightClickButtons_ = buttons;
        setCurrentButtons(buttons);
        if (rightClickHook_ && rightClickHook_->offerRightClick(this, where, buttons))
            return kit::kMouseHandled;
    }
    return Frame::onMouseDown(window, buttons);
}

std::int32_t EditorFrame::onKeyDown(kit::KeyCode& key)
{
    kit::checkMainThread("EditorFrame::onKeyDown");
    // A modal panel has the keys (Return and Escape answer it), no view behind it.
    if (kit::View* modal = getModalView()) {
        const std::int32_t r = modal->onKeyDown(key);
        if (r != kit::kKeyNotHandled)
            return r;
    }
    return offerKey(key, true);
}

std::int32_t EditorFrame::onKeyUp(kit::KeyCode& key)
{
    kit::checkMainThread("EditorFrame::onKeyUp");
    if (kit::View* modal = getModalView()) {
        const std::int32_t r = modal->onKeyUp(key);
        if (r != kit::kKeyNotHandled)
            return r;
    }
    return offerKey(key, false);
}
