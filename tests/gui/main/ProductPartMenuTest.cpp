// The window's part menu in the product's own editor: the plug-in started by the test
// host through its entry point, the part editor's makers registered as the module
// registers them, the editor opened headless and driven by injected clicks. The menu
// belongs to the patch browser of the part shown and is on screen, at its place in the
// window, only while that browser is full size (the part's Browser page); a choice
// there shows the chosen part's Browser page, which takes the menu along. Rendered
// frames are read back by python3.
#include "MixerPane.h"
#include "ModalResponder.h"
#include "PartEditor.h"
#include "PartEditorInstalled.h"
#include "PartEditorPaneFaces.h"
#include "PatchBrowserPane.h"
#include "PopupMenu.h"
#include "ProductEditorSupport.h"
#include "StyledLabels.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace productpartmenu {

constexpr int kX = ProductMasterPane::kStripOffsetX;
// Where a click opens the menu: inside its rectangle at 659, 9.
constexpr double kMenuClickX = 659 + 20;
constexpr double kMenuClickY = 9 + 5;

class ProductPartMenu : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(s.open());
        window = dynamic_cast<ProductMasterPane*>(s.window());
        ASSERT_NE(window, nullptr);
        ASSERT_NE(window->partMenu(), nullptr);
    }
    PartEditor* part(int p) const { return dynamic_cast<PartEditor*>(window->getPartPane(p)); }
    PatchBrowserPane* browser(int p) const
    {
        PartEditor* editor = part(p);
        return editor ? dynamic_cast<PatchBrowserPane*>(editor->patchBrowser()) : nullptr;
    }
    // The part's strip button in the window's page strip.
    void clickPartStrip(int p)
    {
        s.driver->click(kX + 245 + 33 * p + 5, 55);
        s.idle(1);
    }
    // A tab of the shown part's own page strip.
    void clickPartTab(int page)
    {
        s.driver->click(kX + 231 + 60 * page + 30, 117 + 10);
        s.idle(1);
    }
    // The way to a part's Browser page on its Main page: a click on the patch picture.
    void clickPatchPicture(int p)
    {
        clickPartTab(PartEditor::kMainPage);
        PartEditor* editor = part(p);
        ASSERT_NE(editor, nullptr);
        auto* main = dynamic_cast<PartMainPageFace*>(editor->mainPage());
        ASSERT_NE(main, nullptr);
        ASSERT_NE(main->patchPicture(), nullptr);
        const kit::Point at = producteditor::centreInWindow(main->patchPicture());
        s.driver->click(at.x, at.y);
        s.idle(1);
        ASSERT_EQ(editor->currentPartPage(), PartEditor::kBrowserPartPage);
    }
    // A click where the menu sits with entry `entry` queued; true when the menu opened
    // and took the answer.
    bool chooseInMenu(int entry)
    {
        kit::ScriptedResponder responder;
        producteditor::ResponderScope scope(&responder);
        responder.queueMenuEntry(entry);
        s.driver->click(kMenuClickX, kMenuClickY);
        s.idle(2);
        return responder.pendingAnswers() == 0;
    }
    // The menu is held by part p's browser only, and shown as that browser's layout says.
    void expectHeldBy(int p)
    {
        PopupMenu* menu = window->partMenu();
        for (int q = 0; q < MasterPane::kMaxParts; ++q) {
            SCOPED_TRACE(q);
            PatchBrowserPane* b = browser(q);
            if (!b)
                continue;
            EXPECT_EQ(b->extraView(), q == p ? menu : nullptr);
            EXPECT_EQ(b->isChild(menu), q == p);
        }
        EXPECT_FALSE(window->isChild(menu));
    }

    PartEditorInstalled installed;
    producteditor::Session s;
    ProductMasterPane* window = nullptr;
};

TEST_F(ProductPartMenu, OnlyTheBrowserPageShowsTheMenuAndAChoiceThereShowsThatPartsBrowser)
{
    clickPartStrip(0);
    PartEditor* zero = part(0);
    ASSERT_NE(zero, nullptr);
    PopupMenu* menu = window->partMenu();
    expectHeldBy(0);

    // Part 0's other pages leave the menu hidden: a click at its place opens nothing.
    clickPartTab(PartEditor::kMainPage);
    EXPECT_FALSE(menu->isVisible());
    EXPECT_FALSE(chooseInMenu(3));
    EXPECT_EQ(window->shownMainPage(), 0);

    // The Browser page (the patch picture's way there) shows it, marked on part 1.
    clickPatchPicture(0);
    EXPECT_TRUE(menu->isVisible());
    EXPECT_EQ(menu->getSelectedIndex(), 0);
    EXPECT_EQ(menu->getViewSize(), kit::Rect(659, 9, 659 + 72, menu->getViewSize().bottom));

    // A choice of part 4: part 4's pane is built, shows its Browser page and holds the
    // menu, still at the same place and on screen; part 0 gave it up.
    ASSERT_TRUE(chooseInMenu(3));
    EXPECT_EQ(window->shownMainPage(), 3);
    ASSERT_NE(part(3), nullptr);
    EXPECT_EQ(part(3)->currentPartPage(), PartEditor::kBrowserPartPage);
    expectHeldBy(3);
    EXPECT_TRUE(menu->isVisible());
    EXPECT_EQ(menu->getSelectedIndex(), 3);
    EXPECT_EQ(menu->getViewSize().left, 659);
    EXPECT_EQ(menu->getViewSize().top, 9);

    // Part 0 changing its page out of sight does not touch the menu any more.
    zero->showPartPage(PartEditor::kMainPage);
    zero->showPartPage(PartEditor::kBrowserPartPage);
    s.idle(1);
    expectHeldBy(3);
    EXPECT_TRUE(menu->isVisible());

    // From part 4 to part 8, and back to part 1.
    ASSERT_TRUE(chooseInMenu(7));
    EXPECT_EQ(window->shownMainPage(), 7);
    EXPECT_EQ(part(7)->currentPartPage(), PartEditor::kBrowserPartPage);
    expectHeldBy(7);
    ASSERT_TRUE(chooseInMenu(0));
    EXPECT_EQ(window->shownMainPage(), 0);
    EXPECT_EQ(zero->currentPartPage(), PartEditor::kBrowserPartPage);
    expectHeldBy(0);
    EXPECT_TRUE(menu->isVisible());
}

