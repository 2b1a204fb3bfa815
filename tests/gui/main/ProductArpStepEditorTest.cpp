// The arpeggiator page's step editor and groove feel in the product's own editor: the
// plug-in started by the test host through its entry point, its editor opened
// headless, part 1's arpeggiator page; buttons, menus, bars and the range handle are
// pressed and dragged at their window positions, MIDI files (written by python3-mido)
// are dropped on the page, and the engine's pattern and feel are read back.
#include "ArpeggiatorPane.h"

#include "BitmapButtons.h"
#include "KnobsAndFaders.h"
#include "HintLabel.h"
#include "MasterPane.h"
#include "NestedPopupMenu.h"
#include "PlatformStandIn.h"
#include "ProductArpPage.h"
#include "StyledLabels.h"
#include "TextButton.h"
#include "TextLabel.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace productarpsteps {

using productarppane::ArpPage;
using productarppane::kBlock;
using productarppane::kStepTicks;
using productarppane::kTicksPerQuarter;
using producteditor::centreInWindow;
using producteditor::ResponderScope;

std::string textOf(const TextLabel* label)
{
    SimpleString text;
    label->getText(text);
    return text.text();
}

// Records the notice panels shown meanwhile.
struct Panels {
    Panels()
    {
        platformSetAlertHandler([this](const char* title, const char* text, const char* const*, int) {
            shown.push_back({title ? title : "", text ? text : ""});
            return 0;
        });
    }
    ~Panels() { platformSetAlertHandler(nullptr); }
    bool said(const char* title, const char* text) const
    {
        for (const auto& panel : shown)
            if (panel.first == title && panel.second == text)
                return true;
        return false;
    }
    std::vector<std::pair<std::string, std::string>> shown;
};

// Edit menu positions (separators count).
constexpr int kDuplicateRangeEntry = 0;
constexpr int kReverseEntry = 5;
constexpr int kShuffleEntry = 6;

double gNow = 0.0;
double fakeNow() { return gNow; }

// A pattern of `notes` one-step notes (velocity 10 + i) and zero-length steps to 32.
SliceSequence onePerStep(int notes)
{
    SliceSequence sequence(1);
    sequence.steps.clear();
    sequence.ticksPerQuarter = float(kTicksPerQuarter);
    for (int i = 0; i < ArpeggiatorPane::kSteps; ++i) {
        SliceSequenceStep step;
        if (i < notes)
            step.init(i * kStepTicks, (i + 1) * kStepTicks, i % 3 == 0 ? 5 : 0, 10 + i, -1);
        else
            step.init(i * kStepTicks, i * kStepTicks, 0, 10 + i, -1);
        step.speed = -1.0f;  // no slide
        sequence.appendStep(&step);
    }
    SliceSequenceStep marker;
    marker.init(notes * kStepTicks, 0, 0, 127, -1);
    sequence.appendStep(&marker);
    return sequence;
}

struct StepEditor : ArpPage {
    bool start(const SliceSequence& pattern, int length)
    {
        if (!open())
            return false;
        setArp(ArpParamBlock::kClock, indexToParameterValue(3));
        arp->setPatternSteps(pattern, true, false);
        arp->swapPendingEdit(false);
        setArp(ArpParamBlock::kSpan, indexToParameterValue(length));
        setArp(ArpParamBlock::kOnOff, 1.0f);
        // Notes as long as their steps.
        setArp(ArpParamBlock::kLength, 1.0f);
        s.idle(2);
        pane->setStepClock(&fakeNow);
        return arp->getSpanChoice() == length;
    }

    SliceSequence enginePattern()
    {
        SliceSequence pattern(1);
        EXPECT_TRUE(arp->copyPatternSteps(pattern, 0));
        return pattern;
    }

    // The step button pressed at `ms` on the page's clock.
    void pressStep(int i, double ms)
    {
        gNow = ms;
        click(pane->stepButton(i));
        s.idle(1);
    }

    void chooseNested(NestedPopupMenu* menu, int top, int inner)
    {
        kit::ScriptedResponder responder;
        ResponderScope scope(&responder);
        responder.queueMenuEntry(top);
        if (inner >= 0)
            responder.queueMenuEntry(inner);
        click(menu);
        EXPECT_EQ(responder.pendingAnswers(), 0u);
        s.idle(1);
    }

