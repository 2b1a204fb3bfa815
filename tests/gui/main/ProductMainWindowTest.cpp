// The product's main window on the product's own plug-in: its thirteen pages in
// order with their titles, the page strip that picks them, the placeholders the
// part panes take the place of, and the window's own rules for its controls.
#include "MainPageSwitcher.h"
#include "ModalResponder.h"
#include "ScrollingPanes.h"
#include "PopupMenu.h"
#include "ProgressDisplays.h"
#include "TextLabel.h"
#include "ProductEditorSupport.h"
#include "SenderControls.h"
#include "StripSwitches.h"

#include "PartEditorInterface.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace mainwindow {

constexpr int kX = ProductMasterPane::kStripOffsetX;

ProductMasterPane* productWindow(producteditor::Session& s)
{
    return dynamic_cast<ProductMasterPane*>(s.window());
}

// The window point inside state k of the page strip.
double stateX(int k)
{
    int left = kX + 245;
    for (int i = 0; i < k; ++i)
        left += i < 8 ? 33 : 67;
    return left + 5;
}

TEST(ProductMainWindow, ThirteenPagesInOrderWithTheirTitlesAndPageZeroShownWhenBuilt)
{
    producteditor::Session s;
    ASSERT_TRUE(s.open());
    // A window built afresh on the same master shows page 0.
    ProductMasterPane fresh(kX, 0, nullptr, 0, s.master, BitmapCache::getBitmap(ProductMasterPane::kBackgroundId),
                            nullptr);
    ASSERT_NE(fresh.pageSwitcher(), nullptr);
    EXPECT_EQ(fresh.pageSwitcher()->getCurrentPage(), 0);
    EXPECT_EQ(fresh.shownMainPage(), 0);
    // The System page is the settings pane once the module (or an earlier test of
    // this program) registered it, else an empty page.
    const std::string system = fresh.pageSwitcher()->pageAt(9) ? fresh.pageSwitcher()->pageAt(9)->getTypeName() : "";
    ASSERT_TRUE(system == "GOPane" || system == "SystemSettingsPane") << system;
    EXPECT_EQ(fresh.pageSwitcher()->describePages(),
              "0 - StandInPartPane\n1 - GOPane\n2 - GOPane\n3 - GOPane\n4 - GOPane\n5 - GOPane\n6 - GOPane\n"
              "7 - GOPane\n8 Multi PageSwitchPane\n9 System " + system + "\n10 - GOPane\n11 - GOPane\n12 - InformationPane\n");
    EXPECT_EQ(fresh.pageSwitcher()->pageAt(8), fresh.multiPage());
    EXPECT_EQ(fresh.pageSwitcher()->pageAt(11), static_cast<GOPane*>(fresh.bitmapPage()));
    EXPECT_EQ(fresh.pageSwitcher()->pageAt(12), fresh.informationPage());
    // Part 1's pane is built with the window; the other parts wait on empty pages.
    EXPECT_EQ(fresh.partPlaceholder(0), nullptr);
    EXPECT_EQ(fresh.partPane(0), static_cast<GOPane*>(fresh.getPartPane(0)));
    EXPECT_EQ(fresh.pageSwitcher()->pageAt(0), static_cast<GOPane*>(fresh.getPartPane(0)));
    for (int part = 1; part < 8; ++part) {
        SCOPED_TRACE(part);
        EXPECT_EQ(fresh.partPlaceholder(part), fresh.pageSwitcher()->pageAt(part));
        EXPECT_EQ(fresh.partPane(part), nullptr);
        EXPECT_EQ(fresh.partPlaceholder(part)->ownedViewCount(), 0);
    }
    // The multi page's four sub-pages behind a strip of its own.
    SwitchedPagePane* multi = fresh.multiPage();
    ASSERT_NE(multi, nullptr);
    EXPECT_EQ(multi->getPageCount(), 4);
    EXPECT_EQ(multi->pageSwitch()->getStateCount(), 4);
    EXPECT_EQ(multi->pageSwitch()->getViewSize().left, kX + 284);
    EXPECT_EQ(multi->pageSwitch()->getViewSize().top, 80 + 64);

    // The strip of ten states at X + 245, 45: eight of 33 and two of 67 pixels.
    StripSwitch* strip = fresh.pageSwitcher()->pageSwitch();
    EXPECT_EQ(strip->getStateCount(), 10);
    EXPECT_EQ(strip->getViewSize().left, kX + 245);
    EXPECT_EQ(strip->getViewSize().top, 45);
    EXPECT_EQ(strip->getViewSize().width(), 8 * 33 + 2 * 67);
    const struct {
        double x;
        int state;
    } hits[] = {{kX + 245.0, 0},  {kX + 245 + 32.0, 0},  {kX + 245 + 33.0, 1},      {kX + 245 + 263.0, 7},
                {kX + 245 + 264.0, 8}, {kX + 245 + 330.0, 8}, {kX + 245 + 331.0, 9}, {kX + 245 + 397.0, 9}};
    for (const auto& hit : hits)
        EXPECT_EQ(strip->hitIndex(kit::Point(hit.x, 50)), hit.state) << hit.x;

    // The window of the editor lists the switcher and its shown page in its view tree.
    const std::string tree = s.driver->dumpTree();
    EXPECT_NE(tree.find("MainPageSwitcher (0, 0, 1160, 670)"), std::string::npos) << tree;
    EXPECT_NE(tree.find("StripSwitch (" + std::to_string(kX + 245) + ", 45, " + std::to_string(kX + 245 + 398) +
                        ", 65)"),
              std::string::npos)
        << tree;
}

