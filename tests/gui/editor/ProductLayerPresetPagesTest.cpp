// The layer pages with preset menus in the product's own editor (the plug-in started by
// the test host through its entry point, the part editor registered as the module
// registers it, the editor opened headless and driven by injected clicks): part 0's
// layer A HARM page is the harmony voices' pane, its WS page the wave shaper's and its
// Filter page the filter module's. Presets written by python3 and chosen in their menus
// (answered by the scripted user) set the master's parameters of layer A as the files
// say, each in one undo step; the files the panes write are checked by xmllint and read
// back by python3's xml.etree; files with a wrong root, missing keys and values out of
// range change nothing, take the defaults, or are held in range. The presets are heard
// too: part 0's triangle played through the test host before and after each, its
// spectrum measured by numpy and scipy.
#include "ArchivePacking.h"
#include "BitmapButtons.h"
#include "FilterPane.h"
#include "HorizSlider.h"
#include "IntArray.h"
#include "KnobsAndFaders.h"
#include "LayerEditPage.h"
#include "MenuSelectors.h"
#include "ModalResponder.h"
#include "MasterPart.h"
#include "PartEditorInstalled.h"
#include "PresetMenus.h"
#include "ProductLayerSupport.h"
#include "ProductSoundSupport.h"
#include "SemitoneMenu.h"
#include "SimpleString.h"
#include "SteppedSwitch.h"
#include "StripSwitches.h"
#include "StyledLabels.h"
#include "TestSupport.h"
#include "UndoManager.h"
#include "ValueConversions.h"
#include "VenniraPane.h"
#include "VexoProduct.h"
#include "WaveShaperPane.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace productlayerpresets {

using brastel::test::runCommand;
using productlayer::clickOnLayerPage;
using productlayer::kX;
using productlayer::layerPane;
using productlayer::showLayerA;
using productlayer::uncoverLayerPage;

constexpr std::int32_t kP = 756;            // part 0's first host parameter
constexpr std::int32_t kB = kP + 7;         // layer A's
constexpr std::int32_t kL = 7;              // layer A's first engine parameter
constexpr std::int32_t kHarmony = 102;      // the harmony block, from the layer
constexpr std::int32_t kShaper = 409;       // the wave shaper block
constexpr std::int32_t kFilter = 300;       // the filter module

const std::string kScript = "tests/gui/editor/scripts/layer_preset_files.py";

std::string script(const std::string& arguments)
{
    return brastel::test::systemPython() + " '" + brastel::test::sourcePath(kScript) + "' " + arguments;
}

std::string factoryFolder(const char* kind)
{
    SimpleString data;
    VexoProduct::getProductDataFolder(data);
    return std::string(data.text()) + "/Settings Library/Presets/Factory/" + kind;
}

std::string userFolder(const char* kind)
{
    SimpleString data;
    VexoProduct::getProductDataFolder(data);
    return std::string(data.text()) + "/Settings Library/Presets/User/" + kind;
}

using Values = std::vector<std::pair<std::string, float>>;

// A preset file written by python3: the root and the floats as eight hex digits.
void writePreset(const std::string& path, const std::string& root, const Values& values,
                 const std::string& extra = "")
{
    std::string arguments = "write '" + path + "' " + root;
    for (const auto& [key, value] : values)
        arguments += " " + key + "=" + std::to_string(value);
    arguments += " " + extra;
    ASSERT_EQ(runCommand(script(arguments)), 0) << arguments;
}

// A file as python3's xml.etree reads it: its root and each attribute, floats decoded.
struct ReadBack {
    std::string root;
    std::map<std::string, float> floats;
    std::map<std::string, std::string> texts;
};

ReadBack readBack(const std::string& path)
{
    ReadBack result;
    std::string out;
    EXPECT_EQ(runCommand(script("read '" + path + "'"), &out), 0) << out;
    std::istringstream lines(out);
    std::getline(lines, result.root);
    for (std::string line; std::getline(lines, line);) {
        const auto space = line.find(' ');
        if (space == std::string::npos)
            continue;
        const std::string key = line.substr(0, space);
        const std::string value = line.substr(space + 1);
        if (!value.empty() && value[0] == '@')
            result.texts[key] = value.substr(1);
        else
            result.floats[key] = std::stof(value);
    }
    return result;
}

void expectWellFormed(const std::string& path)
{
    if (!brastel::test::haveTool("xmllint"))
        return;
    std::string out;
    EXPECT_EQ(runCommand("xmllint --noout '" + path + "' 2>&1", &out), 0) << out;
}

UndoStep* lastStep(UndoManager* undo)
{
    return undo->getStep(undo->stepCount() - 1);
}

int positionOf(const kit::ScriptedResponder::Request& request, const std::string& text)
{
    for (size_t i = 0; i < request.entries.size(); ++i)
        if (request.entries[i] == text)
            return int(i);
    return -1;
}

// Opens the menu once to see its entries, then again to choose the one titled `text`.
bool chooseEntry(producteditor::Session& s, kit::ScriptedResponder& user, kit::View* menu, const std::string& text)
{
    user.queueMenuCancel();
    productpane::click(s, menu);
    if (user.requests().empty())
        return false;
    const int at = positionOf(user.requests().back(), text);
    if (at < 0)
        return false;
    user.queueMenuEntry(at);
    productpane::click(s, menu);
    s.idle(1);
    return true;
}

// Every change a pane tells its owner: the tag and value of each control.
struct RecordingOwner : GOControlListener {
    void valueChanged(kit::DrawContext*, kit::Control* control) override
    {
        if (control)
            changes.emplace_back(control->getTag(), control->getValue());
        else
            changes.emplace_back(-1000, 0.0f);
    }
    std::vector<std::pair<std::int32_t, float>> changes;
};

// The layer A page of part 0 in the product's window, with the layer's pages.
struct LayerA {
    PartEditorInstalled installed;
    producteditor::Session s;
    kit::ScriptedResponder user;
    PartEditor* editor = nullptr;
    LayerEditPane* pane = nullptr;

    bool open()
    {
        if (!s.open())
            return false;
        kit::connectPlatformPanels();
        kit::setModalResponder(&user);
        editor = showLayerA(s, 0);
        pane = layerPane(editor, 0);
        return pane != nullptr;
    }
    ~LayerA() { kit::setModalResponder(nullptr); }

    // A synth page chosen with the synth switch, as the musician does.
    void showSynthPage(int page)
    {
        clickOnLayerPage(s, editor, pane->area(LayerEditPane::kA4));
        uncoverLayerPage(s, editor);
        s.driver->click(kX + 275 + 68 * page + 34, 196 + 10);
        s.idle(1);
        uncoverLayerPage(s, editor);
    }
    void showFilterPage()
    {
        clickOnLayerPage(s, editor, pane->area(LayerEditPane::kA2));
        uncoverLayerPage(s, editor);
    }
    VenniraPane* harmony() const { return dynamic_cast<VenniraPane*>(pane->sectionPage(LayerSubPage::kHarmonics)); }
    WaveShaperPane* shaper() const
    {
        return dynamic_cast<WaveShaperPane*>(pane->sectionPage(LayerSubPage::kWaveShaper));
    }
    FilterPane* filter() const { return dynamic_cast<FilterPane*>(pane->filterPage()); }
    RhEngine* engine() const { return s.master->getPartEngine(0); }
    UndoManager* undo() const { return s.master->getUndoManager(); }
    float host(std::int32_t index) const { return s.master->getParameter(index); }
};

