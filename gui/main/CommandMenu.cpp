// The window's command menu: the process-wide table of command texts (a command's id
// is its position), the menu built from it, its preparation each time it opens and the
// way back from a chosen entry to a command id.
#include "MasterPane.h"

#include "DadudOzuduv.h"
#include "PopupMenu.h"
#include "SoundDesignerMenu.h"
#include "SimpleString.h"
#include "StringList.h"
#include "SynthEngine.h"
#include "UndoManager.h"
#include "WellKnownFolders.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <mutex>
#include <string>

namespace {

constexpr int kCommandTableSize = 57;
// The submenus are found again by these titles each time the menu opens, so the text given when an
// entry is added and the text searched for must stay the same constant.
constexpr char kMidiSubmenuTitle[] = "MIDI Learn and Automation";
constexpr char kMagnifySubmenuTitle[] = "Magnify Window";
// Must stay equal to the last of kMagnifyTexts: commandOfMenuChoice takes the place of this entry
// as the border after which library names begin.
constexpr char kLastMagnifyText[] = "Magnify Window 2x";
constexpr char kPublishTitle[] = "Publish Library";
constexpr int kLoadLearnsCommand = 11;
constexpr int kRevertCommand = 29;
// Ids 24 to 37: every patch, part and layer command (with their separators).
constexpr int kFirstPartCommand = 24;
// The range includes ids 33 and 24, whose texts are empty; findMenuEntryOfCommand answers -1 for
// them, so running through the whole range does no harm.
constexpr int kLastPartCommand = 37;
// Imports audio files into the shown part's current layer; needs a part too.
constexpr int kImportAudioCommand = 39;
// The menu's entries looked at when a choice is traced across the submenus.
constexpr int kMaxTracedEntries = 200;

// Runs in step with kMagnifyTenths, place by place. In the command table these nine texts take ids
// 47 to 55.
const char* const kMagnifyTexts[] = {"Magnify Window 0.8x", "Magnify Window 0.9x", "Magnify Window 1x",
                                     "Magnify Window 1.1x", "Magnify Window 1.2x", "Magnify Window 1.3x",
                                     "Magnify Window 1.5x", "Magnify Window 1.7x", "Magnify Window 2x"};
// n = floor(scale * 10 + 0.5) of each magnification above; other n mark the first.
const int kMagnifyTenths[] = {8, 9, 10, 11, 12, 13, 15, 17, 20};

StringList& buildCommandTable()
{
    static StringList table;
    // The order is the numbering: inserting or removing a text shifts the ids after it, and with
    // them the constants and id lists in this file. Empty texts hold the places of separators. A
    // list shorter than kCommandTableSize would end in nulls, which the loop below would turn into
    // further "Install" entries.
    static const char* const kTexts[kCommandTableSize] = {
        "Save Template", "Load Template", "Unlearn Next MIDI Device", "Unlearn Next Parameter",
        "Make MIDI Learned Controls Omni", "Clear All MIDI Learns", "Clear All Browser Learns",
        "Clone Part 1 MIDI Learns", "Clone Part 1 MIDI Learns and Make Omni", "",
        "Show Current Assignments", "Load Current MIDI Assignments with Multi", "",
        "Start/Resume GUI-Link Training", "Pause/Finish GUI-Link Training", "Clear GUI-Link for All Controls",
        "Clear a single GUI-link", "", "Undo", "Redo", "", "Initialize Multi", "Clear Multi", "Save Multi", "",
        "Initialize Patch", "Clear Patch", "Save Patch As", "Save Patch Quick", "Revert to Saved Patch",
        "Copy Part", "Paste Part", "Clone Part 1", "", "Initialize Layer", "Clear Layer", "Copy Layer",
        "Paste Layer", "", "Import Audio Files...", "Share Sounds", nullptr, "", "Save as Default Multi",
        "Reset Defaults and Preferences", "Reference Guide", "", kMagnifyTexts[0], kMagnifyTexts[1],
        kMagnifyTexts[2], kMagnifyTexts[3], kMagnifyTexts[4], kMagnifyTexts[5], kMagnifyTexts[6],
        kMagnifyTexts[7], kMagnifyTexts[8], kPublishTitle};
    for (int id = 0; id < kCommandTableSize; ++id) {
        // The one null, at id 41, stands for the text that depends on the product. With an empty
        // productName it becomes "Install .brastel". The name is read once, so a later change of
        // productName does not reach the table.
        if (kTexts[id]) {
            table.addCString(kTexts[id]);
            continue;
        }
        // "Install .<the product's name in lower case>".
        std::string name = productName.isEmpty() ? "brastel" : productName.text();
        for (char& c : name)
            c = char(std::tolower(static_cast<unsigned char>(c)));
        table.addCString(("Install ." + name).c_str());
    }
    return table;
}

// Filled by the first use (the first menu build), never changed afterwards.
const StringList& commandTable()
{
    // A local static is initialised once, even when threads race for it. That keeps
    // buildCommandTable from running again and appending all its texts a second time.
    static StringList& table = buildCommandTable();
    return table;
}

bool commandTitleStarts(const std::string& text, const char* prefix)
{
    // A text shorter than the prefix is compared whole and fails. "Undo Cutoff" and plain "Undo"
    // both start with "Undo".
    return text.compare(0, std::strlen(prefix), prefix) == 0;
}

// The command ids of the menu's entries, top to bottom, with -1 for separators.
const int kMidiEntries[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, -1, 10, 11, -1, 13, 14, 15, 16};
// The leading separator divides these entries from the MIDI submenu, which is added above them.
// The magnifications and the library entry are not listed because they are submenus of their own.
const int kMainEntries[] = {-1, 18, 19, -1, 21, 22, 23, -1, 25, 26, 27, 28, 29, 30, 31, 32, -1,
                            34, 35, 36, 37, -1, 39, 40, 41, -1, 43, 44, 45};

void addCommandEntries(PopupMenu* menu, const int* ids, int count)
{
    // The qualified call takes the base class's addEntry, whatever PopupMenu itself declares under
    // that name.
    for (int i = 0; i < count; ++i)
        menu->kit::OptionMenu::addEntry(ids[i] < 0 ? "-" : MasterPane::commandText(ids[i]));
}

// The submenu behind the entry titled `title` among the menu's own entries.
kit::OptionMenu* commandSubmenuTitled(kit::OptionMenu* menu, const char* title)
{
    // The null test sits in the loop condition, so callers may pass a menu they have not checked
    // and get null back.
    for (int i = 0; menu && i < menu->getNbEntries(); ++i) {
        kit::MenuItem* item = menu->getEntry(i);
        if (item && item->getSubmenu() && item->getTitle() == title)
            return item->getSubmenu();
    }
    return nullptr;
}

// Callers hand over the result of findMenuEntryOfCommand directly, so the position is -1 when the
// menu lacks the command. Without an item nothing is changed.
void enableCommandEntry(kit::OptionMenu* menu, int position, bool enabled)
{
    if (kit::MenuItem* item = menu ? menu->getEntry(position) : nullptr)
        item->setEnabled(enabled);
}

// Walks the menu's entries as a flat list (a submenu's entries in place of its title
// entry) and answers the place of the entry `position` of `target`, or of the entry
// titled `title` when `target` is null; -1 when not met within the traced entries.
int traceCommandEntry(kit::OptionMenu* menu, kit::OptionMenu* target, int position, const char* title, int& counted)
{
    for (int i = 0; menu && i < menu->getNbEntries() && counted < kMaxTracedEntries; ++i) {
        kit::MenuItem* item = menu->getEntry(i);
        if (!item)
            continue;
        // The running count goes by reference into the submenu and comes back advanced by its
        // entries. The title entry itself is not counted and can never be the hit.
        if (kit::OptionMenu* sub = item->getSubmenu()) {
            const int found = traceCommandEntry(sub, target, position, title, counted);
            if (found >= 0)
                return found;
            continue;
        }
        // With a target, the menu and position decide and titles play no part, so two entries with
        // the same text in different submenus stay distinct.
        const bool hit = target ? (menu == target && i == position) : (title && item->getTitle() == title);
        if (hit)
            return counted;
        // Separators count as well. For the menu as buildCommandMenu leaves it, the 17 MIDI
        // entries take places 0 to 16, the 29 main entries 17 to 45 and the magnifications 46 to
        // 54.
        ++counted;
    }
    return -1;
}

} // namespace

