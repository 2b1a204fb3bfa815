/*
 * Keeps a track's events as a vector of owned pointers and sorts, numbers and pairs them. Moving,
 * swapping and sorting shift only pointers, so an event's address stays the same until it is
 * deleted. The sequence numbers set by numberEvents feed compareEventsForSort, which sortByTime
 * uses for every decision. pairNotes works in list order, so the list should be in time order
 * before it is called.
 */
#include "MidiTrack.h"

#include <cstring>

namespace {

const int kMidiTrackInitialRoom = 1000;

// Controllers that switch something on (value 64 and up) and off (below 64).
const int kMidiSwitchControllers[18] = {64, 65, 66, 67, 68, 69, 80, 81, 82,
                                        83, 84, 85, 86, 87, 88, 89, 90, 122};

// The result indexes the 18-row tables in pairNotes, so their size must follow that of the
// controller list. -1 means the controller is not a switch.
int midiSwitchIndex(int controller)
{
    for (int i = 0; i < 18; ++i)
        if (kMidiSwitchControllers[i] == controller)
            return i;
    return -1;
}

bool midiSortIsEndOfTrack(const MidiEvent& e)
{
    return e.size() >= 2 && e[0] == 0xFF && e[1] == 0x2F;
}

bool midiSortIsNoteOn(const MidiEvent& e)
{
    // A note-on with velocity 0 counts as a note-off. A message too short to carry a velocity
    // still counts as a note-on.
    return e.size() >= 1 && (e[0] & 0xF0) == 0x90 && (e.size() < 3 || e[2] != 0);
}

bool midiSortHasNibble(const MidiEvent& e, int nibble)
{
    return e.size() >= 1 && (e[0] & 0xF0) == nibble;
}

bool midiSortIsMeta(const MidiEvent& e)
{
    return e.size() >= 1 && e[0] == 0xFF;
}

} // namespace

int compareEventsForSort(const MidiEvent& a, const MidiEvent& b)
{
    if (a.tick > b.tick)
        return 1;
    if (a.tick < b.tick)
        return -1;
    // 0 stands for "not numbered", so one unnumbered event is enough to pass the decision on to
    // the message rules below.
    if (a.sequence != 0 && b.sequence != 0 && a.sequence != b.sequence)
        return a.sequence < b.sequence ? -1 : 1;
    if (midiSortIsEndOfTrack(a))
        return 1;
    if (midiSortIsEndOfTrack(b))
        return -1;
    bool aMeta = midiSortIsMeta(a);
    bool bMeta = midiSortIsMeta(b);
    if (aMeta && !bMeta)
        return -1;
    if (!aMeta && bMeta)
        return 1;
    // Two note-ons at one tick give 1 whichever is passed first. sortByTime moves the later event
    // ahead only on a negative result, so such notes keep their list order.
    if (midiSortIsNoteOn(a))
        return 1;
    if (midiSortIsNoteOn(b))
        return -1;
    // Real note-ons have been dealt with above, so a 0x90 message that gets here has velocity 0
    // and ranks with the note-offs.
    if (midiSortHasNibble(a, 0x90) || midiSortHasNibble(a, 0x80))
        return 1;
    if (midiSortHasNibble(b, 0x90) || midiSortHasNibble(b, 0x80))
        return -1;
    if (!(midiSortHasNibble(a, 0xB0) && midiSortHasNibble(b, 0xB0)))
        return 0;
    // Missing data bytes count as 0, so short controller messages can be compared without reading
    // past their end.
    int an = a.size() > 1 ? a[1] : 0, bn = b.size() > 1 ? b[1] : 0;
    if (an != bn)
        return an < bn ? -1 : 1;
    int av = a.size() > 2 ? a[2] : 0, bv = b.size() > 2 ? b[2] : 0;
    if (av != bv)
        return av < bv ? -1 : 1;
    return 0;
}

MidiTrack::MidiTrack()
{
    events_.reserve(kMidiTrackInitialRoom);
}

MidiTrack::MidiTrack(int room)
{
    if (room > 0)
        events_.reserve(static_cast<size_t>(room));
}

MidiTrack::~MidiTrack()
{
    freeEvents();
}

MidiTrack::MidiTrack(const MidiTrack& other)
{
    events_.reserve(other.events_.size() > static_cast<size_t>(kMidiTrackInitialRoom)
                        ? other.events_.size() : static_cast<size_t>(kMidiTrackInitialRoom));
    for (const MidiEvent* e : other.events_)
        events_.push_back(new MidiEvent(*e));
}

MidiTrack& MidiTrack::operator=(const MidiTrack& other)
{
    if (&other != this) {
        // The copy is complete before anything is swapped, so a failed allocation leaves this
        // track unchanged. The old events are freed when `copy` goes out of scope.
        MidiTrack copy(other);
        swapContents(copy);
    }
    return *this;
}

MidiTrack::MidiTrack(MidiTrack&& other) noexcept
{
    // events_ starts empty here, so the swap leaves the source as a valid, empty track.
    events_.swap(other.events_);
}

MidiTrack& MidiTrack::operator=(MidiTrack&& other) noexcept
{
    if (&other != this) {
        freeEvents();
        // freeEvents leaves dangling pointers in the list. They must be cleared before the swap,
        // or the source would receive them and delete them a second time.
        events_.clear();
        events_.swap(other.events_);
    }
    return *this;
}

// Deletes the events but does not empty the vector; a caller that goes on using the track must
// clear events_ straight after.
void MidiTrack::freeEvents()
{
    for (MidiEvent* e : events_) {
        if (e) {
            e->clear();
            delete e;
        }
    }
}

void MidiTrack::clear()
{
    freeEvents();
    events_.clear();
}