// The 47 harmony keys with values of their own, in block order.
Values harmonyValues()
{
    const char* rows[9] = {"Act", "lvl", "pan", "tun", "smi", "shp", "symm", "syn", "wfm"};
    Values values;
    for (int row = 0; row < 9; ++row)
        for (int n = 1; n <= 4; ++n) {
            float v = 0.125f * float(n) + 0.03125f * float(row);
            if (row == 0)
                v = n % 2 ? 1.0f : 0.0f;               // voices 1 and 3 on
            else if (row == 4)
                v = indexToParameterValue(24 + 3 * n);  // +3, +6, +9, +12 semitones
            else if (row == 8)
                v = indexToParameterValue(n);
            values.emplace_back(std::string(rows[row]) + std::to_string(n), v);
        }
    values.emplace_back("mod", indexToParameterValue(2));
    values.emplace_back("mix", 0.625f);
    return values;
}

// The block place of a harmony key: row r of voice n at 5 r + n - 1; then 45 and 46.
int harmonyPlace(const std::string& key)
{
    const char* rows[9] = {"Act", "lvl", "pan", "tun", "smi", "shp", "symm", "syn", "wfm"};
    if (key == "mod")
        return 45;
    if (key == "mix")
        return 46;
    for (int row = 0; row < 9; ++row) {
        const std::string prefix = rows[row];
        if (key.size() == prefix.size() + 1 && key.compare(0, prefix.size(), prefix) == 0)
            return 5 * row + (key.back() - '1');
    }
    return -1;
}

TEST(ProductLayerPresetPages, AHarmonyPresetChosenOnTheHarmPageSetsLayerAInOneUndoStep)
{
    const std::string folder = factoryFolder("Vennira");
    ASSERT_EQ(runCommand("mkdir -p '" + folder + "'"), 0);
    const Values values = harmonyValues();
    writePreset(folder + "/Python Choir.harmony", "Harmony", values);
    expectWellFormed(folder + "/Python Choir.harmony");

    LayerA a;
    ASSERT_TRUE(a.open());
    a.showSynthPage(LayerEditPane::kHarmonicsPage);
    VenniraPane* pane = a.harmony();
    ASSERT_NE(pane, nullptr) << a.pane->sectionPage(LayerSubPage::kHarmonics)->getTypeName();
    EXPECT_EQ(a.pane->getCurrentPage(), LayerEditPane::kSynth);
    EXPECT_STREQ(a.pane->shownSynthPage(), "HARM");
    EXPECT_NE(a.s.driver->dumpTree().find("VenniraPane"), std::string::npos);
    // Layer A of the built-in patch plays a synth waveform: the phase switch shows.
    EXPECT_TRUE(pane->phaseSwitch()->isVisible());

    UndoManager* undo = a.undo();
    undo->removeSteps(-1);
    ASSERT_TRUE(chooseEntry(a.s, a.user, pane->presetMenu(), "Python Choir"));
    for (const auto& [key, value] : values)
        EXPECT_FLOAT_EQ(a.host(kB + kHarmony + harmonyPlace(key)), value) << key;
    ASSERT_EQ(undo->stepCount(), 1);
    EXPECT_STREQ(lastStep(undo)->label.text(), "Vennira Preset");
    EXPECT_EQ(lastStep(undo)->part, 0);
    EXPECT_FALSE(undo->isSuspended());
    // The file's name is the block's name text.
    SimpleString* name = a.engine()->parameterText(kL + kHarmony);
    ASSERT_NE(name, nullptr);
    EXPECT_STREQ(name->text(), "Python Choir");

    // The page shows the new values: voice 1's level and its semitones (+3).
    a.s.idle(2);
    EXPECT_FLOAT_EQ(pane->levelSlider(0)->getValue(), values[4].second);
    SimpleString shown;
    pane->semitones(0)->getSelectedText(shown);
    EXPECT_STREQ(shown.text(), "+3 ");
    runCommand("rm -rf '" + folder + "'");
}

TEST(ProductLayerPresetPages, AHarmonyLoadReportsTheRefreshThenAll47Parameters)
{
    LayerA a;
    ASSERT_TRUE(a.open());
    const std::string dir = brastel::test::makeTempDir("harmony");
    const std::string path = dir + "/Report.harmony";
    writePreset(path, "Harmony", {{"lvl2", 0.25f}, {"mix", 0.5f}});

    RecordingOwner owner;
    VenniraPane pane(0, 0, kB, &owner, a.engine(), nullptr, kL, 0, VenniraBitmaps());
    a.undo()->removeSteps(-1);
    pane.loadPresetFile(path.c_str());
    ASSERT_EQ(owner.changes.size(), 1u + VenniraPane::kParameterCount);
    EXPECT_EQ(owner.changes[0].first, GOPane::kRefreshTag);
    for (int i = 0; i < VenniraPane::kParameterCount; ++i) {
        EXPECT_EQ(owner.changes[1 + i].first, kB + kHarmony + i);
        EXPECT_FLOAT_EQ(owner.changes[1 + i].second, a.engine()->getParameter(kL + kHarmony + i)) << i;
    }
    EXPECT_FLOAT_EQ(owner.changes[1 + 6].second, 0.25f);
    EXPECT_FLOAT_EQ(owner.changes[1 + 46].second, 0.5f);
    ASSERT_EQ(a.undo()->stepCount(), 1);
    EXPECT_STREQ(lastStep(a.undo())->label.text(), "Vennira Preset");

    // Suspended by someone else: no step of its own, and the suspension stays theirs.
    a.undo()->removeSteps(-1);
    a.undo()->suspend(4242);
    pane.loadPresetFile(path.c_str());
    EXPECT_EQ(a.undo()->stepCount(), 0);
    EXPECT_TRUE(a.undo()->isSuspended());
    a.undo()->resume(4242);
    runCommand("rm -rf '" + dir + "'");
}

TEST(ProductLayerPresetPages, TheHarmonyPaneWritesAHarmonyFileThatReadsBack)
{
    const std::string folder = userFolder("Vennira");
    ASSERT_EQ(runCommand("mkdir -p '" + folder + "'"), 0);
    LayerA a;
    ASSERT_TRUE(a.open());
    a.showSynthPage(LayerEditPane::kHarmonicsPage);
    VenniraPane* pane = a.harmony();
    ASSERT_NE(pane, nullptr);
    const Values values = harmonyValues();
    for (const auto& [key, value] : values)
        a.s.master->setParameterAndNotifyHooks(kB + kHarmony + harmonyPlace(key), 0, 0, value);
    a.s.idle(1);

    // "Save" in the page's menu, to a file of the user's folder.
    const std::string path = folder + "/Mine.harmony";
    a.user.queueMenuEntry(0);
    a.user.queuePaths({path});
    productpane::click(a.s, pane->presetMenu());
    a.s.idle(1);
    expectWellFormed(path);
    ReadBack written = readBack(path);
    EXPECT_EQ(written.root, "Harmony");
    EXPECT_EQ(written.floats.size(), values.size());
    for (const auto& [key, value] : values)
        EXPECT_FLOAT_EQ(written.floats[key], value) << key;
    runCommand("rm -rf '" + folder + "'");
}

