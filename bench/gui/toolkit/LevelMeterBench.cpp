// Level meters as the panes feed them: 100 meters set from the engine's levels on
// every idle at 30 Hz, for 10 seconds of idles.
//   steady level: no redraw after the first (counted with the frame's dirty views);
//   falling level: under 5 us per meter per idle, setLevel and the redraw together.
#include "BitmapCache.h"
#include "DrawContext.h"
#include "Frame.h"
#include "FrameDriver.h"
#include "LevelMeters.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kMeters = 100;
constexpr int kIdlesPerRun = 30 * 10;

// The bar picture of meter type 1, drawn into a bundle folder of this process unless
// another figure has already chosen the bundle.
bool provideBarPicture()
{
    if (BitmapCache::bundleLookedUp())
        return BitmapCache::getBitmap(meterBitmapId(1))->getWidth() > 0;
    char folder[] = "/tmp/meterbenchXXXXXX";
    if (!mkdtemp(folder))
        return false;
    kit::DrawContext bar(60, 8);
    bar.setFillColor(kit::Color(60, 200, 90));
    bar.drawRect(kit::Rect(0, 0, 60, 8), kit::DrawStyle::Filled);
    const std::string path = std::string(folder) + "/bmp06073.png";
    if (!bar.writePng(path))
        return false;
    setResourceBundleIdentifier(folder);
    const bool ok = BitmapCache::getBitmap(meterBitmapId(1))->getWidth() > 0;
    unlink(path.c_str());
    rmdir(folder);
    return ok;
}

struct MeterWall {
    MeterWall() : frame(kit::Rect(0, 0, 800, 200), nullptr, nullptr), driver(&frame)
    {
        for (int i = 0; i < kMeters; ++i) {
            auto* meter = new LevelMeter(10 + (i % 10) * 70, 10 + (i / 10) * 18, i, 1);
            frame.addView(meter);
            meters.push_back(meter);
        }
        driver.idle();
    }
    kit::Frame frame;
    kit::FrameDriver driver;
    std::vector<LevelMeter*> meters;
};

void BM_LevelMetersSteadyLevel(benchmark::State& state)
{
    if (!provideBarPicture()) {
        state.SkipWithError("no bar picture");
        return;
    }
    std::int64_t redrawsAfterFirst = 0;
    std::int64_t runs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        MeterWall wall;
        state.ResumeTiming();
        for (int idle = 0; idle < kIdlesPerRun; ++idle) {
            // A steady signal: the engine's meters wobble inside the dead band.
            const float level = 0.6f + ((idle % 3) - 1) * 0.0004f;
            for (LevelMeter* meter : wall.meters)
                meter->setLevel(level);
            if (idle > 0)
                redrawsAfterFirst += wall.driver.dirtyCount();
            wall.driver.idle();
        }
        ++runs;
    }
    state.counters["redraws_after_first"] = double(redrawsAfterFirst);
    // Seconds per meter and idle.
    state.counters["per_meter_idle"] = benchmark::Counter(double(runs) * kIdlesPerRun * kMeters,
                                                          benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_LevelMetersSteadyLevel)->Unit(benchmark::kMillisecond);

void BM_LevelMetersFallingLevel(benchmark::State& state)
{
    if (!provideBarPicture()) {
        state.SkipWithError("no bar picture");
        return;
    }
    std::int64_t redraws = 0;
    std::int64_t meterIdles = 0;
    for (auto _ : state) {
        state.PauseTiming();
        MeterWall wall;
        for (LevelMeter* meter : wall.meters)
            meter->setLevel(1.0f);
        wall.driver.idle();
        state.ResumeTiming();
        // The signal stops: every meter falls towards 0, redrawn at every idle.
        for (int idle = 0; idle < kIdlesPerRun; ++idle) {
            for (LevelMeter* meter : wall.meters)
                meter->setLevel(0.0f);
            redraws += wall.driver.dirtyCount();
            wall.driver.idle();
        }
        meterIdles += std::int64_t(kIdlesPerRun) * kMeters;
    }
    state.counters["redraws_per_meter_idle"] = meterIdles ? double(redraws) / double(meterIdles) : 0.0;
    // Seconds per meter and idle; the target is 5 us.
    state.counters["per_meter_idle"] =
        benchmark::Counter(double(meterIdles), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["target_per_meter_idle"] = 5e-6;
}
BENCHMARK(BM_LevelMetersFallingLevel)->Unit(benchmark::kMillisecond);

} // namespace
