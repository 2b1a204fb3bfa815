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

void putLittleEndian(std::vector<unsigned char>& out, std::uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<unsigned char>(value >> (8 * i)));
}

// A 16-bit mono 44.1 kHz WAV of a sine.
bool writeSineWav(const std::string& path, double hz)
{
    std::vector<unsigned char> bytes;
    bytes.reserve(44 + 2 * kFrames);
    for (char c : std::string("RIFF"))
        bytes.push_back(static_cast<unsigned char>(c));
    putLittleEndian(bytes, 36 + 2 * kFrames, 4);
    for (char c : std::string("WAVEfmt "))
        bytes.push_back(static_cast<unsigned char>(c));
    putLittleEndian(bytes, 16, 4);
    putLittleEndian(bytes, 1, 2);
    putLittleEndian(bytes, 1, 2);
    putLittleEndian(bytes, 44100, 4);
    putLittleEndian(bytes, 88200, 4);
    putLittleEndian(bytes, 2, 2);
    putLittleEndian(bytes, 16, 2);
    for (char c : std::string("data"))
        bytes.push_back(static_cast<unsigned char>(c));
    putLittleEndian(bytes, 2 * kFrames, 4);
    for (int i = 0; i < kFrames; ++i)
        putLittleEndian(bytes, static_cast<std::uint16_t>(static_cast<std::int16_t>(
                                   12000.0 * std::sin(2.0 * M_PI * hz * i / 44100.0))),
                        2);
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return false;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return std::fclose(file) == 0 && written;
}

void BM_CommitThousandSampleInstrument(benchmark::State& state)
{
    const std::string root = authoringBenchFolder("commitbench");
    const std::string source = root + "/Grand";
    std::system(("mkdir -p '" + source + "'").c_str());
    for (int i = 0; i < kKeys * kLayers; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "/s%04d.wav", i);
        if (!writeSineWav(source + name, 100.0 + i)) {
            state.SkipWithError("cannot write the samples");
            return;
        }
    }
    int run = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const std::string libraryPath = root + "/Lib" + std::to_string(run++);
        const std::string destination = libraryPath + "/Keys";
        std::system(("mkdir -p '" + destination + "'").c_str());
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
