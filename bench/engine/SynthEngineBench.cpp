// Building and tearing down one part engine with the product's arguments
// (groove voices only, four modulation envelopes): target 20 ms for both
// together. The counters give the engine's memory: the object itself and the
// heap it holds once built (glibc's count of bytes in use, measured around
// one construction outside the timed loop).
#include "LibraryItemRef.h"
#include "SynthEngine.h"

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <memory>

namespace {

class BenchEngine : public SynthEngine {
public:
    explicit BenchEngine(int grooveVoicesOnly)
        : SynthEngine(nullptr, 1, 0, 0, 2974, grooveVoicesOnly, 2754, 0, 4, nullptr)
    {
    }
    void applyParameterChange(int, float) override {}
    int render(AudioBlockList**, int, float, float, int, int) override { return 1; }
    int resolveItemPath(const SimpleString&, LibraryItemRef*, SimpleString&) override { return 0; }
    int loadQueuedJob(SoundSourceLoadJob*, int) override { return 0; }
};

void constructAndDestroy(benchmark::State& state, int grooveVoicesOnly)
{
    // One engine first: the process-wide tables are made once.
    { BenchEngine warm(grooveVoicesOnly); }
    const size_t before = mallinfo2().uordblks;
    auto kept = std::make_unique<BenchEngine>(grooveVoicesOnly);
    const size_t after = mallinfo2().uordblks;
    kept.reset();
    for (auto _ : state) {
        BenchEngine engine(grooveVoicesOnly);
        benchmark::DoNotOptimize(&engine);
    }
    state.counters["object_KiB"] = double(sizeof(BenchEngine)) / 1024.0;
    state.counters["heap_KiB"] = double(after - before) / 1024.0;
    state.counters["target_ms"] = 20.0;
    state.SetLabel("target 20 ms for construction and teardown");
}

} // namespace

static void BM_PartEngineConstructAndDestroy(benchmark::State& state) { constructAndDestroy(state, 1); }
BENCHMARK(BM_PartEngineConstructAndDestroy)->Unit(benchmark::kMillisecond);

// With sample voices beside the groove players (the groove-voices-only flag off).
static void BM_PartEngineWithSampleVoices(benchmark::State& state) { constructAndDestroy(state, 0); }
BENCHMARK(BM_PartEngineWithSampleVoices)->Unit(benchmark::kMillisecond);
