// A filter preset loaded through the layer's Filter page: the file read into the 78
// parameters of the filter module, one undo step recorded (the part's state written to
// the undo ring), every value reported to the owner, which hands it back to the page as
// the editor does, and the page redrawn. Target: under 2 ms a load. Two presets take
// turns, so that each load changes the values; the ring is emptied between loads
// outside the timing, so that each load records its own step.
#include "../../support/BenchPartEngine.h"
#include "BitmapCache.h"
#include "FilterPane.h"
#include "Frame.h"
#include "LayerEditPane.h"
#include "SimpleString.h"
#include "UndoManager.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>

namespace filterpresetloadbench {

using Clock = std::chrono::steady_clock;

class FolderEngine : public BenchPartEngine {
public:
    explicit FolderEngine(std::string folder) : folder_(std::move(folder)) {}
    void getDataFolder(SimpleString& path) override { path.assign(folder_.c_str()); }

private:
    std::string folder_;
};

class BenchUndo : public UndoManager {
public:
    void completeLastStep(const char* path) override
    {
        if (UndoStep* last = lastStep(); last != nullptr && path != nullptr)
            setAfterState(last, path, passedPathSerial());
    }
};

// The editor's part: a reported value goes back to the page's controls.
struct EchoOwner : GOControlListener {
    void valueChanged(kit::DrawContext*, kit::Control* control) override
    {
        if (pane && control && control->getTag() >= 0)
            pane->setParameter(control->getTag(), control->getValue());
    }
    FilterPane* pane = nullptr;
};

void BM_FilterPresetLoadThroughThePage(benchmark::State& state)
{
    setResourceBundleIdentifier(BRASTEL_BUNDLE_FOLDER "/Contents/Resources");
    const char* tmp = std::getenv("TMPDIR");
    std::string folder = std::string(tmp && *tmp ? tmp : "/tmp") + "/filter-preset-bench-XXXXXX";
    if (!mkdtemp(folder.data())) {
        state.SkipWithError("no temporary folder");
        return;
    }
    constexpr int kEngineBase = 7 + 300;
    constexpr int kTagBase = 756 + kEngineBase;
    double worst = 0;
    {
        FolderEngine engine(folder);
        BenchUndo undo;
        engine.setUndoManager(&undo);
        engine.setPartNumber(0);
        EchoOwner owner;
        auto* pane = new FilterPane(4, 150, kTagBase, 0, &owner, &engine, kEngineBase, 578, 210, FilterPane::Bitmaps());
        owner.pane = pane;
        auto* frame = new kit::Frame(kit::Rect(0, 0, 1160, 670), nullptr, nullptr);
        frame->addView(pane);

        // Two presets written by the page itself, every place of the module set apart.
        const std::string paths[2] = {folder + "/Bright.filter", folder + "/Dark.filter"};
        for (int k = 0; k < 2; ++k) {
            for (int i = 0; i < FilterPane::kParameterCount; ++i)
                engine.setParameter(kEngineBase + i, 0, 0, float((i * 7 + k * 13) % 50) / 50.0f);
            pane->savePreset(SimpleString(paths[k].c_str()), FilterPane::kMenuTag);
        }
        frame->drawAll();
        int next = 0;
        for (auto _ : state) {
            const Clock::time_point start = Clock::now();
            pane->loadPreset(SimpleString(paths[next].c_str()), FilterPane::kMenuTag);
            frame->drawAll();
            worst = std::max(worst, std::chrono::duration<double, std::milli>(Clock::now() - start).count());
            state.PauseTiming();
            if (undo.stepCount() != 1) {
                state.SkipWithError("a load is not one undo step");
                break;
            }
            undo.removeSteps(-1);
            next = 1 - next;
            state.ResumeTiming();
        }
        frame->removeView(pane, false);
        pane->forget();
        frame->forget();
        engine.setUndoManager(nullptr);
    }
    state.counters["worst_ms"] = worst;
    state.counters["target_ms"] = 2;
    std::system(("rm -rf '" + folder + "'").c_str());
}
BENCHMARK(BM_FilterPresetLoadThroughThePage)->Unit(benchmark::kMicrosecond)->Iterations(200);

} // namespace filterpresetloadbench
