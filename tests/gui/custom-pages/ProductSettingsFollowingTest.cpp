// Part 0's "Custom" page in the product's editor follows the part beyond its custom
// controls: the skin page's gain menu and velocity curve follow automation, the
// thinning button shows the layers' thinning and the lock beside it the flag word,
// clicks on the lock and the button switch both layers' thinning and the flag word,
// the "Ignore Release RRs" controls set and show a layer's release round robins, a
// patch load switches the designer's page 8 off and rereads the scale menu, and an
// assignment the part makes on another thread reaches the page at its next idle. A
// patch written by python3 shows, once loaded, the values python3 computes from it.
#include "BitmapButtons.h"
#include "CurveControl.h"
#include "CustomControl.h"
#include "CustomControlPane.h"
#include "CustomControlsEngine.h"
#include "DesignerPanel.h"
#include "KnobCurves.h"
#include "LabelledComposites.h"
#include "ModalResponder.h"
#include "PopupMenu.h"
#include "ProductCustomPageSupport.h"
#include "ProductEditorSupport.h"
#include "RhLayeredSynth.h"
#include "StyledLabels.h"
#include "SteppersAndContextMenus.h"
#include "TestSupport.h"
#include "TextButton.h"
#include "ThinRule.h"
#include "TuningAndNumberMenus.h"
#include "ValueConversions.h"
#include "VelocityCurveEditPane.h"
#include "VelocityCurvePresetsPane.h"
#include "VexoEngine.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <thread>

namespace productcustompage {

namespace {

using brastel::test::runCommand;
using brastel::test::sourcePath;

constexpr int kFirstOfPart = 756;
constexpr int kGain = 2499;
constexpr int kVelocityFirst = 2514;
constexpr int kThinningButtonTag = 3;
constexpr int kLayerThinning[2] = {2058, 2092};
constexpr int kIgnoreRelease[2] = {2057, 2091};
constexpr int kSceneFirst = 2625;
constexpr int kLevel = 8;
constexpr std::uint32_t kKeepThinning = 0x4000u;
const char* const kPagedSettingsSkin = "ImageInfoSettings=FixedImageMultiPages ThinningX=300 ThinningY=9 "
                                       "--png Background:900x700:#336699 --png ThinningButton:24x48:#808000 "
                                       "--png LockButton:20x16:#008080";

kit::Point middleOf(kit::View* view)
{
    const kit::Rect r = view->getViewSize();
    return view->localToFrame(kit::Point((r.left + r.right) / 2, (r.top + r.bottom) / 2));
}

class ProductSettingsFollowing : public ProductCustomPageFixture {
protected:
    ~ProductSettingsFollowing() override { kit::setModalResponder(nullptr); }

    void open(const char* skin, const char* controls, bool designer = false)
    {
        library = brastel::test::makeTempDir("settingsfollow") + "/Settings Set";
        patch = makeSkinnedLibrary(library, "Settings Set", skin, "Follow", controls);
        s.designer = designer;
        pane = openCustomPage(s, patch, "Settings Set");
        kit::connectPlatformPanels();
        kit::setModalResponder(&responder);
    }

    VexoEngine* part() { return dynamic_cast<VexoEngine*>(s.master->getPartEngine(0)); }
    RhLayeredSynth* layered() { return dynamic_cast<RhLayeredSynth*>(s.master->getPartEngine(0)); }
    CustomControlsEngine* controls() { return dynamic_cast<CustomControlsEngine*>(s.master->getPartEngine(0)); }

    // As host automation does: the master's value, told to the editor's queue.
    void automate(int parameter, float value)
    {
        s.master->setParameterAndNotifyHooks(kFirstOfPart + parameter, 0, 0, value);
        s.idle(2);
    }

    void load(const std::string& file)
    {
        ASSERT_EQ(part()->loadPatchFile(file.c_str(), "Settings Set", part()->patchLoadFlags()), 0);
        s.idle(3);
    }

    float viewValue(int i)
    {
        auto* view = dynamic_cast<kit::Control*>(pane->controlView(i));
        EXPECT_NE(view, nullptr) << i;
        return view ? view->getValue() : -1.0f;
    }

