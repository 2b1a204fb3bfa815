#pragma once
// The main window's thinning training: while a thinning panel trains, the notes the
// master reports held at its input are collected at every idle step of the window
// (and once more when the training stops), so that a note struck and released
// between two steps of 10 ms is the only kind that can pass unseen. Main thread
// only; the master's held-note table is written by the audio thread without waiting.
#include "BrowserThinning.h"

#include <array>

class DadudOzuduv;

class HeldNoteTraining : public ThinningTrainingSource {
public:
    explicit HeldNoteTraining(DadudOzuduv* master) : master_(master) {}
    void startRecording() override;
    bool stopRecording(std::vector<Note>& notes) override;
    // The idle step: the notes held now join the recorded ones while recording.
    void poll();
    bool recording() const { return recording_; }

private:
    DadudOzuduv* master_;
    bool recording_ = false;
    std::array<bool, 128> played_{};
};
