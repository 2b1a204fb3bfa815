// The layout check on the multi browser as a musician meets it after an install: the
// product's editor opened through the plug-in's entry point on a window of the test's
// under Xvfb, a fresh data folder filled by tools/install-data, and each of its pages
// reached by clicks xdotool makes on the X server: the column beside the Multi page,
// the full page the top strip's browse button opens, a factory multi chosen there (and
// loaded after the question), the chosen multi's information from "Info" and back, the
// tag editor from "Edit Tags" and back, and the column again after the full page's
// "Close". The browser's own views are checked, beside any view of the window.
// BRASTEL_LAYOUT_REPORT=1 prints every fault of every page.
#include "BitmapButtons.h"
#include "BrowserPane.h"
#include "DadudOzuduv.h"
#include "DrawContext.h"
#include "InfoPane.h"
#include "LayoutCheck.h"
#include "ListPane.h"
#include "MultiBrowserPane.h"
#include "ProductBrowserRows.h"
#include "ProductEditorSupport.h"
#include "ScrollingPanes.h"
#include "StyledLabels.h"
#include "TagEditPane.h"
#include "TestSupport.h"
#include "TextLabel.h"
#include "TextList.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <set>
#include <string>
#include <vector>
// Last: it brings in Xlib, whose macros would break the headers above.
#include "EditorOnScreen.h"
#include "XvfbTestSupport.h"

