// The input mapper's event filter for one note-on across the eight parts, in
// Stack mode and in Live mode with the stack zones applied. Target: 0.1 us
// per part (0.8 us per note-on), with no allocation while filtering (counted
// by the benchmarks' allocation counter and shown as "allocations").
#include "CountingAllocator.h"
#include "InputMapper.h"
#include "RhEngine.h"
#include "ValueConversions.h"

#include <benchmark/benchmark.h>

#include <atomic>

namespace {

std::atomic<long>& allocations = benchAllocations;

class BenchMaster : public RhEngine {
public:
    BenchMaster() : RhEngine(1, 86) {}
    void applyParameterChange(int, float) override {}
    int render(AudioBlockList**, int, float, float, int, int) override { return 1; }
};

void setUpZones(InputMapper& mapper)
{
    for (int part = 0; part < 8; ++part)
        mapper.setZone(part, {part % 2, part * 14, part * 14 + 30, 6, 6});
}

void filterAcrossParts(benchmark::State& state, int mode, bool stackInLive)
{
    BenchMaster master;
    InputMapper mapper(&master, 1);
    mapper.resetToDefaults();
    setUpZones(mapper);
    master.setParameter(1 + InputMapper::kMapMode, 0, 0, indexToParameterValue(mode));
    if (stackInLive)
        master.setParameter(mapper.behaviour(0)->baseIndex + InputMapperBehavior::kStackInLive, 0, 0, 1.0f);
    int note = 0;
    float sum = 0.0f;
    const long before = allocations.load();
    for (auto _ : state) {
        note = (note + 7) & 127;
        for (int part = 0; part < 8; ++part) {
            const InputMapperVerdict v = mapper.filterEvent(0x90, note, 100, part, 0);
            sum += v.pass ? v.gain : 0.0f;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.counters["allocations"] = double(allocations.load() - before);
    state.counters["per_part_ns"] = benchmark::Counter(double(state.iterations()) * 8.0,
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.SetLabel("target 100 ns per part, 0 allocations");
}

} // namespace

static void BM_FilterNoteOnEightPartsStack(benchmark::State& state)
{
    filterAcrossParts(state, InputMapper::kModeStack, false);
}
BENCHMARK(BM_FilterNoteOnEightPartsStack);

static void BM_FilterNoteOnEightPartsLiveWithStack(benchmark::State& state)
{
    filterAcrossParts(state, InputMapper::kModeLive, true);
}
BENCHMARK(BM_FilterNoteOnEightPartsLiveWithStack);
