// A sound designer keeps work as presets on part 0's "Custom" page in the product's
// own editor, designer on: the panel's preset menus save and load the whole page, a
// cluster of selected controls (pasted onto the current page tab) and a routing's
// curve; the help button opens the library's documentation and "Assign To Next
// Touched..." wants a single control. Menus, choosers and notices are answered by a
// scripted user; results are read back from the master's part engines, from the files
// written (xmllint, python3) and from rendered pictures.
#include "BitmapButtons.h"
#include "CurveControl.h"
#include "CurvePointList.h"
#include "CustomControl.h"
#include "CustomControlPane.h"
#include "CustomControlsEngine.h"
#include "DesignerPanel.h"
#include "KnobsAndFaders.h"
#include "LabelledComposites.h"
#include "ModalResponder.h"
#include "PlatformServices.h"
#include "PlatformStandIn.h"
#include "PresetMenus.h"
#include "ProductCustomPageSupport.h"
#include "ProductEditorSupport.h"
#include "ScrollingPanes.h"
#include "StyledLabels.h"
#include "SynthEngine.h"
#include "TestSupport.h"
#include "TuningAndNumberMenus.h"
#include "UrlRecorder.h"
#include "VexoProduct.h"
#include "VelocityCurveEditPane.h"
#include "VelocityCurvePresetsPane.h"
#include "VexoEngine.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace productcustompage {

namespace {

using brastel::test::runCommand;
using brastel::test::sourcePath;

constexpr int kPresetFirstOfPart[2] = {756, 756 + 2974};
constexpr int kPresetLayerALevel = 8;
constexpr int kPresetLayerBLevel = 8 + 422;
const char* const kPresetSkin = "ImageInfoSettings=FixedImageMultiPages HelpX=-60 HelpY=0 --png Background:900x700:#336699";
// Knobs on pages 0, 1 and 2 (three tabs), a slider on page 0; all clear of the
// designer panel at the page's corner and of the part's information panes.
// The settings page answers the mouse over its background only: the background lies
// under the velocity curve and its lock.
const char* const kPresetVelocitySkin = " --png SettingsBackground:700x250:#224466 --png LockButton:24x24:#aa2222";
const char* const kPresetControls = "7:420:520:1:1:40:0 7:520:520:2:1:40:1 7:620:520:3:1:40:2 8:420:600:4:1:120:0";

std::string presetFileText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class ProductCustomPresets : public ProductCustomPageFixture {
protected:
    ~ProductCustomPresets() override
    {
        platformSetUrlOpener(nullptr);
        kit::setModalResponder(nullptr);
    }

    CustomControlPane* open(const std::string& controls = kPresetControls)
    {
        library = brastel::test::makeTempDir("presetlib") + "/Preset Set";
        patch = makeSkinnedLibrary(library, "Preset Set", kPresetSkin, "Panel", controls);
        s.designer = true;
        pane = openCustomPage(s, patch, "Preset Set");
        kit::connectPlatformPanels();
        kit::setModalResponder(&user);
        return pane;
    }

    CustomControlsEngine* part(int n) { return dynamic_cast<CustomControlsEngine*>(s.master->getPartEngine(n)); }
    DesignerPanel* panel(CustomControlPane* p = nullptr) { return (p ? p : pane)->designer(); }

    void clickAt(kit::View* view) { clickShown(s, view); }

    void pressControl(int i, std::int32_t extra = 0) { pressControlForEdit(s, pane, i, extra); }

    bool clickTab(const std::string& text) { return productcustompage::clickTab(s, pane, text); }

    // "Save" of a preset menu, answered with `path`.
    void saveWith(PresetMenu* menu, const std::string& path)
    {
        ASSERT_NE(menu, nullptr);
        user.queueMenuEntry(0);
        user.queuePaths({path});
        clickAt(menu);
    }

    // The menu is opened once to read its entries, then again to choose `text`.
    bool chooseEntry(PresetMenu* menu, const std::string& text)
    {
        user.queueMenuCancel();
        clickAt(menu);
        if (user.requests().empty())
            return false;
        const auto& entries = user.requests().back().entries;
        for (size_t i = 0; i < entries.size(); ++i)
            if (entries[i] == text) {
                user.queueMenuEntry(std::int32_t(i));
                clickAt(menu);
                return true;
            }
        std::string listed;
        for (const auto& e : entries)
            listed += "[" + e + "]";
        ADD_FAILURE() << "no entry " << text << " in " << listed;
        return false;
    }

    std::vector<std::string> notices() const
    {
        std::vector<std::string> out;
        for (const auto& r : user.requests())
            if (r.kind == "panel")
                out.push_back(r.title + ": " + r.message);
        return out;
    }

    std::string userFolderOf(PresetMenu* menu)
    {
        auto* guarded = dynamic_cast<ProtectedPresetMenu*>(menu);
        EXPECT_NE(guarded, nullptr);
        const std::string folder = guarded ? guarded->getUserFolder().text() : "";
        EXPECT_EQ(runCommand("mkdir -p '" + folder + "'"), 0);
        return folder;
    }

    void routeControl(int n, int i, int target)
    {
        CustomControl c;
        ASSERT_EQ(part(n)->getCustomControl(i, c), 1);
        c.addRoutingTo(target, 0);
        ASSERT_EQ(part(n)->setCustomControl(i, c), 1);
    }

    kit::ScriptedResponder user;
};

} // namespace

