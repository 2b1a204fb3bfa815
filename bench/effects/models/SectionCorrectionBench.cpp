// Release figures of the corrected section design. Targets: building the
// seven correction sets 50 ms; one corrected design 0.7 % of the 2.9 ms block
// budget (20 us).
#include "Biquad.h"
#include "InterpolatedTables.h"
#include "SectionCorrectionData.h"
#include "SectionCorrections.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

// The sets are built once per process, so the start-up cost is measured by
// building the same tables the same way: five three-axis sets of three
// tables and one four-axis set of three.
void BM_BuildCorrectionSets(benchmark::State& state) {
    const SectionCorrectionAxes& axes = sectionCorrectionAxes();
    const double *u = axes.u, *v = axes.v, *w = axes.w, *w4 = axes.w4;
    for (auto _ : state) {
        std::vector<std::unique_ptr<InterpolatedTable3D>> three;
        std::vector<std::unique_ptr<InterpolatedTable4D>> four;
        for (const double (*set)[7150] : {correction3DTables, notchTables, lowpassTables, bandpassTables,
                                          highpassZeroTables})
            for (int t = 0; t < 3; ++t)
                three.push_back(std::make_unique<InterpolatedTable3D>(u, 26, v, 25, w, 11,
                                                                      set[t]));
        for (int t = 0; t < 3; ++t)
            four.push_back(std::make_unique<InterpolatedTable4D>(u, 26, v, 25, w4, 13,
                                                                 w4, 13, correction4DTables[t]));
        benchmark::DoNotOptimize(four.back().get());
    }
    state.SetLabel("target 50 ms");
}
BENCHMARK(BM_BuildCorrectionSets)->Unit(benchmark::kMillisecond);

void BM_CorrectedPeakDesign(benchmark::State& state) {
    initSectionCorrections();
    Biquad q;
    float f = 1000.0f;
    for (auto _ : state) {
        setCorrectedPeak(q, 44100.0f, 6.0f, f, 1.5f);
        f = f < 15000.0f ? f * 1.01f : 1000.0f;
        benchmark::DoNotOptimize(q.b0);
    }
    state.SetLabel("target 20.3 us (0.7 % of 2.9 ms)");
}
BENCHMARK(BM_CorrectedPeakDesign)->Unit(benchmark::kMicrosecond);

void BM_CorrectedNotchDesign(benchmark::State& state) {
    initSectionCorrections();
    Biquad q;
    for (auto _ : state) {
        setCorrectedAnalog(q, 44100.0f, 1.0f, 0.0f, 4e8f, 1.0f, 8000.0f, 4e8f);
        benchmark::DoNotOptimize(q.b0);
    }
    state.SetLabel("target 20.3 us (0.7 % of 2.9 ms)");
}
BENCHMARK(BM_CorrectedNotchDesign)->Unit(benchmark::kMicrosecond);

} // namespace
