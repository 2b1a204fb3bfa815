// Toolkit figures, each with its target.
#include "BitmapCache.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

namespace {

// A warm cache of 500 ids: every request is a hit. Target: under 1 us per hit.
void BM_BitmapCacheWarmHit(benchmark::State& state)
{
    static bool ready = false;
    if (!ready) {
        char folder[] = "/tmp/bitmapbenchXXXXXX";
        if (mkdtemp(folder))
            setResourceBundleIdentifier(folder);
        for (int id = 0; id < 500; ++id)
            BitmapCache::getBitmap(2000 + id * 7);
        ready = true;
    }
    int i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(BitmapCache::getBitmap(2000 + (i % 500) * 7));
        ++i;
    }
    state.counters["target_ns"] = 1000;
}
BENCHMARK(BM_BitmapCacheWarmHit);

} // namespace