TEST(ProductLayerPresetPages, SemitoneDisplaysShowAndSendTheStepsAsTheMusicianSeesThem)
{
    LayerA a;
    ASSERT_TRUE(a.open());
    a.showSynthPage(LayerEditPane::kHarmonicsPage);
    VenniraPane* pane = a.harmony();
    ASSERT_NE(pane, nullptr);
    const std::int32_t tag = kB + VenniraPane::kSemitoneOffset + 1;
    const struct {
        int step;
        const char* shown;
    } cases[] = {{24, "0 "}, {48, "+24 "}, {0, "-24 "}, {31, "+7 "}};
    for (const auto& c : cases) {
        a.s.master->setParameterAndNotifyHooks(tag, 0, 0, indexToParameterValue(c.step));
        a.s.idle(2);
        SimpleString shown;
        pane->semitones(1)->getSelectedText(shown);
        EXPECT_STREQ(shown.text(), c.shown) << c.step;
    }
    // Chosen in the menu: "-5 " is step 19.
    ASSERT_TRUE(chooseEntry(a.s, a.user, pane->semitones(1), "-5 "));
    EXPECT_FLOAT_EQ(a.host(tag), indexToParameterValue(19));
}

// The window position of the middle of position p of the phase switch's strip.
kit::Point phaseCell(SteppedSwitch* sw, int p)
{
    const kit::Rect strip = sw->stripRect();
    const double cell = strip.height() / VenniraPane::kPhasePositions;
    return sw->getParentView()->localToFrame(kit::Point((strip.left + strip.right) / 2, strip.top + cell * (p + 0.5)));
}

TEST(ProductLayerPresetPages, ThePhaseSwitchSendsItsFivePositionsAndHidesForASampleLayer)
{
    LayerA a;
    ASSERT_TRUE(a.open());
    a.showSynthPage(LayerEditPane::kHarmonicsPage);
    VenniraPane* pane = a.harmony();
    ASSERT_NE(pane, nullptr);
    SteppedSwitch* phase = pane->phaseSwitch();
    const std::int32_t tag = kB + VenniraPane::kPhaseOffset;
    const float sent[5] = {1.0f, 0.75f, 0.5f, 0.25f, 0.0f};
    for (int p = 0; p < 5; ++p) {
        const kit::Point at = phaseCell(phase, p);
        a.s.driver->click(at.x, at.y);
        a.s.idle(1);
        EXPECT_FLOAT_EQ(a.host(tag), sent[p]) << p;
        EXPECT_EQ(phase->getPosition(), p);
    }
    // The upper step button moves one position up.
    const kit::Rect up = phase->upButtonRect();
    const kit::Point upAt = phase->getParentView()->localToFrame(kit::Point((up.left + up.right) / 2, up.bottom - 2));
    a.s.driver->click(upAt.x, upAt.y);
    a.s.idle(1);
    EXPECT_FLOAT_EQ(a.host(tag), 0.25f);

    // Values from the engine: 0.6 is the middle (4 - whole part of 2.7).
    const struct {
        float value;
        int position;
    } shown[] = {{0.6f, 2}, {1.0f, 0}, {0.0f, 4}, {0.25f, 3}, {0.75f, 1}};
    for (const auto& c : shown) {
        a.s.master->setParameterAndNotifyHooks(tag, 0, 0, c.value);
        a.s.idle(2);
        EXPECT_EQ(phase->getPosition(), c.position) << c.value;
    }

    // A layer that plays its sample has no phase to set.
    a.s.master->setParameterAndNotifyHooks(kB, 0, 0, indexToParameterValue(VenniraPane::kSampledStep));
    a.s.idle(2);
    EXPECT_FALSE(phase->isVisible());
    a.s.master->setParameterAndNotifyHooks(kB, 0, 0, indexToParameterValue(2));
    a.s.idle(2);
    EXPECT_TRUE(phase->isVisible());
}

// ---------------------------------------------------------------------------
// The wave shaper

Values shaperValues()
{
    return {{"act", 1.0f},   {"type", indexToParameterValue(5)}, {"pos", indexToParameterValue(2)},
            {"dpth", 0.75f}, {"gain", 0.625f},                   {"mix", 0.5f},
            {"tone", 0.375f}, {"bc", 0.25f},                     {"srrdc", 0.125f},
            {"mgrfy1", 0.0625f}, {"mgrfy2", 0.875f}};
}

const char* const kShaperKeys[12] = {"act", "type", "pos",   "dpth",   "gain",   "mix",
                                     "tone", "bc",  "srrdc", "mgrfy1", "mgrfy2", "name"};

int shaperPlace(const std::string& key)
{
    for (int i = 0; i < 12; ++i)
        if (key == kShaperKeys[i])
            return i;
    return -1;
}

TEST(ProductLayerPresetPages, TheTypeSwitchMapsItsPositionsToTheShaperSteps)
{
    LayerA a;
    ASSERT_TRUE(a.open());
    a.showSynthPage(LayerEditPane::kWaveShaperPage);
    WaveShaperPane* pane = a.shaper();
    ASSERT_NE(pane, nullptr);
    EXPECT_STREQ(a.pane->shownSynthPage(), "WS");
    StripSwitch* type = pane->typeSwitch();
    const std::int32_t tag = kB + kShaper + WaveShaperPane::kTypeOffset;
    const int steps[5] = {12, 0, 6, 5, 3};
    const kit::Rect r = type->getViewSize();
    for (int p = 0; p < 5; ++p) {
        // Near each segment's right end: the layer's info pane beside the page puts a
        // switch over the middle of the fourth one in this window.
        const kit::Point at =
            type->getParentView()->localToFrame(kit::Point(r.left + r.width() * (p + 0.85) / 5, (r.top + r.bottom) / 2));
        a.s.driver->click(at.x, at.y);
        a.s.idle(1);
        EXPECT_FLOAT_EQ(a.host(tag), indexToParameterValue(steps[p])) << p;
    }
    EXPECT_FLOAT_EQ(indexToParameterValue(6), 0.12f);
    // Steps from the engine: 5 is the fourth position, a step not in the table the last.
    const int shown[][2] = {{5, 3}, {12, 0}, {0, 1}, {6, 2}, {3, 4}, {7, 4}, {40, 4}};
    for (const auto& c : shown) {
        a.s.master->setParameterAndNotifyHooks(tag, 0, 0, indexToParameterValue(c[0]));
        a.s.idle(2);
        EXPECT_EQ(type->getIndex(), c[1]) << c[0];
    }
    // The tone has no control on the page; its neighbours have.
    IntArray tags;
    pane->collectParameterTags(tags, true, false);
    EXPECT_FALSE(tags.contains(kB + kShaper + WaveShaperPane::kToneOffset));
    EXPECT_TRUE(tags.contains(kB + kShaper + WaveShaperPane::kDepthOffset));
    EXPECT_TRUE(tags.contains(kB + kShaper + WaveShaperPane::kCrushForceOffset));
}

