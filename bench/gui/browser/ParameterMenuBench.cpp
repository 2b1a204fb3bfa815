// Relabelling the custom pages' target menu: 3,000 parameter entries in 30 submenus of
// 100, every entry named by a part engine's own parameter names.
#include "ParameterXmlMenu.h"
#include "PartParameterLayout.h"
#include "SimpleString.h"
#include "SynthEngine.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

// Builds an XML text of nested menus, loads it once into a ParameterXmlMenu tied to a stub engine,
// then times nothing but relabel(). The stub's overrides do no work and return constants, as the
// run renders no audio and loads no sound. The engine is declared before the menu that points at
// it, so it outlives the menu.
class NamesOnlyEngine : public SynthEngine {
public:
    NamesOnlyEngine()
        : SynthEngine(nullptr, 1, 0, 0, PartLayout::kParameterCount, 1, PartLayout::kModEnvelopeBase, 0, 4, nullptr, 0)
    {
    }
    void applyParameterChange(int, float) override {}
    int render(AudioBlockList**, int, float, float, int, int) override { return 1; }
    int resolveItemPath(const SimpleString&, LibraryItemRef*, SimpleString&) override { return 0; }
    int loadQueuedJob(SoundSourceLoadJob*, int) override { return 0; }
};

std::string threeThousandEntries()
{
    std::string xml = "<r><menu name=\"All\">";
    int number = 7;
    for (int m = 0; m < 30; ++m) {
        xml += "<menu name=\"Group " + std::to_string(m) + "\"";
        // The counter itself runs on and only its remainder is written, which keeps each number
        // within 0 to kParameterCount - 1. Before any wrap, a5 of Group 2 gets 7 + 205 = 212.
        for (int e = 0; e < 100; ++e)
            xml += " a" + std::to_string(e) + "=\"" + std::to_string(number++ % PartLayout::kParameterCount) + "\"";
        xml += "/>";
    }
    return xml + "</menu></r>";
}

void BM_RelabelThreeThousandEntries(benchmark::State& state)
{
    NamesOnlyEngine engine;
    ParameterXmlMenu menu(-200, -200, nullptr, nullptr, &engine);
    const std::string text = threeThousandEntries();
    const SimpleString xml(text.c_str());
    menu.loadFromText(&xml);
    // Fewer entries would make relabel() look faster than it is, so the run fails here and the
    // loop below does not start.
    if (menu.parameterNumbers().count() != 3000)
        state.SkipWithError("the list did not load");
    for (auto _ : state) {
        menu.relabel();
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * 3000);
}
BENCHMARK(BM_RelabelThreeThousandEntries)->Unit(benchmark::kMillisecond);

} // namespace
