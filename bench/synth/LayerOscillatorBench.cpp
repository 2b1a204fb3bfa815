#include "LayerOscillator.h"
#include "ModOutput.h"
#include "OrganSettings.h"

#include "../dsp/BenchBudget.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

// The targets are shares of one 128-frame block's 2.9 ms (see BenchBudget.h).
namespace {
void label(benchmark::State& state, double percent) {
    reportBudget(state, kBlockBudgetSeconds * 1e9 * percent / 100.0);
}
void configure(LayerOscillator& osc, const float* organ) {
    osc.configure(1, nullptr, 0, nullptr, 1, 440.0f, 44100.0f, 0.0f, 1.0f, 0.5f, 0.5f, 0.05f, organ, 1, nullptr);
}
} // namespace

// The own oscillator and a unison stack of eight voices. Target: 2 % of the block budget.
static void BM_LayerUnison8(benchmark::State& state) {
    auto osc = std::make_unique<LayerOscillator>();
    osc->buildSubs(); // as the owner's main thread does before a unison note
    ModSource count, spread, width;
    count.base = 1.0f;
    spread.base = 0.4f;
    width.base = 0.8f;
    configure(*osc, nullptr);
    osc->modSources[LayerOscillator::kVoiceCount] = &count;
    osc->modSources[LayerOscillator::kSpread] = &spread;
    osc->modSources[LayerOscillator::kWidth] = &width;
    float left[128], right[128];
    for (auto _ : state) {
        osc->render(left, right, 128, 0, nullptr, 0.0f, 0.0f, 1.0f);
        benchmark::DoNotOptimize(left);
    }
    label(state, 2.0);
}
BENCHMARK(BM_LayerUnison8);

// The organ with nine drawbars up and percussion. Target: 2 % of the block budget.
static void BM_LayerOrganNineDrawbars(benchmark::State& state) {
    auto osc = std::make_unique<LayerOscillator>();
    osc->buildSubs();
    std::vector<float> organ(OrganSettings::kParameterCount);
    OrganSettings::defaultValues(organ.data());
    for (int i = 0; i < 9; ++i)
        organ[i] = 0.8f;
    organ[OrganSettings::kPercussionOn] = 1.0f;
    organ[OrganSettings::kMutesDrawbar9] = 0.0f;
    float left[128], right[128];
    int blocks = 0;
    for (auto _ : state) {
        if (blocks++ % 600 == 0) // restart the note before the slow percussion ends
            configure(*osc, organ.data());
        osc->render(left, right, 128, 0, nullptr, 0.0f, 0.0f, 1.0f);
        benchmark::DoNotOptimize(left);
    }
    label(state, 2.0);
}
BENCHMARK(BM_LayerOrganNineDrawbars);

// The grain ensemble with 24 active voices. Target: 5 % of the block budget.
static void BM_LayerGrains24(benchmark::State& state) {
    auto osc = std::make_unique<LayerOscillator>();
    osc->buildSubs(); // as the owner's main thread does before a grain note
    osc->buildEnsemble();
    configure(*osc, nullptr);
    ModSource e[11];
    ModSource* inputs[11];
    for (int i = 0; i < 11; ++i) {
        e[i].base = 0.3f;
        inputs[i] = &e[i];
    }
    e[0].base = 0.45f; // density
    e[1].base = 1.0f;  // 24 voices
    e[10].base = 1.0f; // continuations
    ModSource spread;
    spread.base = 0.7f;
    osc->setUpEnsemble(inputs, 0, -1, 3, 0, &spread, 0.0f);
    float left[128], right[128];
    for (auto _ : state) {
        osc->render(left, right, 128, 0, nullptr, 0.0f, 0.0f, 1.0f);
        benchmark::DoNotOptimize(left);
    }
    label(state, 5.0);
}
BENCHMARK(BM_LayerGrains24);
