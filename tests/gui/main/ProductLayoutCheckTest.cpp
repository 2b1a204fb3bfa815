// The layout check on the main window's pages, each reached by clicks on the window
// of the product's editor opened through the plug-in's entry point; and the check
// itself caught on one broken caption, one overlap and one empty mouse area.
// BRASTEL_LAYOUT_REPORT=1 prints every fault of every page.
#include "LayoutCheck.h"
#include "ProductEditorSupport.h"
#include "MainPageSwitcher.h"
#include "StyledLabels.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace layouttest {

constexpr int kStripLeft = ProductMasterPane::kStripOffsetX + 245;
constexpr int kStripTop = 45;
constexpr int kMultiStripLeft = ProductMasterPane::kStripOffsetX + 284;
constexpr int kMultiStripTop = 80 + 64;
const kit::Point kLogo(ProductMasterPane::kStripOffsetX + 760, 120);

struct PageWay {
    const char* name;
    std::vector<kit::Point> clicks;
    int page;
    int subPage;
};

// Every page of the main window with the clicks that reach it from the one before.
const std::vector<PageWay>& pageWays()
{
    static const std::vector<PageWay> ways = {
        {"Multi: Mixer", {{kStripLeft + 297, kStripTop + 10}, {kMultiStripLeft + 33, kMultiStripTop + 10}},
         ProductMasterPane::kMultiPage, ProductMasterPane::kMixerSubPage},
        {"Multi: Effects", {{kMultiStripLeft + 100, kMultiStripTop + 10}}, ProductMasterPane::kMultiPage,
         ProductMasterPane::kEffectsSubPage},
        {"Multi: Live", {{kMultiStripLeft + 167, kMultiStripTop + 10}}, ProductMasterPane::kMultiPage,
         ProductMasterPane::kLiveSubPage},
        {"Multi: Stack", {{kMultiStripLeft + 234, kMultiStripTop + 10}}, ProductMasterPane::kMultiPage,
         ProductMasterPane::kStackSubPage},
        {"System", {{kStripLeft + 364, kStripTop + 10}}, ProductMasterPane::kSettingsPage, -1},
        // The logo off a part page leads to the information page.
        {"Information", {kLogo}, ProductMasterPane::kInformationPage, -1},
    };
    return ways;
}

struct Reached {
    std::string name;
    std::vector<layoutcheck::Fault> faults;
};

std::vector<Reached> walkPages(producteditor::Session& s, ProductMasterPane* window)
{
    std::vector<Reached> out;
    for (const PageWay& way : pageWays()) {
        for (const kit::Point& p : way.clicks) {
            s.driver->click(p.x, p.y);
            s.idle(1);
        }
        EXPECT_EQ(window->shownMainPage(), way.page) << way.name;
        if (way.subPage >= 0)
            EXPECT_EQ(window->multiSubPage(), way.subPage) << way.name;
        out.push_back({way.name, layoutcheck::check(s.frame())});
    }
    return out;
}

// The rule that holds on every page today: no clickable view without a mouse area.
// (The other rules still name views on these pages; see the faults printed.)
TEST(ProductLayoutCheck, NoMainWindowPageReachedByClicksHasAClickableViewWithoutAMouseArea)
{
    producteditor::Session s;
    ASSERT_TRUE(s.open());
    auto* window = dynamic_cast<ProductMasterPane*>(s.window());
    ASSERT_NE(window, nullptr);
    for (const Reached& r : walkPages(s, window)) {
        std::vector<layoutcheck::Fault> mouse;
        for (const layoutcheck::Fault& f : r.faults)
            if (f.rule == "mouse")
                mouse.push_back(f);
        EXPECT_TRUE(mouse.empty()) << layoutcheck::describe(r.name, mouse);
        if (std::getenv("BRASTEL_LAYOUT_REPORT"))
            std::printf("%s", layoutcheck::describe(r.name, r.faults).c_str());
    }
}

// The faults of a rule that name the view (by its description) and were not there before.
std::vector<std::string> newFaults(const std::vector<layoutcheck::Fault>& before,
                                   const std::vector<layoutcheck::Fault>& after, const char* rule,
                                   const kit::View* view)
{
    std::vector<std::string> out;
    const std::string name = layoutcheck::nameOf(view);
    for (const layoutcheck::Fault& f : after) {
        bool old = false;
        for (const layoutcheck::Fault& b : before)
            old = old || (b.rule == f.rule && b.view == f.view);
        if (!old && f.rule == rule && f.view.find(name) != std::string::npos)
            out.push_back(f.view);
    }
    return out;
}

TEST(ProductLayoutCheck, ABrokenCaptionOverlapOrMouseAreaFailsTheCheckWithTheViewNamed)
{
    producteditor::Session s;
    ASSERT_TRUE(s.open());
    auto* window = dynamic_cast<ProductMasterPane*>(s.window());
    ASSERT_NE(window, nullptr);
    s.driver->click(kStripLeft + 297, kStripTop + 10);
    s.driver->click(kLogo.x, kLogo.y);
    s.idle(1);
    ASSERT_EQ(window->shownMainPage(), ProductMasterPane::kInformationPage);
    // The information page's "More" button: captioned by its own text, with a mouse area.
    WhiteTextLabel* more = window->informationNextButton();
    ASSERT_NE(more, nullptr);
    const auto before = layoutcheck::check(s.frame());
    for (const layoutcheck::Fault& f : before)
        if (f.view.find(layoutcheck::nameOf(more)) != std::string::npos)
            ASSERT_EQ(f.rule, "overlap") << f.view;  // with the page's picture behind it, today

    // A caption taken away.
    more->setText("");
    auto faults = newFaults(before, layoutcheck::check(s.frame()), "caption", more);
    EXPECT_EQ(faults.size(), 1u) << layoutcheck::describe("Information", layoutcheck::check(s.frame()));
    more->setText("More");

    // Moved over the browse button of the top strip.
    const kit::Rect home = more->getViewSize();
    const kit::Rect browse = window->browseButton()->frameRect();
    const kit::Point origin = more->getParentView()->frameToLocal(kit::Point(browse.left + 5, browse.top + 5));
    more->setViewSize(kit::Rect(origin.x, origin.y, origin.x + home.width(), origin.y + home.height()));
    more->setMouseableArea(more->getViewSize());
    faults = newFaults(before, layoutcheck::check(s.frame()), "overlap", more);
    ASSERT_EQ(faults.size(), 1u);
    EXPECT_NE(faults[0].find(layoutcheck::nameOf(window->browseButton())), std::string::npos) << faults[0];
    more->setViewSize(home);
    more->setMouseableArea(home);

    // An empty mouse area.
    more->setMouseableArea(kit::Rect(home.left, home.top, home.left, home.top));
    faults = newFaults(before, layoutcheck::check(s.frame()), "mouse", more);
    EXPECT_EQ(faults.size(), 1u);
    more->setMouseableArea(home);
    EXPECT_EQ(layoutcheck::check(s.frame()).size(), before.size());
}

} // namespace layouttest
