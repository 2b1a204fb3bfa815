/*
 * Builds the host's event list in two blocks, with each pointer slot set to its own record.
 */
#include "MidiEventList.h"

#include <cstdlib>
#include <cstring>

MidiEventList::MidiEventList()
{
    // Counted from where the pointer array starts, so room for all 200 pointers follows the header
    // fields; calloc leaves the event count at 0.
    std::size_t bytes = offsetof(VstEvents, events) + kCapacity * sizeof(VstEvent*);
    list_ = static_cast<VstEvents*>(std::calloc(1, bytes));
    storage_ = static_cast<VstMidiEvent*>(std::calloc(kCapacity, sizeof(VstMidiEvent)));
    // The record declares two pointers; the list holds kCapacity of them.
    auto** slots = reinterpret_cast<VstEvent**>(reinterpret_cast<char*>(list_) + offsetof(VstEvents, events));
    for (int i = 0; i < kCapacity; ++i)
        slots[i] = reinterpret_cast<VstEvent*>(storage_ + i);
}

MidiEventList::~MidiEventList()
{
    std::free(storage_);
    std::free(list_);
}
