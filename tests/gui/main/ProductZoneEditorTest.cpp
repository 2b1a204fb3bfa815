// The zone editor on the frame of the product's own editor, over part 0's layer A
// playing a fixture instrument whose zones each hold their own sox sine: clicks,
// keys and the part's MIDI drive it, the engine's state and the plug-in's rendered
// output (pitch by numpy) answer.
#include "../editor/ProductLayerSupport.h"
#include "BitmapButtons.h"
#include "HitBundle.h"
#include "HitVelocity.h"
#include "InstrumentMultisample.h"
#include "LayerHitStack.h"
#include "MultisampleZone.h"
#include "PartEditorInstalled.h"
#include "ProductLayerLibrary.h"
#include "SampleDatabaseWithSpigots.h"
#include "SampleWaveform.h"
#include "SteppersAndContextMenus.h"
#include "StyledLabels.h"
#include "TextEditField.h"
#include "ValueConversions.h"
#include "VexoEngine.h"
#include "OptionMenu.h"
#include "UndoManager.h"
#include "ZoneDerivedSources.h"
#include "ZoneEditing.h"
#include "ZoneEditorPane.h"

#include "Index.h"
#include "ModalResponder.h"

#include <chrono>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace productzoneeditor {

constexpr const char* kLibrary = "ZoneEditorFixture";
constexpr int kBlock = 256;

float peakOf(const std::vector<float>& samples)
{
    float peak = 0.0f;
    for (float v : samples)
        peak = std::max(peak, std::fabs(v));
    return peak;
}

// Answers every notice and remembers its text; a menu that opens gets the next
// scripted entry position (cancelled when none is left), its entries noted.
struct NoticeRecorder : kit::ModalResponder {
    std::vector<std::string> notices;
    std::vector<int> menuChoices;
    std::vector<std::string> menuEntries;
    // The button every panel is answered with: 0 the first (OK, Yes), 1 the second.
    std::int32_t panelAnswer = 0;
    std::int32_t runPanel(const std::string&, const std::string& message, const std::vector<std::string>&) override
    {
        notices.push_back(message);
        return panelAnswer;
    }
    std::int32_t chooseMenuEntry(kit::OptionMenu& menu) override
    {
        menuEntries.clear();
        for (int i = 0; i < menu.getNbEntries(); ++i)
            if (kit::MenuItem* item = menu.getEntry(i))
                menuEntries.push_back(item->getTitle());
        if (menuChoices.empty())
            return kit::kModalCancel;
        const int choice = menuChoices.front();
        menuChoices.erase(menuChoices.begin());
        return choice;
    }
};

// Part 0's layer A plays the fixture's "Zones"; the zone editor over it sits on the
// product window's frame with the window as its owner, so the editor's idle ticks
// reach it.
struct ZoneEditorSession {
    PartEditorInstalled installed;
    producteditor::Session s;
    NoticeRecorder recorder;
    std::unique_ptr<productpane::ResponderScope> scope;
    VexoEngine* part = nullptr;
    ZoneEditorPane* pane = nullptr;

    bool open()
    {
        // Factory data first: the default multi gives part 0 a patch that sounds.
        PartEditor* editor = productpane::openOnLayerA(s, true);
        if (!editor || !productlibrary::installLibrary("tests/gui/main/scripts/zone_editor_library.py", "", kLibrary))
            return false;
        part = dynamic_cast<VexoEngine*>(s.master->getPartEngine(0));
        if (!editor || !part)
            return false;
        s.host.startPlaying(44100.0f, kBlock);
        // Layer A plays its sound source.
        s.master->setParameterAndNotifyHooks(756 + 7, 0, 0, indexToParameterValue(10000));
        s.idle(2);
        // Every sub-layer on, heard and unmuted, so that the samples load and sound;
        // until the layer finds one for key 60.
        for (int i = 0; i < 4; ++i) {
            s.master->setParameterAndNotifyHooks(756 + 2032 + 5 + i, 0, 0, 1.0f);
            s.master->setParameterAndNotifyHooks(756 + 2032 + 0 + i, 0, 0, 0.75f);
            s.master->setParameterAndNotifyHooks(756 + 2032 + 10 + i, 0, 0, 0.0f);
        }
        if (!productlibrary::loadIntoLayer(s, editor, part, 0, kLibrary, "Zones", true))
            return false;
        // The part's first note after the load starts it playing; the checks begin after it.
        s.host.sendMidi(0x90, 40, 80);
        render(16);
        s.host.sendMidi(0x80, 40, 0);
        render(400);
        ZoneEditorPane::resetOnceNotices();
        pane = new ZoneEditorPane(0, 0, part, SampleDatabaseWithSpigots::getInstance(), nullptr, s.window(), 30000, 0,
                                  0, 0);
        s.frame()->addView(pane);
        pane->setParameter(pane->soundSourceTag(), 1.0f);
        scope = std::make_unique<productpane::ResponderScope>(&recorder);
        s.idle(2);
        return pane->currentInstrument() != nullptr;
    }
    ~ZoneEditorSession()
    {
        scope.reset();
        if (pane) {
            s.frame()->removeView(pane, true);
            pane = nullptr;
        }
    }
    // The window point of a note and velocity on the map.
    static kit::Point mapPoint(int note, int velocity)
    {
        return kit::Point(53 + 6 * note + 3, 140 + 128 * 2 + 1 - 2 * velocity - 1);
    }
    void press(int note, int velocity)
    {
        const kit::Point p = mapPoint(note, velocity);
        s.driver->mouseDown(p.x, p.y);
        s.driver->mouseUp(p.x, p.y);
    }
    // Blocks of the plug-in's output, channel 0.
    std::vector<float> render(int blocks)
    {
        static float channels[16][kBlock];
        float* outputs[16];
        for (int i = 0; i < 16; ++i)
            outputs[i] = channels[i];
        std::vector<float> out;
        for (int b = 0; b < blocks; ++b) {
            s.host.processReplacing(nullptr, outputs, kBlock);
            out.insert(out.end(), channels[0], channels[0] + kBlock);
        }
        return out;
    }
    std::string zonesListing() const
    {
        SimpleString data;
        VexoProduct::getProductDataFolder(data);
        return std::string(data.text()) + "/Soundsources/" + kLibrary + "/zones.txt";
    }
};