TEST(ProductLayerPresetPages, AShaperPresetLoadIsOneStepAndSetsTheToneThatNoControlShows)
{
    const std::string folder = factoryFolder("Wave Shaper");
    ASSERT_EQ(runCommand("mkdir -p '" + folder + "'"), 0);
    const Values values = shaperValues();
    writePreset(folder + "/Python Grit.wavshap", "WaveShaper", values, "@NameStr=Grit");

    LayerA a;
    ASSERT_TRUE(a.open());
    a.showSynthPage(LayerEditPane::kWaveShaperPage);
    WaveShaperPane* pane = a.shaper();
    ASSERT_NE(pane, nullptr);
    a.undo()->removeSteps(-1);
    ASSERT_TRUE(chooseEntry(a.s, a.user, pane->presetMenu(), "Python Grit"));
    for (const auto& [key, value] : values)
        EXPECT_FLOAT_EQ(a.host(kB + kShaper + shaperPlace(key)), value) << key;
    ASSERT_EQ(a.undo()->stepCount(), 1);
    EXPECT_STREQ(lastStep(a.undo())->label.text(), "WaveShaper Preset");
    EXPECT_FALSE(a.undo()->isSuspended());
    a.s.idle(2);
    EXPECT_EQ(pane->typeSwitch()->getIndex(), 3);
    EXPECT_FLOAT_EQ(pane->slider(WaveShaperPane::kDepthOffset)->getValue(), 0.75f);
    // The name the file carries is the setting's name, shown by the menu.
    SimpleString* name = a.engine()->parameterText(kL + kShaper + WaveShaperPane::kNameOffset);
    ASSERT_NE(name, nullptr);
    EXPECT_STREQ(name->text(), "Grit");

    // Loaded directly: the refresh, then the 12 parameters.
    RecordingOwner owner;
    WaveShaperPane own(0, 0, kB + kShaper, kP, &owner, a.engine(), kL + kShaper, 0, WaveShaperPane::Bitmaps());
    own.loadPresetFile((folder + "/Python Grit.wavshap").c_str());
    ASSERT_EQ(owner.changes.size(), 1u + WaveShaperPane::kParameterCount);
    EXPECT_EQ(owner.changes[0].first, GOPane::kRefreshTag);
    for (int i = 0; i < WaveShaperPane::kParameterCount; ++i) {
        EXPECT_EQ(owner.changes[1 + i].first, kB + kShaper + i);
        EXPECT_FLOAT_EQ(owner.changes[1 + i].second, a.engine()->getParameter(kL + kShaper + i)) << i;
    }
    runCommand("rm -rf '" + folder + "'");
}

TEST(ProductLayerPresetPages, SavingToANewFileRenamesTheShaperAndSavingOverAnEntryKeepsTheName)
{
    const std::string folder = userFolder("Wave Shaper");
    ASSERT_EQ(runCommand("mkdir -p '" + folder + "'"), 0);
    writePreset(folder + "/Listed.wavshap", "WaveShaper", {{"act", 1.0f}});

    LayerA a;
    ASSERT_TRUE(a.open());
    a.showSynthPage(LayerEditPane::kWaveShaperPage);
    WaveShaperPane* pane = a.shaper();
    ASSERT_NE(pane, nullptr);
    const std::int32_t nameIndex = kL + kShaper + WaveShaperPane::kNameOffset;
    a.s.master->setParameterAndNotifyHooks(kB + kShaper + WaveShaperPane::kGainOffset, 0, 0, 0.8125f);

    // "Save" to a new file: the setting takes the file's name.
    const std::string fresh = folder + "/Fresh Bite.wavshap";
    a.user.queueMenuEntry(0);
    a.user.queuePaths({fresh});
    productpane::click(a.s, pane->presetMenu());
    a.s.idle(1);
    ASSERT_NE(a.engine()->parameterText(nameIndex), nullptr);
    EXPECT_STREQ(a.engine()->parameterText(nameIndex)->text(), "Fresh Bite");
    expectWellFormed(fresh);
    ReadBack written = readBack(fresh);
    EXPECT_EQ(written.root, "WaveShaper");
    EXPECT_FLOAT_EQ(written.floats["gain"], 0.8125f);
    EXPECT_EQ(written.texts["NameStr"], "Fresh Bite");
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(written.floats.count(kShaperKeys[i]), 1u) << kShaperKeys[i];

    // "Save" over an entry the menu lists: the name stays.
    a.engine()->setParameterText(nameIndex, "Kept Name");
    const std::string listed = folder + "/Listed.wavshap";
    a.user.queueMenuCancel();
    productpane::click(a.s, pane->presetMenu());
    ASSERT_GE(positionOf(a.user.requests().back(), "Listed"), 0);
    a.user.queueMenuEntry(0);
    a.user.queuePaths({listed});
    productpane::click(a.s, pane->presetMenu());
    a.s.idle(1);
    EXPECT_STREQ(a.engine()->parameterText(nameIndex)->text(), "Kept Name");
    written = readBack(listed);
    EXPECT_EQ(written.texts["NameStr"], "Kept Name");
    EXPECT_FLOAT_EQ(written.floats["gain"], 0.8125f);
    runCommand("rm -rf '" + folder + "'");
}

// ---------------------------------------------------------------------------
// The filter module

TEST(ProductLayerPresetPages, FilterTypesStoreTheirNumbersAndATypeChangeIsModified)
{
    LayerA a;
    ASSERT_TRUE(a.open());
    a.showFilterPage();
    FilterPane* pane = a.filter();
    ASSERT_NE(pane, nullptr) << a.pane->filterPage()->getTypeName();
    EXPECT_EQ(a.pane->getCurrentPage(), LayerEditPane::kFilter);
    // The Edit page shows the filter's preset selector too.
    EXPECT_EQ(pane->selector()->getParentView(), a.pane->layerEditPage());

    const std::int32_t type1 = kB + kFilter + 13;
    const std::int32_t nameIndex = kL + kFilter + FilterPane::kNameOffset;
    a.engine()->setParameterText(nameIndex, "Before");
    ASSERT_TRUE(chooseEntry(a.s, a.user, pane->typeMenu(0)->getMenu(), "Notch"));
    EXPECT_FLOAT_EQ(a.host(type1), indexToParameterValue(4));
    EXPECT_STREQ(a.engine()->parameterText(nameIndex)->text(), "Modified");
    EXPECT_STREQ(pane->presetMenu()->getFixedLabel(), "Modified");
    EXPECT_STREQ(pane->selectorMenu()->getFixedLabel(), "Modified");

    // The second filter's menu: "LPF Gentle 6db" is number 9.
    ASSERT_TRUE(chooseEntry(a.s, a.user, pane->typeMenu(1)->getMenu(), "LPF Gentle 6db"));
    EXPECT_FLOAT_EQ(a.host(kB + kFilter + 18), indexToParameterValue(9));

    // Stored numbers: 5 has no entry and leaves the menu; 23 is "LPF Crisp 12db".
    a.s.master->setParameterAndNotifyHooks(type1, 0, 0, indexToParameterValue(5));
    a.s.idle(2);
    EXPECT_EQ(pane->typeMenu(0)->getMenu()->getSelectedIndex(), 26);
    a.s.master->setParameterAndNotifyHooks(type1, 0, 0, indexToParameterValue(23));
    a.s.idle(2);
    EXPECT_EQ(pane->typeMenu(0)->getMenu()->getSelectedIndex(), 2);

    // A slider moves its parameter and leaves the name.
    a.engine()->setParameterText(nameIndex, "Slid");
    HorizSlider* cut = pane->slider(FilterPane::kCutOffsetOffsets[0]);
    const float before = a.host(kB + kFilter + 14);
    const kit::Rect r = cut->getViewSize();
    const kit::Point at = cut->getParentView()->localToFrame(kit::Point(r.left + 3, (r.top + r.bottom) / 2));
    a.s.driver->mouseDown(at.x, at.y);
    a.s.driver->mouseMoved(at.x + 60, at.y);
    a.s.driver->mouseUp(at.x + 60, at.y);
    a.s.idle(1);
    EXPECT_NE(a.host(kB + kFilter + 14), before);
    EXPECT_STREQ(a.engine()->parameterText(nameIndex)->text(), "Slid");
}

