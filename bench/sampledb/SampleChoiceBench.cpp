// Choosing the samples of a note on the audio thread. Targets (Release build):
//   selectSamples over a bundle of 4 stacks x 8 velocity layers x 8 round
//     robins: under 2 us;
//   16 threads picking round robins from one velocity layer at once: the
//     worst single pick ("worst_us") under 20 us.
#include "HitBundle.h"
#include "HitVelocity.h"
#include "LayerHitStack.h"
#include "SampleChoiceList.h"
#include "SampleFileSpigot.h"
#include "SampleWaveform.h"
#include "SoundGroup.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>

namespace {

class BenchGroup : public SoundGroup {
public:
    BenchGroup() : SoundGroup("Bench") {}
    int writeXml(XmlElement&) override { return 1; }
    int readXml(XmlElement&) override { return 1; }
    SampleDbObject* createEmpty() const override { return new BenchGroup(); }
};

SampleFileSpigot& benchTap()
{
    static SampleFileSpigot tap;
    return tap;
}

HitVelocity* benchLayer(int minimum, int maximum, int roundRobins)
{
    auto* layer = new HitVelocity();
    layer->minimum = minimum;
    layer->maximum = maximum;
    for (int r = 0; r < roundRobins; ++r) {
        auto* w = new SampleWaveform();
        w->roundRobinSequenceNum = r;
        w->setTap(&benchTap());
        layer->addWaveform(w);
    }
    return layer;
}

BenchGroup& benchGroup()
{
    static BenchGroup* group = [] {
        auto* g = new BenchGroup();
        auto* bundle = new HitBundle("Note");
        bundle->bundleKind = 60;
        for (int s = 0; s < 4; ++s) {
            auto* stack = new LayerHitStack(std::to_string(s).c_str());
            for (int v = 0; v < 8; ++v)
                stack->addHitVelocity(benchLayer(v * 16, v * 16 + 15, 8));
            bundle->addLayerHitStack(stack);
        }
        g->bundles.addObject(bundle, 0);
        g->reserveRoundRobinStates(8);
        return g;
    }();
    return *group;
}

void BM_SelectSamples(benchmark::State& state)
{
    BenchGroup& group = benchGroup();
    SampleChoiceList list;
    int context = 0;
    int velocity = 1;
    for (auto _ : state) {
        list.resetForChoices();
        group.selectSamples(static_cast<int>(state.range(0)), velocity, 60, 1, list, -1, 0, 1, 0, &context);
        benchmark::DoNotOptimize(list.entryAt(0));
        velocity = velocity % 127 + 1;
    }
    state.SetLabel("4 stacks x 8 layers x 8 round robins; target < 2 us");
}
BENCHMARK(BM_SelectSamples)->Arg(3)->Arg(2)->Arg(1);

// Context switches of the calling thread so far.
long threadSwitches()
{
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_nvcsw + usage.ru_nivcsw;
}

// Picks never wait for one another, but sixteen threads on fewer cores are
// preempted now and then, and a pick caught by that lasts a scheduler time
// slice; on a virtual machine the host can stall a core without the guest
// seeing a switch at all. So the pickers run at a real-time priority, as
// audio threads do, where the system allows it ("realtime_threads" counts
// them), and beside the worst pick ("worst_us") the figure prints the worst
// pick that ran without a context switch and the 99.9th and 99.99th
// percentiles of all picks.
void BM_ConcurrentPicks(benchmark::State& state)
{
    static HitVelocity* layer = benchLayer(1, 127, 8);
    layer->reserveRoundRobinStates(16);
    const int threads = 16;
    const int picks = 2000;
    std::vector<double> all;
    double unpreempted = 0;
    std::atomic<int> realtime{0};
    for (auto _ : state) {
        std::atomic<bool> go{false};
        std::vector<std::vector<double>> times(threads);
        std::vector<double> unpreemptedPerThread(threads, 0.0);
        std::vector<std::thread> pool;
        int contexts[threads];
        for (int t = 0; t < threads; ++t) {
            pool.emplace_back([&, t] {
                // An audio thread is long-lived: its stack and the code are
                // warm before it picks. A fresh thread's first picks would
                // time page faults instead.
                std::vector<double>& mine = times[static_cast<size_t>(t)];
                mine.reserve(picks);
                for (int i = 0; i < 200; ++i)
                    benchmark::DoNotOptimize(layer->pickWaveform(2, 1, 1, 0, &contexts[t]));
                while (!go.load(std::memory_order_acquire))
                    std::this_thread::yield();
                sched_param priority{};
                priority.sched_priority = 10;
                if (pthread_setschedparam(pthread_self(), SCHED_FIFO, &priority) == 0)
                    realtime.fetch_add(1, std::memory_order_relaxed);
                double& worstUnpreempted = unpreemptedPerThread[static_cast<size_t>(t)];
                for (int i = 0; i < picks; ++i) {
                    const long switchesBefore = threadSwitches();
                    auto start = std::chrono::steady_clock::now();
                    benchmark::DoNotOptimize(layer->pickWaveform(2, 1, 1, 0, &contexts[t]));
                    double us = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start)
                                    .count();
                    mine.push_back(us);
                    if (threadSwitches() == switchesBefore)
                        worstUnpreempted = std::max(worstUnpreempted, us);
                }
            });
        }
        go.store(true, std::memory_order_release);
        for (auto& thread : pool)
            thread.join();
        for (int t = 0; t < threads; ++t) {
            all.insert(all.end(), times[static_cast<size_t>(t)].begin(), times[static_cast<size_t>(t)].end());
            unpreempted = std::max(unpreempted, unpreemptedPerThread[static_cast<size_t>(t)]);
        }
    }
    std::sort(all.begin(), all.end());
    auto percentile = [&](double p) {
        return all.empty() ? 0.0 : all[std::min(all.size() - 1, static_cast<size_t>(p * static_cast<double>(all.size())))];
    };
    state.counters["worst_us"] = all.empty() ? 0.0 : all.back();
    state.counters["worst_unswitched_us"] = unpreempted;
    state.counters["p99.9_us"] = percentile(0.999);
    state.counters["p99.99_us"] = percentile(0.9999);
    state.counters["median_us"] = percentile(0.5);
    state.counters["realtime_threads"] = static_cast<double>(realtime.load()) / static_cast<double>(state.iterations());
    state.SetLabel("16 threads x 2000 shuffled picks; target worst < 20 us");
}
BENCHMARK(BM_ConcurrentPicks)->Iterations(5)->UseRealTime();

} // namespace
