// The Audio Unit wrapper's cost on the render thread: Render of 128 frames to
// eight output elements, with a chord handed in through the unit's MIDI call,
// against the same plug-in's processEvents and processReplacing called
// directly with sixteen outputs. Target: the wrapper adds under 1 % of the
// 2.9 ms block budget (about 29 us; compare the two figures), and the MIDI
// calls and Render allocate nothing (the "allocations" counter, made on the
// calling thread only, must read 0).
#include "CVST2AUPlugin.h"
#include "DadudOzuduv.h"
#include "CountingAllocator.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

void useTemporaryDataFolders()
{
    static char folder[512];
    const char* tmp = std::getenv("TMPDIR");
    std::snprintf(folder, sizeof folder, "%s/brastel-au-XXXXXX", tmp && *tmp ? tmp : "/tmp");
    if (!mkdtemp(folder))
        std::abort();
    setenv("XDG_DATA_HOME", folder, 1);
    std::atexit([] { std::system((std::string("rm -rf '") + folder + "'").c_str()); });
}

constexpr int kFrames = 128;

struct UnitRig {
    UnitRig()
    {
        useTemporaryDataFolders();
        unit = new CVST2AUPlugin(nullptr);
        unit->PostConstructor();
        unit->DoInitialize();
        for (auto& b : buffers)
            b.assign(kFrames, 0.0f);
        for (int i = 0; i < 16; ++i)
            outputs[i] = buffers[i].data();
        stamp.flags = kAuTimeStampSampleTimeValid;
    }
    // A chord at the block's start and its release halfway.
    void chordThroughTheUnit()
    {
        for (int i = 0; i < 8; ++i)
            unit->MIDIEvent(i < 4 ? 0x90 : 0x80, static_cast<std::uint32_t>(60 + 4 * (i % 4)), i < 4 ? 100 : 0,
                            i < 4 ? 0 : kFrames / 2);
    }
    // The same chord in a block of event records, as a VST host hands it.
    void chordStraightToThePlugIn()
    {
        direct.clear();
        for (int i = 0; i < 8; ++i) {
            VstMidiEvent e{};
            e.type = kVstMidiEventType;
            e.byteSize = 24;
            e.deltaFrames = i < 4 ? 0 : kFrames / 2;
            e.midiData[0] = static_cast<char>(i < 4 ? 0x90 : 0x80);
            e.midiData[1] = static_cast<char>(60 + 4 * (i % 4));
            e.midiData[2] = static_cast<char>(i < 4 ? 100 : 0);
            direct.append(e);
        }
        unit->processEvents(direct.events());
    }
    CVST2AUPlugin* unit = nullptr;
    AuTimeStamp stamp;
    std::vector<float> buffers[16];
    float* outputs[16];
    VstEventBlock direct{8, 0};
};

UnitRig& rig()
{
    static UnitRig* r = new UnitRig;
    return *r;
}

void BM_RenderOfTheUnitToEightElements(benchmark::State& state)
{
    UnitRig& r = rig();
    std::uint32_t flags = 0;
    threadAllocations = 0;
    for (auto _ : state) {
        countingThisThread = true;
        r.chordThroughTheUnit();
        r.unit->Render(&flags, r.stamp, kFrames);
        countingThisThread = false;
        r.stamp.sampleTime += kFrames;
        benchmark::DoNotOptimize(r.unit->GetOutput(0)->GetChannelData(0)[0]);
    }
    state.counters["allocations"] = static_cast<double>(threadAllocations.load());
    state.counters["dropped"] = static_cast<double>(r.unit->droppedEvents());
    state.SetItemsProcessed(state.iterations() * kFrames);
}

void BM_ProcessReplacingOfThePlugInDirectly(benchmark::State& state)
{
    UnitRig& r = rig();
    r.unit->setNumOutputs(16);
    for (auto _ : state) {
        r.chordStraightToThePlugIn();
        r.unit->processReplacing(nullptr, r.outputs, kFrames);
        benchmark::DoNotOptimize(r.outputs[0][0]);
    }
    state.SetItemsProcessed(state.iterations() * kFrames);
}

BENCHMARK(BM_RenderOfTheUnitToEightElements)->Unit(benchmark::kMicrosecond)->Repetitions(3);
BENCHMARK(BM_ProcessReplacingOfThePlugInDirectly)->Unit(benchmark::kMicrosecond)->Repetitions(3);

} // namespace
