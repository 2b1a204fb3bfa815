// Note-list files: reading the notes, then writing them as a one-track file
// and reading that back.
#include "FuzzSupport.h"
#include "MidiNoteFile.h"

#include <algorithm>
#include <string>
#include <vector>

// The notes travel from the input file through `file` into flat arrays, from there into `writer`,
// and by way of a second file into `again`. No result is compared; the run only has to reach its
// end.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    SimpleString path(brastel::fuzz::inputFile(data, size, ".mid"));
    MidiNoteFile file;
    file.readFile(path);
    int ons = file.noteOnCount(), offs = file.noteOffCount();
    // One element beyond the count keeps data() pointing at real storage when the file holds no
    // notes.
    std::vector<int> onPitches(size_t(ons) + 1), onTicks(onPitches.size()), velocities(onPitches.size());
    std::vector<int> offPitches(size_t(offs) + 1), offTicks(offPitches.size());
    file.copyNoteOns(onPitches.data(), onTicks.data(), ons);
    file.copyNoteOnVelocities(velocities.data(), ons);
    file.copyNoteOffs(offPitches.data(), offTicks.data(), offs);

    // Both lists are handed over under one count, so the shorter sets it: 5 ons and 3 offs give 3.
    int n = std::min(ons, offs);
    MidiNoteFile writer;
    writer.setTempo(file.getTempo());
    writer.setNotes(n, onPitches.data(), velocities.data(), onTicks.data(), offTicks.data(),
                    file.getTicksPerQuarter());
    std::string copy = brastel::fuzz::sandbox() + "/tmp/copy.mid";
    if (writer.writeFile(SimpleString(copy.c_str()), SimpleString("notes"), 0, true)) {
        MidiNoteFile again;
        again.readFile(SimpleString(copy.c_str()));
    }
    return 0;
}
