/*
 * Gathers a set of note numbers between a start and a stop: each poll only adds held notes to the
 * set, and stopping turns it into a list in ascending order.
 */
#include "HeldNoteTraining.h"

#include "DadudOzuduv.h"

void HeldNoteTraining::startRecording()
{
    played_.fill(false);
    recording_ = true;
    poll();
}

void HeldNoteTraining::poll()
{
    if (!recording_ || !master_)
        return;
    int notes[128];
    int velocities[128];
    master_->getHeldNotes(notes, velocities);
    for (int n = 0; n < 128; ++n)
        if (notes[n] > 0)
            played_[std::size_t(n)] = true;
}

bool HeldNoteTraining::stopRecording(std::vector<Note>& notes)
{
    if (!recording_)
        return false;
    // Has to come before the flag is cleared, since poll does nothing once recording is off.
    poll();
    recording_ = false;
    notes.clear();
    for (int n = 0; n < 128; ++n)
        if (played_[std::size_t(n)]) {
            Note note;
            note.note = n;
            note.played = true;
            notes.push_back(note);
        }
    return !notes.empty();
}
