#pragma once
// Note lists: arrays of (note, velocity, octave) items over storage inside the
// object, so that they can be filled and reordered without allocating.
//
// SmallNoteList holds at most 14 items, NoteList at most 321; adding to a full
// list does nothing. Copies copy the items (never the storage).
//
// Thinning rules keep their pitch sets in a NoteList and store it as "PV"
// children; the range query decides whether a zone's keys are kept.
#include "ArrayBase.h"

#include <cstdint>

class XmlElement;

struct NoteItem {
    int32_t note;      // MIDI note; negative marks a dropped note
    int32_t velocity;
    int32_t octave;    // the octave copy an item came from; 0 for played notes
};
static_assert(sizeof(NoteItem) == 12, "note items are three int32");

class SmallNoteList : public ArrayBase {
public:
    static constexpr int kCapacity = 14;

    SmallNoteList();
    SmallNoteList(const SmallNoteList& other);
    SmallNoteList& operator=(const SmallNoteList& other);
    ~SmallNoteList() override = default;

    // The item at index; null outside 0 .. count - 1.
    virtual NoteItem* itemAt(int index) const;

    // Appends (note, velocity, octave); false when the list is full.
    bool addNote(int note, int velocity, int octave);

private:
    NoteItem smallItems_[kCapacity];
};

class NoteList : public SmallNoteList {
public:
    static constexpr int kCapacity = 321;

    NoteList();
    NoteList(const NoteList& other);
    NoteList& operator=(const NoteList& other);
    ~NoteList() override = default;

    // True when an item has lowNote <= note <= highNote and
    // lowVelocity <= velocity <= highVelocity; false for an empty list.
    bool containsInRange(int lowNote, int highNote, int lowVelocity, int highVelocity) const;

    // Writing: one child element "PV" per item, in order, with the note as "P"
    // and the velocity as "V". Reading: empties the list, then appends
    // (P, V, 0) for every child named "PV" in order (a missing attribute reads
    // as -1); other children are skipped. Items past the capacity are dropped.
    void readWriteXml(XmlElement& element, bool write);

    // Number of children named "PV" of an element being read.
    static int countStoredNotes(const XmlElement& element);

    // ---- orderings (no allocation; the list stays in its own storage)

    // Ascending by note (ties keep no particular order).
    void sortByNote();
    // Chord inversion by n steps: n > 0 moves the lowest notes up by whole
    // octaves above their neighbours in turn, n < 0 the highest down (the list
    // is left in descending order then). Nothing for n = 0 or an empty list.
    void invertByOctaves(int n);
    // Octave copies: n > 1 appends the whole list again n - 1 times, k
    // octaves up each; n < -1 follows every item by its |n| - 1 copies.
    // Items past the capacity are dropped. Answers the octave of the item at
    // index (0 outside the list).
    int expandOctaves(int n, int index);
    // Rebuilds the list in thirds order: up 1 3 2 4 3 5 ..., down from the
    // top; 2c - 3 items for an odd count c, 2c - 4 for an even one.
    void stairs(bool up);
    // Rebuilds the list outside in: lowest, highest, second lowest, ...
    void join();
    // A diagnostic hook; does nothing.
    void trace(const char* label) const;

private:
    NoteItem items_[kCapacity];
};
