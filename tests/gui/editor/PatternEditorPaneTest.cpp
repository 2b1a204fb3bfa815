// The step pattern editor on its own, in a headless frame: a host that hands every
// commit to a real arpeggiator (on the arpeggiator's stand-in part), presses, moves,
// wheel turns, keys and drops injected at window positions, and the lines the grid
// prints read from standard output.
#include "../../master/ArpStandInPart.h"
#include "../../master/StandInPart.h"
#include "Frame.h"
#include "FrameDriver.h"
#include "KitTestSupport.h"
#include "MidiPatternDragView.h"
#include "PartEditorFaces.h"
#include "PatternEditorPane.h"
#include "PatternGridControl.h"
#include "ScrollBar.h"
#include "SteppersAndContextMenus.h"
#include "TextButton.h"
#include "ValueConversions.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace patterneditortest {

constexpr std::int32_t kP = 756;
constexpr std::int32_t kX = 369;
constexpr std::int32_t kY = 190;
constexpr std::int32_t kGridLeft = kX + 180;
// Ticks of one grid column, which the host reports as its clock step. Column 3 therefore starts at
// tick 3456, and 32 columns cover 36864 ticks.
constexpr std::int32_t kTps = 1152;
// Width of a column in pixels. One pixel of a drag along the row is worth 1152 / 13 = 88 ticks in
// whole numbers.
constexpr std::int32_t kC = 13;

// Hands every commit to the arpeggiator as the part editor does.
class ArpHost : public PatternEditorHost {
public:
    // Keeps a reference, so the arpeggiator has to outlive the host. Scene declares the
    // arpeggiator first, which keeps that order.
    explicit ArpHost(Arpeggiator& arp) : arp_(arp) {}
    int hostQueryA() override { return 0; }
    void hostNoticeA() override { ++rowMenuChoices; }
    int hostQueryB() override { return 1; }
    void hostNoticeB() override {}
    int hostQueryC() override { return 0; }
    int hostQueryD() override { return 0; }
    void auditionNote(int note, int) override { auditioned.push_back(note); }
    float songPositionInBeats() override { return 0.0f; }
    float clockStepInBeats() override { return 0.25f; }
    int clockStepTicks() override { return tps; }
    float hostScale() override { return 1.0f; }
    void copyNoteTables(std::int32_t*, std::int32_t*) override {}
    int hostQueryE() override { return 9; }
    void hostNoticeC() override { ++drawnNotices; }
    // Counts the commit and passes the steps straight on, so a test can compare what the grid
    // shows with what the arpeggiator received.
    void replacePatternSteps(const SliceSequence& steps) override
    {
        ++commits;
        arp_.setPatternSteps(steps, false, false);
    }
    int hostQueryF() override { return 0; }
    int hostQueryG() override { return 0; }
    int hostQueryH() override { return 0; }
    int hostQueryI() override { return 0; }

    int tps = kTps;
    int commits = 0;
    int drawnNotices = 0;
    int rowMenuChoices = 0;
    std::vector<int> auditioned;

private:
    Arpeggiator& arp_;
};

// Records the tags and values that reach the top of the owner chain.
class Owner : public GOControlListener {
public:
    // Both lists grow together, so tags.back() and values.back() belong to the same change.
    void valueChanged(kit::DrawContext*, kit::Control* control) override
    {
        tags.push_back(control->getTag());
        values.push_back(control->getValue());
    }
    std::vector<std::int32_t> tags;
    std::vector<float> values;
};

// Begin and end are in ticks; the note ends up in the sliceIndex of a SliceSequenceStep.
struct Step {
    int begin;
    int end;
    int note;
    int velocity;
};

SliceSequence makeSteps(const std::vector<Step>& steps, int endTick)
{
    SliceSequence s(1);
    // Empties the new sequence, so that its count is exactly the given steps plus the marker
    // appended below.
    s.steps.clear();
    for (const Step& x : steps) {
        SliceSequenceStep step;
        step.init(x.begin, x.end, x.note, x.velocity, -1);
        step.speed = -1.0f;
        s.appendStep(&step);
    }
    // The end marker is a step like the others, with its tick in begin, 0 as end and -1 as note.
    // It comes last and is counted, so an empty pattern has a count of 1 and a pattern of one step
    // a count of 2.
    SliceSequenceStep marker;
    marker.init(endTick, 0, -1, 127, -1);
    s.appendStep(&marker);
    return s;
}