TEST_F(ProductCustomPresets, ACurveSavesByteForByteAndPythonCurvesLoadTheirFirst99PointsOrUpToAMissingX)
{
    ASSERT_NE(open(), nullptr);
    routeControl(0, 0, kPresetLayerALevel);
    pane->rebuildControls(0);
    s.idle(1);
    pressControl(0);
    ASSERT_EQ(pane->countSelected(), 1);
    PresetMenu* curves = panel()->presetMenu(2);
    const std::string folder = userFolderOf(curves);

    const std::string straight = folder + "/crv_Straight.xml";
    saveWith(curves, straight);
    EXPECT_EQ(presetFileText(straight), "<Curve  X0=\"0\"  Y0=\"0\"  X1=\"3f800000\"  Y1=\"3f800000\" >\n</Curve>\n ");
    std::string out;
    EXPECT_EQ(runCommand("xmllint --noout '" + straight + "'", &out), 0) << out;

    const struct {
        const char* name;
        const char* arguments;
        int points;
    } cases[] = {{"crv_Long", "120", 99}, {"crv_Gap", "6 --drop X3", 3}, {"crv_Text", "5 --decimal", 5}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = folder + "/" + c.name + ".xml";
        const std::string command = "/usr/bin/python3 '" +
                                    sourcePath("tests/gui/custom-pages/scripts/curve_file.py") + "' '" + path +
                                    "' " + c.arguments;
        ASSERT_EQ(runCommand(command, &out), 0) << out;
        std::vector<std::pair<float, float>> expected;
        std::istringstream lines(out);
        for (std::string line; std::getline(lines, line);)
            expected.emplace_back(std::stof(line.substr(0, line.find(','))),
                                  std::stof(line.substr(line.find(',') + 1)));
        ASSERT_EQ(int(expected.size()), c.points);
        ASSERT_TRUE(chooseEntry(curves, c.name));
        const CustomControl knob = partControl(s, 0);
        ASSERT_EQ(knob.getRoutingCount(), 1);
        const CustomControlRouting* routing = knob.routingAt(0);
        ASSERT_EQ(routing->pointCount(), c.points);
        EXPECT_EQ(routing->target, kPresetLayerALevel);
        for (int p = 0; p < c.points; ++p) {
            EXPECT_FLOAT_EQ(routing->pointAt(p)->x, expected[std::size_t(p)].first) << p;
            EXPECT_FLOAT_EQ(routing->pointAt(p)->y, expected[std::size_t(p)].second) << p;
        }
    }
    // Saved again, the loaded curve writes the points it holds, which python reads.
    const std::string again = folder + "/crv_Again.xml";
    saveWith(curves, again);
    EXPECT_EQ(runCommand("xmllint --noout '" + again + "'", &out), 0) << out;
    EXPECT_NE(presetFileText(again).find(" X4=\"3f800000\" "), std::string::npos) << presetFileText(again);

    // A control without routings takes no curve: none is made for it.
    pressControl(1);
    ASSERT_TRUE(chooseEntry(curves, "crv_Long"));
    EXPECT_EQ(partControl(s, 1).getRoutingCount(), 0);
}

