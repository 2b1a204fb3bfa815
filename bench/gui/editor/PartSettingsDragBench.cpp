// One move of a slider drag on the part's Main page, from the pane to the engine and
// back: the glide-time slider moved, the pane maps its position and sends it through
// the part editor to its owner, which sets the part engine's parameter as the window
// does and hands the engine's value back to the editor, which routes it to the slider.
// Target: under 100 microseconds a move. The worst move is reported beside the mean.
#include "../../../tests/engine/PartEngineUnderTest.h"
#include "KnobsAndFaders.h"
#include "PartEditor.h"
#include "PartEditorBenchSupport.h"
#include "PartSettingsPane.h"
#include "ProductPartPane.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>

namespace partsettingsdragbench {

using parteditorbenchsupport::Clock;

constexpr std::int32_t kFirst = 756;

// The window's part of the round trip: the engine takes the value, the editor hears
// the engine's value back.
class EchoOwner : public parteditorbenchsupport::Owner {
public:
    void valueChanged(kit::DrawContext*, kit::Control* control) override
    {
        const std::int32_t tag = control->getTag();
        if (!editor || tag < kFirst)
            return;
        engine->setParameter(tag - kFirst, 0, 0, control->getValue());
        editor->setParameter(tag, engine->getParameter(tag - kFirst));
        ++echoes;
    }
    PartEngineUnderTest* engine = nullptr;
    PartEditor* editor = nullptr;
    long echoes = 0;
};

void BM_GlideTimeSliderMove(benchmark::State& state)
{
    parteditorbenchsupport::useBundlePictures(PartSettingsPane::kMarkerId);
    installPartSettingsPage();
    PartEngineUnderTest engine;
    PageGroup group;
    group.enabled = true;
    EchoOwner owner;
    owner.engine = &engine;
    PartEditorSetup setup;
    setup.firstParameter = kFirst;
    setup.engine = &engine;
    setup.pageGroup = &group;
    setup.x = 269;
    auto* editor = new ProductPartPane(269, 0, &owner, setup);
    auto* pane = editor->isBuilt() ? dynamic_cast<PartSettingsPane*>(editor->mainPage()) : nullptr;
    if (!pane)
        std::abort();
    owner.editor = editor;
    VertSlider* slider = pane->glideTime();
    int step = 0;
    double worst = 0.0;
    for (auto _ : state) {
        // Up and down the travel in 85 steps, as a drag moves the handle a unit at a time.
        const int k = step % 170 < 85 ? step % 170 : 170 - step % 170;
        const Clock::time_point start = Clock::now();
        slider->setValue(float(k) / 85.0f);
        pane->valueChanged(nullptr, slider);
        worst = std::max(worst, std::chrono::duration<double, std::micro>(Clock::now() - start).count());
        ++step;
    }
    if (owner.echoes != step)
        state.SkipWithError("a move did not reach the engine");
    state.counters["worst_us"] = worst;
    state.counters["target_us"] = 100;
    editor->forget();
}
BENCHMARK(BM_GlideTimeSliderMove)->Unit(benchmark::kMicrosecond)->Iterations(5000);

} // namespace partsettingsdragbench
