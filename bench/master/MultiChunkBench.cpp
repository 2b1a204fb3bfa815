// The host state of a full multi without samples: getChunk writes the multi
// text of eight parts of 2974 parameters each (24548 values in all), setChunk
// reads such a text into the multi. Hosts call both on every save and load of
// a song. Target: 100 ms each.
#include "DadudOzuduv.h"
#include "../../tests/master/MultiTextParts.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <random>
#include <string>

namespace {

MultiOfElementParts& multi()
{
    static MultiOfElementParts* m = [] {
        char folder[] = "/tmp/multichunkXXXXXX";
        auto* made = new MultiOfElementParts(mkdtemp(folder) ? folder : "/tmp");
        made->constructPartEngines(nullptr);
        made->ensureInitialState(1);
        std::mt19937 random(5);
        std::uniform_real_distribution<float> unit(0.0f, 1.0f);
        for (int p = 0; p < 8; ++p)
            for (int q = 0; q < MasterEngineBase::kPartParameterCount; ++q)
                made->part(p)->RhEngine::setParameter(q, 0, 0, unit(random));
        return made;
    }();
    return *m;
}

void BM_GetChunkOfFullMulti(benchmark::State& state)
{
    MultiOfElementParts& m = multi();
    int length = 0;
    for (auto _ : state) {
        void* data = nullptr;
        length = m.getChunk(&data, 0);
        benchmark::DoNotOptimize(data);
    }
    state.counters["chunk_bytes"] = length;
    state.counters["target_ms"] = 100;
}
BENCHMARK(BM_GetChunkOfFullMulti)->Unit(benchmark::kMillisecond);

void BM_SetChunkOfFullMulti(benchmark::State& state)
{
    MultiOfElementParts& m = multi();
    void* data = nullptr;
    const int length = m.getChunk(&data, 0);
    const std::string chunk(static_cast<const char*>(data), size_t(length));
    int loaded = 0;
    for (auto _ : state)
        loaded += m.setChunk(chunk.data(), length, 0);
    if (loaded != int(state.iterations()))
        state.SkipWithError("a chunk was refused");
    state.counters["chunk_bytes"] = length;
    state.counters["target_ms"] = 100;
}
BENCHMARK(BM_SetChunkOfFullMulti)->Unit(benchmark::kMillisecond);

}  // namespace