    kit::ScriptedResponder responder;
};

} // namespace

TEST_F(ProductSettingsFollowing, TheGainMenuAndAGainControlShowTheAutomatedGainsLevelStep)
{
    open(kPagedSettingsSkin, "22:300:560:1:1:130");
    ASSERT_NE(pane, nullptr);
    SteppedPopupMenu* menu = pane->settingsMenu(CustomControlPane::kGainMenu);
    ASSERT_NE(menu, nullptr);
    // Entry 0 is -24 dB: each step of the level is one entry.
    for (int step : {-6, 0, 10, -24}) {
        SCOPED_TRACE(step);
        automate(kGain, levelStepToGain(step));
        EXPECT_EQ(menu->getSelectedIndex(), step + 24);
        EXPECT_FLOAT_EQ(viewValue(0), indexToParameterValue(step + 24));
    }
}

TEST_F(ProductSettingsFollowing, TheVelocityCurveFollowsItsFourParametersAndNamesThePartsPreset)
{
    open(kPagedSettingsSkin, "7:20:520:1:1");
    ASSERT_NE(pane, nullptr);
    VelocityCurvePresetsPane* curve = pane->velocityCurve();
    ASSERT_NE(curve, nullptr);
    EXPECT_STREQ(curve->presetMenu()->getFixedLabel(), "Velocity Curve Presets");
    automate(kVelocityFirst, 0.3f);
    automate(kVelocityFirst + 1, 0.7f);
    automate(kVelocityFirst + 2, 0.25f);
    EXPECT_FLOAT_EQ(curve->valueHolder(0)->getValue(), 0.3f);
    EXPECT_FLOAT_EQ(curve->valueHolder(1)->getValue(), 0.7f);
    EXPECT_FLOAT_EQ(curve->curveEditor()->gainSlider()->getValue(), 0.25f);
    // A curve preset name of the part shows once a point moves.
    part()->setParameterText(2513, "Soft Touch");
    automate(kVelocityFirst + 3, 0.5f);
    EXPECT_FLOAT_EQ(curve->curveEditor()->biasSlider()->getValue(), 0.5f);
    EXPECT_STREQ(curve->presetMenu()->getFixedLabel(), "Soft Touch");
}

TEST_F(ProductSettingsFollowing, TheVelocityCurveOnTheSettingsTabMovesThePartsCurve)
{
    // The settings tab takes clicks over its background, here the whole page.
    open((std::string(kPagedSettingsSkin) + " SettingsBGX=-287 SettingsBGY=-170 --png SettingsBackground:900x700:#202020"
                                            " --png VelocityCurvePoint:9x9:#ff0000")
             .c_str(),
         "7:20:520:1:1");
    ASSERT_NE(pane, nullptr);
    VelocityCurvePresetsPane* curve = pane->velocityCurve();
    ASSERT_NE(curve, nullptr);
    EXPECT_NE(curve->curveEditor()->curve()->handleBitmap(), nullptr);
    // The musician's "Settings" tab, then the curve's gain slider dragged to its top.
    pane->showTab(2);
    s.idle(1);
    kit::Control* gain = curve->curveEditor()->gainSlider();
    ASSERT_TRUE(GOPane::isShownInFrame(gain));
    const kit::Rect r = gain->getViewSize();
    const kit::Point from = gain->localToFrame(kit::Point((r.left + r.right) / 2, (r.top + r.bottom) / 2));
    const kit::Point to = gain->localToFrame(kit::Point((r.left + r.right) / 2, r.top - 40));
    const float before = s.master->getParameter(kFirstOfPart + kVelocityFirst + 2);
    s.driver->drag(from.x, from.y, to.x, to.y, 8);
    s.idle(2);
    EXPECT_GT(s.master->getParameter(kFirstOfPart + kVelocityFirst + 2), before);
    EXPECT_FLOAT_EQ(s.master->getParameter(kFirstOfPart + kVelocityFirst + 2), gain->getValue());
    // The part saves the curve's gain; xmllint finds it and python3 decodes its eight
    // hex digits to the value the slider shows.
    const std::string saved = library + "/Patches/Saved.prt_brs";
    ASSERT_EQ(part()->savePatchFile(saved.c_str(), nullptr, nullptr, 0), 1);
    std::string out;
    ASSERT_EQ(runCommand("xmllint --xpath 'string(//@vcg)' '" + saved + "'", &out), 0) << out;
    std::string decoded;
    ASSERT_EQ(runCommand("/usr/bin/python3 -c 'import struct,sys; print(\"%.6f\" % struct.unpack(\">f\", "
                         "bytes.fromhex(sys.argv[1]))[0])' " + out,
                         &decoded),
              0)
        << decoded;
    EXPECT_NEAR(std::strtof(decoded.c_str(), nullptr), gain->getValue(), 1e-6) << out;
}

TEST_F(ProductSettingsFollowing, ASkinWithoutPagesHasNoVelocityCurveOrLocksButAScaleMenu)
{
    open("--png Background:900x700:#336699 --png ThinningButton:24x48:#808000 --png LockButton:20x16:#008080",
         "7:20:520:1:1");
    ASSERT_NE(pane, nullptr);
    EXPECT_EQ(pane->velocityCurve(), nullptr);
    EXPECT_EQ(pane->velocityLockButton(), nullptr);
    EXPECT_EQ(pane->thinningButton(0), nullptr);
    EXPECT_NE(pane->thinningButton(1), nullptr);
    ASSERT_NE(pane->scaleMenu(), nullptr);
    EXPECT_STREQ(pane->scaleMenu()->getFixedLabel(), "Equal Temperament");
    // Automation of a curve point finds no view and changes nothing else.
    automate(kVelocityFirst, 0.8f);
    EXPECT_EQ(pane->velocityCurve(), nullptr);
}

TEST_F(ProductSettingsFollowing, TheThinningButtonShowsTheLayersThinningAndTheLockTheFlagWord)
{
    open(kPagedSettingsSkin, "7:20:520:1:1");
    ASSERT_NE(pane, nullptr);
    // The part editor's first thinning control is the lock, its second the button.
    kit::Control* t1 = pane->thinningButton(1);
    kit::Control* t2 = pane->thinningButton(0);
    ASSERT_NE(t1, nullptr);
    ASSERT_NE(t2, nullptr);
    EXPECT_EQ(t1, pane->settingsButton(CustomControlPane::kThinningButton));
    EXPECT_EQ(t2, pane->thinningLockButton());
    EXPECT_EQ(t2->getTag(), CustomControlPane::kThinningLockTag);
    // The lock sits 6 pixels right of the thinning button, a quarter of the height
    // difference lower: (48 - 16) / 4.
    const kit::Rect r1 = t1->getViewSize(), r2 = t2->getViewSize();
    EXPECT_EQ(r2.left, r1.right + 6);
    EXPECT_EQ(r2.top, r1.top + 8);

    // The button's own parameter switches both layers' thinning with it; what the
    // button then shows depends on the layers' rules and the flag word.
    struct Case {
        bool ruleA, ruleB;
        float button;
        bool keep;
        float shown;
    } cases[] = {
        {false, false, 1.0f, true, 0.0f},  // both rules all off
        {true, false, 1.0f, true, 1.0f},   // layer A thins and its switch is on
        {true, true, 0.0f, true, 0.0f},    // both thin, both switches off
        {false, true, 1.0f, true, 1.0f},   // layer B
        {false, false, 0.0f, false, 1.0f}, // loads that force thinning on show it on
    };
    ThinRule thinning(false);
    thinning.set(1, 0, 0, 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.ruleA << c.ruleB << c.button << c.keep);
        layered()->thinRule(0).copyFrom(c.ruleA ? thinning : ThinRule(false));
        layered()->thinRule(1).copyFrom(c.ruleB ? thinning : ThinRule(false));
        if (c.keep)
            part()->addLoadFlags(kKeepThinning);
        else
            part()->removeLoadFlags(kKeepThinning);
        automate(kThinningButtonTag, c.button);
        EXPECT_EQ(part()->getParameter(kLayerThinning[0]), c.button);
        EXPECT_EQ(part()->getParameter(kLayerThinning[1]), c.button);
        EXPECT_EQ(t1->getValue(), c.shown);
    }

