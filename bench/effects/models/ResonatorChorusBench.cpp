// Stereo blocks of 128 frames at 44.1 kHz through Zuzo Redurozara (four
// flanger combs; target 3 % of the 2.9 ms block budget, 87 us) and Zivoz
// Uvuriv with four taps (target 1 %, 29 us).
#include "QuadResonators.h"
#include "RirodUzadiv.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

void runUnit(benchmark::State& state, EffectUnit& unit, const char* label)
{
    std::vector<float> l(128), r(128);
    uint32_t seed = 1;
    for (size_t i = 0; i < l.size(); ++i) {
        seed = seed * 1664525u + 1013904223u;
        l[i] = r[i] = static_cast<float>(seed >> 8) * (1.0f / 16777216.0f) - 0.5f;
    }
    std::vector<float> outL(128), outR(128);
    float* in[2] = {l.data(), r.data()};
    float* out[2] = {outL.data(), outR.data()};
    for (auto _ : state) {
        unit.processChannels(in, out, 128);
        benchmark::DoNotOptimize(outL[0]);
    }
    state.SetLabel(label);
}

void BM_QuadResonators128(benchmark::State& state)
{
    QuadResonators u;
    u.setSampleRate(44100.0f);
    u.reset();
    u.setParameter(0, 0.7f);
    u.setParameter(14, 0.6f);
    runUnit(state, u, "target 87 us (3 % of 2.9 ms)");
}
BENCHMARK(BM_QuadResonators128)->Unit(benchmark::kMicrosecond);

void BM_RirodUzadivFourTaps128(benchmark::State& state)
{
    RirodUzadiv u;
    u.setSampleRate(44100.0f);
    u.reset();
    for (int i = 0; i < 13; ++i)
        u.setParameter(i, 0.5f);
    u.setParameter(5, 1.0f);
    runUnit(state, u, "target 29 us (1 % of 2.9 ms)");
}
BENCHMARK(BM_RirodUzadivFourTaps128)->Unit(benchmark::kMicrosecond);

} // namespace
