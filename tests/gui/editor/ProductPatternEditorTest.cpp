// The step pattern editor inside the product: no page places it, so the test puts it
// into the frame of the product's editor (the plug-in started through its entry point
// by the test host) with part 0's own part editor as its host, draws and edits steps
// by injected presses, and reads the pattern back from part 0's arpeggiator. The
// committed pattern, written out as a MIDI file, is read by python3-mido and midicsv.
// A part editor handed a pattern host builds the pane as its "Pattern" page.
#include "Arpeggiator.h"
#include "MidiFileReaders.h"
#include "MidiPatternDragView.h"
#include "PartEditor.h"
#include "PartEditorFaces.h"
#include "PartEditorInstalled.h"
#include "PartEditorInterface.h"
#include "PartEditorTestSupport.h"
#include "PatternEditorPane.h"
#include "PatternGridControl.h"
#include "ProductPaneSupport.h"
#include "RhLayeredSynth.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace productpatterneditor {

using namespace midifilereaders;

constexpr std::int32_t kPaneX = 269 + 100;
constexpr std::int32_t kPaneY = 190;
constexpr std::int32_t kGridLeft = kPaneX + 180;

// The pane as the test places it, noting the parameters that reach it.
class WatchedPatternPane : public PatternEditorPane {
public:
    using PatternEditorPane::PatternEditorPane;
    void setParameter(std::int32_t index, float value) override
    {
        seen.push_back(index);
        PatternEditorPane::setParameter(index, value);
    }
    std::vector<std::int32_t> seen;
};

double cellX(float column) { return kGridLeft + column * 13; }
double cellY(int row) { return kPaneY + row * 11 + 5; }

