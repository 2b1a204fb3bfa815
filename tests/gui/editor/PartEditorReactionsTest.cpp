// The part editor's reactions over its placeholders, a stand-in part and the
// stand-in custom control pane and Main page: the glide mirror, the custom pane's
// page requests served by the refresh, the layer mode's bitmaps and the patch
// change's reset of the header's six-state switches.
#include "../main/PartEditorStandInPanes.h"
#include "BitmapButtons.h"
#include "EditorBitmaps.h"
#include "KitTestSupport.h"
#include "PartEditorTestSupport.h"
#include "StripSwitches.h"
#include "ValueConversions.h"

#include <gtest/gtest.h>

using petest::EditorScope;

namespace {

struct Scope {
    standinpanes::Registered standIns;
    EditorScope s;
    standinpanes::CustomPane* custom() const { return dynamic_cast<standinpanes::CustomPane*>(s.editor->customPane()); }
    standinpanes::MainPage* main() const { return dynamic_cast<standinpanes::MainPage*>(s.editor->mainPage()); }
};

TEST(PartEditorReactions, TheMirrorButtonFollowsTheMainPagesGlideToggleAndDrivesIt)
{
    Scope scope;
    EditorScope& s = scope.s;
    ASSERT_TRUE(s.editor->isBuilt());
    standinpanes::CustomPane* custom = scope.custom();
    standinpanes::MainPage* main = scope.main();
    ASSERT_TRUE(custom && main);
    kit::Control* mirror = custom->mirrorButton();

    // The engine's glide switch: the Main page's toggle shows it, the mirror follows.
    s.editor->setParameter(s.P(17), 1.0f);
    EXPECT_EQ(main->glideToggle(0)->getValue(), 1.0f);
    EXPECT_EQ(mirror->getValue(), 1.0f);
    // Its listener stayed attached.
    EXPECT_EQ(mirror->getListener(), custom);

    // A click on the mirror: the Main page's toggle takes its value and the window
    // hears the glide switch.
    s.window.calls.clear();
    mirror->setValue(0.0f);
    s.editor->valueChanged(nullptr, mirror);
    EXPECT_EQ(main->glideToggle(0)->getValue(), 0.0f);
    bool heard = false;
    for (const auto& call : s.window.calls)
        heard = heard || (call.tag == s.P(17) && call.value == 0.0f);
    EXPECT_TRUE(heard);
}

TEST(PartEditorReactions, TheRefreshServesTheCustomPanesPageRequestsOnce)
{
    Scope scope;
    EditorScope& s = scope.s;
    ASSERT_TRUE(s.editor->isBuilt());
    standinpanes::CustomPane* custom = scope.custom();
    ASSERT_NE(custom, nullptr);
    s.editor->showPartPage(PartEditor::kLayerBPage);
    custom->customPageRequest = true;
    s.editor->refresh(0, 0);
    EXPECT_EQ(s.editor->currentPartPage(), PartEditor::kCustomPage);
    EXPECT_FALSE(custom->customPageRequest);
    EXPECT_EQ(custom->periodicCalls, 1);
    custom->backRequest = true;
    s.editor->refresh(0, 0);
    EXPECT_EQ(s.editor->currentPartPage(), PartEditor::kLayerBPage);
    // Nothing asked: the page stays.
    s.editor->refresh(0, 0);
    EXPECT_EQ(s.editor->currentPartPage(), PartEditor::kLayerBPage);
}

TEST(PartEditorReactions, TheLayerModeGivesTheHeaderItsAlternativeBitmaps)
{
    Scope scope;
    EditorScope& s = scope.s;
    ASSERT_TRUE(s.editor->isBuilt());
    struct Case {
        int step;
        std::int32_t tabs, toggle, cycle;
    };
    for (const Case& c : {Case{2, 6331, 6329, 6419}, Case{0, PartEditor::kPageStripId, 6344, 6420},
                          Case{1, 6331, 6329, 6419}}) {
        SCOPED_TRACE(c.step);
        s.editor->setParameter(s.P(2477), indexToParameterValue(c.step));
        EXPECT_EQ(s.editor->tabStrip()->getBackground(), getBitmap(c.tabs));
        for (int l = 0; l < 2; ++l) {
            EXPECT_EQ(s.editor->nameBarLayerToggle(l)->getBackground(), getBitmap(c.toggle));
            EXPECT_EQ(s.editor->nameBarCycleSwitch(l)->getBackground(), getBitmap(c.cycle));
        }
    }
}

TEST(PartEditorReactions, ThePatchPictureBringsTheBrowserAndRecordsTheMainPage)
{
    Scope scope;
    EditorScope& s = scope.s;
    ASSERT_TRUE(s.editor->isBuilt());
    s.editor->showPartPage(PartEditor::kEffectsPage);
    s.editor->valueChanged(nullptr, scope.main()->patchPicture());
    EXPECT_EQ(s.editor->currentPartPage(), PartEditor::kBrowserPartPage);
    EXPECT_EQ(s.editor->pageKindRecord().kind, 1);
    EXPECT_EQ(s.editor->pageKindRecord().position, 0);
}

TEST(PartEditorReactions, APatchChangeSetsTheSixStateSwitchesBack)
{
    Scope scope;
    EditorScope& s = scope.s;
    ASSERT_TRUE(s.editor->isBuilt());
    for (int l = 0; l < 2; ++l)
        s.editor->nameBarCycleSwitch(l)->setValue(1.0f);
    s.editor->setParameter(s.P(3), 1.0f);
    EXPECT_EQ(s.editor->nameBarCycleSwitch(0)->getValue(), 1.0f);
    s.editor->setParameter(s.P(2), 1.0f);
    for (int l = 0; l < 2; ++l)
        EXPECT_EQ(s.editor->nameBarCycleSwitch(l)->getValue(), 0.0f);
}

} // namespace
