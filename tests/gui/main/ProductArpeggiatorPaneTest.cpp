// The arpeggiator page in the product's own editor: the plug-in started by the test
// host through its entry point, its editor opened headless, and the arpeggiator page
// that part 1's pane holds. Menus are chosen at their window positions, notes come in
// through the host and audio goes out through its render; the captured MIDI file is
// read back with python3-mido and a saved preset with python3's xml.etree.
#include "ArpeggiatorPane.h"

#include "../editor/MidiFileReaders.h"
#include "Arpeggiator.h"
#include "BitmapButtons.h"
#include "KnobsAndFaders.h"
#include "MidiPatternDragView.h"
#include "ModalResponder.h"
#include "PartParameterLayout.h"
#include "PlatformStandIn.h"
#include "PopupMenu.h"
#include "PreferenceStore.h"
#include "ProductArpPage.h"
#include "ProductEditorSupport.h"
#include "RhLayeredSynth.h"
#include "SliceSequence.h"
#include "StandInPartPane.h"
#include "SteppersAndContextMenus.h"
#include "StripSwitches.h"
#include "StyledLabels.h"
#include "TestSupport.h"
#include "TextButton.h"
#include "UndoManager.h"
#include "ValueConversions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace productarppane {

// Record menu positions (the separator counts).
constexpr int kOneBar = 0;
constexpr int kSixteenBars = 4;
constexpr int kResetEntry = 6;
constexpr int kAutoOffEntry = 7;

TEST(ProductArpeggiatorPane, AModeFromItsMenuReachesTheEngineAndTheLampsFollowThePlayStep)
{
    ArpPage page;
    ASSERT_TRUE(page.open());
    EXPECT_EQ(page.pane->getPaneId(), kArpBase);
    EXPECT_EQ(page.pane->modeMenu()->getTag(), kArpBase + ArpParamBlock::kMode);

    // "Up/Down" (entry 3) chosen at its place in the window.
    page.choose(page.pane->modeMenu(), kArpModeUpDown);
    page.s.idle(2);
    EXPECT_FLOAT_EQ(page.arpValue(ArpParamBlock::kMode), indexToParameterValue(kArpModeUpDown));
    EXPECT_FLOAT_EQ(page.s.master->getParameter(kArpBase + ArpParamBlock::kMode),
                    indexToParameterValue(kArpModeUpDown));

    page.playTiedPattern();
    ASSERT_EQ(page.arp->getTicksPerStep(), kStepTicks);
    // The notes of the pattern: step 2 is tied to step 1.
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(page.pane->stepKind(i), i == 2 ? 2 : 1) << i;

    // A chord held through the host; at each pair of idle ticks the lit lamp is the
    // note sounding at the engine's own play step.
    page.chord(true);
    std::set<int> stepsSeen;
    for (int k = 0; k < 20; ++k) {
        page.render(8 * kBlock);
        page.s.idle(2);
        int engineStep = -1;
        page.arp->pollRecording(&engineStep);
        const int step = std::clamp(engineStep, 0, 7);
        stepsSeen.insert(step);
        EXPECT_EQ(page.pane->lastPlayStep(), step) << k;
        const int sounding = step == 2 ? 1 : step;
        EXPECT_EQ(page.litLamps(), std::vector<int>{sounding}) << k;
        EXPECT_FLOAT_EQ(page.pane->positionStrip()->getValue(), float(step) / 31.0f) << k;
    }
    page.chord(false);
    EXPECT_GE(stepsSeen.size(), 4u) << "the pattern did not move on";
}

