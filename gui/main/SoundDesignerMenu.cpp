// The "Sound Designer" submenu and its registry.
#include "SoundDesignerMenu.h"

#include "MasterPane.h"
#include "PopupMenu.h"
#include "SoundDesignerMode.h"

#include <string>
#include <vector>

namespace {

struct SoundDesignerEntry {
    std::string title;
    SoundDesignerAction action;
};

// The list is built on the first call, so a registration made while static objects are still being
// constructed finds it ready.
std::vector<SoundDesignerEntry>& soundDesignerEntries()
{
    static std::vector<SoundDesignerEntry> entries;
    return entries;
}

// A null menu gives -1 like a missing entry, because the loop condition tests the pointer. A plain
// item with the same title is passed over, as it has no submenu.
int soundDesignerSubmenuPlace(PopupMenu* menu)
{
    for (int i = 0; menu && i < menu->getNbEntries(); ++i) {
        kit::MenuItem* item = menu->getEntry(i);
        if (item && item->getSubmenu() && item->getTitle() == sound_designer_menu::kTitle)
            return i;
    }
    return -1;
}

} // namespace

void registerSoundDesignerEntry(const char* title, SoundDesignerAction action)
{
    if (!title || !action)
        return;
    for (const SoundDesignerEntry& entry : soundDesignerEntries())
        if (entry.title == title)
            return;
    soundDesignerEntries().push_back({title, action});
}

namespace sound_designer_menu {

const char kTitle[] = "Sound Designer";

void refresh(PopupMenu* commandMenu, MasterPane& window)
{
    if (!commandMenu)
        return;
    const int place = soundDesignerSubmenuPlace(commandMenu);
    const bool wanted = soundDesignerMode() && !soundDesignerEntries().empty();
    if (!wanted) {
        if (place >= 0)
            commandMenu->removeEntry(place);
        return;
    }
    // A submenu already in place is left as it is, so entries registered since it was built appear
    // after it has been removed and built again.
    if (place >= 0)
        return;
    // Stays -1 without a match. The 14 is the length of "Magnify Window", so a title with a suffix
    // after those words matches too.
    int before = -1;
    for (int i = 0; i < commandMenu->getNbEntries(); ++i) {
        kit::MenuItem* item = commandMenu->getEntry(i);
        if (item && item->getSubmenu() && item->getTitle().compare(0, 14, "Magnify Window") == 0)
            before = i;
    }
    auto* submenu = new PopupMenu(0, 0, &window, -1);
    for (const SoundDesignerEntry& entry : soundDesignerEntries())
        submenu->kit::OptionMenu::addEntry(entry.title.c_str());
    auto* item = new kit::MenuItem(kTitle, 0, submenu);
    commandMenu->addEntry(item, before);
    // Both references from new are given up last, once the menu has been handed the item.
    item->forget();
    submenu->forget();
}

bool run(PopupMenu* commandMenu, kit::Control* control, MasterPane& window)
{
    const int place = soundDesignerSubmenuPlace(commandMenu);
    if (place < 0 || !control)
        return false;
    kit::OptionMenu* submenu = commandMenu->getEntry(place)->getSubmenu();
    if (control != submenu)
        return false;
    int position = -1;
    submenu->getLastItemMenu(position);
    kit::MenuItem* chosen = submenu->getEntry(position);
    // The control was this submenu, so the call counts as handled even with nothing chosen.
    if (!chosen)
        return true;
    // Matching goes by title, which registration keeps unique.
    for (const SoundDesignerEntry& entry : soundDesignerEntries())
        if (entry.title == chosen->getTitle()) {
            entry.action(window);
            break;
        }
    return true;
}

} // namespace sound_designer_menu
