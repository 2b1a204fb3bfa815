// The effects-rack pane in the product's own editor: the plug-in started by the test
// host through its entry point, with the part editor registered as the module
// registers it, opened headless. Part 1's "Aux" rack on its Effects page: "Flanger"
// chosen for slot 2 through the kind menu writes type 24 to the slot's type parameter
// in the engine, switches it on, loads the type's default preset and records one
// "Effect Kind" step; a rack preset chosen from the rack preset menu gives the engine
// the slots the file holds. The same choice in a rack of the master records no step.
#include "BitmapCache.h"
#include "PartEditorInstalled.h"
#include "BitmapButtons.h"
#include "EffectUnit.h"
#include "EffectsRack.h"
#include "HintLabel.h"
#include "LayoutCheck.h"
#include "EffectsRackPane.h"
#include "ModalResponder.h"
#include "PartEditor.h"
#include "PartParameterLayout.h"
#include "PathTexts.h"
#include "ProductEditorSupport.h"
#include "ProductPartPane.h"
#include "StandInPartPane.h"
#include "SynthEngine.h"
#include "TestSupport.h"
#include "UndoManager.h"
#include "ValueConversions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace producteffectsrack {

constexpr std::int32_t kPartFirst = 756;
constexpr std::int32_t kRack = kPartFirst + 2404;
constexpr int kFlanger = 24;
constexpr int kAnalogFlanger = 42;

struct ResponderScope {
    explicit ResponderScope(kit::ModalResponder* r) { kit::setModalResponder(r); }
    ~ResponderScope() { kit::setModalResponder(nullptr); }
};

int stepsLabelled(UndoManager* undo, const char* label)
{
    int n = 0;
    for (int i = 0; undo && i < undo->stepCount(); ++i)
        if (UndoStep* step = undo->getStep(i))
            n += std::string(step->label.text()) == label;
    return n;
}

