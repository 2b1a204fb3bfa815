#pragma once
// A Standard MIDI File (formats 0 and 1) held in memory as tracks of timed
// events, with the division, the tick and track modes, a time map and the
// status of the last read or write. Reading accepts the byte form and the
// annotated text form; writing gives the byte form, a hexadecimal dump or
// the annotated text. Diagnostics go to the standard error stream.
#include "MidiTrack.h"

#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

struct TimeMapEntry {
    int tick;
    double seconds;
};

class Midi_NEW_File {
public:
    Midi_NEW_File();
    explicit Midi_NEW_File(const std::string& fileName);
    explicit Midi_NEW_File(std::istream& input);
    ~Midi_NEW_File();
    // The system never copies or moves a file object.
    Midi_NEW_File(const Midi_NEW_File&) = delete;
    Midi_NEW_File& operator=(const Midi_NEW_File&) = delete;

    void clear();

    // Reading.
    bool read(const std::string& fileName);
    bool read(std::istream& input);

    // Accessors; track and event indexes must be in range.
    int getTrackCount() const { return static_cast<int>(tracks_.size()); }
    MidiTrack& track(int index) { return *tracks_[static_cast<size_t>(index)]; }
    const MidiTrack& track(int index) const { return *tracks_[static_cast<size_t>(index)]; }
    MidiEvent& event(int trackIndex, int index) { return track(trackIndex).at(index); }
    int eventCount(int trackIndex) const { return track(trackIndex).size(); }
    int getTicksPerQuarter() const { return ticksPerQuarter_; }
    void setTicksPerQuarter(int ticks) { ticksPerQuarter_ = ticks; }
    void setMillisecondTicks() { ticksPerQuarter_ = 0xE728; }
    int tickMode() const { return tickMode_; }
    bool isAbsoluteTicks() const { return tickMode_ == 1; }
    bool isDeltaTicks() const { return tickMode_ == 0; }
    int trackMode() const { return trackMode_; }
    bool isJoined() const { return trackMode_ == 1; }
    bool isSplit() const { return trackMode_ == 0; }
    bool status() const { return status_; }
    const std::string& getFileName() const { return fileName_; }
    bool notesPaired() const { return notesPaired_; }
    bool timeMapValid() const { return timeMapValid_; }
    const std::vector<TimeMapEntry>& timeMap() const { return timeMap_; }

    // Writing. A write reports false for a stream error and for events that
    // could not be written as they are (unsorted or too far apart).
    bool write(const std::string& fileName);
    bool write(std::ostream& output);
    bool writeHexDump(const std::string& fileName, int bytesPerLine = 25);
    bool writeHexDump(std::ostream& output, int bytesPerLine = 25);
    bool writeAnnotatedText(const std::string& fileName);
    bool writeAnnotatedText(std::ostream& output);
    bool writeAnnotatedTextWithComments(const std::string& fileName);
    bool writeAnnotatedTextWithComments(std::ostream& output);

    // Ticks and order.
    void convertToAbsoluteTicks();
    void convertToDeltaTicks();
    void sortTracks();
    void sortTrack(int trackIndex);

    // Tracks.
    int appendTrack();
    int appendTracks(int count);
    void removeTrack(int trackIndex);
    void reserveEvents(int trackIndex, int count);