Values filterValues()
{
    return {{"act", 1.0f},     {"para", indexToParameterValue(1)}, {"bal", 0.25f},   {"freq", 0.375f},
            {"sprd", 0.625f},  {"res", 0.5f},                      {"key", 0.125f},  {"keyinv", 1.0f},
            {"keymp", indexToParameterValue(3)}, {"envdpth", 0.75f}, {"envdpthinv", 1.0f},
            {"act1", 1.0f},    {"type1", indexToParameterValue(15)}, {"freq1", 0.3125f}, {"res1", 0.4375f},
            {"pan1", 0.5625f}, {"act2", 1.0f},                      {"type2", indexToParameterValue(7)},
            {"freq2", 0.6875f}, {"res2", 0.8125f},                  {"pan2", 0.9375f}, {"distPost", indexToParameterValue(1)}};
}

int filterPlace(const std::string& key)
{
    static const std::map<std::string, int> places = {
        {"act", 0},   {"para", 1},   {"bal", 2},         {"freq", 3},   {"res", 4},   {"key", 5},
        {"keyinv", 6}, {"keymp", 7}, {"envdpth", 8},     {"envdpthinv", 9}, {"sprd", 11}, {"act1", 12},
        {"type1", 13}, {"freq1", 14}, {"res1", 15},      {"pan1", 16},  {"act2", 17},  {"type2", 18},
        {"freq2", 19}, {"res2", 20}, {"pan2", 21},       {"distPost", 22}};
    const auto it = places.find(key);
    return it == places.end() ? -1 : it->second;
}

TEST(ProductLayerPresetPages, AFilterPresetIsOneUndoStepHoweverManyParametersChange)
{
    const std::string folder = factoryFolder("Filters");
    ASSERT_EQ(runCommand("mkdir -p '" + folder + "'"), 0);
    const Values values = filterValues();
    writePreset(folder + "/Python Sweep.filter", "FilterModule", values, "@NameStr=Inner");
    expectWellFormed(folder + "/Python Sweep.filter");

    LayerA a;
    ASSERT_TRUE(a.open());
    a.showFilterPage();
    FilterPane* pane = a.filter();
    ASSERT_NE(pane, nullptr);
    a.undo()->removeSteps(-1);
    ASSERT_TRUE(chooseEntry(a.s, a.user, pane->presetMenu(), "Python Sweep"));
    for (const auto& [key, value] : values)
        EXPECT_FLOAT_EQ(a.host(kB + kFilter + filterPlace(key)), value) << key;
    ASSERT_EQ(a.undo()->stepCount(), 1);
    EXPECT_STREQ(lastStep(a.undo())->label.text(), "Filter Preset");
    EXPECT_EQ(lastStep(a.undo())->part, 0);
    EXPECT_FALSE(a.undo()->isSuspended());
    // The file's name, not the one inside it, names the filter; both menus show it.
    const std::int32_t nameIndex = kL + kFilter + FilterPane::kNameOffset;
    EXPECT_STREQ(a.engine()->parameterText(nameIndex)->text(), "Python Sweep");
    a.s.idle(2);
    EXPECT_STREQ(pane->presetMenu()->getFixedLabel(), "Python Sweep");
    EXPECT_STREQ(pane->selectorMenu()->getFixedLabel(), "Python Sweep");
    EXPECT_EQ(pane->typeMenu(0)->getMenu()->getSelectedIndex(), 6);   // number 15, "LPF Warm 24db"
    EXPECT_EQ(pane->typeMenu(1)->getMenu()->getSelectedIndex(), 16);  // number 7, "HPF Crisp"

    // The selector on the Edit page lists the same presets and loads through the pane.
    a.undo()->removeSteps(-1);
    a.s.master->setParameterAndNotifyHooks(kB + kFilter + 3, 0, 0, 0.9f);
    clickOnLayerPage(a.s, a.editor, a.pane->area(LayerEditPane::kB2));
    ASSERT_EQ(a.pane->getCurrentPage(), LayerEditPane::kEdit);
    uncoverLayerPage(a.s, a.editor);
    ASSERT_TRUE(chooseEntry(a.s, a.user, pane->selector()->getMenu(), "Python Sweep"));
    EXPECT_FLOAT_EQ(a.host(kB + kFilter + 3), 0.375f);
    EXPECT_EQ(a.undo()->stepCount(), 1);

    // Directly: the 78 values go to the owner, one by one.
    RecordingOwner owner;
    FilterPane own(0, 0, kB + kFilter, 0, &owner, a.engine(), kL + kFilter, 0, 0, FilterPane::Bitmaps());
    own.loadPreset(SimpleString((folder + "/Python Sweep.filter").c_str()), FilterPane::kMenuTag);
    ASSERT_EQ(owner.changes.size(), size_t(FilterPane::kParameterCount));
    for (int i = 0; i < FilterPane::kParameterCount; ++i) {
        EXPECT_EQ(owner.changes[i].first, kB + kFilter + i);
        EXPECT_FLOAT_EQ(owner.changes[i].second, a.engine()->getParameter(kL + kFilter + i)) << i;
    }
    // Another kind is not the pane's.
    owner.changes.clear();
    own.loadPreset(SimpleString((folder + "/Python Sweep.filter").c_str()), 7);
    EXPECT_TRUE(owner.changes.empty());
    runCommand("rm -rf '" + folder + "'");
}

