// The editor's update queue under load: a simulated audio thread pushes 10,000
// parameter changes (64 automated parameters over and over) while the main thread runs
// the idle body that empties the queue. Target: a push under 100 ns on
// average, never waiting for the idle body, and no allocation on the pushing
// thread (counted by the benchmarks' allocation counter for that thread only).
#include "PluginEditorBase.h"

#include "CountingAllocator.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

class QuietPane : public EditorTopPane {
public:
    bool onKey(kit::KeyCode&, bool) override { return false; }
    void setControlValue(std::int32_t, float value, std::int32_t) override { sum += value; }
    void showValue(std::int32_t, const char*, bool, bool) override {}
    std::int32_t idleQuery() override { return 0; }
    void editorClosing() override {}
    void specialValue(std::int32_t, float) override {}
    double sum = 0.0;
};

class BenchEditor : public PluginEditorBase {
public:
    BenchEditor() : PluginEditorBase(nullptr, 1160, 670) { setTopPane(new QuietPane); }
    void refresh(int, int, int) override { ++refreshes; }
    int refreshes = 0;
};

} // namespace

static void BM_EditorQueuePushWhileIdleFlushes(benchmark::State& state)
{
    BenchEditor editor;
    double pushNs = 0.0;
    long pushes = 0;
    for (auto _ : state) {
        std::atomic<bool> done{false};
        std::thread idle([&] {
            while (!done.load(std::memory_order_acquire)) {
                editor.idleUpdate();
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
            editor.idleUpdate();
        });
        countingThisThread = true;
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < 10000; ++i)
            editor.queueUpdate(i % 64, nullptr, -1, static_cast<float>(i) * 1e-4f);
        pushNs += std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
        countingThisThread = false;
        pushes += 10000;
        done.store(true, std::memory_order_release);
        idle.join();
    }
    state.counters["push_ns"] = pushNs / static_cast<double>(pushes);
    state.counters["push_allocations"] = static_cast<double>(threadAllocations.load());
    state.counters["full_refreshes"] = editor.refreshes;
    state.SetLabel("target push_ns < 100, push_allocations 0");
}
BENCHMARK(BM_EditorQueuePushWhileIdleFlushes)->Unit(benchmark::kMillisecond)->Iterations(20);