TEST_F(ProductCustomPresets, AClusterPastedOnThirdPageLandsThereOffsetAndSelectedAndTheOthersStay)
{
    ASSERT_NE(open(), nullptr);
    PresetMenu* clusters = panel()->presetMenu(1);
    const std::string folder = userFolderOf(clusters);

    // Nothing selected: the notice, and no file.
    pane->clearSelection();
    const std::string none = folder + "/ccc_None.xml";
    saveWith(clusters, none);
    EXPECT_EQ(notices(), std::vector<std::string>{"Notice: Select 1 or more controls before copy/save action"});
    EXPECT_NE(runCommand("test -e '" + none + "'"), 0);

    // Controls 0 and 3 (page 0) selected and saved as a cluster.
    pressControl(0);
    pressControl(3, kit::kShift);
    ASSERT_EQ(pane->countSelected(), 2);
    const std::string pair = folder + "/ccc_Pair.xml";
    saveWith(clusters, pair);
    std::string out;
    ASSERT_EQ(runCommand("xmllint --noout '" + pair + "'", &out), 0) << out;

    std::vector<CustomControl> before;
    for (int i = 0; i < 4; ++i)
        before.push_back(partControl(s, i));
    ASSERT_TRUE(clickTab("Page 3"));
    ASSERT_EQ(pane->pasteTargetPage(), 2);
    ASSERT_TRUE(chooseEntry(clusters, "ccc_Pair"));

    for (int i = 0; i < 4; ++i) {
        const CustomControl c = partControl(s, i);
        EXPECT_EQ(c.kind, before[std::size_t(i)].kind) << i;
        EXPECT_EQ(c.page, before[std::size_t(i)].page) << i;
        EXPECT_EQ(c.x, before[std::size_t(i)].x) << i;
        EXPECT_EQ(pane->isSlotSelected(i), 0) << i;
    }
    const int from[2] = {0, 3};
    for (int k = 0; k < 2; ++k) {
        SCOPED_TRACE(k);
        const CustomControl pasted = partControl(s, 4 + k);
        const CustomControl& source = before[std::size_t(from[k])];
        EXPECT_EQ(pasted.kind, source.kind);
        EXPECT_EQ(pasted.page, 2);
        EXPECT_EQ(pasted.x, source.x + 20);
        EXPECT_EQ(pasted.y, source.y + 20);
        EXPECT_EQ(pane->isSlotSelected(4 + k), 1);
    }
    // The selection outlives the next few refreshes of the engine's values.
    EXPECT_GT(pane->selectionKeeping(), 0);
    EXPECT_LE(pane->selectionKeeping(), CustomControlPane::kPasteSelectionKeep);
    EXPECT_EQ(partControl(s, 6).kind, 0);
    // The third page's tab shows them beside the knob that was there.
    ASSERT_TRUE(clickTab("Page 3"));
    for (int i : {2, 4, 5}) {
        ASSERT_NE(pane->controlView(i), nullptr) << i;
        EXPECT_TRUE(GOPane::isShownInFrame(pane->controlView(i))) << i;
    }
    EXPECT_FALSE(GOPane::isShownInFrame(pane->controlView(0)));

    // On the "Settings" tab no page shows controls: the paste is refused.
    ASSERT_TRUE(clickTab("Settings"));
    EXPECT_EQ(pane->pasteTargetPage(), -1);
    const size_t asked = notices().size();
    ASSERT_TRUE(chooseEntry(clusters, "ccc_Pair"));
    ASSERT_EQ(notices().size(), asked + 1);
    EXPECT_NE(notices().back().find("Choose a page tab"), std::string::npos) << notices().back();
    EXPECT_EQ(partControl(s, 6).kind, 0);
}

TEST_F(ProductCustomPresets, AClusterLargerThanTheFreeSlotsPastesNothingAndSaysSo)
{
    // 70 controls leave two free slots; a cluster of three does not fit.
    std::string controls;
    for (int i = 0; i < 70; ++i)
        controls += " 7:" + std::to_string(320 + (i % 10) * 50) + ":" + std::to_string(420 + (i / 10) * 40) + ":" +
                    std::to_string(i + 1) + ":1:40:0";
    ASSERT_NE(open(controls), nullptr);
    PresetMenu* clusters = panel()->presetMenu(1);
    const std::string folder = userFolderOf(clusters);
    pressControl(0);
    pressControl(1, kit::kShift);
    pressControl(2, kit::kShift);
    ASSERT_EQ(pane->countSelected(), 3);
    saveWith(clusters, folder + "/ccc_Three.xml");
    ASSERT_TRUE(chooseEntry(clusters, "ccc_Three"));
    ASSERT_FALSE(notices().empty());
    EXPECT_EQ(notices().back(), "Notice: This cluster holds 3 controls but the part has only 2 free; nothing was pasted.");
    EXPECT_EQ(partControl(s, 70).kind, 0);
    EXPECT_EQ(partControl(s, 71).kind, 0);
}

