// A thousand drag moves of the whole selection of a 64-step pattern in the step
// pattern editor, each moving every step and committing the pattern to a real
// arpeggiator through the host. Target: under 100 ms for the thousand, measured on
// the grid's own work (the moves reach the grid as the frame hands them on). The
// second benchmark delivers them through a headless frame, where each move also
// paints the grid at once, and shows what that painting adds. The history's
// snapshot count is reported; it stays bounded however long the musician drags.
#include "../../../tests/master/ArpStandInPart.h"
#include "../../support/BenchPartEngine.h"
#include "Frame.h"
#include "FrameDriver.h"
#include "PartEditorFaces.h"
#include "PatternEditorPane.h"
#include "PatternGridControl.h"

#include <benchmark/benchmark.h>

namespace patterneditorbench {

constexpr int kSteps = 64;
constexpr int kTps = 1152;
constexpr int kX = 369;
constexpr int kY = 190;

class BenchArpHost : public PatternEditorHost {
public:
    explicit BenchArpHost(Arpeggiator& arp) : arp_(arp) {}
    int hostQueryA() override { return 0; }
    void hostNoticeA() override {}
    int hostQueryB() override { return 1; }
    void hostNoticeB() override {}
    int hostQueryC() override { return 0; }
    int hostQueryD() override { return 0; }
    void auditionNote(int, int) override {}
    float songPositionInBeats() override { return 0.0f; }
    float clockStepInBeats() override { return 0.25f; }
    int clockStepTicks() override { return kTps; }
    float hostScale() override { return 1.0f; }
    void copyNoteTables(std::int32_t*, std::int32_t*) override {}
    int hostQueryE() override { return 9; }
    void hostNoticeC() override {}
    void replacePatternSteps(const SliceSequence& steps) override
    {
        arp_.setPatternSteps(steps, false, false);
        ++commits;
    }
    int hostQueryF() override { return 0; }
    int hostQueryG() override { return 0; }
    int hostQueryH() override { return 0; }
    int hostQueryI() override { return 0; }
    long commits = 0;

private:
    Arpeggiator& arp_;
};

SliceSequence sixtyFourSteps()
{
    SliceSequence s(1);
    s.steps.clear();
    for (int i = 0; i < kSteps; ++i) {
        SliceSequenceStep step;
        // Half-column steps over eight bars, notes within the rows on show.
        step.init(i * kTps / 2, i * kTps / 2 + kTps / 2, 70 - i % 24, 100, -1);
        s.appendStep(&step);
    }
    SliceSequenceStep marker;
    marker.init(8 * 4 * 4608, 0, -1, 127, -1);
    s.appendStep(&marker);
    return s;
}

struct DragScene {
    DragScene() : arp(&arpPart), engine(1), host(arp)
    {
        pane = new PatternEditorPane(kX, kY, &owner, 756, 602, 310, &engine, &host, &arp);
        arp.setPatternSteps(sixtyFourSteps(), false, false);
        pane->setParameter(756 + PatternEditorPane::kLengthOffset, 1.0f);
        for (int i = 0; i < kSteps; ++i)
            pane->grid()->select(i);
    }
    ~DragScene() { pane->forget(); }
    ArpStandInPart arpPart;
    Arpeggiator arp;
    BenchPartEngine engine;
    BenchArpHost host;
    GOControlListener owner;
    PatternEditorPane* pane = nullptr;
};

void BM_ThousandDragMovesOfSixtyFourSteps(benchmark::State& state)
{
    DragScene s;
    PatternGridControl* grid = s.pane->grid();
    const double x = grid->getViewSize().left + 5;
    const double y = grid->getViewSize().top + 5;
    const std::int32_t buttons = kit::kLButton | kit::kCommand;
    int most = 0;
    for (auto _ : state) {
        kit::Point press(x, y);
        grid->onMouseDown(press, buttons);
        for (int m = 0; m < 1000; ++m) {
            // Back and forth by two columns and a row: every move changes every step.
            kit::Point to(x + ((m % 2) ? 0 : 26), y + ((m % 2) ? 0 : 11));
            grid->onMouseMoved(to, buttons);
        }
        grid->onMouseUp(press, buttons);
        most = std::max(most, grid->historyCount());
    }
    state.counters["commits"] = double(s.host.commits);
    state.counters["history"] = most;
    state.counters["historyLimit"] = PatternGridControl::kHistoryLimit;
}
BENCHMARK(BM_ThousandDragMovesOfSixtyFourSteps)->Unit(benchmark::kMillisecond);

void BM_ThousandPaintedDragMovesOfSixtyFourSteps(benchmark::State& state)
{
    DragScene s;
    kit::Frame frame(kit::Rect(0, 0, 1160, 670), nullptr, nullptr);
    kit::FrameDriver driver(&frame);
    frame.addView(s.pane);
    driver.idle();
    PatternGridControl* grid = s.pane->grid();
    const double x = grid->getViewSize().left + 5;
    const double y = grid->getViewSize().top + 5;
    const std::int32_t buttons = kit::kLButton | kit::kCommand;
    for (auto _ : state) {
        driver.mouseDown(x, y, buttons);
        for (int m = 0; m < 1000; ++m)
            driver.mouseMoved(x + ((m % 2) ? 0 : 26), y + ((m % 2) ? 0 : 11), buttons);
        driver.mouseUp(x, y, buttons);
    }
    state.counters["commits"] = double(s.host.commits);
    frame.removeView(s.pane, false);
}
BENCHMARK(BM_ThousandPaintedDragMovesOfSixtyFourSteps)->Unit(benchmark::kMillisecond);

} // namespace patterneditorbench
