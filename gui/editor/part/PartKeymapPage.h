#pragma once
// The part editor's "Keymap" page: the keymap presets pane over the part engine's
// drum keymap. The part editor asks for it only when it is given a pattern host.

// Registers the page's maker with the part editor's pane factory. Main thread.
void installPartKeymapPage();