    // The lock's change, as the editor's queue hands it on: exactly 1 clears the bit.
    for (float value : {1.0f, 0.5f, 0.0f, 1.0f}) {
        pane->setParameter(CustomControlPane::kThinningLockTag, value);
        EXPECT_EQ(part()->hasLoadFlag(kKeepThinning), value == 1.0f ? 0 : 1) << value;
        EXPECT_EQ(pane->thinningLockState(), value);
        EXPECT_EQ(t2->getValue(), value);
    }
}

// The musician's clicks on the settings tab: the lock beside the thinning button (T1)
// turned on while the thinning button (T2) is off turns T2 and both layers' thinning on
// and lets patch loads force thinning on (the load flag clear); T2 turned off turns T1
// off and lets loads bring their own thinning again (the flag set).
TEST_F(ProductSettingsFollowing, TheThinningLockClickedOnSwitchesThinningOnAndTheButtonClickedOffUnlocksIt)
{
    // The buttons well below the tab row.
    open("ImageInfoSettings=FixedImageMultiPages ThinningX=300 ThinningY=300 SettingsBGX=-287 SettingsBGY=-170 "
         "--png Background:900x700:#336699 --png ThinningButton:24x48:#808000 --png LockButton:20x16:#008080 "
         "--png SettingsBackground:900x700:#202020",
         "7:20:520:1:1");
    ASSERT_NE(pane, nullptr);
    ASSERT_TRUE(clickTab(s, pane, "Settings"));
    ASSERT_EQ(pane->currentTabType(), 2);
    kit::Control* t1 = pane->thinningButton(0);
    kit::Control* t2 = pane->thinningButton(1);
    ASSERT_NE(t1, nullptr);
    ASSERT_NE(t2, nullptr);
    ASSERT_TRUE(GOPane::isShownInFrame(t1));
    ASSERT_TRUE(GOPane::isShownInFrame(t2));

    // Both off: loads bring their own thinning, which here is none.
    part()->addLoadFlags(kKeepThinning);
    pane->setParameter(CustomControlPane::kThinningLockTag, 0.0f);
    automate(kThinningButtonTag, 0.0f);
    ASSERT_EQ(t1->getValue(), 0.0f);
    ASSERT_EQ(t2->getValue(), 0.0f);
    ASSERT_EQ(s.master->getParameter(kFirstOfPart + kLayerThinning[0]), 0.0f);
    ASSERT_EQ(s.master->getParameter(kFirstOfPart + kLayerThinning[1]), 0.0f);

    clickShown(s, t1);
    s.idle(2);
    EXPECT_EQ(t1->getValue(), 1.0f);
    EXPECT_EQ(t2->getValue(), 1.0f);
    EXPECT_EQ(s.master->getParameter(kFirstOfPart + kLayerThinning[0]), 1.0f);
    EXPECT_EQ(s.master->getParameter(kFirstOfPart + kLayerThinning[1]), 1.0f);
    EXPECT_EQ(part()->hasLoadFlag(kKeepThinning), 0);

    clickShown(s, t2);
    s.idle(2);
    EXPECT_EQ(t2->getValue(), 0.0f);
    EXPECT_EQ(t1->getValue(), 0.0f);
    EXPECT_EQ(s.master->getParameter(kFirstOfPart + kLayerThinning[0]), 0.0f);
    EXPECT_EQ(s.master->getParameter(kFirstOfPart + kLayerThinning[1]), 0.0f);
    EXPECT_EQ(part()->hasLoadFlag(kKeepThinning), 1);
}

