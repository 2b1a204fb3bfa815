// The patch browser's compact column beside a part's page and its way to the full
// browser, in the product's own editor: the plug-in started by the test host through
// its entry point, the editor opened headless and every event injected at the
// control's place in the window. The rendered window is read by python3.
#include "MasterPane.h"
#include "PartEditor.h"
#include "PartEditorInstalled.h"
#include "PatchBrowserPane.h"
#include "ProductEditorSupport.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace productpatchbrowserlayout {

constexpr int kX = ProductMasterPane::kStripOffsetX;

void click(producteditor::Session& s, kit::View* view)
{
    ASSERT_TRUE(GOPane::isShownInFrame(view));
    const kit::Point at = producteditor::centreInWindow(view);
    s.driver->click(at.x, at.y);
    s.idle(1);
}

// Which picture of the button's film the window shows at the corner: 0 released,
// 1 pressed, -1 neither (python3 reads the PNG files).
int shownPicture(producteditor::Session& s, const kit::Point& corner, const std::string& png)
{
    if (!s.driver->renderToPng(png))
        return -2;
    const std::string check =
        brastel::test::systemPython() + " '" + brastel::test::sourcePath("tests/gui/editor/scripts/check_layer_lamps.py") +
        "' '" + png + "' '" + kittest::builtResources() + "/bmp49930.png' 2 " + std::to_string(int(corner.x)) + "," +
        std::to_string(int(corner.y));
    std::string out;
    if (brastel::test::runCommand(check, &out) != 0)
        return -3;
    return std::atoi(out.c_str());
}

TEST(ProductPatchBrowserLayout, TheCompactColumnsExpandButtonOpensTheFullBrowserAndItsBackButtonReturns)
{
    PartEditorInstalled installed;
    producteditor::Session s;
    ASSERT_TRUE(s.open());
    kit::Control* width = s.window()->widthToggle();
    ASSERT_NE(width, nullptr);
    // Part 1, then its "Main" tab.
    s.driver->click(kX + 245 + 33 * 1 + 5, 55);
    s.idle(1);
    auto* editor = dynamic_cast<PartEditor*>(s.window()->getPartPane(1));
    ASSERT_NE(editor, nullptr);
    s.driver->click(kX + 231 + 60 * PartEditor::kMainPage + 30, 117 + 10);
    s.idle(1);
    ASSERT_EQ(editor->getCurrentPage(), PartEditor::kMainPage);
    ASSERT_EQ(editor->browserSwitch()->getCurrentPage(), PartEditor::kPatchBrowserPage);
    auto* browser = dynamic_cast<PatchBrowserPane*>(editor->patchBrowser());
    ASSERT_NE(browser, nullptr);
    ASSERT_TRUE(browser->compactMode());
    kit::Control* expand = browser->layoutControl();
    ASSERT_NE(expand, nullptr);
    ASSERT_NE(browser->backControl(), nullptr);
    EXPECT_FALSE(GOPane::isShownInFrame(browser->backControl()));

    const std::string folder = brastel::test::makeTempDir("browserlayout");
    const kit::Rect r = expand->getViewSize();
    const kit::Point corner = expand->getParentView()->localToFrame(kit::Point(r.left, r.top));
    EXPECT_EQ(shownPicture(s, corner, folder + "/compact.png"), 0);

    click(s, expand);
    EXPECT_EQ(editor->pageKindRecord().kind, PartEditor::pageKindOf(PartEditor::kMainPage));
    EXPECT_EQ(editor->pageKindRecord().position, -1);
    EXPECT_FALSE(browser->compactMode());
    EXPECT_EQ(editor->getCurrentPage(), PartEditor::kBrowserPartPage);
    EXPECT_EQ(s.frame()->getViewSize().width(), PartEditorInterface::kFullWidth);
    EXPECT_FALSE(GOPane::isShownInFrame(expand));
    // The full browser draws something else where the button was.
    EXPECT_EQ(shownPicture(s, corner, folder + "/full.png"), -1);

    // The full browser's back button: the page the part showed before.
    click(s, browser->backControl());
    EXPECT_EQ(editor->getCurrentPage(), PartEditor::kMainPage);
    EXPECT_TRUE(browser->compactMode());
    EXPECT_TRUE(GOPane::isShownInFrame(expand));

    // The window made narrow by its width toggle. The part's pane lies over the toggle
    // in this window, so the toggle's change is handed to the window directly. The
    // narrow window shows the right-hand part of the full one: the compact column,
    // at the window's left, lies beyond its left edge.
    width->setValue(1.0f);
    s.window()->valueChanged(nullptr, width);
    s.idle(1);
    ASSERT_EQ(width->getValue(), 1.0f);
    ASSERT_EQ(s.frame()->getViewSize().width(), PartEditorInterface::kNarrowWidth);
    const kit::Point narrowCorner = expand->getParentView()->localToFrame(kit::Point(r.left, r.top));
    EXPECT_EQ(narrowCorner.x, corner.x - (PartEditorInterface::kFullWidth - PartEditorInterface::kNarrowWidth));
    EXPECT_LE(narrowCorner.x + r.width(), 0.0);

    // The expand button's change, handed to the part while the window is narrow: the
    // full browser takes the window's full width and the content its place again.
    expand->setValue(1.0f);
    editor->valueChanged(nullptr, expand);
    s.idle(1);
    EXPECT_EQ(editor->getCurrentPage(), PartEditor::kBrowserPartPage);
    EXPECT_EQ(width->getValue(), 0.0f);
    EXPECT_EQ(s.frame()->getViewSize().width(), PartEditorInterface::kFullWidth);
    const kit::Point fullCorner = expand->getParentView()->localToFrame(kit::Point(r.left, r.top));
    EXPECT_EQ(fullCorner.x, corner.x);
    brastel::test::runCommand("rm -rf '" + folder + "'");
}

} // namespace productpatchbrowserlayout
