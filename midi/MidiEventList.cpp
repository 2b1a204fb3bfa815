#include "MidiEventList.h"

#include <cstdlib>
#include <cstring>

MidiEventList::MidiEventList()
{
    std::size_t bytes = offsetof(VstEvents, events) + kCapacity * sizeof(VstEvent*);
    list_ = static_cast<VstEvents*>(std::calloc(1, bytes));
    storage_ = static_cast<VstMidiEvent*>(std::calloc(kCapacity, sizeof(VstMidiEvent)));
    for (int i = 0; i < kCapacity; ++i)
        list_->events[i] = reinterpret_cast<VstEvent*>(storage_ + i);
}

MidiEventList::~MidiEventList()
{
    std::free(storage_);
    std::free(list_);
}