TEST_F(ProductSettingsFollowing, IgnoreReleaseRoundRobinsSetsAndShowsTheLayersRule)
{
    open(kPagedSettingsSkin, "32:20:520:1:1:130 33:20:600:1:1:130");
    ASSERT_NE(pane, nullptr);
    layered()->thinRule(0).releaseRoundRobins = 1;
    for (int k = 0; k < 2; ++k) {
        auto* labelled = dynamic_cast<LabelledToggleButton*>(pane->controlView(k));
        ASSERT_NE(labelled, nullptr) << k;
        const kit::Point p = middleOf(labelled->button);
        s.master->setParameter(kFirstOfPart + kIgnoreRelease[k], 0, 0, 0.0f);
        s.driver->click(p.x, p.y);
        s.idle(2);
        // On: the layer loads without its release round robins, and the part was told.
        EXPECT_EQ(layered()->thinRule(k).releaseRoundRobins, 0) << k;
        EXPECT_EQ(s.master->getParameter(kFirstOfPart + kIgnoreRelease[k]), 1.0f) << k;
        s.driver->click(p.x, p.y);
        s.idle(2);
        EXPECT_EQ(layered()->thinRule(k).releaseRoundRobins, 1) << k;
    }
    // What the control shows comes from the rule, whatever the parameter's value.
    layered()->thinRule(1).releaseRoundRobins = 0;
    automate(kIgnoreRelease[1], 1.0f);
    EXPECT_EQ(viewValue(1), 1.0f);
    layered()->thinRule(1).releaseRoundRobins = 1;
    automate(kIgnoreRelease[1], 0.0f);
    automate(kIgnoreRelease[1], 1.0f);
    EXPECT_EQ(viewValue(1), 0.0f);
}