TEST(ProductMainWindow, TheStripShowsThePageOfTheStateClickedAndThePartMenuItsPart)
{
    producteditor::Session s;
    ASSERT_TRUE(s.open());
    ProductMasterPane* window = productWindow(s);
    ASSERT_NE(window, nullptr);
    window->showMainPage(0);
    s.idle(1);
    EXPECT_EQ(window->pageSwitcher()->getCurrentPage(), 0);
    EXPECT_EQ(window->multiLevelHolder()->getCurrentPage(), 0);

    for (int state : {8, 2, 9, 7, 0}) {
        SCOPED_TRACE(state);
        s.driver->click(stateX(state), 55);
        s.idle(1);
        EXPECT_EQ(window->shownMainPage(), state);
        EXPECT_EQ(window->pageSwitcher()->getCurrentPage(), state);
        EXPECT_EQ(window->pageSwitcher()->pageSwitch()->getIndex(), state);
        // The shown page is the switcher's child; the others are not.
        EXPECT_TRUE(window->pageSwitcher()->isChild(window->pageSwitcher()->pageAt(state)));
        EXPECT_FALSE(window->pageSwitcher()->isChild(window->pageSwitcher()->pageAt(state == 0 ? 1 : 0)));
        EXPECT_EQ(window->multiLevelHolder()->getCurrentPage(), state >= 8 ? 1 : 0);
    }

    // The part menu's entries and a choice of part 6.
    PopupMenu* menu = window->partMenu();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->getViewSize().left, 659);
    EXPECT_EQ(menu->getViewSize().top, 9);
    EXPECT_EQ(menu->getViewSize().width(), 72);
    ASSERT_EQ(menu->getNbEntries(), 8);
    EXPECT_EQ(menu->getEntry(0)->getTitle(), "Part 1");
    EXPECT_EQ(menu->getEntry(7)->getTitle(), "Part 8");
    kit::ScriptedResponder responder;
    kit::setModalResponder(&responder);
    responder.queueMenuEntry(5);
    s.driver->click(659 + 20, 9 + 5);
    kit::setModalResponder(nullptr);
    s.idle(1);
    EXPECT_EQ(responder.pendingAnswers(), 0u);
    EXPECT_EQ(window->shownMainPage(), 5);
    EXPECT_EQ(window->pageSwitcher()->pageSwitch()->getIndex(), 5);
}

