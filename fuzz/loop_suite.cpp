// A loop suite's "data.xml": read against two recordings, edited and written
// back, then read again.
#include "FuzzSupport.h"
#include "GrooveLibrary.h"
#include "Loop.h"
#include "LoopSuite.h"
#include "MemoryAudioFile.h"
#include "WavSampleFile.h"

#include <cstdio>
#include <string>
#include <vector>
#include <sys/stat.h>

namespace {

// Writes a stereo float recording of constant level 0.25. Both channel pointers share one buffer,
// so the channels are identical. If the file can't be opened nothing is written and the caller
// isn't told.
void writeWav(const std::string& path, int frames)
{
    std::vector<float> samples((size_t)frames, 0.25f);
    float* channels[2] = {samples.data(), samples.data()};
    if (FILE* file = std::fopen(path.c_str(), "wb")) {
        WavSampleFile::writeFloat24File(file, frames, 2, 24, 44100, channels, 60, 0, 0);
        std::fclose(file);
    }
}

const std::string& libraryFolder()
{
    // The static initialiser runs once per process, so the folders and the two recordings are
    // built on the first input and reused. Later inputs replace only data.xml.
    static const std::string folder = [] {
        std::string library = brastel::fuzz::sandbox() + "/library";
        mkdir(library.c_str(), 0700);
        mkdir((library + "/Suite").c_str(), 0700);
        for (const char* name : {"Kick", "Snare"}) {
            mkdir((library + "/Suite/" + name).c_str(), 0700);
            writeWav(library + "/Suite/" + name + "/audio", 400);
        }
        return library;
    }();
    return folder;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string library = libraryFolder();
    const std::string dataPath = library + "/Suite/data.xml";
    if (!brastel::fuzz::writeInputTo(dataPath, data, size))
        return 0;
    // Each pass builds a new GrooveLibrary on the same folder, so the second one reads data.xml as
    // the first pass left it, not the copy held by an earlier object.
    for (int pass = 0; pass < 2; ++pass) {
        GrooveLibrary groove(library.c_str());
        LoopSuite* suite = groove.getLoopSuite("Suite");
        if (!suite)
            return 0;
        for (int i = 0; i < suite->loopCount(); ++i) {
            Loop* loop = suite->loopAt(i);
            IntArray classes;
            loop->collectSliceClasses(classes);
            loop->buildSequenceFromSlices(4, 4, 0, -1, 1.0f);
            loop->reorderSlicesBySequence();
        }
        // Only the first pass edits. With two or more loops the first is moved down; with none or
        // one there is nothing to swap, so the file is written directly.
        if (pass == 0 && suite->loopCount() > 1)
            suite->moveLoopDown(suite->loopAt(0));
        else if (pass == 0)
            suite->writeDataXml();
    }
    return 0;
}