    // A pane position in window coordinates.
    kit::Point inWindow(double x, double y) const { return pane->localToFrame(kit::Point(x, y)); }

    // The end handle dragged to the pane x.
    void dragHandleTo(double paneX)
    {
        const kit::Point from = centreInWindow(pane->endHandle());
        const kit::Point to = inWindow(paneX, pane->endHandle()->getViewSize().top + 3);
        s.driver->drag(from.x, from.y, to.x, from.y, 4);
        // The part engine takes the length in its audio pass.
        render(kBlock);
        s.idle(2);
    }

    // A pane x from the grid's origin (the pane's left edge).
    double gridX(double offset) const { return pane->drawingArea()->getViewSize().left - 47 + offset; }

    std::vector<int> kinds(int n)
    {
        std::vector<int> out;
        for (int i = 0; i < n; ++i)
            out.push_back(pane->stepKind(i));
        return out;
    }
};

TEST(ProductArpStepEditor, SwitchingStep3OffHandsThePatternToTheEngine)
{
    StepEditor page;
    ASSERT_TRUE(page.start(productarppane::tiedPattern(32), 8));
    ASSERT_EQ(page.kinds(4), (std::vector<int>{kArpStepNote, kArpStepNote, kArpStepTie, kArpStepNote}));
    EXPECT_TRUE(page.pane->stepButton(2)->isVisible());
    EXPECT_FALSE(page.pane->stepButton(8)->isVisible()) << "beyond the length";

    page.pressStep(2, 1000);
    // The engine's pattern: step 3 plays nothing and the note before it lasts one step.
    const SliceSequence pattern = page.enginePattern();
    ASSERT_EQ(pattern.count(), ArpeggiatorPane::kSteps + 1);
    EXPECT_EQ(pattern.stepAt(2)->begin, pattern.stepAt(2)->end);
    EXPECT_EQ(pattern.stepAt(1)->begin, kStepTicks);
    EXPECT_EQ(pattern.stepAt(1)->end, 2 * kStepTicks);
    EXPECT_EQ(pattern.stepAt(3)->end - pattern.stepAt(3)->begin, kStepTicks);
    EXPECT_EQ(page.pane->stepKind(2), kArpStepOff);
    EXPECT_FLOAT_EQ(page.pane->stepButton(2)->getValue(), 0.0f);
    EXPECT_FALSE(page.pane->stepMenu(2)->isVisible()) << "an off step has no menu";
    EXPECT_TRUE(page.pane->stepMenu(3)->isVisible());
}