TEST(ProductArpeggiatorPane, TheRecordMenuArmsTheChosenBarsAndTheIndicatorGoesArmedThenDone)
{
    ArpPage page;
    ASSERT_TRUE(page.open());
    page.playTiedPattern();
    EXPECT_EQ(page.pane->recordIndicatorState(), ArpeggiatorPane::kIndicatorIdle);

    struct Case {
        int entry;
        float beats;
    };
    const Case cases[] = {{kSixteenBars, 64.0f}, {kOneBar, 4.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry);
        page.choose(page.pane->recordMenu(), c.entry);
        EXPECT_EQ(page.arp->recordingState(), Arpeggiator::kRecordWaiting);
        EXPECT_EQ(page.pane->recordIndicatorState(), ArpeggiatorPane::kIndicatorArmed);
        EXPECT_STREQ(page.pane->shownRecordMessage(), "Waiting for notes ...");

        // While it waits, the indicator blinks between its two lit states.
        std::set<int> shown;
        for (int k = 0; k < 25; ++k) {
            page.s.idle(1);
            shown.insert(page.pane->recordIndicatorState());
        }
        EXPECT_EQ(shown, (std::set<int>{1, 2}));

        // The first note starts the recording, as long as the chosen bars.
        page.chord(true);
        page.render(4 * kBlock);
        page.s.idle(1);
        ASSERT_EQ(page.arp->recordingState(), Arpeggiator::kRecordRunning);
        EXPECT_STREQ(page.pane->shownRecordMessage(), "Recording in progress ...");
        EXPECT_EQ(page.pane->recordIndicatorState(), ArpeggiatorPane::kIndicatorArmed);
        EXPECT_FLOAT_EQ(page.arp->recordingEndBeat() - page.arp->recordingStartBeat(), c.beats);
        if (c.entry == kSixteenBars) {
            page.chord(false);
            page.choose(page.pane->recordMenu(), kResetEntry);
            EXPECT_EQ(page.arp->recordingState(), Arpeggiator::kRecordIdle);
            EXPECT_EQ(page.pane->recordIndicatorState(), ArpeggiatorPane::kIndicatorIdle);
            EXPECT_STREQ(page.pane->shownRecordMessage(), "Reset done");
            page.render(8 * kBlock);
        }
    }

    // One bar at 120 BPM: two seconds and a little more, then the tick writes the file.
    page.render(int(2.2 * 44100));
    page.chord(false);
    page.s.idle(2);
    ASSERT_EQ(page.arp->recordingState(), Arpeggiator::kRecordFinished);
    EXPECT_EQ(page.pane->recordIndicatorState(), ArpeggiatorPane::kIndicatorDone);
    EXPECT_STREQ(page.pane->shownRecordMessage(), "Recording finished");
    auto* drag = dynamic_cast<MidiPatternDragView*>(page.pane->dragView());
    ASSERT_NE(drag, nullptr);
    const std::string path = page.arp->recordingPath().text();
    EXPECT_EQ(std::string(drag->path().text()), path);

    // The file as python3-mido reads it: the pattern's division, the host's tempo and
    // 4/4 at tick 0; the recording starts with its first note at tick 0.
    const midifilereaders::FileContents f = midifilereaders::readWithMido(path);
    EXPECT_EQ(f.division, kTicksPerQuarter);
    EXPECT_NEAR(f.tempo, 120.0, 1e-3);
    EXPECT_EQ(f.metaTick, 0);
    EXPECT_EQ(f.numerator, 4);
    EXPECT_EQ(f.denominator, 4);
    ASSERT_FALSE(f.notes.empty());
    EXPECT_TRUE(f.notes.front().on);
    EXPECT_EQ(f.notes.front().tick, 0);

    // What was played: the held chord in "Up" order, one note per pattern note, each
    // where the pattern puts it and as long as its steps (the factory part's full
    // gate), to within one 128-frame render step (about 6 ticks at 120 BPM).
    struct Played {
        int key, on, off;
    };
    std::vector<Played> played;
    for (const midifilereaders::Event& e : f.notes) {
        if (e.on) {
            played.push_back({e.key, e.tick, -1});
            continue;
        }
        auto open = std::find_if(played.begin(), played.end(),
                                 [&](const Played& p) { return p.key == e.key && p.off < 0; });
        ASSERT_NE(open, played.end()) << e;
        open->off = e.tick;
    }
    const int begins[] = {0, 480, 1440, 1920, 2400, 2880, 3360, 3840};
    const int keys[] = {60, 64, 67};
    ASSERT_EQ(played.size(), 7u);
    for (size_t i = 0; i < played.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(played[i].key, keys[i % 3]);
        EXPECT_NEAR(played[i].on, begins[i], 8);
        EXPECT_NEAR(played[i].off - played[i].on, begins[i + 1] - begins[i], 8);
    }
}

