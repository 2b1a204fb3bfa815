// Page changes and browsers on the product's own plug-in and editor: the logo area
// follows the page, the return memory takes the page a part page was left for, and
// the top strip makes room while a layer's browser is open on a part page.
#include "PartEditorInterface.h"
#include "PartEditorInstalled.h"
#include "ProductPartPane.h"
#include "ProductEditorSupport.h"
#include "StyledLabels.h"
#include "TextLabel.h"

#include <gtest/gtest.h>

namespace productpages {

constexpr double X = ProductMasterPane::kStripOffsetX;

// The module's part editor for one test, as its entry point registers it.

int strip(ProductMasterPane* window)
{
    auto* pages = dynamic_cast<PageSwitchPane*>(window->topStrip());
    return pages ? pages->getCurrentPage() : -1;
}

TEST(ProductPageServices, LeavingAPartPageForTheMixerMovesTheLogoUpAndRemembersTheMixersPage)
{
    producteditor::Session s;
    ASSERT_TRUE(s.open());
    auto* window = dynamic_cast<ProductMasterPane*>(s.window());
    ASSERT_NE(window, nullptr);
    ASSERT_NE(window->logoArea(), nullptr);

    window->showMainPage(1);
    s.idle(1);
    EXPECT_EQ(window->shownMainPage(), 1);
    EXPECT_EQ(window->logoArea()->getViewSize(), kit::Rect(X + 707, 147, X + 820, 200));
    EXPECT_EQ(window->returnPage(), 1);
    EXPECT_EQ(window->partMenu()->getSelectedIndex(), 1);

    window->showMainPage(ProductMasterPane::kMultiPage);
    window->showMultiSubPage(ProductMasterPane::kMixerSubPage);
    s.idle(1);
    EXPECT_EQ(window->multiSubPage(), int(ProductMasterPane::kMixerSubPage));
    EXPECT_EQ(window->logoArea()->getViewSize(), kit::Rect(X + 715, 96, X + 810, 144));
    EXPECT_EQ(window->returnPage(), int(ProductMasterPane::kMultiPage));
    EXPECT_EQ(window->returnMode(), 2);
    // The multi level shows its own holder page; the strip is whole.
    EXPECT_EQ(window->multiLevelHolder()->getCurrentPage(), 1);
    EXPECT_EQ(strip(window), 1);

    // The pages reached by buttons keep the return memory and the whole strip.
    window->showMainPage(ProductMasterPane::kInformationPage);
    s.idle(1);
    EXPECT_EQ(window->returnPage(), int(ProductMasterPane::kMultiPage));
    EXPECT_EQ(strip(window), 1);
    window->showMainPage(0);
    EXPECT_EQ(strip(window), 1);
    EXPECT_EQ(window->logoArea()->getViewSize(), kit::Rect(X + 707, 147, X + 820, 200));
}

TEST(ProductPageServices, OpeningALayersBrowserClearsTheTopStripAndClosingItBringsItBack)
{
    PartEditorInstalled editor;
    producteditor::Session s;
    ASSERT_TRUE(s.open());
    auto* window = dynamic_cast<ProductMasterPane*>(s.window());
    ASSERT_NE(window, nullptr);
    window->showMainPage(0);
    s.idle(1);
    PartEditorInterface* pane = window->getPartPane(0);
    ASSERT_NE(pane, nullptr);
    pane->showPartPage(PartEditorInterface::kLayerPageFirst);
    pane->showLayerTab(0, 0);
    s.idle(1);
    EXPECT_EQ(strip(window), 1);

    pane->showLayerTab(0, PartEditorInterface::kLayerBrowserTab);
    s.idle(1);
    EXPECT_EQ(strip(window), 0);
    EXPECT_EQ(window->multiLevelHolder()->getCurrentPage(), 0);

    pane->showLayerTab(0, 0);
    s.idle(1);
    EXPECT_EQ(strip(window), 1);
}

} // namespace