struct Scene {
    // Members are constructed in the order of their declaration: the kit scope before the frame,
    // the arpeggiator's part before the arpeggiator, and that before the host. Reordering the
    // declarations would hand out objects that are not yet constructed.
    Scene() : arp(&arpPart), host(arp), frame(kit::Rect(0, 0, 1160, 670), nullptr, nullptr), driver(&frame)
    {
        pane = new PatternEditorPane(kX, kY, &owner, kP, 602, 310, &engine, &host, &arp);
        frame.addView(pane);
        driver.idle();
    }
    ~Scene()
    {
        // The pane goes while the engine, host and arpeggiator it was given still stand, as
        // members are destroyed after this body. It leaves the frame first, and forget() then
        // releases it.
        frame.removeView(pane, false);
        pane->forget();
    }
    PatternGridControl* grid() const { return pane->grid(); }
    // The arpeggiator holds the steps; a change of "ArpLen" has the pane read them.
    void load(const std::vector<Step>& steps, int endTick = 4 * 4608)
    {
        arp.setPatternSteps(makeSteps(steps, endTick), false, false);
        pane->setParameter(kP + PatternEditorPane::kLengthOffset, 1.0f);
    }
    // The pattern as the arpeggiator holds it now.
    SliceSequence held()
    {
        SliceSequence out(1);
        EXPECT_TRUE(copyArpeggiatorPattern(&engine, &arp, out, 0));
        return out;
    }
    // The fraction picks the spot within a column: 3.1 is near the left edge of column 3, while
    // 3.8 lies in the last 0.3, where a press on a step's last column takes hold of its end.
    static double cellX(float column) { return kGridLeft + column * kC; }
    // Rows are 11 pixels high, and 5 hits the middle one. With the starting top note of 70, row 2
    // is note 68.
    static double cellY(int row) { return kY + row * 11 + 5; }
    void press(float column, int row, std::int32_t buttons = kit::kLButton)
    {
        driver.mouseDown(cellX(column), cellY(row), buttons);
    }
    void release(float column, int row) { driver.mouseUp(cellX(column), cellY(row)); }

    kittest::KitScope scope;
    ArpStandInPart arpPart;
    Arpeggiator arp;
    StandInPart engine;
    ArpHost host;
    Owner owner;
    kit::Frame frame;
    kit::FrameDriver driver;
    PatternEditorPane* pane = nullptr;
};

// Google Test holds one capture of standard output at a time, so an action must not call this
// helper again. An empty result means that the action printed nothing.
std::string capturedAfter(const std::function<void()>& action)
{
    testing::internal::CaptureStdout();
    action();
    return testing::internal::GetCapturedStdout();
}

TEST(PatternEditor, TheGridTakesThirtyTwoColumnsOfThirteenPixels)
{
    Scene s;
    // 24 rows of 11 pixels give the height of 264; the width is 32 columns of 13 pixels and 6
    // more.
    EXPECT_EQ(s.grid()->getViewSize(), kit::Rect(kGridLeft, kY, kGridLeft + 422, kY + 264));
    EXPECT_EQ(s.grid()->columnWidth(), kC);
    struct Case {
        int dx;
        float column;
        bool taken;
    };
    // The limit is inclusive: 416 / 13 is exactly 32 and still draws, while 417 / 13 is about
    // 32.08 and does not. 421 is the last pixel within the view.
    const Case cases[] = {{26, 2.0f, true}, {416, 32.0f, true}, {417, 417.0f / 13, false}, {421, 421.0f / 13, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dx);
        EXPECT_FLOAT_EQ(s.grid()->columnAt(kGridLeft + c.dx), c.column);
        const int snapshots = s.grid()->historyCount();
        const int count = s.grid()->steps().count();
        s.driver.mouseDown(kGridLeft + c.dx, kY + 5);
        EXPECT_EQ(s.grid()->getPressRow(), c.taken ? 0 : -1);
        // A press that draws stores one snapshot and adds one step. A refused press must do
        // neither, or an undo would appear to change nothing.
        EXPECT_EQ(s.grid()->historyCount(), snapshots + (c.taken ? 1 : 0));
        EXPECT_EQ(s.grid()->steps().count(), count + (c.taken ? 1 : 0));
        s.driver.mouseUp(kGridLeft + c.dx, kY + 5);
    }
    // The press at 26 pixels drew in column 2.
    EXPECT_EQ(s.grid()->steps().stepAt(0)->begin, 2 * kTps);
}