TEST(ProductPatternEditor, AStepDrawnInTheProductsEditorReachesPartOnesArpeggiatorAndKeepsItsHistory)
{
    // The module registers the product's part editor at start-up.
    PartEditorInstalled installed;
    producteditor::Session s;
    ASSERT_TRUE(s.open());
    kit::ScriptedResponder user;
    productpane::ResponderScope scope(&user);
    s.window()->showMainPage(0);
    s.idle(1);
    PartEditorInterface* partPane = s.window()->getPartPane(0);
    ASSERT_NE(partPane, nullptr);
    auto* host = dynamic_cast<PatternEditorHost*>(partPane);
    ASSERT_NE(host, nullptr) << "part 0's pane is not a part editor";
    auto* part = dynamic_cast<RhLayeredSynth*>(s.master->part(0));
    ASSERT_NE(part, nullptr);
    Arpeggiator* arp = part->arpeggiator();
    ASSERT_NE(arp, nullptr);
    const std::int32_t P = s.master->partParameterBase(0);

    auto* pane = new WatchedPatternPane(kPaneX, kPaneY, partPane, P, 602, 310, part, host);
    partPane->addSubPane(pane);
    partPane->updateParameterIndex(true);
    s.idle(2);
    const int tps = host->clockStepTicks();
    ASSERT_GT(tps, 0);
    EXPECT_EQ(pane->grid()->ticksPerColumn(), tps);
    // The grid carries tag 0 and value 0: its notices must not write host parameter 0.
    s.plugin->setParameter(0, 0.37f);
    s.idle(1);
    const float masterZero = s.plugin->getParameter(0);
    ASSERT_NE(masterZero, 0.0f);

    // A press on row 0, column 3 draws note 70 there.
    s.driver->mouseDown(cellX(3.5f), cellY(0));
    s.driver->mouseUp(cellX(3.5f), cellY(0));
    s.idle(3);
    SliceSequence held;
    ASSERT_TRUE(copyArpeggiatorPattern(part, arp, held));
    ASSERT_EQ(held.count(), 2);
    EXPECT_EQ(held.stepAt(0)->sliceIndex, 70);
    EXPECT_EQ(held.stepAt(0)->begin, 3 * tps);
    EXPECT_EQ(held.stepAt(0)->end, 4 * tps);
    EXPECT_EQ(held.stepAt(0)->velocity, 127);
    // The arpeggiator raised "ArpTrigger"; the window shows the part's parameters
    // again as it does after any change the editor hears of. The echo of the grid's
    // own commit leaves the grid and its history as they were.
    s.editor->setParameter(P + PatternEditorPane::kTriggerOffset, 1.0f);
    s.idle(2);
    EXPECT_NE(std::find(pane->seen.begin(), pane->seen.end(), P + PatternEditorPane::kTriggerOffset),
              pane->seen.end());
    EXPECT_EQ(pane->reloadCount(), 0);
    EXPECT_EQ(pane->grid()->historyCount(), 1);
    ASSERT_EQ(pane->grid()->steps().count(), 2);
    // The grid's own notice wrote no host parameter.
    EXPECT_EQ(s.plugin->getParameter(0), masterZero);

    // A second step in row 2, column 5, then dragged down 27 pixels to velocity 100.
    s.driver->mouseDown(cellX(5.5f), cellY(2));
    s.driver->mouseUp(cellX(5.5f), cellY(2));
    s.driver->mouseDown(cellX(5.5f), cellY(2));
    s.driver->mouseMoved(cellX(5.5f), cellY(2) + 27);
    s.driver->mouseUp(cellX(5.5f), cellY(2) + 27);
    s.idle(2);
    ASSERT_TRUE(copyArpeggiatorPattern(part, arp, held));
    ASSERT_EQ(held.count(), 3);
    EXPECT_EQ(held.stepAt(1)->sliceIndex, 68);
    EXPECT_EQ(held.stepAt(1)->velocity, 100);
    EXPECT_EQ(pane->grid()->historyCount(), 3);

    // The committed pattern as a MIDI file, read by two other programs.
    const std::string dir = brastel::test::makeTempDir("patterneditor");
    const std::string path = dir + "/pattern.mid";
    MidiPatternDragView view(0, 0, 30, 20, 0, nullptr, true);
    view.setPattern("pattern", &held, 0, 0.0f);
    ASSERT_TRUE(view.writeMidiFile(false, path.c_str()));
    const std::vector<Event> expected = expectedEvents(
        {{3 * tps, 4 * tps, 70, 127}, {5 * tps, 6 * tps - MidiPatternDragView::kLastNoteShortening, 68, 100}}, 0);
    for (const FileContents& f : {readWithMido(path), readWithMidicsv(path)}) {
        EXPECT_EQ(f.division, int(held.ticksPerQuarter));
        EXPECT_EQ(f.notes, expected);
    }

    // Undo takes the velocity back in the engine.
    pane->grid()->undoRedo(false);
    ASSERT_TRUE(copyArpeggiatorPattern(part, arp, held));
    ASSERT_EQ(held.count(), 3);
    EXPECT_EQ(held.stepAt(1)->velocity, 127);

    // A pattern another writer put there is read back when the window shows the change.
    const std::size_t seenBefore = pane->seen.size();
    arp->setPatternSteps(held, false, false);
    SliceSequence other(held);
    other.stepAt(0)->sliceIndex = 60;
    arp->setPatternSteps(other, false, false);
    s.editor->setParameter(P + PatternEditorPane::kTriggerOffset, 1.0f);
    s.idle(2);
    EXPECT_GT(pane->seen.size(), seenBefore);
    EXPECT_EQ(pane->reloadCount(), 1);
    EXPECT_EQ(pane->grid()->historyCount(), 0);
    EXPECT_EQ(pane->grid()->steps().stepAt(0)->sliceIndex, 60);

    partPane->removeSubPane(pane, true);
    pane->forget();
    brastel::test::runCommand("rm -rf '" + dir + "'");
}

TEST(ProductPatternEditor, APartEditorGivenAPatternHostBuildsTheEditorAsItsPatternPage)
{
    const PartPaneMakerFunction before = registerPartPaneMaker(PartPaneKind::PatternEditor, makePatternEditorPane);
    {
        petest::ScopedSettings settings;
        int patternHost = 0;
        petest::EditorScope scope(0, &patternHost);
        ASSERT_TRUE(scope.editor->isBuilt());
        auto* pane = dynamic_cast<PatternEditorPane*>(scope.editor->pageAt(PartEditor::kPatternPage));
        ASSERT_NE(pane, nullptr);
        EXPECT_EQ(pane->getPaneId(), scope.setup.firstParameter);
        EXPECT_EQ(pane->grid()->getViewSize(),
                  kit::Rect(petest::kX + 280, petest::kY + 190, petest::kX + 280 + 422, petest::kY + 190 + 264));
        EXPECT_EQ(pane->lengthMarker()->getTag(), scope.setup.firstParameter + 2639);
        EXPECT_EQ(pane->clockMenu()->getTag(), scope.setup.firstParameter + 2638);
    }
    registerPartPaneMaker(PartPaneKind::PatternEditor, before);
}

} // namespace productpatterneditor
