// Opening a suite of 200 loops (audio headers only) and loading a minute of
// stereo audio into memory.
#include "GrooveLibrary.h"
#include "LoopSuite.h"
#include "MemoryAudioFile.h"
#include "WavSampleFile.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// Measures loading from disk with files it writes itself. writeStereoWav makes the audio for both
// benchmarks, and scratchFolder gives each a folder of its own, which the benchmark deletes after
// its loop. One opens a suite described by a data.xml with one folder per loop; the other drops
// and reloads a single long file. Writing and deleting lie outside the timed loops.
void writeStereoWav(const std::string& path, int frames)
{
    std::vector<float> samples((size_t)frames, 0.25f);
    float* channels[2] = {samples.data(), samples.data()};
    if (FILE* file = std::fopen(path.c_str(), "wb")) {
        WavSampleFile::writeFloat24File(file, frames, 2, 24, 44100, channels, 60, 0, 0);
        std::fclose(file);
    }
}

// Falls back to /tmp when TMPDIR is unset or empty. The process id ends the name, so two runs at
// once do not share a folder.
std::string scratchFolder(const char* name)
{
    const char* tmp = std::getenv("TMPDIR");
    std::string folder = std::string(tmp && *tmp ? tmp : "/tmp") + "/" + name + std::to_string(getpid());
    mkdir(folder.c_str(), 0700);
    return folder;
}

void BM_OpenSuiteOf200Loops_target_under_200ms(benchmark::State& state)
{
    const std::string library = scratchFolder("brastel-suite-bench");
    const std::string suite = library + "/Suite";
    mkdir(suite.c_str(), 0700);
    std::string xml = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<LOOPSUITE>\n";
    for (int i = 0; i < 200; ++i) {
        const std::string name = "Loop " + std::to_string(i);
        mkdir((suite + "/" + name).c_str(), 0700);
        writeStereoWav(suite + "/" + name + "/audio", 88200);
        xml += "<LOOP NAME=\"" + name + "\" AUDIOFILENAME=\"" + name + "\" START=\"0\" STOP=\"88200\">";
        // Sixteen slices of 5,512 frames cover 88,192 of the 88,200: the last runs from 82,680 to
        // 88,191, inside the loop's STOP.
        for (int s = 0; s < 16; ++s)
            xml += "<SLICE BEGIN=\"" + std::to_string(s * 5512) + "\" END=\"" + std::to_string(s * 5512 + 5511) +
                   "\" CLASS=\"" + std::to_string(s % 4) + "\"/>";
        xml += "</LOOP>\n";
    }
    xml += "</LOOPSUITE>\n";
    FILE* file = std::fopen((suite + "/data.xml").c_str(), "w");
    std::fwrite(xml.data(), 1, xml.size(), file);
    std::fclose(file);
    for (auto _ : state) {
        // A new library each pass, so that a suite opened in an earlier pass is not simply handed
        // back. Creating and destroying it is part of the time.
        GrooveLibrary groove(library.c_str());
        LoopSuite* opened = groove.getLoopSuite("Suite");
        if (!opened || opened->loopCount() != 200)
            state.SkipWithError("the suite did not open");
        benchmark::DoNotOptimize(opened);
    }
    std::system(("rm -rf '" + library + "'").c_str());
}
BENCHMARK(BM_OpenSuiteOf200Loops_target_under_200ms)->Unit(benchmark::kMillisecond);

void BM_Load60sStereo44k_target_under_100ms(benchmark::State& state)
{
    const std::string folder = scratchFolder("brastel-load-bench");
    const std::string path = folder + "/minute.wav";
    writeStereoWav(path, 44100 * 60);
    MemoryAudioFile file(path.c_str(), "minute");
    for (auto _ : state) {
        // Dropping the samples first makes getChannel load them again; otherwise later passes
        // would find them in memory.
        file.unload();
        benchmark::DoNotOptimize(file.getChannel(1));
    }
    std::system(("rm -rf '" + folder + "'").c_str());
}
BENCHMARK(BM_Load60sStereo44k_target_under_100ms)->Unit(benchmark::kMillisecond);

} // namespace
