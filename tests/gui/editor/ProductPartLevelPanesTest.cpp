// The part-level panes in the product's own editor: the plug-in started by the test host
// through its entry point, the part editor's makers registered as the module registers
// them, the editor opened headless. The name bar row is the part's PartNameBarPane: its
// rename field never shows nor takes a click, and the row's controls live on its page 1;
// the layers' Edit pages share the LayerBackgroundPane, which outlives a layer edit pane
// that goes.
#include "BitmapButtons.h"
#include "EditorBitmaps.h"
#include "KitTestSupport.h"
#include "LayerEditPane.h"
#include "PartEditor.h"
#include "PartEditorInstalled.h"
#include "PartLevelPanes.h"
#include "PartPaneFactory.h"
#include "PolyLineViews.h"
#include "ProductEditorSupport.h"
#include "ProductLayerSupport.h"
#include "ProductPaneSupport.h"
#include "SteppersAndContextMenus.h"
#include "TextEditField.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace productpartlevel {

using productlayer::kX;
using productlayer::showLayerA;

// The product's editor open on part 0's layer A page.
class ProductPartLevelPanes : public ::testing::Test {
protected:
    PartEditor* openPartZero()
    {
        if (!s.open())
            return nullptr;
        return showLayerA(s, 0);
    }
    PartEditorInstalled installed;
    producteditor::Session s;
};

TEST_F(ProductPartLevelPanes, TheNameBarIsTheProductsOwnWithItsTaggedSteppersAndHiddenRenameField)
{
    PartEditor* editor = openPartZero();
    ASSERT_NE(editor, nullptr);
    auto* bar = dynamic_cast<PartNameBarPane*>(editor->nameBar());
    ASSERT_NE(bar, nullptr) << editor->nameBar()->getTypeName();
    ASSERT_NE(bar->nameBar(), nullptr);
    EXPECT_STREQ(bar->nameBar()->title.text(), "Patch");
    ASSERT_NE(bar->nameBar()->steppers, nullptr);
    EXPECT_EQ(bar->nameBar()->steppers->upperButton()->getTag(), PartNameBarPane::kStepUpTag);
    EXPECT_EQ(bar->nameBar()->steppers->lowerButton()->getTag(), PartNameBarPane::kStepDownTag);
    EXPECT_TRUE(bar->isOpen());
    const std::string tree = s.driver->dumpTree();
    EXPECT_NE(tree.find("PartNameBarPane"), std::string::npos);
    EXPECT_EQ(tree.find("PlaceholderPartPane PartNameBar"), std::string::npos);

    // The rename field: off the window, deaf to the mouse, holding its placeholder.
    TextEditField* field = bar->nameField();
    ASSERT_NE(field, nullptr);
    EXPECT_FALSE(field->getMouseEnabled());
    const kit::Rect r = field->getViewSize();
    EXPECT_LT(r.right, 0);
    EXPECT_LT(r.bottom, 0);
    EXPECT_EQ(field->getText(), PartNameBarPane::kNamePlaceholder);
    // Clicks over the whole name bar row never start an edit in it.
    for (int dx = 0; dx <= 320; dx += 40) {
        s.driver->click(kX + 280 + dx, 77 + 10);
        s.idle(1);
        EXPECT_FALSE(field->isEditing()) << dx;
    }
    EXPECT_EQ(field->getText(), PartNameBarPane::kNamePlaceholder);
}

