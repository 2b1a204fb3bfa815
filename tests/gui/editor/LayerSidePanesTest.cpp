// The LFO and envelope preset panes, their selectors on the layer Edit page, the
// layer's large modulation page (shown in place of the patch browser) with its source
// pages, and the bias page, in the product's
// own editor: the plug-in started by the test host through its entry point, the
// editor opened headless and driven by injected clicks, menus answered by a scripted
// user. Presets come from python3 (xml.etree) and what the panes write is read back
// by python3 and xmllint.
#include "ArchivePacking.h"
#include "BiasSourcePage.h"
#include "BitmapButtons.h"
#include "BitmapCache.h"
#include "EnvelopePresetsPane.h"
#include "HorizSlider.h"
#include "ImageControl.h"
#include "KnobsAndFaders.h"
#include "LayerModMatrixPane.h"
#include "LayerEditPage.h"
#include "LayerEditPane.h"
#include "LayerSidePanes.h"
#include "EditorBitmaps.h"
#include "ModalResponder.h"
#include "LfoPresetsPane.h"
#include "ModMatrixPane.h"
#include "ModSourceMenu.h"
#include "ModSourceTable.h"
#include "ModTargetMenu.h"
#include "PartEditor.h"
#include "PartEditorInstalled.h"
#include "PresetMenus.h"
#include "ProductEditorSupport.h"
#include "ProductLayerPage.h"
#include "ProductPaneSupport.h"
#include "SenderControls.h"
#include "StepEnvelopePane.h"
#include "SteppersAndContextMenus.h"
#include "StoredEnvelope.h"
#include "StripSwitches.h"
#include "SynthEngine.h"
#include "TestSupport.h"
#include "UndoManager.h"
#include "ValueConversions.h"
#include "VexoProduct.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace layersidepanestest {

using brastel::test::runCommand;
using productpane::click;
using productpane::ResponderScope;

constexpr int kPartParameters = 2974;
constexpr int kLfo3 = 2169 + 16 * 3;
const char* const kLfoKeys[16] = {"type",      "center", "swing", "rate",    "rndtr",  "randrg", "randrev", "pulsemix",
                                  "pulserate", "scale",  "sync",  "resettr", "envdpth", "bpolar", "phase",   "unidir"};

std::string script(const std::string& arguments)
{
    return brastel::test::systemPython() + " " +
           brastel::test::sourcePath("tests/gui/editor/scripts/lfo_env_presets.py") + " " + arguments;
}

bool presetFileExists(const std::string& path) { return runCommand("test -f '" + path + "'") == 0; }

std::string presetFolder(const char* kind)
{
    SimpleString data;
    VexoProduct::getProductDataFolder(data);
    return std::string(data.text()) + "/Settings Library/Presets/Factory/" + kind;
}

int positionOf(const kit::ScriptedResponder::Request& request, const std::string& text)
{
    for (size_t i = 0; i < request.entries.size(); ++i)
        if (request.entries[i] == text)
            return int(i);
    return -1;
}

void expectXmllintAccepts(const std::string& path)
{
    if (!brastel::test::haveTool("xmllint"))
        return;
    std::string out;
    EXPECT_EQ(runCommand("xmllint --noout '" + path + "' 2>&1", &out), 0) << out;
}

// Part 0's editor on show, on its layer A page, with the browser beside it moved to
// its blank page so that clicks reach the layer page.
struct Scene {
    bool open()
    {
        if (!productlayerpage::openOnLayerA(s, editor, engine))
            return false;
        base = s.master->partParameterBase(0);
        lfos = dynamic_cast<LfoSelectorPane*>(editor->lfoSelectorPane());
        for (int l = 0; l < 2; ++l) {
            envelopes[l] = dynamic_cast<EnvelopeSelectorPane*>(editor->envelopeSelectorPane(l));
            layers[l] = dynamic_cast<LayerEditPane*>(editor->layerEditPane(l));
            matrix[l] = dynamic_cast<ModMatrixPane*>(editor->layerPageSwitch()->pageAt(l));
        }
        return lfos && envelopes[0] && envelopes[1] && layers[0] && layers[1] && matrix[0] && matrix[1];
    }
    void showLayer(int l) { productlayerpage::showLayer(s, editor, l); }
    // The part parameter of a modulation target (an entry name).
    int targetParameter(const char* target) const
    {
        const ModSourceTable& table = engine->modulationTable();
        return table.getEntryId(table.findEntryByName(target, 0));
    }
    // Layer l's large modulation page on show as the musician reaches it from a
    // control's context menu: the window asks part 0 to show the modulation of the
    // target, and the part editor selects its routing and shows the page in place of
    // the patch browser.
    void showModulationOf(int l, const char* target)
    {
        showLayer(l);
        s.window()->showModulation(0, targetParameter(target), 0);
        s.idle(1);
    }
    // A click at segment `index` of a strip switch of equal segments.
    void clickSegment(StripSwitch* strip, int index)
    {
        const kit::Rect r = strip->getViewSize();
        const double w = r.width() / strip->getStateCount();
        const kit::Point p = strip->localToFrame(kit::Point(r.left + w * index + w / 2, (r.top + r.bottom) / 2));
        s.driver->click(p.x, p.y);
        s.idle(1);
    }
    std::vector<float> partValues()
    {
        std::vector<float> out(kPartParameters);
        for (int i = 0; i < kPartParameters; ++i)
            out[size_t(i)] = s.master->getParameter(base + i);
        return out;
    }
    // Row r routes `source` (a modulator key) to `target` (an entry name), as the host sets it.
    void route(int r, const char* source, const char* target)
    {
        const int p = engine->parameterOfModRow(r);
        const int s1 = engine->modulationTable().findModulatorByName(source) + 1;
        const int t1 = engine->modulationTable().findEntryByName(target, 0) + 1;
        s.master->setParameterAndNotifyHooks(base + p, 0, 0, indexToParameterValue(s1));
        s.master->setParameterAndNotifyHooks(base + p + 1, 0, 0, indexToParameterValue(t1));
        s.idle(1);
    }

