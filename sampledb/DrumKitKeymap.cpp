/*
 * Holds a list of entries that tie notes to slots, optionally limited to a range of a controller's
 * value, and looks them up in either direction. Both lookups share findEntry, which walks the list
 * in order, so entry order decides which match is the first. Controller limits are tested against
 * controllerTable, and without a table they do not restrict filtered lookups. Entries are read
 * either by readXml or by readKeymapEntries, which checks each number and can limit how many are
 * taken.
 */
#include "DrumKitKeymap.h"

#include "XmlDocument.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

// The attribute's whole text as a number in low..high; false when it is there but is
// no such number. A missing attribute gives the fallback.
bool readBoundedKeymapInt(const XmlElement& element, const char* name, int fallback, int low, int high, int& out)
{
    const char* text = nullptr;
    if (!element.getAttributeText(name, &text, nullptr) || !text) {
        // The fallback is not held to low..high, so a caller can pass a value outside the range,
        // such as -1, to recognise a missing attribute.
        out = fallback;
        return true;
    }
    // strtol sets errno on overflow but does not reset it on success, so an old error would
    // otherwise reject a good number.
    errno = 0;
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    if (end == text || errno != 0 || value < low || value > high)
        return false;
    // Blanks and tabs after the number are accepted, anything else is not: "12 " gives 12, while
    // "12x" fails. Empty text already failed above because no digit was read.
    while (*end == ' ' || *end == '\t')
        ++end;
    if (*end != '\0')
        return false;
    out = int(value);
    return true;
}

} // namespace

ControllerValueTable::~ControllerValueTable() = default;

DrumKeymapOwner::~DrumKeymapOwner() = default;

DrumKitKeymap::DrumKitKeymap(const char* keymapName) : SoundSourceObject(keymapName) {}

DrumKitKeymap::~DrumKitKeymap() = default;

int DrumKitKeymap::writeXml(XmlElement& element)
{
    element.openTag(className());
    writeKeymapEntries(element, *this);
    element.closeTag(className());
    return 1;
}

int DrumKitKeymap::readXml(XmlElement& element)
{
    entries.freeAll();
    XmlElement child;
    while (element.nextChild(child)) {
        if (std::strcmp(child.name.text(), "MapEntry") != 0)
            continue;
        MapEntry entry;
        child.getIntAttribute("SK", entry.slot);
        child.getIntAttribute("Note", entry.note);
        child.getIntAttribute("CCid", entry.controller);
        child.getIntAttribute("CCmin", entry.controllerMinimum);
        child.getIntAttribute("CCmax", entry.controllerMaximum);
        entries.add(&entry);
    }
    return 1;
}

int DrumKitKeymap::addMapEntry(int note, int slot, int controller, int minimum, int maximum)
{
    // Only note and slot are checked here; the controller and its limits are stored as given. A
    // negative controller means that the entry has no controller condition.
    if (note < 0 || note > 127 || slot < 0 || slot > 127)
        return 0;
    MapEntry entry;
    entry.slot = slot;
    entry.note = note;
    entry.controller = controller;
    entry.controllerMinimum = minimum;
    entry.controllerMaximum = maximum;
    entries.add(&entry);
    return 1;
}

void DrumKitKeymap::removeMapEntry(int note, int slot)
{
    for (int i = 0; i < getEntryCount(); ++i) {
        if (getEntry(i)->slot == slot && getEntry(i)->note == note) {
            // Removes the first match only. addMapEntry accepts duplicates, so a pair added twice
            // needs two calls.
            entries.removeAt(i);
            return;
        }
    }
}

int DrumKitKeymap::entryMatchesController(const MapEntry& entry) const
{
    // Controller numbers past 127 name no controller: the table is never read for them.
    if (!controllerTable || entry.controller < 0 || entry.controller > 127)
        return 0;
    int value = controllerTable->controllerValue(entry.controller);
    // Both limits are included: with 64 to 127, a value of 64 matches and 63 does not. A minimum
    // above the maximum matches nothing.
    return entry.controllerMinimum <= value && value <= entry.controllerMaximum ? 1 : 0;
}

