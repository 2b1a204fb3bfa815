// Text list figures: a full draw of a 10,000-line list, and the editor thread drawing
// while a worker appends 10,000 lines under the list's lock.
#include "DrawContext.h"
#include "TextList.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <time.h>

namespace {

constexpr int kLines = 10000;

kit::FontDesc* benchFont()
{
    static kit::FontDesc* font = new kit::FontDesc("ArialMT", 12);
    return font;
}

// A 300 x 280 list of 14-pixel rows: twenty visible.
TextList* makeList()
{
    return new TextList(0, 0, nullptr, 1, nullptr, 300, 280, 0, 0, 0, false, 0, benchFont(), 14, false, 4);
}

// The calling thread's CPU time in milliseconds: what a draw costs apart from the
// time the scheduler gives to other processes of a loaded machine.
double threadCpuMs()
{
    timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

std::string nameOf(int i)
{
    return "Patch " + std::to_string(i) + " \xC9tude \xE0 la fa\xE7on de Bj\xF6rk";
}

// Target: under 2 ms per full draw; only the twenty visible rows are drawn.
void BM_TextListFullDraw(benchmark::State& state)
{
    TextList* list = makeList();
    for (int i = 0; i < kLines; ++i)
        list->addLine(nameOf(i).c_str());
    list->select(4321, true);
    list->scrollToSelection(3);
    kit::DrawContext context(300, 300);
    for (auto _ : state) {
        context.clear();
        list->draw(&context);
    }
    state.counters["rows_drawn"] = list->linesDrawnLastTime();
    state.counters["target_ms"] = 2;
    list->forget();
}
BENCHMARK(BM_TextListFullDraw)->Unit(benchmark::kMillisecond);

// A worker appends 10,000 lines while the editor thread draws 1,000 times. Target:
// it finishes (no deadlock) and no draw takes longer than 5 ms.
void BM_TextListDrawWhileAWorkerAdds(benchmark::State& state)
{
    double longestMs = 0;
    double rowsDrawn = 0;
    double longestCpuMs = 0;
    int overFive = 0;
    for (auto _ : state) {
        TextList* list = makeList();
        kit::DrawContext context(300, 300);
        // The worker adds ten lines as each draw starts, so that every draw meets lines
        // being added under the lock; the next draw waits for those ten.
        std::atomic<int> drawsStarted{0};
        std::atomic<int> batchesAdded{0};
        std::thread worker([&] {
            for (int batch = 0; batch < kLines / 10; ++batch) {
                while (drawsStarted.load() < batch + 1)
                    std::this_thread::yield();
                for (int i = batch * 10; i < batch * 10 + 10; ++i)
                    list->addLine(nameOf(i).c_str());
                batchesAdded.store(batch + 1);
            }
        });
        for (int d = 0; d < 1000; ++d) {
            while (batchesAdded.load() < d)
                std::this_thread::yield();
            // Scrolled to the end, so the rows drawn are the ones being added.
            list->setTopLine(std::max(0, list->lineCount() - list->getVisibleRows()));
            drawsStarted.store(d + 1);
            const auto start = std::chrono::steady_clock::now();
            const double cpuStart = threadCpuMs();
            list->draw(&context);
            const double cpuMs = threadCpuMs() - cpuStart;
            const double ms =
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
            longestMs = std::max(longestMs, ms);
            longestCpuMs = std::max(longestCpuMs, cpuMs);
            overFive += ms > 5.0;
            rowsDrawn += list->linesDrawnLastTime();
        }
        worker.join();
        benchmark::DoNotOptimize(list->lineCount());
        list->forget();
    }
    state.counters["longest_draw_ms"] = longestMs;
    state.counters["longest_draw_cpu_ms"] = longestCpuMs;
    state.counters["draws_over_5ms"] = overFive;
    state.counters["rows_per_draw"] = rowsDrawn / (1000.0 * double(state.iterations()));
    state.counters["target_longest_ms"] = 5;
}
BENCHMARK(BM_TextListDrawWhileAWorkerAdds)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
