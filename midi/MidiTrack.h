#pragma once
// The owned, ordered list of timed events of one MIDI file track.
#include "MidiEvent.h"

#include <vector>

// Three-way comparison of two events for sorting by time: negative when a
// goes first, positive when b goes first, 0 when the rules do not separate
// them. At one tick: meta events, other messages (controllers among
// themselves by number and value), note-offs, note-ons, end-of-track;
// sequence numbers decide first where both events carry one.
int compareEventsForSort(const MidiEvent& a, const MidiEvent& b);

class MidiTrack {
public:
    MidiTrack();
    // A list with room for `room` event pointers (the reader sizes its
    // tracks by the bytes actually present).
    explicit MidiTrack(int room);
    ~MidiTrack();
    // A copy duplicates the events (unpaired); the system does not copy lists.
    MidiTrack(const MidiTrack& other);
    MidiTrack& operator=(const MidiTrack& other);
    MidiTrack(MidiTrack&& other) noexcept;
    MidiTrack& operator=(MidiTrack&& other) noexcept;

    void clear();
    void detachAll();
    int size() const { return static_cast<int>(events_.size()); }
    MidiEvent& at(int index) { return *events_[static_cast<size_t>(index)]; }
    const MidiEvent& at(int index) const { return *events_[static_cast<size_t>(index)]; }
    MidiEvent& operator[](int index) { return at(index); }
    const MidiEvent& operator[](int index) const { return at(index); }
    MidiEvent& last() { return *events_.back(); }
    const MidiEvent& last() const { return *events_.back(); }
    void reserve(int count);
    int capacity() const { return static_cast<int>(events_.capacity()); }

    int appendCopy(const MidiEvent& event);
    int appendOwned(MidiEvent* event);
    void removeEmptyEvents();
    int pairNotes();
    void unpairAll();
    void resetSequenceNumbers();
    int numberEvents(int first);
    void sortByTime();
    void swapContents(MidiTrack& other);

private:
    void freeEvents();

    std::vector<MidiEvent*> events_;
};
