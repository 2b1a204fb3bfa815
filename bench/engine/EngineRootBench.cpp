// The engine root's per-block work at the master's size (24548 parameters):
// the deferred change pass with 160 changed parameters per call, and 200
// events pushed and dispatched per 128-frame block. Target: both together
// within 0.2 % of the 2.9 ms block budget (5.8 us), with no allocation after
// construction (the engine tests count allocations of the same calls).
#include "../dsp/BenchBudget.h"
#include "RhEngine.h"
#include "VstEventRecords.h"

#include <cstring>
#include <time.h>

namespace {

// CPU time of the calling thread: the machine is shared, and wall-clock spans
// would count the time the thread was preempted.
double threadSeconds()
{
    timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
}

class BenchEngine : public RhEngine {
public:
    BenchEngine() : RhEngine(1, 24548) {}
    void applyParameterChange(int index, float value) override
    {
        sink += value + float(index);
    }
    int render(AudioBlockList**, int, float, float, int, int) override { return 1; }
    int handleEvent(VstEvent* event, int lateness) override
    {
        handled += lateness + reinterpret_cast<const unsigned char*>(event)[25];
        return 1;
    }
    float sink = 0.0f;
    long handled = 0;
};

VstMidiEvent noteOn(int note)
{
    VstMidiEvent e;
    std::memset(&e, 0, sizeof(e));
    e.type = kVstMidiEventType;
    e.byteSize = 32;
    e.midiData[0] = char(0x90);
    e.midiData[1] = char(note);
    e.midiData[2] = 100;
    return e;
}

} // namespace

static void BM_DeferredPassAndEventsPerBlock(benchmark::State& state)
{
    BenchEngine engine;
    // The host's list of 200 events for the block.
    VstMidiEvent events[200];
    VstEvent* pointers[200];
    for (int i = 0; i < 200; ++i) {
        events[i] = noteOn(i % 128);
        events[i].deltaFrames = i % 128;
        pointers[i] = reinterpret_cast<VstEvent*>(&events[i]);
    }
    alignas(VstEvents) unsigned char listBytes[sizeof(VstEvents) + 200 * sizeof(VstEvent*)];
    VstEvents* list = reinterpret_cast<VstEvents*>(listBytes);
    list->numEvents = 200;
    std::memcpy(list->events, pointers, sizeof(pointers));
    int next = 0;
    for (auto _ : state) {
        // 160 changes spread over the table, as a patch load leaves them; the
        // sets come from other threads and are not timed.
        for (int k = 0; k < 160; ++k) {
            engine.setParameter(next, 0, 0, 0.5f);
            next = (next + 151) % 24548;
        }
        const double start = threadSeconds();
        engine.flushParameterChanges();
        engine.processEvents(list);
        engine.dispatchDueEvents(128);
        state.SetIterationTime(threadSeconds() - start);
    }
    benchmark::DoNotOptimize(engine.sink);
    benchmark::DoNotOptimize(engine.handled);
    reportBudget(state, 0.002 * kBlockBudgetSeconds * 1e9);
}
BENCHMARK(BM_DeferredPassAndEventsPerBlock)->UseManualTime();

// The deferred pass for a single change at the end of the table: a whole walk.
static void BM_DeferredPassOneChangeAtTheEnd(benchmark::State& state)
{
    BenchEngine engine;
    engine.setParameter(0, 0, 0, 1.0f);
    for (auto _ : state) {
        engine.setParameter(24547, 0, 0, 0.5f);
        engine.flushParameterChanges();
    }
    benchmark::DoNotOptimize(engine.sink);
    reportBudget(state, 0.002 * kBlockBudgetSeconds * 1e9);
}
BENCHMARK(BM_DeferredPassOneChangeAtTheEnd);