TEST_F(ProductCustomPresets, TheHelpButtonOpensTheLibrarysDocumentationPageWhenItExists)
{
    ASSERT_NE(open(), nullptr);
    UrlRecorder recorder;
    std::vector<std::string>& opened = recorder.opened;
    ASSERT_NE(pane->helpButton(), nullptr);
    clickAt(pane->helpButton());
    EXPECT_TRUE(opened.empty());

    ASSERT_EQ(runCommand("mkdir -p '" + library + "/Documentation' && echo '<html></html>' > '" + library +
                         "/Documentation/index.html'"),
              0);
    clickAt(pane->helpButton());
    ASSERT_EQ(opened.size(), 1u);
    std::string expected = "file://" + library + "/Documentation/index.html";
    for (size_t at = expected.find(' '); at != std::string::npos; at = expected.find(' '))
        expected.replace(at, 1, "%20");
    EXPECT_EQ(opened[0], expected);
}

TEST_F(ProductCustomPresets, AssignToNextTouchedWantsExactlyOneSelectedControl)
{
    ASSERT_NE(open(), nullptr);
    pressControl(0);
    pressControl(3, kit::kShift);
    ASSERT_EQ(pane->countSelected(), 2);
    // Asked twice with two controls selected: the notice each time, nothing armed.
    for (int time = 1; time <= 2; ++time) {
        SCOPED_TRACE(time);
        clickAt(panel()->button(DesignerCommand::AssignToNextTouched));
        EXPECT_EQ(notices(), std::vector<std::string>(std::size_t(time), "Notice: Select a single control"));
        EXPECT_EQ(pane->learnPending(), 0);
        EXPECT_EQ(part(0)->armedControl(), nullptr);
    }

    // One control selected (a shift-press takes control 0 out): the part waits for the
    // next touched parameter for it.
    pressControl(0, kit::kShift);
    ASSERT_EQ(pane->countSelected(), 1);
    clickAt(panel()->button(DesignerCommand::AssignToNextTouched));
    EXPECT_EQ(notices().size(), 2u);
    EXPECT_EQ(pane->learnPending(), 1);
    EXPECT_EQ(part(0)->armedControl(), part(0)->control(3));
}

