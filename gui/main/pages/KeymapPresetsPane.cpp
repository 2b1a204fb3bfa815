/*
 * Edits a private copy of the holder's drum keymap in two tabs, one grid by note and one by slot,
 * and loads and saves it as presets. As the grids' owner the pane receives their additions and
 * removals, changes the copy, hands the whole keymap back to the holder and refreshes both grids,
 * so each tab follows edits made in the other. A preset load takes the same way back, wrapped in a
 * single undo step.
 */
#include "KeymapPresetsPane.h"

#include "PathTexts.h"
#include "PopupMenu.h"
#include "PresetFolders.h"
#include "PresetText.h"
#include "RhEngine.h"
#include "SimpleString.h"
#include "ToolkitResources.h"
#include "UndoManager.h"
#include "XmlDocument.h"

#include <cstring>

namespace {

const kit::Color kTabColour(0, 0, 0, 255);
const kit::Color kChosenTabColour(127, 127, 127, 255);

} // namespace

KeymapPresetsPane::KeymapPresetsPane(std::int32_t x, std::int32_t y, GOControlListener* listener, RhEngine* engine,
                                     DrumKeymapOwner* holder)
    : TabPane(2, x, y, 120, 18, 0, 0, listener, -1, 0, 0, false, kTabColour, kChosenTabColour, boldFont12, false, false,
              -1, 0),
      engine_(engine),
      holder_(holder)
{
    if (holder_)
        holder_->copyDrumKeymap(keymap_);
    // Both grid constructors call gridOctaveOffset() on this pane, so the offset is set before
    // they are built.
    octaveOffset_ = 3;
    firstNote_ = 0;
    noteGrid_ = new KeymapNoteGrid(x, y, this, this);
    addPage(noteGrid_, "Keybaord Notes");
    slotGrid_ = new KeymapSlotGrid(x, y, this, this);
    addPage(slotGrid_, "Sounds");
    showPage(0, false);

    // The order matters: the labels and menus are filled from the slot names, and refilling puts
    // every menu on entry 0, so the selections are refreshed last.
    if (holder_)
        holder_->getKeymapSlotNames(slotNames_);
    slotGrid_->refreshLabels();
    noteGrid_->refillMenus();
    refreshGrids();

    SimpleString folder;
    presetFolder(engine_, folder);
    presetMenu_ = new ProtectedPresetMenu(x + 400, y, this, this, folder, SimpleString(kPresetExtension), true, true,
                                          false, kPresetRoot, true, 0, 210);
    presetMenu_->selectIndex(0);
    presetMenu_->setBackground(nullptr);
    resizeControl(presetMenu_, 210, 20);
    presetMenu_->setFixedLabel("Keymap Presets");
    // The preset menu is added to the pane itself and not to a page, so it belongs to neither tab.
    addControl(presetMenu_);
}

KeymapPresetsPane::~KeymapPresetsPane()
{
    for (GOPane* grid : {static_cast<GOPane*>(noteGrid_), static_cast<GOPane*>(slotGrid_)}) {
        // The calls name GOPane so that the plain child removal runs, whatever the tab classes do
        // under the same name. The page list is cleared below, once both grids are released.
        GOPane::removeSubPane(grid, true);
        grid->forget();
    }
    noteGrid_ = nullptr;
    slotGrid_ = nullptr;
    pages_.clear();
    if (presetMenu_) {
        GOPane::removeOwnedView(presetMenu_, false);
        presetMenu_->forget();
        presetMenu_ = nullptr;
    }
}

void KeymapPresetsPane::presetFolder(RhEngine* engine, SimpleString& out)
{
    factoryPresetFolder(engine, "Keymap", out);
}

void KeymapPresetsPane::refreshGrids()
{
    noteGrid_->refreshSelections();
    slotGrid_->refreshSelections();
}

void KeymapPresetsPane::handBack()
{
    // Without a holder the edits stay in the pane's own copy.
    if (holder_)
        holder_->setDrumKeymap(keymap_);
}