TEST(PatternEditor, APressDrawsAOneColumnStepAndTheArpeggiatorGetsColumnLongSteps)
{
    Scene s;
    std::string out = capturedAfter([&] { s.press(3.1f, 0); });
    EXPECT_EQ(out, "new EVENT with pitch = 70\n");
    s.release(3.1f, 0);
    const SliceSequence& steps = s.grid()->steps();
    // The drawn step and the end marker. Column 3.1 is cut to 3, so the step runs from 3 * 1152 =
    // 3456 to 4608.
    ASSERT_EQ(steps.count(), 2);
    EXPECT_EQ(steps.stepAt(0)->sliceIndex, 70);
    EXPECT_EQ(steps.stepAt(0)->begin, 3456);
    EXPECT_EQ(steps.stepAt(0)->end, 4608);
    EXPECT_EQ(steps.stepAt(0)->velocity, 127);
    EXPECT_EQ(steps.stepAt(0)->channel, -1);
    EXPECT_EQ(s.host.drawnNotices, 1);
    SliceSequence held = s.held();
    ASSERT_EQ(held.count(), 2);
    EXPECT_EQ(held.stepAt(0)->sliceIndex, 70);
    EXPECT_EQ(held.stepAt(0)->begin, 3456);
    EXPECT_EQ(held.stepAt(0)->end, 4608);
    EXPECT_EQ(held.stepAt(1)->begin, 4 * 4608);

    // Longer steps: each but the last before the end marker reaches the arpeggiator
    // one column long; the grid keeps what the user gave.
    s.load({{0, 3000, 60, 100}, {1152, 5000, 62, 100}, {4608, 9000, 64, 100}});
    // This press makes the grid commit all it holds, the three loaded steps included. Row 23 is
    // the last one shown, so the new note is 70 - 23 = 47.
    s.press(20.2f, 23);
    s.release(20.2f, 23);
    held = s.held();
    ASSERT_EQ(held.count(), 5);
    // The loaded steps are 3000, 3848 and 4392 ticks long, and each arrives with 1152.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(held.stepAt(i)->end - held.stepAt(i)->begin, kTps) << i;
    EXPECT_EQ(held.stepAt(3)->begin, 20 * kTps);
    EXPECT_EQ(held.stepAt(3)->end, 21 * kTps);
    EXPECT_EQ(held.stepAt(3)->sliceIndex, 47);
    EXPECT_EQ(s.grid()->steps().stepAt(0)->end, 3000);
    EXPECT_EQ(s.grid()->steps().stepAt(2)->end, 9000);
}

TEST(PatternEditor, DraggingAlongTheRowDrawsOneStepPerNewColumn)
{
    Scene s;
    std::string out = capturedAfter([&] {
        // The press draws in column 1. Of the moves, 1.8 is still column 1, and the others enter
        // columns 2, 3 and 4, each seen twice, so three more steps follow. The mouse is on row 6
        // by then, yet the note stays that of the pressed row, 70 - 2 = 68.
        s.press(1.5f, 2);
        for (float col = 1.8f; col < 5.0f; col += 0.5f)
            s.driver.mouseMoved(Scene::cellX(col), Scene::cellY(6));
        s.release(4.9f, 6);
    });
    EXPECT_EQ(out, "new EVENT with pitch = 68\nnew EVENT with pitch = 68\nnew EVENT with pitch = 68\n"
                   "new EVENT with pitch = 68\n");
    ASSERT_EQ(s.grid()->steps().count(), 5);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(s.grid()->steps().stepAt(i)->begin, (i + 1) * kTps);
        EXPECT_EQ(s.grid()->steps().stepAt(i)->sliceIndex, 68);
    }
}

TEST(PatternEditor, ResizingMovesTheEndByWholeTicksPerPixelAndCutsToColumns)
{
    struct Case {
        int dx;
        bool shift;
        int end;
    };
    // 1152 / 13 = 88 ticks a pixel.
    const Case cases[] = {{14, false, 5760}, {13, false, 4608}, {14, true, 5840},
                          {-100, false, 3456 + 384}, {-100, true, 3456 + 384}, {-5, true, 4608 - 440}};
    // Traced for 14 pixels: 14 * 88 = 1232 moves the end from 4608 to 5840. Shift keeps that tick;
    // without it the end is cut back to a column start, 5760. 13 pixels reach 5752, which is cut
    // to 4608. The drags of -100 would pass the step's begin and stop 384 ticks after it, a third
    // of a column, with or without Shift.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.dx << (c.shift ? " shift" : ""));
        Scene s;
        s.load({{3456, 4608, 70, 100}});
        // The last 0.3 of the step's last column is its end.
        const double x = Scene::cellX(3.8f);
        s.driver.mouseDown(x, Scene::cellY(0));
        EXPECT_EQ(s.grid()->getDragMode(), PatternGridControl::kDragResize);
        EXPECT_EQ(s.grid()->getShownValue(), -1);
        // Shift is read from the move, as the press above was made without it.
        const std::int32_t buttons = kit::kLButton | (c.shift ? kit::kShift : 0);
        s.driver.mouseMoved(x + c.dx, Scene::cellY(0), buttons);
        EXPECT_EQ(s.grid()->steps().stepAt(0)->end, c.end);
        EXPECT_EQ(s.grid()->steps().stepAt(0)->begin, 3456);
        s.driver.mouseUp(x + c.dx, Scene::cellY(0));
    }
}