TEST_F(ProductCustomPresets, APanePresetOfPartZeroLoadedOnPartOneDrawsTheSamePageAndDrivesPartOne)
{
    ASSERT_NE(open(), nullptr);
    // Part 1 plays a patch of the same library with a single slider of its own.
    const std::string other = library + "/Patches/Other.prt_brs";
    std::string out;
    ASSERT_EQ(runCommand("/usr/bin/python3 '" + sourcePath("tests/gui/custom-pages/scripts/skinned_patch.py") +
                             "' '" + other + "' 'Preset Set' 8:300:640:1:1:120",
                         &out),
              0)
        << out;
    auto* one = dynamic_cast<VexoEngine*>(s.master->getPartEngine(1));
    ASSERT_NE(one, nullptr);
    ASSERT_EQ(one->loadPatchFile(other.c_str(), "Preset Set", one->patchLoadFlags()), 0);

    // Part 0's knob drives layer A's level, its slider layer B's.
    routeControl(0, 0, kPresetLayerALevel);
    routeControl(0, 3, kPresetLayerBLevel);
    pane->rebuildControls(0);
    s.idle(1);
    PresetMenu* panes = panel()->presetMenu(0);
    const std::string folder = userFolderOf(panes);
    const std::string saved = folder + "/ccp_Whole.xml";
    saveWith(panes, saved);
    ASSERT_EQ(runCommand("xmllint --noout '" + saved + "'", &out), 0) << out;
    pane->clearSelection();
    s.idle(1);
    const std::string zeroPng = library + "/part0.png";
    ASSERT_TRUE(s.driver->renderToPng(zeroPng));
    const kit::Point corner = pane->pageContainer(0)->localToFrame(kit::Point(0, 0));

    CustomControlPane* second = showCustomPageOfPart(s, 1);
    ASSERT_NE(second, nullptr);
    ASSERT_NE(second, pane);
    ASSERT_NE(second->designer(), nullptr);
    char crop[64];
    std::snprintf(crop, sizeof crop, "560x240+%d+%d", int(corner.x) + 320, int(corner.y) + 420);
    const std::string compare = "/usr/bin/python3 '" + sourcePath("tests/gui/custom-pages/scripts/same_region.py") +
                                "' '" + zeroPng + "' '" + library + "/part1.png' " + crop;
    // Before the preset part 1's page shows its own slider: the pictures differ.
    ASSERT_TRUE(s.driver->renderToPng(library + "/part1.png"));
    EXPECT_NE(runCommand(compare, &out), 0) << out;
    ASSERT_TRUE(chooseEntry(second->designer()->presetMenu(0), "ccp_Whole"));
    s.idle(2);

    for (int i = 0; i < CustomControlPane::kControlCount; ++i) {
        SCOPED_TRACE(i);
        CustomControl a, b;
        ASSERT_EQ(part(0)->getCustomControl(i, a), 1);
        ASSERT_EQ(part(1)->getCustomControl(i, b), 1);
        EXPECT_EQ(b.kind, a.kind);
        EXPECT_EQ(b.x, a.x);
        EXPECT_EQ(b.y, a.y);
        EXPECT_EQ(b.page, a.page);
        EXPECT_EQ(b.width, a.width);
        ASSERT_EQ(b.getRoutingCount(), a.getRoutingCount());
        for (int j = 0; j < a.getRoutingCount(); ++j)
            EXPECT_EQ(b.routingTarget(j), a.routingTarget(j));
    }

    // The page itself: the area right of the designer panel, below the part's panes,
    // is the same picture pixel for pixel.
    ASSERT_TRUE(s.driver->renderToPng(library + "/part1.png"));
    EXPECT_EQ(second->pageContainer(0)->localToFrame(kit::Point(0, 0)).x, corner.x);
    EXPECT_EQ(runCommand(compare, &out), 0) << compare << "\n" << out;

    // Part 1's loaded knob drives part 1's own level; part 0's stays.
    const float zeroBefore = s.master->getParameter(kPresetFirstOfPart[0] + kPresetLayerALevel);
    auto* knob = dynamic_cast<LabelledKnob*>(second->controlView(0));
    ASSERT_NE(knob, nullptr);
    const kit::Rect r = knob->knob->getViewSize();
    const kit::Point p = knob->knob->localToFrame(kit::Point((r.left + r.right) / 2, (r.top + r.bottom) / 2));
    s.driver->drag(p.x, p.y, p.x, p.y - 60, 10);
    s.idle(2);
    EXPECT_NEAR(s.master->getParameter(kPresetFirstOfPart[1] + kPresetLayerALevel), 0.5f, 1e-3);
    s.driver->drag(p.x, p.y, p.x + 60, p.y + 60, 10);
    s.idle(2);
    EXPECT_NEAR(s.master->getParameter(kPresetFirstOfPart[1] + kPresetLayerALevel), 1.0f, 1e-4);
    EXPECT_EQ(s.master->getParameter(kPresetFirstOfPart[0] + kPresetLayerALevel), zeroBefore);
}