TEST(ProductArpeggiatorPane, AutoOffChosenTwiceIsBackAndTheMarkFollowsThePreferenceAtEachOpening)
{
    ArpPage page;
    ASSERT_TRUE(page.open());
    const int first = ArpeggiatorPane::readAutoOffPreference();
    EXPECT_EQ(first, 1) << "a missing preference reads as on";
    EXPECT_TRUE(page.pane->autoOffMarked());

    page.choose(page.pane->recordMenu(), kAutoOffEntry);
    EXPECT_EQ(ArpeggiatorPane::readAutoOffPreference(), 0);
    EXPECT_FALSE(page.pane->autoOffMarked());
    page.choose(page.pane->recordMenu(), kAutoOffEntry);
    EXPECT_EQ(ArpeggiatorPane::readAutoOffPreference(), first);
    EXPECT_TRUE(page.pane->autoOffMarked());

    // Part 2's page turns it off; part 1's menu shows so when it next opens.
    page.s.window()->showMainPage(1);
    page.s.idle(2);
    auto* second = dynamic_cast<StandInPartPane*>(page.s.window()->getPartPane(1));
    ASSERT_NE(second, nullptr);
    second->showPartPage(PartEditorInterface::kArpPage);
    page.s.idle(1);
    ArpeggiatorPane* other = second->arpeggiatorPage();
    ASSERT_NE(other, nullptr);
    page.choose(other->recordMenu(), kAutoOffEntry);
    EXPECT_EQ(ArpeggiatorPane::readAutoOffPreference(), 0);
    page.s.window()->showMainPage(0);
    page.s.idle(2);
    EXPECT_TRUE(page.pane->autoOffMarked()) << "nothing told part 1's page yet";
    page.openAndCancel(page.pane->recordMenu());
    EXPECT_FALSE(page.pane->autoOffMarked());

    // An empty stored text reads as on, and the mark follows at the next opening.
    PreferenceStore::setValue(SimpleString("General"), SimpleString("ArpAutoOff"), SimpleString(""), true);
    EXPECT_EQ(ArpeggiatorPane::readAutoOffPreference(), 1);
    page.openAndCancel(page.pane->recordMenu());
    EXPECT_TRUE(page.pane->autoOffMarked());
}

TEST(ProductArpeggiatorPane, DraggingTheCaptureOutSwitchesTheArpeggiatorOffOnlyWhenFinishedWithAutoOff)
{
    ArpPage page;
    ASSERT_TRUE(page.open());
    page.playTiedPattern();
    std::vector<std::string> drags;
    platformSetFileDragHook([&](const char* path, void*, void*) {
        drags.push_back(path);
        return true;
    });
    kit::Control* drag = page.pane->dragView();
    ASSERT_NE(drag, nullptr);

    // Armed, then recording: a drag never switches the arpeggiator off.
    page.choose(page.pane->recordMenu(), kOneBar);
    page.click(drag);
    page.s.idle(2);
    EXPECT_FLOAT_EQ(page.arpValue(ArpParamBlock::kOnOff), 1.0f);
    page.chord(true);
    page.render(4 * kBlock);
    page.s.idle(1);
    ASSERT_EQ(page.arp->recordingState(), Arpeggiator::kRecordRunning);
    page.click(drag);
    page.s.idle(2);
    EXPECT_FLOAT_EQ(page.arpValue(ArpParamBlock::kOnOff), 1.0f);
    EXPECT_TRUE(drags.empty()) << "there is no file to drag yet";

    // Finished, Auto Off off: the file is dragged, the arpeggiator plays on.
    page.render(int(2.2 * 44100));
    page.chord(false);
    page.s.idle(2);
    ASSERT_EQ(page.arp->recordingState(), Arpeggiator::kRecordFinished);
    page.choose(page.pane->recordMenu(), kAutoOffEntry);
    ASSERT_EQ(ArpeggiatorPane::readAutoOffPreference(), 0);
    page.click(drag);
    page.s.idle(2);
    EXPECT_FLOAT_EQ(page.arpValue(ArpParamBlock::kOnOff), 1.0f);
    ASSERT_EQ(drags.size(), 1u);
    EXPECT_EQ(drags[0], page.arp->recordingPath().text());

    // With Auto Off on, the drag of the finished capture switches it off.
    page.choose(page.pane->recordMenu(), kAutoOffEntry);
    ASSERT_EQ(ArpeggiatorPane::readAutoOffPreference(), 1);
    page.click(drag);
    page.s.idle(2);
    EXPECT_FLOAT_EQ(page.arpValue(ArpParamBlock::kOnOff), 0.0f);
    EXPECT_FLOAT_EQ(page.pane->onOffSwitch()->getValue(), 0.0f);
    EXPECT_EQ(drags.size(), 2u);
    platformSetFileDragHook(nullptr);
}