void MidiTrack::detachAll()
{
    // Forgets the events without deleting them, so someone else must already own them.
    events_.clear();
}

void MidiTrack::reserve(int count)
{
    if (count > 0 && size() < count)
        events_.reserve(static_cast<size_t>(count));
}

int MidiTrack::appendCopy(const MidiEvent& event)
{
    events_.push_back(new MidiEvent(event));
    return size() - 1;
}

int MidiTrack::appendOwned(MidiEvent* event)
{
    // The track takes over the pointer and deletes it later, so the event must come from new and
    // must not belong to another track.
    events_.push_back(event);
    return size() - 1;
}

void MidiTrack::removeEmptyEvents()
{
    if (events_.empty())
        return;
    int freed = 0;
    for (MidiEvent*& e : events_) {
        if (e->isEmpty()) {
            // The pair is undone while the event still exists, before its memory goes.
            e->unpair();
            e->clear();
            delete e;
            e = nullptr;
            ++freed;
        }
    }
    if (freed == 0)
        return;
    // Null entries exist only between these two loops. The survivors keep their order, but indexes
    // after a removed event shift down.
    std::vector<MidiEvent*> kept;
    kept.reserve(events_.size() - static_cast<size_t>(freed));
    for (MidiEvent* e : events_)
        if (e)
            kept.push_back(e);
    events_.swap(kept);
}

// Links each note-off to the most recent open note-on of the same channel and key. With key 60 on
// at ticks 0 and 10 and off at 20 and 30, the pairs are 10-20 and 0-30. Switch controllers are
// linked too, but the returned count covers notes only.
int MidiTrack::pairNotes()
{
    // Open note-ons per channel and key, most recent last.
    std::vector<MidiEvent*> open[16][128];
    MidiEvent* switchOn[18][16];
    int switchState[18][16]; // 0 none, 1 off, 2 on
    std::memset(switchOn, 0, sizeof switchOn);
    std::memset(switchState, 0, sizeof switchState);

    int pairs = 0;
    for (MidiEvent* e : events_) {
        e->unpair();
        if (e->size() != 3)
            continue;
        const MidiEvent& m = *e;
        int nibble = m[0] & 0xF0;
        int ch = m[0] & 0x0F;
        if (nibble == 0x90 && m[2] != 0) {
            // The key indexes a table of 128 entries, so a damaged data byte has to be kept out.
            if (m[1] < 128)
                open[ch][m[1]].push_back(e);
        } else if (nibble == 0x80 || nibble == 0x90) {
            if (m[1] >= 128)
                continue;
            std::vector<MidiEvent*>& stack = open[ch][m[1]];
            if (!stack.empty()) {
                stack.back()->pairWith(e);
                stack.pop_back();
                ++pairs;
            }
        } else if (nibble == 0xB0) {
            int which = midiSwitchIndex(m[1]);
            if (which < 0)
                continue;
            bool on = m[2] >= 64;
            int& state = switchState[which][ch];
            // Only changes of state matter. For controller 64 with the values 100, 127, 0, the 100
            // is paired with the 0, and the repeated "on" stays unpaired.
            if (on && state != 2) {
                switchOn[which][ch] = e;
                state = 2;
            } else if (!on && state == 2) {
                switchOn[which][ch]->pairWith(e);
                switchOn[which][ch] = e;
                state = 1;
            }
        }
    }
    return pairs;
}

void MidiTrack::unpairAll()
{
    for (MidiEvent* e : events_)
        e->unpair();
}

void MidiTrack::resetSequenceNumbers()
{
    for (MidiEvent* e : events_)
        e->sequence = 0;
}

// Returns the next free number, so the numbering can continue in another track. `first` should be
// above 0, because the comparison treats 0 as unnumbered.
int MidiTrack::numberEvents(int first)
{
    int n = first;
    for (MidiEvent* e : events_)
        e->sequence = n++;
    return n;
}

void MidiTrack::sortByTime()
{
    // The ordering rules are not a strict weak order (controllers tie with
    // other channel messages yet are ordered among themselves; sequence
    // numbers only count where both events carry one), so a quicksort could
    // run off the array. A bottom-up merge sort never assumes transitivity:
    // it always finishes, always orders by tick, and keeps the list order of
    // events that compare equal.
    size_t n = events_.size();
    if (n < 2)
        return;
    std::vector<MidiEvent*> buffer(n);
    std::vector<MidiEvent*>* from = &events_;
    std::vector<MidiEvent*>* to = &buffer;
    // Each pass merges neighbouring runs of `width` events into runs twice as long. Five events
    // take three passes, with widths 1, 2 and 4; mid and hi are cut to n where the last run is
    // short.
    for (size_t width = 1; width < n; width *= 2) {
        for (size_t lo = 0; lo < n; lo += 2 * width) {
            size_t mid = lo + width < n ? lo + width : n;
            size_t hi = lo + 2 * width < n ? lo + 2 * width : n;
            size_t i = lo, j = mid, k = lo;
            while (i < mid && j < hi) {
                // The right-hand event goes first only when it compares strictly lower, which is
                // what keeps ties in list order.
                if (compareEventsForSort(*(*from)[j], *(*from)[i]) < 0)
                    (*to)[k++] = (*from)[j++];
                else
                    (*to)[k++] = (*from)[i++];
            }
            while (i < mid)
                (*to)[k++] = (*from)[i++];
            while (j < hi)
                (*to)[k++] = (*from)[j++];
        }
        std::swap(from, to);
    }
    // After an odd number of passes the sorted list is in the buffer, so it is swapped into
    // events_.
    if (from != &events_)
        events_.swap(buffer);
}

void MidiTrack::swapContents(MidiTrack& other)
{
    events_.swap(other.events_);
}