    PartEditorInstalled installed;
    producteditor::Session s;
    PartEditor* editor = nullptr;
    SynthEngine* engine = nullptr;
    LfoSelectorPane* lfos = nullptr;
    EnvelopeSelectorPane* envelopes[2] = {};
    LayerEditPane* layers[2] = {};
    ModMatrixPane* matrix[2] = {};
    int base = 0;
};

// A control change the pane hands its owner, recorded.
struct RecordingOwner : GOPane {
    RecordingOwner() : GOPane(nullptr, -1) {}
    void valueChanged(kit::DrawContext*, kit::Control* control) override
    {
        sent.emplace_back(control->getTag(), control->getValue());
    }
    std::vector<std::pair<std::int32_t, float>> sent;
};

// ---------------------------------------------------------------------------
// LFO presets

TEST(LfoPresetsPane, ShapeTablesMapMenuIndexesAndStoredTypesBothWays)
{
    const int types[9] = {0, 2, 3, 7, 5, 4, 8, 6, 1};
    for (int index = 0; index < 9; ++index) {
        EXPECT_EQ(LfoPresetsPane::typeOfMenuIndex(index), types[index]) << index;
        EXPECT_EQ(LfoPresetsPane::menuIndexOfType(types[index]), index) << index;
    }
    for (int outside : {-1, 9, 40})
        EXPECT_EQ(LfoPresetsPane::typeOfMenuIndex(outside), 0);
    EXPECT_EQ(LfoPresetsPane::menuIndexOfType(12), 0);
}

TEST(ProductLfoPresets, TheShapeMenuStoresTypesAndTheStepperWrapsBothWays)
{
    Scene sc;
    ASSERT_TRUE(sc.open());
    kit::ScriptedResponder user;
    ResponderScope scope(&user);
    LfoPresetsPane* lfo0 = sc.lfos->presetsPane(0);
    ASSERT_NE(lfo0, nullptr);
    const int typePlace = sc.base + 2169;
    // Each menu entry chosen by the musician stores its type in the master.
    const int types[9] = {0, 2, 3, 7, 5, 4, 8, 6, 1};
    for (int index = 8; index >= 0; --index) {
        user.queueMenuEntry(index);
        click(sc.s, lfo0->shapeMenu());
        sc.s.idle(1);
        EXPECT_EQ(parameterValueToIndex(sc.s.master->getParameter(typePlace)), types[index]) << index;
    }
    // A stored 1 shows "Random".
    sc.s.master->setParameterAndNotifyHooks(typePlace, 0, 0, indexToParameterValue(1));
    sc.s.idle(2);
    SimpleString shown;
    lfo0->shapeMenu()->getSelectedText(shown);
    EXPECT_STREQ(shown.text(), "Random");
    EXPECT_EQ(lfo0->shapePicture()->getIndex(), 8);
    // Down from "Random" wraps to "Sine", up from "Sine" back to "Random".
    click(sc.s, lfo0->shapeStepper()->lowerButton());
    sc.s.idle(1);
    EXPECT_EQ(lfo0->shapeMenu()->getSelectedIndex(), 0);
    EXPECT_EQ(parameterValueToIndex(sc.s.master->getParameter(typePlace)), 0);
    click(sc.s, lfo0->shapeStepper()->upperButton());
    sc.s.idle(1);
    EXPECT_EQ(lfo0->shapeMenu()->getSelectedIndex(), 8);
    EXPECT_EQ(parameterValueToIndex(sc.s.master->getParameter(typePlace)), 1);
}

