// The amplifier units, one call of 128 stereo frames at 44.1 kHz each:
// - an amplifier (Rock Stack) with an 8192-frame stereo cabinet:
//   target 8 % of the 2.9 ms block budget;
// - 1000 cabinet choices while another thread processes: the longest block
//   printed (the same runs under ThreadSanitizer in the concurrency tests);
// - the guitar amplifier with an 8192-frame impulse: target 5 %; without
//   its impulse folder: target 1 %.
// The allocation checks live in the tests.
#include "../OverheadReport.h"
#include "AmpSimulatorUnit.h"
#include "EffectsRack.h"
#include "ImpulseWavFiles.h"
#include "SmokeAmp.h"
#include "ValueConversions.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <random>
#include <string>
#include <thread>

namespace {

// The amplifiers' folders (six 8192-frame cabinets for the Rock Stack,
// twelve impulses for the guitar amplifier), written once.
const std::string& ampRoot()
{
    static const std::string root = [] {
        const std::string pattern = benchImpulseRoot();
        if (pattern.empty())
            return pattern;
        ::mkdir((pattern + "/Rock Stack").c_str(), 0700);
        for (int k = 0; k < 6; ++k)
            writeImpulse(pattern + "/Rock Stack/cab" + std::to_string(k) + ".wav", 8192, unsigned(10 + k));
        ::mkdir((pattern + "/Smoke").c_str(), 0700);
        for (int k = 0; k < 12; ++k)
            writeImpulse(pattern + "/Smoke/ir" + std::to_string(10 + k) + ".wav", 8192, unsigned(20 + k));
        return pattern;
    }();
    return root;
}

struct Block {
    alignas(16) float left[128], right[128];
    float* io[2] = {left, right};
    std::mt19937 random{5};

    void fill()
    {
        std::uniform_real_distribution<float> uniform(-0.3f, 0.3f);
        for (int i = 0; i < 128; ++i) {
            left[i] = uniform(random);
            right[i] = uniform(random);
        }
    }
};

// Times one 128-frame call per iteration (fresh noise each) against a target
// share of the block budget.
void timeBlocks(benchmark::State& state, EffectUnit& unit, int targetPct)
{
    Block block;
    for (auto _ : state) {
        state.PauseTiming();
        block.fill();
        state.ResumeTiming();
        unit.processChannels(block.io, block.io, 128);
        benchmark::ClobberMemory();
    }
    reportBudget(state, kBlockBudgetSeconds * 1e9 * targetPct / 100.0);
    const std::string pct = std::to_string(targetPct);
    state.SetLabel("target: " + pct + " % of the 2.9 ms block budget (budget_pct <= " + pct + ")");
}

// A guitar amplifier with its input stage and three bands at work.
void driveSmokeAmp(EffectUnit& unit)
{
    unit.setSampleRate(44100.0f);
    unit.setParameter(SmokeAmp::kInput, 1.0f);
    unit.setParameter(SmokeAmp::kDrive, 0.4f);
    unit.setParameter(SmokeAmp::kBass, 0.7f);
    unit.setParameter(SmokeAmp::kMiddle, 0.4f);
    unit.setParameter(SmokeAmp::kTreble, 0.6f);
}

// The rock stack with its first cabinet loaded; null, with the benchmark
// skipped, when there is no temporary folder or the cabinet did not load.
std::unique_ptr<EffectUnit> rockStackWithCabinet(benchmark::State& state)
{
    if (ampRoot().empty()) {
        state.SkipWithError("no temporary folder");
        return nullptr;
    }
    std::unique_ptr<EffectUnit> unit(EffectsRack::createUnit(55));
    unit->setSampleRate(44100.0f);
    auto& amp = dynamic_cast<AmpSimulatorUnit&>(*unit);
    unit->setParameter(amp.roles().cabinet, indexToParameterValue(1));
    if (!waitForFile(amp.loader, "cab0")) {
        state.SkipWithError("the cabinet did not load");
        return nullptr;
    }
    return unit;
}

} // namespace

