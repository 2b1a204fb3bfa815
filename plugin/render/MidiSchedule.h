#pragma once
// A Standard MIDI File as a host plays it: every channel message of every
// track at its sample frame (through the file's tempo map), and the timeline a
// host reports at any frame (position in quarters, tempo, time signature and
// the start of the current bar).
#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

struct ScheduledMidi {
    std::int64_t frame;
    std::uint8_t bytes[3];
};

struct TimelinePoint {
    double quarters;       // position in quarter notes
    double tempo;          // beats per minute
    double barStart;       // position of the current bar's start, in quarters
    int numerator;
    int denominator;
};

class MidiSchedule {
public:
    // Reads the file and places its events at `sampleRate`. False with a
    // message naming the cause when the reader refuses the file or it has no
    // tick length.
    bool load(const std::string& path, double sampleRate, std::string& error);
    // The same from a stream; `name` names the song in messages.
    bool load(std::istream& in, const std::string& name, double sampleRate, std::string& error);

    const std::vector<ScheduledMidi>& events() const { return events_; }
    // The frame of the last event (0 for a file without events).
    std::int64_t lastFrame() const { return lastFrame_; }
    TimelinePoint timelineAt(std::int64_t frame) const;
    // The first frame after `frame` at which the tempo or the time signature
    // changes, or -1 when none follows. A host that bounces starts a block
    // there, as its time info describes one tempo a block.
    std::int64_t nextChangeAfter(std::int64_t frame) const;

private:
    struct TempoSegment {
        double tick;
        double seconds;
        double secondsPerTick;
        double tempo;
        std::int64_t frame; // the first frame played at this tempo
    };
    struct MeterSegment {
        double quarters;
        int numerator;
        int denominator;
        std::int64_t frame; // the first frame in this meter
    };

    std::vector<ScheduledMidi> events_;
    std::vector<TempoSegment> tempi_;
    std::vector<MeterSegment> meters_;
    std::int64_t lastFrame_ = 0;
    double sampleRate_ = 44100.0;
    int ticksPerQuarter_ = 480;
};