const char* MasterPane::commandText(int id)
{
    // Ids outside 0 to 56 give an empty text, not null, so the result can go straight into a
    // std::string.
    return id >= 0 && id < kCommandTableSize ? commandTable().textAt(id) : "";
}

void MasterPane::buildCommandMenu(PopupMenu* menu)
{
    if (!menu)
        return;
    commandTable();
    menu->removeAllEntry();
    // The submenus tell the window of their choices themselves; the items own them.
    auto* midi = new PopupMenu(0, 0, this, -1);
    addCommandEntries(midi, kMidiEntries, int(sizeof kMidiEntries / sizeof kMidiEntries[0]));
    menu->addEntry(midi, kMidiSubmenuTitle);
    midi->forget();
    addCommandEntries(menu, kMainEntries, int(sizeof kMainEntries / sizeof kMainEntries[0]));
    auto* magnify = new PopupMenu(0, 0, this, -1);
    for (int id = kFirstMagnifyCommand; id <= kLastMagnifyCommand; ++id)
        magnify->kit::OptionMenu::addEntry(commandText(id));
    menu->addEntry(magnify, kMagnifySubmenuTitle);
    magnify->forget();
    // Emptying the menu also dropped its library submenu. The remembered pointer must go too, or
    // prepareCommandMenu would fill a submenu that no longer hangs in this menu.
    for (int k = 0; k < 2; ++k)
        if (commandMenu(k) == menu)
            publishMenus_[k] = nullptr;
    // Every opening reaches the window first (phase 0) and after the choice (1).
    menu->setOwnerData(menuPopupOwner());
    // Comes last because the entry to be checked is looked up by title in the finished submenu.
    markLoadLearnsEntry();
}