// python3 measures the rendered pitch against the zone's own file.
void expectPitchOfZone(ZoneEditorSession& z, const std::vector<float>& rendered, int note, int velocity)
{
    const std::string folder = brastel::test::makeTempDir("zoneaudition");
    const std::string raw = folder + "/audition.f32";
    {
        std::ofstream f(raw, std::ios::binary);
        f.write(reinterpret_cast<const char*>(rendered.data()), std::streamsize(rendered.size() * sizeof(float)));
    }
    std::string output;
    const std::string command = brastel::test::systemPython() + " '" +
                                brastel::test::sourcePath("tests/gui/main/scripts/zone_audition_pitch.py") + "' '" +
                                raw + "' 44100 " + std::to_string(note) + " " + std::to_string(velocity) + " '" +
                                z.zonesListing() + "'";
    EXPECT_EQ(brastel::test::runCommand(command, &output), 0) << output;
    brastel::test::runCommand("rm -rf '" + folder + "'");
}

TEST(ProductZoneEditor, AClickOnAZoneWithAutoPlayAuditionsThatZonesSampleThroughTheEngine)
{
    ZoneEditorSession z;
    ASSERT_TRUE(z.open());
    z.render(8);
    ASSERT_TRUE(z.pane->isOn(z.pane->autoPlayToggle()));
    // The upper velocity layer of zone 48-59 (550 Hz at its root 54), one note above the root.
    z.press(55, 100);
    EXPECT_EQ(z.pane->selectedNote(), 55);
    EXPECT_EQ(z.pane->selectedVelocity(), 100);
    expectPitchOfZone(z, z.render(64), 55, 100);
    // Past the audition's four seconds.
    z.render(800);
    // Its lower layer is another file.
    z.press(54, 60);
    expectPitchOfZone(z, z.render(64), 54, 60);
    z.render(800);

    // Auto Play off: the click selects and nothing sounds.
    productpane::click(z.s, z.pane->autoPlayToggle());
    ASSERT_FALSE(z.pane->isOn(z.pane->autoPlayToggle()));
    z.render(8);
    z.press(40, 80);
    EXPECT_EQ(z.pane->selectedNote(), 40);
    EXPECT_EQ(z.pane->selectedVelocity(), 80);
    EXPECT_LT(peakOf(z.render(64)), 1e-4f);
    // The information lines tell the zone and its sample.
    SimpleString line;
    z.pane->infoLine(3)->getText(line);
    EXPECT_STREQ(line.text(), "key=E1(40) vel=80");
    z.pane->infoLine(4)->getText(line);
    EXPECT_STREQ(line.text(), "SI=Zones Samples (p=42)");
    z.pane->infoLine(0)->getText(line);
    EXPECT_STREQ(line.text(), "RR=1, z42_300.wav");
    EXPECT_EQ(z.pane->boundaryMenu(0)->getSelectedIndex(), 127 - 36);
    EXPECT_EQ(z.pane->boundaryMenu(1)->getSelectedIndex(), 127 - 47);
}

TEST(ProductZoneEditor, ArrowsAndKeysStepThroughZonesAndVelocityLayersAndStopAtTheTop)
{
    ZoneEditorSession z;
    ASSERT_TRUE(z.open());
    productpane::click(z.s, z.pane->autoPlayToggle());
    z.press(50, 30);
    // Up a velocity: the next layer of the same zone, at 64.
    productpane::click(z.s, z.pane->arrow(2));
    EXPECT_EQ(z.pane->selectedVelocity(), 64);
    EXPECT_EQ(z.pane->selectedNote(), 50);
    // Right (the key): the next zone starts at 60.
    z.s.driver->key(0, kit::kKeyRight);
    EXPECT_EQ(z.pane->selectedNote(), 60);
    // Left twice with the arrow button: back into 48-59, then into 36-47.
    productpane::click(z.s, z.pane->arrow(0));
    EXPECT_EQ(z.pane->selectedNote(), 59);
    productpane::click(z.s, z.pane->arrow(0));
    EXPECT_EQ(z.pane->selectedNote(), 47);
    // The top zone ends at 127: stepping right from it does not move.
    z.press(120, 64);
    productpane::click(z.s, z.pane->arrow(1));
    EXPECT_EQ(z.pane->selectedNote(), 120);
    EXPECT_EQ(z.pane->selectedVelocity(), 64);
    // A gap under the point: line 1 says so.
    z.press(20, 64);
    SimpleString line;
    z.pane->infoLine(0)->getText(line);
    EXPECT_STREQ(line.text(), "No zone data available at p=20 v=64");
}

