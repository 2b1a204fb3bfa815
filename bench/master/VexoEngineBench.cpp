// The product part's text for the host: getChunk and setChunk of a part
// without samples (target 10 ms each, main thread); and its MIDI filter per
// event (target 0.5 us): a host note-on on another channel (refused), a
// controller on the part's channel (processed) and, with the input mapper in
// Live mode, a note-off of a key that does not sound (decided by the mapper,
// then processed).
#include "InputMapper.h"
#include "RhEngine.h"
#include "VexoEngine.h"
#include "VstEventRecords.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

class BenchMaster : public RhEngine {
public:
    BenchMaster() : RhEngine(1, 86) {}
    void applyParameterChange(int, float) override {}
    int render(AudioBlockList**, int, float, float, int, int) override { return 1; }
};

VexoEngine* makePart()
{
    auto* part = new VexoEngine(nullptr, 0, 756, nullptr, nullptr, nullptr, 0, nullptr);
    part->setSampleRate(44100.0f);
    part->allocateVoices();
    part->setMidiChannel(2);
    return part;
}

void BM_PartGetChunk(benchmark::State& state)
{
    VexoEngine* part = makePart();
    long bytes = 0;
    for (auto _ : state) {
        void* data = nullptr;
        bytes = part->getChunk(&data, 0);
        benchmark::DoNotOptimize(data);
    }
    state.counters["bytes"] = double(bytes);
    delete part;
}
BENCHMARK(BM_PartGetChunk)->Unit(benchmark::kMillisecond);

void BM_PartSetChunk(benchmark::State& state)
{
    VexoEngine* part = makePart();
    void* data = nullptr;
    const int size = part->getChunk(&data, 0);
    const std::vector<char> text(static_cast<const char*>(data), static_cast<const char*>(data) + size);
    for (auto _ : state) {
        part->setLoadFlags(kLoadEverything);
        part->setChunk(text.data(), int(text.size()), 0);
    }
    delete part;
}
BENCHMARK(BM_PartSetChunk)->Unit(benchmark::kMillisecond);

VstMidiEvent midiEvent(int status, int data1, int data2)
{
    VstMidiEvent event;
    std::memset(&event, 0, sizeof event);
    event.type = kVstMidiEventType;
    event.byteSize = sizeof event;
    event.midiData[0] = char(status);
    event.midiData[1] = char(data1);
    event.midiData[2] = char(data2);
    return event;
}

void handleEvents(benchmark::State& state, bool withMapper)
{
    BenchMaster master;
    InputMapper mapper(&master, 1);
    VexoEngine* part = makePart();
    if (withMapper)
        part->setInputMapper(&mapper);
    VstMidiEvent events[3] = {midiEvent(0x90 | 5, 60, 100), midiEvent(0xB0 | 2, 1, 64), midiEvent(0x80 | 5, 61, 0)};
    for (auto _ : state)
        for (VstMidiEvent& event : events)
            benchmark::DoNotOptimize(part->handleEvent(reinterpret_cast<VstEvent*>(&event), 0));
    state.SetItemsProcessed(state.iterations() * 3);
    part->setInputMapper(nullptr);
    delete part;
}

void BM_PartHandleEvent(benchmark::State& state) { handleEvents(state, false); }
BENCHMARK(BM_PartHandleEvent);

void BM_PartHandleEventLiveMapper(benchmark::State& state) { handleEvents(state, true); }
BENCHMARK(BM_PartHandleEventLiveMapper);

} // namespace
