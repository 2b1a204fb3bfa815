// Thread pool. Targets (Release build):
//   median time from adding a job to an idle sub-pool until the job starts: under 50 us;
//   100,000 empty jobs added to and run by 12 workers: under 1 s in total.
#include "ThreadPool.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace {

struct LatencyProbe {
    std::atomic<long long> startedNs{0};
    static void run(void* self)
    {
        auto now = std::chrono::steady_clock::now().time_since_epoch();
        static_cast<LatencyProbe*>(self)->startedNs.store(
            std::chrono::duration_cast<std::chrono::nanoseconds>(now).count(), std::memory_order_release);
    }
};

void emptyJob(void*) {}

void BM_AddToStartLatencyMedian_target_under_50us(benchmark::State& state)
{
    ThreadSubPool pool(1, 2);
    std::vector<double> samples;
    for (auto _ : state) {
        LatencyProbe probe;
        auto before = std::chrono::steady_clock::now();
        pool.addJob(&probe, &LatencyProbe::run, 2, false, true);
        while (probe.startedNs.load(std::memory_order_acquire) == 0)
            std::this_thread::yield();
        long long beforeNs =
            std::chrono::duration_cast<std::chrono::nanoseconds>(before.time_since_epoch()).count();
        samples.push_back((probe.startedNs.load() - beforeNs) / 1000.0);
        while (pool.runningJobCount() != 0)
            std::this_thread::yield();
        // Let the worker go back to waiting on its condition before the next add.
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    std::sort(samples.begin(), samples.end());
    state.counters["median_us"] = samples.empty() ? 0.0 : samples[samples.size() / 2];
    state.counters["target_us"] = 50;
}
BENCHMARK(BM_AddToStartLatencyMedian_target_under_50us)->Iterations(2000)->Unit(benchmark::kMicrosecond);

void BM_100kEmptyJobsThrough12Workers_target_under_1s(benchmark::State& state)
{
    ThreadSubPool pool(12, 1);
    for (auto _ : state) {
        for (int i = 0; i < 100000; ++i)
            pool.addJob(nullptr, &emptyJob, 1, false, true);
        while (pool.pendingJobCount() != 0 || pool.runningJobCount() != 0)
            std::this_thread::yield();
    }
}
BENCHMARK(BM_100kEmptyJobsThrough12Workers_target_under_1s)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