TEST(ProductLfoPresets, APresetChosenInLfo3sMenuSetsOnlyItsSixteenParameters)
{
    const std::string folder = presetFolder("LFO");
    ASSERT_EQ(runCommand("mkdir -p '" + folder + "'"), 0);
    const std::string preset = folder + "/Python Wobble.lfo";
    std::string arguments = "preset '" + preset + "' LFOModule";
    std::vector<float> values;
    for (int k = 0; k < 16; ++k) {
        values.push_back(0.05f * float(k + 1) + 0.01f);
        char pair[64];
        std::snprintf(pair, sizeof pair, " %s=%.9g", kLfoKeys[k], double(values.back()));
        arguments += pair;
    }
    ASSERT_EQ(runCommand(script(arguments)), 0);
    expectXmllintAccepts(preset);

    Scene sc;
    ASSERT_TRUE(sc.open());
    kit::ScriptedResponder user;
    ResponderScope scope(&user);
    const std::vector<float> before = sc.partValues();

    // LFO 3 through the selector's switch, then its preset menu.
    sc.clickSegment(sc.lfos->pageSwitch(), 3);
    ASSERT_EQ(sc.lfos->getCurrentPage(), 3);
    LfoPresetsPane* lfo3 = sc.lfos->presetsPane(3);
    EXPECT_EQ(lfo3->firstTag(), sc.base + kLfo3);
    user.queueMenuCancel();
    click(sc.s, lfo3->presetMenu());
    ASSERT_FALSE(user.requests().empty()) << "the press reached the preset menu";
    const int at = positionOf(user.requests().back(), "Python Wobble");
    ASSERT_GE(at, 0) << "no LFO preset entry";
    user.queueMenuEntry(at);
    click(sc.s, lfo3->presetMenu());
    sc.s.idle(2);

    // The master's 2973 .. 2988 read the file; the rest of part 0 is unchanged.
    const std::vector<float> after = sc.partValues();
    for (int i = 0; i < kPartParameters; ++i) {
        if (i >= kLfo3 && i < kLfo3 + 16)
            EXPECT_NEAR(after[size_t(i)], values[size_t(i - kLfo3)], 1e-6) << kLfoKeys[i - kLfo3];
        else
            EXPECT_EQ(after[size_t(i)], before[size_t(i)]) << "part parameter " << i;
    }
    // The pane shows the new values: the rate knob and the linked matrix page's menu.
    EXPECT_NEAR(lfo3->rateKnob()->getValue(), values[3], 1e-6);
    EXPECT_STREQ(sc.matrix[0]->lfoPage(3)->presetMenu()->getCurrentPreset().text(), preset.c_str());

    // What the pane writes is the same preset, as python3 and xmllint read it.
    const std::string dir = brastel::test::makeTempDir("lfopresets");
    const std::string written = dir + "/written.lfo";
    ASSERT_TRUE(lfo3->savePresetFile(written.c_str()));
    expectXmllintAccepts(written);
    std::string check = "check '" + written + "' LFOModule";
    for (int k = 0; k < 16; ++k) {
        char pair[64];
        std::snprintf(pair, sizeof pair, " %s=%.9g", kLfoKeys[k], double(values[size_t(k)]));
        check += pair;
    }
    std::string out;
    EXPECT_EQ(runCommand(script(check), &out), 0) << out;
    runCommand("rm -rf '" + folder + "' '" + dir + "'");
}

TEST(ProductLfoPresets, OutsidePresetsWithAnotherRootAMissingKeyOrValuesOutOfRange)
{
    Scene sc;
    ASSERT_TRUE(sc.open());
    const std::string dir = brastel::test::makeTempDir("lfooutside");
    RecordingOwner owner;
    auto* pane = new LfoPresetsPane(2, 0, 0, sc.base + 2169, &owner, sc.engine);
    const int first = 2169 + 32;
    for (int k = 0; k < 16; ++k)
        sc.engine->setParameter(first + k, 0, 0, 0.25f);

    // Another root: nothing changes, and the pane still asks for a refresh.
    const std::string other = dir + "/other.lfo";
    ASSERT_EQ(runCommand(script("preset '" + other + "' Harmony rate=0.9 swing=0.9")), 0);
    EXPECT_FALSE(pane->loadPresetFile(other.c_str()));
    for (int k = 0; k < 16; ++k)
        EXPECT_EQ(sc.engine->getParameter(first + k), 0.25f) << k;
    ASSERT_FALSE(owner.sent.empty());
    EXPECT_EQ(owner.sent.back().first, GOPane::kRefreshTag);

    // A missing key takes its default; values beyond 0..1 are kept inside it.
    owner.sent.clear();
    const std::string odd = dir + "/odd.lfo";
    ASSERT_EQ(runCommand(script("preset '" + odd + "' LFOModule rate=7.5 swing=-3 center=0.5")), 0);
    EXPECT_TRUE(pane->loadPresetFile(odd.c_str()));
    EXPECT_GE(sc.engine->getParameter(first + 3), 0.0f);
    EXPECT_LE(sc.engine->getParameter(first + 3), 1.0f);
    EXPECT_GE(sc.engine->getParameter(first + 2), 0.0f);
    EXPECT_LE(sc.engine->getParameter(first + 2), 1.0f);
    EXPECT_FLOAT_EQ(sc.engine->getParameter(first + 1), 0.5f);
    EXPECT_EQ(sc.engine->getParameter(first + 4), 1.0f) << "rndtr missing: its default";
    EXPECT_EQ(sc.engine->getParameter(first + 13), 1.0f) << "bpolar missing: its default";
    EXPECT_EQ(sc.engine->getParameter(first + 15), 0.0f) << "unidir missing: its default";
    ASSERT_FALSE(owner.sent.empty());
    EXPECT_EQ(owner.sent.back().first, GOPane::kRefreshTag);
    // A file that is no XML at all reads nothing either.
    const std::string broken = dir + "/broken.lfo";
    ASSERT_TRUE(brastel::test::writeFileBytes(broken, "<LFOModule rate=\"3f80"));
    const float rate = sc.engine->getParameter(first + 3);
    EXPECT_FALSE(pane->loadPresetFile(broken.c_str()));
    EXPECT_EQ(sc.engine->getParameter(first + 3), rate);

    pane->forget();
    runCommand("rm -rf '" + dir + "'");
}

// ---------------------------------------------------------------------------
// Envelope presets

