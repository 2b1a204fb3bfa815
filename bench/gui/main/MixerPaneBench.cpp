// The mixer's meters on the product's plug-in and editor: `MixerPane::updateMeters`
// for the eight strips (each part's peak pair taken, the mean shown, the sums and
// the chosen part's peaks), while the host renders a held note between the
// updates as it plays: target under 0.1 ms.
#include "EditorBenchSupport.h"
#include "MixerPane.h"
#include "ProductMasterPane.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>

namespace {

void BM_MixerUpdateMeters(benchmark::State& state)
{
    editorbench::OpenEditor open(441);
    auto* window = dynamic_cast<ProductMasterPane*>(open.window);
    MixerPane* mixer = window ? window->mixerPane() : nullptr;
    if (!mixer || mixer->stripCount() != 8)
        std::abort();
    window->showMainPage(ProductMasterPane::kMultiPage);
    static float channels[16][441];
    float* outputs[16];
    for (int i = 0; i < 16; ++i)
        outputs[i] = channels[i];
    open.host.sendMidi(0x90, 60, 100);
    double worst = 0.0;
    for (auto _ : state) {
        // 10 ms of audio between updates: the parts' peaks are raised again.
        open.host.processReplacing(nullptr, outputs, 441);
        float left = 0, right = 0, chosenLeft = 0, chosenRight = 0;
        const auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(mixer->updateMeters(&left, &right, 7, &chosenLeft, &chosenRight));
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(seconds);
        worst = std::max(worst, seconds * 1000.0);
    }
    state.counters["worst_ms"] = worst;
    state.counters["target_ms"] = 0.1;
}
BENCHMARK(BM_MixerUpdateMeters)->UseManualTime()->Iterations(3000)->Unit(benchmark::kMicrosecond);

} // namespace
