#pragma once

// The frequency of each of the 128 notes of the current scale (note 57 at
// 440 Hz in equal temperament) and a scale factor that carries the global
// tuning reference. Written where patches load or the tuning changes, read on
// the audio thread; it has no guard of its own.
class TuningTable {
public:
    // Equal temperament and scale 1.
    void setEqualTemperament();
    // Equal temperament; the scale stays.
    void fillEqualTemperament();
    // Above 220 Hz: scale = hz / 440; otherwise nothing.
    void setReferenceFrequency(float hz);
    float referenceFrequency() const { return scale * 440.0f; }
    // Reads a ".tun" file into the named notes; 1 when the file was opened.
    // An unopenable file resets the notes to equal temperament and answers 0.
    int readTuningFile(const char* path);
    // The frequency to play for a note (clamped to 0..127) bent by semitones.
    float noteFrequency(int note, float bendSemitones, float referenceA) const;
    // The fractional note position of a frequency; 128 above note 127.
    float notePositionOfFrequency(float hz) const;

    float frequency[128];
    float scale = 1.0f;

private:
    void readTuningLine(const char* line, bool exact);
};

// Applies a fraction of a semitone (-1 < r < 1) by a linear step between the
// neighbouring semitone ratios.
float applySemitoneFraction(float frequency, float fraction);

// The process-wide equal-tempered table of scale 1, for owners without a
// table of their own. Built by its first caller (call it off the audio thread).
const TuningTable& equalTemperamentTable();

// The nearest equal-tempered note 0..127 of a frequency.
int nearestNoteForFrequency(float hz);