TEST(ProductZoneEditor, FixedVelocityAndTheRoundRobinLockActOnlyWhileThePaneIsShown)
{
    ZoneEditorSession z;
    ASSERT_TRUE(z.open());
    TextEditField* field = z.pane->velocityField();
    StepperButtons* steppers = z.pane->velocitySteppers();
    struct Case {
        const char* text;
        bool up;
        const char* expected;
    };
    const Case cases[] = {{"127", true, "127"}, {"1", false, "1"}, {"64", true, "65"}, {"abc", true, "2"}};
    for (const Case& c : cases) {
        field->setText(c.text);
        productpane::click(z.s, c.up ? static_cast<kit::View*>(steppers->upperButton())
                                     : static_cast<kit::View*>(steppers->lowerButton()));
        SimpleString text;
        field->getText(text);
        EXPECT_STREQ(text.text(), c.expected) << c.text;
    }
    EXPECT_EQ(z.part->fixedVelocity(), 0);
    productpane::click(z.s, z.pane->fixedVelocityToggle());
    EXPECT_EQ(z.part->fixedVelocity(), 2);

    z.pane->roundRobinMenu()->selectIndex(1);
    z.pane->valueChanged(nullptr, z.pane->roundRobinMenu());
    EXPECT_EQ(forcedRoundRobin.load(), -1);
    productpane::click(z.s, z.pane->lockToggle());
    EXPECT_EQ(forcedRoundRobin.load(), 1);

    z.pane->setSubPanesActive(false);
    EXPECT_EQ(forcedRoundRobin.load(), -1);
    EXPECT_EQ(z.part->fixedVelocity(), 0);
    z.pane->setSubPanesActive(true);
    EXPECT_EQ(forcedRoundRobin.load(), 1);
    EXPECT_EQ(z.part->fixedVelocity(), 2);
    productpane::click(z.s, z.pane->lockToggle());
    EXPECT_EQ(forcedRoundRobin.load(), -1);
    productpane::click(z.s, z.pane->fixedVelocityToggle());
    EXPECT_EQ(z.part->fixedVelocity(), 0);
}

TEST(ProductZoneEditor, MidiSelectFollowsThePartsNotesAndItsNoticeShowsOnce)
{
    ZoneEditorSession z;
    ASSERT_TRUE(z.open());
    productpane::click(z.s, z.pane->autoPlayToggle());
    productpane::click(z.s, z.pane->midiSelectToggle());
    z.s.host.sendMidi(0x90, 64, 90);
    z.render(16);
    // The window runs its idle clients every fourth tick.
    z.s.idle(8);
    EXPECT_EQ(z.pane->selectedNote(), 64);
    EXPECT_EQ(z.pane->selectedVelocity(), 90);
    SimpleString text;
    z.pane->incomingNote()->getText(text);
    EXPECT_STREQ(text.text(), "key=E3(64) vel=90");
    // The menu stands on the round robin the layer plays next: the one after the
    // note's, of the zone's two.
    MultisampleZone* zone = nullptr;
    InstrumentMultisample* instrument = z.pane->currentInstrument();
    for (int i = 0; i < instrument->getZoneCount(); ++i)
        if (instrument->getZone(i)->contains(64, 90))
            zone = instrument->getZone(i);
    ASSERT_NE(zone, nullptr);
    EXPECT_EQ(z.pane->roundRobinMenu()->getSelectedIndex(), z.pane->map()->roundRobin);
    EXPECT_GE(z.pane->roundRobinMenu()->getSelectedIndex(), 0);
    EXPECT_LT(z.pane->roundRobinMenu()->getSelectedIndex(), 2);
    z.s.host.sendMidi(0x80, 64, 0);
    z.render(4);

    // The notice about boundaries shows at the first press only.
    z.press(50, 30);
    z.press(40, 30);
    int shown = 0;
    for (const std::string& n : z.recorder.notices)
        shown += n == "Moving boundaries NOT recommended when MIDI select is enabled";
    EXPECT_EQ(shown, 1);
}

TEST(ProductZoneEditor, ANewSoundSourceResetsTheSelectionMenusAndArticulation)
{
    ZoneEditorSession z;
    ASSERT_TRUE(z.open());
    productpane::click(z.s, z.pane->autoPlayToggle());
    z.press(40, 80);
    z.pane->gainMenu(false)->selectIndex(3);
    z.pane->pitchMenu(false)->selectIndex(7);
    z.pane->articulationMenu()->selectIndex(2);
    z.pane->setParameter(z.pane->soundSourceTag(), 0.5f);
    EXPECT_EQ(z.pane->selectedNote(), 60);
    EXPECT_EQ(z.pane->selectedVelocity(), 60);
    EXPECT_EQ(z.pane->articulationMenu()->getSelectedIndex(), 0);
    SimpleString text;
    z.pane->articulationMenu()->getSelectedText(text);
    EXPECT_STREQ(text.text(), "Sustain");
    EXPECT_EQ(z.pane->gainMenu(false)->getSelectedIndex(), 20);
    EXPECT_EQ(z.pane->pitchMenu(false)->getSelectedIndex(), 200);
    z.pane->gainMenu(false)->getSelectedText(text);
    EXPECT_STREQ(text.text(), " 0 db");
    z.pane->instrumentName()->getText(text);
    EXPECT_STREQ(text.text(), "Zones");

    // No release source is loaded: "Release" (and "Legato") are greyed as the menu opens.
    z.pane->articulationMenuWillOpen();
    SimpleString title;
    z.pane->articulationMenu()->getEntryTitle(1, title);
    EXPECT_FALSE(z.pane->articulationMenu()->getEntry(1)->isEnabled()) << title.text();
    EXPECT_TRUE(z.pane->articulationMenu()->getEntry(0)->isEnabled());
}

TEST(ProductZoneEditor, ASampleAtTwiceItsReferenceLevelShowsPlusSixDecibelsInRed)
{
    ZoneEditorSession z;
    ASSERT_TRUE(z.open());
    productpane::click(z.s, z.pane->autoPlayToggle());
    InstrumentMultisample* instrument = z.pane->currentInstrument();
    SampleWaveform* sample = nullptr;
    for (int i = 0; i < instrument->getZoneCount() && !sample; ++i) {
        MultisampleZone* zone = instrument->getZone(i);
        if (zone->contains(40, 80)) {
            LayerHitStack* stack = zone->getHitBundle()->getLayerHitStack(0);
            sample = stack->getHitVelocity(0)->getWaveform(0);
        }
    }
    ASSERT_NE(sample, nullptr);
    sample->referenceLevel = sample->level;
    sample->referenceA440 = sample->a440;
    const float level = sample->level;
    sample->level = 2.0f * level;
    z.press(40, 80);
    EXPECT_EQ(z.pane->gainMenu(false)->getSelectedIndex(), 14);
    SimpleString text;
    z.pane->gainMenu(false)->getSelectedText(text);
    EXPECT_STREQ(text.text(), " +6 db");
    EXPECT_EQ(z.pane->gainMenu(false)->getFontColor(), kit::Color(255, 0, 0));
    EXPECT_EQ(z.pane->pitchMenu(false)->getFontColor(), kit::kBlack);
    sample->level = level;
    sample->referenceLevel = -1.0f;
    sample->referenceA440 = -1.0f;
}

} // namespace productzoneeditor