TEST(PatternEditor, DraggingUpRaisesEverySelectedVelocityToThePressedOnePlusTheDistance)
{
    Scene s;
    s.load({{0, 1152, 70, 90}, {2304, 3456, 68, 100}, {4608, 5760, 66, 30}});
    // The middle of the cell is clear of the step's end, where a press would start a resize, so
    // this one selects the step.
    s.press(0.5f, 0);
    s.release(0.5f, 0);
    // Shift joins the second step; its velocity is the one pressed.
    s.driver.mouseDown(Scene::cellX(2.5f), Scene::cellY(2), kit::kLButton | kit::kShift);
    EXPECT_EQ(s.grid()->getDragMode(), PatternGridControl::kDragVelocity);
    EXPECT_EQ(s.grid()->getShownValue(), 100);
    ASSERT_EQ(s.grid()->selection().count(), 2);
    // Ten pixels up make 100 + 10. The first step had 90 and becomes 110 too, so differences
    // between the selected steps are lost. The third is not selected and keeps its 30.
    s.driver.mouseMoved(Scene::cellX(2.5f), Scene::cellY(2) - 10);
    EXPECT_EQ(s.grid()->steps().stepAt(0)->velocity, 110);
    EXPECT_EQ(s.grid()->steps().stepAt(1)->velocity, 110);
    EXPECT_EQ(s.grid()->steps().stepAt(2)->velocity, 30);
    EXPECT_EQ(s.grid()->getShownValue(), 110);
    // The arpeggiator has the new velocity before the mouse is let go.
    EXPECT_EQ(s.held().stepAt(1)->velocity, 110);
    s.driver.mouseMoved(Scene::cellX(2.5f), Scene::cellY(2) - 40);
    // 100 + 40 would be 140, but velocities stop at 127.
    EXPECT_EQ(s.grid()->steps().stepAt(0)->velocity, 127);
    EXPECT_EQ(s.grid()->getShownValue(), 127);
    s.driver.mouseUp(Scene::cellX(2.5f), Scene::cellY(2) - 40);
    EXPECT_EQ(s.grid()->getShownValue(), -1);
}

TEST(PatternEditor, OptionClickCopiesTheSelectionOneSemitoneUpAndSelectsTheCopies)
{
    Scene s;
    s.load({{0, 1152, 60, 100}, {2304, 4608, 62, 80}});
    // Puts note 60 on row 10 and note 62 on row 8, the rows pressed below.
    s.pane->scrollToTopNote(70);
    // Command selects in select mode; Shift adds.
    s.press(0.5f, 10, kit::kLButton | kit::kCommand);
    s.release(0.5f, 10);
    s.press(2.5f, 8, kit::kLButton | kit::kCommand | kit::kShift);
    s.release(2.5f, 8);
    ASSERT_EQ(s.grid()->selection().count(), 2);
    s.press(0.5f, 10, kit::kLButton | kit::kAlt);
    s.release(0.5f, 10);
    const SliceSequence& steps = s.grid()->steps();
    ASSERT_EQ(steps.count(), 5);
    // The steps are ordered by begin and each copy follows its original, so the copies stand at 1
    // and 3 and the second original moves from 1 to 2. The fifth in the count is the end marker.
    const Step expected[] = {{0, 1152, 60, 100}, {0, 1152, 61, 100}, {2304, 4608, 62, 80}, {2304, 4608, 63, 80}};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(steps.stepAt(i)->begin, expected[i].begin);
        EXPECT_EQ(steps.stepAt(i)->end, expected[i].end);
        EXPECT_EQ(steps.stepAt(i)->sliceIndex, expected[i].note);
        EXPECT_EQ(steps.stepAt(i)->velocity, expected[i].velocity);
    }
    EXPECT_FALSE(s.grid()->isSelected(0));
    EXPECT_TRUE(s.grid()->isSelected(1));
    EXPECT_FALSE(s.grid()->isSelected(2));
    EXPECT_TRUE(s.grid()->isSelected(3));
    EXPECT_EQ(s.held().count(), 5);
}

TEST(PatternEditor, DraggingTheSelectionMovesItByWholeColumnsAndRows)
{
    Scene s;
    s.load({{1152, 2304, 70, 100}, {4608, 6000, 68, 100}});
    s.press(1.5f, 0, kit::kLButton | kit::kCommand);
    s.driver.mouseMoved(Scene::cellX(1.5f), Scene::cellY(0), kit::kLButton | kit::kCommand);
    // Two columns right and three rows down.
    s.driver.mouseMoved(Scene::cellX(3.6f), Scene::cellY(3), kit::kLButton | kit::kCommand);
    // From column 1 to column 3 is two columns, whatever the fractions 1.5 and 3.6, so begin is
    // 1152 + 2304 = 3456. Three rows down take note 70 to 67, and the length stays 1152. The step
    // keeps index 0, as the other one begins at 4608.
    const SliceSequenceStep* moved = s.grid()->steps().stepAt(0);
    EXPECT_EQ(moved->begin, 3 * kTps);
    EXPECT_EQ(moved->end, 4 * kTps);
    EXPECT_EQ(moved->sliceIndex, 67);
    EXPECT_EQ(s.grid()->steps().stepAt(1)->begin, 4608);
    s.driver.mouseUp(Scene::cellX(3.6f), Scene::cellY(3));
    EXPECT_EQ(s.grid()->getSelectionState(), 1);

    // A rectangle from an empty cell selects the steps it reaches.
    s.press(0.2f, 0, kit::kLButton | kit::kCommand);
    // The rectangle spans rows 0 to 3 and reaches column 6, which takes in the moved step on row 3
    // (note 67) and the other on row 2 (note 68).
    s.driver.mouseMoved(Scene::cellX(6.0f), Scene::cellY(3), kit::kLButton | kit::kCommand);
    EXPECT_TRUE(s.grid()->isSelected(0));
    EXPECT_TRUE(s.grid()->isSelected(1));
    s.driver.mouseUp(Scene::cellX(6.0f), Scene::cellY(3));
}

