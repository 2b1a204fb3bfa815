// Converting a drum session of 1,000 samples (12 pieces, 4 microphones, 5
// velocity layers, 4 or 5 round robins) into a kit and committing it: listing
// the piece folders, reading the names, building the pieces, the kit, its
// modules and multisample, packing the audio, checking that every sample is
// found through the archive and saving the library. Target: 5 s.
#include "BenchFolders.h"
#include "ConversionJob.h"
#include "SampleLibrary.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

namespace {

constexpr int kKitBenchFrames = 20000;  // 40 kB of 16-bit mono a sample

int writeKitBenchSession(const std::string& source)
{
    static const char* const stacks[] = {"Kick_1",    "Kick_2",    "Snare_A",   "Snare_B", "Tom1_Norm", "Tom2_Norm",
                                         "Tom3_Norm", "Tom4_Norm", "Crash_A",   "Ride_Norm", "Hat_00", "Stick_L"};
    static const char* const microphones[] = {"OH", "RM", "AM", "CL"};
    static const char* const velocities[] = {"001_025", "026_050", "051_075", "076_100", "101_127"};
    int written = 0;
    for (int p = 0; p < 12; ++p) {
        char folder[64];
        std::snprintf(folder, sizeof folder, "/Piece%02d", p);
        std::system(("mkdir -p '" + source + folder + "'").c_str());
        const int roundRobins = p < 2 ? 5 : 4;
        for (const char* microphone : microphones)
            for (const char* velocity : velocities)
                for (int rr = 1; rr <= roundRobins; ++rr) {
                    char name[96];
                    std::snprintf(name, sizeof name, "/x%s-%s-aa-%s-%02d.wav", microphone, stacks[p], velocity, rr);
                    if (!writeBenchSineWav(source + folder + name, 60.0 + written, kKitBenchFrames))
                        return -1;
                    ++written;
                }
    }
    return written;
}

void BM_ConvertThousandSampleKit(benchmark::State& state)
{
    const std::string root = authoringBenchFolder("kitbench");
    const std::string source = root + "/Session";
    const int samples = writeKitBenchSession(source);
    if (samples != 1000) {
        state.SkipWithError("cannot write the samples");
        return;
    }
    int run = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::string libraryPath;
        const std::string destination = freshBenchDestination(root, run++, "Kits", libraryPath);
        const SimpleString library(libraryPath.c_str());
        ConversionJob job(SimpleString(source.c_str()), &library, SimpleString(destination.c_str()), nullptr,
                          nullptr);
        state.ResumeTiming();
        const std::int32_t result = job.convertKitFolder();
        std::unique_ptr<SampleLibrary> owned(job.library);  // opened without a database: the job's caller keeps it
        if (result == kPhaseFailed || job.finish(true, ConversionKind::KitFolder) != 1) {
            state.SkipWithError("the conversion failed");
            return;
        }
        state.PauseTiming();
        std::system(("rm -rf '" + libraryPath + "'").c_str());
        state.ResumeTiming();
    }
    state.counters["samples"] = samples;
    state.counters["MB"] = samples * (44.0 + 2.0 * kKitBenchFrames) / 1e6;
    state.SetLabel("target: 5 s a conversion");
    std::system(("rm -rf '" + root + "'").c_str());
}
BENCHMARK(BM_ConvertThousandSampleKit)->Unit(benchmark::kSecond)->Iterations(2)->UseRealTime();

} // namespace
