// Preparing a library for release: packing a library folder of 2 GB of WAV
// into its archive (target 60 s), and converting a patch library of 5,000
// old-format patches in a copy beside it (target 5 s).
#include "BenchFolders.h"
#include "ConsoleConversionDialogs.h"
#include "LibraryPacking.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

constexpr int kPackedWavFiles = 200;
constexpr int kPackedWavFrames = 5000000;  // 10 MB of 16-bit mono a file: 2 GB in all
constexpr int kPatchFiles = 5000;

// Only packLibraryFolder is timed; the recordings are written once, before the loop.
void BM_PackTwoGigabyteLibrary(benchmark::State& state)
{
    const std::string root = authoringBenchFolder("packbench");
    const std::string library = root + "/Strings Library";
    std::system(("mkdir -p '" + library + "/AudioFiles'").c_str());
    for (int i = 0; i < kPackedWavFiles; ++i) {
        char name[40];
        std::snprintf(name, sizeof name, "/AudioFiles/s%03d.wav", i);
        if (!writeBenchSineWav(library + name, 100.0 + i, kPackedWavFrames)) {
            state.SkipWithError("cannot write the samples");
            // This return bypasses the removal at the end of the function, so the folder and the
            // files written so far are cleared here.
            std::system(("rm -rf '" + root + "'").c_str());
            return;
        }
    }
    ConsoleConversionDialogs dialogs(nullptr, nullptr);
    dialogs.setContinueAnswer(true);
    const PackTagIndexes noIndexes;
    for (auto _ : state) {
        if (packLibraryFolder(library.c_str(), false, dialogs, noIndexes) != 0) {
            state.SkipWithError("packing failed");
            break;
        }
        state.PauseTiming();
        // Deletes the file beside the library folder that has its name plus ".db". The clock is
        // stopped, so the deletion does not count as packing time.
        std::remove((library + ".db").c_str());
        state.ResumeTiming();
    }
    // Counts sample data without the 44-byte headers: one iteration is 200 * 5,000,000 * 2 =
    // 2,000,000,000 bytes. Two iterations would already overflow a signed 32-bit number, so the
    // product is kept in 64 bits.
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(kPackedWavFiles) * kPackedWavFrames * 2);
    std::system(("rm -rf '" + root + "'").c_str());
}
BENCHMARK(BM_PackTwoGigabyteLibrary)->Unit(benchmark::kSecond)->Iterations(1);

void BM_ConvertFiveThousandPatchLibrary(benchmark::State& state)
{
    const std::string base = authoringBenchFolder("patchbench");
    const std::string library = base + "/Lumiver Library";
    // The 50 folders must exist before the patches are opened, as fopen does not create them.
    for (int folder = 0; folder < 50; ++folder)
        std::system(("mkdir -p '" + library + "/Set" + std::to_string(folder) + "'").c_str());
    // The remainder spreads the patches evenly, 100 to a folder: number 137 becomes
    // Set37/p137.prt_hlv. Using i in the name keeps each file distinct.
    for (int i = 0; i < kPatchFiles; ++i) {
        const std::string path = library + "/Set" + std::to_string(i % 50) + "/p" + std::to_string(i) + ".prt_hlv";
        std::FILE* file = std::fopen(path.c_str(), "w");
        if (!file) {
            state.SkipWithError("cannot write the patches");
            return;
        }
        std::fprintf(file, "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<OstrelPart name=\"p%d\">\n", i);
        for (int layer = 0; layer < 4; ++layer)
            std::fprintf(file, "  <layer pbcut=\"41a80000\" pbup=\"40000000\" level=\"3f800000\" />\n");
        std::fprintf(file, "</OstrelPart>\n");
        std::fclose(file);
    }
    ConsoleConversionDialogs dialogs(nullptr, nullptr);
    for (auto _ : state) {
        // The returned count has to equal the number of patches written; one more or one fewer
        // ends the run as failed.
        if (convertPatchLibraryIn(base.c_str(), "Lumiver Library", "prt_lmv", dialogs) != kPatchFiles) {
            state.SkipWithError("conversion failed");
            break;
        }
        state.PauseTiming();
        // The converted copy has the source folder's name plus " CONVERTED". Removing it with the
        // clock stopped lets the next iteration start without it, from the same source folder.
        std::system(("rm -rf '" + library + " CONVERTED'").c_str());
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kPatchFiles);
    std::system(("rm -rf '" + base + "'").c_str());
}
BENCHMARK(BM_ConvertFiveThousandPatchLibrary)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