// For changes made outside the pane. The holder's keymap replaces the copy and nothing is handed
// back, since the holder is the source.
void KeymapPresetsPane::reloadKeymap()
{
    if (holder_)
        holder_->copyDrumKeymap(keymap_);
    refreshGrids();
}

void KeymapPresetsPane::addMapping(std::int32_t note, std::int32_t slot)
{
    // Note 0 is refused like the negative ones.
    if (note < 1 || slot < 0)
        return;
    // Removing the pair first keeps it from appearing twice. The new entry has controller -1,
    // which means no condition, so adding a pair that had one replaces it with a plain mapping.
    keymap_.removeEntry(note, slot);
    keymap_.addMapEntry(note, slot, -1, 0, 127);
    handBack();
    refreshGrids();
}

void KeymapPresetsPane::removeMapping(std::int32_t note, std::int32_t slot)
{
    // A menu that moves away from its unassigned entry asks to remove value -1, which ends here
    // without touching the keymap.
    if (note < 1 || slot < 0)
        return;
    keymap_.removeEntry(note, slot);
    handBack();
    refreshGrids();
}

void KeymapPresetsPane::keymapEdited(kit::Control* sender)
{
    valueChanged(nullptr, sender);
}

void KeymapPresetsPane::valueChanged(kit::DrawContext* context, kit::Control* control)
{
    // A grid's change sender marks a finished edit. It is then passed on like any other control,
    // so the listeners above learn of the change too.
    if (control && (control == noteGrid_->changeSender() || control == slotGrid_->changeSender()))
        refreshGrids();
    TabPane::valueChanged(context, control);
}

bool KeymapPresetsPane::savePreset(const char* path)
{
    if (!path)
        return false;
    // The root's attribute list is ended by the entries' writer, so the text is built
    // here with the engine's preset-text form rather than one that ends it again.
    SimpleString text;
    if (!writePresetText(text, kPresetRoot, [this](XmlElement& root) { serializeKeymap(root, -1, true); }))
        return false;
    // Only a result of 1 counts as saved.
    return savePresetText(path, text) == 1;
}

void KeymapPresetsPane::loadPreset(const char* path)
{
    UndoManager* undo = engine_ ? engine_->getUndoManager() : nullptr;
    if (undo && !undo->isSuspended()) {
        // The step is recorded before the file is read, while the engine still has the old keymap.
        // Recording is then suspended, so handing the new keymap back adds no further steps, and
        // resumed at the end whether or not the load succeeded.
        undo->recordStep("Keymap", engine_, engine_->getPartNumber(), kUndoToken, 1, 0);
        undo->suspend(kUndoToken);
    }
    // The engine's preset-file reader: only a "Keymap" root is read, under a full
    // load whose flags are put back afterwards.
    if (path && engine_ &&
        readPresetFile(*engine_, path, kPresetRoot, [this](XmlElement& root) { serializeKeymap(root, -1, false); }))
        handBack();
    // Runs after a failed read as well, so the grids match keymap_ in either case.
    refreshGrids();
    if (undo)
        undo->resume(kUndoToken);
}

void KeymapPresetsPane::serializeKeymap(XmlElement& element, std::int32_t, bool writing)
{
    if (writing)
        writeKeymapEntries(element, keymap_);
    else
        readKeymapEntries(element, keymap_, kMaxPresetEntries);
}

int KeymapPresetsPane::serializeXml(XmlElement& element, int flags, int writing, RhEngine*)
{
    // Reading here changes only keymap_; loadPreset() does the handing back and the refresh
    // itself.
    serializeKeymap(element, flags, writing != 0);
    return 1;
}

bool KeymapPresetsPane::savePreset(const SimpleString& path, std::int32_t)
{
    if (savePreset(path.text()))
        return true;
    // This form, taking a SimpleString, also reports a failure to the user; the one taking a plain
    // path only returns false.
    reportPresetNotWritten(path.text());
    return false;
}

void KeymapPresetsPane::loadPreset(const SimpleString& path, std::int32_t)
{
    loadPreset(path.text());
}