static void BM_AmpWithCabinet8192(benchmark::State& state)
{
    std::unique_ptr<EffectUnit> unit = rockStackWithCabinet(state);
    if (!unit)
        return;
    timeBlocks(state, *unit, 8);
}
BENCHMARK(BM_AmpWithCabinet8192)->Unit(benchmark::kMicrosecond);

// The audio thread is the benchmark's; another thread makes 1000 cabinet
// choices (each load takes the cabinet from the audio thread for its
// hand-over). The longest block is printed as a counter.
static void BM_AmpBlocksDuringCabinetChoices(benchmark::State& state)
{
    std::unique_ptr<EffectUnit> unit = rockStackWithCabinet(state);
    if (!unit)
        return;
    const int cabinet = dynamic_cast<AmpSimulatorUnit&>(*unit).roles().cabinet;
    Block block;
    double longestUs = 0.0, longestCpuUs = 0.0;
    long blocks = 0;
    for (auto _ : state) {
        std::atomic<bool> done{false};
        std::thread chooser([&] {
            std::mt19937 random(7);
            for (int k = 0; k < 1000; ++k) {
                unit->setParameter(cabinet, indexToParameterValue(1 + int(random() % 6)));
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
            done.store(true);
        });
        while (!done.load()) {
            block.fill();
            const auto start = std::chrono::steady_clock::now();
            const double cpuStart = threadCpuNs();
            unit->processChannels(block.io, block.io, 128);
            longestCpuUs = std::max(longestCpuUs, (threadCpuNs() - cpuStart) / 1000.0);
            longestUs = std::max(longestUs,
                                 std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start)
                                     .count());
            ++blocks;
        }
        chooser.join();
    }
    // Wall time counts the moments the thread was not running (a shared
    // machine); thread CPU time is what the block itself took.
    state.counters["longest_block_us"] = longestUs;
    state.counters["longest_block_cpu_us"] = longestCpuUs;
    state.counters["blocks"] = double(blocks);
    state.counters["budget_us"] = kBlockBudgetSeconds * 1e6;
    state.SetLabel("printed: the longest 128-frame block during 1000 cabinet choices");
}
BENCHMARK(BM_AmpBlocksDuringCabinetChoices)->Unit(benchmark::kMillisecond)->Iterations(1);

static void BM_SmokeAmpWithImpulse8192(benchmark::State& state)
{
    if (ampRoot().empty()) {
        state.SkipWithError("no temporary folder");
        return;
    }
    std::unique_ptr<EffectUnit> unit(EffectsRack::createUnit(18));
    auto& amp = dynamic_cast<SmokeAmp&>(*unit);
    driveSmokeAmp(*unit);
    if (!amp.core.impulseFolderPresent || !waitForFile(amp.core.loader, "ir10")) {
        state.SkipWithError("the impulse did not load");
        return;
    }
    timeBlocks(state, *unit, 5);
}
BENCHMARK(BM_SmokeAmpWithImpulse8192)->Unit(benchmark::kMicrosecond);

static void BM_SmokeAmpWithoutFolder(benchmark::State& state)
{
    if (ampRoot().empty()) {
        state.SkipWithError("no temporary folder");
        return;
    }
    // An impulse folder without "Smoke" for this unit's construction.
    const std::string empty = ampRoot() + "/empty";
    ::mkdir(empty.c_str(), 0700);
    setImpulseDataFolderOverride(empty.c_str());
    std::unique_ptr<EffectUnit> unit(EffectsRack::createUnit(18));
    setImpulseDataFolderOverride(ampRoot().c_str());
    driveSmokeAmp(*unit);
    if (dynamic_cast<SmokeAmp&>(*unit).core.impulseFolderPresent) {
        state.SkipWithError("the folder was found");
        return;
    }
    timeBlocks(state, *unit, 1);
}
BENCHMARK(BM_SmokeAmpWithoutFolder)->Unit(benchmark::kMicrosecond);
