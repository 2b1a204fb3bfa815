// Which page the part editor shows: the start-up page from "User Settings.xml" (written
// by another program), the custom controls page and the way back, the tabs, the page
// kinds the window keeps, and a layer's page when its on switch is clicked on.
#include "BitmapButtons.h"
#include "LabelledComposites.h"
#include "PartEditorTestSupport.h"
#include "PopupMenu.h"
#include "StripSwitches.h"

#include <gtest/gtest.h>

using petest::EditorScope;
using petest::kX;
using petest::kY;

namespace {

struct StartupCase {
    const char* value;  // null: no such setting
    std::int32_t page;
};

TEST(PartEditorPages, TheStartupSettingChoosesThePageTheWayItIsSpelt)
{
    const StartupCase cases[] = {{nullptr, 10}, {"Edit", 2}, {"MainControls", 1}, {"edit", 10},
                                 {"maincontrols", 10}, {"", 10}, {"Edit ", 10}};
    for (const StartupCase& c : cases) {
        SCOPED_TRACE(c.value ? c.value : "(none)");
        petest::ScopedSettings settings;
        if (c.value)
            settings.writeGeneral({{"BrastelStartupPage", c.value}, {"Other", "x"}});
        else
            settings.writeGeneral({{"Other", "x"}});
        EditorScope s;
        s.editor->showPage(PartEditor::kEffectsPage, false);
        s.editor->showStartupPage();
        EXPECT_EQ(s.editor->getCurrentPage(), c.page);
        if (c.page == PartEditor::kCustomPage)
            EXPECT_EQ(s.editor->tabStrip()->getIndex(), 0);
    }
}

TEST(PartEditorPages, TheWindowsStartupCallsShowTheStartupPage)
{
    petest::ScopedSettings settings;
    settings.writeGeneral({{"BrastelStartupPage", "MainControls"}});
    EditorScope s;
    s.editor->showPartPage(PartEditorInterface::kStartPage);
    s.editor->applyStartupPreferences();
    EXPECT_EQ(s.editor->currentPartPage(), 1);
    // A state code up to 2 passes through page 2 back to the start-up page.
    s.editor->showPage(PartEditor::kEffectsPage, false);
    s.editor->notifySubPanes(1);
    EXPECT_EQ(s.editor->getCurrentPage(), 1);
    EXPECT_EQ(s.editor->currentLayer(), 0);
}

TEST(PartEditorPages, TheCustomControlsPageRemembersWhereItWasEnteredFrom)
{
    petest::ScopedSettings settings;
    struct Case {
        std::int32_t from;
        std::int32_t remembered;
    };
    for (const Case& c : {Case{9, 2}, Case{4, 4}, Case{1, 1}, Case{3, 3}}) {
        SCOPED_TRACE(c.from);
        EditorScope s;
        s.editor->showPage(c.from, false);
        s.editor->showCustomControlsPage();
        EXPECT_EQ(s.editor->getCurrentPage(), 10);
        EXPECT_EQ(s.editor->returnPage(), c.remembered);
        // Entering again from the custom page itself changes nothing.
        s.editor->showCustomControlsPage();
        EXPECT_EQ(s.editor->returnPage(), c.remembered);
    }
    // The layer's sub-page goes along.
    EditorScope s;
    s.editor->showPage(PartEditor::kLayerBPage, false);
    s.editor->showLayerTab(1, 5);
    s.editor->showCustomControlsPage();
    EXPECT_EQ(s.editor->returnPage(), 3);
    EXPECT_EQ(s.editor->returnLayerSubPage(), 5);
}

struct LayerOnCase {
    const char* setting;  // null: missing (the default "yes")
    bool switches;
};

// A click on layer B's toggle of the name bar, as the user makes it.
TEST(PartEditorPages, TurningALayerOnShowsItsPageWhenTheSettingSaysYes)
{
    const LayerOnCase cases[] = {{"YES", true}, {"yes", true}, {"Yes", true}, {nullptr, true},
                                 {"no", false}, {"", false},   {"yes please", false}};
    for (const LayerOnCase& c : cases) {
        SCOPED_TRACE(c.setting ? c.setting : "(none)");
        petest::ScopedSettings settings;
        if (c.setting)
            settings.writeGeneral({{"CorvStyleSwitchLayerOnAct_v2", c.setting}});
        EditorScope s(1);
        s.editor->showPage(PartEditor::kMainPage, false);
        s.window.calls.clear();
        const double cx = kX + 265 + 70 * 3 + 4;
        s.driver->click(cx, kY + 147);
        // The change climbs to the window (which brings it to the engine) ...
        ASSERT_FALSE(s.window.calls.empty());
        EXPECT_EQ(s.window.calls.back().tag, 4355);
        EXPECT_EQ(s.window.calls.back().value, 1.0f);
        // ... and the page follows the setting.
        EXPECT_EQ(s.editor->getCurrentPage(), c.switches ? 3 : 1);
        // Turning it off never changes the page.
        s.editor->showPage(PartEditor::kMainPage, false);
        s.driver->click(cx, kY + 147);
        EXPECT_EQ(s.window.calls.back().value, 0.0f);
        EXPECT_EQ(s.editor->getCurrentPage(), 1);
    }
}

TEST(PartEditorPages, TheMixStripsLayerButtonSwitchesTooTheVelocityPagesToggleDoesNot)
{
    petest::ScopedSettings settings;
    EditorScope s;
    s.editor->showPage(PartEditor::kVelocityPage, false);
    ToggleButton* velocityB = s.editor->velocityLayerToggle(1);
    velocityB->setValue(1.0f);
    s.editor->valueChanged(nullptr, velocityB);
    EXPECT_EQ(s.editor->getCurrentPage(), PartEditor::kVelocityPage);
    s.editor->showPage(PartEditor::kLayerAPage, false);
    ToggleButton* buttonB = s.editor->layerButton(1)->button;
    buttonB->setValue(1.0f);
    s.editor->valueChanged(nullptr, buttonB);
    EXPECT_EQ(s.editor->getCurrentPage(), PartEditor::kLayerBPage);
}

TEST(PartEditorPages, TheTabsShowTheirPageAndPositionZeroTheCustomControls)
{
    petest::ScopedSettings settings;
    EditorScope s;
    StripSwitch* tabs = s.editor->tabStrip();
    ASSERT_TRUE(tabs->isVisible());
    const kit::Rect strip = tabs->getViewSize();
    EXPECT_EQ(strip.left, kX + 231);
    EXPECT_EQ(strip.top, kY + 117);
    auto clickTab = [&](int position) {
        s.driver->click(strip.left + 60 * position + 30, strip.top + 10);
    };
    for (int p = 1; p < 6; ++p) {
        clickTab(p);
        EXPECT_EQ(s.editor->getCurrentPage(), p) << p;
    }
    clickTab(0);
    EXPECT_EQ(s.editor->getCurrentPage(), PartEditor::kCustomPage);
    EXPECT_EQ(s.editor->returnPage(), 0);

    // The tab of the page shown takes both layer panes back to their Edit page.
    clickTab(2);
    s.editor->showLayerTab(0, 3);
    s.editor->showLayerTab(1, 6);
    clickTab(2);
    EXPECT_EQ(s.editor->layerTab(0), 0);
    EXPECT_EQ(s.editor->layerTab(1), 0);
    // Nothing of the tabs climbs to the window.
    for (const auto& call : s.window.calls)
        EXPECT_NE(call.control, static_cast<kit::Control*>(tabs));
}

TEST(PartEditorPages, APageShownSetsTheTabsTheSidePaneAndTheCurrentLayer)
{
    EditorScope s;
    PartEditor& e = *s.editor;
    e.showPage(3, false);
    EXPECT_EQ(e.currentLayer(), 1);
    EXPECT_EQ(e.layerPageSwitch()->getCurrentPage(), 1);
    EXPECT_TRUE(e.tabsVisible());
    EXPECT_EQ(e.sidePane()->getCurrentPage(), 1);
    // The layer's sub-pages: 3 hides the side pane, 4 (its browser) the tabs too and
    // the browser page's switch goes blank; another sub-page brings the patch browser back.
    e.showLayerTab(1, 3);
    EXPECT_TRUE(e.tabsVisible());
    EXPECT_EQ(e.sidePane()->getCurrentPage(), 0);
    e.showLayerTab(1, 4);
    EXPECT_FALSE(e.tabsVisible());
    EXPECT_EQ(e.browserSwitch()->getCurrentPage(), 0);
    EXPECT_TRUE(e.isBrowserShown());
    e.showLayerTab(1, 6);
    EXPECT_TRUE(e.tabsVisible());
    EXPECT_EQ(e.browserSwitch()->getCurrentPage(), 1);
    EXPECT_FALSE(e.isBrowserShown());
    // The browser page hides the tabs.
    e.showPage(9, false);
    EXPECT_FALSE(e.tabsVisible());
    EXPECT_TRUE(e.isBrowserShown());
    EXPECT_TRUE(e.pageKindRecord().browserShown);
    // Layer A's effects make layer A current.
    e.showPage(4, false);
    e.effectsSwitch()->showPage(1, false);
    EXPECT_EQ(e.currentLayer(), 0);
    EXPECT_TRUE(e.tabsVisible());
    EXPECT_FALSE(e.pageKindRecord().browserShown);
    // The layer menu follows the current layer; the name bar is in front.
    EXPECT_EQ(e.layerMenu()->getSelectedIndex(), 0);
    EXPECT_EQ(e.getView(e.getNbViews() - 1) == e.nameBar() || e.getView(e.getNbViews() - 1) == e.tabStrip(), true);
}

TEST(PartEditorPages, ThePageKindsTheWindowKeepsComeBackAsTheirPages)
{
    EditorScope s;
    PartEditor& e = *s.editor;
    struct Case {
        std::int32_t page;
        std::int32_t kind;
    };
    for (const Case& c : {Case{0, 6}, Case{1, 1}, Case{2, 0}, Case{3, 0}, Case{4, 3}, Case{5, 4}, Case{6, 0},
                          Case{9, 0}, Case{10, 5}}) {
        e.showPage(c.page, false);
        e.recordPageKind();
        EXPECT_EQ(e.pageKindRecord().kind, c.kind) << c.page;
        EXPECT_EQ(e.pageKindRecord().position, -1);
    }
    struct Back {
        std::int32_t kind;
        std::int32_t page;
        std::int32_t layerA;
        std::int32_t layerB;
    };
    e.showPage(3, false);  // layer B current
    for (const Back& b : {Back{1, 1, -1, -1}, Back{3, 4, -1, -1}, Back{4, 5, -1, -1}, Back{5, 10, -1, -1},
                          Back{6, 0, -1, -1}, Back{7, 2, 6, -1}, Back{8, 3, -1, 6}, Back{2, 3, -1, -1},
                          Back{0, 3, -1, -1}}) {
        SCOPED_TRACE(b.kind);
        e.showLayerTab(0, 0);
        e.showLayerTab(1, 0);
        e.showPage(6, false);
        e.pageKindRecord().kind = b.kind;
        e.showPageOfKind();
        EXPECT_EQ(e.getCurrentPage(), b.page);
        if (b.layerA >= 0)
            EXPECT_EQ(e.layerTab(0), b.layerA);
        if (b.layerB >= 0)
            EXPECT_EQ(e.layerTab(1), b.layerB);
    }
}

} // namespace
