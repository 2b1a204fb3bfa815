// The velocity curve in the product's own editor: the plug-in started by the test host
// through its entry point, the part editor's makers registered as the module
// registers them, the editor opened headless and driven by injected events. Part 0's
// "Vel" page shows the presets pane with its curve edit pane; a handle drag sets the
// master's parameters 3270 .. 3273 ("vcx", "vcy", "vcg", "vcb" of part 0) to the
// values the pane reported; a preset python3 writes, chosen in the page's menu, sets
// them in one undo step "Velocity Curve" and the drawn curve follows; a preset the
// pane saves passes xmllint and holds the engine's values as python3 reads them; and a
// note played at one velocity after the drag sounds as loud (numpy's RMS) as a note
// played on the straight curve at the velocity python3's own curve maps it to.
#include "CurveControl.h"
#include "IntArray.h"
#include "KnobsAndFaders.h"
#include "PartEditor.h"
#include "PartEditorInstalled.h"
#include "PartSettingsPane.h"
#include "PluginEditorBase.h"
#include "PresetMenus.h"
#include "ProductEditorSupport.h"
#include "ProductPaneSupport.h"
#include "ProductSoundSupport.h"
#include "StyledLabels.h"
#include "SynthEngine.h"
#include "TestSupport.h"
#include "ToolkitResources.h"
#include "UndoManager.h"
#include "VelocityCurveEditPane.h"
#include "VelocityCurvePresetsPane.h"
#include "VexoProduct.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