TEST(ProductArpStepEditor, StepButtonsToggleTieAndRepairTies)
{
    StepEditor page;
    ASSERT_TRUE(page.start(productarppane::tiedPattern(32), 8));

    // Step 1 off, on, off and on again within the double-click time: never a tie.
    for (double ms : {0.0, 10.0, 20.0, 30.0})
        page.pressStep(0, ms);
    EXPECT_EQ(page.pane->stepKind(0), kArpStepNote);

    // A slide "+5" on step 4, a transposition "+3" on step 5 and a chord on step 6.
    page.chooseNested(page.pane->stepMenu(3), kArpMenuSlide, 24 - 5);
    page.chooseNested(page.pane->stepMenu(4), kArpMenuTranspose, 24 - 3);
    page.chooseNested(page.pane->stepMenu(5), kArpMenuChords, 0);
    EXPECT_EQ(page.pane->stepAt(3).modifier, 5);
    EXPECT_FLOAT_EQ(page.pane->stepAt(3).slide, 0.6f);
    EXPECT_STREQ(page.pane->stepMenuLabel(3), "+5");
    EXPECT_STREQ(page.pane->stepMenuLabel(4), "+3");
    EXPECT_STREQ(page.pane->stepMenuLabel(5), "Chd");
    EXPECT_TRUE(page.pane->slideBar(3)->isVisible());
    EXPECT_FALSE(page.pane->slideBar(4)->isVisible());
    EXPECT_EQ(page.pane->stepAt(4).modifier, 3);
    EXPECT_EQ(page.pane->stepAt(5).modifier, 57);
    const SliceSequence withModifiers = page.enginePattern();
    EXPECT_EQ(withModifiers.stepAt(3)->sliceIndex, 5);
    EXPECT_FLOAT_EQ(withModifiers.stepAt(3)->speed, 0.6f);
    EXPECT_EQ(withModifiers.stepAt(5)->sliceIndex, 57);

    // Off and on again quickly: each becomes a tie of the note before.
    for (int step : {3, 4, 5}) {
        const double t = 1000.0 * step;
        page.pressStep(step, t);
        page.pressStep(step, t + 50);
        page.pressStep(step, t + 100);
        page.pressStep(step, t + 150);
        EXPECT_EQ(page.pane->stepKind(step), kArpStepTie) << step;
        EXPECT_FLOAT_EQ(page.pane->stepButton(step)->getValue(), 1.0f) << step;
    }
    EXPECT_EQ(page.pane->stepAt(3).modifier, 5) << "a slide keeps its modifier";
    EXPECT_FLOAT_EQ(page.pane->stepAt(3).slide, 0.6f);
    EXPECT_EQ(page.pane->stepAt(4).modifier, 0) << "a transposition goes";
    EXPECT_EQ(page.pane->stepAt(5).modifier, 0) << "a chord goes";
    // In the engine: the note of step 3 now runs through steps 4 to 6.
    EXPECT_EQ(page.enginePattern().stepAt(2)->end, page.enginePattern().stepAt(2)->begin);
    EXPECT_EQ(page.enginePattern().stepAt(1)->end, 6 * kStepTicks);

    // Slow presses only toggle.
    page.pressStep(6, 9000);
    page.pressStep(6, 10000);
    EXPECT_EQ(page.pane->stepKind(6), kArpStepNote);

    // Turning off the note whose next step is a tie makes that tie a note.
    page.pressStep(1, 20000);
    EXPECT_EQ(page.pane->stepKind(1), kArpStepOff);
    EXPECT_EQ(page.pane->stepKind(2), kArpStepNote);
    EXPECT_EQ(page.pane->stepKind(3), kArpStepTie);
    const SliceSequence after = page.enginePattern();
    EXPECT_EQ(after.stepAt(1)->begin, after.stepAt(1)->end);
    EXPECT_EQ(after.stepAt(2)->begin, 2 * kStepTicks);
    EXPECT_EQ(after.stepAt(2)->end, 6 * kStepTicks);
}

TEST(ProductArpStepEditor, DuplicateRangeOnTwentyStepsFillsTheRestAndSetsTheLengthTo32)
{
    StepEditor page;
    ASSERT_TRUE(page.start(onePerStep(20), 20));
    page.choose(page.pane->editMenu(), kDuplicateRangeEntry);
    page.s.idle(2);
    EXPECT_EQ(page.arp->getSpanChoice(), 32);
    const SliceSequence pattern = page.enginePattern();
    for (int k = 0; k < 12; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(pattern.stepAt(20 + k)->velocity, 10 + k);
        EXPECT_EQ(pattern.stepAt(20 + k)->sliceIndex, pattern.stepAt(k)->sliceIndex);
        EXPECT_EQ(pattern.stepAt(20 + k)->begin, (20 + k) * kStepTicks);
        EXPECT_EQ(pattern.stepAt(20 + k)->end, (21 + k) * kStepTicks);
        EXPECT_EQ(page.pane->stepKind(20 + k), kArpStepNote);
    }
    EXPECT_EQ(pattern.stepAt(19)->velocity, 29) << "the range itself is untouched";
}

TEST(ProductArpStepEditor, AShuffleThatNeverFindsRoomSaysSoAndChangesNothing)
{
    StepEditor page;
    ASSERT_TRUE(page.start(productarppane::tiedPattern(32), 3));
    ASSERT_EQ(page.kinds(3), (std::vector<int>{kArpStepNote, kArpStepNote, kArpStepTie}));
    const SliceSequence before = page.enginePattern();
    // The note with its tie fits only from step 2; a source that always draws 2 (mod 3)
    // puts it off the end every time.
    page.pane->setShuffleSource([] { return 2u; });
    {
        Panels panels;
        page.choose(page.pane->editMenu(), kShuffleEntry);
        EXPECT_TRUE(panels.said("Notice", "Cannot suffle"));
    }
    page.s.idle(2);
    const SliceSequence after = page.enginePattern();
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(after.stepAt(i)->begin, before.stepAt(i)->begin) << i;
        EXPECT_EQ(after.stepAt(i)->end, before.stepAt(i)->end) << i;
    }

    // A fair source shuffles: the note keeps its tie right after it.
    page.pane->seedShuffle(3);
    page.choose(page.pane->editMenu(), kShuffleEntry);
    page.s.idle(2);
    const std::vector<int> kinds = page.kinds(3);
    EXPECT_EQ(std::count(kinds.begin(), kinds.end(), int(kArpStepTie)), 1);
    for (int i = 0; i < 3; ++i)
        if (kinds[std::size_t(i)] == kArpStepTie)
            EXPECT_EQ(kinds[std::size_t(i - 1)], kArpStepNote);
}