TEST_F(ProductSettingsFollowing, APatchLoadSwitchesTheDesignersPageEightOff)
{
    open(kPagedSettingsSkin, "7:20:520:1:1", true);
    ASSERT_NE(pane, nullptr);
    ASSERT_NE(pane->designer(), nullptr);
    StyledTextLabel* toggle = pane->designer()->button(DesignerCommand::DesignerPage);
    ASSERT_NE(toggle, nullptr);
    // The designer switches page 8 on with a click.
    ASSERT_TRUE(GOPane::isShownInFrame(toggle));
    const kit::Point at = producteditor::centreInWindow(toggle);
    s.driver->click(at.x, at.y);
    s.idle(1);
    ASSERT_EQ(pane->designerPageShown(), 1);
    load(patch);
    EXPECT_EQ(pane->designerPageShown(), 0);
    EXPECT_EQ(toggle->getValue(), 0.0f);
}

TEST_F(ProductSettingsFollowing, AnAssignmentMadeOnAnotherThreadReachesThePageAtItsIdle)
{
    open(kPagedSettingsSkin, "7:20:520:1:1 7:120:520:1:1", true);
    ASSERT_NE(pane, nullptr);
    // The target menu's parameters are published to the part's listener at an idle.
    s.idle(1);
    ASSERT_EQ(pane->controlFrame(0)->getTag(), -1);
    controls()->armCustomControl(0);
    // A parameter the target menu does not offer leaves the control armed.
    std::thread([&] { s.master->setParameter(kFirstOfPart + 2552 + 5, 0, 0, 0.5f); }).join();
    EXPECT_NE(controls()->armedControl(), nullptr);
    // The layer's level, touched as automation does on the audio thread.
    std::thread([&] { s.master->setParameter(kFirstOfPart + kLevel, 0, 0, 0.3f); }).join();
    EXPECT_EQ(controls()->armedControl(), nullptr);
    EXPECT_EQ(pane->pendingTouchReports(), 1);
    // Nothing of the page moved on that thread, nor did the control's routings: the
    // routing is added on the main thread.
    EXPECT_EQ(pane->controlFrame(0)->getTag(), -1);
    EXPECT_EQ(controls()->control(0)->getRoutingCount(), 0);
    s.idle(1);
    ASSERT_EQ(controls()->control(0)->getRoutingCount(), 1);
    EXPECT_EQ(controls()->control(0)->routingTarget(0), kLevel);
    EXPECT_EQ(pane->pendingTouchReports(), 0);
    EXPECT_EQ(pane->controlFrame(0)->getTag(), kFirstOfPart + kLevel);
    EXPECT_EQ(pane->currentRouting(), 0);
    EXPECT_NEAR(viewValue(0), 0.3f, 1e-4);
}

TEST_F(ProductSettingsFollowing, APatchWrittenByAnotherProgramShowsTheValuesComputedFromItsFile)
{
    open(kPagedSettingsSkin, "7:20:520:1:1");
    ASSERT_NE(pane, nullptr);
    EXPECT_STREQ(pane->scaleMenu()->getFixedLabel(), "Equal Temperament");
    const std::string written = library + "/Patches/Written.prt_brs";
    std::string out;
    ASSERT_EQ(runCommand("/usr/bin/python3 '" + sourcePath("tests/gui/custom-pages/scripts/following_patch.py") +
                             "' '" + written + "' 'Settings Set'",
                         &out),
              0)
        << out;
    std::map<std::string, std::string> expected;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        const std::size_t space = line.find(' ');
        if (space != std::string::npos)
            expected[line.substr(0, space)] = line.substr(space + 1);
    }
    auto number = [&](const char* key) { return std::strtof(expected[key].c_str(), nullptr); };
    ASSERT_EQ(expected.size(), 6u) << out;

    load(written);
    EXPECT_NEAR(s.master->getParameter(kFirstOfPart + kLevel), number("level"), 1e-6);
    EXPECT_NEAR(viewValue(0), number("knob"), 1e-5);
    EXPECT_FLOAT_EQ(viewValue(1), number("menu"));
    EXPECT_EQ(pane->controlFrame(0)->getTag(), kFirstOfPart + kLevel);
    EXPECT_EQ(pane->controlFrame(2)->getTag(), -1);
    EXPECT_EQ(pane->scaleMenu()->getFixedLabel(), expected["scale"]);

    // Scene 1 recalled by its parameter: the knob shows the scene's value, its target
    // the curve's answer for it, the scene control its second position.
    automate(kSceneFirst + 1, 0.9f);
    EXPECT_NEAR(viewValue(0), number("scene1knob"), 1e-6);
    EXPECT_NEAR(s.master->getParameter(kFirstOfPart + kLevel), number("scene1level"), 1e-5);
    EXPECT_FLOAT_EQ(viewValue(3), indexToParameterValue(1));
    EXPECT_EQ(pane->currentScene(), 1);
}

} // namespace productcustompage
