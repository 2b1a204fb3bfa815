#include "MidiSchedule.h"

#include "Midi_NEW_File.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>

namespace {

// A track of a hostile file may claim anything; a real song stays far below.
constexpr size_t kMaxEvents = 4u << 20;

// The first frame at or after a moment of the song.
std::int64_t firstFrameAt(double seconds, double sampleRate)
{
    return std::max<std::int64_t>(0, static_cast<std::int64_t>(std::ceil(seconds * sampleRate - 1e-7)));
}

} // namespace

bool MidiSchedule::load(const std::string& path, double sampleRate, std::string& error)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        events_.clear();
        error = "cannot open the MIDI file " + path;
        return false;
    }
    return load(in, path, sampleRate, error);
}

bool MidiSchedule::load(std::istream& in, const std::string& path, double sampleRate, std::string& error)
{
    events_.clear();
    tempi_.clear();
    meters_.clear();
    lastFrame_ = 0;
    sampleRate_ = sampleRate;
    // A header division with its top bit set counts SMPTE frames, which the
    // reader turns into ticks as if they were quarters: refused here.
    char head[14] = {};
    const std::streampos begin = in.tellg();
    in.read(head, sizeof head);
    const bool smpte = in.gcount() == sizeof head && std::memcmp(head, "MThd", 4) == 0 && (head[12] & 0x80) != 0;
    in.clear();
    in.seekg(begin);
    if (smpte) {
        error = "the MIDI file " + path + " counts time in frames per second, not in ticks per quarter note";
        return false;
    }
    // The reader tells why it refuses a file on the error stream; keep that text.
    std::ostringstream refusal;
    std::streambuf* saved = std::cerr.rdbuf(refusal.rdbuf());
    Midi_NEW_File file;
    const bool read = file.read(in) && file.status();
    std::cerr.rdbuf(saved);
    if (!read) {
        std::string reason = refusal.str();
        while (!reason.empty() && (reason.back() == '\n' || reason.back() == '\r'))
            reason.pop_back();
        error = "the MIDI file " + path + " is not a readable Standard MIDI File" +
                (reason.empty() ? std::string() : " (" + reason + ")");
        return false;
    }
    ticksPerQuarter_ = file.getTicksPerQuarter();
    if (ticksPerQuarter_ <= 0 || ticksPerQuarter_ >= 0x8000) {
        error = "the MIDI file " + path + " counts time in frames per second, not in ticks per quarter note";
        return false;
    }
    file.convertToAbsoluteTicks();
    file.rebuildTimeMap();

    // Tempo and meter changes of every track, in time order.
    struct Change {
        int tick;
        double seconds;
        const MidiEvent* event;
    };
    std::vector<Change> changes;
    for (int t = 0; t < file.getTrackCount(); ++t)
        for (int i = 0; i < file.eventCount(t); ++i) {
            const MidiEvent& e = file.event(t, i);
            // A quarter note of no length stops the file's own clock: every later
            // event would fall on one instant, and the meter changes after it before
            // the song's quarters reach them.
            if (e.isTempo() && e.tempoMicroseconds() <= 0) {
                error = "the MIDI file " + path + " sets a tempo of 0 microseconds per quarter note at tick " +
                        std::to_string(e.tick);
                return false;
            }
            if (e.isTempo() || e.isTimeSignature())
                changes.push_back({e.tick, e.seconds, &e});
        }
    std::stable_sort(changes.begin(), changes.end(),
                     [](const Change& a, const Change& b) { return a.tick < b.tick; });
    tempi_.push_back({0.0, 0.0, 60.0 / (ticksPerQuarter_ * 120.0), 120.0, 0});
    meters_.push_back({0.0, 4, 4, 0});
    for (const Change& c : changes) {
        const MidiEvent& e = *c.event;
        if (e.isTempo()) {
            const double perTick = e.secondsPerTick(ticksPerQuarter_);
            const double bpm = 60.0e6 / e.tempoMicroseconds();
            const TempoSegment segment{static_cast<double>(c.tick), c.seconds, perTick, bpm,
                                       firstFrameAt(c.seconds, sampleRate)};
            if (tempi_.back().tick == c.tick)
                tempi_.back() = segment;
            else
                tempi_.push_back(segment);
        } else if (e.isTimeSignature() && e.size() >= 5) {
            const int numerator = std::max(1, static_cast<int>(e[3]));
            const int denominator = 1 << std::min(6, static_cast<int>(e[4]));
            const double quarters = static_cast<double>(c.tick) / ticksPerQuarter_;
            const MeterSegment segment{quarters, numerator, denominator, firstFrameAt(c.seconds, sampleRate)};
            if (meters_.back().quarters == quarters)
                meters_.back() = segment;
            else
                meters_.push_back(segment);
        }
    }

    for (int t = 0; t < file.getTrackCount(); ++t)
        for (int i = 0; i < file.eventCount(t); ++i) {
            const MidiEvent& e = file.event(t, i);
            const int status = e.size() > 0 ? e[0] : 0;
            // Channel messages only: meta events shape the timeline above, and
            // system-exclusive dumps are not played.
            if (status < 0x80 || status >= 0xF0)
                continue;
            if (events_.size() >= kMaxEvents) {
                error = "the MIDI file " + path + " holds more events than a song can";
                return false;
            }
            ScheduledMidi m{static_cast<std::int64_t>(std::llround(e.seconds * sampleRate)), {0, 0, 0}};
            for (int b = 0; b < 3 && b < e.size(); ++b)
                m.bytes[b] = e[b];
            events_.push_back(m);
        }
    std::stable_sort(events_.begin(), events_.end(),
                     [](const ScheduledMidi& a, const ScheduledMidi& b) { return a.frame < b.frame; });
    lastFrame_ = events_.empty() ? 0 : events_.back().frame;
    return true;
}

TimelinePoint MidiSchedule::timelineAt(std::int64_t frame) const
{
    // Segments are chosen by their first frame, the frame nextChangeAfter
    // names, so that a block starting there reports the new tempo or meter.
    const double seconds = static_cast<double>(frame) / sampleRate_;
    const TempoSegment* tempo = &tempi_.front();
    for (const TempoSegment& s : tempi_)
        if (s.frame <= frame)
            tempo = &s;
    const double tick = tempo->tick + (seconds - tempo->seconds) / tempo->secondsPerTick;
    TimelinePoint p;
    p.quarters = tick / ticksPerQuarter_;
    p.tempo = tempo->tempo;
    const MeterSegment* meter = &meters_.front();
    for (const MeterSegment& m : meters_)
        if (m.frame <= frame)
            meter = &m;
    p.numerator = meter->numerator;
    p.denominator = meter->denominator;
    const double barLength = 4.0 * meter->numerator / meter->denominator;
    p.barStart = meter->quarters + std::max(0.0, std::floor((p.quarters - meter->quarters) / barLength)) * barLength;
    return p;
}

std::int64_t MidiSchedule::nextChangeAfter(std::int64_t frame) const
{
    std::int64_t next = -1;
    for (const TempoSegment& s : tempi_)
        if (s.frame > frame && (next < 0 || s.frame < next))
            next = s.frame;
    for (const MeterSegment& m : meters_)
        if (m.frame > frame && (next < 0 || m.frame < next))
            next = m.frame;
    return next;
}