// An entry without a controller passes, and so does every entry while no table is attached. With a
// table, an entry for controller 200 is left out, because entryMatchesController answers 0 for it.
bool DrumKitKeymap::countsUnderFilter(const MapEntry& entry) const
{
    return entry.controller < 0 || !controllerTable || entryMatchesController(entry);
}

int DrumKitKeymap::findEntry(bool byNote, int value, int n, int controllerFilter, const MapEntry** outEntry) const
{
    for (int i = 0; i < getEntryCount(); ++i) {
        const MapEntry* entry = getEntry(i);
        if ((byNote ? entry->note : entry->slot) != value)
            continue;
        if (controllerFilter && !countsUnderFilter(*entry))
            continue;
        // n counts from 0 and goes down only for entries that passed both tests. With note 36 to
        // slot 0, 38 to 1 and 36 to 5, asking for note 36 with n = 1 gives slot 5.
        if (n-- == 0) {
            if (outEntry)
                *outEntry = entry;
            return byNote ? entry->slot : entry->note;
        }
    }
    // On a miss outEntry is still written, with the list's last entry whatever its note or slot,
    // so callers must judge by the returned value.
    if (outEntry)
        *outEntry = getEntry(getEntryCount() - 1);
    return -1;
}

int DrumKitKeymap::findSlotForNote(int note, int n, int controllerFilter, const MapEntry** outEntry) const
{
    return findEntry(true, note, n, controllerFilter, outEntry);
}

int DrumKitKeymap::findNoteForSlot(int slot, int n, int controllerFilter, const MapEntry** outEntry) const
{
    return findEntry(false, slot, n, controllerFilter, outEntry);
}

void DrumKitKeymap::copyFrom(const DrumKitKeymap& other)
{
    // Freeing the entries first would leave nothing to copy if both were the same keymap. Only
    // entries are taken over; the attached controllerTable stays as it is.
    if (&other == this)
        return;
    entries.freeAll();
    for (int i = 0; i < other.getEntryCount(); ++i)
        entries.add(other.getEntry(i));
    modified = 1;
}

int serializeObject(SampleDbObject* object, XmlElement& element, int write)
{
    if (!object)
        return 0;
    return write ? object->writeXml(element) : object->readXml(element);
}

int readKeymapEntries(XmlElement& element, DrumKitKeymap& keymap, int maxEntries)
{
    keymap.entries.freeAll();
    // Set even if no entry is accepted, since the old entries are already gone.
    keymap.modified = 1;
    int taken = 0;
    XmlElement child;
    // The limit is tested before the next child is fetched and counts accepted entries only, so
    // rejected ones do not use it up. A limit of 0 leaves the keymap empty.
    while (taken < maxEntries && element.nextChild(child)) {
        if (std::strcmp(child.name.text(), "MapEntry") != 0)
            continue;
        int note, slot, controller, minimum, maximum;
        // A note or slot that is missing has no default that could be played.
        if (!readBoundedKeymapInt(child, "Note", -1, 0, 127, note) || note < 0)
            continue;
        if (!readBoundedKeymapInt(child, "SK", -1, 0, 127, slot) || slot < 0)
            continue;
        // A missing CCid becomes -1, meaning no controller, but one that is present and out of
        // range, such as 200, drops the whole entry instead of turning it into an unconditional
        // one.
        if (!readBoundedKeymapInt(child, "CCid", -1, -1, 127, controller))
            continue;
        if (!readBoundedKeymapInt(child, "CCmin", 0, 0, 127, minimum) ||
            !readBoundedKeymapInt(child, "CCmax", 127, 0, 127, maximum))
            continue;
        if (keymap.addMapEntry(note, slot, controller, minimum, maximum))
            ++taken;
    }
    return taken;
}

void writeKeymapEntries(XmlElement& element, const DrumKitKeymap& keymap)
{
    // The caller must have opened the element and written its attributes already, and closes it
    // afterwards, as writeXml does. Entries are written in list order, which the n of the lookups
    // depends on after reading back.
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
