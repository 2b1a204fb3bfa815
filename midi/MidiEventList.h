#pragma once
// MidiEventList: a fixed list of 200 MIDI events in the host event-list layout
// (count, reserved word, event pointers), allocated once when it is made, so
// that filling and handing it over never allocates.
#include "VstEventRecords.h"

class MidiEventList {
public:
    static constexpr int kCapacity = 200;

    MidiEventList();
    ~MidiEventList();
    MidiEventList(const MidiEventList&) = delete;
    MidiEventList& operator=(const MidiEventList&) = delete;

    int count() const { return list_->numEvents; }
    void setCount(int count) { list_->numEvents = count; }
    // The event in slot i (0 .. kCapacity - 1).
    VstMidiEvent* slot(int i) { return storage_ + i; }
    const VstMidiEvent* slot(int i) const { return storage_ + i; }
    // The list as hosts hand it over.
    VstEvents* vstEvents() { return list_; }

private:
    VstEvents* list_;
    VstMidiEvent* storage_;
};