// Envelope a of layer 0 as a compact page without the knob flag (so with its
// complex-shape switch), placed on the part editor's window as a builder places it.
struct EnvelopeRig {
    EnvelopeRig(Scene& scene, int a) : sc(scene)
    {
        auto* partPane = sc.s.window()->getPartPane(0);
        pane = new EnvelopeSourcePage(a, 20, 200, sc.base + 7, sc.base, partPane, sc.engine, 0, false);
        partPane->addSubPane(pane);
        partPane->updateParameterIndex(true);
        sc.s.idle(1);
    }
    ~EnvelopeRig()
    {
        sc.s.window()->getPartPane(0)->removeSubPane(pane, true);
        pane->forget();
    }
    int count()
    {
        StoredEnvelope shape;
        sc.engine->getEnvelope(pane->envelopeId(), shape);
        return shape.count();
    }
    Scene& sc;
    EnvelopePresetsPane* pane = nullptr;
};

TEST(ProductEnvelopePresets, TheComplexSwitchFollowsThePointCountAndAsksBeforeDiscarding)
{
    Scene sc;
    ASSERT_TRUE(sc.open());
    kit::ScriptedResponder user;
    ResponderScope scope(&user);
    EnvelopeRig rig(sc, 2);
    EnvelopePresetsPane* pane = rig.pane;
    ASSERT_EQ(pane->envelopeId(), sc.engine->modEnvelopeId(0));
    ToggleButton* complex = pane->complexSwitch();
    ASSERT_NE(complex, nullptr);

    // A plain ADSR: off and disabled.
    sc.engine->setEnvelopeFromControls(pane->envelopeId(), 1, 0.3f, 0.4f, 0.4f, 0.6f, 0.5f);
    ASSERT_LT(rig.count(), EnvelopePresetsPane::kComplexPointCount);
    pane->idle();
    EXPECT_EQ(complex->getValue(), 0.0f);
    EXPECT_FALSE(complex->getMouseEnabled());

    // The envelope editor's repeat doubles the points: on, and clickable.
    sc.engine->editEnvelope(pane->envelopeId(), 0);
    const int complexCount = rig.count();
    ASSERT_GE(complexCount, EnvelopePresetsPane::kComplexPointCount);
    EXPECT_EQ(pane->idle(), 1);
    EXPECT_EQ(complex->getValue(), 1.0f);
    EXPECT_TRUE(complex->getMouseEnabled());

    // An ADSR slider keeps the complex shape, with one "Envelope" undo step.
    UndoManager* undo = sc.s.master->getUndoManager();
    undo->removeSteps(-1);
    pane->slider(0)->setValue(0.7f);
    pane->valueChanged(nullptr, pane->slider(0));
    EXPECT_EQ(rig.count(), complexCount);
    float attack, hold, decay, sustain, release;
    EnvelopePresetsPane::readAdsr(sc.engine, pane->envelopeId(), attack, hold, decay, sustain, release);
    EXPECT_NEAR(attack, 0.7f, 1e-4);
    ASSERT_EQ(undo->stepCount(), 1);
    EXPECT_STREQ(undo->getStep(0)->label.text(), "Envelope");
    EXPECT_FALSE(undo->isSuspended());

    // Clicked off, the Caution question: Cancel keeps the shape and resumes recording.
    user.queueButton(1);
    click(sc.s, complex);
    sc.s.idle(1);
    ASSERT_FALSE(user.requests().empty());
    EXPECT_EQ(user.requests().back().kind, "panel");
    EXPECT_EQ(user.requests().back().title, "Caution");
    EXPECT_EQ(user.requests().back().message, EnvelopePresetsPane::kDiscardQuestion);
    EXPECT_EQ(rig.count(), complexCount);
    EXPECT_FALSE(undo->isSuspended());
    // The next check shows the shape is still complex.
    pane->idle();
    EXPECT_EQ(complex->getValue(), 1.0f);

    // OK replaces it with a plain ADSR; the switch goes off and disabled.
    user.queueButton(0);
    click(sc.s, complex);
    sc.s.idle(1);
    EXPECT_LT(rig.count(), EnvelopePresetsPane::kComplexPointCount);
    EXPECT_EQ(complex->getValue(), 0.0f);
    EXPECT_FALSE(complex->getMouseEnabled());
    EXPECT_FALSE(undo->isSuspended());
}

TEST(ProductEnvelopePresets, TheEnvMenusReadAndWriteThroughTheEnvelopeEditor)
{
    Scene sc;
    ASSERT_TRUE(sc.open());
    EnvelopePresetsPane* pane = sc.envelopes[0]->presetsPane(0);
    ASSERT_NE(pane, nullptr);
    StepEnvelopePane* editor = sc.layers[0]->stepEnvelopePage();
    ASSERT_NE(editor, nullptr);
    // The layer edit pane gave the menu the envelope editor's files and linked both menus.
    EXPECT_EQ(pane->presetMenu()->getPresetOwner(), editor);
    ASSERT_NE(editor->editor(0), nullptr);
    bool linked = false;
    for (int i = 0; i < pane->presetMenu()->linkedCount(); ++i)
        linked = linked || pane->presetMenu()->linkedAt(i) == editor->editor(0)->presetMenu();
    EXPECT_TRUE(linked);
    // The matrix's amplitude envelope page reads and writes through the same editor.
    EXPECT_EQ(sc.matrix[0]->envelopePage(0)->presetMenu()->getPresetOwner(), editor);

    const std::string dir = brastel::test::makeTempDir("envpresets");
    const std::string written = dir + "/mine.env";
    pane->presetMenu()->getPresetOwner()->savePreset(SimpleString(written.c_str()), pane->envelopeIndex());
    std::string out;
    EXPECT_EQ(runCommand(script("root '" + written + "' ENV"), &out), 0) << out;
    expectXmllintAccepts(written);

    SimpleString user;
    pane->presetMenu()->getDefaultSavePath(user);
    EXPECT_EQ(std::string(user.text()).find("Factory"), std::string::npos) << user.text();
    runCommand("rm -rf '" + dir + "'");
}

