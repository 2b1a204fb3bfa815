#pragma once
// Who builds the main window's System page. The window lies below the editor
// library that holds the page's pane, so that library registers a maker once at
// start-up (main thread, before the first window) and the window asks it when it
// builds its pages; without one the page is an empty pane.
#include <cstdint>

class DadudOzuduv;
class GOControlListener;
class GOPane;

// The tag of the page's start-up page menu: the window reads its choice (the
// second entry opens a new part pane on its controls page after the pane is built).
constexpr std::int32_t kStartupPageMenuTag = -3751;

// The page's origin in the window (x, y) and its owner, the window; the window
// owns what the maker returns and deletes it with its pages.
using SettingsPageMaker = GOPane* (*)(GOControlListener* owner, DadudOzuduv* master, std::int32_t x,
                                      std::int32_t y);
// Replaces the maker (null brings the empty page back); answers the one it replaced.
SettingsPageMaker setSettingsPageMaker(SettingsPageMaker maker);
SettingsPageMaker settingsPageMaker();
