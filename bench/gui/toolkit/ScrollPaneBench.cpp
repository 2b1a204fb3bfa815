// A scroll pane of 2,000 labels (a column of 20-high rows, 40,000 high in a 600-high
// viewport) scrolled by 1,000 injected wheel turns, each followed by the frame's idle
// repaint. Target: under 1 ms per turn.
#include "Frame.h"
#include "FrameDriver.h"
#include "GOControlListener.h"
#include "ScrollingPanes.h"
#include "TextLabel.h"

#include <benchmark/benchmark.h>

#include <string>

namespace scrollpanebench {

constexpr int kViews = 2000;
constexpr int kTurns = 1000;

struct ScrollFrame {
    ScrollFrame() : frame(kit::Rect(0, 0, 800, 600), nullptr, nullptr), driver(&frame)
    {
        pane = new ScrollPane(nullptr, &owner, 0, 0, 800, 600, true, false, 40, 60, false, ScrollPane::kNoZoom,
                              nullptr, 1);
        for (int i = 0; i < kViews; ++i) {
            auto* label = new TextLabel(10, i * 20, 300, 20, pane, 0, -1, 1);
            label->setText(("row " + std::to_string(i)).c_str());
            pane->addControl(label);
        }
        frame.addView(pane);
        pane->updateScrollbars(true);
        frame.drawAll();
        driver.idle();
    }
    ~ScrollFrame() { frame.removeAll(false); pane->forget(); }
    GOControlListener owner;
    kit::Frame frame;
    kit::FrameDriver driver;
    ScrollPane* pane = nullptr;
};

void BM_ScrollPaneWheel2000Views(benchmark::State& state)
{
    ScrollFrame s;
    for (auto _ : state) {
        // Down through 500 steps and back up: every turn moves the content.
        for (int i = 0; i < kTurns; ++i) {
            s.driver.wheel(600, 300, i < kTurns / 2 ? -1.0f : 1.0f);
            benchmark::DoNotOptimize(s.driver.idle());
        }
    }
    state.counters["per_turn"] = benchmark::Counter(double(state.iterations()) * kTurns,
                                                    benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["target_per_turn"] = 0.001;
    state.counters["offset"] = s.pane->getOffsetY();
}
BENCHMARK(BM_ScrollPaneWheel2000Views)->Unit(benchmark::kMillisecond);

} // namespace scrollpanebench