// The factory branch as a product installs it, a packed archive: the LFO and env
// menus refuse to save into it with the notice and write nothing, and save what the
// musician names in the user's branch, which python3 and xmllint read.
TEST(ProductPresetMenus, TheLfoAndEnvMenusRefuseThePackedFactoryAndSaveIntoTheUsersBranch)
{
    SimpleString data;
    VexoProduct::getProductDataFolder(data);
    const std::string presets = std::string(data.text()) + "/Settings Library/Presets";
    const std::string factory = presets + "/Factory";
    ASSERT_EQ(runCommand("mkdir -p '" + factory + "/LFO' '" + factory + "/Envelope'"), 0);
    ASSERT_EQ(runCommand(script("preset '" + factory + "/LFO/Packed.lfo' LFOModule rate=0.5")), 0);
    ASSERT_EQ(runCommand(script("preset '" + factory + "/Envelope/Packed.env' ENV")), 0);
    SimpleString messages("");
    ASSERT_EQ(packFolder(factory.c_str(), kAudioModeUnchanged, nullptr, nullptr, nullptr, 2, nullptr, 0, &messages, 1),
              0)
        << messages.text();
    ASSERT_EQ(runCommand("rm -rf '" + factory + "' && mkdir -p '" + presets + "/User/LFO' '" + presets +
                         "/User/Envelope'"),
              0);

    {
        Scene sc;
        ASSERT_TRUE(sc.open());
        kit::ScriptedResponder user;
        ResponderScope scope(&user);
        struct MenuCase {
            PresetMenu* menu;
            const char* folder;
            const char* extension;
            const char* root;
        };
        const MenuCase cases[] = {{sc.lfos->presetsPane(0)->presetMenu(), "LFO", "lfo", "LFOModule"},
                                  {sc.envelopes[0]->presetsPane(0)->presetMenu(), "Envelope", "env", "ENV"}};
        for (const MenuCase& c : cases) {
            SCOPED_TRACE(c.folder);
            const std::string refused = factory + "/" + c.folder + "/New." + c.extension;
            user.queueMenuEntry(0);
            user.queuePaths({refused});
            click(sc.s, c.menu);
            sc.s.idle(1);
            ASSERT_FALSE(user.requests().empty());
            EXPECT_EQ(user.requests().back().kind, "panel");
            EXPECT_EQ(user.requests().back().message, "Cannot save presets into Factory folder");
            EXPECT_FALSE(presetFileExists(refused));

            const std::string mine = presets + "/User/" + c.folder + "/Mine." + c.extension;
            user.queueMenuEntry(0);
            user.queuePaths({mine});
            click(sc.s, c.menu);
            sc.s.idle(1);
            ASSERT_TRUE(presetFileExists(mine));
            std::string out;
            EXPECT_EQ(runCommand(script("root '" + mine + "' " + c.root), &out), 0) << out;
            expectXmllintAccepts(mine);
        }
    }
    runCommand("rm -rf '" + presets + "/Factory.db' '" + presets + "/User'");
}

// ---------------------------------------------------------------------------
// Selectors

TEST(ProductLayerSidePanes, TheEnvelopeSelectorShowsThePictureForModulationEnvelopesAndFollowsTheEnvPage)
{
    Scene sc;
    ASSERT_TRUE(sc.open());
    EnvelopeSelectorPane* selector = sc.envelopes[0];
    ASSERT_EQ(selector->getPageCount(), 6);
    ASSERT_EQ(selector->envelopeSwitch()->getStateCount(), 4);
    for (int i = 0; i < 6; ++i)
        EXPECT_NE(selector->presetsPane(i), nullptr) << i;
    // The musician's clicks on the switch: the picture for envelopes 2 and 3 only.
    for (int i : {2, 0, 3, 1}) {
        sc.clickSegment(selector->envelopeSwitch(), i);
        EXPECT_EQ(selector->getCurrentPage(), i);
        EXPECT_EQ(selector->currentEnvelope(), i);
        EXPECT_EQ(selector->picture()->isVisible(), i >= 2) << i;
    }
    // A page change of the layer's Env page moves the selector and its switch.
    StepEnvelopePane* env = sc.layers[0]->stepEnvelopePage();
    env->showPage(2, false);
    EXPECT_EQ(selector->getCurrentPage(), 2);
    EXPECT_EQ(selector->currentEnvelope(), 2);
    EXPECT_TRUE(selector->picture()->isVisible());
    // Pages 4 and 5 are never chosen by the switch nor by the four-page Env pages.
    for (int i = 0; i < 4; ++i) {
        sc.clickSegment(selector->envelopeSwitch(), i);
        EXPECT_LT(selector->getCurrentPage(), 4);
    }
}

