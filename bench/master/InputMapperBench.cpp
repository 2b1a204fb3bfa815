// The input mapper's event filter for one note-on across the eight parts, in
// Stack mode and in Live mode with the stack zones applied. Target: 0.1 us
// per part (0.8 us per note-on), with no allocation while filtering (counted
// by the replaced operator new of this binary and shown as "allocations").
#include "AllocationCount.h"
#include "InputMapper.h"
#include "RhEngine.h"
#include "ValueConversions.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>

std::atomic<long> benchAllocations{0};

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

#if defined(BRASTEL_ASAN)
// The sanitizer owns operator new here; its allocation hook counts instead.
#include <sanitizer/allocator_interface.h>
namespace {
void countMalloc(const volatile void*, size_t) { allocations.fetch_add(1, std::memory_order_relaxed); }
void ignoreFree(const volatile void*) {}
const int hooksInstalled = __sanitizer_install_malloc_and_free_hooks(countMalloc, ignoreFree);
} // namespace
#else
void* operator new(std::size_t size)
{
    allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
#endif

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