TEST(ProductLayerPresetPages, TheCopyBufferDoesNotRenameAndASavedFilterReadsBack)
{
    LayerA a;
    ASSERT_TRUE(a.open());
    a.showFilterPage();
    FilterPane* pane = a.filter();
    ASSERT_NE(pane, nullptr);
    const std::int32_t nameIndex = kL + kFilter + FilterPane::kNameOffset;
    a.engine()->setParameterText(nameIndex, "Own Name");
    a.s.master->setParameterAndNotifyHooks(kB + kFilter + 4, 0, 0, 0.6875f);

    // "Copy" writes the copy buffer and keeps the name.
    SimpleString buffer;
    pane->presetMenu()->copyBufferPath(buffer);
    std::remove(buffer.text());
    // The commands follow "Save": "Copy" at 1, "Paste" at 2.
    a.user.queueMenuEntry(1);
    productpane::click(a.s, pane->presetMenu());
    a.s.idle(1);
    ASSERT_EQ(a.user.requests().back().entries.at(1).rfind("Copy", 0), 0u);
    EXPECT_STREQ(a.engine()->parameterText(nameIndex)->text(), "Own Name");
    ReadBack copied = readBack(buffer.text());
    EXPECT_EQ(copied.root, "FilterModule");
    EXPECT_FLOAT_EQ(copied.floats["res"], 0.6875f);
    // "Paste" brings it back, with the name it was copied with.
    a.s.master->setParameterAndNotifyHooks(kB + kFilter + 4, 0, 0, 0.0f);
    a.user.queueMenuEntry(2);
    productpane::click(a.s, pane->presetMenu());
    a.s.idle(1);
    EXPECT_FLOAT_EQ(a.host(kB + kFilter + 4), 0.6875f);
    EXPECT_STREQ(a.engine()->parameterText(nameIndex)->text(), "Own Name");

    // "Save" to a user file names the filter after it; the file reads back whole.
    const std::string folder = userFolder("Filters");
    ASSERT_EQ(runCommand("mkdir -p '" + folder + "'"), 0);
    const std::string path = folder + "/Dark Room.filter";
    a.user.queueMenuEntry(0);
    a.user.queuePaths({path});
    productpane::click(a.s, pane->presetMenu());
    a.s.idle(1);
    EXPECT_STREQ(a.engine()->parameterText(nameIndex)->text(), "Dark Room");
    expectWellFormed(path);
    const ReadBack written = readBack(path);
    EXPECT_EQ(written.root, "FilterModule");
    EXPECT_EQ(written.texts.at("NameStr"), "Dark Room");
    for (const auto& [key, value] : filterValues())
        EXPECT_FLOAT_EQ(written.floats.at(key), a.engine()->getParameter(kL + kFilter + filterPlace(key))) << key;
    runCommand("rm -rf '" + folder + "'");
    std::remove(buffer.text());
}

TEST(ProductLayerPresetPages, TheFilterMenuRefusesToSaveIntoThePackedFactory)
{
    LayerA a;
    ASSERT_TRUE(a.open());
    a.showFilterPage();
    FilterPane* pane = a.filter();
    ASSERT_NE(pane, nullptr);
    // A factory branch as the product ships it: a packed folder.
    const std::string presets = brastel::test::makeTempDir("filterfactory") + "/Presets";
    const std::string factory = presets + "/Factory";
    ASSERT_EQ(runCommand("mkdir -p '" + factory + "/Filters'"), 0);
    writePreset(factory + "/Filters/Shipped.filter", "FilterModule", {{"act", 1.0f}});
    SimpleString messages("");
    ASSERT_EQ(packFolder(factory.c_str(), kAudioModeUnchanged, nullptr, nullptr, nullptr, 2, nullptr, 0, &messages, 1),
              0)
        << messages.text();
    ASSERT_EQ(runCommand("rm -rf '" + factory + "'"), 0);
    const std::string root = factory + "/Filters";
    pane->presetMenu()->setRootFolder(SimpleString(root.c_str()), true);

    const size_t before = a.user.requests().size();
    a.user.queueMenuEntry(0);
    a.user.queuePaths({root + "/Mine.filter"});
    productpane::click(a.s, pane->presetMenu());
    a.s.idle(1);
    ASSERT_EQ(a.user.requests().size(), before + 3);  // the menu, the file selector, the notice
    EXPECT_EQ(a.user.requests().back().title, "Notice");
    EXPECT_EQ(a.user.requests().back().message, "Cannot save presets into Factory folder");
    EXPECT_EQ(runCommand("test -e '" + factory + "'"), 1);
    runCommand("rm -rf '" + presets + "'");
}

// ---------------------------------------------------------------------------
// Files from outside

TEST(ProductLayerPresetPages, OutsideFilesWithAWrongRootMissingKeysOrValuesOutOfRange)
{
    LayerA a;
    ASSERT_TRUE(a.open());
    const std::string dir = brastel::test::makeTempDir("outsidepresets");
    RecordingOwner owner;
    VenniraPane harmony(0, 0, kB, &owner, a.engine(), nullptr, kL, 0, VenniraBitmaps());
    WaveShaperPane shaper(0, 0, kB + kShaper, kP, &owner, a.engine(), kL + kShaper, 0, WaveShaperPane::Bitmaps());
    FilterPane filter(0, 0, kB + kFilter, 0, &owner, a.engine(), kL + kFilter, 0, 0, FilterPane::Bitmaps());
    auto load = [&](const std::string& kind, const std::string& path) {
        if (kind == "harmony")
            harmony.loadPresetFile(path.c_str());
        else if (kind == "wavshap")
            shaper.loadPresetFile(path.c_str());
        else
            filter.loadPreset(SimpleString(path.c_str()), FilterPane::kMenuTag);
    };

    struct Case {
        const char* kind;
        const char* root;
        std::string attributes;
        std::int32_t engineIndex;  // the parameter checked
        float before;              // set before the load
        float after;               // expected after it
        bool untouched;            // the file is not the pane's: nothing is read or told
    };
    const Case cases[] = {
        // Another kind's root: nothing changes.
        {"harmony", "WaveShaper", "lvl1=0.25", kL + kHarmony + 5, 0.5f, 0.5f, true},
        {"wavshap", "Harmony", "dpth=0.25", kL + kShaper + 3, 0.5f, 0.5f, true},
        {"filter", "Harmony", "freq=0.25", kL + kFilter + 3, 0.5f, 0.5f, true},
        // A key missing: its default (level 0.75, pan 0.5, depth 0, mix 0.5).
        {"harmony", "Harmony", "Act1=1", kL + kHarmony + 5, 0.125f, 0.75f, false},
        {"harmony", "Harmony", "Act1=1", kL + kHarmony + 10, 0.125f, 0.5f, false},
        {"wavshap", "WaveShaper", "act=1", kL + kShaper + 3, 0.5f, 0.0f, false},
        {"filter", "FilterModule", "act=1", kL + kFilter + 2, 0.125f, 0.5f, false},
        // Values beyond 0 .. 1 are held in range.
        {"harmony", "Harmony", "lvl1=7.5", kL + kHarmony + 5, 0.5f, 1.0f, false},
        {"harmony", "Harmony", "pan1=-3", kL + kHarmony + 10, 0.5f, 0.0f, false},
        {"wavshap", "WaveShaper", "gain=1e9", kL + kShaper + 4, 0.5f, 1.0f, false},
        {"filter", "FilterModule", "freq=-0.5", kL + kFilter + 3, 0.5f, 0.0f, false},
        {"filter", "FilterModule", "res=12", kL + kFilter + 4, 0.5f, 1.0f, false},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.kind) + " " + c.root + " " + c.attributes);
        const std::string path = dir + "/case" + std::to_string(n++) + "." + c.kind;
        ASSERT_EQ(runCommand(script("write '" + path + "' " + c.root + " " + c.attributes)), 0);
        a.engine()->setParameter(c.engineIndex, 0, 0, c.before);
        a.undo()->removeSteps(-1);
        owner.changes.clear();
        load(c.kind, path);
        EXPECT_FLOAT_EQ(a.engine()->getParameter(c.engineIndex), c.after);
        EXPECT_FALSE(a.undo()->isSuspended());
        if (c.untouched)
            EXPECT_TRUE(owner.changes.empty());
        else
            EXPECT_FALSE(owner.changes.empty());
    }
    // A file that is no XML at all, and no file.
    ASSERT_TRUE(brastel::test::writeFileBytes(dir + "/garbage.filter", "\x01\x02<FilterModule act=\"3f80"));
    a.engine()->setParameter(kL + kFilter, 0, 0, 0.0f);
    filter.loadPreset(SimpleString((dir + "/garbage.filter").c_str()), FilterPane::kMenuTag);
    filter.loadPreset(SimpleString((dir + "/none.filter").c_str()), FilterPane::kMenuTag);
    harmony.loadPresetFile((dir + "/none.harmony").c_str());
    EXPECT_EQ(a.engine()->getParameter(kL + kFilter), 0.0f);
    EXPECT_FALSE(a.undo()->isSuspended());
    runCommand("rm -rf '" + dir + "'");
}

