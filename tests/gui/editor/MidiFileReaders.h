/*
 * Runs two independent MIDI parsers as external commands and reduces their text output to one
 * common form, so that a single check can judge both. Each reader fills a FileContents,
 * normalising track numbers, tempo and note-offs, and sorts its events. Expected notes are
 * expanded into on and off events and sorted by the same rule, so the lists can be compared
 * directly. Both commands must be available on the machine that runs the tests.
 */
#pragma once
// What midicsv and python3-mido read in a Standard MIDI File the drag view wrote, and
// the check that both see the pattern's division, tempo, signature and notes.
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

namespace midifilereaders {

// A note event as both readers report it; note-offs carry velocity 0.
struct Event {
    bool on;
    int tick;
    int channel;
    int key;
    int velocity;
    bool operator==(const Event& o) const
    {
        return std::tie(on, tick, channel, key, velocity) == std::tie(o.on, o.tick, o.channel, o.key, o.velocity);
    }
    // Orders by tick, then offs before ons, since false sorts below true: at tick 24 the end of
    // one note comes before the start of the next. All five fields take part, so events that
    // differ always have a fixed order, whatever order a reader printed them in.
    bool operator<(const Event& o) const
    {
        return std::make_tuple(tick, on, key, channel, velocity) <
               std::make_tuple(o.tick, o.on, o.key, o.channel, o.velocity);
    }
};

inline std::ostream& operator<<(std::ostream& out, const Event& e)
{
    return out << (e.on ? "on " : "off ") << e.tick << " ch" << e.channel << " key " << e.key << " vel "
               << e.velocity;
}

// Fields start at -1, so a value the reader never printed fails its comparison instead of passing
// by chance. The notes are sorted after reading while noteTracks keeps the order of the output, so
// the same index in both need not mean the same event.
struct FileContents {
    int division = -1;
    int tracks = -1;
    double tempo = -1;
    int numerator = -1;
    int denominator = -1;
    int clocks = -1;
    int thirtySeconds = -1;
    int metaTrack = -1;
    int metaTick = -1;
    std::vector<Event> notes;
    std::vector<int> noteTracks;
};

inline FileContents readWithMido(const std::string& path)
{
    FileContents f;
    std::string out;
    const int rc = brastel::test::runCommand(brastel::test::systemPython() + " '" +
                                                 brastel::test::sourcePath("tests/gui/editor/scripts/midi_events.py") +
                                                 "' '" + path + "'",
                                             &out);
    // EXPECT rather than ASSERT, because a gtest ASSERT cannot be used in a function that returns
    // a value. The output is shown as the message.
    EXPECT_EQ(rc, 0) << out;
    std::istringstream lines(out);
    std::string kind;
    // Reads word by word, not line by line, so each branch must take exactly the values of its
    // line; one left over would be read as the next kind.
    while (lines >> kind) {
        if (kind == "division") {
            lines >> f.division;
        } else if (kind == "tracks") {
            lines >> f.tracks;
        } else if (kind == "tempo") {
            lines >> f.metaTrack >> f.metaTick >> f.tempo;
        } else if (kind == "timesig") {
            // Read only to step over them; the track and tick that get checked are those of the
            // tempo.
            int track = 0, tick = 0;
            lines >> track >> tick >> f.numerator >> f.denominator >> f.clocks >> f.thirtySeconds;
        } else if (kind == "on" || kind == "off") {
            Event e{kind == "on", 0, 0, 0, 0};
            int track = 0;
            lines >> track >> e.tick >> e.channel >> e.key >> e.velocity;
            f.notes.push_back(e);
            f.noteTracks.push_back(track);
        } else {
            ADD_FAILURE() << "unknown line " << kind;
            // Drops the rest of the unknown line so reading resumes at the next one. Using kind as
            // the buffer is fine, as the loop overwrites it.
            std::getline(lines, kind);
        }
    }
    std::sort(f.notes.begin(), f.notes.end());
    return f;
}

inline std::vector<std::string> splitCsv(const std::string& line)
{
    std::vector<std::string> fields;
    std::string field;
    std::istringstream in(line);
    while (std::getline(in, field, ',')) {
        // Strips the spaces after each comma: "1, 24, Note_on_c" gives "1", "24" and "Note_on_c".
        // A field of spaces alone becomes empty.
        const size_t a = field.find_first_not_of(' ');
        fields.push_back(a == std::string::npos ? "" : field.substr(a));
    }
    return fields;
}

inline FileContents readWithMidicsv(const std::string& path)
{
    FileContents f;
    std::string out;
    const int rc = brastel::test::runCommand("midicsv '" + path + "'", &out);
    EXPECT_EQ(rc, 0) << out;
    std::istringstream lines(out);
    std::string line;
    while (std::getline(lines, line)) {
        const std::vector<std::string> v = splitCsv(line);
        // Track, tick and type are needed below, and std::stoi throws on text without a number.
        if (v.size() < 3)
            continue;
        // midicsv counts tracks from 1, mido from 0.
        const int track = std::stoi(v[0]) - 1;
        const int tick = std::stoi(v[1]);
        const std::string& type = v[2];
        if (type == "Header" && v.size() >= 6) {
            f.tracks = std::stoi(v[4]);
            f.division = std::stoi(v[5]);
        } else if (type == "Tempo" && v.size() >= 4) {
            f.metaTrack = track;
            f.metaTick = tick;
            // The file stores microseconds per quarter note: 500000 gives 120 beats per minute.
            f.tempo = 60.0e6 / std::stod(v[3]);
        } else if (type == "Time_signature" && v.size() >= 7) {
            f.numerator = std::stoi(v[3]);
            // The denominator is stored as a power of two: 3 means 8.
            f.denominator = 1 << std::stoi(v[4]);
            f.clocks = std::stoi(v[5]);
            f.thirtySeconds = std::stoi(v[6]);
        } else if ((type == "Note_on_c" || type == "Note_off_c") && v.size() >= 6) {
            const int velocity = std::stoi(v[5]);
            // A note-on with velocity 0 is a note-off by MIDI convention. Any release velocity is
            // dropped below, so both spellings compare equal.
            const bool on = type == "Note_on_c" && velocity > 0;
            f.notes.push_back({on, tick, std::stoi(v[3]), std::stoi(v[4]), on ? velocity : 0});
            f.noteTracks.push_back(track);
        }
    }
    std::sort(f.notes.begin(), f.notes.end());
    return f;
}

struct Note {
    int start;
    int end;
    int key;
    int velocity;
};

// Turns each note into two events: {0, 24, 60, 100} becomes an on at tick 0 with velocity 100 and
// an off at tick 24 with velocity 0.
inline std::vector<Event> expectedEvents(const std::vector<Note>& notes, int channel)
{
    std::vector<Event> out;
    for (const Note& n : notes) {
        out.push_back({true, n.start, channel, n.key, n.velocity});
        out.push_back({false, n.end, channel, n.key, 0});
    }
    std::sort(out.begin(), out.end());
    return out;
}

// Both readers see the pattern's division, tempo and signature on track 0 at tick 0,
// two tracks, and the notes on track 0.
inline void expectFile(const std::string& path, int division, double tempo, int numerator, int denominator,
                const std::vector<Event>& notes)
{
    for (const FileContents& f : {readWithMido(path), readWithMidicsv(path)}) {
        EXPECT_EQ(f.division, division);
        EXPECT_EQ(f.tracks, 2);
        // The tolerance covers rounding to whole microseconds: 132.5 is stored as 452830, which
        // reads back as about 132.50006.
        EXPECT_NEAR(f.tempo, tempo, 0.01);
        EXPECT_EQ(f.metaTrack, 0);
        EXPECT_EQ(f.metaTick, 0);
        EXPECT_EQ(f.numerator, numerator);
        EXPECT_EQ(f.denominator, denominator);
        // These two are expected to stay the same for every signature, 7/8 and 6/8 included.
        EXPECT_EQ(f.clocks, 24);
        EXPECT_EQ(f.thirtySeconds, 8);
        EXPECT_EQ(f.notes, notes);
        // Passes when there are no notes at all; the comparison of the lists above catches that
        // case.
        for (int track : f.noteTracks)
            EXPECT_EQ(track, 0);
    }
}

} // namespace midifilereaders