TEST(ProductLayerSidePanes, OneLfoSelectorServesBothLayersEditPages)
{
    Scene sc;
    ASSERT_TRUE(sc.open());
    sc.clickSegment(sc.lfos->pageSwitch(), 4);
    ASSERT_EQ(sc.lfos->getCurrentPage(), 4);
    EXPECT_EQ(sc.lfos->getParentView(), sc.layers[0]->layerEditPage());
    EXPECT_TRUE(GOPane::isShownInFrame(sc.lfos));
    sc.showLayer(1);
    EXPECT_EQ(sc.lfos->getParentView(), sc.layers[1]->layerEditPage());
    EXPECT_TRUE(GOPane::isShownInFrame(sc.lfos));
    EXPECT_EQ(sc.lfos->getCurrentPage(), 4);
    // And back: layer A's page takes it again.
    sc.showLayer(0);
    EXPECT_EQ(sc.lfos->getParentView(), sc.layers[0]->layerEditPage());
    EXPECT_EQ(dynamic_cast<LfoSelectorPane*>(sc.editor->lfoSelectorPane()), sc.lfos);
    // Each layer's routing host holds that layer's routing pane.
    for (int l = 0; l < 2; ++l) {
        auto* host = dynamic_cast<ModRoutingHostPane*>(sc.editor->routingHostPane(l));
        ASSERT_NE(host, nullptr);
        EXPECT_EQ(host->routingPane()->sourceMenu()->layer(), l);
    }
}

// ---------------------------------------------------------------------------
// The large modulation page

TEST(ModMatrixPane, SourceTextsChooseTheirPictureAndPage)
{
    struct Case {
        const char* text;
        std::int32_t icon;
        std::int32_t page;
    };
    const Case cases[] = {
        {"LFO3", 6364, 3},          {"LFO1", 6364, 1},          {"LFO8", 6364, 8},
        {"Mod Envelope2", 6359, 12}, {"Amp Envelope", 6359, 9}, {"Filter Envelope", 6359, 10},
        {"Mod Envelope4", 6359, 14}, {"Bias 1", 6402, 15},      {"Bias 8", 6402, 22},
        {"Velocity", 6373, 0},      {"Constant Bipolar", 48206, 0}, {"Constant", 6384, 0},
        {"Random Unipolar", 6375, 0}, {"Aftertouch", 6356, 0},  {"Other layer", -1, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ModMatrixPane::sourceIconId(c.text), c.icon) << c.text;
        EXPECT_EQ(ModMatrixPane::sourcePageOf(c.text), c.page) << c.text;
    }
}

TEST(ProductModMatrix, TheRoutingShownChoosesTheSourcePageAndPicture)
{
    Scene sc;
    ASSERT_TRUE(sc.open());
    ModMatrixPane* m = sc.matrix[0];
    EXPECT_EQ(m->sourcePages()->getPageCount(), ModMatrixPane::kSourcePages);
    struct Case {
        const char* source;   // modulator key
        std::int32_t page;
        std::int32_t icon;
    };
    const Case cases[] = {{"LFO3", 3, 6364},     {"ModEnv2", 12, 6359}, {"Bias8", 22, 6402},
                          {"Velo", 0, 6373},     {"ConstantBi", 0, 48206}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        sc.route(0, c.source, "A tune");
        const int p = sc.engine->parameterOfModRow(0);
        sc.showModulationOf(0, "A tune");
        EXPECT_EQ(sc.editor->browserSwitch()->getCurrentPage(), PartEditor::kLayerMatrixPage);
        EXPECT_EQ(sc.editor->layerPageSwitch()->getCurrentPage(), 0);
        // The layer's routing pane on its Edit page shows the same row.
        auto* host = dynamic_cast<ModRoutingHostPane*>(sc.editor->routingHostPane(0));
        ASSERT_NE(host, nullptr);
        EXPECT_EQ(host->routingPane()->currentRowParameter(), p);
        EXPECT_EQ(m->currentRowParameter(), p);
        EXPECT_EQ(m->sourcePages()->getCurrentPage(), c.page);
        EXPECT_TRUE(m->sourceIcon()->isVisible());
        EXPECT_EQ(m->sourceIcon()->getBitmap(), getBitmap(c.icon));
        EXPECT_EQ(m->followedRow(), 0);
        EXPECT_EQ(m->smoothingSlider()->getTag(), sc.base + p + ModMatrixPane::kSmoothingOffset);
        SimpleString title;
        m->sourceMenu()->getSelectedText(title);
        EXPECT_STREQ(m->sourceTitle().text(), title.text());
    }
    // The source changed from outside: the page follows the row.
    const int p = sc.engine->parameterOfModRow(0);
    sc.route(0, "LFO2", "A tune");
    m->setParameter(sc.base + p, sc.engine->getParameter(p));
    EXPECT_EQ(m->sourcePages()->getCurrentPage(), 2);
    EXPECT_STREQ(m->sourceTitle().text(), "LFO2");

    // A target layer A's menu does not know: "---", no picture, page 0.
    sc.route(1, "LFO3", "B tune");
    sc.showModulationOf(0, "B tune");
    EXPECT_STREQ(m->sourceTitle().text(), "---");
    EXPECT_FALSE(m->sourceIcon()->isVisible());
    EXPECT_EQ(m->sourcePages()->getCurrentPage(), 0);
    EXPECT_EQ(m->followedRow(), -1);
}

