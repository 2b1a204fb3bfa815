// The master's share of a host block: eight idle parts and five racks of
// "No Effect" rendered through the root's path into sixteen outputs at 128,
// 512, 4096 and 8192 frames, and a list of events through processEvents.
// Targets: under 2 % of real time at 512 frames (48 kHz), the 8192-frame
// block rendered whole, no allocation in either call ("allocations").
#include "CountingAllocator.h"
#include "DadudOzuduv.h"
#include "../../tests/master/StandInPart.h"
#include "VstEventRecords.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace {

constexpr float kRate = 48000.0f;

class IdlePart : public StandInPart {
public:
    // Idle: nothing sounds; the frames asked for are counted.
    int renderPart(AudioBlockList&, int frames, int, int*, int, float, float) override
    {
        framesRendered += frames;
        return 1;
    }
    int processEvents(VstEvents* events) override
    {
        eventsSeen += events->numEvents;
        return 1;
    }
    long framesRendered = 0;
    long eventsSeen = 0;
};

class RenderMulti : public DadudOzuduv {
public:
    RenderMulti() : DadudOzuduv(8) {}
    ~RenderMulti() override { cleanup(); }
    MasterPart* createPartEngine(int, void*) override { return new IdlePart; }
    IdlePart& idle(int i) { return *static_cast<IdlePart*>(part(i)); }
};

RenderMulti& multi()
{
    static RenderMulti* m = [] {
        auto* made = new RenderMulti;
        made->constructPartEngines(nullptr);
        made->reset();
        made->setNumOutputs(16);
        made->setSampleRate(kRate);
        made->resume();
        // Every part on its own pair with a send, so every aux rack runs.
        for (int i = 0; i < 8; ++i) {
            made->setParameter(296 + i, 0, 0, float(i) / 50.0f);
            made->setParameter(231 + 4 * i + i % 4, 0, 0, 0.3f);
        }
        return made;
    }();
    return *m;
}

void BM_MasterRender(benchmark::State& state)
{
    RenderMulti& m = multi();
    const int frames = int(state.range(0));
    std::vector<std::vector<float>> outputs(16, std::vector<float>(size_t(frames), 1.0f));
    float* pointers[16];
    for (int c = 0; c < 16; ++c)
        pointers[c] = outputs[size_t(c)].data();
    m.processReplacing(nullptr, pointers, frames);
    const long renderedBefore = m.idle(0).framesRendered;
    const long before = benchAllocations.load();
    for (auto _ : state) {
        m.processReplacing(nullptr, pointers, frames);
        benchmark::ClobberMemory();
    }
    const long allocations = benchAllocations.load() - before;
    // Idle parts leave silence in every frame of every output.
    long unwritten = 0;
    for (const auto& channel : outputs)
        for (float x : channel)
            unwritten += x != 0.0f;
    const double perCall = double(m.idle(0).framesRendered - renderedBefore) / double(state.iterations());
    state.counters["allocations"] = double(allocations);
    state.counters["frames_per_call"] = perCall;
    state.counters["unwritten_frames"] = double(unwritten);
    state.counters["realtime_share"] =
        benchmark::Counter(double(frames) / kRate * double(state.iterations()),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.SetLabel("target realtime_share < 0.02 at 512");
}
BENCHMARK(BM_MasterRender)->Arg(128)->Arg(512)->Arg(4096)->Arg(8192)->Unit(benchmark::kMicrosecond);

// Sixteen events a block: controllers, an NRPN, notes and a program change,
// with learns bound to master parameters.
void BM_MasterProcessEvents(benchmark::State& state)
{
    RenderMulti& m = multi();
    static bool learned = false;
    if (!learned) {
        m.addLearn(88, 0xB0, 20, -1, 0, 0, 0, 0, nullptr, 0, 0);
        m.addLearn(112, 0xB0, 21, -1, 0, 0, 0, 0, nullptr, 0, 0);
        m.addLearn(183, 0x90, 60, -1, 0, 0, 0, 0, nullptr, 0, 0);
        learned = true;
    }
    const unsigned char bytes[16][3] = {{0xB0, 20, 64}, {0xB0, 21, 90}, {0xB0, 99, 1},  {0xB0, 98, 2},
                                        {0xB0, 6, 10},  {0xB0, 38, 3},  {0x90, 60, 100}, {0x80, 60, 0},
                                        {0x91, 64, 90}, {0x81, 64, 0},  {0xE0, 0, 64},   {0xD0, 40, 0},
                                        {0xB1, 1, 33},  {0xB1, 74, 12}, {0xC2, 5, 0},    {0xB0, 7, 100}};
    VstMidiEvent events[16] = {};
    std::vector<unsigned char> storage(sizeof(VstEvents) + 16 * sizeof(VstEvent*));
    auto* list = reinterpret_cast<VstEvents*>(storage.data());
    list->numEvents = 16;
    VstEvent** slots = list->events;
    for (int e = 0; e < 16; ++e) {
        events[e].type = kVstMidiEventType;
        events[e].byteSize = 32;
        slots[e] = reinterpret_cast<VstEvent*>(&events[e]);
    }
    const long before = benchAllocations.load();
    for (auto _ : state) {
        for (int e = 0; e < 16; ++e)
            for (int b = 0; b < 3; ++b)
                events[e].midiData[b] = char(bytes[e][b]);
        m.processEvents(list);
    }
    state.counters["allocations"] = double(benchAllocations.load() - before);
    state.counters["per_event_ns"] = benchmark::Counter(16.0 * double(state.iterations()),
                                                        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_MasterProcessEvents);

} // namespace
