#pragma once
// DrumKitKeymap: which kit slot a MIDI note plays, optionally only while a
// MIDI controller lies in a range. Entries stay in insertion order; the n-th
// match of a note (or slot) is asked for by number.
#include "ControllerValueTable.h"
#include "GrowableArray.h"
#include "SoundSourceObject.h"

class StringList;

struct MapEntry {
    int32_t slot = -1;
    int32_t note = -1;
    int32_t controller = -1;     // -1: no controller condition
    int32_t controllerMinimum = 0;
    int32_t controllerMaximum = 127;
};

class DrumKitKeymap : public SoundSourceObject {
public:
    explicit DrumKitKeymap(const char* keymapName = "dummyName");
    ~DrumKitKeymap() override;

    // <DrumKitKeymap> with one <MapEntry Note SK CCid CCmin CCmax> per entry.
    int writeXml(XmlElement& element) override;
    int readXml(XmlElement& element) override;
    const char* className() const override { return "DrumKitKeymap"; }
    SampleDbObject* createEmpty() const override { return new DrumKitKeymap(); }

    // 0 (nothing added) unless note and slot lie in 0..127.
    int addMapEntry(int note, int slot, int controller, int minimum, int maximum);
    void removeMapEntry(int note, int slot);
    int getEntryCount() const { return entries.count(); }
    const MapEntry* getEntry(int index) const { return static_cast<const MapEntry*>(entries.elementAt(index)); }

    void attachControllerTable(const ControllerValueTable* table) { controllerTable = table; }
    // 1 when a table is attached, the entry names a controller 0..127 and the
    // table's value lies in the entry's range.
    int entryMatchesController(const MapEntry& entry) const;
    // The slot of the n-th entry (from 0) of the note, -1 when none. With the
    // filter, entries with a controller condition count only while it holds
    // (or while no table is attached). *outEntry: the entry, or the last entry
    // when none matched.
    int findSlotForNote(int note, int n, int controllerFilter = 0, const MapEntry** outEntry = nullptr) const;
    int findNoteForSlot(int slot, int n, int controllerFilter = 0, const MapEntry** outEntry = nullptr) const;
    void copyFrom(const DrumKitKeymap& other);

    // The names the keymap page calls these by.
    int isEntryActive(const MapEntry& entry) const { return entryMatchesController(entry); }
    void removeEntry(int note, int slot) { removeMapEntry(note, slot); }

    GrowableArray entries{static_cast<int>(sizeof(MapEntry))};
    const ControllerValueTable* controllerTable = nullptr;

private:
    bool countsUnderFilter(const MapEntry& entry) const;
    int findEntry(bool byNote, int value, int n, int controllerFilter, const MapEntry** outEntry) const;
};

// The holder of a part's keymap as its editors see it: an editor takes a copy,
// edits it and hands the whole keymap back, so the holder's copy is never seen
// half-changed. The slot names label the editors' rows.
class DrumKeymapOwner {
public:
    virtual ~DrumKeymapOwner();
    virtual void copyDrumKeymap(DrumKitKeymap& out) = 0;
    virtual void setDrumKeymap(const DrumKitKeymap& keymap) = 0;
    virtual void getKeymapSlotNames(StringList& names) = 0;
};

// Reads "MapEntry" children of element into keymap (emptied first): at most
// maxEntries entries are taken, and an entry with an attribute that is no number
// in its range, or without a note or a slot, is skipped; the number taken.
int readKeymapEntries(XmlElement& element, DrumKitKeymap& keymap, int maxEntries);
// Writes the keymap's entries as "MapEntry" children after ending element's attributes.
void writeKeymapEntries(XmlElement& element, const DrumKitKeymap& keymap);

// The object's writer (write set) or reader on the element.
int serializeObject(SampleDbObject* object, XmlElement& element, int write);