TEST(ProductArpStepEditor, StepsBeyondTheLengthComeBackUnlessReversed)
{
    StepEditor page;
    ASSERT_TRUE(page.start(onePerStep(8), 8));
    // The handle let go over step 6: six steps.
    page.dragHandleTo(page.gridX(47 + 5 * 25 + 10));
    ASSERT_EQ(page.arp->getSpanChoice(), 6);
    EXPECT_FALSE(page.pane->stepButton(6)->isVisible());
    // An edit inside the pattern pushes every step, the hidden ones too.
    page.pressStep(0, 500);
    EXPECT_EQ(page.enginePattern().stepAt(6)->velocity, 16 + 3000);
    // Eight steps again: steps 7 and 8 return.
    page.dragHandleTo(page.gridX(47 + 7 * 25 + 10));
    ASSERT_EQ(page.arp->getSpanChoice(), 8);
    EXPECT_EQ(page.kinds(8), (std::vector<int>{0, 1, 1, 1, 1, 1, 1, 1}));
    EXPECT_EQ(page.enginePattern().stepAt(7)->begin, 7 * kStepTicks);
    EXPECT_EQ(page.enginePattern().stepAt(7)->velocity, 17);

    // Six steps, "Reverse Order", eight steps: the hidden steps are gone.
    page.dragHandleTo(page.gridX(47 + 5 * 25 + 10));
    page.choose(page.pane->editMenu(), kReverseEntry);
    page.s.idle(2);
    EXPECT_EQ(page.enginePattern().stepAt(0)->velocity, 15) << "reversed";
    page.dragHandleTo(page.gridX(47 + 7 * 25 + 10));
    ASSERT_EQ(page.arp->getSpanChoice(), 8);
    EXPECT_EQ(page.pane->stepKind(6), kArpStepOff);
    EXPECT_EQ(page.pane->stepKind(7), kArpStepOff);
    EXPECT_EQ(page.enginePattern().stepAt(7)->begin, page.enginePattern().stepAt(7)->end);
}

TEST(ProductArpStepEditor, AShuffleDropsTheStepsBeyondTheLengthToo)
{
    StepEditor page;
    ASSERT_TRUE(page.start(onePerStep(8), 8));
    page.dragHandleTo(page.gridX(47 + 5 * 25 + 10));
    ASSERT_EQ(page.arp->getSpanChoice(), 6);
    page.pane->seedShuffle(11);
    page.choose(page.pane->editMenu(), kShuffleEntry);
    page.s.idle(2);
    page.dragHandleTo(page.gridX(47 + 7 * 25 + 10));
    ASSERT_EQ(page.arp->getSpanChoice(), 8);
    EXPECT_EQ(page.kinds(8), (std::vector<int>{1, 1, 1, 1, 1, 1, 0, 0}));
    EXPECT_EQ(page.enginePattern().stepAt(6)->begin, page.enginePattern().stepAt(6)->end);
}

