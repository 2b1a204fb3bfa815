// A sound designer loads a pane preset onto a part: 72 controls of 8 routings each
// written by the product's part engine, read back replacing every control, and the
// pane's views rebuilt. Target: 30 ms on the main thread.
#include "CustomControl.h"
#include "CustomControlPane.h"
#include "SimpleString.h"
#include "VexoEngine.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Finds out which routing targets survive a save and load, fills every control with eight of them,
// saves that as a preset and times loading it again. The probe and the measured preset use the
// same path, so the second save replaces the first file. Part and pane share the controls: the
// code sets them on the part, and the pane saves and loads them.
constexpr int kPresetBenchRoutings = 8;
constexpr int kPresetBenchTargetsWanted = CustomControlPane::kControlCount * kPresetBenchRoutings;

// The parameters a part's document keeps routings for: every candidate is routed once,
// the pane is saved and read back, and the targets that came back are the usable ones.
std::vector<int> storedTargets(VexoEngine& part, CustomControlPane& pane, const SimpleString& path)
{
    // One counter runs across all controls, so no candidate is routed twice; it stops at 2552 or
    // when the controls are full.
    int next = 0;
    for (int i = 0; i < CustomControlPane::kControlCount; ++i) {
        CustomControl c;
        c.kind = 7;
        for (int r = 0; r < CustomControl::kMostRoutings && next < 2552; ++r)
            c.addRoutingTo(next++, 1);
        part.setCustomControl(i, c);
    }
    std::vector<int> targets;
    // A failed save or load returns an empty list, which the caller rejects by its size.
    if (!pane.savePreset(path, CustomControlPane::kPanePreset) ||
        !pane.loadPreset(path, CustomControlPane::kPanePreset))
        return targets;
    for (int i = 0; i < CustomControlPane::kControlCount; ++i) {
        CustomControl c;
        part.getCustomControl(i, c);
        // Keeps the first occurrence of each target, so the size of the list is the number of
        // distinct targets.
        for (int j = 0; j < c.getRoutingCount(); ++j)
            if (std::find(targets.begin(), targets.end(), c.routingTarget(j)) == targets.end())
                targets.push_back(c.routingTarget(j));
    }
    return targets;
}

void fillPresetControls(VexoEngine& part, const std::vector<int>& targets)
{
    for (int i = 0; i < CustomControlPane::kControlCount; ++i) {
        CustomControl c;
        c.kind = 7;
        // 37 and 144 share no factor, so the controls all land on different layers: control 4 gets
        // 148 % 144 = 4.
        c.layer = (i * 37) % 144;
        c.page = i % 8;
        c.x = 300 + 40 * (i % 12);
        c.y = 400 + 50 * (i / 12);
        c.label.assign("Control");
        // Takes a separate run of eight targets per control, control 2 using entries 16 to 23. The
        // list must hold at least kPresetBenchTargetsWanted entries, which the caller checks
        // first, as the index is not checked here.
        for (int r = 0; r < kPresetBenchRoutings; ++r)
            c.addRoutingTo(targets[std::size_t(kPresetBenchRoutings * i + r)], 1);
        part.setCustomControl(i, c);
    }
}

void BM_LoadPanePresetSeventyTwoByEight(benchmark::State& state)
{
    std::unique_ptr<VexoEngine> part(new VexoEngine(nullptr, 0, 756, nullptr, nullptr, nullptr, 0, nullptr));
    // A writable array, because mkdtemp puts the real name in place of the X characters.
    char folder[] = "/tmp/bench-pane-preset-XXXXXX";
    if (!mkdtemp(folder)) {
        state.SkipWithError("no temporary folder");
        return;
    }
    const SimpleString path((std::string(folder) + "/ccp_Bench.xml").c_str());
    CustomControlPaneSetup setup;
    setup.engine = part.get();
    setup.paneId = 756;
    setup.controlTagBase = 756 + 2552;
    setup.sceneTagBase = 756 + 2625;
    {
        // The inner block destroys the pane before the part it points at.
        CustomControlPane pane(setup);
        const std::vector<int> targets = storedTargets(*part, pane, path);
        if (int(targets.size()) < kPresetBenchTargetsWanted) {
            state.SkipWithError("the part keeps too few routing targets");
            return;
        }
        fillPresetControls(*part, targets);
        if (!pane.savePreset(path, CustomControlPane::kPanePreset))
            state.SkipWithError("the preset was not written");
        for (auto _ : state)
            if (!pane.loadPreset(path, CustomControlPane::kPanePreset))
                state.SkipWithError("the preset was not taken");
        int views = 0, routings = 0;
        // Counted from the state the last load left behind; with nothing lost, "routings" equals
        // kPresetBenchTargetsWanted.
        for (int i = 0; i < CustomControlPane::kControlCount; ++i) {
            views += pane.controlView(i) != nullptr;
            CustomControl c;
            if (part->getCustomControl(i, c))
                routings += c.getRoutingCount();
        }
        state.counters["views"] = double(views);
        state.counters["routings"] = double(routings);
    }
    // The file goes first, since rmdir removes only an empty folder.
    std::remove(path.text());
    rmdir(folder);
    state.SetLabel("target 30 ms");
}
BENCHMARK(BM_LoadPanePresetSeventyTwoByEight)->Unit(benchmark::kMillisecond);

} // namespace