// A part pane as a later build step brings it: a page pane with a control for one of
// its part's parameters.
class PartPaneStandIn : public PageSwitchPane {
public:
    explicit PartPaneStandIn(GOControlListener* owner, std::int32_t tag) : PageSwitchPane(owner, -1, 0)
    {
        for (int i = 0; i < 10; ++i)
            addPage(new GOPane(this, -1), nullptr);
        control = new HiddenControl(tag, 0.0f);
        pageAt(0)->addControl(control);
        setViewSize(kit::Rect(0, 0, 1160, 670), false);
    }
    ~PartPaneStandIn() override
    {
        if (destroyed)
            ++*destroyed;
        for (int i = 0; i < getPageCount(); ++i) {
            GOPane* page = pageAt(i);
            GOPane::removeSubPane(page, true);
            page->deleteOwnedViews();
            page->forget();
        }
    }
    HiddenControl* control;
    int* destroyed = nullptr;
};

TEST(ProductMainWindow, APartPaneTakesThePlaceOfItsPlaceholderAndReceivesItsPartsValues)
{
    int destroyed = 0;
    {
        producteditor::Session s;
        ASSERT_TRUE(s.open());
        ProductMasterPane* window = productWindow(s);
        const std::int32_t tag = DadudOzuduv::kFirstPartParameter + 2 * 2974 + 10;
        auto* pane = new PartPaneStandIn(window, tag);
        pane->destroyed = &destroyed;
        GOPane* placeholder = window->partPlaceholder(2);
        ASSERT_NE(placeholder, nullptr);
        EXPECT_TRUE(window->replacePartPlaceholder(2, pane));
        EXPECT_FALSE(window->replacePartPlaceholder(2, pane));
        EXPECT_EQ(window->partPlaceholder(2), nullptr);
        EXPECT_EQ(window->partPane(2), pane);
        EXPECT_EQ(window->pageSwitcher()->pageAt(2), pane);
        // Shown in the old page's place, and no other pane is built for the part.
        window->showMainPage(2);
        EXPECT_TRUE(window->pageSwitcher()->isChild(pane));
        EXPECT_EQ(window->pageSwitcher()->pageAt(2), pane);

        // A value of part 3 reaches the part's pane through the window.
        window->setParameterValue(tag, 0.625f);
        EXPECT_FLOAT_EQ(pane->control->getValue(), 0.625f);
        // A placeholder takes no values: part 4's value goes nowhere.
        window->setParameterValue(tag + 2974, 0.25f);
        EXPECT_FLOAT_EQ(pane->control->getValue(), 0.625f);
        EXPECT_EQ(destroyed, 0);
    }
    // The window deletes the pane it was given, once.
    EXPECT_EQ(destroyed, 1);
}

TEST(ProductMainWindow, TheSettingsPageShowsTheDiagnosticsLineAndTheMastersMemoryFigure)
{
    producteditor::Session s;
    ASSERT_TRUE(s.open());
    ProductMasterPane* window = productWindow(s);
    GOPane* settings = window->settingsPage();
    BoundProgressDisplay* memory = window->memoryDisplay();
    ASSERT_NE(memory, nullptr);
    EXPECT_EQ(memory->trackLabel()->frameRect().left, kX + 58);
    EXPECT_EQ(memory->trackLabel()->frameRect().top, 240);
    EXPECT_EQ(memory->trackLabel()->frameRect().width(), 184);
    EXPECT_EQ(window->diagnosticsLabel()->frameRect().left, kX + 49);
    EXPECT_EQ(window->diagnosticsLabel()->frameRect().top, 586);
    bool onSettings = false, diagnosticsOnSettings = false;
    for (int i = 0; i < settings->ownedViewCount(); ++i) {
        onSettings = onSettings || settings->ownedViewAt(i) == memory->trackLabel();
        diagnosticsOnSettings = diagnosticsOnSettings || settings->ownedViewAt(i) == window->diagnosticsLabel();
    }
    EXPECT_TRUE(onSettings);
    EXPECT_TRUE(diagnosticsOnSettings);

    // Bound to the master's figure: a poll shows it, and the window's memory text
    // takes the figure's place while it is set.
    memory->poll();
    EXPECT_EQ(memory->getPercent(), int(std::lround(s.master->memoryUsage() * 100)));
    window->memoryText().assign("4.2 GB");
    memory->poll();
    EXPECT_STREQ(memory->textLabel()->text(), "4.2 GB");
    window->memoryText().assign("");
}

} // namespace mainwindow
