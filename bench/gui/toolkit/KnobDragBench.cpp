// A knob dragged in an editor-sized frame of 300 bitmap knobs (20 x 15 knobs of
// 40 x 40): 1,000 injected mouse moves, each followed by the frame's idle repaint.
// Target: under 0.3 ms per move. The second figure drags a knob with a snap point,
// whose record repaints the frame inside every move as well.
#include "Bitmap.h"
#include "FilmKnob.h"
#include "Frame.h"
#include "FrameDriver.h"
#include "KnobsAndFaders.h"
#include "SnapAndCurves.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>

namespace {

constexpr int kColumns = 20;
constexpr int kRows = 15;
constexpr int kMoves = 1000;

// A film of 61 frames of 40 x 40, each frame its own shade with a pointer line.
kit::Bitmap* makeFilm()
{
    auto* film = new kit::Bitmap(40, 2440, 1);
    std::uint8_t* p = film->getPixelBuffer();
    for (int y = 0; y < 2440; ++y)
        for (int x = 0; x < 40; ++x) {
            const int frame = y / 40;
            std::uint8_t* px = p + (std::size_t(y) * 40 + x) * 4;
            const bool pointer = x == 20 && (y % 40) < 20;
            px[0] = 255;
            px[1] = std::uint8_t(pointer ? 255 : 40 + frame);
            px[2] = std::uint8_t(pointer ? 255 : 60);
            px[3] = std::uint8_t(pointer ? 255 : 200 - frame);
        }
    film->setBitsDirty();
    return film;
}

struct KnobFrame {
    KnobFrame() : frame(kit::Rect(0, 0, kColumns * 40, kRows * 40), nullptr, nullptr), driver(&frame)
    {
        kit::Bitmap* film = makeFilm();
        for (int r = 0; r < kRows; ++r)
            for (int c = 0; c < kColumns; ++c) {
                auto* knob = new BitmapKnob(c * 40, r * 40, &listener, r * kColumns + c, nullptr, film, nullptr, 0, 0);
                knob->setValue(0.5f);
                frame.addView(knob);
                if (r == 7 && c == 10)
                    dragged = knob;
            }
        film->forget();
        frame.drawAll();
        driver.idle();
    }
    GOControlListener listener;
    kit::Frame frame;
    kit::FrameDriver driver;
    BitmapKnob* dragged = nullptr;
};

void dragKnob(benchmark::State& state, bool snapped)
{
    kit::setKnobMode(kit::KnobMode::Linear);
    KnobFrame k;
    if (snapped)
        addSnapPoint(k.dragged, 0.5f);
    const double cx = 10 * 40 + 20;
    const double cy = 7 * 40 + 20;
    for (auto _ : state) {
        k.dragged->setValue(0.5f);
        k.driver.idle();
        k.driver.mouseDown(cx, cy);
        // Up and down by up to 100 units: every move changes the value.
        for (int i = 1; i <= kMoves; ++i) {
            const int phase = i % 200;
            const int offset = phase <= 100 ? phase : 200 - phase;
            k.driver.mouseMoved(cx, cy - offset);
            benchmark::DoNotOptimize(k.driver.idle());
        }
        k.driver.mouseUp(cx, cy);
    }
    // Seconds per move, and the target in the same unit.
    state.counters["per_move"] = benchmark::Counter(double(state.iterations()) * kMoves,
                                                    benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["target_per_move"] = 0.0003;
    state.counters["redraws"] = double(k.dragged->drawCount());
    kit::setKnobMode(kit::KnobMode::Circular);
}

void BM_KnobDrag300Controls(benchmark::State& state)
{
    dragKnob(state, false);
}
BENCHMARK(BM_KnobDrag300Controls)->Unit(benchmark::kMillisecond);

void BM_SnappedKnobDrag300Controls(benchmark::State& state)
{
    dragKnob(state, true);
}
BENCHMARK(BM_SnappedKnobDrag300Controls)->Unit(benchmark::kMillisecond);

} // namespace
