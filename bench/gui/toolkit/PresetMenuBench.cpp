// A lazy preset menu over 10,000 presets in 100 folders (10 groups of 10 folders of 100
// files), opened 100 times. The menu answers its openings headless (the popup is
// cancelled). The tree is dated an hour back, as a preset library is when the editor
// opens: each opening finds the listing unchanged. Target: under 15 ms per opening.
// The second figure is a full listing of the same tree at every call (the cost of an
// opening after the tree changed).
#include "PresetMenus.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <fcntl.h>

namespace {

class NoOwner : public PresetMenuOwner {
public:
    bool savePreset(const SimpleString&, std::int32_t) override { return true; }
    void loadPreset(const SimpleString&, std::int32_t) override {}
};

std::string makeTree()
{
    char folder[] = "/tmp/presetbenchXXXXXX";
    if (!mkdtemp(folder))
        return std::string();
    const std::string root = std::string(folder) + "/Envelopes";
    char name[64];
    for (int g = 0; g < 10; ++g)
        for (int f = 0; f < 10; ++f) {
            std::snprintf(name, sizeof name, "/Group %d/Folder %d", g, f);
            const std::string dir = root + name;
            std::filesystem::create_directories(dir);
            for (int p = 0; p < 100; ++p) {
                std::snprintf(name, sizeof name, "/Preset %03d.env", p);
                if (FILE* file = std::fopen((dir + name).c_str(), "w"))
                    std::fclose(file);
            }
        }
    // An hour back, folders and files alike.
    struct timespec past[2];
    clock_gettime(CLOCK_REALTIME, &past[0]);
    past[0].tv_sec -= 3600;
    past[1] = past[0];
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root))
        utimensat(AT_FDCWD, entry.path().c_str(), past, 0);
    utimensat(AT_FDCWD, root.c_str(), past, 0);
    return root;
}

// The tree and a lazy menu with all three commands over it; the tree goes with it.
struct Library {
    Library() : root(makeTree()) {}
    ~Library() { std::filesystem::remove_all(std::filesystem::path(root).parent_path()); }
    // False (the benchmark skipped) when the tree could not be made or listed whole.
    bool usable(benchmark::State& state)
    {
        if (root.empty() || menu.getEntryPaths().count() != 10004)
            state.SkipWithError("the tree was not made or not listed whole");
        return !root.empty();
    }
    const std::string root;
    NoOwner owner;
    PresetMenu menu{0, 0, &owner, nullptr, SimpleString(root.c_str()), SimpleString("env"), true, true, true,
                    "Envelope", true, 1, 160, true, nullptr, false};
};

void BM_OpenLazyPresetMenu10000(benchmark::State& state)
{
    Library library;
    kit::Point where(5, 5);
    for (auto _ : state) {
        library.menu.onMouseDown(where, kit::kLButton);
        benchmark::DoNotOptimize(library.menu.getEntryPaths().count());
    }
    library.usable(state);
    state.counters["target_ms"] = 15;
}
BENCHMARK(BM_OpenLazyPresetMenu10000)->Iterations(100)->Unit(benchmark::kMillisecond);

void BM_ListPresetTree10000(benchmark::State& state)
{
    Library library;
    for (auto _ : state) {
        library.menu.rebuild(true);
        benchmark::DoNotOptimize(library.menu.getEntryPaths().count());
    }
    library.usable(state);
}
BENCHMARK(BM_ListPresetTree10000)->Iterations(100)->Unit(benchmark::kMillisecond);

} // namespace