TEST_F(ProductCustomPresets, WithTheVelocityLockOnADraggedCurvePointForgetsThePresetNameAndSavesTheUserDefault)
{
    library = brastel::test::makeTempDir("presetlib") + "/Preset Set";
    patch = makeSkinnedLibrary(library, "Preset Set", std::string(kPresetSkin) + kPresetVelocitySkin,
                               "Panel", kPresetControls);
    s.designer = true;
    pane = openCustomPage(s, patch, "Preset Set");
    ASSERT_NE(pane, nullptr);
    kit::connectPlatformPanels();
    kit::setModalResponder(&user);
    ASSERT_TRUE(clickTab("Settings"));
    VelocityCurvePresetsPane* curve = pane->velocityCurve();
    ASSERT_NE(curve, nullptr);
    ASSERT_TRUE(GOPane::isShownInFrame(curve->curveEditor()->curve()));
    ASSERT_NE(pane->velocityLockButton(), nullptr);
    EXPECT_EQ(pane->velocityCurveLocked(), 1);

    SimpleString userDefault;
    part(0)->getUserVelocityCurvePath(userDefault);
    const std::string path = userDefault.text();
    runCommand("rm -f '" + path + "'");
    auto dragPoint = [&](double dx, double dy) {
        CurveControl* control = curve->curveEditor()->curve();
        kit::Rect handle;
        control->getHandleRect(handle, 0);
        const kit::Point from =
            control->localToFrame(kit::Point((handle.left + handle.right) / 2, (handle.top + handle.bottom) / 2));
        s.driver->mouseDown(from.x, from.y);
        for (int k = 1; k <= 4; ++k)
            s.driver->mouseMoved(from.x + dx * k / 4, from.y + dy * k / 4);
        s.driver->mouseUp(from.x + dx, from.y + dy);
        s.idle(1);
    };
    const int base = kPresetFirstOfPart[0] + CustomControlPane::kVelocityCurveFirst;
    auto curveName = [&]() {
        SimpleString* name = part(0)->parameterText(CustomControlPane::kVelocityCurveName);
        return std::string(name && name->text() ? name->text() : "");
    };

    // Lock on: the drag moves the part's curve, forgets its preset name and writes the
    // user's default, which python reads back as the part's four values.
    part(0)->setParameterText(CustomControlPane::kVelocityCurveName, "Soft Touch");
    const float before = s.master->getParameter(base);
    dragPoint(30, -20);
    EXPECT_NE(s.master->getParameter(base), before);
    EXPECT_EQ(curveName(), "");
    std::string out;
    ASSERT_EQ(runCommand("xmllint --noout '" + path + "'", &out), 0) << out;
    const std::string read = "/usr/bin/python3 '" + sourcePath("tests/gui/custom-pages/scripts/velocity_curve.py") +
                             "' '" + path + "'";
    ASSERT_EQ(runCommand(read, &out), 0) << out;
    std::istringstream fields(out);
    std::string root;
    float values[4] = {};
    fields >> root >> values[0] >> values[1] >> values[2] >> values[3];
    EXPECT_EQ(root, "VelocityCurve");
    for (int k = 0; k < 4; ++k)
        EXPECT_FLOAT_EQ(values[k], s.master->getParameter(base + k)) << k;

    // Lock off: the drag still forgets the name but leaves the default alone.
    clickAt(pane->velocityLockButton());
    EXPECT_EQ(pane->velocityCurveLocked(), 0);
    EXPECT_EQ(pane->editorFlags() & CustomControlPane::kVelocityLockOff, CustomControlPane::kVelocityLockOff);
    runCommand("rm -f '" + path + "'");
    part(0)->setParameterText(CustomControlPane::kVelocityCurveName, "Soft Touch");
    dragPoint(-20, 10);
    EXPECT_EQ(curveName(), "");
    EXPECT_NE(runCommand("test -e '" + path + "'"), 0);

    // Turned on again, the lock writes the curve as it stands.
    clickAt(pane->velocityLockButton());
    EXPECT_EQ(pane->velocityCurveLocked(), 1);
    ASSERT_EQ(runCommand(read, &out), 0) << out;
    std::istringstream again(out);
    again >> root >> values[0];
    EXPECT_FLOAT_EQ(values[0], s.master->getParameter(base));

    // A curve chosen in the curve's preset menu becomes the user's default too: python
    // writes the preset, the menu loads it into the part.
    PresetMenu* presets = curve->presetMenu();
    const std::string folder = userFolderOf(presets);
    const std::string write = brastel::test::systemPython() + " - <<'EOF'\n"
                              "import struct\n"
                              "bits = lambda v: struct.pack('>f', v).hex()\n"
                              "with open('" + folder + "/Steep.velcrv', 'w', encoding='iso-8859-1') as f:\n"
                              "    f.write('<VelocityCurve vcx=\"%s\" vcy=\"%s\" vcg=\"%s\" vcb=\"%s\" VCname=\"\" />\\n'\n"
                              "            % (bits(0.25), bits(0.75), bits(0.5), bits(0.5)))\n"
                              "EOF";
    ASSERT_EQ(runCommand(write, &out), 0) << out;
    runCommand("rm -f '" + path + "'");
    ASSERT_TRUE(chooseEntry(presets, "Steep"));
    EXPECT_FLOAT_EQ(s.master->getParameter(base), 0.25f);
    EXPECT_FLOAT_EQ(s.master->getParameter(base + 1), 0.75f);
    ASSERT_EQ(runCommand(read, &out), 0) << out;
    std::istringstream chosen(out);
    chosen >> root >> values[0] >> values[1];
    EXPECT_FLOAT_EQ(values[0], 0.25f);
    EXPECT_FLOAT_EQ(values[1], 0.75f);

    // The lock shows the flag word at the next idle, whoever changed the word.
    std::int32_t flags = CustomControlPane::kVelocityLockOff;
    pane->setEditorFlags(&flags);
    s.idle(1);
    EXPECT_EQ(pane->velocityLockButton()->getValue(), 0.0f);
    flags = 0;
    s.idle(1);
    EXPECT_EQ(pane->velocityLockButton()->getValue(), 1.0f);
    pane->setEditorFlags(nullptr);
}