TEST(ProductArpStepEditor, TheEndHandleReachesBothEndsAndABarDraggedToNothingKeepsFiveTicks)
{
    StepEditor page;
    ASSERT_TRUE(page.start(onePerStep(8), 8));
    page.dragHandleTo(page.gridX(2000));
    EXPECT_EQ(page.arp->getSpanChoice(), 32);
    page.dragHandleTo(page.gridX(-500));
    EXPECT_EQ(page.arp->getSpanChoice(), 1);
    page.dragHandleTo(page.gridX(47 + 7 * 25 + 10));
    ASSERT_EQ(page.arp->getSpanChoice(), 8);

    // Note bar 4 with Control: its right edge dragged onto its left edge and past it.
    TextButton* bar = page.pane->noteBar(3);
    ASSERT_TRUE(bar->isVisible());
    const kit::Rect r = bar->getViewSize();
    const kit::Point from = page.inWindow(r.right - 1, (r.top + r.bottom) / 2);
    const kit::Point to = page.inWindow(r.left - 6, (r.top + r.bottom) / 2);
    page.s.driver->drag(from.x, from.y, to.x, to.y, 8, kit::kLButton | kit::kControl);
    page.s.idle(2);
    const SliceSequence dragged = page.enginePattern();
    const SliceSequenceStep* note = dragged.stepAt(3);
    EXPECT_GE(note->end - note->begin, 5);
    EXPECT_LT(note->end - note->begin, kStepTicks / 2);
    EXPECT_EQ(page.pane->stepKind(3), kArpStepNote);

    // The bar's own rectangle turned inside out: the length floor itself.
    kit::Rect inverted = page.pane->noteBar(3)->getViewSize();
    inverted.right = inverted.left - 10;
    page.pane->noteBar(3)->setViewSize(inverted, false);
    page.pane->updateStepFromBar(3, true);
    const SliceSequence floor = page.enginePattern();
    const SliceSequenceStep* shortest = floor.stepAt(3);
    EXPECT_GE(shortest->end - shortest->begin, 5);
    EXPECT_LE(shortest->end - shortest->begin, 7);
    EXPECT_EQ(page.pane->stepKind(4), kArpStepNote) << "the next note is left alone";
}

// ---- the groove feel ---------------------------------------------------------

struct GrooveFiles {
    std::string folder;
    std::map<std::string, std::string> readings;  // file name -> mido's JSON line

    bool make()
    {
        folder = brastel::test::makeTempDir("groove");
        std::string out;
        const int rc = brastel::test::runCommand(brastel::test::systemPython() + " '" +
                                                     brastel::test::sourcePath("tests/gui/main/scripts/groove_files.py") +
                                                     "' '" + folder + "'",
                                                 &out);
        std::istringstream lines(out);
        std::string line;
        while (std::getline(lines, line)) {
            const std::size_t at = line.find("\"file\": \"");
            if (at == std::string::npos)
                continue;
            const std::size_t end = line.find('"', at + 9);
            readings[line.substr(at + 9, end - at - 9)] = line;
        }
        return rc == 0 && readings.size() == 4;
    }
    std::string path(const std::string& name) const { return folder + "/" + name; }

    // mido's notes of a file: begin, end, key, velocity.
    std::vector<std::vector<double>> notes(const std::string& name)
    {
        const std::string& line = readings[name];
        const std::vector<double> numbers = brastel::test::numbersInList(line.substr(line.find('[', line.find("\"notes\""))));
        std::vector<std::vector<double>> out;
        for (std::size_t i = 0; i + 3 < numbers.size(); i += 4)
            out.push_back({numbers[i], numbers[i + 1], numbers[i + 2], numbers[i + 3]});
        return out;
    }
};

struct FeelPage : StepEditor {
    void drop(const std::vector<std::string>& paths)
    {
        kit::DragItems items;
        for (const std::string& p : paths)
            items.push_back({kit::DragItem::File, p});
        const kit::Point at = centreInWindow(pane->dropZone());
        s.driver->drop(at.x, at.y, items);
        s.idle(2);
    }

    // The page open with "three.mid" as its feel.
    bool startWithThree(GrooveFiles& files)
    {
        if (!files.make() || !start(productarppane::tiedPattern(32), 8))
            return false;
        drop({files.path("three.mid")});
        return std::string(arp->grooveName().text()) == "three" && textOf(pane->feelNameLabel()) == "three";
    }
};

