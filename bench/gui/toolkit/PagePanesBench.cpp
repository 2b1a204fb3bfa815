// Page switches and progress polls as the editor makes them. A tab pane of 12 pages
// (each a pane of 40 labels) in an editor-sized frame: one tab switch followed by the
// frame's idle repaint. A bound progress display polled at every idle: the poll of an
// unchanged figure (which must cost next to nothing), and a changed figure with its
// repaint.
#include "Frame.h"
#include "FrameDriver.h"
#include "GOPane.h"
#include "PagePanes.h"
#include "PaneController.h"
#include "ProgressDisplays.h"
#include "TextLabel.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <vector>

namespace {

class BenchController : public PaneController {
public:
    explicit BenchController(kit::Frame* frame) { frame_ = frame; }
};

struct Editor {
    Editor() : frame(new kit::Frame(kit::Rect(0, 0, 1160, 670), nullptr, nullptr)), controller(frame), driver(frame) {}
    ~Editor()
    {
        frame->removeAll(false);
        frame->forget();
    }
    kit::Frame* frame;
    BenchController controller;
    kit::FrameDriver driver;
};

// A pane that deletes the labels it holds.
class LabelPage : public GOPane {
public:
    explicit LabelPage(int page) : GOPane(nullptr, -1)
    {
        for (int i = 0; i < 40; ++i) {
            auto* label = new TextLabel(20 + (i % 8) * 130, 60 + (i / 8) * 40 + page, 120, 20, nullptr, 0, -1, 1);
            label->setText("Page label");
            addControl(label);
        }
    }
    ~LabelPage() override { deleteOwnedViews(); }
};

void BM_TabSwitchWithRepaint(benchmark::State& state)
{
    Editor editor;
    TabPane tabs(12, 20, 20, 80, 24, 0, 0, nullptr, 1, 0, 0, false, kit::Color(40, 40, 40), kit::Color(200, 120, 0),
                 nullptr, false, false, -1, 0);
    tabs.setViewSize(kit::Rect(0, 0, 1160, 670));
    editor.frame->addView(&tabs);
    tabs.setController(&editor.controller);
    std::vector<LabelPage*> pages;
    for (int i = 0; i < 12; ++i) {
        pages.push_back(new LabelPage(i));
        tabs.addPage(pages.back(), nullptr);
    }
    editor.driver.idle();
    std::int32_t next = 1;
    for (auto _ : state) {
        tabs.showPage(next, false);
        benchmark::DoNotOptimize(editor.driver.idle());
        next = (next + 1) % 12;
    }
    editor.frame->removeView(&tabs, false);
    for (GOPane* page : pages) {
        if (auto* parent = dynamic_cast<kit::Container*>(page->getParentView()))
            parent->removeView(page, false);
        page->forget();
    }
}
BENCHMARK(BM_TabSwitchWithRepaint)->Unit(benchmark::kMicrosecond);

void BM_BoundPoll(benchmark::State& state)
{
    const bool changing = state.range(0) != 0;
    Editor editor;
    GOPane pane(nullptr, 1);
    pane.setViewSize(kit::Rect(0, 0, 1160, 670));
    editor.frame->addView(&pane);
    pane.setController(&editor.controller);
    std::atomic<float> progress{0.3f};
    auto* display = new BoundProgressDisplay(&progress, 53, 12, "Library", 200, 16, true, nullptr);
    display->addToPane(&pane);
    display->poll();
    editor.driver.idle();
    int step = 0;
    for (auto _ : state) {
        if (changing)
            progress.store(float(step++ % 101) / 100.0f);
        display->poll();
        benchmark::DoNotOptimize(editor.driver.idle());
    }
    display->removeFromPane(&pane);
    pane.deleteOwnedViews();
    editor.frame->removeView(&pane, false);
}
BENCHMARK(BM_BoundPoll)->Arg(0)->Arg(1)->ArgNames({"changing"})->Unit(benchmark::kMicrosecond);

} // namespace
