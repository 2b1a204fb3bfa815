// The custom page's back button in the product's own editor: the plug-in started by the
// test host through its entry point with the custom pages as the module installs them,
// the editor opened headless and driven by injected clicks. The button is drawn left of
// the part's page tabs; its press leaves the page alone (the edit gesture it began ends
// with the release) and the part's next refresh shows the page the part showed before:
// the layer A page right after opening, the "Vorl" page after the first page tab,
// which reaches the custom page through it.
#include "BitmapButtons.h"
#include "CustomControlPane.h"
#include "PartEditor.h"
#include "ProductCustomPageSupport.h"
#include "ProductEditorSupport.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace productcustomback {

constexpr int kX = ProductMasterPane::kStripOffsetX;

// Which picture of the back button's film the rendered window shows at the button's
// place: 0 released, 1 pressed, -1 neither (python3 reads the PNG files).
int shownPicture(producteditor::Session& s, PushButton* button, const std::string& png)
{
    if (!s.driver->renderToPng(png))
        return -2;
    const kit::Rect r = button->getViewSize();
    const kit::Point corner = button->getParentView()->localToFrame(kit::Point(r.left, r.top));
    const std::string check = brastel::test::systemPython() + " '" +
                              brastel::test::sourcePath("tests/gui/editor/scripts/check_layer_lamps.py") + "' '" +
                              png + "' '" + kittest::builtResources() + "/bmp49700.png' 2 " +
                              std::to_string(int(corner.x)) + "," + std::to_string(int(corner.y));
    std::string out;
    if (brastel::test::runCommand(check, &out) != 0)
        return -3;
    return std::atoi(out.c_str());
}

TEST(ProductCustomBackButton, GoesBackWithTheNextRefreshToThePageThePartShowedBefore)
{
    PartEditorInstalled installed;
    productcustompage::CustomPagesInstalled custom;
    producteditor::Session s;
    ASSERT_TRUE(s.open());
    s.driver->click(kX + 245 + 5, 55);
    s.idle(1);
    auto* editor = dynamic_cast<PartEditor*>(s.window()->getPartPane(0));
    ASSERT_NE(editor, nullptr);
    auto* pane = dynamic_cast<CustomControlPane*>(editor->customPane());
    ASSERT_NE(pane, nullptr);
    PushButton* back = pane->backButton();
    ASSERT_NE(back, nullptr);
    const std::string folder = brastel::test::makeTempDir("customback");

    struct Case {
        int tabBefore;  // the page tab clicked before the custom page; -1: none
        int returnPage;
    };
    // Without a start-up page preference the part opens on the custom page by way of the
    // layer A page; the first tab reaches the custom page through page 0.
    for (const Case& c : {Case{-1, PartEditor::kLayerAPage}, Case{PartEditor::kLayerBPage, PartEditor::kVorlPage},
                          Case{PartEditor::kArpPage, PartEditor::kVorlPage}}) {
        SCOPED_TRACE(c.tabBefore);
        if (c.tabBefore >= 0) {
            s.driver->click(kX + 231 + 60 * c.tabBefore + 30, 117 + 10);
            s.idle(1);
            ASSERT_EQ(editor->getCurrentPage(), c.tabBefore);
            s.driver->click(kX + 231 + 30, 117 + 10);
            s.idle(1);
        }
        ASSERT_EQ(editor->getCurrentPage(), PartEditor::kCustomPage);
        EXPECT_EQ(shownPicture(s, back, folder + "/custom.png"), 0);

        const kit::Point at = producteditor::centreInWindow(back);
        s.driver->mouseDown(at.x, at.y);
        EXPECT_TRUE(s.editor->isInEditGesture());
        EXPECT_EQ(editor->getCurrentPage(), PartEditor::kCustomPage);
        EXPECT_EQ(shownPicture(s, back, folder + "/pressed.png"), 1);
        s.driver->mouseUp(at.x, at.y);
        EXPECT_FALSE(s.editor->isInEditGesture());
        EXPECT_EQ(editor->getCurrentPage(), PartEditor::kCustomPage);
        s.idle(1);
        EXPECT_EQ(editor->getCurrentPage(), c.returnPage);
        EXPECT_FALSE(editor->isChild(pane));
        // Asked once: the next refresh leaves the page as it is.
        s.idle(1);
        EXPECT_EQ(editor->getCurrentPage(), c.returnPage);
    }
    brastel::test::runCommand("rm -rf '" + folder + "'");
}

} // namespace productcustomback
