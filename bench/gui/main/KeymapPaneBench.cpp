// The keymap pane of a part: building it (1,536 menus; the slot grid's 896 menus hold
// 129 note entries each, about 115,000 entries) — target under 200 ms and under 30 MB
// of heap — and one edit of the keymap with the refresh of both grids that follows it:
// target under 10 ms. The pane stands over a holder of a 64-entry keymap with two slot
// names, as a part without a sampled source gives; it has no engine, so neither undo
// nor the data folder is part of the figures.
#include "DrumKitKeymap.h"
#include "KeymapPresetsPane.h"
#include "StringList.h"

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <algorithm>

namespace keymapbench {

class Holder : public DrumKeymapOwner {
public:
    Holder()
    {
        for (int i = 0; i < 64; ++i)
            keymap.addMapEntry(24 + i, i % 54, i % 4 == 0 ? 64 : -1, 0, 63);
    }
    void copyDrumKeymap(DrumKitKeymap& out) override { out.copyFrom(keymap); }
    void setDrumKeymap(const DrumKitKeymap& k) override { keymap.copyFrom(k); }
    void getKeymapSlotNames(StringList& names) override
    {
        names.addCString("0. Side-Stick");
        names.addCString("1. Side-Stick 2");
    }
    DrumKitKeymap keymap{"bench"};
};

double heapMegabytes()
{
    const struct mallinfo2 info = mallinfo2();
    return double(info.uordblks + info.hblkhd) / (1024.0 * 1024.0);
}

void BM_BuildKeymapPane(benchmark::State& state)
{
    Holder holder;
    double heap = 0;
    int menus = 0, entries = 0;
    for (auto _ : state) {
        const double before = heapMegabytes();
        auto* pane = new KeymapPresetsPane(0, 0, nullptr, nullptr, &holder);
        state.PauseTiming();
        heap = std::max(heap, heapMegabytes() - before);
        menus = KeymapGrid::kRowCount * (KeymapNoteGrid::kMenusPerRow + KeymapSlotGrid::kMenusPerRow);
        entries = 0;
        for (int row = 0; row < KeymapGrid::kRowCount; ++row)
            for (int c = 0; c < KeymapSlotGrid::kMenusPerRow; ++c)
                entries += pane->slotGrid()->menuAt(row, c)->countEntries();
        state.ResumeTiming();
        pane->forget();
    }
    state.counters["heap MB"] = heap;
    state.counters["menus"] = menus;
    state.counters["slot grid entries"] = entries;
}
BENCHMARK(BM_BuildKeymapPane)->Unit(benchmark::kMillisecond);

void BM_KeymapRefreshAfterOneEdit(benchmark::State& state)
{
    Holder holder;
    auto* pane = new KeymapPresetsPane(0, 0, nullptr, nullptr, &holder);
    int k = 0;
    for (auto _ : state) {
        // A slot added to a note, then taken away again: each hands the keymap back
        // and refreshes both grids.
        if (k++ % 2 == 0)
            pane->addMapping(60, 3);
        else
            pane->removeMapping(60, 3);
    }
    state.counters["entries"] = holder.keymap.getEntryCount();
    pane->forget();
}
BENCHMARK(BM_KeymapRefreshAfterOneEdit)->Unit(benchmark::kMillisecond);

} // namespace keymapbench
