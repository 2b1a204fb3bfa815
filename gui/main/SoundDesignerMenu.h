#pragma once
// The "Sound Designer" submenu of the window's command menu: the authoring tools,
// which live above the main window, register their entries once at start-up and
// are run with the window when chosen. The submenu shows only in sound-designer
// mode and only while entries are registered.
class MasterPane;
class PopupMenu;
namespace kit {
class Control;
}

using SoundDesignerAction = void (*)(MasterPane& window);

// Appends an entry; a title already registered keeps its first action.
void registerSoundDesignerEntry(const char* title, SoundDesignerAction action);

namespace sound_designer_menu {

extern const char kTitle[];
// Adds the submenu to (or takes it from) the command menu as the mode says; the
// submenu goes before "Magnify Window" so that the entries behind it keep their places.
void refresh(PopupMenu* commandMenu, MasterPane& window);
// True when control is the submenu of the command menu; its chosen entry then ran.
bool run(PopupMenu* commandMenu, kit::Control* control, MasterPane& window);

} // namespace sound_designer_menu
