#pragma once
// What the product tests of the keymap pane read back: a part's keymap as rows, and
// the menus the scripted user was asked about.
#include "DrumKitKeymap.h"
#include "ModalResponder.h"
#include "RhLayeredSynth.h"

#include <string>
#include <tuple>
#include <vector>

namespace keymapproduct {

// note, slot, controller, minimum, maximum
using KeymapRow = std::tuple<int, int, int, int, int>;

inline std::vector<KeymapRow> partKeymapRows(RhLayeredSynth* part)
{
    DrumKitKeymap keymap;
    part->copyDrumKeymap(keymap);
    std::vector<KeymapRow> out;
    for (int i = 0; i < keymap.getEntryCount(); ++i) {
        const MapEntry* e = keymap.getEntry(i);
        out.emplace_back(e->note, e->slot, e->controller, e->controllerMinimum, e->controllerMaximum);
    }
    return out;
}

// The menus the user was asked about (the window's notices come as panels).
inline std::vector<kit::ScriptedResponder::Request> menusAsked(const kit::ScriptedResponder& user)
{
    std::vector<kit::ScriptedResponder::Request> out;
    for (const auto& request : user.requests())
        if (request.kind == "menu")
            out.push_back(request);
    return out;
}

// The index of the entry with this text in the menu asked about; -1 without one.
inline int entryPosition(const kit::ScriptedResponder::Request& request, const std::string& text)
{
    for (size_t i = 0; i < request.entries.size(); ++i)
        if (request.entries[i] == text)
            return int(i);
    return -1;
}

} // namespace keymapproduct
