/*
 * Keeps waiting notes in one fixed array sorted by frame, then by scheduling order, so the next
 * due note is at index 0. add inserts in place; for each pass, takeDue is called until it answers
 * false, and advance then moves the rest into the next pass's count.
 */
#include "ArpNoteSchedule.h"

#include <cstring>

namespace {

// Frame first, then the order they came in (compared so that the counter may wrap).
bool before(const ArpScheduledNote& a, const ArpScheduledNote& b)
{
    if (a.frame != b.frame)
        return a.frame < b.frame;
    // The unsigned difference read as signed survives a wrap: order 0 against 4294967295 gives 1,
    // so the newer note stays behind.
    return static_cast<int32_t>(a.order - b.order) < 0;
}

} // namespace

bool ArpNoteSchedule::add(int frame, int status, int note, int velocity)
{
    if (count_ >= kCapacity) {
        ++refused_;
        return false;
    }
    ArpScheduledNote n;
    n.frame = frame < 0 ? 0 : frame;
    n.order = nextOrder_++;
    n.status = static_cast<uint8_t>(status);
    n.note = static_cast<uint8_t>(note & 0x7F);
    n.velocity = static_cast<uint8_t>(velocity & 0x7F);
    int i = count_;
    while (i > 0 && before(n, notes_[i - 1])) {
        notes_[i] = notes_[i - 1];
        --i;
    }
    notes_[i] = n;
    ++count_;
    return true;
}

bool ArpNoteSchedule::takeDue(int frames, ArpScheduledNote& out)
{
    if (count_ == 0 || notes_[0].frame >= frames)
        return false;
    out = notes_[0];
    --count_;
    std::memmove(notes_, notes_ + 1, sizeof(ArpScheduledNote) * static_cast<size_t>(count_));
    return true;
}

void ArpNoteSchedule::advance(int frames)
{
    for (int i = 0; i < count_; ++i)
        notes_[i].frame = notes_[i].frame > frames ? notes_[i].frame - frames : 0;
}

void ArpNoteSchedule::dropNoteOnsAndEndNotes()
{
    int kept = 0;
    for (int i = 0; i < count_; ++i) {
        if ((notes_[i].status & 0xF0) == 0x90)
            continue;
        notes_[kept] = notes_[i];
        notes_[kept].frame = 0;
        ++kept;
    }
    count_ = kept;
    // With their frames all 0, only the scheduling order counts: a note-off of order 5 that waited
    // behind one of order 9 now comes first.
    sortFrom(0);
}

void ArpNoteSchedule::sortFrom(int index)
{
    for (int i = index + 1; i < count_; ++i) {
        const ArpScheduledNote moving = notes_[i];
        int j = i;
        while (j > 0 && before(moving, notes_[j - 1])) {
            notes_[j] = notes_[j - 1];
            --j;
        }
        notes_[j] = moving;
    }
}