// Searches by title, as positions differ between menus, and looks only at the menu's own entries:
// for a command in a submenu, pass that submenu. Undo and Redo are matched by their first word
// because prepareCommandMenu appends the step's label to them. An id with an empty text matches
// nothing.
int MasterPane::findMenuEntryOfCommand(kit::OptionMenu* menu, int id)
{
    if (!menu || menu->getNbEntries() == 0)
        return -1;
    const std::string text = commandText(id);
    for (int i = 0; i < menu->getNbEntries(); ++i) {
        kit::MenuItem* item = menu->getEntry(i);
        if (!item || item->isSeparator())
            continue;
        const std::string& title = item->getTitle();
        if (id == kUndoCommand && (commandTitleStarts(title, "Undo") || title == text))
            return i;
        if (id == kRedoCommand && (commandTitleStarts(title, "Redo") || title == text))
            return i;
        if (id != kUndoCommand && id != kRedoCommand && !text.empty() && title == text)
            return i;
    }
    return -1;
}

void MasterPane::markLoadLearnsEntry()
{
    // Without an engine the mark is taken off.
    const bool on = engine_ && engine_->isLoadMidiLearnEnabled();
    for (int k = 0; k < 2; ++k) {
        kit::OptionMenu* midi = commandSubmenuTitled(commandMenu(k), kMidiSubmenuTitle);
        const int at = findMenuEntryOfCommand(midi, kLoadLearnsCommand);
        if (at >= 0)
            midi->checkEntry(at, on);
    }
}

