// The key and the display name of every one of a part's 2974 parameters, as
// the master asks for them when it builds the host's automation names at
// start: target 5 ms for all of them.
#include "PartParameterLayout.h"
#include "PartParameterNames.h"
#include "SimpleString.h"

#include <benchmark/benchmark.h>

namespace {

// A part engine with every feature, no racks made and unlabelled controls.
class BenchView : public PartEngineView {
public:
    uint32_t featureFlags() override { return 0xffffffffu; }
    EffectsRack* layerRack(int) override { return nullptr; }
    EffectsRack* partRack(int) override { return nullptr; }
    int customControlLabel(int i, SimpleString& out) override
    {
        out.assign("");
        return i < PartLayout::kCustomControlCount ? 1 : 0;
    }
    int modEnvelopeBaseParameter(int e) override { return PartLayout::modEnvelopeFirstIndex(e); }
};

void allKeysAndDisplayNames(benchmark::State& state)
{
    BenchView view;
    SimpleString out;
    for (auto _ : state) {
        int length = 0;
        for (int i = 0; i < PartLayout::kParameterCount; ++i) {
            length += out.length() + int(getParameterNameText(view, i, out, true, true)[0]);
            length += int(getParameterNameText(view, i, out, false, true)[0]);
        }
        benchmark::DoNotOptimize(length);
    }
    state.SetLabel("target 5 ms for 2974 keys and names");
}

} // namespace

BENCHMARK(allKeysAndDisplayNames)->Unit(benchmark::kMillisecond);
