// The main-thread lookups a browser makes for its learned rows: the learns of
// one item at one load target, and every load learn, in a table of 2000 learns
// of which 500 load items.
#include "LibraryItemRef.h"
#include "MidiLearnManager.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// Times two lookups in a manager that fillTable has filled beforehand, outside the timed loops.
// The engine is a stub whose callbacks return constants or their own input, so it adds next to
// nothing to the figures. Each benchmark declares its engine before the manager built on its
// address, so the engine is destroyed last.
class LookupEngine : public MidiLearnEngine {
public:
    int applyParameterRecord(int, float*, const char*, MidiLearn* learn, int) override { return learn->target; }
    float getLearnedParameterValue(int) override { return 0.0f; }
    float getParameterEx(int, int) override { return 0.0f; }
    int getPartCount() override { return 8; }
    float filterParameterValue(int, float value) override { return value; }
    void notifyGuiListener() override {}
};

void fillTable(MidiLearnManager& manager)
{
    LibraryItemRef item;
    for (int i = 0; i < 2000; ++i) {
        // A channel takes controllers 0 to 119 before the next begins. 16 * 120 is 1920, so the
        // last 80 learns wrap to channel 0 and repeat controllers 0 to 79.
        const int channel = (i / 120) % 16;
        if (i % 4 == 0) {
            // Load learns: 50 items over the part targets of 8 parts.
            item.name.assign(("Item " + std::to_string(i % 50)).c_str());
            item.library.assign("Library");
            manager.addLearn(kLearnPatchTargetBase + (i / 4) % 8, 0xB0, i % 120, channel, 0, 0, 1, 0, &item, 0, 0);
        } else {
            manager.addLearn(i, 0xB0, i % 120, channel, 0, 0, 1, 0, nullptr, 0, 0);
        }
    }
}

void BM_ItemLearnsAtALoadTarget2000Learns_target_under_50us(benchmark::State& state)
{
    LookupEngine engine;
    MidiLearnManager manager(&engine);
    fillTable(manager);
    // This item at base + 2 comes from i = 8, 808 and 1608; other moduli in fillTable could leave
    // nothing to find.
    const char* const names[2] = {"Item 8", "Library"};
    MidiLearn first;
    std::vector<std::unique_ptr<MidiLearn>> list;
    for (auto _ : state) {
        // Frees the previous pass's entries inside the timed loop, so their destruction counts in
        // the figure, while the vector keeps its capacity.
        list.clear();
        benchmark::DoNotOptimize(manager.copyItemLearns(kLearnPatchTargetBase + 2, names, 999, &list, &first));
    }
    state.SetLabel("target 50000 ns per item");
}
BENCHMARK(BM_ItemLearnsAtALoadTarget2000Learns_target_under_50us);

void BM_CollectLoadLearns2000Learns_target_under_500us(benchmark::State& state)
{
    LookupEngine engine;
    MidiLearnManager manager(&engine);
    fillTable(manager);
    std::vector<std::unique_ptr<MidiLearn>> list;
    for (auto _ : state) {
        list.clear();
        benchmark::DoNotOptimize(manager.copyLoadLearns(list));
    }
    state.SetLabel("target 500000 ns per collection");
}
BENCHMARK(BM_CollectLoadLearns2000Learns_target_under_500us);

} // namespace
