// A sound designer's own control on screen: the product's plug-in started by the test
// host through its entry point, its editor opened in a window the test makes as a host
// does, under Xvfb, every step clicked with xdotool and menus chosen in the lists the
// editor draws. The System page's switch turns the tools on; on part 0's Custom page the
// designer's panel makes a knob, arms it, and the layer A level slider the musician
// then moves becomes its target; locked, the knob turned by its rim drives the level,
// and numpy measures what part 0 plays at each turn.
#include "BitmapButtons.h"
#include "CustomControl.h"
#include "CustomControlPane.h"
#include "CustomControlsEngine.h"
#include "DesignerPanel.h"
#include "HorizSlider.h"
#include "KnobsAndFaders.h"
#include "LabelledComposites.h"
#include "MasterEngineBase.h"
#include "MasterParamBlocks.h"
#include "ModalResponder.h"
#include "PagePanes.h"
#include "PartEditor.h"
#include "PartEditorInstalled.h"
#include "PopupMenu.h"
#include "ProductCustomPageSupport.h"
#include "ProductEditorSupport.h"
#include "ProductMasterPane.h"
#include "ProductSoundSupport.h"
#include "SoundDesignerMode.h"
#include "StyledLabels.h"
#include "SystemSettingsPane.h"
#include "TestSupport.h"
#include "X11Host.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>
// Last: it brings in Xlib, whose macros would break the headers above.
#include "../XvfbTestSupport.h"
#include "EditorOnScreen.h"

namespace productdesigneronscreen {

constexpr int kX = ProductMasterPane::kStripOffsetX;
constexpr std::int32_t kP = 756;
// Part 0's layer A level, the target the designer touches.
constexpr std::int32_t kLayerALevel = kP + 8;
constexpr std::int32_t kFirstControlParameter = kP + 2552;

// The part's page tabs: Custom, Main, A, B, Effects, Arp from the left.
kit::Point tab(int position) { return kit::Point(kX + 231 + 60 * position + 30, 117 + 10); }
constexpr int kCustomTab = 0;
constexpr int kLayerATab = 2;


} // namespace productdesigneronscreen