TEST_F(ProductCustomPresets, ATuningFileLoadsIntoThePartAndNoTuningIsEverSaved)
{
    ASSERT_NE(open(), nullptr);
    SimpleString data;
    VexoProduct::getProductDataFolder(data);
    const std::string folder = TuningFileMenu::folderFor(data.text()).text();
    std::ostringstream command;
    command << brastel::test::systemPython() << " - <<'EOF'\n"
            << "import math, os\n"
            << "folder = '" << folder << "'\n"
            << "os.makedirs(folder, exist_ok=True)\n"
            << "with open(os.path.join(folder, 'Quarter Tones.tun'), 'w') as f:\n"
            << "    f.write('[Tuning]\\n')\n"
            << "    for n in range(128):\n"
            << "        f.write('note %d=%d\\n' % (n, 6000 + (n - 60) * 50))\n"
            << "EOF";
    ASSERT_EQ(runCommand(command.str()), 0);
    auto* synth = dynamic_cast<SynthEngine*>(s.master->getPartEngine(0));
    ASSERT_NE(synth, nullptr);
    const std::string quarter = folder + "/Quarter Tones.tun";
    EXPECT_EQ(pane->loadPreset(SimpleString(quarter.c_str()), CustomControlPane::kTuningPreset), 1);
    EXPECT_EQ(std::string(synth->tuningPath().text()), quarter);
    // Saving is no tuning's business: nothing is written.
    EXPECT_EQ(pane->savePreset(SimpleString((folder + "/Saved.tun").c_str()), CustomControlPane::kTuningPreset), 0);
    EXPECT_NE(runCommand("test -e '" + folder + "/Saved.tun'"), 0);
}

TEST_F(ProductCustomPresets, RestoreOrigParamsReloadsThePatchButKeepsTheCustomControls)
{
    ASSERT_NE(open(), nullptr);
    const int level = kPresetFirstOfPart[0] + kPresetLayerALevel;
    const float original = s.master->getParameter(level);
    const float changed = original > 0.5f ? 0.2f : 0.8f;
    s.master->setParameterAndNotifyHooks(level, 0, 0, changed);
    s.idle(1);
    ASSERT_FLOAT_EQ(s.master->getParameter(level), changed);
    // A control moved since the load stays where the designer put it.
    CustomControl moved = partControl(s, 2);
    moved.x += 15;
    ASSERT_EQ(part(0)->setCustomControl(2, moved), 1);

    clickAt(panel()->button(DesignerCommand::RestoreOriginal));
    s.idle(2);
    EXPECT_FLOAT_EQ(s.master->getParameter(level), original);
    EXPECT_EQ(partControl(s, 2).x, moved.x);
    EXPECT_TRUE(notices().empty());

    // Part 1 has played no patch: there is nothing to restore.
    CustomControlPane* second = showCustomPageOfPart(s, 1);
    ASSERT_NE(second, nullptr);
    ASSERT_NE(second->designer(), nullptr);
    clickAt(second->designer()->button(DesignerCommand::RestoreOriginal));
    EXPECT_EQ(notices(), std::vector<std::string>{"Notice: Unable to find original patch data to restore."});
}

} // namespace productcustompage