// The musician's view: layer A's large modulation page, rendered, shows the picture of the
// routing's source where the source area starts, as python3 reads the window's PNG
// against the picture's own file.
TEST(ProductModMatrix, TheRenderedPageShowsTheSourcesPicture)
{
    Scene sc;
    ASSERT_TRUE(sc.open());
    ModMatrixPane* m = sc.matrix[0];
    const std::string dir = brastel::test::makeTempDir("matrixpage");
    struct Case {
        const char* source;
        std::int32_t icon;
    };
    for (const Case& c : {Case{"LFO3", 6364}, Case{"Velo", 6373}}) {
        SCOPED_TRACE(c.source);
        sc.route(0, c.source, "A tune");
        sc.showModulationOf(0, "A tune");
        ASSERT_TRUE(GOPane::isShownInFrame(m->sourceIcon()));
        const std::string png = dir + "/window-" + c.source + ".png";
        ASSERT_TRUE(sc.s.driver->renderToPng(png));
        const kit::Rect r = m->sourceIcon()->getViewSize();
        const kit::Point corner = m->sourceIcon()->localToFrame(kit::Point(r.left, r.top));
        char bitmap[32];
        std::snprintf(bitmap, sizeof bitmap, "/bmp%05d.png", int(c.icon));
        std::string out;
        EXPECT_EQ(runCommand(script("picture '" + png + "' " + std::to_string(int(corner.x)) + " " +
                                    std::to_string(int(corner.y)) + " '" + BitmapCache::resourceBundle() + bitmap +
                                    "'"),
                             &out),
                  0)
            << out;
    }
    runCommand("rm -rf '" + dir + "'");
}

TEST(ProductModMatrix, WithoutTheEightLfoFlagPagesSevenAndEightAreEmptyAndTheSwitchUnplaced)
{
    Scene sc;
    ASSERT_TRUE(sc.open());
    ModMatrixPane* m = sc.matrix[0];
    ASSERT_FALSE(m->eightLfos());
    for (int k = 0; k < 6; ++k)
        EXPECT_EQ(m->sourcePages()->pageAt(1 + k), m->lfoPage(k)) << k;
    for (int page : {7, 8}) {
        GOPane* empty = m->sourcePages()->pageAt(page);
        ASSERT_NE(empty, nullptr);
        EXPECT_EQ(empty->ownedViewCount(), 0) << page;
        EXPECT_EQ(empty->subPaneCount(), 0) << page;
    }
    EXPECT_EQ(m->lfoPage(6), nullptr);
    EXPECT_EQ(m->lfoPage(7), nullptr);
    EXPECT_EQ(m->lfo8Switch()->getParentView(), nullptr);
    EXPECT_EQ(m->lfo8Switch()->getTag(), sc.base + ModMatrixPane::kLfo8Parameter);
    // The LFO pages follow the selector's presets; the envelope pages carry the knob flag.
    EXPECT_EQ(m->envelopePage(2)->complexSwitch(), nullptr);
}

// A pane of its own with the eight-LFO flag set, on the part's engine.
TEST(ProductModMatrix, WithTheEightLfoFlagTheSwitchSitsOnLfoPageEight)
{
    Scene sc;
    ASSERT_TRUE(sc.open());
    RecordingOwner owner;
    auto* m = new ModMatrixPane(0, 0, sc.base, &owner, nullptr, sc.engine, 0, 1);
    ASSERT_NE(m->lfoPage(7), nullptr);
    EXPECT_EQ(m->sourcePages()->pageAt(8), m->lfoPage(7));
    EXPECT_EQ(m->lfo8Switch()->getParentView() != nullptr || m->lfoPage(7)->controlCount() > 0, true);
    EXPECT_NE(m->envelopePage(2)->complexSwitch(), nullptr);
    m->forget();
}

// Every pane under the part editor, pages not on show included, each once.
void collectPanes(GOPane* pane, std::vector<GOPane*>& out)
{
    if (!pane || std::find(out.begin(), out.end(), pane) != out.end())
        return;
    out.push_back(pane);
    for (int i = 0; i < pane->subPaneCount(); ++i)
        collectPanes(pane->registeredSubPane(i), out);
    if (auto* pages = dynamic_cast<PageSwitchPane*>(pane))
        for (std::int32_t i = 0; i < pages->getPageCount(); ++i)
            collectPanes(pages->pageAt(i), out);
}

// Each layer has one large modulation page, a page of the part editor's layer page
// switch, and one "Mod Matrix" page of all routings, a page of its edit pane.
TEST(ProductModMatrix, EachLayerHasOneLargePageBesideTheBrowserAndOneMatrixOnItsEditPane)
{
    Scene sc;
    ASSERT_TRUE(sc.open());
    EXPECT_EQ(sc.editor->browserSwitch()->pageAt(PartEditor::kLayerMatrixPage), sc.editor->layerPageSwitch());
    ASSERT_EQ(sc.editor->layerPageSwitch()->getPageCount(), 2);
    std::vector<GOPane*> panes;
    collectPanes(sc.editor, panes);
    std::vector<ModMatrixPane*> large;
    std::vector<LayerModMatrixPane*> all;
    for (GOPane* pane : panes) {
        if (auto* m = dynamic_cast<ModMatrixPane*>(pane))
            large.push_back(m);
        if (auto* m = dynamic_cast<LayerModMatrixPane*>(pane))
            all.push_back(m);
    }
    ASSERT_EQ(large.size(), 2u);
    ASSERT_EQ(all.size(), 2u);
    for (int l = 0; l < 2; ++l) {
        SCOPED_TRACE(l);
        EXPECT_EQ(sc.matrix[l]->sourceMenu()->layer(), l);
        auto* page = dynamic_cast<LayerModMatrixPane*>(sc.layers[l]->modMatrixPage());
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(sc.layers[l]->pageAt(LayerEditPane::kModMatrix), page);
        EXPECT_EQ(page->layer(), l);
        EXPECT_NE(std::find(all.begin(), all.end(), page), all.end());
        EXPECT_NE(std::find(large.begin(), large.end(), sc.matrix[l]), large.end());
    }
    EXPECT_EQ(sc.matrix[0]->getViewSize().left, 0);
    EXPECT_EQ(sc.matrix[0]->getViewSize().top, 0);
}