TEST(ProductArpeggiatorPane, APatternLengthFromTheHostRedrawsAndMovesTheHandleOnly)
{
    ArpPage page;
    ASSERT_TRUE(page.open());
    page.playTiedPattern(ArpeggiatorPane::kSteps);
    const PartEditorSetup& setup = page.partPane->setup();
    for (int n : {3, 8, 32, 1}) {
        SCOPED_TRACE(n);
        const int redraws = page.pane->overlayRedraws();
        page.setArp(ArpParamBlock::kSpan, indexToParameterValue(n));
        page.s.idle(2);
        EXPECT_GT(page.pane->overlayRedraws(), redraws);
        EXPECT_EQ(page.pane->endHandle()->getViewSize().left, setup.x + 48 + 25 * (n - 1));
        EXPECT_EQ(page.pane->endHandle()->getViewSize().top, setup.y + 487);
        // The host's value never reaches the handle as a value.
        EXPECT_FLOAT_EQ(page.pane->endHandle()->getValue(), 1.0f);
        // Lamps only for notes inside the length.
        for (int i = 0; i < ArpeggiatorPane::kSteps; ++i)
            EXPECT_EQ(page.pane->lamp(i)->isVisible(), i < n && i < 8 && i != 2) << i;
    }
}

TEST(ProductArpeggiatorPane, APartWhoseArpeggiatorIsOffShowsNoPlayPositionAndNoResetFlash)
{
    ArpPage page;
    ASSERT_TRUE(page.open());
    page.playTiedPattern();
    // The Reset parameter driven by an LFO: with the arpeggiator on, the page sees the
    // routing and frames the button in the theme's colour.
    int sourceFirst = 0;
    int rowFirst = 0;
    ASSERT_NE(page.part->assignModulation(ArpeggiatorPane::kArpOffset + ArpParamBlock::kReset, 0, sourceFirst,
                                          rowFirst),
              0);
    page.s.idle(2);
    EXPECT_EQ(page.pane->resetButton()->getHighlightColor(), kit::Color(210, 188, 94, 255));

    page.setArp(ArpParamBlock::kOnOff, 0.0f);
    page.s.idle(2);
    const int shownStep = page.pane->lastPlayStep();
    const float strip = page.pane->positionStrip()->getValue();
    const std::vector<int> lamps = page.litLamps();
    const int flash = page.pane->resetFlashCounter();
    const float resetValue = page.pane->resetButton()->getValue();
    page.chord(true);
    for (int k = 0; k < 10; ++k) {
        page.render(4 * kBlock);
        page.s.idle(2);
        EXPECT_EQ(page.pane->lastPlayStep(), shownStep);
        EXPECT_EQ(page.pane->positionStrip()->getValue(), strip);
        EXPECT_EQ(page.litLamps(), lamps);
        EXPECT_EQ(page.pane->resetFlashCounter(), flash);
        EXPECT_EQ(page.pane->resetButton()->getValue(), resetValue);
    }
    page.chord(false);
}