TEST(PatternEditor, ScrollingKeepsTheTopNoteWithinItsRangeAndTheBarInStep)
{
    struct Case {
        const char* what;
        int start;
        int end;
    };
    Scene s;
    auto clickStep = [&](PatternEditorPane::ScrollStep which) {
        const kit::Rect r = s.pane->scrollStep(which)->getViewSize();
        s.driver.click((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    };
    // The end buttons move by 24 rows, a full view, the arrows and the wheel by one. The top note
    // is held between 23 and 127: 110 + 24 = 134 becomes 127, and 30 - 24 = 6 becomes 23, where
    // the last row shows note 0.
    const Case cases[] = {{"wheel up", 127, 127},      {"wheel up", 70, 71},          {"wheel down", 70, 69},
                          {"second end", 110, 127},    {"first end", 30, 23},         {"first end", 70, 46},
                          {"first arrow", 70, 69},     {"second arrow", 70, 71},      {"second arrow", 127, 127},
                          {"first arrow", 23, 23}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.what << " at " << c.start);
        s.pane->scrollToTopNote(c.start);
        const std::string what = c.what;
        if (what == "wheel up")
            s.driver.wheel(Scene::cellX(5), Scene::cellY(5), 1.0f);
        else if (what == "wheel down")
            s.driver.wheel(Scene::cellX(5), Scene::cellY(5), -1.0f);
        else if (what == "first end")
            clickStep(PatternEditorPane::kFirstEnd);
        else if (what == "second end")
            clickStep(PatternEditorPane::kSecondEnd);
        else if (what == "first arrow")
            clickStep(PatternEditorPane::kFirstArrow);
        else
            clickStep(PatternEditorPane::kSecondArrow);
        EXPECT_EQ(s.grid()->getTopNote(), c.end);
        float total = 0, visible = 0, position = 0;
        s.pane->scrollBar()->getRange(total, visible, position);
        // The bar counts in pixels: 128 notes of 11 make 1408, and 24 rows make 264. A top note of
        // 46 puts the position at (127 - 46) * 11 = 891.
        EXPECT_EQ(total, 1408.0f);
        EXPECT_EQ(visible, 264.0f);
        EXPECT_EQ(position, float((127 - c.end) * 11));
    }
    // The bar itself: its position in rows below note 127 gives the top.
    s.pane->scrollBar()->setRange(1408, 264, 11 * 40 + 5);
    // Position 445 is 40 rows and 5 pixels; the odd pixels are dropped, which gives 127 - 40 = 87.
    // The test reports the change itself, as no mouse moved the bar.
    s.pane->valueChanged(nullptr, s.pane->scrollBar());
    EXPECT_EQ(s.grid()->getTopNote(), 87);
    // A new top note draws the rows it names: a step of note 80 is hit in row 7.
    s.load({{0, 1152, 80, 100}});
    EXPECT_EQ(s.grid()->findEvent(7, 0.5f, nullptr), 0);
}

TEST(PatternEditor, UndoCapturesOnceThenWalksBackAndRedoReturns)
{
    Scene s;
    const SliceSequence empty = s.grid()->steps();
    s.press(1.5f, 0);
    s.release(1.5f, 0);
    const SliceSequence afterFirst = s.grid()->steps();
    s.press(4.5f, 2);
    s.release(4.5f, 2);
    const SliceSequence afterSecond = s.grid()->steps();
    ASSERT_EQ(afterSecond.count(), 3);
    auto counts = [&](int n) { return s.grid()->steps().count() == n; };

    // Each press stored the state before it, so the newest state is not yet in the history. The
    // first undo has to add it, or redo could not come back to both steps.
    std::string out = capturedAfter([&] { s.grid()->undoRedo(false); });
    EXPECT_EQ(out, " UNDO: about to capture current state to support REDO .... \n");
    EXPECT_TRUE(counts(afterFirst.count()));
    EXPECT_EQ(s.grid()->steps().stepAt(0)->begin, afterFirst.stepAt(0)->begin);
    EXPECT_EQ(s.held().count(), afterFirst.count());

    s.grid()->undoRedo(true);
    EXPECT_TRUE(counts(3));
    EXPECT_EQ(s.grid()->steps().stepAt(1)->begin, afterSecond.stepAt(1)->begin);
    EXPECT_EQ(s.held().count(), 3);

    out = capturedAfter([&] { s.grid()->undoRedo(false); });
    // No message this time: the newest state is in the history since the first undo.
    EXPECT_EQ(out, "");
    EXPECT_TRUE(counts(2));
    s.grid()->undoRedo(false);
    EXPECT_TRUE(counts(empty.count()));
    // A pattern that holds just its end marker counts as none for the arpeggiator.
    EXPECT_FALSE(s.arp.hasPattern());
    // At the oldest snapshot undo does nothing more.
    s.grid()->undoRedo(false);
    EXPECT_TRUE(counts(empty.count()));
    // The menu's "Undo" is the same undo.
    s.grid()->undoRedo(true);
    EXPECT_TRUE(counts(2));
    s.grid()->applyMenuChoice(s.grid()->eventMenu(), PatternGridControl::kUndo, kit::Point());
    EXPECT_TRUE(counts(1));
}

TEST(PatternEditor, TheHistoryKeepsAHundredSnapshotsAndSkipsRepeats)
{
    Scene s;
    s.press(0.5f, 0);
    s.release(0.5f, 0);
    // Pressing a step without changing anything stores nothing new.
    for (int i = 0; i < 5; ++i) {
        s.press(0.5f, 0);
        s.release(0.5f, 0);
    }
    // One snapshot is from before the step was drawn and one has the step in it. The first of the
    // five presses stores the second; the other four find the same state already stored.
    EXPECT_EQ(s.grid()->historyCount(), 2);
    for (int i = 0; i < 150; ++i) {
        // Each i names its own cell, in columns 1 to 30 on rows 1 to 5, so each press draws and
        // none meets the step on row 0. That ends with 151 steps and the marker, a count of 152,
        // which one undo takes to 151.
        s.press(1.5f + i % 30, 1 + i / 30);
        s.release(1.5f + i % 30, 1 + i / 30);
    }
    EXPECT_EQ(s.grid()->historyCount(), PatternGridControl::kHistoryLimit);
    EXPECT_EQ(s.grid()->getHistoryIndex(), PatternGridControl::kHistoryLimit - 1);
    // The newest snapshot is the state before the last press.
    EXPECT_EQ(s.grid()->snapshot(99)->count(), s.grid()->steps().count() - 1);
    s.grid()->undoRedo(false);
    EXPECT_EQ(s.grid()->steps().count(), 151);
}

TEST(PatternEditor, DeletingTheSelectionRemovesTheHighestFirstAndAStepKeepsTheOthersSelected)
{
    Scene s;
    std::vector<Step> steps;
    // One step per column on a falling diagonal: step i has note 70 - i, so it can still be told
    // by its note once others are gone.
    for (int i = 0; i < 7; ++i)
        steps.push_back({i * kTps, (i + 1) * kTps, 70 - i, 100});
    s.load(steps);
    s.grid()->select(2);
    s.grid()->select(5);
    const int commits = s.host.commits;
    std::string out = capturedAfter([&] {
        s.grid()->applyMenuChoice(s.grid()->eventMenu(), PatternGridControl::kDeleteSelected, kit::Point());
    });
    // The order matters: taking out 2 first would move step 5 down to 4, and index 5 would then
    // name another step.
    EXPECT_EQ(out, "Deleteing one step 5 of many\nDeleteing one step 2 of many\n");
    ASSERT_EQ(s.grid()->steps().count(), 6);
    const int notes[] = {70, 69, 67, 66, 64};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(s.grid()->steps().stepAt(i)->sliceIndex, notes[i]) << i;
    EXPECT_EQ(s.grid()->selection().count(), 0);
    EXPECT_EQ(s.held().count(), 6);
    // With nothing selected the unchanged pattern still goes to the host.
    s.grid()->applyMenuChoice(s.grid()->eventMenu(), PatternGridControl::kDeleteSelected, kit::Point());
    // One commit for each of the two choices, although the second had nothing to delete.
    EXPECT_EQ(s.host.commits, commits + 2);

    // "Delete single event" under the point: the selection entries above move down.
    s.grid()->select(1);
    s.grid()->select(4);
    // The notes left are 70, 69, 67, 66 and 64. Column 3 on row 3 is note 67 at index 2, so after
    // the deletion the selected index 4 becomes 3, while index 1 stays.
    const kit::Point onThird(Scene::cellX(3.5f), Scene::cellY(3));
    s.grid()->applyMenuChoice(s.grid()->eventMenu(), PatternGridControl::kDeleteSingle, onThird);
    ASSERT_EQ(s.grid()->steps().count(), 5);
    EXPECT_TRUE(s.grid()->isSelected(1));
    EXPECT_TRUE(s.grid()->isSelected(3));
    EXPECT_EQ(s.grid()->steps().stepAt(3)->sliceIndex, 64);
    // Select and deselect name the step under the point; off any step nothing.
    const kit::Point onFirst(Scene::cellX(0.5f), Scene::cellY(0));
    s.grid()->applyMenuChoice(s.grid()->eventMenu(), PatternGridControl::kSelectEvent, onFirst);
    EXPECT_TRUE(s.grid()->isSelected(0));
    s.grid()->applyMenuChoice(s.grid()->eventMenu(), PatternGridControl::kDeselectEvent, onFirst);
    EXPECT_FALSE(s.grid()->isSelected(0));
    const int before = s.grid()->steps().count();
    s.grid()->applyMenuChoice(s.grid()->eventMenu(), PatternGridControl::kDeleteSingle,
                              kit::Point(Scene::cellX(30.5f), Scene::cellY(20)));
    EXPECT_EQ(s.grid()->steps().count(), before);
}

TEST(PatternEditor, TheLengthMarkerSendsTheSpanOfItsLeftEdge)
{
    struct Case {
        int left;   // right of the grid's left edge
        int index;
    };
    // The span is the column nearest to the left edge, held within 1 to 32: 100 / 13 is about 7.7
    // and gives 8, 6 / 13 is below a half and would give 0, and 425 / 13 is about 32.7 and would
    // give 33.
    const Case cases[] = {{100, 8}, {6, 1}, {0, 1}, {425, 32}, {464, 32}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.left);
        Scene s;
        TextButton* marker = s.pane->lengthMarker();
        EXPECT_EQ(marker->getTag(), kP + 2639);
        const kit::Rect r = marker->getViewSize();
        EXPECT_EQ(r.left, kGridLeft + 32 * kC);
        const double fromX = r.left + 4;
        // The press takes hold 4 pixels inside the marker, so the same 4 are added here to bring
        // its left edge to c.left.
        const double toX = kGridLeft + c.left + 4;
        s.driver.mouseDown(fromX, r.top + 10);
        s.driver.mouseMoved(toX, r.top + 10);
        s.driver.mouseUp(toX, r.top + 10);
        // The marker stays at the pixel where it was let go, for instance 100, and does not jump
        // to column 8 at 104. Only the value sent is rounded.
        EXPECT_EQ(marker->getViewSize().left, kGridLeft + c.left);
        ASSERT_FALSE(s.owner.tags.empty());
        EXPECT_EQ(s.owner.tags.back(), kP + 2639);
        EXPECT_EQ(parameterValueToIndex(s.owner.values.back()), c.index);
    }
    // A new "ArpSpan" in the engine puts the marker at its column.
    Scene s;
    s.engine.setParameter(PatternEditorPane::kSpanOffset, 0, 0, indexToParameterValue(8));
    s.pane->setParameter(kP + PatternEditorPane::kSpanOffset, indexToParameterValue(8));
    EXPECT_EQ(s.pane->lengthMarker()->getViewSize().left, kGridLeft + 8 * kC);
    EXPECT_EQ(s.pane->lengthMarker()->getViewSize().top, kY + 264);
    EXPECT_EQ(parameterValueToIndex(s.pane->lengthMarker()->getValue()), 8);
}