// A click on the corner label of the large page brings the patch browser back in its
// place; the layer page beside it stays.
TEST(ProductModMatrix, TheCornerLabelBringsThePatchBrowserBack)
{
    Scene sc;
    ASSERT_TRUE(sc.open());
    for (int l = 0; l < 2; ++l) {
        SCOPED_TRACE(l);
        sc.route(l, "LFO2", l == 0 ? "A tune" : "B tune");
        sc.showModulationOf(l, l == 0 ? "A tune" : "B tune");
        ASSERT_EQ(sc.editor->browserSwitch()->getCurrentPage(), PartEditor::kLayerMatrixPage);
        ASSERT_EQ(sc.editor->layerPageSwitch()->getCurrentPage(), l);
        ASSERT_TRUE(GOPane::isShownInFrame(sc.matrix[l]->cornerLabel()));
        const std::int32_t page = sc.editor->getCurrentPage();
        click(sc.s, sc.matrix[l]->cornerLabel());
        sc.s.idle(1);
        EXPECT_EQ(sc.editor->browserSwitch()->getCurrentPage(), PartEditor::kPatchBrowserPage);
        EXPECT_TRUE(GOPane::isShownInFrame(sc.editor->browserSwitch()->pageAt(PartEditor::kPatchBrowserPage)));
        EXPECT_EQ(sc.editor->getCurrentPage(), page);
    }
}

// ---------------------------------------------------------------------------
// Bias pages

// Every note keeps its place when only the side changes: the reading is the exact
// inverse of the writing (the plain int(v x 255.99) mod 128 loses Left note 1 and Right
// note 126).
TEST(BiasSourcePage, SplitValuesEncodeNoteAndSide)
{
    EXPECT_EQ(BiasSourcePage::splitValue(127, true), 1.0f);
    EXPECT_EQ(BiasSourcePage::splitValue(0, false), 0.0f);
    EXPECT_TRUE(BiasSourcePage::splitIsRight(0.5f));
    EXPECT_EQ(BiasSourcePage::splitNote(0.5f), 0);
    EXPECT_FALSE(BiasSourcePage::splitIsRight(0.4999f));
    EXPECT_EQ(BiasSourcePage::splitNote(0.4999f), 127);
    for (int note = 0; note < 128; ++note)
        for (bool right : {false, true}) {
            const float v = BiasSourcePage::splitValue(note, right);
            EXPECT_EQ(BiasSourcePage::splitNote(v), note) << note << right;
            EXPECT_EQ(BiasSourcePage::splitIsRight(v), right) << note << right;
        }
}

TEST(ProductBiasPage, ChangingOnlyTheDirectionKeepsTheNote)
{
    Scene sc;
    ASSERT_TRUE(sc.open());
    kit::ScriptedResponder user;
    ResponderScope scope(&user);
    ModMatrixPane* m = sc.matrix[0];
    sc.route(0, "Bias3", "A tune");
    sc.showModulationOf(0, "A tune");
    ASSERT_EQ(m->sourcePages()->getCurrentPage(), ModMatrixPane::kFirstBiasPage + 2);
    BiasSourcePage* bias = m->biasPage(2);
    SimpleString first, last;
    bias->noteMenu()->getEntryTitle(0, first);
    bias->noteMenu()->getEntryTitle(127, last);
    EXPECT_STREQ(first.text(), "G9");
    EXPECT_STREQ(last.text(), "C-1");
    const int split = sc.base + BiasSourcePage::kSplitParameter + 2;
    EXPECT_EQ(bias->noteMenu()->getTag(), split);

    // Note 60 on the right, as stored by the host; then only the side, by the musician.
    sc.s.master->setParameterAndNotifyHooks(split, 0, 0, BiasSourcePage::splitValue(60, true));
    sc.s.idle(1);
    ASSERT_TRUE(GOPane::isShownInFrame(bias->directionMenu()));
    EXPECT_EQ(bias->noteMenu()->getSelectedIndex(), 127 - 60);
    EXPECT_EQ(bias->directionMenu()->getSelectedIndex(), 0);
    user.queueMenuEntry(1);
    click(sc.s, bias->directionMenu());
    sc.s.idle(1);
    const float stored = sc.s.master->getParameter(split);
    EXPECT_FALSE(BiasSourcePage::splitIsRight(stored));
    EXPECT_EQ(BiasSourcePage::splitNote(stored), 60);
    EXPECT_NEAR(stored, BiasSourcePage::splitValue(60, false), 1e-6);
}

} // namespace layersidepanestest
