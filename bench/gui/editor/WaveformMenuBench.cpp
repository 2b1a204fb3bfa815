// The waveform menus' round trip on one part editor over its placeholder panes
// and a stand-in part: showWaveformName of a value, then chooseWaveform of the
// entry it selected, whose value goes to the owner. Target: under 20 us a round.
#include "../../../tests/master/StandInPart.h"
#include "BitmapCache.h"
#include "PartEditor.h"
#include "PopupMenu.h"
#include "ProductPartPane.h"
#include "ValueConversions.h"

#include <benchmark/benchmark.h>

#include <cstdlib>

namespace waveformmenubench {

// The owner hears the chosen value and keeps the last one.
class Owner : public GOControlListener {
public:
    void valueChanged(kit::DrawContext*, kit::Control* control) override { last = control->getValue(); }
    float last = 0.0f;
};

void BM_ShowAndChooseWaveform(benchmark::State& state)
{
    setResourceBundleIdentifier(BRASTEL_BUNDLE_FOLDER "/Contents/Resources");
    StandInPart engine;
    PageGroup group;
    Owner owner;
    PartEditorSetup setup;
    setup.firstParameter = 756;
    setup.engine = &engine;
    setup.pageGroup = &group;
    setup.x = 269;
    PartEditor* editor = new ProductPartPane(269, 0, &owner, setup);
    if (!editor->isBuilt())
        std::abort();
    PopupMenu menu(0, 0, nullptr, 800, false, false, 0, 0);
    for (const char* entry : {"SawSquare Fat", "SawSquare Bright", "Triangle", "Sine", "Noise", "Custom"})
        menu.addEntry(entry);
    const float values[5] = {indexToParameterValue(5), indexToParameterValue(0), indexToParameterValue(3),
                             indexToParameterValue(1), indexToParameterValue(2)};
    int i = 0;
    for (auto _ : state) {
        const float value = values[i++ % 5];
        editor->showWaveformName(value, 0, &menu, -1);
        editor->chooseWaveform(800, &menu, -1);
        if (owner.last != value)
            std::abort();
        benchmark::DoNotOptimize(owner.last);
    }
    state.counters["target_us"] = 20.0;
    editor->forget();
}
BENCHMARK(BM_ShowAndChooseWaveform)->Unit(benchmark::kMicrosecond);

} // namespace waveformmenubench
