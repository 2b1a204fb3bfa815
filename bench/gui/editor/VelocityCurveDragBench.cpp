// One step of a drag of the velocity curve's bend point: the mouse moved over the
// curve edit pane in a frame of its own, the point set and its four values reported
// through the carrier (twice, for x and for y), the 40-point curve resampled and the
// dirty views redrawn at the frame's idle. Target: under 1 ms a step. The worst step
// is reported beside the mean.
#include "CurveControl.h"
#include "Frame.h"
#include "PartEditorBenchSupport.h"
#include "VelocityCurveEditPane.h"

#include <benchmark/benchmark.h>

#include <algorithm>

namespace velocitycurvedragbench {

using parteditorbenchsupport::Clock;
using parteditorbenchsupport::millisecondsSince;

// Counts the reports as an owner receives them.
struct CountingOwner : GOControlListener {
    void valueChanged(kit::DrawContext*, kit::Control*) override { ++reports; }
    long reports = 0;
};

void BM_VelocityCurveHandleDragStep(benchmark::State& state)
{
    parteditorbenchsupport::useBundlePictures(VelocityCurveEditPane::kHandleId);
    CountingOwner owner;
    auto* frame = new kit::Frame(kit::Rect(0, 0, 620, 480), nullptr, nullptr);
    auto* pane = new VelocityCurveEditPane(316, 209, 250, 250, &owner, 3270, nullptr, true, 0, 0, 0, 0xff5eb6ff,
                                           nullptr, 0, nullptr, nullptr, nullptr);
    frame->addView(pane);
    frame->drawAll();
    CurveControl* curve = pane->curve();
    kit::Point press(316 + 125, 209 + 125);
    curve->onMouseDown(press, kit::kLButton);
    int step = 0;
    double worst = 0.0;
    for (auto _ : state) {
        // Back and forth along a diagonal inside the area.
        const int k = step % 80 < 40 ? step % 80 : 80 - step % 80;
        kit::Point where(316 + 40 + 4 * k, 209 + 200 - 3 * k);
        const Clock::time_point start = Clock::now();
        curve->onMouseMoved(where, kit::kLButton);
        frame->idle();
        worst = std::max(worst, millisecondsSince(start));
        ++step;
    }
    if (owner.reports != 8 + 8L * step)
        state.SkipWithError("the four values were not reported at every step");
    state.counters["worst_ms"] = worst;
    state.counters["target_ms"] = 1;
    frame->removeView(pane, false);
    pane->forget();
    frame->forget();
}
BENCHMARK(BM_VelocityCurveHandleDragStep)->Unit(benchmark::kMicrosecond)->Iterations(2000);

} // namespace velocitycurvedragbench
