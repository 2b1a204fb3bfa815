// The audio-thread paths of the MIDI learn table: applying a controller to a
// table of 2000 learns, and the controller state machine alone.
#include "MidiLearnManager.h"

#include <benchmark/benchmark.h>

namespace {

// Measures the manager's handling of controller events against an engine reduced to a flat array.
// Applying a learn stores the value under its target and both getters read the same array, so the
// manager sees its earlier writes. The first benchmark searches a filled table, the second leaves
// the table empty.
class BenchEngine : public MidiLearnEngine {
public:
    int applyParameterRecord(int, float* value, const char*, MidiLearn* learn, int) override
    {
        values[learn->target % 4096] = *value;
        return learn->target;
    }
    float getLearnedParameterValue(int target) override { return values[target % 4096]; }
    float getParameterEx(int target, int) override { return values[target % 4096]; }
    int getPartCount() override { return 16; }
    float filterParameterValue(int, float value) override { return value; }
    void notifyGuiListener() override {}
    float values[4096] = {};
};

void BM_ApplyControllerValue2000Learns_target_under_5us(benchmark::State& state)
{
    BenchEngine engine;
    MidiLearnManager manager(&engine);
    // 2000 learns over 16 channels and every controller, a few with capture points.
    for (int i = 0; i < 2000; ++i) {
        MidiLearn* learn = manager.addLearn(i, 0xB0, i % 120, (i / 120) % 16, 0, 0, 1, 0, nullptr, 0, 0);
        if (learn && i % 50 == 0) {
            learn->addCapturePoint(0, 0.1f, nullptr, -1, 0, nullptr);
            learn->addCapturePoint(64, 0.9f, nullptr, -1, 0, nullptr);
        }
    }
    int value = 0;
    for (auto _ : state) {
        // Wraps from 127 to 0, so the value stays a valid 7-bit MIDI data byte.
        value = (value + 1) & 127;
        // The low four bits pick the channel, so each event moves to the next one. Controller 74
        // is learned at i = 74 + 120 * channel, and again on channel 0 at i = 1994.
        benchmark::DoNotOptimize(manager.applyControllerValue(value & 15, 74, value, 0xB0, 0));
    }
    state.SetLabel("target 5000 ns per event");
}
BENCHMARK(BM_ApplyControllerValue2000Learns_target_under_5us);

void BM_PreprocessController_target_under_100ns(benchmark::State& state)
{
    BenchEngine engine;
    MidiLearnManager manager(&engine);
    manager.hiResCoarseMin = 0;
    // A mix of plain controllers, 14-bit pairs and NRPN sequences.
    static const int stream[][2] = {{7, 10}, {1, 20}, {33, 5}, {99, 3}, {98, 4}, {6, 100}, {38, 5}, {74, 64}};
    int i = 0;
    for (auto _ : state) {
        // These are passed by pointer and may be rewritten, so each pass sets them afresh.
        int number = stream[i][0];
        int value = stream[i][1] + (i & 1);
        int hiRes = -1;
        int nrpn = 0;
        benchmark::DoNotOptimize(manager.preprocessController(&number, &value, &hiRes, nullptr, &nrpn, nullptr));
        benchmark::DoNotOptimize(value);
        // The mask relies on the stream having exactly eight entries.
        i = (i + 1) & 7;
    }
    state.SetLabel("target 100 ns per event");
}
BENCHMARK(BM_PreprocessController_target_under_100ns);

} // namespace
