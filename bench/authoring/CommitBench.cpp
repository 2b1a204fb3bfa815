// Committing a converted instrument of 1,000 samples (about 200 MB of WAV):
// packing the folder into its archive, checking that every sample is found
// through it, adding the multisample, saving the library and writing its
// sound-source index. Target: 10 s.
#include "BenchFolders.h"
#include "ConversionJob.h"
#include "SampleLibrary.h"
#include "ToneInstrument.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kKeys = 100;
constexpr int kLayers = 10;
constexpr int kFrames = 100000;  // 200 kB of 16-bit mono a sample

void BM_CommitThousandSampleInstrument(benchmark::State& state)
{
    const std::string root = authoringBenchFolder("commitbench");
    const std::string source = root + "/Grand";
    std::system(("mkdir -p '" + source + "'").c_str());
    for (int i = 0; i < kKeys * kLayers; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "/s%04d.wav", i);
        if (!writeBenchSineWav(source + name, 100.0 + i, kFrames)) {
            state.SkipWithError("cannot write the samples");
            return;
        }
    }
    int run = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::string libraryPath;
        const std::string destination = freshBenchDestination(root, run++, "Keys", libraryPath);
        const SimpleString library(libraryPath.c_str());
        ConversionJob job(SimpleString(source.c_str()), &library, SimpleString(destination.c_str()), nullptr,
                          nullptr);
        tone_sources::ToneLayout layout;
        layout.firstKey = 10;
        layout.keys = kKeys;
        layout.layers = kLayers;
        if (tone_sources::buildToneInstrument(job, ConversionKind::StageTwoFolder, layout) != kPhaseDone) {
            state.SkipWithError("phase one failed");
            return;
        }
        std::unique_ptr<SampleLibrary> owned(job.library);  // opened without a database: the job's caller keeps it
        state.ResumeTiming();
        if (job.finish(true, ConversionKind::StageTwoFolder) != 1) {
            state.SkipWithError("the commit failed");
            return;
        }
        state.PauseTiming();
        std::system(("rm -rf '" + libraryPath + "'").c_str());
        state.ResumeTiming();
    }
    state.counters["samples"] = kKeys * kLayers;
    state.counters["MB"] = kKeys * kLayers * (44.0 + 2.0 * kFrames) / 1e6;
    state.SetLabel("target: 10 s a commit");
    std::system(("rm -rf '" + root + "'").c_str());
}
BENCHMARK(BM_CommitThousandSampleInstrument)->Unit(benchmark::kSecond)->Iterations(2)->UseRealTime();

} // namespace