TEST(PatternEditor, DropsAreRefusedAndKeysNotTaken)
{
    Scene s;
    kit::DragItems one = {{kit::DragItem::File, "/tmp/a pattern.mid"}};
    // Starts as true, so the refusal has to come from the drop itself.
    bool taken = true;
    std::string out = capturedAfter([&] { taken = s.driver.drop(Scene::cellX(4), Scene::cellY(4), one); });
    EXPECT_FALSE(taken);
    EXPECT_EQ(out, "File dropped: /tmp/a pattern.mid\n");
    kit::DragItems two = {{kit::DragItem::Text, "one"}, {kit::DragItem::File, "/tmp/two"}};
    out = capturedAfter([&] { taken = s.driver.drop(Scene::cellX(4), Scene::cellY(4), two); });
    EXPECT_FALSE(taken);
    EXPECT_EQ(out, "");
    kit::KeyCode key;
    key.character = 'a';
    EXPECT_EQ(s.pane->onKeyDown(key), kit::kKeyNotHandled);
    EXPECT_EQ(s.driver.key('a'), kit::kKeyNotHandled);
    EXPECT_EQ(s.grid()->steps().count(), 1);
}

TEST(PatternEditor, TheArpeggiatorsOwnEchoKeepsTheHistoryAnOutsideChangeReloads)
{
    Scene s;
    s.press(1.5f, 0);
    s.release(1.5f, 0);
    s.press(2.5f, 0);
    s.release(2.5f, 0);
    ASSERT_EQ(s.grid()->historyCount(), 2);
    // The arpeggiator raised "ArpTrigger" for each commit; the pane hears it afterwards.
    EXPECT_FALSE(s.arpPart.parameterSets.empty());
    // The notice of a commit that the grid made itself must not cause a reload, since a reload
    // empties the history and undo would be lost.
    s.pane->setParameter(kP + 2649, 1.0f);
    EXPECT_EQ(s.grid()->historyCount(), 2);
    EXPECT_EQ(s.pane->reloadCount(), 0);

    // Another writer's pattern is read back: the history goes, so does the selection.
    s.grid()->select(0);
    s.arp.setPatternSteps(makeSteps({{0, 2304, 65, 90}}, 4608), false, false);
    // This pattern reached the arpeggiator without passing through the grid, so the same notice
    // now does cause a reload.
    s.pane->setParameter(kP + 2649, 1.0f);
    EXPECT_EQ(s.pane->reloadCount(), 1);
    EXPECT_EQ(s.grid()->historyCount(), 0);
    EXPECT_EQ(s.grid()->selection().count(), 0);
    ASSERT_EQ(s.grid()->steps().count(), 2);
    EXPECT_EQ(s.grid()->steps().stepAt(0)->sliceIndex, 65);
    // Read gate-scaled: "ArpLen" at 0.5 halves the step.
    s.arpPart.values[kArpLen] = 0.5f;
    // The step of 2304 ticks is read at half its length, 1152. The arpeggiator's part has to hold
    // the new value before this notice goes out.
    s.pane->setParameter(kP + 2640, 0.5f);
    EXPECT_EQ(s.grid()->steps().stepAt(0)->end, 1152);
    // The pane's ranges take the parameters no control shows.
    s.pane->updateParameterIndex(true);
    s.arp.setPatternSteps(makeSteps({{0, 1152, 50, 90}}, 4608), false, false);
    s.pane->setParameter(kP + 2649, 1.0f);
    EXPECT_EQ(s.grid()->steps().stepAt(0)->sliceIndex, 50);
    // Without a pattern the grid stays.
    Arpeggiator bare(&s.arpPart);
    PatternEditorPane lone(kX, kY, &s.owner, kP, 602, 310, &s.engine, &s.host, &bare);
    EXPECT_FALSE(lone.reloadPattern());
    EXPECT_EQ(lone.grid()->steps().count(), 1);
}

