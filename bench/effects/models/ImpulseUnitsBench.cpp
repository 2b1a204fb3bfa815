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
#include "ModelUnits.h"
#include "RackUnitRegistry.h"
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

// A 16-bit stereo WAV of decaying noise.
void writeImpulse(const std::string& path, int frames, unsigned seed)
{
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> sample(-16000, 16000);
    std::string data;
    data.reserve(size_t(frames) * 4);
    for (int i = 0; i < frames * 2; ++i) {
        const int16_t v = int16_t(sample(random) * std::exp(-double(i / 2) / (frames / 4.0)));
        data.append(reinterpret_cast<const char*>(&v), 2);
    }
    auto u32 = [](uint32_t v) { return std::string(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [](uint16_t v) { return std::string(reinterpret_cast<const char*>(&v), 2); };
    const std::string fmt = u16(1) + u16(2) + u32(44100) + u32(44100 * 4) + u16(4) + u16(16);
    const std::string chunks = "fmt " + u32(16) + fmt + "data" + u32(uint32_t(data.size())) + data;
    const std::string bytes = "RIFF" + u32(uint32_t(chunks.size() + 4)) + "WAVE" + chunks;
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f) {
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
}

// An impulse folder in the temporary folder, set up once.
const std::string& impulseRoot()
{
    static const std::string root = [] {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/impulse-bench-XXXXXX";
        if (!mkdtemp(pattern.data()))
            return std::string();
        const std::string folder = pattern + "/Quessaly";
        ::mkdir(folder.c_str(), 0700);
        writeImpulse(folder + "/a_long.wav", 131072, 1);
        writeImpulse(folder + "/b_long.wav", 131072, 2);
        writeImpulse(folder + "/c_three_seconds.wav", 3 * 44100, 3);
        writeImpulse(folder + "/d_three_seconds.wav", 3 * 44100, 4);
        ThreadPool::configureSubPool(0, 2, "General Purpose", 2);
        registerRackUnits();
        registerModelUnits();
        setImpulseDataFolderOverride(pattern.c_str());
        return pattern;
    }();
    return root;
}

bool waitForFile(ImpulseLoader& slot, const char* name)
{
    for (int i = 0; i < 200000; ++i) {
        SimpleString file;
        slot.getCurrentFile(file);
        if (std::strstr(file.text(), name) && slot.busy.load() == 0)
            return true;
        std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
    return false;
}

} // namespace

static void BM_ImpulseReverbTwoLongSlots128(benchmark::State& state)
{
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
    if (!waitForFile(reverb.slots[0], "a_long") || !waitForFile(reverb.slots[1], "b_long")) {
        state.SkipWithError("the impulses did not load");
        return;
    }
    alignas(16) float left[128], right[128];
    std::mt19937 random(5);
    std::uniform_real_distribution<float> uniform(-0.3f, 0.3f);
    float* io[2] = {left, right};
    for (auto _ : state) {
        state.PauseTiming();
        for (int i = 0; i < 128; ++i) {
            left[i] = uniform(random);
            right[i] = uniform(random);
        }
        state.ResumeTiming();
        unit->processChannels(io, io, 128);
        benchmark::ClobberMemory();
    }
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
        const char* name = which == 0 ? "c_three_seconds" : "d_three_seconds";
        const auto start = std::chrono::steady_clock::now();
        unit->setParameter(ImpulseReverb::kChoiceA, indexToParameterValue(3 + which));
        if (!waitForFile(reverb.slots[0], name)) {
            state.SkipWithError("the impulse did not load");
            return;
        }
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        worstMs = std::max(worstMs, ms);
        state.SetIterationTime(ms / 1000.0);
        which ^= 1;
    }
    state.counters["worst_ms"] = worstMs;
    state.counters["target_ms"] = 200.0;
    state.SetLabel("printed: a 3 s stereo impulse loads within 200 ms");
}
BENCHMARK(BM_ImpulseLoadThreeSecondsStereo)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
