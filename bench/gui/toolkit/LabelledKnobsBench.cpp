// A page of 200 labelled knobs (20 x 10, each 60 x 70 with its caption): built and
// drawn once (target under 50 ms), then one knob's value changed 1,000 times, each
// change followed by the frame's idle repaint (target under 0.2 ms per change).
#include "Bitmap.h"
#include "Frame.h"
#include "FrameDriver.h"
#include "KnobsAndFaders.h"
#include "LabelledComposites.h"

#include <benchmark/benchmark.h>

#include <cstdint>

namespace labelledknobsbench {

// Times a grid of captioned knobs that share one generated film. Both benchmarks get their page
// from the same builder: one makes a new frame in every iteration, the other keeps a single frame
// and alternates a value change with an idle pass. The grid constants set the frame's size as well
// as the knobs' places, so they change together.
constexpr int kColumns = 20;
constexpr int kRows = 10;
constexpr int kChanges = 1000;

// A film of 61 frames of 40 x 40, each frame its own shade.
kit::Bitmap* makeFilm()
{
    auto* film = new kit::Bitmap(40, 2440, 1);
    std::uint8_t* p = film->getPixelBuffer();
    for (int y = 0; y < 2440; ++y)
        for (int x = 0; x < 40; ++x) {
            std::uint8_t* px = p + (std::size_t(y) * 40 + x) * 4;
            px[0] = 255;
            // Integer division picks the film frame: row 85 is in frame 2 and gets 42 here and 198
            // in the last byte. Frame 60 gives 100 and 140, so both stay within a byte.
            px[1] = std::uint8_t(40 + y / 40);
            px[2] = 60;
            px[3] = std::uint8_t(200 - y / 40);
        }
    film->setBitsDirty();
    return film;
}

// Fills the frame row by row, tagging knobs r * 20 + c, and returns the one at row 5, column 10
// (tag 110).
LabelledKnob* buildPage(kit::Frame& frame, GOControlListener& listener, kit::Bitmap* film)
{
    LabelledKnob* changed = nullptr;
    KnobArguments arguments;
    arguments.film = film;
    for (int r = 0; r < kRows; ++r)
        for (int c = 0; c < kColumns; ++c) {
            auto* knob = new LabelledKnob(c * 60 + 10, r * 70, &listener, r * kColumns + c, arguments, 56, 14,
                                          "Cutoff", 2);
            knob->setValue(0.5f);
            frame.addView(knob);
            if (r == 5 && c == 10)
                changed = knob;
        }
    return changed;
}

void BM_LabelledKnobPageBuildAndDraw(benchmark::State& state)
{
    kit::Bitmap* film = makeFilm();
    GOControlListener listener;
    for (auto _ : state) {
        // Declared inside the loop, so the frame's destruction is timed too.
        kit::Frame frame(kit::Rect(0, 0, kColumns * 60 + 20, kRows * 70), nullptr, nullptr);
        benchmark::DoNotOptimize(buildPage(frame, listener, film));
        frame.drawAll();
    }
    state.counters["target_ms"] = 50;
    film->forget();
}
BENCHMARK(BM_LabelledKnobPageBuildAndDraw)->Unit(benchmark::kMillisecond);

void BM_LabelledKnobValueChanges(benchmark::State& state)
{
    kit::Bitmap* film = makeFilm();
    GOControlListener listener;
    kit::Frame frame(kit::Rect(0, 0, kColumns * 60 + 20, kRows * 70), nullptr, nullptr);
    kit::FrameDriver driver(&frame);
    LabelledKnob* knob = buildPage(frame, listener, film);
    // Draws the whole page before timing starts, so the loop measures only the changes.
    frame.drawAll();
    driver.idle();
    for (auto _ : state) {
        for (int i = 1; i <= kChanges; ++i) {
            // Steps through 0.01 to 0.99, then 0, so consecutive values always differ.
            knob->setValue(float(i % 100) / 100.0f);
            benchmark::DoNotOptimize(driver.idle());
        }
    }
    // The inverted rate gives seconds per change: 10,000 changes in 1 s read 0.0001.
    state.counters["per_change"] = benchmark::Counter(double(state.iterations()) * kChanges,
                                                      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["target_per_change"] = 0.0002;
    film->forget();
}
BENCHMARK(BM_LabelledKnobValueChanges)->Unit(benchmark::kMillisecond);

} // namespace labelledknobsbench
