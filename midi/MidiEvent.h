#pragma once
// One timed event of a MIDI file track: a message with its tick, the track it
// came from, its time in seconds, a sequence number that orders events of one
// tick, and a link to the event it is paired with (note-on with note-off,
// a switch controller's on with its off). The link is mutual and not owned.
#include "MidiMessage.h"

class MidiEvent : public MidiMessage {
public:
    MidiEvent() = default;
    explicit MidiEvent(int b0);
    MidiEvent(int b0, int b1);
    MidiEvent(int b0, int b1, int b2);
    MidiEvent(int tick, int track, const std::vector<uint8_t>& bytes);
    // A copy carries bytes and fields but is never paired.
    MidiEvent(const MidiEvent& other);
    MidiEvent& operator=(const MidiEvent& other);
    ~MidiEvent() = default;

    void assign(const MidiEvent& other);
    void assign(const MidiMessage& message);
    void assign(const std::vector<uint8_t>& bytes);
    void assign(const std::vector<char>& bytes);
    void assign(const std::vector<int>& values);

    // Marks the event unused: fields -1, bytes released, not paired.
    void clear();
    // Fields 0 and not paired; the bytes remain.
    void resetFields();

    void pairWith(MidiEvent* other);
    void unpair();
    bool isPaired() const { return paired_ != nullptr; }
    MidiEvent* pairedEvent() const { return paired_; }
    int durationInTicks() const;
    double durationInSeconds() const;

    int tick = 0;
    int track = 0;
    double seconds = 0.0;
    int sequence = 0;

private:
    MidiEvent* paired_ = nullptr;
};
