// The editor's "empty part" command on the product's master: part 3 read
// again from the initial multi's "Empty" part, the initial multi being a
// multi of eight product parts written by the master itself (target 50 ms,
// editor thread); and one in-progress report of a sound-source load to the
// multi, which offers the partly loaded source to its eight parts and posts
// the percentage (target 20 us, loader thread).
#include "InstrumentMultisample.h"
#include "VexoDadudOzuduv.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// The product's folders live under the application-support folder, which
// the benchmark points at a temporary folder before anything asks for it.
VexoDadudOzuduv& master()
{
    static VexoDadudOzuduv* m = [] {
        char folder[] = "/tmp/templatesbenchXXXXXX";
        const std::string root = mkdtemp(folder) ? folder : "/tmp";
        setenv("HOME", (root + "/home").c_str(), 1);
        setenv("XDG_DATA_HOME", (root + "/data").c_str(), 1);
        auto* made = new VexoDadudOzuduv;
        made->constructPartEngines(nullptr);
        made->ensureInitialState(1);
        SimpleString path;
        made->getInitialMultiPath(path);
        if (!made->saveMulti(path.text(), nullptr, 0))
            std::fprintf(stderr, "the initial multi was not written\n");
        return made;
    }();
    return *m;
}

void BM_SetPartToEmpty(benchmark::State& state)
{
    VexoDadudOzuduv& m = master();
    int loaded = 0;
    for (auto _ : state)
        loaded += m.setPartToEmpty(3, 1) ? 1 : 0;
    if (loaded != int(state.iterations()))
        state.SkipWithError("the empty part was not found");
    state.counters["target_ms"] = 50;
}
BENCHMARK(BM_SetPartToEmpty)->Unit(benchmark::kMillisecond);

void BM_InProgressReport(benchmark::State& state)
{
    VexoDadudOzuduv& m = master();
    InstrumentMultisample item("Bench Piano");
    float fraction = 0.0f;
    for (auto _ : state) {
        fraction = fraction < 0.9f ? fraction + 0.01f : 0.0f;
        benchmark::DoNotOptimize(m.reportSoundSourceProgress(&item, nullptr, fraction));
    }
    state.counters["target_us"] = 20;
}
BENCHMARK(BM_InProgressReport)->Unit(benchmark::kMicrosecond);

}  // namespace