TEST_F(ProductPartLevelPanes, AControlAddedToTheNameBarLandsOnPageOneAndShowsOnlyWithIt)
{
    PartEditor* editor = openPartZero();
    ASSERT_NE(editor, nullptr);
    auto* bar = dynamic_cast<PartNameBarPane*>(editor->nameBar());
    ASSERT_NE(bar, nullptr);
    // The editor's own row controls sit on the content page.
    kit::Control* arp = editor->nameBarControl(5);
    ASSERT_NE(arp, nullptr);
    EXPECT_EQ(arp->getParentView(), bar->contentPage());

    auto* added = new ToggleButton(kX + 700, 145, editor, -1, getBitmap(6344));
    bar->addControl(added);
    EXPECT_EQ(added->getParentView(), bar->contentPage());
    EXPECT_FALSE(bar->emptyPage()->isChild(added));
    EXPECT_TRUE(bar->isChild(bar->contentPage()));
    bar->showPage(0, false);
    EXPECT_FALSE(bar->isOpen());
    EXPECT_FALSE(bar->isChild(bar->contentPage()));
    bar->showPage(1, false);
    EXPECT_TRUE(bar->isOpen());
    EXPECT_TRUE(bar->isChild(bar->contentPage()));
    bar->removeOwnedView(added, false);
    added->forget();
}

TEST_F(ProductPartLevelPanes, TheLayerBackgroundOutlivesALayerEditPaneThatGoes)
{
    PartEditor* editor = openPartZero();
    ASSERT_NE(editor, nullptr);
    auto* background = dynamic_cast<LayerBackgroundPane*>(editor->layerBackgroundPane());
    ASSERT_NE(background, nullptr) << editor->layerBackgroundPane()->getTypeName();
    EXPECT_TRUE(background->isContentShown());
    GOPane* pageA = editor->layerEditPane(0)->editPage();
    EXPECT_TRUE(pageA->isChild(background));

    // A second edit pane of layer B, built by the product's maker, takes the shared
    // background while it lives, and goes.
    PartPaneRequest request;
    request.kind = PartPaneKind::LayerEdit;
    request.index = 1;
    request.x = kX;
    request.owner = editor;
    request.firstParameter = editor->firstParameter();
    request.paneBase = editor->firstParameter() + 7 + 422;
    request.editor = editor;
    request.setup = &editor->setup();
    GOPane* extra = makePartPane(request);
    ASSERT_NE(dynamic_cast<LayerEditPane*>(extra), nullptr);
    extra->forget();

    // Layer B's page, then layer A's again: each draws the same background.
    s.driver->click(kX + 231 + 60 * PartEditor::kLayerBPage + 30, 117 + 10);
    s.idle(1);
    EXPECT_TRUE(editor->layerEditPane(1)->editPage()->isChild(background));
    s.driver->click(kX + 231 + 60 * PartEditor::kLayerAPage + 30, 117 + 10);
    s.idle(1);
    EXPECT_TRUE(pageA->isChild(background));
    EXPECT_TRUE(background->isChild(background->contentPage()));
}

TEST_F(ProductPartLevelPanes, TheMainTabPaneOwnsTheVorlAndMainPagesTheEditorShows)
{
    PartEditor* editor = openPartZero();
    ASSERT_NE(editor, nullptr);
    PartMainTabPane* tab = editor->mainTabPane();
    ASSERT_NE(tab, nullptr);
    EXPECT_STREQ(tab->vorlPane()->getTypeName(), "VorlPane");
    EXPECT_STREQ(tab->settingsPane()->getTypeName(), "PartSettingsPane");
    EXPECT_EQ(editor->pageAt(PartEditor::kVorlPage), tab->vorlPane());
    EXPECT_EQ(editor->pageAt(PartEditor::kMainPage), tab->settingsPane());
    EXPECT_STREQ(editor->pageTitle(PartEditor::kVorlPage), "Vorl");
    EXPECT_STREQ(editor->pageTitle(PartEditor::kMainPage), "Main");
    // The tab on the page strip shows the Main page.
    s.driver->click(kX + 231 + 60 * PartEditor::kMainPage + 30, 117 + 10);
    s.idle(1);
    EXPECT_EQ(editor->getCurrentPage(), PartEditor::kMainPage);
    EXPECT_TRUE(editor->isChild(tab->settingsPane()));
}

} // namespace productpartlevel
