// The renderer's song: a Standard MIDI File placed on sample frames through its
// tempo map, with the host timeline asked at frames along the song.
#include "FuzzSupport.h"
#include "MidiSchedule.h"

#include <sstream>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::istringstream input(std::string(reinterpret_cast<const char*>(data), size));
    MidiSchedule song;
    std::string error;
    if (!song.load(input, "fuzz.mid", 44100.0, error))
        return 0;
    for (int i = 0; i <= 8; ++i) {
        const TimelinePoint p = song.timelineAt(song.lastFrame() * i / 8);
        if (p.numerator < 1 || p.denominator < 1 || !(p.barStart <= p.quarters + 1e-9))
            __builtin_trap();
    }
    std::int64_t previous = 0;
    for (const ScheduledMidi& m : song.events()) {
        if (m.frame < previous)
            __builtin_trap();
        previous = m.frame;
    }
    return 0;
}
