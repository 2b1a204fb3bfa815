#pragma once
// The browser's listener of its menus' mouse downs: the learn menu of the item list
// is filled for the row under the click before it opens, and the project menu is
// rebuilt before it opens and acted on after it closed.
#include "PopupMenu.h"

class BrowserPane;

class BrowserMenuHooks : public PopupMenuOwner {
public:
    explicit BrowserMenuHooks(BrowserPane* pane) : pane_(pane) {}
    void menuMouseDown(PopupMenu* menu, std::int32_t zero, std::int32_t phase, const kit::Point& where) override;

private:
    BrowserPane* pane_;
};
