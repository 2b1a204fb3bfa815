#pragma once
// The editor of one part's drum keymap: a tabbed pane with the note grid ("Keybaord
// Notes") and the slot grid ("Sounds"), and a menu of keymap presets ("kymp" files,
// root element "Keymap", one "MapEntry" child per entry).
//
// The pane edits a copy of the part's keymap and hands the whole keymap back to its
// holder after every change; the part keeps its own and no audio-thread path waits for
// the pane. Main thread only.
#include "DrumKitKeymap.h"
#include "EngineObservers.h"
#include "KeymapGrids.h"
#include "PagePanes.h"
#include "PresetMenus.h"
#include "StringList.h"

#include <cstdint>

class ProtectedPresetMenu;
class RhEngine;
class XmlElement;

class KeymapPresetsPane : public TabPane, public KeymapGridOwner, public PresetMenuOwner, public XmlSerializable {
public:
    static constexpr std::int32_t kUndoToken = 1191;
    // A preset holds at most one entry per note and slot pair without a condition,
    // and conditioned ones beside them: more than this is not a keymap.
    static constexpr std::int32_t kMaxPresetEntries = 16384;
    static constexpr const char* kPresetExtension = "kymp";
    static constexpr const char* kPresetRoot = "Keymap";

    // `engine` gives the data folder, the undo ring and the part number; `holder` the
    // keymap and the slot names. Neither is owned.
    KeymapPresetsPane(std::int32_t x, std::int32_t y, GOControlListener* listener, RhEngine* engine,
                      DrumKeymapOwner* holder);
    ~KeymapPresetsPane() override;
    const char* getTypeName() const override { return "KeymapPresetsPane"; }

    // Note below 1 or slot below 0: nothing. Otherwise the pair's entry (if any) goes
    // and a new one without a condition is appended.
    void addMapping(std::int32_t note, std::int32_t slot) override;
    // The same limits; the first entry of the pair goes.
    void removeMapping(std::int32_t note, std::int32_t slot) override;
    // False when the file could not be written whole.
    virtual bool savePreset(const char* path);
    // One "Keymap" undo step (unless recording is suspended), then the file's entries
    // replace the keymap's; a file that cannot be read or has another root changes
    // nothing.
    virtual void loadPreset(const char* path);
    // Writing: ends the element's attributes and writes one "MapEntry" per entry.
    // Reading: empties the keymap, then takes at most kMaxPresetEntries entries,
    // skipping any whose note or slot is missing or outside 0..127, or whose
    // controller or range lies outside -1..127 and 0..127.
    virtual void serializeKeymap(XmlElement& element, std::int32_t index, bool writing);

    // The grids' change senders refresh both grids; everything goes on to the tabs.
    void valueChanged(kit::DrawContext* context, kit::Control* control) override;

    // Takes the part's keymap again (after a change the pane did not make).
    void reloadKeymap();

    const DrumKitKeymap& gridKeymap() const override { return keymap_; }
    const StringList& gridSlotNames() const override { return slotNames_; }
    std::int32_t gridOctaveOffset() const override { return octaveOffset_; }
    void keymapEdited(kit::Control* sender) override;

    bool savePreset(const SimpleString& path, std::int32_t kind) override;
    void loadPreset(const SimpleString& path, std::int32_t kind) override;
    int serializeXml(XmlElement& element, int flags, int writing, RhEngine* engine) override;

    KeymapNoteGrid* noteGrid() const { return noteGrid_; }
    KeymapSlotGrid* slotGrid() const { return slotGrid_; }
    ProtectedPresetMenu* presetMenu() const { return presetMenu_; }
    std::int32_t getFirstNote() const { return firstNote_; }
    // The folder the preset menu lists: data folder + Settings Library/Presets/Factory/Keymap.
    static void presetFolder(RhEngine* engine, SimpleString& out);

private:
    void refreshGrids();
    void handBack();

    RhEngine* engine_;
    DrumKeymapOwner* holder_;
    DrumKitKeymap keymap_{"Keymap"};
    StringList slotNames_;
    std::int32_t octaveOffset_ = 3;
    std::int32_t firstNote_ = 0;
    KeymapNoteGrid* noteGrid_ = nullptr;
    KeymapSlotGrid* slotGrid_ = nullptr;
    ProtectedPresetMenu* presetMenu_ = nullptr;
};

