/*
 * Picks the popup for a right click, places it in the frame, feeds it the mouse press and takes it
 * out again. offerRightClick chooses between the view's menu, the common menu and the background
 * provider, and show does the rest. A popup that is over after its press and release goes straight
 * to finish; a context menu still awaiting a choice is kept in pending_ until finishShowing or
 * endShowing closes it. At most one showing is pending, because each new click ends the previous
 * one first.
 */
#include "RightClickMenus.h"

#include "Frame.h"
#include "PopupMenu.h"

#include <cmath>

RightClickMenus::~RightClickMenus()
{
    endShowing();
}

void RightClickMenus::endShowing()
{
    if (pending_) {
        ContextMenu* menu = pending_;
        // Withdraws the callback that show registered, as the showing is closed right here
        // instead.
        menu->finishLater(nullptr);
        finishShowing(menu);
    }
}

void RightClickMenus::prepare(ContextMenu* menu, const kit::Point& where)
{
    if (menu && menu->prepareOwner)
        menu->prepareOwner->menuMouseDown(menu, 0, 0, where);
}

bool RightClickMenus::offerRightClick(EditorFrame* frame, const kit::Point& where, std::int32_t buttons)
{
    if (!frame)
        return false;
    // A list still open from the last right click is over now.
    endShowing();
    // Set only after endShowing, because finish takes the old menu out of whichever frame is
    // stored here.
    frame_ = frame;
    kit::View* view = EditorFrame::findViewAt(frame, where, buttons);
    if (!view)
        return background(frame, nullptr, where, buttons);
    ContextMenu* menu = view->contextMenu;
    ContextMenu* common = frame->getCommonMenu();
    switch (view->viewKind) {
    case 0:
    case 1:
        if (!menu) {
            if (!common)
                return false;
            show(frame, common, view, where, buttons, false);
            return true;
        }
        prepare(menu, where);
        if (common && common->getOwnerData()) {
            // The target and position are filled in before the owner is called, so it can adapt
            // the common menu to this view, and its entries are appended only after that.
            common->targetView = view;
            common->clickPosition = where;
            kit::Point at = where;
            common->getOwnerData()->menuMouseDown(common, 0, 0, at);
            common->getOwnerData()->menuMouseDown(common, 0, 1, at);
        }
        menu->appendItemsOf(common);
        show(frame, menu, view, where, buttons, true);
        return true;
    case 2:
        if (!menu)
            return background(frame, view, where, buttons);
        prepare(menu, where);
        show(frame, menu, view, where, buttons, true);
        return true;
    case 3:
    case 4:
        return background(frame, view, where, buttons);
    case 5:
    case 6: {
        PopupMenu* shown = menu ? menu : common;
        if (!shown)
            return false;
        // Only the view's own menu is cleared of appended entries afterwards; the common menu is
        // shown with the flag off.
        show(frame, shown, view, where, buttons, menu != nullptr);
        return true;
    }
    default:
        if (!menu)
            return background(frame, view, where, buttons);
        show(frame, menu, view, where, buttons, true);
        return true;
    }
}

bool RightClickMenus::background(EditorFrame* frame, kit::View* view, const kit::Point& where, std::int32_t buttons)
{
    BackgroundMenuProvider* provider = frame->getBackgroundMenuProvider();
    if (!provider)
        return false;
    const kit::Rect& r = frame->getViewSize();
    PopupMenu* menu = provider->backgroundMenuAt(std::int32_t(std::trunc(where.x - r.left)),
                                                 std::int32_t(std::trunc(where.y - r.top)));
    // For kind 4 the provider is still asked, but its menu is not shown.
    if (menu && !(view && view->viewKind == 4))
        show(frame, menu, nullptr, where, buttons, false);
    return false;
}

void RightClickMenus::show(EditorFrame* frame, PopupMenu* menu, kit::View* target, const kit::Point& where,
                           std::int32_t buttons, bool removeAppended)
{
    auto* context = dynamic_cast<ContextMenu*>(menu);
    if (context) {
        context->targetView = target;
        context->clickPosition = where;
    }
    // An empty rectangle two units below the click: it only anchors the popup, and the press
    // passed to onMouseDown opens the list.
    const kit::Rect at(where.x, where.y + 2, where.x, where.y + 2);
    menu->setViewSize(at, false);
    menu->setMouseableArea(at);
    menu->setDirty(false);
    frame->addView(menu);
    lastShown_ = menu;
    kit::Point down = where;
    menu->onMouseDown(down, buttons);
    if (context && context->isAwaitingChoice()) {
        // The list is open on screen and answers with the next click: the target and
        // the appended entries stay until then.
        pending_ = context;
        // This state is complete before the callback is registered, since finishShowing ignores a
        // menu that is not pending_ and reads the position and flag stored here.
        pendingWhere_ = where;
        pendingRemovesAppended_ = removeAppended;
        context->finishLater(this);
        return;
    }
    menu->looseFocus();
    kit::Point up = where;
    menu->onMouseUp(up, buttons);
    if (context)
        context->clickPosition = where;
    finish(menu, removeAppended);
}

void RightClickMenus::finishShowing(ContextMenu* menu)
{
    if (!menu || menu != pending_)
        return;
    // Cleared before finish, so a repeated call for the same menu stops at the check above.
    pending_ = nullptr;
    menu->clickPosition = pendingWhere_;
    finish(menu, pendingRemovesAppended_);
}

void RightClickMenus::finish(PopupMenu* menu, bool removeAppended)
{
    // The menu is still used below, so it has to survive its removal from the frame.
    if (frame_ && frame_->isChild(menu))
        frame_->removeView(menu, false);
    kit::Rect r = menu->getViewSize();
    // Parks the menu away from the click area: one at 100, 52 ends at 2100, 2052. The next show
    // sets an absolute place again, so the shifts do not add up.
    r.offset(2000, 2000);
    menu->setViewSize(r, false);
    kit::Rect area = menu->getMouseableArea();
    area.offset(2000, 2000);
    menu->setMouseableArea(area);
    if (frame_)
        frame_->setDirty(true);
    if (auto* context = dynamic_cast<ContextMenu*>(menu)) {
        context->targetView = nullptr;
        // Every showing ends without another menu's entries, a cancelled one too.
        if (removeAppended)
            context->removeAppendedItems();
    }
}