void MasterPane::prepareCommandMenu(PopupMenu* menu, std::int32_t modifiers)
{
    if (!menu)
        return;
    int part = -1, layer = -1;
    getCurrentPartAndLayer(&part, &layer);
    if (part < 0) {
        for (int id = kFirstPartCommand; id <= kLastPartCommand; ++id)
            enableCommandEntry(menu, findMenuEntryOfCommand(menu, id), false);
        enableCommandEntry(menu, findMenuEntryOfCommand(menu, kImportAudioCommand), false);
    } else {
        // Lifts what an earlier opening without a part disabled. It must run before the Revert and
        // Undo/Redo entries are set, since it would switch them back on. Entries inside submenus
        // are not reached.
        for (int i = 0; i < menu->getNbEntries(); ++i)
            enableCommandEntry(menu, i, true);
        SimpleString name;
        MasterPart* engine = engine_ ? engine_->part(part) : nullptr;
        if (auto* synth = dynamic_cast<SynthEngine*>(engine))
            synth->getPatchNameOnly(name);
        // The star also affects the test below: an edited "Default" reads "Default*", matches none
        // of the three cases and keeps Revert enabled.
        if (engine && engine->isModified())
            name.append("*");
        const std::string shown = name.text();
        if (shown.empty() || shown == "Default" || shown == "Empty")
            enableCommandEntry(menu, findMenuEntryOfCommand(menu, kRevertCommand), false);
    }

    if (menu == commandMenu(0)) {
        if (kit::OptionMenu* midi = commandSubmenuTitled(menu, kMidiSubmenuTitle)) {
            // These entries lie in the submenu, which the enabling loop above does not reach, so
            // each is set both ways here. Mode 0 offers starting (13) and clearing one link (16);
            // other modes offer pausing (14). No engine counts as mode 0.
            const int mode = engine_ ? engine_->learnCaptureMode() : 0;
            enableCommandEntry(midi, findMenuEntryOfCommand(midi, 13), mode == 0);
            enableCommandEntry(midi, findMenuEntryOfCommand(midi, 14), mode != 0);
            enableCommandEntry(midi, findMenuEntryOfCommand(midi, 16), mode == 0);
        }
        if (kit::OptionMenu* magnify = commandSubmenuTitled(menu, kMagnifySubmenuTitle)) {
            PluginEditorBase* editor = updateQueue();
            const float scale = editor ? editor->scale() : 1.0f;
            // Rounds instead of truncating because a float scale may lie just under its decimal
            // value: 0.9f times 10 is slightly below 9 and would be cut to 8, while adding 0.5
            // first gives 9. A scale of 1.4 gives 14, which is not in the list, so marked stays 0.
            const int n = int(std::floor(double(scale) * 10.0 + 0.5));
            int marked = 0;
            for (int k = 0; k < int(sizeof kMagnifyTenths / sizeof kMagnifyTenths[0]); ++k)
                if (kMagnifyTenths[k] == n)
                    marked = k;
            // Every entry is set, not just the matching one, so the mark of the previous scale is
            // cleared.
            for (int i = 0; i < magnify->getNbEntries(); ++i)
                magnify->checkEntry(i, magnify->getEntry(i)->getTitle() == kMagnifyTexts[marked]);
        }
    }

    const int undoAt = findMenuEntryOfCommand(menu, kUndoCommand);
    const int redoAt = findMenuEntryOfCommand(menu, kRedoCommand);
    UndoStep* steps[2] = {stepToUndo(), stepToRedo()};
    const int places[2] = {undoAt, redoAt};
    const char* const words[2] = {"Undo", "Redo"};
    for (int k = 0; k < 2; ++k) {
        kit::MenuItem* item = places[k] >= 0 ? menu->getEntry(places[k]) : nullptr;
        if (!item)
            continue;
        std::string title = words[k];
        if (steps[k]) {
            describeUndoStep(steps[k]);
            // The ring may have dropped the step meanwhile: read the label under its lock.
            UndoManager* ring = undoManager();
            SimpleString label;
            if (ring) {
                // The lock is held over both the check and the copy, so the step cannot leave the
                // ring between them. If it is already gone, or there is no ring, the label stays
                // empty and the title still begins with the word the lookups test for.
                std::lock_guard<std::recursive_mutex> lock(ring->mutex());
                if (ring->indexOfStep(steps[k]) >= 0)
                    label.assign(steps[k]->label.text());
            }
            title += " ";
            title += label.text();
        }
        item->setTitle(title);
        item->setEnabled(steps[k] != nullptr);
    }

    // A menu that is neither of the window's two command menus is finished here.
    int which = menu == commandMenu(0) ? 0 : (menu == commandMenu(1) ? 1 : -1);
    if (which < 0)
        return;
    sound_designer_menu::refresh(menu, *this);
    // A reference to the member, so that the assignments below change what the next opening finds.
    PopupMenu*& publish = publishMenus_[which];
    if (modifiers & kit::kControl) {
        if (!publish) {
            publish = new PopupMenu(0, 0, this, -1);
            menu->addEntry(publish, kPublishTitle);
            publish->forget();
        }
        // Refilled at each opening with Control held, so the list is current. An entry's position
        // here is the library number that commandOfMenuChoice stores.
        publish->removeAllEntry();
        std::vector<std::string> names;
        listLibraryNames(0, names);
        for (const std::string& name : names)
            publish->kit::OptionMenu::addEntry(name.c_str());
    } else if (publish) {
        for (int i = menu->getNbEntries() - 1; i >= 0; --i)
            if (menu->getEntry(i) && menu->getEntry(i)->getSubmenu() == publish) {
                menu->removeEntry(i);
                break;
            }
        // The menu entry owned the submenu, so the pointer must not outlive it; null makes the
        // next opening with Control build a new one.
        publish = nullptr;
    }
}

