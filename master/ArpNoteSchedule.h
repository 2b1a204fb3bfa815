#pragma once
// The arpeggiator's notes waiting for their frame. The part's clock runs at
// the start of each pass of the render, before the voices, and every note it
// plays lands here with its frame counted from that pass's first frame; the
// part then starts (or ends) each note due inside the pass at its own frame,
// in time order, so steps keep to the tempo whatever block sizes the host
// hands over. A note-on and the note-off of an earlier step that fall on the
// same frame keep the order they were scheduled in.
//
// Audio thread only; a fixed room, nothing allocated.
#include <cstdint>

struct ArpScheduledNote {
    int32_t frame;      // frames from the current pass's first frame
    uint32_t order;     // scheduling order, for notes on the same frame
    uint8_t status;     // 0x90 or 0x80, with the channel
    uint8_t note;
    uint8_t velocity;
};

class ArpNoteSchedule {
public:
    static constexpr int kCapacity = 1024;

    // Keeps the note; false (and counted) when the room is full.
    bool add(int frame, int status, int note, int velocity);
    // Takes the first note due before `frames` (frame order, then scheduling
    // order) into out; false when none is.
    bool takeDue(int frames, ArpScheduledNote& out);
    // The pass is over: the frames of the notes left count from the next one.
    void advance(int frames);
    // Note-ons still waiting are dropped; note-offs still waiting fall due at
    // the next pass's first frame (a new arpeggio starts over).
    void dropNoteOnsAndEndNotes();
    void clear() { count_ = 0; }

    int count() const { return count_; }
    int refused() const { return refused_; }
    const ArpScheduledNote& at(int i) const { return notes_[i]; }

private:
    void sortFrom(int index);

    ArpScheduledNote notes_[kCapacity];
    int32_t count_ = 0;
    uint32_t nextOrder_ = 0;
    int32_t refused_ = 0;
};
