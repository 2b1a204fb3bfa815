// A loop suite's "data.xml": read against two recordings, edited and written
// back, then read again.
#include "FuzzSupport.h"
#include "GrooveLibrary.h"
#include "Loop.h"
#include "LoopSuite.h"
#include "MemoryAudioFile.h"

#include <cstdio>
#include <string>
#include <sys/stat.h>

namespace {

void writeWav(const std::string& path, int frames)
{
    std::string out = "RIFF";
    auto put = [&out](unsigned v, int bytes) {
        for (int i = 0; i < bytes; ++i)
            out.push_back(char((v >> (8 * i)) & 0xff));
    };
    put(36 + frames * 4, 4);
    out += "WAVEfmt ";
    put(16, 4);
    put(1, 2);
    put(2, 2);
    put(44100, 4);
    put(44100 * 4, 4);
    put(4, 2);
    put(16, 2);
    out += "data";
    put(frames * 4, 4);
    out.resize(out.size() + frames * 4, '\x21');
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file) {
        std::fwrite(out.data(), 1, out.size(), file);
        std::fclose(file);
    }
}

const std::string& libraryFolder()
{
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
        if (pass == 0 && suite->loopCount() > 1)
            suite->moveLoopDown(suite->loopAt(0));
        else if (pass == 0)
            suite->writeDataXml();
    }
    return 0;
}