int MasterPane::commandOfMenuChoice(PopupMenu* menu, kit::Control* control)
{
    if (!menu || !control)
        return -1;
    auto* chosenMenu = dynamic_cast<kit::OptionMenu*>(control);
    if (!chosenMenu)
        return -1;
    // Accepts the command menu itself or a submenu directly under it; a choice from any other menu
    // is answered with -1.
    bool ours = chosenMenu == menu;
    for (int i = 0; !ours && i < menu->getNbEntries(); ++i)
        ours = menu->getEntry(i) && menu->getEntry(i)->getSubmenu() == chosenMenu;
    if (!ours)
        return -1;
    int position = -1;
    chosenMenu->getLastItemMenu(position);
    kit::MenuItem* item = chosenMenu->getEntry(position);
    if (!item)
        return -1;
    int counted = 0;
    const int chosen = traceCommandEntry(menu, chosenMenu, position, nullptr, counted);
    // The count runs on from its starting value, so the second search needs a fresh zero for the
    // two places to be comparable.
    counted = 0;
    const int magnifyEnd = traceCommandEntry(menu, nullptr, -1, kLastMagnifyText, counted);
    // Libraries are told by place, before any title is tested, because a library may be named like
    // a command. If the last magnification is at 54, the entry at 55 gives library 0 and the one
    // at 57 library 2.
    if (chosen >= 0 && magnifyEnd >= 0 && chosen >= magnifyEnd + 1) {
        chosenLibrary_ = chosen - (magnifyEnd + 1);
        return kPublishCommand;
    }
    const std::string& text = item->getTitle();
    // The opened menu shows titles such as "Undo Cutoff", which the table does not contain, so
    // these two are recognised by their first word before the exact lookup.
    if (commandTitleStarts(text, "Undo"))
        return kUndoCommand;
    if (commandTitleStarts(text, "Redo"))
        return kRedoCommand;
    if (text.empty())
        return -1;
    return commandTable().indexOf(text.c_str());
}