// ---------------------------------------------------------------------------
// What the musician hears: A3 played on part 0's triangle before and after a preset,
// measured by numpy and scipy.

constexpr int kA3 = 57;
constexpr double kA3Hz = 220.0;

std::vector<float> playA3(producteditor::Session& s)
{
    return productsound::playKey(s, 0, kA3, 0.4f, 4, 1.0f);
}

// Part 0 plays the bundle's built-in synth patch (a triangle on layer A), written by the
// product, with the host playing; false when it stays silent.
bool playBuiltInPatch(LayerA& a) { return productsound::playsBuiltInSynthPatch(a.s, 0, kA3); }

// Per render: the levels in dB of harmonics 1 to 12, then the share in dB of the
// energy away from the odd harmonics.
std::vector<std::vector<double>> soundMeasures(const std::vector<std::vector<float>>& renders, const std::string& stem)
{
    const std::vector<std::vector<double>> result = productsound::layerSoundMeasures(renders, stem, kA3Hz);
    for (const auto& row : result)
        EXPECT_EQ(row.size(), 13u);
    return result;
}

TEST(ProductLayerPresetSound, AHarmonyPresetAddsTheOctaveVoiceToTheTriangle)
{
    const std::string folder = factoryFolder("Vennira");
    ASSERT_EQ(runCommand("mkdir -p '" + folder + "'"), 0);
    writePreset(folder + "/Octave Up.harmony", "Harmony",
                {{"Act1", 1.0f}, {"lvl1", 0.75f}, {"pan1", 0.5f}, {"tun1", 0.5f}, {"smi1", indexToParameterValue(36)},
                 {"shp1", 0.5f}, {"symm1", 0.5f}, {"syn1", 0.5f}, {"wfm1", 0.0f}, {"mix", 0.5f}});

    LayerA a;
    ASSERT_TRUE(a.open());
    ASSERT_TRUE(playBuiltInPatch(a));
    a.showSynthPage(LayerEditPane::kHarmonicsPage);
    VenniraPane* pane = a.harmony();
    ASSERT_NE(pane, nullptr);
    const std::vector<float> plain = playA3(a.s);
    // The page's multiplier switch turns the harmony voices on.
    productpane::click(a.s, pane->multiplierSwitch());
    a.s.idle(1);
    EXPECT_GT(a.host(kB + VenniraPane::kMultiplierOffset), 0.01f);
    EXPECT_FLOAT_EQ(a.host(kB + 25), indexToParameterValue(1));
    ASSERT_TRUE(chooseEntry(a.s, a.user, pane->presetMenu(), "Octave Up"));
    const std::vector<float> voiced = playA3(a.s);

    const auto m = soundMeasures({plain, voiced}, "harmonysound");
    ASSERT_EQ(m.size(), 2u);
    // A triangle has no even harmonics: the octave comes from the harmony voice.
    EXPECT_GT(m[1][1] - m[0][1], 20.0) << "440 Hz " << m[0][1] << " -> " << m[1][1];
    EXPECT_GT(m[1][1], m[1][0] - 20.0) << "the octave against the note";
    EXPECT_GT(m[1][0], -60.0) << "the note still sounds";
    runCommand("rm -rf '" + folder + "'");
}

TEST(ProductLayerPresetSound, FilterPresetsShapeTheSpectrumAsLowAndHighPasses)
{
    const std::string folder = factoryFolder("Filters");
    ASSERT_EQ(runCommand("mkdir -p '" + folder + "'"), 0);
    auto preset = [&](const std::string& name, int type, float cutoff) {
        writePreset(folder + "/" + name + ".filter", "FilterModule",
                    {{"act", 1.0f}, {"para", 0.0f}, {"bal", 0.0f}, {"freq", cutoff}, {"res", 0.0f},
                     {"act1", 1.0f}, {"type1", indexToParameterValue(type)}, {"freq1", 0.5f}, {"res1", 0.5f},
                     {"act2", 0.0f}});
    };
    preset("Dark", 15, 0.35f);   // "LPF Warm 24db"
    preset("Thin", 33, 0.55f);   // "HPF Power 24db"

    LayerA a;
    ASSERT_TRUE(a.open());
    ASSERT_TRUE(playBuiltInPatch(a));
    a.showFilterPage();
    FilterPane* pane = a.filter();
    ASSERT_NE(pane, nullptr);
    a.s.master->setParameterAndNotifyHooks(kB + kFilter, 0, 0, 0.0f);
    a.s.idle(1);
    const std::vector<float> open = playA3(a.s);
    ASSERT_TRUE(chooseEntry(a.s, a.user, pane->presetMenu(), "Dark"));
    const std::vector<float> dark = playA3(a.s);
    ASSERT_TRUE(chooseEntry(a.s, a.user, pane->presetMenu(), "Thin"));
    const std::vector<float> thin = playA3(a.s);

    const auto m = soundMeasures({open, dark, thin}, "filtersound");
    ASSERT_EQ(m.size(), 3u);
    // The 9th harmonic against the note: a low pass takes it down, a high pass up.
    const double tilt[3] = {m[0][8] - m[0][0], m[1][8] - m[1][0], m[2][8] - m[2][0]};
    EXPECT_LT(tilt[1] - tilt[0], -20.0) << "low pass " << tilt[0] << " -> " << tilt[1];
    EXPECT_GT(tilt[2] - tilt[0], 10.0) << "high pass " << tilt[0] << " -> " << tilt[2];
    // Along the harmonics a low pass only falls further.
    EXPECT_LT(m[1][10] - m[0][10], m[1][2] - m[0][2]) << "3rd and 11th";
    // Beyond their cutoffs both fall at the 24 dB an octave of their names: the
    // change of each one's gain (the render against the open one) between two
    // harmonics, per octave between them.
    auto slope = [&](int render, int low, int high) {
        const double lowGain = m[render][low - 1] - m[0][low - 1];
        const double highGain = m[render][high - 1] - m[0][high - 1];
        return (highGain - lowGain) / std::log2(double(high) / double(low));
    };
    EXPECT_NEAR(slope(1, 7, 11), -24.0, 8.0) << "low pass, 7th to 11th harmonic";
    EXPECT_NEAR(slope(2, 1, 3), 24.0, 8.0) << "high pass, note to 3rd harmonic";
    runCommand("rm -rf '" + folder + "'");
}

