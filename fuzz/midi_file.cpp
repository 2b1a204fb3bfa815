// Standard MIDI Files: reading, the note pairing and the time map, the track
// joining and splitting, and writing back.
#include "FuzzSupport.h"
#include "Midi_NEW_File.h"

#include <sstream>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::istringstream input(std::string(reinterpret_cast<const char*>(data), size));
    Midi_NEW_File file;
    if (!file.read(input))
        return 0;
    std::ostringstream written;
    file.write(written);

    file.pairAllNotes();
    for (int t = 0; t < file.getTrackCount(); ++t)
        for (int e = 0; e < file.eventCount(t); ++e)
            file.event(t, e).durationInTicks();
    file.totalSeconds();
    file.joinAllTracks();
    file.splitByChannel();
    std::ostringstream text;
    file.writeAnnotatedTextWithComments(text);

    // What was written reads back.
    std::istringstream back(written.str());
    Midi_NEW_File again;
    again.read(back);
    return 0;
}