namespace multibrowserlayout {

constexpr int kStripLeft = ProductMasterPane::kStripOffsetX + 245;
constexpr int kStripTop = 45;
const kit::Point kMultiState(kStripLeft + 297, kStripTop + 10);
const kit::Point kBrowse(ProductMasterPane::kStripOffsetX + 283, 29);

bool shownOnScreen(const kit::View* v)
{
    for (; v; v = v->getParentView())
        if (!v->isVisible())
            return false;
    return true;
}

// The faults that name a view of the browser, first or second (an overlap with a view
// of the window beside it counts).
std::vector<layoutcheck::Fault> browserFaults(ProductMasterPane* window, MultiBrowserPane* browser)
{
    // The item's picture lies under the item's name, title and size; the faces of the
    // tag editor's value lists (their drag surface and face) under the values.
    std::vector<const kit::View*> under = {browser->itemPicture()};
    if (TagEditPane* tags = browser->tagEditor())
        if (tags->viewsBuilt())
            for (ScrollPane* list : {tags->valueList(), tags->gridList()}) {
                under.push_back(list->getOverlay());
                under.push_back(list->getFaceLabel());
            }
    // Its directory and sort menus show only their choice ("All", "A-Z"): captions name them.
    const std::vector<const kit::View*> choices = {browser->directoryMenu(), browser->sortMenu()};
    return layoutcheck::faultsOf(
        layoutcheck::check(window->getFrame(), under, layoutcheck::windowCaptions(window), false, {}, choices), browser,
        layoutcheck::Naming::Either);
}

struct Shown {
    ProductMasterPane* window;
    MultiBrowserPane* browser() const { return window->multiBrowser(); }
    bool listed() const
    {
        MultiBrowserPane* b = browser();
        return b && b->itemList() && shownOnScreen(static_cast<GOPane*>(b->itemList())) && b->itemList()->lineCount() > 0;
    }
};

struct Way {
    const char* name;
    std::function<kit::Point(Shown&)> click;
    std::function<bool(Shown&)> reached;
};

TEST(ProductMultiBrowserLayoutCheck, EveryMultiBrowserPageReachedByClicksPassesTheCheck)
{
    producteditor::afterInstallOnScreen([&](producteditor::ProductOnScreen& screen, producteditor::Session& s,
                                            ProductMasterPane* window) {
        ASSERT_NE(window->multiBrowser(), nullptr);
        Shown shown{window};
        int loadsBefore = 0;
        const auto tags = [&shown] { return shown.browser()->tagEditor(); };
        const auto fullPage = [](Shown& p) { return p.window->shownMainPage() == ProductMasterPane::kMultiBrowserPage; };
        const std::vector<Way> ways = {
            {"Multi page: the multi browser's column", [](Shown&) { return kMultiState; },
             [](Shown& p) { return p.window->shownMainPage() == ProductMasterPane::kMultiPage && p.listed(); }},
            {"Multi browser page, from the browse button", [](Shown&) { return kBrowse; },
             [&](Shown& p) { return fullPage(p) && p.listed(); }},
            // The first factory multi: the question before it replaces the parts takes its
            // first answer, "OK", then its load ends.
            {"Multi browser page, a factory multi chosen and loaded",
             [&](Shown& p) {
                 loadsBefore = p.browser()->loadsRun();
                 return producteditor::browserRowPoint(p.browser(), 0);
             },
             [&](Shown& p) {
                 return p.browser()->itemList()->getSelectedIndex() == 0 && !p.browser()->loadQueued() &&
                        p.browser()->loadsRun() > loadsBefore;
             }},
            {"Multi browser page: the multi's information, from Info",
             [](Shown& p) { return producteditor::centreInWindow(p.browser()->infoButton()); },
             [](Shown& p) { return p.browser()->infoPane()->isContentShown(); }},
            {"Multi browser page: the information closed",
             [](Shown& p) { return producteditor::centreInWindow(p.browser()->infoPane()->closeLabel()); },
             [](Shown& p) { return !p.browser()->infoPane()->isContentShown(); }},
            {"Multi browser page: the tag editor, from Edit Tags",
             [](Shown& p) { return producteditor::centreInWindow(p.browser()->editTagsButton()); },
             [&](Shown&) { return tags() && tags()->isOpen(); }},
            {"Multi browser page: the tag editor's grid of values",
             [&](Shown&) { return producteditor::centreInWindow(tags()->gridToggle()); },
             [&](Shown&) { return tags()->pages()->getCurrentPage() == 1; }},
            {"Multi browser page: the tag editor closed",
             [&](Shown&) { return producteditor::centreInWindow(tags()->closeButton()); },
             [&](Shown& p) { return !tags()->isOpen() && fullPage(p); }},
            // The full page's "Close" leads back to the page the browse button was pressed on.
            {"Multi page: the column again, after the full page's Close",
             [](Shown& p) { return producteditor::centreInWindow(p.window->multiBrowserCloseControl()); },
             [](Shown& p) { return p.window->shownMainPage() == ProductMasterPane::kMultiPage && p.listed(); }},
        };
        bool pictureTextsSeen = false;
        for (const Way& way : ways) {
            const kit::Point p = way.click(shown);
            ASSERT_TRUE(screen.click(p)) << way.name;
            ASSERT_TRUE(brastel::test::eventually([&] { return way.reached(shown); }, [&] { s.idle(1); }, 60))
                << way.name;
            s.idle(1);
            const std::vector<layoutcheck::Fault> faults = browserFaults(window, shown.browser());
            EXPECT_TRUE(faults.empty()) << layoutcheck::describe(way.name, faults);
            // No two texts of the browser run together (the names under the top row's
            // buttons, the column captions below them).
            const std::vector<layoutcheck::Fault> crowded =
                layoutcheck::touchingTexts(s.frame(), shown.browser(), {shown.browser()->itemPicture()});
            EXPECT_TRUE(crowded.empty()) << layoutcheck::describe(way.name, crowded);
            // The texts on the full page's multi picture box (its name, title and size)
            // read on it.
            for (const TextLabel* label : {shown.browser()->selectedNameLabel(), shown.browser()->titleLabel(),
                                           shown.browser()->sizeLabel()})
                if (!shown.browser()->compactMode() && label && shownOnScreen(label) && !label->displayText().empty()) {
                    pictureTextsSeen = true;
                    EXPECT_GE(layoutcheck::inkContrast(s.frame(), label), 3.0)
                        << way.name << ": \"" << label->displayText() << "\" does not read on the picture box";
                }
            if (std::getenv("BRASTEL_LAYOUT_REPORT"))
                std::printf("%s", layoutcheck::describe(way.name, faults).c_str());
            if (const char* shots = std::getenv("BRASTEL_LAYOUT_SHOTS")) {
                s.frame()->drawAll();
                std::string file = way.name;
                for (char& c : file)
                    if (c == ' ' || c == ':' || c == '/' || c == ',')
                        c = '-';
                s.frame()->getBackingContext()->writePng(std::string(shots) + "/" + file + ".png");
            }
        }
        // The full page shows the multi's picture box with its texts on it.
        EXPECT_TRUE(pictureTextsSeen);
    });
}

} // namespace multibrowserlayout
