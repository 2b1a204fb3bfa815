// The convolution engine at its heaviest use: a stereo impulse of 131072
// samples at 44.1 kHz in 32-sample calls. Targets: the mean cost of one
// 128-frame block (four calls per channel) within 5 % of the 2.9 ms budget,
// and the worst single call within 10 times the mean call (the even cost the
// design is for). The worst call is taken per position in the longest stage's
// period of 128 calls, as the median cost of that position over all periods,
// so that preemption on a shared machine does not stand in for the schedule;
// the single largest measurement is printed beside it. Also a whole
// 8192-point forward transform (target 100 us).
#include "OverheadReport.h"
#include "PartitionedConvolver.h"
#include "RealFft.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace {

std::vector<float> decayingNoise(int n, unsigned seed)
{
    std::mt19937 generator(seed);
    std::uniform_real_distribution<float> uniform(-1.0f, 1.0f);
    std::vector<float> v(n);
    for (int i = 0; i < n; ++i)
        v[i] = uniform(generator) * float(std::exp(-6.0 * i / n));
    return v;
}

} // namespace

static void BM_StereoConvolution131072(benchmark::State& state)
{
    const int multipliers[] = {8, 16, 8};
    PartitionedConvolver channels[2];
    for (int c = 0; c < 2; ++c) {
        channels[c].init();
        channels[c].configure(32, 3, multipliers, 131072, 32);
        const std::vector<float> impulse = decayingNoise(131072, 1 + c);
        channels[c].loadImpulse(impulse.data());
    }
    std::vector<float> input = decayingNoise(4096, 9);
    alignas(16) float block[2][32];
    double totalNs = 0.0, rawWorstNs = 0.0;
    long calls = 0;
    std::vector<std::vector<double>> byPosition(128);
    size_t position = 0;
    for (auto _ : state) {
        // One 128-frame block: four calls per channel.
        for (int call = 0; call < 4; ++call) {
            for (int c = 0; c < 2; ++c) {
                std::copy_n(input.data() + position, 32, block[c]);
                const double t0 = threadCpuNs();
                channels[c].process(block[c], block[c]);
                const double spent = threadCpuNs() - t0;
                totalNs += spent;
                rawWorstNs = std::max(rawWorstNs, spent);
                byPosition[(calls / 2) % 128].push_back(spent);
                ++calls;
            }
            position = (position + 32) % input.size();
        }
        benchmark::DoNotOptimize(block);
    }
    const double meanCall = totalNs / double(calls);
    double worstNs = 0.0;
    for (std::vector<double>& times : byPosition) {
        if (times.empty())
            continue;
        std::nth_element(times.begin(), times.begin() + times.size() / 2, times.end());
        worstNs = std::max(worstNs, times[times.size() / 2]);
    }
    const double blockNs = totalNs / double(state.iterations());
    state.counters["block_budget_pct"] = 100.0 * blockNs / (kBlockBudgetSeconds * 1e9);
    state.counters["mean_call_ns"] = meanCall;
    state.counters["worst_call_ns"] = worstNs;
    state.counters["worst_over_mean"] = worstNs / meanCall;
    state.counters["largest_single_ns"] = rawWorstNs;
    state.SetLabel("targets: block within 5 % of the budget, worst call within 10x the mean");
}
BENCHMARK(BM_StereoConvolution131072)->Iterations(20000);

static void BM_Forward8192(benchmark::State& state)
{
    RealFft fft;
    fft.init(8192);
    std::vector<float> data = decayingNoise(8192, 3);
    for (auto _ : state) {
        fft.forward(data.data());
        benchmark::ClobberMemory();
        for (float& v : data)  // keeps the values bounded between rounds
            v *= 1.0f / 64.0f;
    }
    state.counters["target_us"] = 100.0;
    state.SetLabel("target: 100 us");
}
BENCHMARK(BM_Forward8192)->Unit(benchmark::kMicrosecond);
