// The impulse reverb (with the rack's own equaliser) with both slots holding
// 131072-frame impulses: one call of 128 stereo frames at 44.1 kHz. Target:
// 10 % of the 2.9 ms block budget.
// And the load of a 3 s stereo impulse, from the choice until the slot has
// handed it over (read, interleaved, partitioned): target 200 ms, printed.
// The allocation check lives in the tests.
#include "../../dsp/BenchBudget.h"
#include "EffectsRack.h"
#include "ImpulseLoader.h"
#include "ImpulseReverb.h"
#include "ImpulseWavFiles.h"
#include "ModelUnits.h"
#include "SimpleString.h"
#include "ThreadPool.h"
#include "ValueConversions.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <sys/stat.h>
#include <thread>

namespace {

// The reverb's impulses in the binary's impulse folder, written once.
const std::string& impulseRoot()
{
    // Built on the first call and kept for the process, so both benchmarks share one set of files.
    static const std::string root = [] {
        const std::string pattern = benchImpulseRoot();
        // An empty root means the temporary folder could not be made; both benchmarks test for it
        // and skip.
        if (pattern.empty())
            return pattern;
        // The files' letters follow the choice indices used below: 1 and 2 pick the long impulses,
        // 3 and 4 the three-second ones.
        const std::string folder = pattern + "/Quessaly";
        ::mkdir(folder.c_str(), 0700);
        writeImpulse(folder + "/a_long.wav", 131072, 1);
        writeImpulse(folder + "/b_long.wav", 131072, 2);
        writeImpulse(folder + "/c_three_seconds.wav", 3 * 44100, 3);
        writeImpulse(folder + "/d_three_seconds.wav", 3 * 44100, 4);
        return pattern;
    }();
    return root;
}

} // namespace

static void BM_ImpulseReverbTwoLongSlots128(benchmark::State& state)
{
    // This call must come before createUnit: it also registers the units and points the impulse
    // folder override at the new files.
    if (impulseRoot().empty()) {
        state.SkipWithError("no temporary folder");
        return;
    }
    std::unique_ptr<EffectUnit> unit(EffectsRack::createUnit(53));
    auto& reverb = dynamic_cast<ImpulseReverb&>(*unit);
    unit->setSampleRate(44100.0f);
    unit->setParameter(ImpulseReverb::kMix, 0.5f);
    unit->setParameter(ImpulseReverb::kBalance, 0.5f);
    unit->setParameter(ImpulseReverb::kChoiceA, indexToParameterValue(1));
    unit->setParameter(ImpulseReverb::kChoiceB, indexToParameterValue(2));
    // Timing starts only once both slots hold their file and are idle, so loading stays out of the
    // block figure. Each wait gives up after 200000 polls of 50 us, at least 10 s.
    if (!waitForFile(reverb.slots[0], "a_long") || !waitForFile(reverb.slots[1], "b_long")) {
        state.SkipWithError("the impulses did not load");
        return;
    }
    alignas(16) float left[128], right[128];
    std::mt19937 random(5);
    std::uniform_real_distribution<float> uniform(-0.3f, 0.3f);
    float* io[2] = {left, right};
    for (auto _ : state) {
        // The unit writes its output over its input, so each call needs new noise; drawing it is
        // kept out of the timing.
        state.PauseTiming();
        for (int i = 0; i < 128; ++i) {
            left[i] = uniform(random);
            right[i] = uniform(random);
        }
        state.ResumeTiming();
        unit->processChannels(io, io, 128);
        benchmark::ClobberMemory();
    }
    // The budget is passed in nanoseconds: 10 % of 2.9 ms is about 290000.
    reportBudget(state, kBlockBudgetSeconds * 1e9 * 0.10);
    state.SetLabel("target: 10 % of the 2.9 ms block budget (budget_pct <= 10)");
}
BENCHMARK(BM_ImpulseReverbTwoLongSlots128)->Unit(benchmark::kMicrosecond);

static void BM_ImpulseLoadThreeSecondsStereo(benchmark::State& state)
{
    if (impulseRoot().empty()) {
        state.SkipWithError("no temporary folder");
        return;
    }
    std::unique_ptr<EffectUnit> unit(EffectsRack::createUnit(53));
    auto& reverb = dynamic_cast<ImpulseReverb&>(*unit);
    int which = 0;
    double worstMs = 0.0;
    for (auto _ : state) {
        // The two files alternate so that each pass asks for one the slot does not hold. With the
        // same name again, waitForFile could return at once on the old impulse.
        const char* name = which == 0 ? "c_three_seconds" : "d_three_seconds";
        const auto start = std::chrono::steady_clock::now();
        unit->setParameter(ImpulseReverb::kChoiceA, indexToParameterValue(3 + which));
        if (!waitForFile(reverb.slots[0], name)) {
            state.SkipWithError("the impulse did not load");
            return;
        }
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        worstMs = std::max(worstMs, ms);
        // Manual time is in seconds, so 150 ms is passed as 0.15. It is wall time, because the
        // waiting thread mostly sleeps.
        state.SetIterationTime(ms / 1000.0);
        which ^= 1;
    }
    state.counters["worst_ms"] = worstMs;
    state.counters["target_ms"] = 200.0;
    state.SetLabel("printed: a 3 s stereo impulse loads within 200 ms");
}
// UseManualTime makes the benchmark report the times set in the loop; ten passes load each file
// five times.
BENCHMARK(BM_ImpulseLoadThreeSecondsStereo)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