TEST(ProductArpeggiatorPane, TheWheelRoutedIntoResetFlashesTheButtonOnceForEachRise)
{
    ArpPage page;
    ASSERT_TRUE(page.open());
    page.playTiedPattern();
    // Row 0 of part 1: the modulation wheel into "ArpReset" at full depth, the wheel down.
    ModSourceTable& table = page.part->modulationTable();
    const int entry = table.findEntryById(ArpeggiatorPane::kArpOffset + ArpParamBlock::kReset);
    const int wheel = table.findModulatorByName("Wheel");
    ASSERT_GE(entry, 0);
    ASSERT_GE(wheel, 0);
    const int row = kPartOneFirst + PartLayout::kMatrixFirst;
    page.s.master->setParameter(row, 0, 0, indexToParameterValue(wheel + 1));
    page.s.master->setParameter(row + 1, 0, 0, indexToParameterValue(entry + 1));
    page.s.master->setParameter(row + 3, 0, 0, 1.0f);
    auto wheelTo = [&](int value) {
        page.s.host.sendMidi(0xB0, 1, value);
        // The engine hands a bounded number of changes to the render at each block.
        page.render(40 * kBlock);
    };
    wheelTo(0);
    page.s.idle(2);
    ArpeggiatorPane& pane = *page.pane;
    EXPECT_EQ(pane.resetButton()->getHighlightColor(), kit::Color(210, 188, 94, 255));
    EXPECT_EQ(pane.resetButton()->getValue(), 0.0f);
    EXPECT_EQ(pane.resetFlashCounter(), 0);

    for (int rise = 0; rise < 2; ++rise) {
        SCOPED_TRACE(rise);
        wheelTo(127);
        // Lit at the first idle that sees the rise, for five idles, then dark while the
        // wheel stays up.
        std::vector<float> shown;
        for (int k = 0; k < 12; ++k) {
            page.s.idle(1);
            shown.push_back(pane.resetButton()->getValue());
        }
        ASSERT_EQ(shown.front(), 1.0f);
        const auto firstDark = std::find(shown.begin(), shown.end(), 0.0f);
        ASSERT_NE(firstDark, shown.end()) << "the flash never ended";
        EXPECT_TRUE(std::all_of(firstDark, shown.end(), [](float v) { return v == 0.0f; }));
        EXPECT_EQ(pane.resetFlashCounter(), -1);
        wheelTo(0);
        page.s.idle(1);
        EXPECT_EQ(pane.resetButton()->getValue(), 0.0f);
        EXPECT_EQ(pane.resetFlashCounter(), 0);
    }
}

TEST(ProductArpeggiatorPane, RecordMenuDragViewLatchAndResetMakeNoUndoStepKnobsOneAndMenusNeverMerge)
{
    ArpPage page;
    ASSERT_TRUE(page.open());
    page.playTiedPattern();
    ASSERT_GE(page.undoSteps(), 0);
    platformSetFileDragHook([](const char*, void*, void*) { return true; });

    const int before0 = page.undoSteps();
    page.choose(page.pane->recordMenu(), kOneBar);
    page.choose(page.pane->recordMenu(), kResetEntry);
    page.s.idle(2);
    EXPECT_EQ(page.undoSteps(), before0) << "record menu";
    page.click(page.pane->dragView());
    page.s.idle(2);
    EXPECT_EQ(page.undoSteps(), before0) << "drag";
    page.click(page.pane->latch());
    page.s.idle(2);
    EXPECT_EQ(page.undoSteps(), before0) << "latch";
    page.click(page.pane->resetButton());
    page.s.idle(2);
    EXPECT_EQ(page.undoSteps(), before0) << "reset";
    int before = page.undoSteps();
    EXPECT_FLOAT_EQ(page.s.master->getParameter(ArpeggiatorPane::kLatchBase), 1.0f) << "LATCH is part 1's latch";

    // One knob gesture: one step, however many values it passed.
    before = page.undoSteps();
    BitmapKnob* knob = page.pane->swingKnob();
    const kit::Point at = centreInWindow(knob);
    page.s.driver->mouseDown(at.x, at.y);
    for (int k = 1; k <= 20; ++k)
        page.s.driver->mouseMoved(at.x, at.y - 2 * k);
    page.s.driver->mouseUp(at.x, at.y - 40);
    page.s.idle(2);
    EXPECT_GT(page.arpValue(ArpParamBlock::kSwing), 0.0f);
    EXPECT_EQ(page.undoSteps(), before + 1);

    // The same menu twice: two steps.
    before = page.undoSteps();
    page.choose(page.pane->modeMenu(), kArpModeDown);
    page.choose(page.pane->modeMenu(), kArpModeRandom);
    page.choose(page.pane->octaveMenu(), 1);
    page.s.idle(2);
    EXPECT_EQ(page.undoSteps(), before + 3);
    platformSetFileDragHook(nullptr);
}

