#pragma once
// The editor frame's answer to right clicks, given before any view sees them. The view
// under the mouse decides by its viewKind: parameter controls (0, 1) show their own
// context menu with the common menu of parameter controls appended, or the common menu
// alone; kind 2 shows its own menu or asks the background; 3 and 4 ask the background;
// 5 and 6 show their own menu unchanged, or the common menu. The background menu
// provider gives a menu for a place of the frame; that click still reaches the views.
#include "EditorFrame.h"
#include "SteppersAndContextMenus.h"

#include <cstdint>

class PopupMenu;

// Gives the menu for a place of the frame (relative to its top-left corner), or null.
class BackgroundMenuProvider {
public:
    virtual ~BackgroundMenuProvider() = default;
    virtual PopupMenu* backgroundMenuAt(std::int32_t x, std::int32_t y) = 0;
};

class RightClickMenus : public RightClickHook, public ContextMenuShowing {
public:
    RightClickMenus() = default;
    // Finishes a showing still waiting for its choice.
    ~RightClickMenus() override;

    // True when the click was consumed.
    bool offerRightClick(EditorFrame* frame, const kit::Point& where, std::int32_t buttons) override;
    void finishShowing(ContextMenu* menu) override;
    // Ends a showing still waiting for its choice (the frame is about to go): the menu
    // leaves the frame without its appended entries.
    void endShowing();

    // The menu shown last (null before the first), for callers that look at what opened.
    PopupMenu* lastShownMenu() const { return lastShown_; }

private:
    // Shows the menu at the click; a context menu gets the target and keeps its
    // appended entries until the popup is over.
    void show(EditorFrame* frame, PopupMenu* menu, kit::View* target, const kit::Point& where,
              std::int32_t buttons, bool removeAppended);
    // Takes the menu out of the frame and off screen again.
    void finish(PopupMenu* menu, bool removeAppended);
    // Tells the menu's prepare owner of the coming popup.
    static void prepare(ContextMenu* menu, const kit::Point& where);
    // The background menu: false (the click goes on to the views).
    bool background(EditorFrame* frame, kit::View* view, const kit::Point& where, std::int32_t buttons);

    EditorFrame* frame_ = nullptr;
    PopupMenu* lastShown_ = nullptr;
    // A context menu shown on screen whose choice has not come yet.
    ContextMenu* pending_ = nullptr;
    kit::Point pendingWhere_;
    bool pendingRemovesAppended_ = false;
};