// A press on a menu where it lies. The part editor's patch browser list lies over the
// Effects page's rows as the window lays them out today, so the press goes to the
// menu itself rather than through the frame.
void pressCentre(kit::Control* menu)
{
    const kit::Rect r = menu->getViewSize();
    kit::Point where((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    menu->onMouseDown(where, kit::kLButton);
    menu->onMouseUp(where, kit::kLButton);
}

// The position among a menu request's entries of the entry titled `text`, -1 if none.
int positionOf(const kit::ScriptedResponder::Request& request, const std::string& text)
{
    for (size_t i = 0; i < request.entries.size(); ++i)
        if (request.entries[i] == text)
            return int(i);
    return -1;
}

// Part one's rack pane on its part editor's Effects page; null, with a test
// failure, when the window or the part editor has none.
EffectsRackPane* partOnesRack(producteditor::Session& s, PartEditor** editorOut = nullptr)
{
    auto* window = dynamic_cast<ProductMasterPane*>(s.window());
    auto* editor = window ? dynamic_cast<PartEditor*>(window->getPartPane(0)) : nullptr;
    auto* rack = editor ? dynamic_cast<EffectsRackPane*>(editor->rackPane(0)) : nullptr;
    if (!rack)
        ADD_FAILURE() << "part one has no rack pane on its part editor";
    if (editorOut)
        *editorOut = editor;
    return rack;
}

TEST(ProductEffectsRack, FlangerInSlotTwoOfPartOnesRackAndARackPresetFromItsMenu)
{
    PartEditorInstalled installed;
    producteditor::Session s;
    ASSERT_TRUE(s.open());
    auto* window = dynamic_cast<ProductMasterPane*>(s.window());
    ASSERT_NE(window, nullptr);
    PartEditor* editor = nullptr;
    EffectsRackPane* rack = partOnesRack(s, &editor);
    ASSERT_NE(rack, nullptr);
    EXPECT_EQ(rack->firstParameter(), kRack);
    EXPECT_EQ(rack->engineFirst(), kPartFirst);
    RhEngine* part = s.master->getPartEngine(0);
    ASSERT_NE(part, nullptr);
    UndoManager* undo = part->getUndoManager();
    ASSERT_NE(undo, nullptr);

    // The factory's Flanger folder: a default preset the engine writes from slot 0 of
    // the part's third rack, and presets and a rack preset written by python3 beside it.
    SimpleString root;
    part->getDataFolder(root);
    appendPathComponent(root, "Settings Library/Presets/Factory/Effects");
    const std::string folder = std::string(root.text()) + "/Flanger";
    ASSERT_EQ(brastel::test::runCommand("mkdir -p '" + folder + "'"), 0);
    const std::int32_t scratch = 2335;  // the part's "Comm" rack, engine-relative
    part->setParameterAndNotifyHooks(scratch, 0, 0, indexToParameterValue(kFlanger));
    part->setParameterAndNotifyHooks(scratch + 3, 0, 0, 0.3125f);
    part->setParameterAndNotifyHooks(scratch + 1, 0, 0, 1.0f);
    ASSERT_EQ(part->saveEffectPreset((folder + "/" + EffectsRackPane::kDefaultPresetName).c_str(), scratch), 1);
    part->setParameterAndNotifyHooks(scratch, 0, 0, indexToParameterValue(0));
    std::string written;
    ASSERT_EQ(brastel::test::runCommand("python3 '" +
                                            brastel::test::sourcePath("tests/gui/main/scripts/effect_presets.py") +
                                            "' '" + root.text() + "' Flanger",
                                        &written),
              0);
    s.idle(2);

    editor->showPartPage(PartEditor::kEffectsPage);
    editor->effectsSwitch()->showPage(0, true);
    s.idle(1);
    const int kindSteps = stepsLabelled(undo, "Effect Kind");

    // "Modulation" is the seventh root entry; "Flanger" its twelfth, counting separators.
    kit::ScriptedResponder user;
    ResponderScope scope(&user);
    user.queueMenuEntry(6);
    user.queueMenuEntry(11);
    pressCentre(rack->kindMenu(2));
    s.idle(2);
    ASSERT_EQ(user.pendingAnswers(), 0u) << "the kind menu did not open";
    const std::int32_t type = kRack + 34;
    EXPECT_EQ(parameterValueToIndex(s.master->getParameter(type)), kFlanger);
    EXPECT_EQ(parameterValueToIndex(part->getParameter(type - kPartFirst)), kFlanger);
    EXPECT_EQ(s.master->getParameter(type + 1), 1.0f);
    // The default preset's P1.
    EXPECT_FLOAT_EQ(s.master->getParameter(type + 3), 0.3125f);
    EXPECT_EQ(stepsLabelled(undo, "Effect Kind"), kindSteps + 1);
    EXPECT_EQ(rack->kindMenu(2)->currentType(), kFlanger);
    EXPECT_TRUE(rack->rowSurface(2)->getMouseEnabled());

    // The knob of P5 (a column of the type table's layout) writes P5 in the engine,
    // which the slot's unit then plays with.
    const EffectsRackPane::SlotPage& page = rack->slotPage(2, kFlanger);
    kit::Control* knob = page.controls[5].control;
    ASSERT_NE(knob, nullptr);
    EXPECT_EQ(knob->getTag(), type + 2 + 5);
    knob->setValue(0.8125f);
    rack->valueChanged(nullptr, knob);
    s.idle(2);
    EXPECT_FLOAT_EQ(s.master->getParameter(type + 7), 0.8125f);
    auto* synth = dynamic_cast<SynthEngine*>(part);
    ASSERT_NE(synth, nullptr);
    EffectUnit* unit = nullptr;
    EffectsRack* engineRack = synth->findRackParameter(type - kPartFirst, &unit, nullptr, nullptr, nullptr);
    ASSERT_NE(engineRack, nullptr);
    ASSERT_NE(unit, nullptr);
    EXPECT_EQ(engineRack->getType(2), kFlanger);
    EXPECT_FLOAT_EQ(unit->getParameter(5), 0.8125f);

    // The lower arrow loads the next preset, python's "10. Python Slow", records one
    // "Effect Preset" step for part 1 and names it in the window's hint.
    const int presetSteps = stepsLabelled(undo, "Effect Preset");
    PushButton* lower = rack->presetButton(2, 1);
    lower->setValue(1.0f);
    rack->valueChanged(nullptr, lower);
    s.idle(2);
    EXPECT_NEAR(s.master->getParameter(type + 3), 0.2f, 1e-6);
    EXPECT_NEAR(s.master->getParameter(type + 2 + 7), 0.8f, 1e-6);
    EXPECT_EQ(stepsLabelled(undo, "Effect Preset"), presetSteps + 1);
    for (int i = 0; i < undo->stepCount(); ++i)
        if (UndoStep* step = undo->getStep(i))
            if (std::string(step->label.text()) == "Effect Preset")
                EXPECT_EQ(step->part, part->getPartNumber());
    SimpleString hint;
    window->hintLabel()->getText(hint);
    EXPECT_STREQ(hint.text(), "10. Python Slow");

    // The rack preset menu lists "Racks": python's rack preset, chosen there.
    const int rackSteps = stepsLabelled(undo, "Effects Rack Preset");
    user.queueMenuCancel();
    pressCentre(rack->rackPresetMenu());
    ASSERT_FALSE(user.requests().empty());
    const int at = positionOf(user.requests().back(), "Python Rack");
    ASSERT_GE(at, 0) << "no rack preset entry";
    user.queueMenuEntry(at);
    pressCentre(rack->rackPresetMenu());
    s.idle(2);
    // Slots 0 and 3 hold Flanger with python's P1 values, slots 1 and 2 nothing.
    EXPECT_EQ(parameterValueToIndex(s.master->getParameter(kRack)), kFlanger);
    EXPECT_FLOAT_EQ(s.master->getParameter(kRack + 3), 0.25f);
    EXPECT_EQ(parameterValueToIndex(s.master->getParameter(kRack + 51)), kFlanger);
    EXPECT_FLOAT_EQ(s.master->getParameter(kRack + 51 + 3), 0.75f);
    EXPECT_EQ(parameterValueToIndex(s.master->getParameter(kRack + 17)), 0);
    EXPECT_EQ(parameterValueToIndex(s.master->getParameter(kRack + 34)), 0);
    EXPECT_EQ(stepsLabelled(undo, "Effects Rack Preset"), rackSteps + 1);
    // The pane shows what the engine holds.
    EXPECT_EQ(rack->kindMenu(0)->currentType(), kFlanger);
    EXPECT_EQ(rack->kindMenu(2)->currentType(), 0);
    EXPECT_FALSE(rack->effectPresetMenu(2)->getMouseEnabled());
}

// A routing from a source that has not moved since (the modulation wheel, held up)
// into a slot's parameter reaches the unit that a kind change puts in the slot: the
// rack hands a unit only the feeds that changed, so the values the change writes must
// mark the routed feeds again, or the new unit would play its parameter unmodulated.
TEST(ProductEffectsRack, ANewKindInASlotPlaysTheRoutingsIntoItsParameters)
{
    PartEditorInstalled installed;
    producteditor::Session s;
    ASSERT_TRUE(s.open());
    EffectsRackPane* rack = partOnesRack(s);
    ASSERT_NE(rack, nullptr);
    auto* synth = dynamic_cast<SynthEngine*>(s.master->getPartEngine(0));
    ASSERT_NE(synth, nullptr);
    s.host.startPlaying(44100.0f, 128);
    std::vector<std::vector<float>> channels(s.host.effect()->numOutputs, std::vector<float>(128));
    std::vector<float*> outputs;
    for (auto& c : channels)
        outputs.push_back(c.data());
    auto render = [&](int blocks) {
        for (int i = 0; i < blocks; ++i)
            s.host.processReplacing(nullptr, outputs.data(), 128);
    };

    // A Flanger in slot 2, and row 0: the modulation wheel into its P1, over the full range,
    // with the wheel up.
    const std::int32_t type = kRack + 34 - kPartFirst;
    rack->kindMenu(2)->showType(kFlanger);
    rack->valueChanged(nullptr, rack->kindMenu(2));
    render(2);
    s.idle(1);
    const int entry = synth->modulationTable().findEntryById(type + 3);
    ASSERT_GE(entry, 0);
    const int source = synth->modulationTable().findModulatorByName("Wheel");
    ASSERT_GE(source, 0);
    const int row = kPartFirst + PartLayout::kMatrixFirst;
    s.master->setParameter(row, 0, 0, indexToParameterValue(source + 1));
    s.master->setParameter(row + 1, 0, 0, indexToParameterValue(entry + 1));
    s.master->setParameter(row + 3, 0, 0, 1.0f);
    s.host.sendMidi(0xB0, 1, 127);
    // The engine hands a bounded number of changes to the render at each block.
    render(40);
    s.idle(1);
    const ModSource& feed = synth->partRackTarget(1, 2 * SynthEngine::kUnitParameters + 1);
    ASSERT_GT(std::fabs(feed.globalSum + feed.lastVoiceSum), 0.1f) << "the routing gives the parameter no offset";

    // Another flanger, whose P1 is a knob too.
    rack->kindMenu(2)->showType(kAnalogFlanger);
    rack->valueChanged(nullptr, rack->kindMenu(2));
    render(40);
    s.idle(1);
    EffectUnit* unit = nullptr;
    EffectsRack* engineRack = synth->findRackParameter(type, &unit, nullptr, nullptr, nullptr);
    ASSERT_NE(engineRack, nullptr);
    ASSERT_NE(unit, nullptr);
    ASSERT_EQ(engineRack->getType(2), kAnalogFlanger);
    const float plain = synth->getParameterValue(type + 3);
    const float routed = std::min(1.0f, std::max(0.0f, plain + feed.globalSum + feed.lastVoiceSum));
    ASSERT_GT(std::fabs(routed - plain), 0.1f) << "the routing does not move the parameter";
    EXPECT_NEAR(unit->getParameter(1), routed, 1e-6f) << "the unit plays " << unit->getParameter(1)
                                                       << ", the parameter alone is " << plain;
}

TEST(ProductEffectsRack, AKindChoiceInAMasterRackRecordsNoStep)
{
    producteditor::Session s;
    ASSERT_TRUE(s.open());
    UndoManager* undo = s.master->getUndoManager();
    ASSERT_NE(undo, nullptr);
    const int steps = undo->stepCount();
    // The master rack (from 413) of the product master, as the Effects page holds it.
    auto* pane = new EffectsRackPane(0, 0, s.window(), 413, s.master, nullptr, nullptr, 4, 0, true,
                                     SimpleString(""), -1, &s.master->rack(0));
    s.window()->addSubPane(pane);
    pane->kindMenu(2)->showType(kFlanger);
    pane->valueChanged(nullptr, pane->kindMenu(2));
    s.idle(2);
    EXPECT_EQ(parameterValueToIndex(s.master->getParameter(413 + 34)), kFlanger);
    EXPECT_EQ(s.master->getParameter(413 + 35), 1.0f);
    EXPECT_EQ(s.master->rack(0).getType(2), kFlanger);
    EXPECT_EQ(undo->stepCount(), steps);
    EXPECT_FALSE(undo->isSuspended());
    // A rack preset there: the engine-written default rack of the slots above.
    const std::string path = brastel::test::makeTempDir("masterrack") + "/Master.fxr_qdx";
    pane->saveRackPreset(SimpleString(path.c_str()));
    s.master->setParameterAndNotifyHooks(413 + 34, 0, 0, indexToParameterValue(0));
    pane->loadRackPreset(SimpleString(path.c_str()));
    s.idle(2);
    EXPECT_EQ(parameterValueToIndex(s.master->getParameter(413 + 34)), kFlanger);
    EXPECT_EQ(undo->stepCount(), steps);
    EXPECT_FALSE(undo->isSuspended());
    s.window()->removeSubPane(pane, true);
    pane->forget();
}

// Each rack page of part one's Effects page, as drawn: the rack picture frames each slot
// row with lines on the row's edges, so a view the page draws lies wholly inside a row or
// wholly clear of it (a line through a picture or a control cuts it in two); and the rack
// preset menu, which names itself, draws a face with its text that a click finds.
TEST(ProductEffectsRack, NoRowFrameCutsAViewOfARackPageAndTheRackPresetMenuDrawsItsText)
{
    PartEditorInstalled installed;
    producteditor::Session s;
    ASSERT_TRUE(s.open());
    PartEditor* editor = nullptr;
    ASSERT_NE(partOnesRack(s, &editor), nullptr);
    auto* window = dynamic_cast<ProductMasterPane*>(s.window());
    ASSERT_NE(window, nullptr);
    window->showMainPage(ProductMasterPane::kFirstPartPage);
    editor->showPartPage(PartEditor::kEffectsPage);
    for (int r = 0; r < 4; ++r) {
        SCOPED_TRACE("rack page " + std::to_string(r));
        editor->effectsSwitch()->showPage(r, true);
        s.idle(1);
        auto* rack = dynamic_cast<EffectsRackPane*>(editor->rackPane(r));
        ASSERT_NE(rack, nullptr);
        ASSERT_TRUE(rack->isVisible());
        std::vector<kit::Rect> rows;
        for (int slot = 0; slot < EffectsRackPane::kMaxSlots; ++slot)
            rows.push_back(rack->rowSurface(slot)->frameRect());
        ASSERT_NE(s.frame()->getBackingContext(), nullptr);
        std::vector<const kit::View*> views(rack->getChildren().begin(), rack->getChildren().end());
        const std::vector<layoutcheck::Fault> cut = layoutcheck::cutByFrames(s.frame(), views, rows);
        EXPECT_TRUE(cut.empty()) << layoutcheck::describe("rack page", cut);
        // A slot's effect preset menu draws no text of its own: a click finds it on its
        // caption "Preset", left of the row's frame, and nowhere inside the row.
        for (int slot = 0; slot < EffectsRackPane::kMaxSlots; ++slot) {
            ProtectedPresetMenu* presets = rack->effectPresetMenu(slot);
            ASSERT_NE(presets, nullptr);
            const kit::Rect face = presets->getMouseableArea();
            EXPECT_EQ(face, presets->getViewSize()) << "slot " << slot;
            EXPECT_LE(face.right, rows[slot].left) << "slot " << slot;
            const bool captioned = std::any_of(views.begin(), views.end(), [&](const kit::View* v) {
                return layoutcheck::textOf(v) == "Preset" && v->getViewSize() == face;
            });
            EXPECT_TRUE(captioned) << "slot " << slot;
        }
        ProtectedPresetMenu* menu = rack->rackPresetMenu();
        ASSERT_NE(menu, nullptr);
        ASSERT_TRUE(menu->isVisible());
        EXPECT_GT(menu->getWidth(), 40);
        EXPECT_GT(menu->getHeight(), 10);
        EXPECT_FALSE(layoutcheck::drawsNothing(menu)) << layoutcheck::nameOf(menu);
        EXPECT_TRUE(layoutcheck::inside(menu->frameRect(), menu->getMouseableArea())) << layoutcheck::nameOf(menu);
        EXPECT_EQ(layoutcheck::drawnText(menu), "Rack Presets");
        // Its text reads on its face as the frame draws it.
        EXPECT_GE(layoutcheck::inkContrast(s.frame(), menu), 3.0) << layoutcheck::nameOf(menu);
    }
}

} // namespace producteffectsrack
