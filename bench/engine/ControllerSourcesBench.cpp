// One 128-frame block's worth of controller messages - 128 of them, wheel,
// bend and channel pressure in turn - through a part's controller map into
// its controller sources, then one glide step of the wheel. The three outputs are routed in the part's
// modulation table, so every value reaches its slot. Target: 0.5 % of the
// 2.9 ms block at 44.1 kHz, 14.5 us. The allocation check lives in the tests.
#include "ControllerSources.h"
#include "BenchPartEngine.h"
#include "ModControllerMap.h"
#include "ModSourceTable.h"
#include "SynthEngine.h"

#include <benchmark/benchmark.h>

namespace {

using BenchPart = BenchPartEngine;

void controllerMessages(benchmark::State& state, int pressureVoices)
{
    BenchPart part;
    ControllerSources& sources = part.controllerSources();
    const ModControllerMap& map = part.controllerMap();
    ModSourceTable& table = part.modulationTable();
    for (int s = 0; s < 3; ++s) {
        table.setSlotSource(table.indexOfModulator(&sources.outputs[s]), s);
        table.setSlotDestination(table.findEntryById(440), s);
    }
    int status[128], data1[128], data2[128], voice[128];
    for (int i = 0; i < 128; ++i) {
        status[i] = i % 3 == 0 ? 176 : i % 3 == 1 ? 224 : 208;
        data1[i] = status[i] == 176 ? 1 : (i * 5) & 127;
        data2[i] = (i * 7) & 127;
        // Channel pressure for all voices, or polyphonic pressure per voice.
        voice[i] = pressureVoices ? (i * 11) % 64 : -1;
    }
    for (auto _ : state) {
        float sum = 0.0f;
        for (int i = 0; i < 128; ++i)
            sum += sources.applyMidi(map, status[i], data1[i], data2[i], voice[i]);
        sum += static_cast<float>(sources.tickWheel());
        benchmark::DoNotOptimize(sum);
    }
    state.counters["target_us"] = 14.5;
    state.SetLabel("target 14.5 us (0.5 % of a 128-frame block)");
}

} // namespace

static void BM_ControllerMessagesOfOneBlock(benchmark::State& state) { controllerMessages(state, 0); }
BENCHMARK(BM_ControllerMessagesOfOneBlock)->Unit(benchmark::kMicrosecond);

// The pressure turned into per-voice values, one voice per message.
static void BM_ControllerMessagesWithVoicePressure(benchmark::State& state) { controllerMessages(state, 1); }
BENCHMARK(BM_ControllerMessagesWithVoicePressure)->Unit(benchmark::kMicrosecond);
