#pragma once
// A small Standard MIDI File reader that keeps only what a note pattern
// needs: the note-ons (pitch, absolute tick, velocity), the note-offs (pitch,
// absolute tick), the division, the tempo and the time signature; and a
// writer of one-track files from such note lists.
#include "IntArray.h"
#include "SimpleString.h"

#include <cstdint>
#include <cstdio>

class MidiNoteFile {
public:
    MidiNoteFile();
    // Runs the chunk loop on a file the caller opened and closes.
    explicit MidiNoteFile(FILE* file);
    MidiNoteFile(const MidiNoteFile&) = delete;
    MidiNoteFile& operator=(const MidiNoteFile&) = delete;

    // 1 when read (a truncated file keeps what was read); 0 when the file
    // cannot be opened, has a time-code division or a track whose time runs
    // past the largest tick (what was read before it stays).
    int readFile(const SimpleString& path);

    int getTicksPerQuarter() const { return ticksPerQuarter_; }
    float getTempo() const { return tempo_; }
    void getTimeSignature(int& numerator, int& denominator) const;
    void copyNoteOns(int* pitches, int* ticks, int& count) const;
    void copyNoteOnVelocities(int* velocities, int& count) const;
    void copyNoteOffs(int* pitches, int* ticks, int& count) const;
    int noteOnCount() const { return noteOnCount_; }
    int noteOffCount() const { return noteOffCount_; }

    void resetSettings();
    void setTempo(float tempo) { tempo_ = tempo; }
    void setTimeSignature(int numerator, int denominator);
    void setTicksPerQuarter(int division) { ticksPerQuarter_ = division; }
    // Note i runs from noteOnTicks[i] to noteOffTicks[i]; an off tick not
    // above its on tick is raised to on + 1 in the caller's array.
    void setNotes(int n, const int* pitches, const int* velocities, const int* noteOnTicks,
                  int* noteOffTicks, int division);
    // 1 when the whole file was written and closed.
    int writeFile(const SimpleString& path, const SimpleString& trackName, int channel, bool withTempo);

    // Stand-alone steps of the reader and the writer.
    void writeHeader(FILE* file, int format, int trackCount, int division);
    void writeTrack(FILE* file, const SimpleString& trackName, int channel, bool withTempo);
    void writeMetaEvent(FILE* file, int kind, int tick, int value, const char* text, int value2, int& count);
    void writeNoteEvent(FILE* file, int channel, int kind, int pitch, int velocity, int& count);
    static void writeVariableLength(FILE* file, int value, int& count);
    static int readHeaderValues(FILE* file, int& format, int& trackCount, int16_t& division);
    // Every byte read lowers the counter; the end of the file ends the number.
    static uint32_t readVariableLength(FILE* file, int64_t& counter);
    void applyMetaEvent(uint8_t* eventBytes);

private:
    void readChunks(FILE* file, int& result);
    bool parseTrack(FILE* file, int64_t length);
    void putByte(FILE* file, int value);

    IntArray noteOnTicks_;
    IntArray noteOnVelocities_;
    IntArray noteOffTicks_;
    IntArray noteOnPitches_;
    IntArray noteOffPitches_;
    IntArray writeOnVelocities_;
    IntArray writeOffVelocities_;
    int noteOnCount_ = 0;
    int noteOffCount_ = 0;
    int ticksPerQuarter_ = 960;
    float tempo_ = 120.0f;
    int timeSigNumerator_ = 4;
    int timeSigDenominator_ = 4;
    // Status, first data byte (the meta type), data; meta data up to 253
    // bytes, zero-terminated.
    uint8_t eventBytes_[256] = {};
    int runningStatus_ = 0x80;
    // Tick of the last event written.
    int lastWrittenTick_ = 0;
    bool writeFailed_ = false;
    // Set by parseTrack when the track's time ran past the largest tick.
    bool damaged_ = false;
};
