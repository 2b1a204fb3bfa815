// Getting and setting every one of the 24548 global parameters of a multi of
// eight stand-in parts, and setting one layer parameter of a part: the
// master's share of a part parameter's set. Target: well under 1 us per set,
// with no allocation (shown as "allocations").
#include "CountingAllocator.h"
#include "DadudOzuduv.h"

#include <benchmark/benchmark.h>

namespace {

// Measures what the master spends on a parameter by giving it parts that do almost nothing: a set
// that reaches a part is one array store and a read is one load. One multi with such parts is
// built on first use and shared by the benchmarks, so values left by one are still there for the
// next. Each benchmark fetches that multi before it reads the allocation count, then loops and
// reports the difference.
class BenchPart : public MasterPart {
public:
    BenchPart() : MasterPart(1, 2974) {}
    void applyParameterChange(int, float) override {}
    int render(AudioBlockList**, int, float, float, int, int) override { return 1; }
    void stopVoices(int) override {}
    void setLatch(int) override {}
    void setTriggerMode(int) override {}
    void setSustainEnable(int) override {}
    void setMidiChannel(int) override {}
    void setSpigotStreaming(int) override {}
    void setRoundRobinAlgorithm(int) override {}
    void setReferencePitch(float) override {}
    int loadTuningFile(const char*) override { return 0; }
    float setLayerParameter(int index, int, float value)
        override
    {
        // There is no range check, so the index must stay below 2974, the count given to the base
        // constructor.
        values[index] = value;
        return 0.0f;
    }
    void setCustomControl(int index, float value, IntArray&) override { values[index] = value; }
    void stopBackgroundJobs(int) override {}
    void auditionNote(int, int, int, int) override {}
    const int* noteTable(int) override { return notes; }
    float getParameterEx(int index, int) override { return values[index]; }
    float values[2974] = {};
    int notes[128] = {};
};

class BenchMulti : public DadudOzuduv {
public:
    BenchMulti() : DadudOzuduv(8) {}
    // Runs here because the virtual overrides of this class no longer apply once the base
    // destructor starts.
    ~BenchMulti() override { cleanup(); }
    MasterPart* createPartEngine(int, void*) override { return new BenchPart; }
    int render(AudioBlockList**, int, float, float, int, int) override { return 1; }
};

BenchMulti& multi()
{
    static BenchMulti* m = [] {
        auto* made = new BenchMulti;
        // A separate step after construction: a virtual call from the base constructor would not
        // reach createPartEngine above.
        made->constructPartEngines(nullptr);
        return made;
    }();
    return *m;
}

void BM_MultiGetAllParameters(benchmark::State& state)
{
    BenchMulti& m = multi();
    // Read after multi(), or the first benchmark to run would count the building of the parts.
    const long before = benchAllocations.load();
    for (auto _ : state) {
        float sum = 0.0f;
        for (int i = 0; i < m.parameterCount(); ++i)
            sum += m.getParameter(i);
        benchmark::DoNotOptimize(sum);
    }
    state.counters["allocations"] = double(benchAllocations.load() - before);
    // Rate and invert together give time divided by gets, in seconds: 20 ns a get is stored as
    // 2e-8.
    state.counters["per_get_ns"] =
        benchmark::Counter(double(m.parameterCount()) * double(state.iterations()),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_MultiGetAllParameters);

// Every part parameter through the master's setter (the part indexes that
// are neither layer parameters nor custom controls end in the master).
void BM_MultiSetAllPartParameters(benchmark::State& state)
{
    BenchMulti& m = multi();
    const long before = benchAllocations.load();
    float v = 0.0f;
    for (auto _ : state) {
        // Steps by 0.01 until past 0.5, then drops to 0.1, so no pass repeats the value of the
        // pass before.
        v = v > 0.5f ? 0.1f : v + 0.01f;
        // The eight parts hold 8 x 2974 = 23792 of the 24548 parameters, so the master's own first
        // 756 are left out.
        for (int i = DadudOzuduv::kFirstPartParameter; i < m.parameterCount(); ++i)
            m.setParameter(i, 0, 0, v);
    }
    state.counters["allocations"] = double(benchAllocations.load() - before);
    state.counters["per_set_ns"] =
        benchmark::Counter(double(m.parameterCount() - DadudOzuduv::kFirstPartParameter) *
                               double(state.iterations()),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.SetLabel("target well under 1 us per set, 0 allocations");
}
BENCHMARK(BM_MultiSetAllPartParameters);

void BM_MultiSetOneLayerParameter(benchmark::State& state)
{
    BenchMulti& m = multi();
    const long before = benchAllocations.load();
    float v = 0.0f;
    for (auto _ : state) {
        v = v > 0.5f ? 0.1f : v + 0.01f;
        m.setParameter(m.partParameterBase(5) + 300, 0, 0, v);
    }
    // A total for the whole run, not per set, so even one stray allocation shows.
    state.counters["allocations"] = double(benchAllocations.load() - before);
    state.SetLabel("target well under 1 us, 0 allocations");
}
BENCHMARK(BM_MultiSetOneLayerParameter);

} // namespace
