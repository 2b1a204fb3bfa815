// The editor's update queue under load: a simulated audio thread pushes 10,000
// parameter changes (64 automated parameters over and over) while the main thread runs
// the idle body that empties the queue. Target: a push under 100 ns on
// average, never waiting for the idle body, and no allocation on the pushing
// thread (counted by this binary's allocation hook for that thread only).
#include "PluginEditorBase.h"

#include "ThreadAllocations.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <new>
#include <thread>

thread_local bool countingThisThread = false;
std::atomic<long> pushAllocations{0};

namespace {

void noteAllocation()
{
    if (countingThisThread)
        pushAllocations.fetch_add(1, std::memory_order_relaxed);
}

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

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define BRASTEL_BENCH_SANITIZED 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define BRASTEL_BENCH_SANITIZED 1
#endif

#ifdef BRASTEL_BENCH_SANITIZED
#include <sanitizer/allocator_interface.h>
namespace {
void countMalloc(const volatile void*, size_t) { noteAllocation(); }
void ignoreFree(const volatile void*) {}
const int hooksInstalled = __sanitizer_install_malloc_and_free_hooks(countMalloc, ignoreFree);
} // namespace
#else
void* operator new(std::size_t size)
{
    noteAllocation();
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
    state.counters["push_allocations"] = static_cast<double>(pushAllocations.load());
    state.counters["full_refreshes"] = editor.refreshes;
    state.SetLabel("target push_ns < 100, push_allocations 0");
}
BENCHMARK(BM_EditorQueuePushWhileIdleFlushes)->Unit(benchmark::kMillisecond)->Iterations(20);
