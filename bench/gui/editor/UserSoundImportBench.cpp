// Importing 100 one-second WAVs into the "User" sound library, as the part editor's
// import job does: target under 20 ms a file, packing aside (the figure without
// packing is the one the target applies to; the packed import is shown beside it).
// The product's data folder is wherever XDG_DATA_HOME points (run it with a
// temporary one); the WAVs are written by the benchmark into the temporary folder.
#include "SampleDatabase.h"
#include "SimpleString.h"
#include "UserSoundImport.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace usersoundimportbench {

using Clock = std::chrono::steady_clock;
constexpr int kFiles = 100;
constexpr int kRate = 44100;

void put32(std::FILE* f, std::uint32_t v)
{
    const unsigned char b[4] = {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8),
                                static_cast<unsigned char>(v >> 16), static_cast<unsigned char>(v >> 24)};
    std::fwrite(b, 1, 4, f);
}
void put16(std::FILE* f, std::uint16_t v)
{
    const unsigned char b[2] = {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8)};
    std::fwrite(b, 1, 2, f);
}

// One second of a mono 16-bit sine.
bool writeSecond(const std::string& path, double hz)
{
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    const std::uint32_t bytes = kRate * 2;
    std::fwrite("RIFF", 1, 4, f);
    put32(f, 36 + bytes);
    std::fwrite("WAVEfmt ", 1, 8, f);
    put32(f, 16);
    put16(f, 1);
    put16(f, 1);
    put32(f, kRate);
    put32(f, kRate * 2);
    put16(f, 2);
    put16(f, 16);
    std::fwrite("data", 1, 4, f);
    put32(f, bytes);
    for (int i = 0; i < kRate; ++i)
        put16(f, static_cast<std::uint16_t>(static_cast<std::int16_t>(12000.0 * std::sin(6.283185307 * hz * i / kRate))));
    return std::fclose(f) == 0;
}

std::string temporaryFolder()
{
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/usersoundimport-XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    return mkdtemp(buffer.data()) ? std::string(buffer.data()) : std::string();
}

void importHundred(benchmark::State& state, int pack)
{
    const std::string folder = temporaryFolder();
    if (folder.empty()) {
        state.SkipWithError("no temporary folder");
        return;
    }
    SampleDatabase database(0);
    int round = 0;
    double worst = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<std::string> paths;
        for (int i = 0; i < kFiles; ++i) {
            char name[64];
            std::snprintf(name, sizeof name, "/P%dR%dN%03d_C4.wav", pack, round, i);
            paths.push_back(folder + name);
            if (!writeSecond(paths.back(), 200.0 + i)) {
                state.SkipWithError("cannot write the WAVs");
                return;
            }
        }
        ++round;
        state.ResumeTiming();
        const Clock::time_point start = Clock::now();
        UserSoundImport import(&database, pack);
        SimpleString report;
        import.run(paths, report);
        const double perFile = std::chrono::duration<double, std::milli>(Clock::now() - start).count() / kFiles;
        if (perFile > worst)
            worst = perFile;
        if (int(import.names().size()) != kFiles) {
            state.SkipWithError(report.text());
            return;
        }
    }
    state.counters["worst_ms_per_file"] = worst;
    state.counters["target_ms_per_file"] = 20.0;
    state.SetItemsProcessed(state.iterations() * kFiles);
    std::system(("rm -rf '" + folder + "'").c_str());
}

void BM_ImportHundredWavsWithoutPacking(benchmark::State& state) { importHundred(state, 0); }
void BM_ImportHundredWavsPacked(benchmark::State& state) { importHundred(state, 1); }

BENCHMARK(BM_ImportHundredWavsWithoutPacking)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImportHundredWavsPacked)->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace usersoundimportbench
