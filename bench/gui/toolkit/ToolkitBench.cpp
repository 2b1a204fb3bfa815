// Toolkit figures, each with its target.
#include "BitmapCache.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <unistd.h>
#include <string>

namespace {

// A warm cache of 500 ids: every request is a hit. Target: under 1 us per hit.
void BM_BitmapCacheWarmHit(benchmark::State& state)
{
    static bool ready = false;
    if (!ready) {
        // An empty bundle folder: every id is cached (as an empty bitmap) at its first
        // request; the folder is not needed after that.
        char folder[] = "/tmp/bitmapbenchXXXXXX";
        const bool made = mkdtemp(folder) != nullptr;
        if (made)
            setResourceBundleIdentifier(folder);
        for (int id = 0; id < 500; ++id)
            BitmapCache::getBitmap(2000 + id * 7);
        if (made)
            rmdir(folder);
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
