#pragma once
// The authoring tools' entries of the main window's "Sound Designer" submenu:
// each opens its pane in the editor's frame (one at a time; choosing the shown
// pane's entry again closes it), or builds a combo of the current multi.
class GOPane;
namespace kit {
class Frame;
}

void installSoundDesignerTools();

namespace sound_designer_tools {
// The pane the submenu opened last, while it is in the window's frame; else null.
GOPane* openPane(kit::Frame* frame);
}