TEST(PatternEditor, RowLabelsAuditionTheirNoteAndBecomeTheSelectedRow)
{
    Scene s;
    EXPECT_EQ(s.pane->selectedRow(), 0);
    s.pane->scrollToTopNote(80);
    // 50 pixels from the pane's left edge is on the labels, as the grid starts at 180. With a top
    // note of 80, row 3 is note 77.
    s.driver.click(kX + 50, Scene::cellY(3));
    ASSERT_EQ(s.host.auditioned.size(), 1u);
    EXPECT_EQ(s.host.auditioned[0], 77);
    EXPECT_EQ(s.pane->selectedRow(), 3);
    // A red frame marks the selected row. Row 0, which was the selected one at the start, has a
    // grey frame now.
    EXPECT_EQ(s.pane->rowLabel(3)->getFrameColor(), kit::Color(0xff, 0, 0, 255));
    EXPECT_EQ(s.pane->rowLabel(0)->getFrameColor(), kit::Color(0x7f, 0x7f, 0x7f, 255));
    // The row's label went on to the owner with tag -1.
    ASSERT_FALSE(s.owner.tags.empty());
    EXPECT_EQ(s.owner.tags.back(), -1);
    // A choice of the row menu goes to the host.
    EXPECT_EQ(s.pane->rowLabel(3)->contextMenu, s.pane->rowMenu());
    // Calls the pane's menu handler directly, without opening the menu; ArpHost counts the choice
    // in hostNoticeA.
    s.pane->controlContextMenu(nullptr, s.pane->rowLabel(3), 0, kit::Point(kX + 50, Scene::cellY(3)));
    EXPECT_EQ(s.host.rowMenuChoices, 1);
}