TEST_F(ProductPartMenu, EveryPartPageButTheBrowserHidesTheMenu)
{
    clickPartStrip(2);
    PartEditor* editor = part(2);
    ASSERT_NE(editor, nullptr);
    expectHeldBy(2);
    PopupMenu* menu = window->partMenu();
    for (int page = 0; page < PartEditor::kPageCount; ++page) {
        SCOPED_TRACE(page);
        editor->showPartPage(page);
        s.idle(1);
        ASSERT_EQ(editor->currentPartPage(), page);
        const bool browserPage = page == PartEditor::kBrowserPartPage;
        EXPECT_EQ(menu->isVisible(), browserPage);
        if (!browserPage)
            continue;
        ASSERT_TRUE(chooseInMenu(5));
        EXPECT_EQ(window->shownMainPage(), 5);
        expectHeldBy(5);
        clickPartStrip(2);
        expectHeldBy(2);
        EXPECT_EQ(window->shownMainPage(), 2);
    }
}

TEST_F(ProductPartMenu, TheMixerNameOfAPartBringsTheMenuToThatPartsBrowser)
{
    clickPatchPicture(0);
    PopupMenu* menu = window->partMenu();
    ASSERT_TRUE(menu->isVisible());

    // The multi page: the part panes are out of sight, and the menu with them.
    s.driver->click(kX + 245 + 33 * 8 + 5, 55);
    s.idle(1);
    ASSERT_EQ(window->shownMainPage(), int(ProductMasterPane::kMultiPage));
    EXPECT_FALSE(chooseInMenu(2));
    EXPECT_EQ(window->shownMainPage(), int(ProductMasterPane::kMultiPage));

    // Part 6's name on the mixer shows part 6's browser, and the menu there.
    window->showMultiSubPage(ProductMasterPane::kMixerSubPage);
    s.idle(1);
    MixerPane* mixer = window->mixerPane();
    ASSERT_NE(mixer, nullptr);
    ASSERT_NE(mixer->clickLabel(5), nullptr);
    const kit::Point at = producteditor::centreInWindow(mixer->clickLabel(5));
    s.driver->click(at.x, at.y);
    s.idle(2);
    ASSERT_EQ(window->shownMainPage(), 5);
    ASSERT_NE(part(5), nullptr);
    EXPECT_EQ(part(5)->currentPartPage(), PartEditor::kBrowserPartPage);
    expectHeldBy(5);
    EXPECT_TRUE(menu->isVisible());
    EXPECT_EQ(menu->getSelectedIndex(), 5);
    ASSERT_TRUE(chooseInMenu(1));
    EXPECT_EQ(window->shownMainPage(), 1);
    expectHeldBy(1);
}

// The frame as a musician sees it: the menu's rectangle on the Browser page shows the
// menu's text ("Part 3" in the menu's colour); the Main page (drawn without the multi
// name the menu lies over), and the Browser page drawn without the menu, show none of it
// there. python3 reads the three pictures.
TEST_F(ProductPartMenu, TheRenderedFrameShowsTheMenuOnTheBrowserPageOnly)
{
    const std::string dir = brastel::test::makeTempDir("partmenu");
    clickPartStrip(2);
    clickPartTab(PartEditor::kMainPage);
    // The Main page keeps the window's top strip, whose multi name lies under the menu in
    // the same colour: drawn without the name, what is there is the menu's alone.
    window->multiNameLabel()->setVisible(false);
    ASSERT_TRUE(s.driver->renderToPng(dir + "/main.png"));
    window->multiNameLabel()->setVisible(true);
    clickPatchPicture(2);
    ASSERT_TRUE(s.driver->renderToPng(dir + "/browser.png"));
    // The same page with the menu taken off: what the browser itself draws there.
    PopupMenu* menu = window->partMenu();
    menu->setVisible(false);
    ASSERT_TRUE(s.driver->renderToPng(dir + "/bare.png"));
    menu->setVisible(true);
    const kit::Rect r = menu->getViewSize();
    std::string out;
    ASSERT_EQ(brastel::test::runCommand(brastel::test::systemPython() + " '" +
                                            brastel::test::sourcePath("tests/gui/main/scripts/part_menu_pixels.py") +
                                            "' '" + dir + "/browser.png' '" + dir + "/main.png' '" + dir + "/bare.png' " +
                                            std::to_string(int(r.left)) + " " + std::to_string(int(r.top)) + " " +
                                            std::to_string(int(r.right)) + " " + std::to_string(int(r.bottom)),
                                        &out),
              0)
        << out;
    EXPECT_EQ(out, "shown hidden hidden\n") << out;
}

} // namespace productpartmenu