    // Appenders: a new event at the tick (in the current tick mode) in the
    // track, which must exist.
    MidiEvent* appendEvent(int trackIndex, int tick, const std::vector<uint8_t>& bytes);
    MidiEvent* appendMetaEvent(int trackIndex, int tick, int type, const std::vector<uint8_t>& data);
    MidiEvent* appendMetaEvent(int trackIndex, int tick, int type, const std::string& text);
    MidiEvent* appendText(int trackIndex, int tick, const std::string& text);
    MidiEvent* appendNotice(int trackIndex, int tick, const std::string& text);
    MidiEvent* appendTrackName(int trackIndex, int tick, const std::string& text);
    MidiEvent* appendInstrumentName(int trackIndex, int tick, const std::string& text);
    MidiEvent* appendLyric(int trackIndex, int tick, const std::string& text);
    MidiEvent* appendMarker(int trackIndex, int tick, const std::string& text);
    MidiEvent* appendCuePoint(int trackIndex, int tick, const std::string& text);
    MidiEvent* appendTempo(int trackIndex, int tick, double bpm);
    MidiEvent* appendTimeSignature(int trackIndex, int tick, int numerator, int denominator,
                                   int clocksPerClick = 24, int num32ndsPerQuarter = 8);
    MidiEvent* appendNoteOn(int trackIndex, int tick, int channel, int key, int velocity);
    MidiEvent* appendNoteOffWithVelocity(int trackIndex, int tick, int channel, int key, int velocity);
    MidiEvent* appendNoteOff(int trackIndex, int tick, int channel, int key);
    MidiEvent* appendController(int trackIndex, int tick, int channel, int number, int value);
    MidiEvent* appendPatchChange(int trackIndex, int tick, int channel, int patch);
    MidiEvent* appendPitchBend(int trackIndex, int tick, int channel, double amount);
    MidiEvent* appendSustainPedal(int trackIndex, int tick, int channel, int value);
    MidiEvent* appendSustainPedalDown(int trackIndex, int tick, int channel);
    MidiEvent* appendSustainPedalUp(int trackIndex, int tick, int channel);
    // Null when the event's track (or the given one) does not exist.
    MidiEvent* appendEventCopy(const MidiEvent& event);
    MidiEvent* appendEventCopy(int trackIndex, const MidiEvent& event);

    // Byte-order writers.
    static std::ostream& writeLittleEndian(std::ostream& out, uint16_t value);
    static std::ostream& writeLittleEndian(std::ostream& out, int16_t value);
    static std::ostream& writeLittleEndian(std::ostream& out, uint32_t value);
    static std::ostream& writeLittleEndian(std::ostream& out, int32_t value);
    static std::ostream& writeLittleEndian(std::ostream& out, float value);
    static std::ostream& writeLittleEndian(std::ostream& out, double value);
    static std::ostream& writeBigEndian(std::ostream& out, uint16_t value);
    static std::ostream& writeBigEndian(std::ostream& out, int16_t value);
    static std::ostream& writeBigEndian(std::ostream& out, uint32_t value);
    static std::ostream& writeBigEndian(std::ostream& out, int32_t value);
    static std::ostream& writeBigEndian(std::ostream& out, float value);
    static std::ostream& writeBigEndian(std::ostream& out, double value);

    // Track operations.
    void joinAllTracks();
    void splitByTrackNumber();
    void splitByChannel();
    void absorbTrack(int target, int source);
    int trackCountWhenSplit() const;
    int splitTrackOf(int trackIndex, int eventIndex) const;
    int splitTrackOf(int eventIndex) const;
    int numberAllEvents();
    int numberTrackEvents(int trackIndex, int first);
    void resetAllSequenceNumbers();
    void resetTrackSequenceNumbers(int trackIndex);
    void removeAllEmptyEvents();
    int pairAllNotes();
    void unpairAllNotes();

    // Timing.
    void rebuildTimeMap();
    double secondsOfEvent(int trackIndex, int eventIndex);
    double secondsAtTick(int tick);
    double tickAtSeconds(double seconds);
    int totalTicks();
    double totalQuarters();
    double totalSeconds();

private:
    bool readBytes(const std::vector<uint8_t>& data);
    bool writeBytes(std::vector<uint8_t>& out);
    void freeTracks();
    MidiEvent* appendNew(int trackIndex, int tick, MidiEvent* event);
    double interpolate(double value, bool fromTicks);

    std::vector<MidiTrack*> tracks_;
    int ticksPerQuarter_ = 120;
    int initialTrackCount_ = 1;
    int trackMode_ = 0;
    int tickMode_ = 1;
    std::string fileName_;
    bool timeMapValid_ = false;
    std::vector<TimeMapEntry> timeMap_;
    bool status_ = true;
    bool notesPaired_ = false;
};

// Writes the annotated text with comments.
std::ostream& operator<<(std::ostream& out, Midi_NEW_File& file);