TEST(ProductArpeggiatorPane, ReportsOfTheRecorderOnAnotherThreadWaitForTheMainThread)
{
    ArpPage page;
    ASSERT_TRUE(page.open());
    page.playTiedPattern();
    page.choose(page.pane->recordMenu(), kOneBar);
    page.s.idle(1);
    ASSERT_EQ(page.arp->recordingState(), Arpeggiator::kRecordWaiting);
    const float indicator = page.pane->recordIndicator()->storedValue();
    const int statesShown = page.pane->shownRecordStates();
    const std::string message = page.pane->shownRecordMessage();

    // The host's audio thread plays the first note; the recorder reports there too.
    std::thread audio([&] {
        page.chord(true);
        page.render(4 * kBlock);
        page.arp->pollRecording(nullptr);
    });
    audio.join();
    ASSERT_EQ(page.arp->recordingState(), Arpeggiator::kRecordRunning);
    EXPECT_EQ(page.pane->recordIndicator()->storedValue(), indicator);
    EXPECT_EQ(page.pane->shownRecordStates(), statesShown);
    EXPECT_EQ(page.pane->shownRecordMessage(), message);

    // The next tick on the main thread shows them.
    page.s.idle(1);
    EXPECT_GT(page.pane->shownRecordStates(), statesShown);
    EXPECT_STREQ(page.pane->shownRecordMessage(), "Recording in progress ...");
    EXPECT_EQ(page.pane->recordIndicatorState(), ArpeggiatorPane::kIndicatorArmed);
    page.chord(false);
}

TEST(ProductArpeggiatorPane, PresetsSaveAsArpXmlAndLoadWithOneUndoStep)
{
    ArpPage page;
    ASSERT_TRUE(page.open());
    page.playTiedPattern();
    PresetMenu* menu = page.pane->presetMenu();
    ASSERT_NE(menu, nullptr);
    const std::string root = menu->getRootFolder().text();
    const std::string tail = "Settings Library/Presets/Factory/Arpeggiator";
    ASSERT_GE(root.size(), tail.size());
    EXPECT_EQ(root.substr(root.size() - tail.size()), tail);
    EXPECT_EQ(std::string(menu->getKindName().text()).find("Arpeggiator"), 0u);

    const std::string dir = brastel::test::makeTempDir("arpeg");
    const std::string saved = dir + "/mine.arpeg";
    page.setArp(ArpParamBlock::kSwing, 0.25f);
    page.pane->savePreset(SimpleString(saved.c_str()), ArpeggiatorPane::kPresetChosen);
    std::string out;
    // The root and the swing as xml.etree reads them: floats are the eight hexadecimal
    // digits of their bits.
    ASSERT_EQ(brastel::test::runCommand(
                  brastel::test::systemPython() +
                      " -c \"import struct, sys, xml.etree.ElementTree as E; r = E.parse(sys.argv[1]).getroot(); "
                      "print(r.tag, struct.unpack('>f', bytes.fromhex(r.get('ArpSwing')))[0])\" '" + saved + "'",
                  &out),
              0)
        << out;
    EXPECT_EQ(out, "Arp 0.25\n");

    // Another swing, then the file loaded as if picked: the swing is back, one step.
    page.setArp(ArpParamBlock::kSwing, 0.75f);
    page.s.idle(2);
    const int before = page.undoSteps();
    page.pane->presetChosen(SimpleString(saved.c_str()), ArpeggiatorPane::kPresetChosen);
    page.s.idle(2);
    EXPECT_NEAR(page.arpValue(ArpParamBlock::kSwing), 0.25f, 1e-6f);
    EXPECT_EQ(page.undoSteps(), before + 1);
    EXPECT_NEAR(page.pane->swingKnob()->getValue(), 0.25f, 1e-6f);

    // A code other than 0 and 63 does nothing; a file that cannot be read leaves the
    // arpeggiator as it was.
    page.pane->presetChosen(SimpleString(saved.c_str()), 7);
    const std::string broken = dir + "/broken.arpeg";
    std::ofstream(broken) << "<Arp ArpSwing=\"3f0";
    page.pane->presetChosen(SimpleString(broken.c_str()), ArpeggiatorPane::kPresetChosen);
    page.s.idle(2);
    EXPECT_NEAR(page.arpValue(ArpParamBlock::kSwing), 0.25f, 1e-6f);
}