TEST(ProductArpFeel, ADroppedMidiFileBecomesTheFeelUnderItsOwnName)
{
    GrooveFiles files;
    ASSERT_TRUE(files.make());
    FeelPage page;
    ASSERT_TRUE(page.start(productarppane::tiedPattern(32), 8));
    EXPECT_EQ(textOf(page.pane->feelNameLabel()), "Drop MIDI File Here");

    for (const char* name : {"Swing Sixteenths.mid", "late-eighths.mid", "three.mid"}) {
        SCOPED_TRACE(name);
        page.drop({files.path(name)});
        std::string bare(name);
        bare.resize(bare.size() - 4);
        EXPECT_STREQ(page.arp->grooveName().text(), bare.c_str());
        EXPECT_EQ(textOf(page.pane->feelNameLabel()), bare);
        EXPECT_FLOAT_EQ(page.arpValue(ArpParamBlock::kFeelGroove), 1.0f);
        EXPECT_FLOAT_EQ(page.arpValue(ArpParamBlock::kSnapToGrid), 0.0f);
        // The engine's feel holds the notes mido reads, at the file's division.
        const SliceSequence* feel = page.arp->getPlayerSequence();
        ASSERT_NE(feel, nullptr);
        const auto notes = files.notes(name);
        ASSERT_EQ(feel->count(), int(notes.size()) + 1);
        for (std::size_t i = 0; i < notes.size(); ++i) {
            EXPECT_EQ(feel->stepAt(int(i))->begin, int(notes[i][0])) << i;
            EXPECT_EQ(feel->stepAt(int(i))->end, int(notes[i][1])) << i;
            EXPECT_EQ(feel->stepAt(int(i))->sliceIndex, int(notes[i][2]) - 36) << i;
            EXPECT_EQ(feel->stepAt(int(i))->velocity, int(notes[i][3])) << i;
        }
    }
    // The strip under the grid draws the feel's notes of the first bar.
    EXPECT_GT(page.pane->feelStrip()->boxCount(), 0);

    // Several files at once: each is taken in turn, the last one stays.
    page.drop({files.path("three.mid"), files.path("Swing Sixteenths.mid")});
    EXPECT_STREQ(page.arp->grooveName().text(), "Swing Sixteenths");

    // The preset menu hands a file over as dropped with code 63.
    page.pane->presetChosen(SimpleString(files.path("late-eighths.mid").c_str()), ArpeggiatorPane::kPresetDropped);
    EXPECT_STREQ(page.arp->grooveName().text(), "late-eighths");
}

TEST(ProductArpFeel, UnreadableFilesAndTheCaptureFileAreRefusedAndTheFeelStays)
{
    GrooveFiles files;
    FeelPage page;
    ASSERT_TRUE(page.startWithThree(files));

    for (const char* name : {"notes.mid", "empty.mid"}) {
        Panels panels;
        page.drop({files.path(name)});
        EXPECT_TRUE(panels.said("Notice", "Cannot read this MIDI file")) << name;
        EXPECT_STREQ(page.arp->grooveName().text(), "three") << name;
        EXPECT_EQ(page.arp->getPlayerSequence()->count(), 4) << name;
    }

    // A capture armed from the record menu names its file; a copy of a MIDI file
    // under that name in another folder is still refused.
    page.choose(page.pane->recordMenu(), 0);
    const std::string capture = page.arp->recordingName().text();
    ASSERT_FALSE(capture.empty());
    const std::string copy = brastel::test::makeTempDir("copied") + "/" + capture + ".mid";
    ASSERT_TRUE(brastel::test::writeFileBytes(copy, brastel::test::readFileBytes(files.path("late-eighths.mid"))));
    page.drop({copy});
    EXPECT_STREQ(page.arp->grooveName().text(), "three");
    EXPECT_STREQ(page.pane->shownHint(), ArpeggiatorPane::kFeedbackHint);
    EXPECT_EQ(textOf(page.s.window()->hintLabel()), ArpeggiatorPane::kFeedbackHint);
}

TEST(ProductArpFeel, TheResetButtonGivesAnEmptyFeel)
{
    GrooveFiles files;
    FeelPage page;
    ASSERT_TRUE(page.startWithThree(files));

    page.click(page.pane->feelResetButton());
    page.s.idle(2);
    EXPECT_EQ(textOf(page.pane->feelNameLabel()), "Drop MIDI File Here");
    EXPECT_STREQ(page.arp->grooveName().text(), "");
    EXPECT_EQ(page.arp->getPlayerSequence()->count(), 1) << "only the end marker";
    EXPECT_FLOAT_EQ(page.arpValue(ArpParamBlock::kSnapToGrid), 0.0f);
    EXPECT_FLOAT_EQ(page.pane->wholeSteps()->getValue(), 0.0f) << "\"Whole Steps\" off";
    EXPECT_FLOAT_EQ(page.arpValue(ArpParamBlock::kFeelGroove), 1.0f);
    EXPECT_EQ(page.pane->feelStrip()->boxCount(), 0);
}

} // namespace productarpsteps
