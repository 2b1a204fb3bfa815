// Saving the product's default multi to a file: saveMulti writes the text
// beside the file and renames it over the old one, against the same text
// written straight into the file (what a save cost before the old file was
// kept whole). Both include producing the multi text. Target: the replacing
// save under 1.5 x the in-place write.
#include "VexoDadudOzuduv.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

struct SavedMulti {
    SavedMulti()
    {
        char made[] = "/tmp/multisaveXXXXXX";
        folder = mkdtemp(made) ? made : "/tmp";
        setenv("XDG_DATA_HOME", folder.c_str(), 1);
        master.constructPartEngines(nullptr);
        master.ensureInitialState(1);
        path = folder + "/Default Multi.mlt_brs";
    }
    std::string folder;
    std::string path;
    VexoDadudOzuduv master;
};

SavedMulti& saved()
{
    static SavedMulti* s = new SavedMulti;
    return *s;
}

void BM_MultiSaveReplacingTheFile(benchmark::State& state)
{
    SavedMulti& s = saved();
    int failures = 0;
    for (auto _ : state)
        failures += s.master.saveMulti(s.path.c_str(), nullptr, 0) ? 0 : 1;
    if (failures)
        state.SkipWithError("a save failed");
    void* data = nullptr;
    state.counters["multi_bytes"] = s.master.getChunk(&data, 0) - 1;
    state.counters["target_x_in_place"] = 1.5;
}
BENCHMARK(BM_MultiSaveReplacingTheFile)->Unit(benchmark::kMicrosecond);

void BM_MultiSaveInPlace(benchmark::State& state)
{
    SavedMulti& s = saved();
    int failures = 0;
    for (auto _ : state) {
        void* data = nullptr;
        const size_t length = size_t(s.master.getChunk(&data, 0) - 1);
        FILE* out = std::fopen(s.path.c_str(), "wb");
        bool written = out != nullptr && std::fwrite(data, 1, length, out) == length;
        written = out != nullptr && std::fclose(out) == 0 && written;
        failures += written ? 0 : 1;
    }
    if (failures)
        state.SkipWithError("a write failed");
}
BENCHMARK(BM_MultiSaveInPlace)->Unit(benchmark::kMicrosecond);

} // namespace
