// The Vorl controller on the audio thread: updateVorl with four full morph
// groups (30 parameters each) moved on every 128-frame block - target 0.5 %
// of the 2.9 ms block at 44.1 kHz, 14.5 us - and the conversion of a full
// 1024-entry recording into modulation envelopes 5 and 6 (printed). The
// allocation check lives in the tests.
#include "BenchPartEngine.h"
#include "ModSourceTable.h"
#include "MorphGroupSet.h"
#include "MotionRecorder.h"
#include "StoredEnvelope.h"
#include "SynthEngine.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace {

using BenchPart = BenchPartEngine;

void fillFourGroups(BenchPart& part)
{
    MorphGroupSet& groups = *part.morphGroups();
    ModSourceTable& table = part.modulationTable();
    groups.clear();
    // Registered targets, spread over the table's entries.
    int32_t targets[MorphGroupSet::kEntries];
    float points[4 * MorphGroupSet::kEntries];
    for (int g = 0; g < MorphGroupSet::kGroups; ++g) {
        for (int i = 0; i < MorphGroupSet::kEntries; ++i) {
            targets[i] = table.getEntryId((g * MorphGroupSet::kEntries + i) * 3 + 1);
            for (int k = 0; k < 4; ++k)
                points[4 * i + k] = k == 2 && i % 5 == 0 ? -1.0f : 0.1f * static_cast<float>((i + k) % 10);
        }
        groups.fill(g, 0, MorphGroupSet::kEntries, targets, points, nullptr);
        groups.setGroupActive(g, 1);
    }
}

void BM_VorlUpdateFourFullGroups(benchmark::State& state)
{
    BenchPart part;
    fillFourGroups(part);
    part.setParameter(2538, 0, 0, 1.0f);
    part.setVorlPlaybackCounter(1);
    ModSource& angle = part.runOfSeven(SynthEngine::kVorlAngle);
    ModSource& radius = part.runOfSeven(SynthEngine::kVorlRadius);
    radius.base = 0.8f;
    int block = 0;
    for (auto _ : state) {
        angle.base = std::fmod(0.001f * static_cast<float>(block++), 1.0f);
        part.updateVorl(0);
        benchmark::DoNotOptimize(angle.base);
    }
    state.counters["target_us"] = 14.5;
}
BENCHMARK(BM_VorlUpdateFourFullGroups)->Unit(benchmark::kMicrosecond);

void BM_VorlConvertFullRecording(benchmark::State& state)
{
    BenchPart part;
    MotionRecorder& recorder = part.recorder();
    for (auto _ : state) {
        state.PauseTiming();
        // 32 loops of 32 entries: the lists' full 1024.
        part.armVorlRecording(32, 1);
        for (int i = 0; i <= 1200 && recorder.state != MotionRecorder::kFinished; ++i) {
            const float position = 12.0f + 0.125f * static_cast<float>(i);
            recorder.recordValue(2536, position, std::fmod(0.37f * static_cast<float>(i) * 0.01f, 1.0f));
            recorder.recordValue(2537, position, 0.5f + 0.4f * std::sin(0.05f * static_cast<float>(i)));
        }
        state.ResumeTiming();
        part.convertVorlRecording(1);
        benchmark::DoNotOptimize(part.getParameter(2544));
    }
    state.counters["entries"] = recorder.recordedLength();
    state.counters["points"] = part.modEnvelopeShape(4).count() + 1;
}
BENCHMARK(BM_VorlConvertFullRecording)->Unit(benchmark::kMicrosecond);

} // namespace
