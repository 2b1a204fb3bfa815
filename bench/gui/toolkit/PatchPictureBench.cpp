// A 1200 x 800 JPEG decoded into a 300 x 200 patch picture view on a pool worker:
// the time from the draw that queues the decode until the pixels are in.
// Target: under 30 ms. While the decode runs the drawing thread keeps drawing the
// view; "max_draw_us" is the longest of those draws (it never waits on the view's
// mutex, so it stays far below the decode). The second figure is the same decode on
// the calling thread, without the pool.
#include "DrawContext.h"
#include "PatchImageView.h"
#include "ThreadPool.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

// Two pictures of the size, made by ImageMagick in a folder of their own.
const std::string& pictureFolder()
{
    static std::string folder = [] {
        const char* tmp = std::getenv("TMPDIR");
        std::string base = std::string(tmp && *tmp ? tmp : "/tmp") + "/patch-picture-bench-XXXXXX";
        char* made = mkdtemp(&base[0]);
        std::string f = made ? made : "/tmp";
        const std::string a = "/usr/bin/convert -size 1200x800 plasma:red-blue -seed 7 -type TrueColor -quality 90 '" +
                              f + "/A.jpg'";
        const std::string b = "/usr/bin/convert -size 1200x800 plasma:green-yellow -seed 8 -type TrueColor -quality 90 '" +
                              f + "/B.jpg'";
        if (std::system(a.c_str()) != 0 || std::system(b.c_str()) != 0)
            f.clear();
        return f;
    }();
    return folder;
}

void BM_PatchPictureWorkerDecode(benchmark::State& state)
{
    const std::string& folder = pictureFolder();
    if (folder.empty()) {
        state.SkipWithError("ImageMagick made no pictures");
        return;
    }
    ThreadPool::configureSubPool(0, 2, "General Purpose", 2);
    ThreadPool::initialize();
    PatchImageView view(kit::Rect(0, 0, 300, 200), nullptr, false, false, false, nullptr, nullptr, nullptr, nullptr,
                        nullptr, false);
    kit::DrawContext context(300, 200, 1.0);
    double maxDraw = 0;
    int n = 0;
    for (auto _ : state) {
        view.loadImage((folder + (n++ % 2 ? "/B.jpg" : "/A.jpg")).c_str(), false);
        const Clock::time_point start = Clock::now();
        view.draw(&context);
        while (!view.isDecoded()) {
            const Clock::time_point before = Clock::now();
            view.draw(&context);
            maxDraw = std::max(maxDraw, std::chrono::duration<double, std::micro>(Clock::now() - before).count());
            std::this_thread::yield();
        }
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
        // The worker's pause after the pixels are in: drawn through as well.
        while (view.pendingJobs() != 0) {
            const Clock::time_point before = Clock::now();
            view.draw(&context);
            maxDraw = std::max(maxDraw, std::chrono::duration<double, std::micro>(Clock::now() - before).count());
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    }
    state.counters["max_draw_us"] = maxDraw;
    state.counters["target_ms"] = 30;
}
BENCHMARK(BM_PatchPictureWorkerDecode)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_PatchPictureDecodeOnTheCallingThread(benchmark::State& state)
{
    const std::string& folder = pictureFolder();
    if (folder.empty()) {
        state.SkipWithError("ImageMagick made no pictures");
        return;
    }
    PatchImageView view(kit::Rect(0, 0, 300, 200), nullptr, true, true, false, nullptr, nullptr, nullptr, nullptr,
                        nullptr, false);
    int n = 0;
    for (auto _ : state)
        view.loadImage((folder + (n++ % 2 ? "/B.jpg" : "/A.jpg")).c_str(), false);
    state.counters["target_ms"] = 30;
}
BENCHMARK(BM_PatchPictureDecodeOnTheCallingThread)->Unit(benchmark::kMillisecond);

} // namespace
