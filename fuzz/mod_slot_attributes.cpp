// The attributes of one modulation-matrix row in a patch element.
#include "FuzzSupport.h"
#include "ModSourceTable.h"
#include "XmlDocument.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    SimpleString text(brastel::fuzz::inputText(data, size).c_str(), SimpleString::reserve1024);
    XmlDocument document(&text);
    XmlElement root, element;
    if (!document.load(root) || !root.nextChild(element))
        return 0;
    ModSourceTable table;
    // The table is given the addresses of these two objects, so they must stay in place while it
    // is used below.
    ModOutput modulator;
    ModSource feed;
    table.addModulator(&modulator, "LFO1");
    table.registerSource(&feed, "Cutoff", 1, nullptr, 0);
    table.setSlotSource(0, 0);
    table.setSlotDestination(0, 0);
    table.readSlotXml(element, 0, "m0");
    table.readSlotXml(element, 47, "m0");
    // The test below is a negated "within range" rather than an "out of range" one, so a NaN, for
    // which every comparison is false, also aborts.
    const ModSlot& slot = table.slots[0];
    // What was read stays within the settings' ranges.
    if (!(slot.amount >= 0.0f && slot.amount <= 1.0f && slot.invert >= 0.0f && slot.invert <= 1.0f))
        std::abort();
    // Gives the modulator a value first, so the slews advance with a source that has been set.
    modulator.setValue(-1, 0.5f);
    table.advanceSlews();
    return 0;
}