TEST(PatternEditor, StepsAreDrawnInTheirColourScaledByVelocity)
{
    Scene s;
    s.load({{0, 2304, 70, 127}, {4608, 5760, 69, 64}});
    s.driver.idle();
    // Inside each step's cell, away from the column lines.
    auto inside = [&](float column, int row) {
        return s.driver.pixelAt(int(Scene::cellX(column)), int(kY + row * 11 + 4));
    };
    EXPECT_EQ(inside(1.5f, 0), kit::Color(0x5e, 0xb6, 0xff, 255));
    // The channels are scaled in whole numbers: 94 * 64 / 127 = 47, and likewise 182 gives 91 and
    // 255 gives 128. The full velocity of 127 leaves the colour above unchanged.
    EXPECT_EQ(inside(4.5f, 1), kit::Color(0x5e * 64 / 127, 0xb6 * 64 / 127, 0xff * 64 / 127, 255));
    // The grid's background shows where no step is.
    EXPECT_EQ(inside(10.5f, 5), kit::Color(0xe1, 0xe1, 0xe1, 255));
    // Selected: yellow while the selection is dragged, red once it is let go.
    s.press(1.5f, 0, kit::kLButton | kit::kCommand);
    EXPECT_EQ(inside(1.5f, 0), kit::Color(0xff, 0xff, 0, 255));
    s.release(1.5f, 0);
    EXPECT_EQ(inside(1.5f, 0), kit::Color(0xff, 0, 0, 255));
    EXPECT_EQ(inside(4.5f, 1), kit::Color(0x5e * 64 / 127, 0xb6 * 64 / 127, 0xff * 64 / 127, 255));
}

} // namespace patterneditortest
