/*
 * Gives a MIDI message its place in time and a mutual link to a partner event. Assigning from
 * another event brings its timing fields along, while a plain message or raw bytes restart them at
 * 0; either way the target's own link becomes null. The durations read the partner through that
 * link, so they are 0 while there is none.
 */
#include "MidiEvent.h"

#include <cstdint>

MidiEvent::MidiEvent(int b0) : MidiMessage(b0) {}
MidiEvent::MidiEvent(int b0, int b1) : MidiMessage(b0, b1) {}
MidiEvent::MidiEvent(int b0, int b1, int b2) : MidiMessage(b0, b1, b2) {}

MidiEvent::MidiEvent(int tick_, int track_, const std::vector<uint8_t>& bytes)
    : MidiMessage(bytes), tick(tick_), track(track_) {}

// paired_ is left to its null initialiser: a copied link would name a partner that does not point
// back.
MidiEvent::MidiEvent(const MidiEvent& other)
    : MidiMessage(other), tick(other.tick), track(other.track), seconds(other.seconds),
      sequence(other.sequence) {}

MidiEvent& MidiEvent::operator=(const MidiEvent& other)
{
    assign(other);
    return *this;
}

void MidiEvent::assign(const MidiEvent& other)
{
    if (&other == this)
        return;
    assignBytes(other);
    tick = other.tick;
    track = other.track;
    seconds = other.seconds;
    sequence = other.sequence;
    paired_ = nullptr;
}

void MidiEvent::assign(const MidiMessage& message)
{
    if (&message == this)
        return;
    assignBytes(message);
    resetFields();
}

void MidiEvent::assign(const std::vector<uint8_t>& bytes)
{
    assignBytes(bytes);
    resetFields();
}

void MidiEvent::assign(const std::vector<char>& bytes)
{
    assignBytes(bytes);
    resetFields();
}

void MidiEvent::assign(const std::vector<int>& values)
{
    assignBytes(values);
    resetFields();
}

void MidiEvent::clear()
{
    releaseBytes();
    tick = -1;
    track = -1;
    seconds = -1.0;
    sequence = -1;
    paired_ = nullptr;
}

void MidiEvent::resetFields()
{
    tick = 0;
    track = 0;
    seconds = 0.0;
    sequence = 0;
    paired_ = nullptr;
}

void MidiEvent::unpair()
{
    // Pairing is mutual, so this walk ends after two steps; the bound keeps it
    // finite whatever the links.
    MidiEvent* current = this;
    for (int steps = 0; current != nullptr && steps < 4; ++steps) {
        // Read before the link is cleared, or the partner could no longer be reached.
        MidiEvent* next = current->paired_;
        current->paired_ = nullptr;
        current = next;
    }
}

void MidiEvent::pairWith(MidiEvent* other)
{
    if (other == nullptr || other == this)
        return;
    // Both sides drop their old partners first; otherwise a former partner would keep pointing at
    // an event now linked elsewhere.
    other->unpair();
    unpair();
    paired_ = other;
    other->paired_ = this;
}

int MidiEvent::durationInTicks() const
{
    if (!paired_)
        return 0;
    // Ticks set by hand may lie anywhere in the int range: the distance is
    // taken wide and held to the largest tick.
    int64_t d = int64_t(paired_->tick) - tick;
    // Ticks 480 and 720 give 240 whichever of the two events is asked.
    if (d < 0)
        d = -d;
    return d > INT32_MAX ? INT32_MAX : int(d);
}

double MidiEvent::durationInSeconds() const
{
    if (!paired_)
        return 0.0;
    double d = paired_->seconds - seconds;
    return d < 0 ? -d : d;
}
