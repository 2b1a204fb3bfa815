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

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

const kit::Color kTabColour(0, 0, 0, 255);
const kit::Color kChosenTabColour(127, 127, 127, 255);

// The attribute's whole text as a number in low..high; false when it is there but is
// no such number. A missing attribute gives the fallback.
bool readBoundedInt(const XmlElement& element, const char* name, int fallback, int low, int high, int& out)
{
    const char* text = nullptr;
    if (!element.getAttributeText(name, &text, nullptr) || !text) {
        out = fallback;
        return true;
    }
    errno = 0;
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    if (end == text || errno != 0 || value < low || value > high)
        return false;
    while (*end == ' ' || *end == '\t')
        ++end;
    if (*end != '\0')
        return false;
    out = int(value);
    return true;
}

} // namespace

std::int32_t readKeymapEntries(XmlElement& element, DrumKitKeymap& keymap, std::int32_t maxEntries)
{
    keymap.entries.freeAll();
    keymap.modified = 1;
    std::int32_t taken = 0;
    XmlElement child;
    while (taken < maxEntries && element.nextChild(child)) {
        if (std::strcmp(child.name.text(), "MapEntry") != 0)
            continue;
        int note, slot, controller, minimum, maximum;
        // A note or slot that is missing has no default that could be played.
        if (!readBoundedInt(child, "Note", -1, 0, 127, note) || note < 0)
            continue;
        if (!readBoundedInt(child, "SK", -1, 0, 127, slot) || slot < 0)
            continue;
        if (!readBoundedInt(child, "CCid", -1, -1, 127, controller))
            continue;
        if (!readBoundedInt(child, "CCmin", 0, 0, 127, minimum) || !readBoundedInt(child, "CCmax", 127, 0, 127, maximum))
            continue;
        if (keymap.addMapEntry(note, slot, controller, minimum, maximum))
            ++taken;
    }
    return taken;
}

void writeKeymapEntries(XmlElement& element, const DrumKitKeymap& keymap)
{
    element.endAttributes();
    for (int i = 0; i < keymap.getEntryCount(); ++i) {
        const MapEntry* entry = keymap.getEntry(i);
        element.openTag("MapEntry");
        element.writeIntAttribute("Note", entry->note);
        element.writeIntAttribute("SK", entry->slot);
        element.writeIntAttribute("CCid", entry->controller);
        element.writeIntAttribute("CCmin", entry->controllerMinimum);
        element.writeIntAttribute("CCmax", entry->controllerMaximum);
        element.endAttributes();
        element.closeTag("MapEntry");
    }
}

KeymapPresetsPane::KeymapPresetsPane(std::int32_t x, std::int32_t y, GOControlListener* listener, RhEngine* engine,
                                     DrumKeymapOwner* holder)
    : TabPane(2, x, y, 120, 18, 0, 0, listener, -1, 0, 0, false, kTabColour, kChosenTabColour, boldFont12, false, false,
              -1, 0),
      engine_(engine),
      holder_(holder)
{
    if (holder_)
        holder_->copyDrumKeymap(keymap_);
    octaveOffset_ = 3;
    firstNote_ = 0;
    noteGrid_ = new KeymapNoteGrid(x, y, this, this);
    addPage(noteGrid_, "Keybaord Notes");
    slotGrid_ = new KeymapSlotGrid(x, y, this, this);
    addPage(slotGrid_, "Sounds");
    showPage(0, false);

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
    addControl(presetMenu_);
}

KeymapPresetsPane::~KeymapPresetsPane()
{
    for (GOPane* grid : {static_cast<GOPane*>(noteGrid_), static_cast<GOPane*>(slotGrid_)}) {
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
    if (holder_)
        holder_->setDrumKeymap(keymap_);
}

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
    keymap_.removeEntry(note, slot);
    keymap_.addMapEntry(note, slot, -1, 0, 127);
    handBack();
    refreshGrids();
}

void KeymapPresetsPane::removeMapping(std::int32_t note, std::int32_t slot)
{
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
    return savePresetText(path, text) == 1;
}

void KeymapPresetsPane::loadPreset(const char* path)
{
    UndoManager* undo = engine_ ? engine_->getUndoManager() : nullptr;
    if (undo && !undo->isSuspended()) {
        undo->recordStep("Keymap", engine_, engine_->getPartNumber(), kUndoToken, 1, 0);
        undo->suspend(kUndoToken);
    }
    // The engine's preset-file reader: only a "Keymap" root is read, under a full
    // load whose flags are put back afterwards.
    if (path && engine_ &&
        readPresetFile(*engine_, path, kPresetRoot, [this](XmlElement& root) { serializeKeymap(root, -1, false); }))
        handBack();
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
    serializeKeymap(element, flags, writing != 0);
    return 1;
}

void KeymapPresetsPane::savePreset(const SimpleString& path, std::int32_t)
{
    savePreset(path.text());
}

void KeymapPresetsPane::loadPreset(const SimpleString& path, std::int32_t)
{
    loadPreset(path.text());
}