namespace productvelocitycurve {

using brastel::test::runCommand;

constexpr int kX = ProductMasterPane::kStripOffsetX;
constexpr std::int32_t kP = 756;
constexpr std::int32_t kBase = kP + 2514;

std::string scriptPath(const char* name)
{
    return brastel::test::sourcePath(std::string("tests/gui/editor/scripts/") + name);
}

// Part 0's editor (its tab clicked) on its "Vel" page. The page has no tab of its own:
// the Main page's velocity button shows it, clicked here as the musician does.
VelocityCurvePresetsPane* showVelocityPage(producteditor::Session& s, PartEditor** editorOut = nullptr)
{
    s.driver->click(kX + 245 + 5, 55);
    s.idle(1);
    auto* editor = dynamic_cast<PartEditor*>(s.window()->getPartPane(0));
    if (!editor)
        return nullptr;
    s.driver->click(kX + 231 + 60 * PartEditor::kMainPage + 30, 117 + 10);
    s.idle(1);
    auto* main = dynamic_cast<PartSettingsPane*>(editor->mainPage());
    if (!main)
        return nullptr;
    productpane::click(s, main->velocityButton());
    s.idle(1);
    if (editor->getCurrentPage() != PartEditor::kVelocityPage)
        return nullptr;
    // The patch browser beside the pages lies over the page's right part in this
    // window's layout: the switch beside the pages goes to its blank page.
    editor->browserSwitch()->showPage(PartEditor::kBlankSwitchPage, false);
    s.idle(1);
    if (editorOut)
        *editorOut = editor;
    return dynamic_cast<VelocityCurvePresetsPane*>(editor->velocityPane());
}

std::vector<float> curveValues(VelocityCurvePresetsPane* pane)
{
    float v[4];
    pane->curveEditor()->curve()->getPoint(0, v[0], v[1]);
    pane->curveEditor()->curve()->getPoint(1, v[2], v[3]);
    return {v[0], v[1], v[2], v[3]};
}

std::vector<float> masterValues(producteditor::Session& s)
{
    return {s.master->getParameter(kBase), s.master->getParameter(kBase + 1), s.master->getParameter(kBase + 2),
            s.master->getParameter(kBase + 3)};
}

// Drags the bend point's handle by (dx, dy) window units, as the musician does.
void dragHandle(producteditor::Session& s, VelocityCurvePresetsPane* pane, double dx, double dy)
{
    CurveControl* curve = pane->curveEditor()->curve();
    kit::Rect handle;
    curve->getHandleRect(handle, 0);
    const kit::Point from = curve->localToFrame(
        kit::Point((handle.left + handle.right) / 2, (handle.top + handle.bottom) / 2));
    s.driver->mouseDown(from.x, from.y);
    for (int k = 1; k <= 4; ++k)
        s.driver->mouseMoved(from.x + dx * k / 4, from.y + dy * k / 4);
    s.driver->mouseUp(from.x + dx, from.y + dy);
    s.idle(1);
}

std::string velocityPresetFolder()
{
    SimpleString data;
    VexoProduct::getProductDataFolder(data);
    return std::string(data.text()) + "/Settings Library/Presets/Factory/Velocity Curve";
}

int entryPosition(const kit::ScriptedResponder::Request& request, const std::string& text)
{
    for (size_t i = 0; i < request.entries.size(); ++i)
        if (request.entries[i] == text)
            return int(i);
    return -1;
}

// Chooses an entry of the pane's preset menu as the musician does: open, pick.
bool choosePreset(producteditor::Session& s, kit::ScriptedResponder& user, ProtectedPresetMenu* menu,
                  const std::string& entry)
{
    user.queueMenuCancel();
    productpane::click(s, menu);
    if (user.requests().empty()) {
        ADD_FAILURE() << "the press did not reach the preset menu";
        return false;
    }
    const int at = entryPosition(user.requests().back(), entry);
    if (at < 0) {
        std::string entries;
        for (const auto& e : user.requests().back().entries)
            entries += "[" + e + "] ";
        ADD_FAILURE() << "no entry " << entry << " among " << entries;
        return false;
    }
    user.queueMenuEntry(at);
    productpane::click(s, menu);
    s.idle(1);
    return true;
}

TEST(ProductVelocityCurve, TheVelPageShowsThePanesAndAHandleDragSetsTheMasterParameters)
{
    // The factory multi gives part 0 its straight curve.
    ASSERT_TRUE(brastel::test::installFactoryDataOf(BRASTEL_MODULE));
    PartEditorInstalled installed;
    producteditor::Session s;
    ASSERT_TRUE(s.open());
    PartEditor* editor = nullptr;
    VelocityCurvePresetsPane* pane = showVelocityPage(s, &editor);
    ASSERT_NE(pane, nullptr) << "part 0's Vel page is not the velocity presets pane";
    EXPECT_EQ(pane->getPaneId(), kBase);
    EXPECT_EQ(pane->layout(), VelocityCurvePresetsPane::kFullLayout);
    EXPECT_TRUE(GOPane::isShownInFrame(pane));
    EXPECT_TRUE(GOPane::isShownInFrame(pane->curveEditor()));
    EXPECT_TRUE(GOPane::isShownInFrame(pane->curveEditor()->curve()));
    EXPECT_TRUE(GOPane::isShownInFrame(pane->presetMenu()));
    ASSERT_NE(pane->noticeLabel(), nullptr);
    EXPECT_EQ(pane->curveEditor()->base(), kBase);
    // The page shows the part's curve as the engine holds it.
    const std::vector<float> start = masterValues(s);
    EXPECT_EQ(start, (std::vector<float>{0.5f, 0.5f, 0.5f, 0.5f}));
    EXPECT_EQ(curveValues(pane), start);

    UndoManager* undo = s.master->getUndoManager();
    ASSERT_NE(undo, nullptr);
    const int steps = undo->stepCount();
    // The handle (12 wide) travels 238 units across the 250-unit area.
    dragHandle(s, pane, 70, -50);
    const std::vector<float> shown = curveValues(pane);
    EXPECT_NEAR(shown[0], std::min(1.0, start[0] + 70 / 238.0), 1.01 / 238);
    EXPECT_NEAR(shown[1], std::min(1.0, start[1] + 50 / 238.0), 1.01 / 238);
    EXPECT_EQ(shown[2], start[2]);
    EXPECT_EQ(shown[3], start[3]);
    // The carrier's last report is the bias; the master holds all four as reported.
    EXPECT_EQ(pane->curveEditor()->carrier()->getTag(), kBase + 3);
    EXPECT_EQ(masterValues(s), shown);
    auto* part = dynamic_cast<SynthEngine*>(s.master->part(0));
    ASSERT_NE(part, nullptr);
    EXPECT_EQ(part->getParameter(2514), shown[0]);
    EXPECT_EQ(part->getParameter(2515), shown[1]);
    // The window draws the dragged curve in the accent colour over the page, as
    // python3 works the curve out.
    {
        CurveControl* curve = pane->curveEditor()->curve();
        const kit::Point corner = curve->localToFrame(kit::Point(curve->getViewSize().left, curve->getViewSize().top));
        const std::string png = brastel::test::makeTempDir("velpage") + "/vel.png";
        ASSERT_TRUE(s.driver->renderToPng(png));
        const kit::Color& ink = themeColors[0];
        std::ostringstream command;
        command.precision(9);
        command << brastel::test::systemPython() << " '" << scriptPath("check_velocity_curve.py") << "' '" << png
                << "' " << int(corner.x) << " " << int(corner.y) << " 250 250 " << int(ink.red) << ","
                << int(ink.green) << "," << int(ink.blue) << " " << shown[0] << " " << shown[1] << " " << shown[2]
                << " " << shown[3] << " 2>&1";
        std::string said;
        EXPECT_EQ(runCommand(command.str(), &said), 0) << said;
    }

    // The whole drag is one step of the part's undo.
    ASSERT_EQ(undo->stepCount(), steps + 1);
    EXPECT_STREQ(undo->getStep(undo->stepCount() - 1)->label.text(), "Velocity Curve");
    EXPECT_FALSE(undo->isSuspended());

    // A modifier click puts the straight curve back in the engine.
    const kit::Point middle = producteditor::centreInWindow(pane->curveEditor()->curve());
    s.driver->click(middle.x + 40, middle.y + 40, kit::kLButton | kit::kCommand);
    s.idle(1);
    EXPECT_EQ(masterValues(s), (std::vector<float>{0.5f, 0.5f, 0.5f, 0.5f}));
}

TEST(ProductVelocityCurve, APresetChosenInTheMenuIsOneUndoStepAndTheCurveFollows)
{
    PartEditorInstalled installed;
    const std::string folder = velocityPresetFolder();
    ASSERT_EQ(runCommand("mkdir -p '" + folder + "'"), 0);
    const std::string preset = folder + "/Python Soft.velcrv";
    // Floats as eight hex digits of their bits, as the product writes them.
    const std::string write =
        brastel::test::systemPython() +
        " -c \"import struct,sys; h=lambda v: '%08x' % struct.unpack('>I', struct.pack('>f', v))[0]; "
        "open(sys.argv[1], 'w').write('<VelocityCurve vcx=\\\"%s\\\" vcy=\\\"%s\\\" vcg=\\\"%s\\\" vcb=\\\"%s\\\" "
        "/>\\n' % (h(0.25), h(0.75), h(0.625), h(0.375)))\" '" +
        preset + "'";
    ASSERT_EQ(runCommand(write), 0);
    if (brastel::test::haveTool("xmllint")) {
        std::string out;
        ASSERT_EQ(runCommand("xmllint --noout '" + preset + "' 2>&1", &out), 0) << out;
    }

    producteditor::Session s;
    ASSERT_TRUE(s.open());
    kit::ScriptedResponder user;
    productpane::ResponderScope scope(&user);
    VelocityCurvePresetsPane* pane = showVelocityPage(s);
    ASSERT_NE(pane, nullptr);
    UndoManager* undo = s.master->getUndoManager();
    const int steps = undo->stepCount();
    const std::vector<float> before = masterValues(s);
    ASSERT_TRUE(choosePreset(s, user, pane->presetMenu(), "Python Soft"));
    EXPECT_EQ(masterValues(s), (std::vector<float>{0.25f, 0.75f, 0.625f, 0.375f}));
    ASSERT_EQ(undo->stepCount(), steps + 1) << "one step, not two";
    EXPECT_STREQ(undo->getStep(undo->stepCount() - 1)->label.text(), "Velocity Curve");
    EXPECT_EQ(undo->getStep(undo->stepCount() - 1)->part, 0);
    EXPECT_FALSE(undo->isSuspended());
    // The page shows the loaded curve: handle, sliders and drawn line.
    EXPECT_EQ(curveValues(pane), (std::vector<float>{0.25f, 0.75f, 0.625f, 0.375f}));
    EXPECT_EQ(pane->curveEditor()->gainSlider()->getValue(), 0.625f);
    EXPECT_EQ(pane->valueHolder(0)->getValue(), 0.25f);
    EXPECT_EQ(pane->valueHolder(1)->getValue(), 0.75f);
    EXPECT_EQ(std::string(pane->presetMenu()->getCurrentPreset().text()), preset);
    ASSERT_NE(pane->presetMenu()->getFixedLabel(), nullptr);
    EXPECT_STREQ(pane->presetMenu()->getFixedLabel(), "Python Soft") << "the full menu names the chosen preset";

    // The window's undo brings the curve before back to the engine and to the page.
    auto* window = dynamic_cast<ProductMasterPane*>(s.window());
    ASSERT_NE(window, nullptr);
    ASSERT_NE(window->stepToUndo(), nullptr);
    EXPECT_STREQ(window->stepToUndo()->label.text(), "Velocity Curve");
    window->undo(0);
    s.idle(2);
    EXPECT_EQ(masterValues(s), before);
    EXPECT_EQ(curveValues(pane), before);
    // The part's reload recorded no step and kept the part's history: the part
    // editor's refresh after it resumed recording instead of dropping the steps.
    auto* part = dynamic_cast<SynthEngine*>(s.master->part(0));
    ASSERT_NE(part, nullptr);
    EXPECT_EQ(undo->stepCount(), steps + 1);
    EXPECT_FALSE(undo->isSuspended());
    EXPECT_EQ(part->patchLoadedMark, 1);
    // Redo loads the state after the preset again, and undo the one before.
    ASSERT_NE(window->stepToRedo(), nullptr);
    window->redo();
    s.idle(2);
    EXPECT_EQ(masterValues(s), (std::vector<float>{0.25f, 0.75f, 0.625f, 0.375f}));
    EXPECT_FALSE(undo->isSuspended());
    window->undo(0);
    s.idle(2);
    EXPECT_EQ(masterValues(s), before);
    EXPECT_EQ(undo->stepCount(), steps + 1);

    // The pane's own save: xmllint reads it, python3 finds the engine's values in it.
    const std::string dir = brastel::test::makeTempDir("velcrv");
    const std::string written = dir + "/Saved.velcrv";
    ASSERT_TRUE(pane->savePresetFile(written.c_str()));
    std::string out;
    if (brastel::test::haveTool("xmllint")) {
        EXPECT_EQ(runCommand("xmllint --noout '" + written + "' 2>&1", &out), 0) << out;
    }
    ASSERT_EQ(runCommand(brastel::test::systemPython() +
                             " -c \"import struct,sys,xml.etree.ElementTree as E; r=E.parse(sys.argv[1]).getroot(); "
                             "print(r.tag, *[struct.unpack('>f', bytes.fromhex(r.get(k)))[0] for k in "
                             "('vcx','vcy','vcg','vcb')])\" '" +
                             written + "'",
                         &out),
              0);
    std::istringstream words(out);
    std::string root;
    std::vector<float> read(4);
    words >> root >> read[0] >> read[1] >> read[2] >> read[3];
    EXPECT_EQ(root, "VelocityCurve");
    EXPECT_EQ(read, masterValues(s));

    // A file of another kind changes nothing, and the page is still told.
    const std::string other = dir + "/Other.velcrv";
    ASSERT_TRUE(brastel::test::writeFileBytes(other, "<Tonewheel vcx=\"3f800000\" />\n"));
    pane->loadPresetFile(other.c_str());
    EXPECT_EQ(masterValues(s), before);
    EXPECT_FALSE(undo->isSuspended());
    runCommand("rm -rf '" + folder + "' '" + dir + "'");
}

TEST(ProductVelocityCurve, AChangeWhileRecordingIsHeldElsewhereAddsNoStepYetArrives)
{
    PartEditorInstalled installed;
    producteditor::Session s;
    ASSERT_TRUE(s.open());
    VelocityCurvePresetsPane* pane = showVelocityPage(s);
    ASSERT_NE(pane, nullptr);
    UndoManager* undo = s.master->getUndoManager();
    undo->removeSteps(-1);
    undo->suspend(999);
    kit::Control* holder = pane->valueHolder(0);
    holder->setValue(0.2f);
    pane->valueChanged(nullptr, holder);
    EXPECT_EQ(s.master->getParameter(kBase), 0.2f) << "forwarded to the editor";
    EXPECT_EQ(undo->stepCount(), 0);
    EXPECT_TRUE(undo->isSuspended()) << "the pane ends only its own hold";
    undo->resume(999);
    EXPECT_FALSE(undo->isSuspended());
    // Not held: one step, and recording free again after it.
    holder->setValue(0.3f);
    pane->valueChanged(nullptr, holder);
    EXPECT_EQ(s.master->getParameter(kBase), 0.3f);
    ASSERT_EQ(undo->stepCount(), 1);
    EXPECT_STREQ(undo->getStep(0)->label.text(), "Velocity Curve");
    EXPECT_FALSE(undo->isSuspended());

    // The pane owns its four parameters and no others.
    const std::pair<std::int32_t, bool> owns[] = {{kBase - 1, false}, {kBase, true},      {kBase + 1, true},
                                                  {kBase + 2, true},  {kBase + 3, true}, {kBase + 4, false}};
    for (const auto& o : owns)
        EXPECT_EQ(pane->ownsParameter(o.first), o.second) << o.first;
}

// What the pane's owner hears, and whether undo recording was held meanwhile.
struct RecordingOwner : GOControlListener {
    explicit RecordingOwner(UndoManager* u) : undo(u) {}
    void valueChanged(kit::DrawContext*, kit::Control* control) override
    {
        heard.push_back({control->getTag(), undo->isSuspended(), control->getAttributePointer(-12),
                         control->getAttributePointer(PluginEditorBase::kParameterListAttribute)});
    }
    struct Heard {
        std::int32_t tag;
        bool held;
        void* pane;
        void* list;
    };
    UndoManager* undo;
    std::vector<Heard> heard;
};

TEST(ProductVelocityCurve, ALoadTellsTheOwnerOnceWhileItsOwnStepHoldsRecording)
{
    producteditor::Session s;
    ASSERT_TRUE(s.open());
    auto* part = dynamic_cast<SynthEngine*>(s.master->part(0));
    ASSERT_NE(part, nullptr);
    UndoManager* undo = s.master->getUndoManager();
    undo->removeSteps(-1);
    RecordingOwner owner(undo);
    auto* pane = new VelocityCurvePresetsPane(0, 0, nullptr, &owner, kBase, part,
                                              VelocityCurvePresetsPane::kFullLayout, 0xff5eb6ff, nullptr, nullptr,
                                              nullptr, nullptr);
    const std::string dir = brastel::test::makeTempDir("velcrvload");
    const std::string path = dir + "/Steep.velcrv";
    ASSERT_TRUE(brastel::test::writeFileBytes(
        path, "<VelocityCurve vcx=\"3e800000\" vcy=\"3f400000\" vcg=\"3f200000\" vcb=\"3ec00000\" />\n"));
    pane->loadPresetFile(path.c_str());
    s.idle(1);
    EXPECT_EQ(part->getParameter(2514), 0.25f);
    EXPECT_EQ(part->getParameter(2517), 0.375f);
    EXPECT_STREQ(part->parameterText(2513)->text(), "Steep");
    // Told once, by the refresh request naming the pane and the four parameters,
    // while the load's own step held recording: the inner change records nothing.
    ASSERT_EQ(owner.heard.size(), 1u);
    EXPECT_EQ(owner.heard[0].tag, -12);
    EXPECT_TRUE(owner.heard[0].held);
    EXPECT_EQ(owner.heard[0].pane, static_cast<void*>(pane));
    ASSERT_NE(owner.heard[0].list, nullptr);
    const auto* listed = static_cast<const IntArray*>(owner.heard[0].list);
    for (int k = 0; k < 4; ++k)
        EXPECT_TRUE(listed->contains(kBase + k)) << k;
    ASSERT_EQ(undo->stepCount(), 1);
    EXPECT_STREQ(undo->getStep(0)->label.text(), "Velocity Curve");
    EXPECT_FALSE(undo->isSuspended());

    // A change of a control: one step of its own, held while the owner hears it.
    undo->removeSteps(-1);
    owner.heard.clear();
    pane->valueChanged(nullptr, pane->curveEditor()->gainSlider());
    ASSERT_EQ(owner.heard.size(), 1u);
    EXPECT_TRUE(owner.heard[0].held);
    EXPECT_EQ(undo->stepCount(), 1);
    EXPECT_FALSE(undo->isSuspended());

    // A save where no file can go writes nothing and says so.
    EXPECT_FALSE(pane->savePresetFile((dir + "/no such folder/Lost.velcrv").c_str()));
    EXPECT_TRUE(pane->savePresetFile((dir + "/Kept.velcrv").c_str()));
    pane->forget();
    runCommand("rm -rf '" + dir + "'");
}

TEST(ProductVelocityCurve, TheCompactLayoutShowsItsFixedLabelAndHasNoNotice)
{
    PartEditorInstalled installed;
    const std::string folder = velocityPresetFolder();
    ASSERT_EQ(runCommand("mkdir -p '" + folder + "'"), 0);
    ASSERT_TRUE(brastel::test::writeFileBytes(folder + "/Flat.velcrv",
                                              "<VelocityCurve vcx=\"3f000000\" vcy=\"3f000000\" vcg=\"00000000\" "
                                              "vcb=\"3f800000\" />\n"));
    producteditor::Session s;
    ASSERT_TRUE(s.open());
    kit::ScriptedResponder user;
    productpane::ResponderScope scope(&user);
    s.window()->showMainPage(0);
    s.idle(1);
    PartEditorInterface* partPane = s.window()->getPartPane(0);
    ASSERT_NE(partPane, nullptr);
    auto* part = dynamic_cast<SynthEngine*>(s.master->part(0));
    const int x = 20, y = 300;
    auto* pane = new VelocityCurvePresetsPane(x, y, nullptr, partPane, kBase, part,
                                              VelocityCurvePresetsPane::kCompactLayout, 0xffffffff, nullptr,
                                              nullptr, nullptr, nullptr);
    // On top of the window, as a custom control page places it over the part.
    s.frame()->addView(pane);
    s.idle(1);
    EXPECT_EQ(pane->noticeLabel(), nullptr);
    EXPECT_EQ(pane->presetMenu()->getViewSize(), kit::Rect::ofSize(x + 55, y + 114, 126, 25));
    EXPECT_EQ(pane->curveEditor()->curve()->getViewSize(), kit::Rect::ofSize(x + 50, y, 134, 110));
    EXPECT_EQ(pane->curveEditor()->layout(), VelocityCurveEditPane::kCompactLayout);
    EXPECT_EQ(pane->curveEditor()->gainSlider()->getViewSize().left, x + 50 + 134 + 12);
    EXPECT_EQ(pane->curveEditor()->biasSlider()->getViewSize().left, x + 50 - 52);
    ASSERT_NE(pane->presetMenu()->getFixedLabel(), nullptr);
    EXPECT_STREQ(pane->presetMenu()->getFixedLabel(), "Velocity curve preset");
    EXPECT_EQ(pane->presetMenu()->getStyle() & kit::kNoTextStyle, 0) << "the menu draws its text";
    ASSERT_TRUE(choosePreset(s, user, pane->presetMenu(), "Flat"));
    EXPECT_EQ(masterValues(s), (std::vector<float>{0.5f, 0.5f, 0.0f, 1.0f}));
    EXPECT_STREQ(pane->presetMenu()->getFixedLabel(), "Velocity curve preset") << "whatever preset is chosen";
    s.frame()->removeView(pane, false);
    pane->forget();
    runCommand("rm -rf '" + folder + "'");
}

// ---- the sound ----

// Key 60 of part 0 at a velocity, held half a second and let go (one block of its
// release kept); the rest of the release dies away after.
std::vector<float> playAt(producteditor::Session& s, int velocity)
{
    std::vector<float> out = productsound::playKey(s, 0, 60, 0.5f, 1, 2.0f, velocity);
    s.idle(1);
    return out;
}

TEST(ProductVelocityCurve, ANotePlaysAtTheVelocityTheDraggedCurveMapsItTo)
{
    if (runCommand(brastel::test::systemPython() + " -c 'import numpy'") != 0)
        GTEST_SKIP() << "python3-numpy missing";
    ASSERT_TRUE(brastel::test::installFactoryDataOf(BRASTEL_MODULE));
    PartEditorInstalled installed;
    producteditor::Session s;
    ASSERT_TRUE(s.open());
    s.host.startPlaying(productsound::kRate, productsound::kFrames);
    playAt(s, 100);  // the multi's own settings reach the part in the first blocks
    VelocityCurvePresetsPane* pane = showVelocityPage(s);
    ASSERT_NE(pane, nullptr);

    // A hard curve drawn by the musician: the bend point dragged right and down.
    dragHandle(s, pane, 70, 60);
    const std::vector<float> v = masterValues(s);
    ASSERT_GT(v[0], 0.7f);
    ASSERT_LT(v[1], 0.3f);
    std::ostringstream command;
    command.precision(9);
    command << brastel::test::systemPython() << " '" << scriptPath("velocity_bezier.py") << "' " << v[0] << " "
            << v[1] << " " << v[2] << " " << v[3] << " --table";
    std::string out;
    ASSERT_EQ(runCommand(command.str(), &out), 0);
    std::istringstream table(out);
    std::vector<int> mapped;
    int m;
    while (table >> m)
        mapped.push_back(m);
    ASSERT_EQ(mapped.size(), 128u);
    const int played = 100;
    const int expected = mapped[played];
    ASSERT_LT(expected, 80) << "the curve plays softer";
    auto* part = dynamic_cast<SynthEngine*>(s.master->part(0));
    EXPECT_EQ(part->mappedVelocity(played), expected);
    const std::vector<float> curved = playAt(s, played);

    // The straight curve again, by the modifier click, and the reference notes on it.
    const kit::Point middle = producteditor::centreInWindow(pane->curveEditor()->curve());
    s.driver->click(middle.x, middle.y + 60, kit::kLButton | kit::kCommand);
    s.idle(1);
    ASSERT_EQ(masterValues(s), (std::vector<float>{0.5f, 0.5f, 0.5f, 0.5f}));
    const std::vector<float> reference = playAt(s, expected);
    const std::vector<float> straight = playAt(s, played);
    const std::vector<double> levels = productsound::numpyLevels({curved, reference, straight}, "velocity");
    ASSERT_EQ(levels.size(), 3u);
    ASSERT_GT(levels[1], 1e-4) << "the key sounds";
    EXPECT_NEAR(levels[0] / levels[1], 1.0, 0.02) << "as loud as the mapped velocity on the straight curve";
    EXPECT_LT(levels[0] / levels[2], 0.95) << "softer than the same velocity on the straight curve";
}

} // namespace productvelocitycurve