// The harmonic number, interpolated between harmonics on a log scale, where a render's
// gain against the open one (levels in dB of harmonics 1 to 12) first falls below
// -6 dB; 13 when no harmonic falls that far.
double minusSixDbPoint(const std::vector<double>& render, const std::vector<double>& open)
{
    double before = 0;
    for (int h = 0; h < 12; ++h) {
        const double gain = render[size_t(h)] - open[size_t(h)];
        if (gain < -6.0) {
            if (h == 0)
                return 1.0;
            const double t = (-6.0 - before) / (gain - before);
            return std::pow(2.0, std::log2(double(h)) + t * (std::log2(double(h + 1)) - std::log2(double(h))));
        }
        before = gain;
    }
    return 13.0;
}

TEST(ProductLayerPresetSound, TheCutoffKnobDraggedOnTheFilterPageMovesTheLowPassHeard)
{
    LayerA a;
    ASSERT_TRUE(a.open());
    ASSERT_TRUE(playBuiltInPatch(a));
    a.showFilterPage();
    FilterPane* pane = a.filter();
    ASSERT_NE(pane, nullptr);
    BitmapKnob* knob = pane->knob(FilterPane::kCutoffOffset);
    ASSERT_NE(knob, nullptr);
    ASSERT_TRUE(GOPane::isShownInFrame(knob));

    // Its caption, drawn beside it on the page, names the parameter it turns.
    const kit::Rect k = knob->frameRect();
    std::string caption;
    for (const kit::View* v : dynamic_cast<const kit::Container*>(knob->getParentView())->getChildren()) {
        auto* label = dynamic_cast<const TextLabel*>(v);
        if (!label || !label->isVisible() || v == knob)
            continue;
        const kit::Rect r = v->frameRect();
        const double dx = std::max({0.0, r.left - k.right, k.left - r.right});
        const double dy = std::max({0.0, r.top - k.bottom, k.top - r.bottom});
        if (std::max(dx, dy) <= 14 && label->text()[0])
            caption = label->text();
    }
    EXPECT_EQ(caption, "Cutoff");
    EXPECT_EQ(knob->getTag(), kB + kFilter + FilterPane::kCutoffOffset);

    // The filter module off: the triangle as it is.
    a.s.master->setParameterAndNotifyHooks(kB + kFilter, 0, 0, 0.0f);
    a.s.idle(1);
    const std::vector<float> open = playA3(a.s);
    // On, one 24 dB low pass, its cutoff low.
    const std::pair<std::int32_t, float> setup[] = {
        {0, 1.0f}, {1, 0.0f}, {2, 0.0f}, {4, 0.0f}, {12, 1.0f}, {13, indexToParameterValue(15)},
        {14, 0.5f}, {15, 0.5f}, {17, 0.0f}, {FilterPane::kCutoffOffset, 0.3f}};
    for (const auto& [offset, value] : setup)
        a.s.master->setParameterAndNotifyHooks(kB + kFilter + offset, 0, 0, value);
    a.s.idle(1);
    const std::vector<float> dark = playA3(a.s);

    // The knob's pointer dragged by the mouse round its arc, from where it points now
    // (-135 degrees at 0 to +135 at 1) to where 0.36 points.
    const float before = a.host(kB + kFilter + FilterPane::kCutoffOffset);
    const double cx = (k.left + k.right) / 2, cy = (k.top + k.bottom) / 2;
    auto pointing = [&](double value) {
        const double angle = (-135.0 + 270.0 * value) * M_PI / 180.0;
        return kit::Point(cx + 15 * std::sin(angle), cy - 15 * std::cos(angle));
    };
    const kit::Point from = pointing(before);
    a.s.driver->mouseDown(from.x, from.y);
    for (int step = 1; step <= 5; ++step) {
        const kit::Point p = pointing(before + (0.36 - before) * step / 5);
        a.s.driver->mouseMoved(p.x, p.y);
    }
    const kit::Point to = pointing(0.36);
    a.s.driver->mouseUp(to.x, to.y);
    a.s.idle(1);
    const float after = a.host(kB + kFilter + FilterPane::kCutoffOffset);
    ASSERT_GT(after - before, 0.03f) << before << " -> " << after;
    const std::vector<float> bright = playA3(a.s);

    const auto m = soundMeasures({open, dark, bright}, "cutoffknob");
    ASSERT_EQ(m.size(), 3u);
    const double darkPoint = minusSixDbPoint(m[1], m[0]);
    const double brightPoint = minusSixDbPoint(m[2], m[0]);
    std::printf("cutoff %.3f -> %.3f: -6 dB point at harmonic %.2f (%.0f Hz) -> %.2f (%.0f Hz)\n", before, after,
                darkPoint, darkPoint * kA3Hz, brightPoint, brightPoint * kA3Hz);
    // The low pass takes the upper harmonics before the drag, and the drag moves its
    // -6 dB point up by more than a third of an octave.
    EXPECT_LT(darkPoint, 12.0) << "before the drag";
    EXPECT_GT(std::log2(brightPoint / darkPoint), 1.0 / 3.0)
        << "-6 dB at harmonic " << darkPoint << " before, " << brightPoint << " after";
}

TEST(ProductLayerPresetSound, AShaperPresetCrushesTheTriangle)
{
    const std::string folder = factoryFolder("Wave Shaper");
    ASSERT_EQ(runCommand("mkdir -p '" + folder + "'"), 0);
    writePreset(folder + "/Crushed.wavshap", "WaveShaper",
                {{"act", 1.0f}, {"type", indexToParameterValue(12)}, {"dpth", 0.0f}, {"gain", 0.75f}, {"mix", 1.0f},
                 {"bc", 0.9f}, {"srrdc", 0.8f}, {"mgrfy1", 0.0f}, {"mgrfy2", 0.0f}});

    LayerA a;
    ASSERT_TRUE(a.open());
    ASSERT_TRUE(playBuiltInPatch(a));
    a.showSynthPage(LayerEditPane::kWaveShaperPage);
    WaveShaperPane* pane = a.shaper();
    ASSERT_NE(pane, nullptr);
    const std::vector<float> clean = playA3(a.s);
    ASSERT_TRUE(chooseEntry(a.s, a.user, pane->presetMenu(), "Crushed"));
    EXPECT_FLOAT_EQ(a.host(kB + kShaper), 1.0f);
    const std::vector<float> crushed = playA3(a.s);

    const auto m = soundMeasures({clean, crushed}, "shapersound");
    ASSERT_EQ(m.size(), 2u);
    // The triangle's energy lies on its odd harmonics; crushed, much lies elsewhere.
    EXPECT_GT(m[1][12] - m[0][12], 10.0) << m[0][12] << " -> " << m[1][12];
    runCommand("rm -rf '" + folder + "'");
}

} // namespace productlayerpresets