namespace productzoneeditor {

// The pane's controls at their offsets from the pane's corner, read back from the
// window's view tree, and the map drawn on the window: the selected zone white.
TEST(ProductZoneEditor, TheControlsSitAtTheirOffsetsAndTheSelectedZoneDrawsWhite)
{
    ZoneEditorSession z;
    ASSERT_TRUE(z.open());
    struct Place {
        const char* name;
        kit::View* view;
        double left, top;
    };
    const Place places[] = {
        {"Fixed Velocity", z.pane->fixedVelocityToggle(), 25, 15},
        {"velocity field", z.pane->velocityField(), 157, 15},
        {"velocity up", z.pane->velocitySteppers()->upperButton(), 201, 15},
        {"MIDI Select", z.pane->midiSelectToggle(), 45, 67},
        {"Auto Play", z.pane->autoPlayToggle(), 45, 92},
        // Below the preset menu's row (13 to 33), wide enough for its longest mode.
        {"edit mode", z.pane->editModeMenu(), 318, 35},
        {"arrow left", z.pane->arrow(0), 237, 87},
        {"arrow right", z.pane->arrow(1), 282, 87},
        {"arrow up", z.pane->arrow(2), 260, 73},
        {"arrow down", z.pane->arrow(3), 260, 100},
        {"lower key", z.pane->boundaryMenu(0), 325, 86},
        {"upper key", z.pane->boundaryMenu(1), 497, 85},
        {"lower velocity", z.pane->boundaryMenu(2), 412, 102},
        {"upper velocity", z.pane->boundaryMenu(3), 412, 63},
        {"round robin", z.pane->roundRobinMenu(), 683, 64},
        {"LOCK", z.pane->lockToggle(), 778, 65},
        {"Edit All Key Zones", z.pane->editAllToggle(0), 20, 472},
        {"Edit All Velo Zones", z.pane->editAllToggle(1), 160, 472},
        {"Edit All Round Robins", z.pane->editAllToggle(2), 300, 472},
        {"Edit All Sublayers", z.pane->editAllToggle(3), 440, 472},
        {"sublayer", z.pane->sublayerMenu(), 460, 452},
        {"gain all", z.pane->gainMenu(false), 385, 510},
        {"gain single", z.pane->gainMenu(true), 495, 510},
        {"pitch all", z.pane->pitchMenu(false), 385, 548},
        {"pitch single", z.pane->pitchMenu(true), 495, 548},
        {"articulation", z.pane->articulationMenu(), 220, 10},
        {"Remove Selected Zone", z.pane->button(ZoneEditorPane::kRemoveZone), 657, 91},
        {"Remove Selected Velocity", z.pane->button(ZoneEditorPane::kRemoveVelocity), 657, 117},
        {"Create SS From Current Velocity", z.pane->button(ZoneEditorPane::kCreateFromVelocity), 606, 475},
        {"Create Duplicate SS", z.pane->button(ZoneEditorPane::kCreateDuplicate), 606, 500},
        {"Render Settings", z.pane->button(ZoneEditorPane::kRender), 607, 525},
        {"Save IM/zmap only", z.pane->button(ZoneEditorPane::kSaveZmap), 607, 550},
        {"map", z.pane->map(), 53, 140},
        {"instrument name", z.pane->instrumentName(), 56, 116},
        {"info line 1", z.pane->infoLine(0), 11, 490},
        {"info line 5", z.pane->infoLine(4), 11, 570},
    };
    for (const Place& p : places) {
        ASSERT_NE(p.view, nullptr) << p.name;
        const kit::Rect r = p.view->frameRect();
        EXPECT_EQ(r.left, p.left) << p.name;
        EXPECT_EQ(r.top, p.top) << p.name;
    }
    EXPECT_EQ(z.pane->map()->getViewSize().width(), 130 * 6 + 1);
    EXPECT_EQ(z.pane->map()->getViewSize().height(), 128 * 2 + 1);

    // The upper layer of zone 48-59 selected by a click: white inside its rectangle
    // on the window, its neighbour below not.
    productpane::click(z.s, z.pane->autoPlayToggle());
    z.press(50, 100);
    z.s.idle(2);
    const kit::Point upper = ZoneEditorSession::mapPoint(54, 100);
    const kit::Point lower = ZoneEditorSession::mapPoint(54, 30);
    const kit::Color inUpper = z.s.driver->pixelAt(int(upper.x), int(upper.y));
    const kit::Color inLower = z.s.driver->pixelAt(int(lower.x), int(lower.y));
    // The selection's white is nearly opaque over the map's dark blue.
    auto isWhite = [](const kit::Color& c) { return c.red >= 245 && c.green >= 245 && c.blue >= 245; };
    EXPECT_TRUE(isWhite(inUpper)) << int(inUpper.red) << "," << int(inUpper.green) << "," << int(inUpper.blue);
    EXPECT_FALSE(isWhite(inLower)) << int(inLower.red) << "," << int(inLower.green) << "," << int(inLower.blue);
}

// The zone of a note and velocity in the layer's instrument and its velocity layer there.
MultisampleZone* zoneOf(ZoneEditorSession& z, int note, int velocity)
{
    return zone_editing::zoneAt(z.pane->currentInstrument(), note, velocity);
}

int undoSteps(ZoneEditorSession& z, const char* label)
{
    UndoManager* undo = z.part->getUndoManager();
    int count = 0;
    for (int i = 0; undo && i < undo->stepCount(); ++i)
        if (UndoStep* step = undo->getStep(i))
            count += step->label.text() && std::string(step->label.text()) == label ? 1 : 0;
    return count;
}

TEST(ProductZoneEditor, WithoutLibraryEditTheKeyMenusChangeAndRecordNothing)
{
    ZoneEditorSession z;
    ASSERT_TRUE(z.open());
    z.press(50, 100);
    // Lower key boundary to note 52 (entry 127 - 52), and upper to 62.
    z.recorder.menuChoices = {127 - 52, 127 - 62};
    productpane::click(z.s, z.pane->boundaryMenu(0));
    productpane::click(z.s, z.pane->boundaryMenu(1));
    MultisampleZone* zone = zoneOf(z, 50, 100);
    ASSERT_NE(zone, nullptr);
    EXPECT_EQ(zone->minPitch, 48);
    EXPECT_EQ(zone->maxPitch, 59);
    EXPECT_EQ(zone->editFlags.load(), 0);
    EXPECT_EQ(undoSteps(z, "Zone Editor Adjust Range"), 0);
}

TEST(ProductZoneEditor, AVelocityDragMovesTheNearerBoundaryAndMarksItRed)
{
    ZoneEditorSession z;
    ASSERT_TRUE(z.open());
    // Zone 48-59's upper layer, 64-127: a drag to 74 is 10 from its lower boundary
    // and 53 from its upper one, so the lower one follows the pointer.
    const kit::Point from = ZoneEditorSession::mapPoint(50, 100);
    const kit::Point to = ZoneEditorSession::mapPoint(50, 74);
    z.s.driver->mouseDown(from.x, from.y);
    std::this_thread::sleep_for(std::chrono::milliseconds(320));
    z.s.driver->mouseMoved(to.x, to.y);
    z.s.driver->mouseUp(to.x, to.y);
    MultisampleZone* zone = zoneOf(z, 50, 100);
    ASSERT_NE(zone, nullptr);
    LayerHitStack* stack = zone->getHitBundle()->getLayerHitStack(0);
    ASSERT_EQ(stack->getHitVelocityCount(), 2);
    EXPECT_EQ(stack->getHitVelocity(0)->maximum, 73);
    EXPECT_EQ(stack->getHitVelocity(1)->minimum, 74);
    EXPECT_EQ(stack->getHitVelocity(1)->editFlags.load(), zone_editing::kLowerMoved);
    EXPECT_EQ(undoSteps(z, "Zone Editor Adjust Range"), 1);
    // The selection was inside the layer and stays there.
    EXPECT_EQ(z.pane->selectedVelocity(), 100);
    // The moved layer is outlined in red on the window.
    z.s.idle(2);
    const kit::Point edge = ZoneEditorSession::mapPoint(48, 90);
    const kit::Point left(edge.x - 3, edge.y);
    const kit::Color outline = z.s.driver->pixelAt(int(left.x), int(left.y));
    EXPECT_GT(int(outline.red), int(outline.green) + 60)
        << int(outline.red) << "," << int(outline.green) << "," << int(outline.blue);
}

TEST(ProductZoneEditor, TheAllInstrumentsPitchMenuRetunesEverySampleAndZeroRestoresIt)
{
    ZoneEditorSession z;
    ASSERT_TRUE(z.open());
    for (int i = 0; i < 3; ++i)
        productpane::click(z.s, z.pane->editAllToggle(i));
    std::vector<SampleWaveform*> samples;
    std::vector<float> references;
    InstrumentMultisample* instrument = z.pane->currentInstrument();
    for (int zi = 0; zi < instrument->getZoneCount(); ++zi) {
        ZoneEditSelection at;
        at.note = instrument->getZone(zi)->minPitch;
        for (const int velocity : {10, 100}) {
            at.velocity = velocity;
            std::vector<SampleWaveform*> some;
            zone_editing::collectSelectedSamples(instrument, at, some);
            for (SampleWaveform* s : some)
                if (std::find(samples.begin(), samples.end(), s) == samples.end()) {
                    samples.push_back(s);
                    references.push_back(s->referenceA440);
                }
        }
    }
    ASSERT_EQ(samples.size(), 5u);
    z.recorder.menuChoices = {200 - 100};
    productpane::click(z.s, z.pane->pitchMenu(false));
    const float ratio = float(std::pow(1.0005777895, 100.0));
    for (size_t i = 0; i < samples.size(); ++i)
        EXPECT_FLOAT_EQ(samples[i]->a440, references[i] / ratio) << i;
    // The zone at 66 sounds a semitone above its 660 Hz file.
    z.s.host.sendMidi(0x90, 66, 100);
    const std::vector<float> rendered = z.render(200);
    z.s.host.sendMidi(0x80, 66, 0);
    const std::string folder = brastel::test::makeTempDir("zonepitch");
    {
        std::ofstream f(folder + "/out.f32", std::ios::binary);
        f.write(reinterpret_cast<const char*>(rendered.data()), std::streamsize(rendered.size() * sizeof(float)));
    }
    std::string output;
    EXPECT_EQ(brastel::test::runCommand(brastel::test::systemPython() + " -c \"import numpy as np, sys; "
                                        "x=np.fromfile('" + folder + "/out.f32', dtype=np.float32)[8192:]; "
                                        "s=np.abs(np.fft.rfft(x*np.hanning(len(x)), 1<<19)); "
                                        "print(np.argmax(s)*44100.0/(1<<19))\"",
                                        &output),
              0)
        << output;
    EXPECT_NEAR(std::atof(output.c_str()), 660.0 * std::pow(1.0005777895, 100.0), 660.0 * 0.0006) << output;
    z.recorder.menuChoices = {200};
    productpane::click(z.s, z.pane->pitchMenu(false));
    for (size_t i = 0; i < samples.size(); ++i)
        EXPECT_EQ(samples[i]->a440, references[i]) << i;
}

TEST(ProductZoneEditor, InZmapModeTheMapMenuIsEmptyAndOtherwiseListsTheSamples)
{
    ZoneEditorSession z;
    ASSERT_TRUE(z.open());
    // The session lays the pane over the window's own views, which take right
    // clicks first; the map's menu opens here as the editor's right click opens
    // it: its owner is told, then the menu is shown.
    const kit::Point p = ZoneEditorSession::mapPoint(70, 60);
    auto rightClick = [&] {
        z.press(70, 60);
        ContextMenu* menu = z.pane->map()->menu();
        z.pane->map()->menuMouseDown(menu, 0, 0, p);
        kit::askMenuChoice(*menu);
    };
    rightClick();
    EXPECT_EQ(z.recorder.menuEntries,
              (std::vector<std::string>{"Delete whole zone", "Delete z66_660.wav", "Delete z66_660.wav"}));
    z.recorder.menuChoices = {2};
    productpane::click(z.s, z.pane->editModeMenu());
    ASSERT_EQ(z.pane->editMode(), 2);
    z.recorder.menuEntries = {"untouched"};
    rightClick();
    EXPECT_TRUE(z.recorder.menuEntries.empty());
}

TEST(ProductZoneEditor, ThreeDroppedFilesInsertOnlyTheFirst)
{
    ZoneEditorSession z;
    ASSERT_TRUE(z.open());
    const std::string folder = brastel::test::makeTempDir("zonedrop");
    kit::DragItems items;
    for (const char* name : {"a", "b", "c"}) {
        const std::string path = folder + "/" + name + ".wav";
        ASSERT_EQ(brastel::test::runCommand("sox -n -r 44100 -c 1 -b 16 '" + path + "' synth 0.2 sine 500"), 0);
        items.push_back({kit::DragItem::File, path});
    }
    // Dropped samples go into the core library (the product names it), which the
    // fixture data lacks.
    {
        SimpleString core;
        VexoProduct::getProductDataFolder(core);
        core.append("/Soundsources/");
        core.append(coreLibraryName().text());
        std::lock_guard<OwnedMutex> lock(SampleDatabaseWithSpigots::loadMutex());
        ASSERT_NE(SampleDatabaseWithSpigots::getInstance()->addLibrary(core.text(), 1, nullptr, 0), nullptr);
    }
    InstrumentMultisample* instrument = z.pane->currentInstrument();
    const int before = zone_editing::countSamples(instrument);
    const kit::Point p = ZoneEditorSession::mapPoint(40, 60);
    z.s.driver->drop(p.x, p.y, items);
    std::string said;
    for (const std::string& n : z.recorder.notices)
        said += n + "\n";
    EXPECT_EQ(zone_editing::countSamples(z.pane->currentInstrument()), before + 1) << said << coreLibraryName().text();
    EXPECT_EQ(z.pane->selectedNote(), 40);
    std::vector<SampleWaveform*> at40;
    ZoneEditSelection selection;
    selection.note = 40;
    selection.velocity = 60;
    zone_editing::collectSelectedSamples(z.pane->currentInstrument(), selection, at40);
    int named = 0;
    for (SampleWaveform* s : at40)
        named += std::string(zone_editing::sampleFileName(s)) == "a.wav" ? 1 : 0;
    EXPECT_EQ(named, 1);
    EXPECT_EQ(undoSteps(z, "Zone Editor New Sample"), 1);
}

TEST(ProductZoneEditor, APresetRestoresOffsetsAndRangesAndAnotherSampleCountIsRefused)
{
    ZoneEditorSession z;
    ASSERT_TRUE(z.open());
    for (int i = 0; i < 3; ++i)
        productpane::click(z.s, z.pane->editAllToggle(i));
    // -3 dB and +25 cents on every sample, saved through the preset menu's owner.
    z.recorder.menuChoices = {20 + 3, 200 - 25};
    productpane::click(z.s, z.pane->gainMenu(false));
    productpane::click(z.s, z.pane->pitchMenu(false));
    InstrumentMultisample* instrument = z.pane->currentInstrument();
    std::vector<zone_editing::ZoneOffsetRecord> expected;
    zone_editing::collectOffsets(instrument, expected);
    ASSERT_EQ(expected.size(), 5u);
    const std::string folder = brastel::test::makeTempDir("zonepreset");
    const SimpleString path((folder + "/Soft.zoned").c_str());
    z.pane->savePreset(path, 0);
    int status = -1;
    std::string output;
    status = brastel::test::runCommand("xmllint --noout '" + std::string(path.text()) + "'", &output);
    EXPECT_EQ(status, 0) << output;

    // Back to the references, then the preset again.
    z.recorder.menuChoices = {20, 200};
    productpane::click(z.s, z.pane->gainMenu(false));
    productpane::click(z.s, z.pane->pitchMenu(false));
    z.pane->loadPreset(path, 0);
    std::vector<zone_editing::ZoneOffsetRecord> restored;
    zone_editing::collectOffsets(instrument, restored);
    ASSERT_EQ(restored.size(), expected.size());
    for (size_t i = 0; i < restored.size(); ++i) {
        EXPECT_NEAR(restored[i].gOff, expected[i].gOff, 1e-6) << i;
        EXPECT_NEAR(restored[i].pOff, expected[i].pOff, 1e-6) << i;
        EXPECT_EQ(restored[i].pn, expected[i].pn) << i;
        EXPECT_EQ(restored[i].vx, expected[i].vx) << i;
    }
    EXPECT_TRUE(z.recorder.notices.empty());

    // One sample fewer (the map's menu deletes the second round robin at 70):
    // the preset no longer fits and nothing changes.
    z.press(70, 60);
    z.recorder.menuChoices = {2};
    ContextMenu* menu = z.pane->map()->menu();
    z.pane->map()->menuMouseDown(menu, 0, 0, ZoneEditorSession::mapPoint(70, 60));
    z.pane->map()->menuChoice(menu, kit::askMenuChoice(*menu), ZoneEditorSession::mapPoint(70, 60));
    ASSERT_EQ(zone_editing::countSamples(instrument), 4);
    z.recorder.menuChoices = {20, 200};
    productpane::click(z.s, z.pane->gainMenu(false));
    productpane::click(z.s, z.pane->pitchMenu(false));
    z.recorder.notices.clear();
    z.pane->loadPreset(path, 0);
    EXPECT_EQ(z.recorder.notices, (std::vector<std::string>{"Preset does not match the current instrument.  Cannot load."}));
    std::vector<zone_editing::ZoneOffsetRecord> after;
    zone_editing::collectOffsets(instrument, after);
    for (const zone_editing::ZoneOffsetRecord& r : after)
        EXPECT_EQ(r.pOff, 1.0f);
}

// The fixture library's folder in the product's data folder.
std::string fixtureFolder()
{
    SimpleString data;
    VexoProduct::getProductDataFolder(data);
    return std::string(data.text()) + "/Soundsources/" + kLibrary;
}

// The attributes of every ELEMENT of the files (a shell glob), read by python3.
std::vector<double> savedValues(const char* element, const char* attributes, const std::string& files)
{
    std::string output;
    const int status = brastel::test::runCommand(
        brastel::test::systemPython() + " '" + brastel::test::sourcePath("tests/gui/main/scripts/xml_attribute_values.py")
            + "' " + element + " " + attributes + " " + files,
        &output);
    EXPECT_EQ(status, 0) << output;
    return status == 0 ? brastel::test::numbersInList(output) : std::vector<double>();
}

std::string quoted(const std::string& path) { return "'" + path + "'"; }

// The layer-stack files of the fixture's three bundles in the sampled instrument's folder.
std::string bundleLayers(const std::string& sampledInstrument)
{
    std::string files;
    for (const char* bundle : {"Pitch 42", "Pitch 54", "Pitch 66"})
        files += quoted(fixtureFolder() + "/SampledInstruments/" + sampledInstrument + "/" + bundle + "/DI.xml") + " ";
    return files;
}

// Types the name into the pane's name field, which the button just opened over itself.
void enterName(ZoneEditorSession& z, const char* name)
{
    productpane::click(z.s, z.pane->nameEntry());
    EXPECT_TRUE(z.pane->nameEntry()->isEditing());
    z.s.driver->key(0, kit::kKeyEnd);
    for (int i = 0; i < 20; ++i)
        z.s.driver->key(0, kit::kKeyBack);
    z.s.driver->typeText(name);
    EXPECT_EQ(z.pane->nameEntry()->getEditText(), name);
    z.s.driver->key(0, kit::kKeyReturn);
    EXPECT_FALSE(z.pane->nameEntry()->isEditing());
}

TEST(ProductZoneEditor, ZmapModesSingleInstrumentMenusOffsetTheZoneAndSaveZmapWritesIt)
{
    ZoneEditorSession z;
    ASSERT_TRUE(z.open());
    productpane::click(z.s, z.pane->autoPlayToggle());
    z.recorder.menuChoices = {2};
    productpane::click(z.s, z.pane->editModeMenu());
    ASSERT_EQ(z.pane->editMode(), 2);
    ASSERT_TRUE(z.pane->gainMenu(true)->isVisible());
    ASSERT_TRUE(z.pane->button(ZoneEditorPane::kSaveZmap)->isVisible());
    z.press(50, 100);
    InstrumentMultisample* instrument = z.pane->currentInstrument();
    std::vector<std::pair<float, float>> references;
    zone_editing::captureReferences(instrument);
    for (int i = 0; i < instrument->getZoneCount(); ++i) {
        references.emplace_back(instrument->getZone(i)->referenceVolume, instrument->getZone(i)->referencePitch);
    }
    // Save IM/zmap, answered yes, writes the zones' Volume and Pitch.
    const std::string zmap = fixtureFolder() + "/InstrumentMultisamples/Zones.zmap";
    auto expectZones = [&](float gain, float ratio) {
        std::vector<double> saved;
        for (int i = 0; i < instrument->getZoneCount(); ++i) {
            const MultisampleZone* zone = instrument->getZone(i);
            const bool selected = zone->minPitch <= 50 && 50 <= zone->maxPitch;
            EXPECT_FLOAT_EQ(zone->volume, references[i].first * (selected ? gain : 1.0f)) << zone->minPitch;
            EXPECT_FLOAT_EQ(zone->pitch, references[i].second / (selected ? ratio : 1.0f)) << zone->minPitch;
        }
        productpane::click(z.s, z.pane->button(ZoneEditorPane::kSaveZmap));
        std::string output;
        EXPECT_EQ(brastel::test::runCommand("xmllint --noout " + quoted(zmap), &output), 0) << output;
        saved = savedValues("MultisampleZone", "MinPitch:i,Volume:f,Pitch:f", quoted(zmap));
        ASSERT_EQ(saved.size(), size_t(3 * instrument->getZoneCount()));
        for (size_t i = 0; i < saved.size(); i += 3) {
            const bool selected = saved[i] == 48;
            EXPECT_NEAR(saved[i + 1], selected ? gain : 1.0, 1e-6) << saved[i];
            EXPECT_NEAR(saved[i + 2], selected ? 1.0 / ratio : 1.0, 1e-6) << saved[i];
        }
    };
    // +6 dB on the selected zone alone; then +100 cents, which sets its gain back
    // to the reference (each single-instrument menu offsets its own quantity).
    z.recorder.menuChoices = {20 - 6};
    productpane::click(z.s, z.pane->gainMenu(true));
    expectZones(float(std::pow(1.1220184, 6.0)), 1.0f);
    z.recorder.menuChoices = {200 - 100};
    productpane::click(z.s, z.pane->pitchMenu(true));
    expectZones(1.0f, float(std::pow(1.0005777895, 100.0)));
    // Back to the references and saved again, as the fixture was.
    z.recorder.menuChoices = {200};
    productpane::click(z.s, z.pane->pitchMenu(true));
    expectZones(1.0f, 1.0f);
    z.recorder.menuChoices = {0};
    productpane::click(z.s, z.pane->editModeMenu());
}

TEST(ProductZoneEditor, RenderWritesTheSamplesOffsetLevelsIntoTheSampledInstrument)
{
    ZoneEditorSession z;
    ASSERT_TRUE(z.open());
    productpane::click(z.s, z.pane->autoPlayToggle());
    for (int i = 0; i < 3; ++i)
        productpane::click(z.s, z.pane->editAllToggle(i));
    ASSERT_TRUE(z.pane->button(ZoneEditorPane::kRender)->isVisible());
    z.press(50, 100);
    const std::string layers = bundleLayers("Zones Samples");
    const std::vector<double> before = savedValues("SampleWaveform", "Level:f", layers);
    ASSERT_EQ(before.size(), 5u);

    // -3 dB on every sample; a render answered Cancel writes nothing.
    z.recorder.menuChoices = {20 + 3};
    productpane::click(z.s, z.pane->gainMenu(false));
    z.recorder.panelAnswer = 1;
    productpane::click(z.s, z.pane->button(ZoneEditorPane::kRender));
    z.recorder.panelAnswer = 0;
    ASSERT_FALSE(z.recorder.notices.empty());
    EXPECT_EQ(z.recorder.notices.back().rfind("Overwrite the IM and the SampledInstrument?", 0), 0u);
    EXPECT_EQ(savedValues("SampleWaveform", "Level:f", layers), before);

    productpane::click(z.s, z.pane->button(ZoneEditorPane::kRender));
    const float softer = float(std::pow(1.1220184, -3.0));
    const std::vector<double> rendered = savedValues("SampleWaveform", "Level:f", layers);
    ASSERT_EQ(rendered.size(), before.size());
    for (size_t i = 0; i < rendered.size(); ++i)
        EXPECT_NEAR(rendered[i], before[i] * softer, 1e-6) << i;
    // The render made the rendered levels the references.
    std::vector<SampleWaveform*> samples;
    ZoneEditSelection everything;
    for (const int note : {40, 50, 70})
        for (const int velocity : {10, 100}) {
            everything.note = note;
            everything.velocity = velocity;
            std::vector<SampleWaveform*> some;
            zone_editing::collectSelectedSamples(z.pane->currentInstrument(), everything, some);
            for (SampleWaveform* sample : some)
                if (std::find(samples.begin(), samples.end(), sample) == samples.end())
                    samples.push_back(sample);
        }
    ASSERT_EQ(samples.size(), 5u);
    for (SampleWaveform* sample : samples)
        EXPECT_EQ(sample->referenceLevel, sample->level);

    // +3 dB against the new references and rendered again, as the fixture was.
    z.recorder.menuChoices = {20 - 3};
    productpane::click(z.s, z.pane->gainMenu(false));
    productpane::click(z.s, z.pane->button(ZoneEditorPane::kRender));
    const std::vector<double> restored = savedValues("SampleWaveform", "Level:f", layers);
    ASSERT_EQ(restored.size(), before.size());
    for (size_t i = 0; i < restored.size(); ++i)
        EXPECT_NEAR(restored[i], before[i], 1e-6) << i;
}

TEST(ProductZoneEditor, TheNameFieldOfTheButtonsDuplicatesAndDerivesFromTheSelectedVelocity)
{
    ZoneEditorSession z;
    ASSERT_TRUE(z.open());
    productpane::click(z.s, z.pane->autoPlayToggle());
    z.press(50, 100);
    const std::string maps = fixtureFolder() + "/InstrumentMultisamples/";
    std::string output;

    productpane::click(z.s, z.pane->button(ZoneEditorPane::kCreateDuplicate));
    EXPECT_EQ(z.pane->nameEntry()->getViewSize().left, z.pane->button(ZoneEditorPane::kCreateDuplicate)->getViewSize().left);
    enterName(z, "Zones Copy");
    ASSERT_FALSE(z.recorder.notices.empty());
    EXPECT_EQ(z.recorder.notices.back(), "Duplication finished.  Refresh Soundsource browser to see and load it.");
    EXPECT_EQ(brastel::test::runCommand("xmllint --noout " + quoted(maps + "Zones Copy.zmap"), &output), 0) << output;
    EXPECT_EQ(savedValues("MultisampleZone", "MinPitch:i,MaxPitch:i", quoted(maps + "Zones Copy.zmap")),
              (std::vector<double>{36, 47, 48, 59, 60, 127}));
    EXPECT_EQ(savedValues("SampleWaveform", "Level:f", bundleLayers("Zones Copy")).size(), 5u);

    // From velocity 100: the zone 48-59 keeps only its upper layer, stretched to 0-127.
    productpane::click(z.s, z.pane->button(ZoneEditorPane::kCreateFromVelocity));
    enterName(z, "Zones Loud");
    EXPECT_EQ(brastel::test::runCommand("xmllint --noout " + quoted(maps + "Zones Loud.zmap"), &output), 0) << output;
    const std::string loudLayer = quoted(fixtureFolder() + "/SampledInstruments/Zones Loud/Pitch 54/DI.xml");
    EXPECT_EQ(savedValues("HitVelocity", "Minimum:i,Maximum:i", loudLayer), (std::vector<double>{0, 127}));
    ASSERT_EQ(brastel::test::runCommand("grep -o 'AudioFilePath=\"[^\"]*\"' " + loudLayer, &output), 0) << output;
    EXPECT_NE(output.find("AudioFilePath=\"../"), std::string::npos) << output;
    EXPECT_NE(output.find("AudioFiles/z54_550.wav\""), std::string::npos) << output;
    // The name field went back out of sight.
    EXPECT_LT(z.pane->nameEntry()->getViewSize().left, -1000);
}

} // namespace productzoneeditor