TEST(ProductDesignerOnScreen, AKnobMadeInTheDesignerPanelAndRoutedByATouchDrivesTheLayersLevel)
{
    using namespace productdesigneronscreen;
    if (!xvfbtest::underXvfb()) {
        xvfbtest::rerunUnderXvfb();
        return;
    }
    ASSERT_TRUE(brastel::test::haveTool("xdotool"));
    ASSERT_EQ(brastel::test::runCommand(brastel::test::systemPython() + " -c 'import numpy'"), 0);
    // The factory multi: part 0 plays the built-in triangle on layer A.
    ASSERT_TRUE(brastel::test::installFactoryDataOf(BRASTEL_MODULE));
    PartEditorInstalled installed;
    productcustompage::CustomPagesInstalled custom;
    setSoundDesignerMode(false);
    producteditor::EditorOnScreen screen;
    ASSERT_TRUE(screen.open());
    producteditor::Session& s = screen.s;
    auto* window = dynamic_cast<ProductMasterPane*>(s.window());
    ASSERT_NE(window, nullptr);
    auto* controls = dynamic_cast<CustomControlsEngine*>(s.master->getPartEngine(0));
    ASSERT_NE(controls, nullptr);
    s.host.startPlaying(productsound::kRate, productsound::kFrames);

    // Part 0's Custom page is built with the editor, before the switch is on.
    PartEditor* editor = nullptr;
    ASSERT_TRUE(screen.clickUntil(kit::Point(kX + 245 + 5, 55), [&] {
        editor = dynamic_cast<PartEditor*>(s.window()->getPartPane(0));
        return editor && GOPane::isShownInFrame(editor);
    }));
    auto* pane = dynamic_cast<CustomControlPane*>(editor->customPane());
    ASSERT_NE(pane, nullptr);
    EXPECT_EQ(pane->designer(), nullptr);

    // The System page's "Sound Designer" switch, chosen in its list.
    SystemSettingsPane* system = nullptr;
    ASSERT_TRUE(screen.clickUntil(kit::Point(878, 55), [&] {
        system = dynamic_cast<SystemSettingsPane*>(window->settingsPage());
        return system && GOPane::isShownInFrame(system);
    }));
    ASSERT_TRUE(screen.choose(system->designerMenu(), {"ON"}));
    EXPECT_TRUE(soundDesignerMode());

    // Back on the part's Custom page the panel takes the column of the part's browser,
    // inside the window.
    ASSERT_TRUE(screen.clickUntil(kit::Point(kX + 245 + 5, 55), [&] { return GOPane::isShownInFrame(editor); }));
    ASSERT_TRUE(screen.clickUntil(tab(kCustomTab), [&] {
        return editor->getCurrentPage() == PartEditor::kCustomPage && pane->designer() &&
               editor->browserSwitch()->getCurrentPage() == PartEditor::kBlankSwitchPage;
    }));
    DesignerPanel* panel = pane->designer();
    EXPECT_EQ(pane->isLocked(), 0);
    const kit::Rect inside = s.frame()->getViewSize();
    for (kit::View* widget : {static_cast<kit::View*>(panel->kindMenu()),
                              static_cast<kit::View*>(panel->button(DesignerCommand::CreateControl)),
                              static_cast<kit::View*>(panel->button(DesignerCommand::AssignToNextTouched)),
                              static_cast<kit::View*>(panel->lockSwitch())}) {
        EXPECT_TRUE(GOPane::isShownInFrame(widget)) << widget->getTypeName();
        EXPECT_TRUE(inside.contains(producteditor::centreInWindow(widget))) << widget->getTypeName();
    }

    // A knob made by the panel, armed for the next touched parameter.
    ASSERT_TRUE(screen.choose(panel->kindMenu(), {"Knob"}));
    ASSERT_TRUE(screen.clickUntil(producteditor::centreInWindow(panel->button(DesignerCommand::CreateControl)), [&] {
        CustomControl c;
        return controls->getCustomControl(0, c) && c.kind == 7 && pane->controlView(0);
    }));
    ASSERT_TRUE(screen.clickUntil(producteditor::centreInWindow(panel->button(DesignerCommand::AssignToNextTouched)),
                                  [&] { return controls->armedControl() != nullptr; }));

    // The musician moves layer A's level on the layer's page: the knob takes it as its
    // target and its name.
    // The part's browser column comes back with the page left.
    ASSERT_TRUE(screen.clickUntil(tab(kLayerATab), [&] {
        return editor->getCurrentPage() == PartEditor::kLayerAPage &&
               editor->browserSwitch()->getCurrentPage() == PartEditor::kPatchBrowserPage;
    }));
    LabelledHorizSlider* level = editor->mixSlider(0);
    ASSERT_TRUE(level && GOPane::isShownInFrame(level->slider));
    ASSERT_EQ(level->slider->getTag(), kLayerALevel);
    const float levelBefore = s.master->getParameter(kLayerALevel);
    // Taken by its handle, three quarters along the track, and moved left.
    const kit::Rect track = level->slider->getViewSize();
    const kit::Point l = level->slider->getParentView()->localToFrame(
        kit::Point(track.left + 6 + (track.width() - 12) * levelBefore, (track.top + track.bottom) / 2));
    ASSERT_TRUE(xvfbtest::xdoDrag(screen.editor, {{l.x, l.y}, {l.x - 10, l.y}, {l.x - 20, l.y}}));
    ASSERT_TRUE(brastel::test::eventually(
        [&] {
            CustomControl c;
            return controls->getCustomControl(0, c) && c.getRoutingCount() == 1 && c.routingTarget(0) == 8 &&
                   std::string(c.label.text()) != "New Control";
        },
        [&] { s.idle(1); }, 60));
    EXPECT_LT(s.master->getParameter(kLayerALevel), levelBefore - 0.05f);
    EXPECT_EQ(controls->armedControl(), nullptr);
    CustomControl routed;
    ASSERT_TRUE(controls->getCustomControl(0, routed));
    EXPECT_EQ(std::string(routed.label.text()), pane->parameterDisplayName(8));

    // Locked by the panel's switch, the knob is played: turned by its rim from its
    // start (lower left) to its middle (top) and on to its end (lower right).
    ASSERT_TRUE(screen.clickUntil(tab(kCustomTab), [&] {
        return editor->getCurrentPage() == PartEditor::kCustomPage &&
               editor->browserSwitch()->getCurrentPage() == PartEditor::kBlankSwitchPage;
    }));
    ASSERT_TRUE(screen.clickUntil(producteditor::centreInWindow(panel->lockSwitch()),
                                  [&] { return pane->isLocked() == 1; }));
    auto* knob = dynamic_cast<LabelledKnob*>(pane->controlView(0));
    ASSERT_NE(knob, nullptr);
    ASSERT_TRUE(GOPane::isShownInFrame(knob->knob));
    const kit::Point k = producteditor::centreInWindow(knob->knob);
    ASSERT_TRUE(inside.contains(k));
    const double radius = knob->knob->getViewSize().width() / 2 - 4;
    auto rim = [&](double degrees) {
        const double a = degrees * M_PI / 180;
        return std::make_pair(k.x + radius * std::cos(a), k.y - radius * std::sin(a));
    };
    // The turn is taken once the release ended the gesture with the knob where it was
    // let go and the part's level following it.
    auto turn = [&](std::initializer_list<double> degrees, float to) {
        std::vector<std::pair<double, double>> path;
        for (double d : degrees)
            path.push_back(rim(d));
        EXPECT_TRUE(xvfbtest::xdoDrag(screen.editor, path));
        return brastel::test::eventually(
            [&] {
                return std::fabs(s.master->getParameter(kFirstControlParameter) - to) < 0.02f &&
                       !s.editor->isInEditGesture();
            },
            [&] { s.idle(1); }, 60);
    };
    struct Turn {
        std::initializer_list<double> path;
        float to;
    };
    const Turn turns[] = {
        {{240, 225}, 0.0f},
        {{225, 200, 170, 140, 110, 90}, 0.5f},
        {{90, 60, 30, 0, -30, -45, -60}, 1.0f},
    };
    std::vector<std::vector<float>> renders;
    std::vector<float> levels;
    for (const Turn& t : turns) {
        SCOPED_TRACE(t.to);
        ASSERT_TRUE(turn(t.path, t.to));
        levels.push_back(s.master->getParameter(kLayerALevel));
        renders.push_back(productsound::playKey(s, 0, 60, 0.5f, 1, 1.0f));
    }
    // The routing's straight curve: the level is the knob's value.
    EXPECT_NEAR(levels[0], 0.0f, 0.02f);
    EXPECT_NEAR(levels[1], 0.5f, 0.02f);
    EXPECT_NEAR(levels[2], 1.0f, 0.02f);
    const std::vector<double> rms = productsound::numpyLevels(renders, "designerknob");
    ASSERT_EQ(rms.size(), 3u);
    // Each turn up is heard louder; at its start the layer all but falls silent.
    ASSERT_GT(rms[1], 1e-3) << "part 0 sounds";
    EXPECT_GT(20 * std::log10(rms[1] / std::max(rms[0], 1e-12)), 40.0) << rms[0] << " then " << rms[1];
    EXPECT_GT(20 * std::log10(rms[2] / rms[1]), 6.0) << rms[1] << " then " << rms[2];

    // The switch is a stored setting: off again for what runs next in this folder.
    s.master->setParameter(MasterEngineBase::kBlockBase + MasterEngineBaseParamBlock::kDesigner, 0, 1, 0.0f);
}
