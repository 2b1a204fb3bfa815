#pragma once
// Word that a menu has closed, for a menu whose list stays open on screen after its
// mouse down (its answer pending): the choice is delivered later, from a click on the
// list, and whoever prepared the menu for that mouse down learns of the closing only
// here. The word comes once, after the choice was delivered (or at once without a
// choice: a click outside the list, another menu opening, the list closed). A menu
// answered within its own mouse down needs none; a menu destroyed meanwhile gets none.
//
// One menu at a time: the screen shows one list. Main thread.
#include <functional>

namespace kit {

class OptionMenu;

// `then` runs when the list `menu` opened (its own or one of its submenus') closes;
// nothing runs when no list of that menu is open now. A later call replaces it.
void whenMenuCloses(const OptionMenu& menu, std::function<void()> then);
// The list of the menu opened last on screen closed: its word runs.
void menuListClosed(const OptionMenu& menu);
// The menu goes away: its word is dropped.
void forgetMenuClosing(const OptionMenu& menu);

} // namespace kit