TEST(ArpeggiatorPaneMath, SpeedSnapsAreTheInverseOfTheEnginesRateMapping)
{
    const float expected[] = {0.0714285746f, 0.214285716f, 0.5f, 0.571428597f, 0.714285731f};
    for (int i = 0; i < 5; ++i)
        EXPECT_NEAR(ArpeggiatorPane::speedKnobValue(ArpeggiatorPane::kSpeedSnaps[i]), expected[i], 1e-6f) << i;
}

TEST(ArpeggiatorPaneMath, ATextSlotKeepsTheNewestTextAndHandsItOverOnce)
{
    RecorderTextSlot slot;
    char text[64];
    EXPECT_FALSE(slot.take(text, sizeof text));
    slot.write("Waiting for notes ...");
    slot.write("Recording in progress ...");
    ASSERT_TRUE(slot.take(text, sizeof text));
    EXPECT_STREQ(text, "Recording in progress ...");
    EXPECT_FALSE(slot.take(text, sizeof text));
    // Cut to the reader's room; a long text to the slot's.
    slot.write("Recording finished");
    ASSERT_TRUE(slot.take(text, 10));
    EXPECT_STREQ(text, "Recording");
    slot.write(std::string(2000, 'x').c_str());
    char big[2048];
    ASSERT_TRUE(slot.take(big, sizeof big));
    EXPECT_EQ(std::string(big).size(), size_t(RecorderTextSlot::kBytes - 1));

    // Writers on two threads: whatever the reader takes is one whole text.
    std::thread a([&] {
        for (int i = 0; i < 2000; ++i)
            slot.write("aaaaaaaaaaaaaaaa");
    });
    std::thread b([&] {
        for (int i = 0; i < 2000; ++i)
            slot.write("bbbbbbbb");
    });
    for (int i = 0; i < 2000; ++i)
        if (slot.take(text, sizeof text))
            EXPECT_TRUE(std::string(text) == "aaaaaaaaaaaaaaaa" || std::string(text) == "bbbbbbbb") << text;
    a.join();
    b.join();
}

} // namespace productarppane

// A part whose values have not reached its Arp page yet (an empty part's, built out of
// sight) shows each menu's first choice, the parameter's default, never a blank box.
TEST(ArpeggiatorPaneMenus, EachMenuShowsItsFirstChoiceBeforeThePartsValuesArrive)
{
    const kit::Color colour(0x40, 0x40, 0x40, 0xff);
    auto* pane = new ArpeggiatorPane(nullptr, nullptr, 0, 0, nullptr, 0, ArpeggiatorPane::kArpOffset, 7, nullptr,
                                     colour, colour, colour, colour);
    const std::pair<PopupMenu*, const char*> menus[] = {
        {pane->modeMenu(), "Chord"},   {pane->clockMenu(), nullptr}, {pane->phaseMenu(), "Legato"},
        {pane->playMenu(), "Loop"},    {pane->octaveMenu(), "1 OCT"},
    };
    for (const auto& [menu, text] : menus) {
        ASSERT_NE(menu, nullptr);
        EXPECT_EQ(menu->getSelectedIndex(), 0);
        const std::string shown = menu->displayText();
        EXPECT_NE(shown.find_first_not_of(' '), std::string::npos) << "a blank box";
        if (text)
            EXPECT_EQ(shown, text);
    }
    pane->forget();
}
