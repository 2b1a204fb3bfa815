// A keymap preset ("kymp") from outside: any bytes, read as the keymap pane reads a
// preset file (only a "Keymap" root, at most the pane's bound of entries, entries with
// missing or out-of-range attributes skipped). Every entry kept must lie in range, and
// the kept keymap written out and read again must give the same entries.
#include "DrumKitKeymap.h"
#include "FuzzSupport.h"
#include "KeymapPresetsPane.h"
#include "SimpleString.h"
#include "XmlDocument.h"

#include <cstring>

namespace {

bool readRoot(SimpleString& text, DrumKitKeymap& keymap, int& taken)
{
    XmlDocument document(&text);
    XmlElement top, root;
    if (!document.load(top) || !top.nextChild(root) || std::strcmp(root.name.text(), "Keymap") != 0)
        return false;
    taken = readKeymapEntries(root, keymap, KeymapPresetsPane::kMaxPresetEntries);
    return true;
}

bool inRange(const MapEntry& e)
{
    return e.note >= 0 && e.note <= 127 && e.slot >= 0 && e.slot <= 127 && e.controller >= -1 &&
           e.controller <= 127 && e.controllerMinimum >= 0 && e.controllerMinimum <= 127 &&
           e.controllerMaximum >= 0 && e.controllerMaximum <= 127;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    SimpleString text(brastel::fuzz::inputText(data, size).c_str());
    DrumKitKeymap keymap;
    int taken = 0;
    if (!readRoot(text, keymap, taken))
        return 0;
    if (taken != keymap.getEntryCount() || taken > KeymapPresetsPane::kMaxPresetEntries)
        __builtin_trap();
    for (int i = 0; i < keymap.getEntryCount(); ++i)
        if (!inRange(*keymap.getEntry(i)))
            __builtin_trap();

    // Written in the preset's own text and read back: the same entries in order.
    SimpleString written;
    {
        XmlDocument document(&written);
        XmlElement root;
        document.beginWriting(root);
        root.openTag("Keymap");
        writeKeymapEntries(root, keymap);
        root.closeTag("Keymap");
        document.close();
    }
    DrumKitKeymap again;
    int takenAgain = 0;
    if (!readRoot(written, again, takenAgain) || takenAgain != taken)
        __builtin_trap();
    for (int i = 0; i < taken; ++i)
        if (std::memcmp(keymap.getEntry(i), again.getEntry(i), sizeof(MapEntry)) != 0)
            __builtin_trap();
    return 0;
}
