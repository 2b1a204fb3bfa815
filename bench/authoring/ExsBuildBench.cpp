// Reading the converter's links and building the instrument of an EXS file of
// 1,000 samples (100 key zones of 10 velocity layers): listing and reading the
// links, finding each sample near the EXS file, the splits, bundles, stacks,
// velocity layers and waveforms, the multisample and its checks. The samples
// are tiny, so that their reading stays out of the figure. Target: 1 s.
#include "BenchFolders.h"
#include "ConversionJob.h"
#include "SampleLibrary.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kExsKeys = 100;
constexpr int kExsLayers = 10;

// A 16-bit mono 44.1 kHz WAV of 64 silent frames.
bool writeTinyWav(const std::string& path)
{
    static const unsigned char header[] = {'R', 'I', 'F', 'F', 164, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ',
                                           16,  0,   0,   0,   1,   0,   1,   0,   0x44, 0xAC, 0, 0, 0x88, 0x58, 1, 0,
                                           2,   0,   16,  0,   'd', 'a', 't', 'a', 128, 0,   0,   0};
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return false;
    std::vector<unsigned char> bytes(header, header + sizeof header);
    bytes.resize(bytes.size() + 128, 0);
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return std::fclose(file) == 0 && written;
}

void BM_ReadLinksAndBuildThousandSampleInstrument(benchmark::State& state)
{
    const std::string root = authoringBenchFolder("exsbench");
    const std::string samples = root + "/Grand";
    const std::string links = root + "/out/Grand Piano";
    std::system(("mkdir -p '" + samples + "' '" + links + "'").c_str());
    for (int k = 0; k < kExsKeys; ++k) {
        for (int v = 0; v < kExsLayers; ++v) {
            char file[32];
            std::snprintf(file, sizeof file, "s%03d_%02d.wav", k, v);
            char name[64];
            std::snprintf(name, sizeof name, "%d-%d-%d-%d-bn%d", 10 + k, 10 + k, v * 12 + 1, v * 12 + 12, 10 + k);
            if (!writeTinyWav(samples + "/" + file) ||
                symlink(("/Volumes/Old/Grand/" + std::string(file)).c_str(), (links + "/" + name).c_str()) != 0) {
                state.SkipWithError("cannot write the samples and links");
                return;
            }
        }
    }
    int run = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const std::string libraryPath = root + "/Lib" + std::to_string(run++);
        const std::string destination = libraryPath + "/Keys";
        std::system(("mkdir -p '" + destination + "'").c_str());
        const SimpleString library(libraryPath.c_str());
        state.ResumeTiming();
        {
            ConversionJob job(SimpleString(links.c_str()), &library, SimpleString(destination.c_str()), nullptr,
                              nullptr);
            const std::int32_t result = job.convertStageTwoFolder(samples.c_str());
            std::unique_ptr<SampleLibrary> owned(job.library);  // opened without a database: the caller keeps it
            if (result == kPhaseFailed || !job.library ||
                !job.library->findSampledInstrument("Grand")) {
                state.SkipWithError("the build failed");
                return;
            }
            state.PauseTiming();
        }
        std::system(("rm -rf '" + libraryPath + "'").c_str());
        state.ResumeTiming();
    }
    state.counters["samples"] = kExsKeys * kExsLayers;
    state.SetLabel("target: 1 s a build");
    std::system(("rm -rf '" + root + "'").c_str());
}
BENCHMARK(BM_ReadLinksAndBuildThousandSampleInstrument)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

} // namespace
