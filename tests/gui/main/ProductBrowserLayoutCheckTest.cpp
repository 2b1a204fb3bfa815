// The layout check on the part's browsers as a musician meets them after an install:
// the product's editor opened through the plug-in's entry point on a window of the
// test's under Xvfb, a fresh data folder filled by tools/install-data, and each
// browser page reached by clicks xdotool makes on the X server: the compact patch
// browser beside the part's page, and the same with a patch chosen, then the full
// browser its expand button opens, with a patch chosen there too, and the tag editor
// its "Edit Tags" opens. The browser's own views are checked (the tag editor's beside
// any view of the window); the part page beside it is its pages' test's. And the check's
// rule for lists, caught on a list moved over another and on a list without rows or
// the note that stands in for them.
// BRASTEL_LAYOUT_REPORT=1 prints every fault of every page.
#include "ArtStyle.h"
#include "BrowserPane.h"
#include "ColumnBrowserPane.h"
#include "BrowserProjectNames.h"
#include "DadudOzuduv.h"
#include "InfoPane.h"
#include "ItemBrowserPane.h"
#include "LayoutCheck.h"
#include "ListPane.h"
#include "PartEditor.h"
#include "ModalResponder.h"
#include "MultiBrowserPane.h"
#include "PartEditorInstalled.h"
#include "PartPaneFactory.h"
#include "PagePanes.h"
#include "PatchBrowserPane.h"
#include "SaveItemPane.h"
#include "ScrollingPanes.h"
#include "ProductBrowserRows.h"
#include "ProductEditorSupport.h"
#include "ProgressDisplays.h"
#include "StringList.h"
#include "SoundDesignerMode.h"
#include "StyledLabels.h"
#include "SystemSettingsPane.h"
#include "TagEditPane.h"
#include "TextEditField.h"
#include "TextLabel.h"
#include "TestSupport.h"
#include "TextList.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <utility>
#include <vector>
// Last: it brings in Xlib, whose macros would break the headers above.
#include "EditorOnScreen.h"
#include "XvfbTestSupport.h"

namespace browserlayout {

constexpr int kStripLeft = ProductMasterPane::kStripOffsetX + 245;
constexpr int kStripTop = 45;

struct Shown {
    producteditor::Session& s;
    ProductMasterPane* window;
    PartEditor* editor() const { return dynamic_cast<PartEditor*>(window->getPartPane(0)); }
    PatchBrowserPane* browser() const
    {
        PartEditor* e = editor();
        return e ? dynamic_cast<PatchBrowserPane*>(e->patchBrowser()) : nullptr;
    }
};

bool shownOnScreen(const kit::View* v)
{
    for (; v; v = v->getParentView())
        if (!v->isVisible())
            return false;
    return true;
}

// A point of the window's views to click: where the view lies, or fixed.
using Target = std::function<kit::Point(Shown&)>;

struct BrowserWay {
    const char* name;
    Target click;
    // What the page shows once the click has reached the window.
    std::function<bool(Shown&)> reached;
};

kit::Point at(double x, double y) { return kit::Point(x, y); }

const std::vector<BrowserWay>& browserWays()
{
    static const std::vector<BrowserWay> ways = {
        {"Part 1: compact patch browser", [](Shown&) { return at(kStripLeft + 16, kStripTop + 10); },
         [](Shown& p) {
             return p.window->shownMainPage() == 0 && p.browser() && shownOnScreen(p.browser()) &&
                    p.browser()->itemList()->lineCount() > 0;
         }},
        {"Part 1: compact patch browser, a patch chosen",
         [](Shown& p) { return producteditor::browserRowPoint(p.browser(), 0); },
         [](Shown& p) { return p.browser()->itemList()->getSelectedIndex() == 0 && !p.browser()->loadBusy(); }},
        {"Part 1: full patch browser, from the column's expand button",
         [](Shown& p) { return producteditor::centreInWindow(p.browser()->layoutControl()); },
         [](Shown& p) {
             return p.editor()->getCurrentPage() == PartEditor::kBrowserPartPage && !p.browser()->compactMode() &&
                    p.browser()->itemList()->lineCount() > 0;
         }},
        {"Part 1: full patch browser, a patch chosen",
         [](Shown& p) { return producteditor::browserRowPoint(p.browser(), 1); },
         [](Shown& p) { return p.browser()->itemList()->getSelectedIndex() == 1 && !p.browser()->loadBusy(); }},
        // The chosen patch's information, from the "Info" button, and back by its "Close".
        {"Part 1: item information, from Info",
         [](Shown& p) { return producteditor::centreInWindow(p.browser()->infoButton()); },
         [](Shown& p) { return p.browser()->infoPane()->isContentShown(); }},
        {"Part 1: full patch browser, the item information closed",
         [](Shown& p) { return producteditor::centreInWindow(p.browser()->infoPane()->closeLabel()); },
         [](Shown& p) { return !p.browser()->infoPane()->isContentShown(); }},
    };
    return ways;
}

// The texts of the browser's item picture box and its progress display: where the
// browser has no room for the box (its compact column) they count as hidden, never as
// shown on a page out of the window.
std::vector<const kit::View*> pictureBoxTexts(const BrowserPane* browser)
{
    std::vector<const kit::View*> out = {browser->selectedNameLabel(), browser->titleLabel(), browser->sizeLabel()};
    if (const ProgressDisplay* progress = browser->progressDisplay())
        for (const kit::View* v : {static_cast<const kit::View*>(progress->trackLabel()),
                                   static_cast<const kit::View*>(progress->barLabel()),
                                   static_cast<const kit::View*>(progress->textLabel())})
            out.push_back(v);
    return out;
}

// The browser's menus that show only their choice ("All", "A-Z"): a caption beside each
// must name it.
std::vector<const kit::View*> choiceMenus(const BrowserPane* browser)
{
    return {browser->directoryMenu(), browser->sortMenu()};
}

// The faults of the browser's own views (the part page beside it is checked by its own
// pages' test).
std::vector<layoutcheck::Fault> browserFaults(const std::vector<layoutcheck::Fault>& faults, const kit::View* browser)
{
    return layoutcheck::faultsOf(faults, browser, layoutcheck::Naming::First);
}

// The shown text label of the browser that reads `text`, not itself a button, and (with
// `near`) within the caption reach of that view; null when there is none.
TextLabel* shownCaption(const kit::View* browser, const std::string& text, const kit::View* near = nullptr)
{
    TextLabel* found = nullptr;
    std::function<void(const kit::View*)> walk = [&](const kit::View* v) {
        if (!shownOnScreen(v))
            return;
        if (auto* label = dynamic_cast<const TextLabel*>(v))
            if (label->displayText() == text && !label->getMouseEnabled() &&
                (!near || layoutcheck::gap(near->frameRect(), v->frameRect()) <= layoutcheck::kCaptionReach))
                found = const_cast<TextLabel*>(label);
        if (auto* c = dynamic_cast<const kit::Container*>(v))
            for (const kit::View* child : c->getChildren())
                walk(child);
    };
    walk(browser);
    return found;
}

const kit::View* captionOf(const kit::View* browser, const kit::View* view, const std::string& text)
{
    return shownCaption(browser, text, view);
}

// The first `count` of the part browsers' pages, each reached by its click from the one
// before; the first not reached named.
::testing::AssertionResult reachBrowserWays(producteditor::EditorOnScreen& screen, Shown& shown, size_t count)
{
    for (size_t i = 0; i < count && i < browserWays().size(); ++i) {
        const BrowserWay& way = browserWays()[i];
        if (!screen.clickUntil(way.click(shown), [&] { return way.reached(shown); }))
            return ::testing::AssertionFailure() << "not reached: " << way.name;
    }
    return ::testing::AssertionSuccess();
}

// Runs `body` on part 1's browser on screen after an install (the data folder's path into
// `data`), reached by the first `ways` of its pages' clicks; a page not reached fails the
// test before `body`.
template <typename Body>
void onBrowserAfterInstall(size_t ways, Body body, std::string* data = nullptr)
{
    producteditor::afterInstallOnScreen(
        [&](producteditor::ProductOnScreen& screen, producteditor::Session& s, ProductMasterPane* window) {
            Shown shown{s, window};
            if (ways > 0) {
                ASSERT_TRUE(reachBrowserWays(screen, shown, ways));
            }
            body(screen, s, window, shown);
        },
        data);
}

TEST(ProductBrowserLayoutCheck, EveryPartBrowserPageReachedByClicksPassesTheCheck)
{
    onBrowserAfterInstall(0, [&](producteditor::ProductOnScreen& screen, producteditor::Session& s,
                                 ProductMasterPane*, Shown& shown) {
        bool pictureTextsSeen = false;
        for (const BrowserWay& way : browserWays()) {
            ASSERT_TRUE(screen.clickUntil(way.click(shown), [&] { return way.reached(shown); })) << way.name;
            s.idle(1);
            // The item's picture lies under the item's name, title and size.
            const std::vector<layoutcheck::Fault> faults = browserFaults(
                layoutcheck::check(s.frame(), {shown.browser()->itemPicture()}, {}, false, {}, choiceMenus(shown.browser())),
                shown.browser());
            EXPECT_TRUE(faults.empty()) << layoutcheck::describe(way.name, faults);
            // No two texts of the browser run together (captions crowded under a row of
            // buttons read as one word).
            const std::vector<layoutcheck::Fault> crowded = layoutcheck::touchingTexts(s.frame(), shown.browser());
            EXPECT_TRUE(crowded.empty()) << layoutcheck::describe(way.name, crowded);
            // The picture box's texts show where they draw, or not at all.
            const std::vector<layoutcheck::Fault> lost = layoutcheck::nowhere(pictureBoxTexts(shown.browser()));
            EXPECT_TRUE(lost.empty()) << layoutcheck::describe(way.name, lost);
            // The sort menu (its choice on it) is named beside it wherever it shows (a panel
            // over it hides it). The search field is named once, by its placeholder, on the
            // full page as in the column: no caption beside it says it again.
            for (const kit::View* view : {static_cast<const kit::View*>(shown.browser()->searchField()),
                                          static_cast<const kit::View*>(shown.browser()->sortMenu())})
                if (!shownOnScreen(view))
                    EXPECT_TRUE(shown.browser()->infoPane()->isContentShown())
                        << way.name << ": " << layoutcheck::nameOf(view) << " hidden";
            if (shownOnScreen(shown.browser()->sortMenu()))
                EXPECT_NE(captionOf(shown.browser(), shown.browser()->sortMenu(), "Sort"), nullptr) << way.name;
            // So is the directory menu ("All"), in the column as on the full page.
            EXPECT_TRUE(shownOnScreen(shown.browser()->directoryMenu()) || shown.browser()->infoPane()->isContentShown())
                << way.name << ": the directory menu hidden";
            if (shownOnScreen(shown.browser()->directoryMenu()))
                EXPECT_NE(captionOf(shown.browser(), shown.browser()->directoryMenu(), "Directory"), nullptr) << way.name;
            if (shownOnScreen(shown.browser()->searchField())) {
                EXPECT_EQ(shown.browser()->searchField()->displayText(), ColumnBrowserPane::kSearchPlaceholder) << way.name;
                const kit::View* again =
                    captionOf(shown.browser(), shown.browser()->searchField(), ColumnBrowserPane::kSearchPlaceholder);
                EXPECT_EQ(again, nullptr) << way.name << ": the field's name read twice: "
                                          << (again ? layoutcheck::nameOf(again) : "");
            }
            // The texts on the full page's item picture box (its name, title and size) read
            // on it.
            for (const TextLabel* label : {shown.browser()->selectedNameLabel(), shown.browser()->titleLabel(),
                                           shown.browser()->sizeLabel()})
                if (!shown.browser()->compactMode() && label && shownOnScreen(label) && !label->displayText().empty()) {
                    pictureTextsSeen = true;
                    EXPECT_GE(layoutcheck::inkContrast(s.frame(), label), 3.0)
                        << way.name << ": \"" << label->displayText() << "\" does not read on the picture box";
                }
            // The "..." beside the auto-play menu says what it opens, as the row's other
            // buttons are named under them.
            if (const kit::View* more = shown.browser()->autoPlayPanelButton(); more && shownOnScreen(more))
                EXPECT_NE(captionOf(shown.browser(), more, "Settings"), nullptr) << way.name << ": the \"...\" unnamed";
            // Each level's header reads over its own column: the first's not at the
            // window's edge, the others' not under the scroll bar left of them.
            for (int level = 1; level <= 4 && !shown.browser()->compactMode(); ++level) {
                const kit::View* header = shown.browser()->headerMenu(level);
                if (!shownOnScreen(header))
                    continue;
                const kit::Rect column = static_cast<GOPane*>(shown.browser()->levelList(level))->getViewSize();
                EXPECT_GE(header->getViewSize().left, column.left - 4)
                    << way.name << ": level " << level << "'s header starts left of its column";
            }
            if (std::getenv("BRASTEL_LAYOUT_REPORT"))
                std::printf("%s", layoutcheck::describe(way.name, faults).c_str());
        }
        // The full page shows the item's picture box with its texts on it.
        EXPECT_TRUE(pictureTextsSeen);
    });
}

} // namespace browserlayout

namespace browserlayout {

// The faults of a rule that name the view and were not there before.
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

// The check takes a list pane as one control: the compact column's level columns,
// stacked at one place with one shown, pass; a shown list moved over the item list, or
// a list left without rows, fails with the list named.
TEST(ProductBrowserLayoutCheck, AListOverAnotherOrWithoutRowsFailsTheCheckWithTheListNamed)
{
    ASSERT_TRUE(producteditor::freshInstall());
    PartEditorInstalled installed;
    producteditor::Session s;
    ASSERT_TRUE(s.open());
    auto* window = dynamic_cast<ProductMasterPane*>(s.window());
    ASSERT_NE(window, nullptr);
    Shown shown{s, window};
    window->showMainPage(0);
    s.idle(1);
    ASSERT_NE(shown.editor(), nullptr);
    shown.editor()->showPartPage(PartEditor::kVorlPage);
    s.idle(1);
    PatchBrowserPane* browser = shown.browser();
    ASSERT_NE(browser, nullptr);
    ASSERT_TRUE(browser->compactMode());
    ListPane* items = browser->itemList();
    ListPane* level = browser->levelList(1);
    ASSERT_TRUE(items && level);
    ASSERT_GT(items->lineCount(), 0);
    const auto before = browserFaults(layoutcheck::check(s.frame()), browser);
    EXPECT_TRUE(before.empty()) << layoutcheck::describe("compact", before);

    // The level column moved 40 down, over the item list's top rows.
    const kit::Rect home = static_cast<GOPane*>(level)->getViewSize();
    level->setBounds(home.left, home.top - 2 + 40, home.width() - 14, home.height());
    auto faults = newFaults(before, layoutcheck::check(s.frame()), "overlap", static_cast<GOPane*>(level));
    ASSERT_EQ(faults.size(), 1u) << layoutcheck::describe("moved", layoutcheck::check(s.frame()));
    EXPECT_NE(faults[0].find(layoutcheck::nameOf(static_cast<GOPane*>(items))), std::string::npos) << faults[0];
    level->setBounds(home.left, home.top - 2, home.width() - 14, home.height());
    EXPECT_TRUE(browserFaults(layoutcheck::check(s.frame()), browser).empty());

    // The item list without rows names itself by the note it draws in their place;
    // without the note nothing names it.
    items->clear();
    ASSERT_STRNE(items->getList()->emptyNote(), "");
    faults = newFaults(before, layoutcheck::check(s.frame()), "caption", static_cast<GOPane*>(items));
    EXPECT_TRUE(faults.empty()) << layoutcheck::describe("empty, with its note", layoutcheck::check(s.frame()));
    items->getList()->setEmptyNote("");
    faults = newFaults(before, layoutcheck::check(s.frame()), "caption", static_cast<GOPane*>(items));
    EXPECT_EQ(faults.size(), 1u) << layoutcheck::describe("empty", layoutcheck::check(s.frame()));
}

} // namespace browserlayout

namespace browserlayout {

// The directory menu reads only the directory chosen ("All"): in each layout the check
// passes it with its caption "Directory" beside it, clear of every other text, fails it
// naming the menu once that caption is hidden (its own "All" names nothing), and passes
// it again once it shows.
TEST(ProductBrowserLayoutCheck, TheDirectoryMenuWithoutItsCaptionFailsTheCheckInEveryLayout)
{
    ASSERT_TRUE(producteditor::freshInstall());
    PartEditorInstalled installed;
    producteditor::Session s;
    ASSERT_TRUE(s.open());
    auto* window = dynamic_cast<ProductMasterPane*>(s.window());
    ASSERT_NE(window, nullptr);
    Shown shown{s, window};
    const auto partPage = [&](int page) {
        window->showMainPage(0);
        s.idle(1);
        if (shown.editor())
            shown.editor()->showPartPage(page);
        s.idle(1);
        return static_cast<ItemBrowserPane*>(shown.browser());
    };
    const auto mainPage = [&](int page) {
        window->showMainPage(page);
        s.idle(1);
        return static_cast<ItemBrowserPane*>(window->multiBrowser());
    };
    const struct {
        const char* name;
        std::function<ItemBrowserPane*()> show;
        bool compact;
    } layouts[] = {
        {"the part's patch column", [&] { return partPage(PartEditor::kVorlPage); }, true},
        {"the part's full browser", [&] { return partPage(PartEditor::kBrowserPartPage); }, false},
        {"the multi column", [&] { return mainPage(ProductMasterPane::kMultiPage); }, true},
        {"the multi browser page", [&] { return mainPage(ProductMasterPane::kMultiBrowserPage); }, false},
        // Its layer menu lies over the directory menu.
        {"layer A's sound-source browser",
         [&] {
             partPage(PartEditor::kLayerAPage);
             if (!shown.editor())
                 return static_cast<ItemBrowserPane*>(nullptr);
             shown.editor()->showLayerTab(0, LayerEditFace::kSoundSourceBrowserPage);
             s.idle(1);
             return dynamic_cast<ItemBrowserPane*>(shown.editor()->layerBrowser(0));
         },
         false},
    };
    for (const auto& layout : layouts) {
        SCOPED_TRACE(layout.name);
        ItemBrowserPane* browser = layout.show();
        ASSERT_NE(browser, nullptr);
        ASSERT_EQ(browser->compactMode(), layout.compact);
        PopupMenu* directory = browser->directoryMenu();
        ASSERT_TRUE(directory && shownOnScreen(directory));
        const std::string menu = layoutcheck::nameOf(directory);
        const auto directoryFaults = [&] {
            std::vector<std::string> out;
            for (const layoutcheck::Fault& f :
                 browserFaults(layoutcheck::check(s.frame(), {browser->itemPicture()}, {}, false, {}, choiceMenus(browser)),
                               browser))
                if (f.view.compare(0, menu.size(), menu) == 0)
                    out.push_back(f.rule + ": " + f.view);
            return out;
        };
        EXPECT_TRUE(directoryFaults().empty()) << layoutcheck::lines(directoryFaults());
        TextLabel* caption = shownCaption(browser, "Directory", directory);
        ASSERT_NE(caption, nullptr);
        // It reads apart from every other text of the window.
        for (const layoutcheck::Fault& f : layoutcheck::touchingTexts(s.frame(), browser, {browser->itemPicture()}))
            EXPECT_EQ(f.view.find(layoutcheck::nameOf(caption)), std::string::npos) << f.rule << ": " << f.view;
        caption->setVisible(false);
        const std::vector<std::string> uncaptioned = directoryFaults();
        caption->setVisible(true);
        EXPECT_EQ(uncaptioned, std::vector<std::string>{"caption: " + menu + " shows only its choice"});
        EXPECT_TRUE(directoryFaults().empty()) << layoutcheck::lines(directoryFaults());
    }
}

// The item information opened by its button over the full patch browser stands in front
// of the browser's views and hides those it covers (a click there reaches the panel, not
// them); its "Close" shows them all again and the button that opened it goes dark.
TEST(ProductBrowserLayoutCheck, TheItemInformationHidesWhatItCoversUntilItsCloseIsClicked)
{
    ASSERT_TRUE(producteditor::freshInstall());
    PartEditorInstalled installed;
    producteditor::Session s;
    ASSERT_TRUE(s.open());
    auto* window = dynamic_cast<ProductMasterPane*>(s.window());
    ASSERT_NE(window, nullptr);
    Shown shown{s, window};
    window->showMainPage(0);
    s.idle(1);
    ASSERT_NE(shown.editor(), nullptr);
    shown.editor()->showPartPage(PartEditor::kBrowserPartPage);
    s.idle(1);
    PatchBrowserPane* browser = shown.browser();
    ASSERT_TRUE(browser && !browser->compactMode());
    producteditor::clickBrowserRow(s, browser, 0);
    s.idle(1);
    const kit::View* share = browser->shareButton();
    ASSERT_TRUE(share && shownOnScreen(share));
    const kit::View* directory = captionOf(browser, browser->directoryMenu(), "Directory");
    ASSERT_NE(directory, nullptr);

    const auto clickAt = [&](const kit::View* v) {
        const kit::Point p = producteditor::centreInWindow(const_cast<kit::View*>(v));
        s.driver->click(p.x, p.y);
        s.idle(1);
    };
    clickAt(browser->infoButton());
    InfoPane* info = browser->infoPane();
    ASSERT_TRUE(info->isContentShown());
    const kit::Rect face = info->image()->frameRect();
    EXPECT_FALSE(shownOnScreen(share)) << "the share button lies under the panel";
    // The directory menu lies under it too; its caption, left of the panel, goes with it.
    ASSERT_FALSE(shownOnScreen(browser->directoryMenu()));
    EXPECT_FALSE(shownOnScreen(directory)) << "\"Directory\" shows without its menu";
    const std::vector<kit::View*> hidden = browser->viewsUnderPanel();
    ASSERT_FALSE(hidden.empty());
    for (const kit::View* v : hidden) {
        const kit::Rect r = v->frameRect();
        EXPECT_TRUE(r.left < face.right && face.left < r.right && r.top < face.bottom && face.top < r.bottom)
            << layoutcheck::nameOf(v) << " hidden without lying under the panel";
    }
    // The panel is the browser's last view: drawn over the rest.
    EXPECT_EQ(browser->getChildren().back(), static_cast<kit::View*>(info));
    // A click where the share button lies reaches the panel: it stays open.
    clickAt(share);
    EXPECT_TRUE(info->isContentShown());

    EXPECT_GT(browser->infoButton()->getValue(), 0.5f) << "lit while its panel shows";
    clickAt(info->closeLabel());
    EXPECT_FALSE(info->isContentShown());
    EXPECT_LT(browser->infoButton()->getValue(), 0.5f) << "dark again";
    EXPECT_TRUE(browser->viewsUnderPanel().empty());
    for (const kit::View* v : hidden)
        EXPECT_TRUE(v->isVisible()) << layoutcheck::nameOf(v);
    EXPECT_TRUE(shownOnScreen(share));
    EXPECT_TRUE(shownOnScreen(directory)) << "the directory menu's caption back with it";
}

} // namespace browserlayout

namespace browserlayout {

// The compact columns as a musician reads them: the part's patch column and the multi
// column, each reached by its switch in the top strip, first as anyone meets them, then
// with the sound designer's tools switched on in the System page (they take room in each
// column). The search field's name reads once (its placeholder, no caption beside it
// saying it again) and reads on the field's face; no text stands within a caption's
// reach of the column's expand button in its row (it would read as its name, "Expand
// Locks") and no control or text touches it from any side (a button on it reads as one
// with it); the item picture box, which has no room in a column, counts as hidden.
TEST(ProductBrowserLayoutCheck, EachCompactColumnNamesItsSearchFieldOnceReadablyAndKeepsItsExpandButtonClear)
{
    onBrowserAfterInstall(0, [&](producteditor::ProductOnScreen& screen, producteditor::Session& s,
                                 ProductMasterPane* window, Shown& shown) {
        struct Column {
            const char* name;
            kit::Point strip;
            int page;
            std::function<BrowserPane*()> browser;
            std::function<kit::View*()> expand;
        };
        const Column columns[] = {
            {"the part's patch column", kit::Point(kStripLeft + 16, kStripTop + 10), 0,
             [&] { return static_cast<BrowserPane*>(shown.browser()); },
             [&] { return shown.browser() ? static_cast<kit::View*>(shown.browser()->layoutControl()) : nullptr; }},
            {"the multi column", kit::Point(kStripLeft + 297, kStripTop + 10), ProductMasterPane::kMultiPage,
             [&] { return static_cast<BrowserPane*>(window->multiBrowser()); },
             [&] { return window->multiBrowser() ? static_cast<kit::View*>(window->multiBrowser()->openControl()) : nullptr; }},
        };
        const auto checkColumn = [&](const Column& c, bool designer) {
            SCOPED_TRACE(std::string(c.name) + (designer ? ", sound designer's tools on" : ""));
            ASSERT_TRUE(screen.clickUntil(c.strip, [&] {
                BrowserPane* b = c.browser();
                return window->shownMainPage() == c.page && b && b->compactMode() && shownOnScreen(b->searchField()) && c.expand() &&
                       shownOnScreen(c.expand()) && b->itemList()->lineCount() > 0 &&
                       (!designer || (b->attributeToolsButton() && shownOnScreen(b->attributeToolsButton())));
            }));
            s.idle(1);
            BrowserPane* browser = c.browser();
            EXPECT_EQ(browser->searchField()->displayText(), ColumnBrowserPane::kSearchPlaceholder);
            const kit::View* again = captionOf(browser, browser->searchField(), ColumnBrowserPane::kSearchPlaceholder);
            EXPECT_EQ(again, nullptr) << "the field's name read twice: " << (again ? layoutcheck::nameOf(again) : "");
            EXPECT_GE(layoutcheck::inkContrast(s.frame(), browser->searchField()), 3.0) << "the placeholder does not read";
            const std::vector<layoutcheck::Fault> lost = layoutcheck::nowhere(pictureBoxTexts(browser));
            EXPECT_TRUE(lost.empty()) << layoutcheck::describe(c.name, lost);
            // The shown texts of the window in the expand button's row, beside it, and every
            // shown control or text touching it.
            const kit::Rect button = c.expand()->frameRect();
            std::function<void(const kit::View*)> walk = [&](const kit::View* v) {
                if (!v->isVisible() || v == c.expand())
                    return;
                auto* text = dynamic_cast<const kit::ParamDisplay*>(v);
                const bool hasText = text && !layoutcheck::textOf(v).empty();
                if (hasText) {
                    const kit::Rect ink = layoutcheck::drawnTextBox(text);
                    if (ink.top < button.bottom && button.top < ink.bottom)
                        EXPECT_GT(layoutcheck::gap(button, ink), layoutcheck::kCaptionReach)
                            << layoutcheck::nameOf(v) << " beside the expand button at " << layoutcheck::nameOf(c.expand());
                }
                // Side by side closer than a space, above or below closer than the room
                // between lines.
                if ((hasText || layoutcheck::clickable(v)) && v->getWidth() > 0 && v->getHeight() > 0)
                    EXPECT_FALSE(layoutcheck::tooClose(button, layoutcheck::clickArea(v)))
                        << layoutcheck::nameOf(v) << " touches the expand button at " << layoutcheck::nameOf(c.expand());
                if (dynamic_cast<const ListPane*>(v))
                    return;
                if (auto* group = dynamic_cast<const kit::Container*>(v))
                    for (const kit::View* child : group->getChildren())
                        walk(child);
            };
            walk(s.frame());
        };
        for (const Column& c : columns)
            checkColumn(c, false);
        // The System page's designer switch, as a person sets it.
        ASSERT_TRUE(screen.clickUntil(kit::Point(kStripLeft + 364, kStripTop + 10),
                                      [&] { return window->shownMainPage() == ProductMasterPane::kSettingsPage; }));
        auto* system = dynamic_cast<SystemSettingsPane*>(window->settingsPage());
        ASSERT_TRUE(system && system->designerMenu());
        ASSERT_TRUE(screen.choose(system->designerMenu(), {"ON"}));
        ASSERT_TRUE(brastel::test::eventually([] { return soundDesignerMode(); }, [&] { s.idle(1); }));
        for (const Column& c : columns)
            checkColumn(c, true);
        setSoundDesignerMode(false);
    });
}

// The full patch browser reached by its expand button: the part's picture, whose frame
// lines run along the part's area (its corner at 269, 110), draws nowhere behind the
// browser's columns; where no view of the browser draws, the window shows its panel.
TEST(ProductBrowserLayoutCheck, NoLineOfThePartsPictureRunsBehindTheFullBrowser)
{
    onBrowserAfterInstall(3, [&](producteditor::ProductOnScreen&, producteditor::Session& s,
                                 ProductMasterPane*, Shown& shown) {
        const kit::Rect place = layoutcheck::picturePlace(shown.editor());
        ASSERT_GT(place.width(), 0) << "the part draws its picture";
        const std::vector<std::string> marks = layoutcheck::linesBehind(s.frame(), shown.browser(), place, kit::art::kPanel);
        EXPECT_TRUE(marks.empty()) << marks.size() << " points of the picture's lines show behind the browser, the first at "
                                   << (marks.empty() ? "" : marks.front());
    });
}

} // namespace browserlayout

namespace browserlayout {

// Each panel of the full patch browser opened by its button with a patch chosen: while
// it shows no control or text of the window (the browser's or any other) lies under its
// face, and the panel's close shows again every view that showed before.
TEST(ProductBrowserLayoutCheck, EachBrowserPanelHidesTheWindowsViewsUnderItAndItsCloseShowsThemAgain)
{
    struct Panel {
        const char* name;
        std::function<kit::View*(PatchBrowserPane*)> button;
        std::function<TwoPageImagePane*(PatchBrowserPane*)> panel;
        std::function<kit::View*(PatchBrowserPane*)> close;
    };
    const Panel panels[] = {
        {"the tag editor", [](PatchBrowserPane* b) { return static_cast<kit::View*>(b->editTagsButton()); },
         [](PatchBrowserPane* b) { return static_cast<TwoPageImagePane*>(b->tagEditor()); },
         [](PatchBrowserPane* b) { return static_cast<kit::View*>(b->tagEditor()->closeButton()); }},
        {"the item information", [](PatchBrowserPane* b) { return static_cast<kit::View*>(b->infoButton()); },
         [](PatchBrowserPane* b) { return static_cast<TwoPageImagePane*>(b->infoPane()); },
         [](PatchBrowserPane* b) { return static_cast<kit::View*>(b->infoPane()->closeLabel()); }},
    };
    // The full browser with a patch chosen, as the part browsers' check reaches it.
    onBrowserAfterInstall(4, [&](producteditor::ProductOnScreen& screen, producteditor::Session& s,
                                 ProductMasterPane*, Shown& shown) {
        PatchBrowserPane* browser = shown.browser();
        for (const Panel& p : panels) {
            SCOPED_TRACE(p.name);
            TwoPageImagePane* panel = p.panel(browser);
            ASSERT_NE(panel, nullptr);
            std::vector<const kit::View*> before;
            layoutcheck::shownReadables(s.frame(), panel, before);
            ASSERT_TRUE(screen.clickUntil(producteditor::centreInWindow(p.button(browser)),
                                          [&] { return panel->isContentShown(); }));
            const kit::Rect face = panel->image()->frameRect();
            const std::vector<std::string> under =
                screen.untilNone([&] { return layoutcheck::shownUnder(s.frame(), panel, face); });
            EXPECT_TRUE(under.empty()) << "shown under the panel:" << layoutcheck::lines(under);
            EXPECT_FALSE(browser->viewsUnderPanel().empty());

            // Its close: what showed before shows again.
            ASSERT_TRUE(screen.clickUntil(producteditor::centreInWindow(p.close(browser)),
                                          [&] { return !panel->isContentShown(); }));
            const std::vector<std::string> hidden =
                screen.untilNone([&] { return layoutcheck::hiddenSince(before, s.frame(), panel); });
            EXPECT_TRUE(hidden.empty()) << "hidden after its close:" << layoutcheck::lines(hidden);
            EXPECT_TRUE(browser->viewsUnderPanel().empty());
        }
    });
}

} // namespace browserlayout

namespace browserlayout {

// The faults that name a view of the pane (overlaps with views outside it too).
std::vector<layoutcheck::Fault> faultsNaming(const std::vector<layoutcheck::Fault>& faults, const kit::View* pane)
{
    return layoutcheck::faultsOf(faults, pane, layoutcheck::Naming::Either);
}

// The tag editor as a musician meets it after an install: opened by the full browser's
// "Edit Tags" over a chosen factory patch, a row's attribute chosen, a value ticked, the
// grid of values and back, then closed. Each page passes the check, the editor's own
// views and any view beside them; the editor fills the window below the top strip.
TEST(ProductBrowserLayoutCheck, TheTagEditorReachedByClicksPassesTheCheck)
{
    onBrowserAfterInstall(0, [&](producteditor::ProductOnScreen& screen, producteditor::Session& s,
                                 ProductMasterPane*, Shown& shown) {
        const auto tags = [&shown] { return shown.browser()->tagEditor(); };
        // The value label the tick step clicks: the first one with a value, not ticked.
        StyledTextLabel* ticked = nullptr;
        const auto firstUnticked = [&] {
            for (int i = 0; i < tags()->valueLabelCount(); ++i) {
                StyledTextLabel* label = tags()->valueLabel(i);
                if (*label->text() && label->getValue() < 0.5f && GOPane::isShownInFrame(label))
                    return label;
            }
            return static_cast<StyledTextLabel*>(nullptr);
        };
        // The type chosen by the row step: the first row whose values can be ticked.
        std::string chosenType;
        const std::vector<BrowserWay> ways = {
            browserWays()[0],
            browserWays()[2],
            browserWays()[3],
            {"Tag editor, from Edit Tags",
             [](Shown& p) { return producteditor::centreInWindow(p.browser()->editTagsButton()); },
             [&](Shown&) { return tags()->isOpen(); }},
            {"Tag editor, a row's attribute chosen",
             [&](Shown&) {
                 for (int row = 0; row < TagEditPane::kRowCount && chosenType.empty(); ++row) {
                     const std::string type = tags()->typeButton(row)->text();
                     SimpleString values("");
                     tags()->valueText(row)->getAllText(values);
                     if (!type.empty() && std::string(values.text()).rfind("[Automatic]", 0) != 0 &&
                         type != tags()->currentType().text())
                         chosenType = type;
                 }
                 for (int row = 0; row < TagEditPane::kRowCount; ++row)
                     if (tags()->typeButton(row)->text() == chosenType)
                         return producteditor::centreInWindow(tags()->typeButton(row));
                 ADD_FAILURE() << "no row with values to tick";
                 return kit::Point(0, 0);
             },
             [&](Shown&) { return !chosenType.empty() && tags()->currentType().text() == chosenType; }},
            {"Tag editor, a value ticked",
             [&](Shown&) {
                 ticked = firstUnticked();
                 if (!ticked) {
                     ADD_FAILURE() << "no value to tick for " << chosenType;
                     return kit::Point(0, 0);
                 }
                 const kit::Rect r = ticked->frameRect();
                 return kit::Point(int((r.left + r.right) / 2), int((r.top + r.bottom) / 2));
             },
             [&](Shown&) { return ticked && ticked->getValue() > 0.5f; }},
            {"Tag editor, the grid of values",
             [&](Shown&) { return producteditor::centreInWindow(tags()->gridToggle()); },
             [&](Shown&) { return tags()->pages()->getCurrentPage() == 1; }},
            {"Tag editor, the rows again",
             [&](Shown&) { return producteditor::centreInWindow(tags()->gridToggle()); },
             [&](Shown&) { return tags()->pages()->getCurrentPage() == 0; }},
            {"Part 1: full patch browser, the tag editor closed",
             [&](Shown&) { return producteditor::centreInWindow(tags()->closeButton()); },
             [&](Shown&) { return !tags()->isOpen(); }},
        };
        for (const BrowserWay& way : ways) {
            const kit::Point p = way.click(shown);
            ASSERT_TRUE(screen.click(p)) << way.name;
            ASSERT_TRUE(brastel::test::eventually([&] { return way.reached(shown); }, [&] { s.idle(1); }))
                << way.name;
            s.idle(1);
            // The item's picture lies under the item's name, title and size; the faces of
            // the editor's value lists (their drag surface and face) under the values.
            std::vector<const kit::View*> under = {shown.browser()->itemPicture()};
            if (tags()->viewsBuilt())
                for (ScrollPane* list : {tags()->valueList(), tags()->gridList()}) {
                    under.push_back(list->getOverlay());
                    under.push_back(list->getFaceLabel());
                }
            const std::vector<layoutcheck::Fault> all = layoutcheck::check(s.frame(), under);
            std::vector<layoutcheck::Fault> faults = browserFaults(all, shown.browser());
            if (tags()->isOpen()) {
                // The editor's views beside any view of the window.
                for (const layoutcheck::Fault& f : faultsNaming(all, tags()))
                    if (std::none_of(faults.begin(), faults.end(),
                                     [&](const layoutcheck::Fault& g) { return g.rule == f.rule && g.view == f.view; }))
                        faults.push_back(f);
                // Inside the window, below the top strip.
                const kit::Rect face = tags()->image()->frameRect();
                EXPECT_EQ(face.top, 70) << way.name;
                EXPECT_EQ(face.left, 0) << way.name;
                EXPECT_EQ(face.width(), TagEditPane::kWidth) << way.name;
                EXPECT_EQ(face.height(), TagEditPane::kHeight) << way.name;
            }
            EXPECT_TRUE(faults.empty()) << layoutcheck::describe(way.name, faults);
            if (std::getenv("BRASTEL_LAYOUT_REPORT"))
                std::printf("%s", layoutcheck::describe(way.name, faults).c_str());
        }
    });
}

} // namespace browserlayout

namespace browserlayout {

// The browser's views' faults on the page shown, printed with BRASTEL_LAYOUT_REPORT=1.
// The project name field opens over the project menu it names: laid over it.
void expectNoBrowserFaults(producteditor::Session& s, PatchBrowserPane* browser, const char* page)
{
    s.idle(1);
    const std::vector<layoutcheck::Fault> faults = browserFaults(
        layoutcheck::check(s.frame(), {browser->itemPicture(), browser->projectNameField()}), browser);
    EXPECT_TRUE(faults.empty()) << layoutcheck::describe(page, faults);
    if (std::getenv("BRASTEL_LAYOUT_REPORT"))
        std::printf("%s", layoutcheck::describe(page, faults).c_str());
}

bool projectKnown(const char* name)
{
    StringList names;
    copyProjectNames(names);
    return names.indexOf(name) >= 0;
}

// The row of a list pane that reads `text`, -1 when none does.
int rowReading(ListPane* list, const char* text)
{
    for (int i = 0; list && i < list->lineCount(); ++i) {
        SimpleString line("", SimpleString::zeroed);
        list->getLineText(i, line);
        if (line.compare(text) == 0)
            return i;
    }
    return -1;
}

// The projects pages of the full patch browser, each reached by clicks from the one
// before with a patch chosen: "Create Project" opens the name field over the menu, a
// name typed there and Return makes the project, the project's own entry puts the
// chosen patch into it, "Show Projects" turns the second column into the projects,
// the project chosen there lists its patch alone, and "Rename Project" opens the field
// on the name again.
TEST(ProductBrowserLayoutCheck, EachProjectsPageReachedByClicksPassesTheCheck)
{
    if (producteditor::ProductOnScreen::ranUnderXvfbElsewhere())
        return;
    const std::string data = producteditor::productDataFolder();
    ASSERT_EQ(data.rfind(brastel::test::sandboxDir(), 0), 0u) << data;
    ASSERT_EQ(brastel::test::runCommand("rm -rf '" + data + "'"), 0);
    ASSERT_TRUE(brastel::test::installFactoryDataOf(BRASTEL_MODULE));
    // The musician's own patches: a project tag is written into the item's file.
    const producteditor::TaggedPatch patches[] = {{"User", "Amber Pad", "Category=Pad"},
                                                  {"User", "Birch Lead", "Category=Lead"}};
    producteditor::saveTaggedPatches(patches);
    DadudOzuduv::releaseSearchIndexes();

    producteditor::ProductOnScreen screen;
    ASSERT_TRUE(screen.openOnData());
    producteditor::Session& s = screen.s;
    ProductMasterPane* window = screen.window;
    Shown shown{s, window};
    // The full browser with a patch chosen, as the part browsers' check reaches it.
    ASSERT_TRUE(reachBrowserWays(screen, shown, 4));
    PatchBrowserPane* browser = shown.browser();
    ASSERT_NE(browser, nullptr);
    LibraryItemRef chosen;
    ASSERT_TRUE(browser->getSelectedItem(chosen));
    const std::string patch = chosen.name.text();
    TextEditField* field = browser->projectNameField();
    ASSERT_NE(field, nullptr);
    const auto fieldShows = [&](const char* text) {
        SimpleString shownText("", SimpleString::zeroed);
        field->getText(shownText);
        return shownOnScreen(field) && shownText.compare(text) == 0;
    };

    ASSERT_TRUE(screen.choose(browser->projectMenu(), {"Create Project"}));
    ASSERT_TRUE(brastel::test::eventually([&] { return fieldShows("<project name>"); }, [&] { s.idle(1); }))
        << "the name field opens over the menu";
    expectNoBrowserFaults(s, browser, "Projects: Create Project, the name field open");

    ASSERT_TRUE(screen.clickUntil(producteditor::centreInWindow(field), [&] { return field->isEnlarged(); }))
        << "a click starts editing";
    // The keys reach the name field being typed into.
    ASSERT_EQ(brastel::test::runCommand("xdotool type --window " + screen.editorWindow + " 'Stage Set'"), 0);
    ASSERT_TRUE(brastel::test::eventually([&] { return field->getEditText() == "Stage Set"; }, [&] { s.idle(1); }))
        << "typed: \"" << field->getEditText() << "\"";
    ASSERT_EQ(brastel::test::runCommand("xdotool key --window " + screen.editorWindow + " Return"), 0);
    ASSERT_TRUE(brastel::test::eventually([&] { return projectKnown("Stage Set") && !shownOnScreen(field); },
                                          [&] { s.idle(1); }))
        << "Return makes the project typed";
    expectNoBrowserFaults(s, browser, "Projects: a project created");

    ASSERT_TRUE(screen.choose(browser->projectMenu(), {"Stage Set"}));
    const auto inProject = [&] {
        LibraryItemRef item;
        return browser->getSelectedItem(item) && patch == item.name.text() &&
               item.attributes.contains(BrowserPane::kProjectAttribute, "Stage Set");
    };
    ASSERT_TRUE(brastel::test::eventually(inProject, [&] { s.idle(1); })) << "the chosen patch put into the project";
    expectNoBrowserFaults(s, browser, "Projects: the chosen patch put into Stage Set");

    ASSERT_TRUE(screen.choose(browser->projectMenu(), {"Show Projects"}));
    ListPane* projects = browser->levelList(1);
    ASSERT_NE(projects, nullptr);
    ASSERT_TRUE(brastel::test::eventually(
        [&] { return browser->headerMenu(1)->getSelectedIndex() == 1 && rowReading(projects, "Stage Set") >= 0; },
        [&] { s.idle(1); }))
        << "the second column lists the projects";
    expectNoBrowserFaults(s, browser, "Projects: Show Projects");

    const int row = rowReading(projects, "Stage Set");
    TextList* rows = projects->getList();
    const kit::Rect r = rows->getViewSize();
    const kit::Point at = rows->localToFrame(
        kit::Point(r.left + 30, r.top + 2 + (row - rows->getTopLine() + 0.5) * rows->getLineHeight()));
    ListPane* items = browser->itemList();
    ASSERT_TRUE(screen.clickUntil(at, [&] { return items->lineCount() == 1 && rowReading(items, patch.c_str()) == 0; }))
        << "the project lists its patch alone";
    expectNoBrowserFaults(s, browser, "Projects: Stage Set chosen in its column");

    ASSERT_TRUE(screen.choose(browser->projectMenu(), {"Rename Project", "Stage Set"}));
    ASSERT_TRUE(brastel::test::eventually([&] { return fieldShows("Stage Set"); }, [&] { s.idle(1); }))
        << "the name field opens on the project's name";
    expectNoBrowserFaults(s, browser, "Projects: Rename Project, the name field open");
}

} // namespace browserlayout

namespace browserlayout {

// Menus open on screen as a person meets them; the save dialog gets the place a person
// picks in it (the dialog itself is ModuleDialogsOnScreen's), and any other question or
// notice is recorded.
struct SaveDialogAnswered : kit::ScriptedResponder {
    std::int32_t chooseMenuEntry(kit::OptionMenu& menu) override { return kit::ModalResponder::chooseMenuEntry(menu); }
};

// The save pane's pages, each reached by a click from the one before: the pane open,
// the name field opened by a click on the name, a row's attribute chosen, the grid of
// values and back, then Close. Each page passes the check (the pane's views beside any
// view of the window) with the pane over the window below the top strip.
void checkSavePanePages(producteditor::EditorOnScreen& screen, Shown& shown, SaveItemPane* pane,
                        const char* kind)
{
    producteditor::Session& s = screen.s;
    std::string chosenType;
    const auto title = [kind](const char* step) { return std::string(kind) + " save pane, " + step; };
    struct Step {
        std::string name;
        Target click;
        std::function<bool(Shown&)> reached;
        // A key pressed instead of the click.
        const char* key = nullptr;
    };
    const std::vector<Step> steps = {
        {title("the name field opened by a click on the name"),
         [&](Shown&) { return producteditor::centreInWindow(pane->nameLabel()); },
         [&](Shown&) { return pane->editField()->isVisible() && pane->editField()->isEnlarged(); }},
        {title("the name field closed by Return"), nullptr, [&](Shown&) { return !pane->editField()->isVisible(); },
         "Return"},
        {title("a row's attribute chosen"),
         [&](Shown&) {
             for (int row = 0; row < TagEditPane::kRowCount && chosenType.empty(); ++row) {
                 const std::string type = pane->typeButton(row)->text();
                 if (!type.empty() && type != pane->currentType().text())
                     chosenType = type;
             }
             for (int row = 0; row < TagEditPane::kRowCount; ++row)
                 if (!chosenType.empty() && pane->typeButton(row)->text() == chosenType)
                     return producteditor::centreInWindow(pane->typeButton(row));
             // A single row: its own type again.
             chosenType = pane->typeButton(0)->text();
             return producteditor::centreInWindow(pane->typeButton(0));
         },
         [&](Shown&) {
             return !chosenType.empty() && pane->currentType().text() == chosenType && !pane->editField()->isVisible();
         }},
        {title("the grid of values"), [&](Shown&) { return producteditor::centreInWindow(pane->gridToggle()); },
         [&](Shown&) { return pane->pages()->getCurrentPage() == 1; }},
        {title("the rows again"), [&](Shown&) { return producteditor::centreInWindow(pane->gridToggle()); },
         [&](Shown&) { return pane->pages()->getCurrentPage() == 0; }},
        {title("closed by Close"), [&](Shown&) { return producteditor::centreInWindow(pane->closeButton()); },
         [&](Shown&) { return !pane->isOpen(); }},
    };
    const auto check = [&](const std::string& page) {
        s.idle(1);
        std::vector<const kit::View*> under = {shown.browser()->itemPicture()};
        if (pane->viewsBuilt())
            for (ScrollPane* list : {pane->valueList(), pane->gridList()}) {
                under.push_back(list->getOverlay());
                under.push_back(list->getFaceLabel());
            }
        // The name field opens over the name it edits.
        if (pane->viewsBuilt() && pane->editField()->isVisible())
            under.push_back(pane->editField());
        const std::vector<layoutcheck::Fault> all = layoutcheck::check(s.frame(), under);
        std::vector<layoutcheck::Fault> faults;
        if (pane->isOpen()) {
            faults = faultsNaming(all, pane);
            const kit::Rect face = pane->image()->frameRect();
            EXPECT_EQ(face.top, 70) << page;
            EXPECT_EQ(face.left, 0) << page;
            EXPECT_EQ(face.width(), TagEditPane::kWidth) << page;
            EXPECT_EQ(face.height(), TagEditPane::kHeight) << page;
            // Its buttons and texts lie in the window, where a click reaches them.
            const kit::Rect window = s.frame()->getViewSize();
            for (const kit::View* v : {static_cast<const kit::View*>(pane->saveButton()),
                                       static_cast<const kit::View*>(pane->closeButton()),
                                       static_cast<const kit::View*>(pane->nameLabel()),
                                       static_cast<const kit::View*>(pane->toolsMenu())}) {
                const kit::Rect r = v->frameRect();
                EXPECT_TRUE(r.left >= window.left && r.right <= window.right && r.top >= window.top &&
                            r.bottom <= window.bottom)
                    << page << ": " << layoutcheck::nameOf(v);
                EXPECT_TRUE(shownOnScreen(v)) << page << ": " << layoutcheck::nameOf(v);
            }
        } else {
            faults = browserFaults(all, shown.browser());
        }
        EXPECT_TRUE(faults.empty()) << layoutcheck::describe(page, faults);
        if (std::getenv("BRASTEL_LAYOUT_REPORT"))
            std::printf("%s", layoutcheck::describe(page, faults).c_str());
    };
    check(title("open"));
    for (const Step& step : steps) {
        // Without a row there is no attribute to choose (a multi's place gives only
        // the library and category, which the rows do not show).
        if (step.name == title("a row's attribute chosen") && !*pane->typeButton(0)->text())
            continue;
        if (step.key) {
            ASSERT_EQ(brastel::test::runCommand("xdotool key --window " + screen.editorWindow + " " + step.key), 0);
            ASSERT_TRUE(brastel::test::eventually([&] { return step.reached(shown); }, [&] { s.idle(1); }))
                << step.name;
        } else {
            ASSERT_TRUE(screen.clickUntil(step.click(shown), [&] { return step.reached(shown); })) << step.name;
        }
        check(step.name);
    }
}

// The part's save pane as a musician meets it after an install: a shipped patch chosen in
// part 1's browser, then "Save Patch As" in the Commands menu.
TEST(ProductBrowserLayoutCheck, TheSavePaneFromSavePatchAsPassesTheCheck)
{
    onBrowserAfterInstall(2, [&](producteditor::ProductOnScreen& screen, producteditor::Session& s,
                                 ProductMasterPane* window, Shown& shown) {
        auto* pane = dynamic_cast<SaveItemPane*>(shown.editor()->savePane());
        ASSERT_NE(pane, nullptr);
        SaveDialogAnswered asked;
        producteditor::ResponderScope scope(&asked);
        ASSERT_TRUE(screen.choose(window->commandMenu(0), {"Save Patch As"}));
        ASSERT_TRUE(brastel::test::eventually([&] { return pane->isOpen(); }, [&] { s.idle(1); }));
        checkSavePanePages(screen, shown, pane, "Patch");
        for (const auto& request : asked.requests())
            ADD_FAILURE() << "asked " << request.kind << ": " << request.title << " " << request.message;
    });
}

// The window's multi save pane: "Save Multi" in the Commands menu, a category folder of
// the User multis picked in the save dialog, then the pane with the tags it gives.
TEST(ProductBrowserLayoutCheck, TheMultiSavePaneFromSaveMultiPassesTheCheck)
{
    std::string data;
    onBrowserAfterInstall(1, [&](producteditor::ProductOnScreen& screen, producteditor::Session& s,
                                 ProductMasterPane* window, Shown& shown) {
        SaveItemPane* pane = window->multiSavePane();
        ASSERT_NE(pane, nullptr);
        const std::string category = data + "/Settings Library/Multis/User/Evening Sets";
        brastel::test::makeFolders(category);
        SaveDialogAnswered asked;
        asked.queuePaths({category + "/Stage Set.mlt_brs"});
        producteditor::ResponderScope scope(&asked);
        ASSERT_TRUE(screen.choose(window->commandMenu(0), {"Save Multi"}));
        ASSERT_TRUE(brastel::test::eventually([&] { return pane->isOpen(); }, [&] { s.idle(1); }));
        EXPECT_STREQ(pane->nameLabel()->text(), "Stage Set");
        EXPECT_STREQ(pane->categoryLabel()->text(), "Evening Sets");
        checkSavePanePages(screen, shown, pane, "Multi");
        ASSERT_FALSE(asked.requests().empty());
        EXPECT_EQ(asked.requests()[0].kind, "file");
        for (size_t i = 1; i < asked.requests().size(); ++i)
            ADD_FAILURE() << "asked " << asked.requests()[i].kind << ": " << asked.requests()[i].title << " "
                          << asked.requests()[i].message;
    }, &data);
}

} // namespace browserlayout

namespace browserlayout {

// The check's rule for texts, on the full patch browser: its captions keep clear of
// each other; one moved to end less than a space before another's ink (or over it) fails
// with both named, and one moved a little further passes.
TEST(ProductBrowserLayoutCheck, TwoTextsSideBySideCloserThanASpaceFailTheCheckWithBothNamed)
{
    ASSERT_TRUE(producteditor::freshInstall());
    PartEditorInstalled installed;
    producteditor::Session s;
    ASSERT_TRUE(s.open());
    PatchBrowserPane* browser = producteditor::showPartZeroBrowser(s);
    ASSERT_TRUE(browser && !browser->compactMode());
    EXPECT_TRUE(layoutcheck::touchingTexts(s.frame(), browser).empty())
        << layoutcheck::describe("full page", layoutcheck::touchingTexts(s.frame(), browser));
    TextLabel* info = shownCaption(browser, "Info");
    TextLabel* lock = shownCaption(browser, "Lock");
    ASSERT_TRUE(info && lock);
    const kit::Rect home = info->getViewSize();
    const kit::Rect drawn = layoutcheck::drawnTextBox(info);
    const kit::Rect other = layoutcheck::drawnTextBox(lock);
    ASSERT_LT(std::abs(drawn.bottom - other.bottom), 1.5) << "one caption row";
    const struct {
        double gap;  // from the moved text's end to the other's start
        size_t faults;
    } cases[] = {{-4, 1}, {0, 1}, {layoutcheck::kTextClearance - 1, 1}, {layoutcheck::kTextClearance + 1, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.gap);
        const double dx = other.left - c.gap - drawn.right;
        info->setViewSize(kit::Rect(home.left + dx, home.top, home.right + dx, home.bottom), true);
        const std::vector<layoutcheck::Fault> faults = layoutcheck::touchingTexts(s.frame(), browser);
        ASSERT_EQ(faults.size(), c.faults) << layoutcheck::describe("moved", faults);
        if (c.faults) {
            EXPECT_EQ(faults[0].rule, "texts");
            EXPECT_NE(faults[0].view.find("\"Info\""), std::string::npos) << faults[0].view;
            EXPECT_NE(faults[0].view.find("\"Lock\""), std::string::npos) << faults[0].view;
        }
    }
    info->setViewSize(home, true);
    EXPECT_TRUE(layoutcheck::touchingTexts(s.frame(), browser).empty());
}

// The window's load bar shows over the compact column's top row while a load reports
// its progress, then "Complete": none of the column's controls (its expand button
// first) lies under it, where the bar would hide it and take its clicks.
TEST(ProductBrowserLayoutCheck, TheWindowsLoadBarLiesClearOfTheCompactColumnsControls)
{
    ASSERT_TRUE(producteditor::freshInstall());
    PartEditorInstalled installed;
    producteditor::Session s;
    ASSERT_TRUE(s.open());
    auto* window = dynamic_cast<ProductMasterPane*>(s.window());
    ASSERT_NE(window, nullptr);
    Shown shown{s, window};
    window->showMainPage(0);
    s.idle(1);
    ASSERT_NE(shown.editor(), nullptr);
    shown.editor()->showPartPage(PartEditor::kVorlPage);
    s.idle(1);
    PatchBrowserPane* browser = shown.browser();
    ASSERT_TRUE(browser && browser->compactMode());
    ProgressDisplay* bar = window->idleProgressDisplay();
    kit::View* holder = window->progressDisplay();
    ASSERT_TRUE(bar && holder);
    bar->setVisible(true);
    bar->setStatusText("Complete");
    const kit::Rect place = holder->frameRect();
    ASSERT_GT(place.width(), 0);
    ASSERT_TRUE(shownOnScreen(browser->layoutControl()));

    std::vector<std::string> under;
    std::function<void(const kit::View*)> walk = [&](const kit::View* v) {
        if (!shownOnScreen(v) || v->getWidth() <= 0 || v->getHeight() <= 0)
            return;
        const kit::Rect r = v->frameRect();
        const bool drawn = layoutcheck::clickable(v) || !layoutcheck::textOf(v).empty();
        if (drawn && std::min(r.right, place.right) - std::max(r.left, place.left) > 0.5 &&
            std::min(r.bottom, place.bottom) - std::max(r.top, place.top) > 0.5)
            under.push_back(layoutcheck::nameOf(v));
        if (dynamic_cast<const ListPane*>(v))
            return;
        if (auto* c = dynamic_cast<const kit::Container*>(v))
            for (const kit::View* child : c->getChildren())
                walk(child);
    };
    walk(browser);
    std::string names;
    for (const std::string& name : under)
        names += name + "\n";
    EXPECT_TRUE(under.empty()) << "under the load bar at " << layoutcheck::nameOf(holder) << ":\n" << names;
}

} // namespace browserlayout


namespace browserlayout {

// The full patch browser's second picture page (picture and progress) with its progress
// display shown part way: the bar's empty part shows the style's light track, as every
// progress bar of the window does, not the dark text colour that vanished on the box.
TEST(ProductBrowserLayoutCheck, TheSecondPicturePagesProgressTrackShowsTheStylesTrackColour)
{
    ASSERT_TRUE(producteditor::freshInstall());
    PartEditorInstalled installed;
    producteditor::Session s;
    ASSERT_TRUE(s.open());
    PatchBrowserPane* browser = producteditor::showPartZeroBrowser(s);
    ASSERT_TRUE(browser && !browser->compactMode());
    browser->setListMode(2);
    ASSERT_EQ(browser->infoPages()->getCurrentPage(), 2);
    ProgressDisplay* progress = browser->progressDisplay();
    ASSERT_NE(progress, nullptr);
    progress->setVisible(true);
    progress->setPercent(25);
    s.idle(1);
    ASSERT_TRUE(GOPane::isShownInFrame(progress->trackLabel()));
    s.frame()->drawAll();
    const kit::DrawContext* shot = s.frame()->getBackingContext();
    const double scale = double(shot->pixelWidth()) / s.frame()->getWidth();
    const kit::Rect track = progress->trackLabel()->frameRect();
    const kit::Rect bar = progress->barLabel()->frameRect();
    ASSERT_LT(bar.right, track.right - 20) << "a quarter of the track filled";
    // Points of the empty part clear of the centred percentage: its last fifth, on the
    // track's middle row and near its top and bottom.
    int seen = 0;
    for (double fx : {0.82, 0.9, 0.97})
        for (double fy : {0.2, 0.5, 0.8}) {
            const double x = track.left + fx * track.width(), y = track.top + fy * track.height();
            const kit::Color c = shot->pixelAt(int(x * scale), int(y * scale));
            EXPECT_EQ(std::make_tuple(int(c.red), int(c.green), int(c.blue)),
                      std::make_tuple(int(kit::art::kProgressTrack.red), int(kit::art::kProgressTrack.green),
                                      int(kit::art::kProgressTrack.blue)))
                << "at " << x << "," << y;
            ++seen;
        }
    EXPECT_EQ(seen, 9);
    // The filled part shows the bar's own colour, not the track's.
    const kit::Color filled = shot->pixelAt(int((bar.left + 3) * scale), int((bar.top + bar.height() / 2) * scale));
    EXPECT_NE(std::make_tuple(int(filled.red), int(filled.green), int(filled.blue)),
              std::make_tuple(int(kit::art::kProgressTrack.red), int(kit::art::kProgressTrack.green),
                              int(kit::art::kProgressTrack.blue)));
}

// The tag editor open over part 1's full browser with a value ticked, then part 2
// clicked in the top strip: the switch applies at once (the part's page going saves
// the edited tags and closes the editor, as its Save would), part 2 shows with no view
// of the window left hidden under the closed editor, and part 1 shown again has its
// full browser back whole (every view the editor covered shows), the editor closed and
// the ticked value saved.
TEST(ProductBrowserLayoutCheck, APartClickedInTheTopStripWhileTheTagEditorIsOpenShowsThatPartAndClosesTheEditor)
{
    onBrowserAfterInstall(4, [&](producteditor::ProductOnScreen& screen, producteditor::Session& s,
                                 ProductMasterPane* window, Shown& shown) {
        PatchBrowserPane* browser = shown.browser();
        TagEditPane* tags = browser->tagEditor();
        ASSERT_TRUE(screen.clickUntil(producteditor::centreInWindow(browser->editTagsButton()), [&] { return tags->isOpen(); }));
        // A row of the item's own tags chosen, and one of its values ticked by a click.
        int row = -1;
        for (int i = 0; i < TagEditPane::kRowCount && row < 0; ++i) {
            SimpleString values("");
            tags->valueText(i)->getAllText(values);
            if (*tags->typeButton(i)->text() && std::string(values.text()).rfind("[Automatic]", 0) != 0)
                row = i;
        }
        ASSERT_GE(row, 0) << "no row of the item's own tags";
        const std::string type = tags->typeButton(row)->text();
        ASSERT_TRUE(screen.clickUntil(producteditor::centreInWindow(tags->typeButton(row)),
                                      [&] { return tags->currentType().text() == type; }));
        StyledTextLabel* ticked = nullptr;
        ASSERT_TRUE(brastel::test::eventually(
            [&] {
                for (int i = 0; i < tags->valueLabelCount() && !ticked; ++i) {
                    StyledTextLabel* label = tags->valueLabel(i);
                    if (*label->text() && label->getValue() < 0.5f && GOPane::isShownInFrame(label))
                        ticked = label;
                }
                return ticked != nullptr;
            },
            [&] { s.idle(1); }));
        const std::string value = ticked->text();
        const kit::Rect r = ticked->frameRect();
        ASSERT_TRUE(screen.clickUntil(kit::Point(int((r.left + r.right) / 2), int((r.top + r.bottom) / 2)),
                                      [&] { return ticked->getValue() > 0.5f; }));

        const std::vector<kit::View*> covered = browser->viewsUnderPanel();
        ASSERT_FALSE(covered.empty());
        ASSERT_TRUE(screen.clickUntil(kit::Point(kStripLeft + 33 + 16, kStripTop + 10),
                                      [&] { return window->shownMainPage() == 1; }))
            << "part 2 not shown";
        EXPECT_FALSE(tags->isOpen()) << "the tag editor stays open over a part no longer shown";
        // The editor covers nothing any more, and part 2's page shows.
        EXPECT_TRUE(browser->viewsUnderPanel().empty());
        auto* second = dynamic_cast<PartEditor*>(window->getPartPane(1));
        ASSERT_NE(second, nullptr);
        EXPECT_TRUE(GOPane::isShownInFrame(second));

        // Part 1 again, on its full browser (its column's expand button when the part shows
        // its column).
        ASSERT_TRUE(screen.clickUntil(kit::Point(kStripLeft + 16, kStripTop + 10), [&] {
            return window->shownMainPage() == 0 && shownOnScreen(browser) && !tags->isOpen();
        }));
        if (browser->compactMode())
            ASSERT_TRUE(screen.clickUntil(producteditor::centreInWindow(browser->layoutControl()),
                                          [&] { return !browser->compactMode() && shownOnScreen(browser->editTagsButton()); }));
        // The full page shows again every view the editor covered (the part's column, shown
        // meanwhile, hides some of them on its own and gives them back).
        for (const kit::View* v : covered)
            EXPECT_TRUE(GOPane::isShownInFrame(v)) << layoutcheck::describeView(v) << " left hidden";
        // The ticked value was saved with the item: the editor opened again shows it ticked.
        ASSERT_TRUE(screen.clickUntil(producteditor::centreInWindow(browser->editTagsButton()), [&] { return tags->isOpen(); }));
        SimpleString values("");
        bool found = false;
        for (int i = 0; i < TagEditPane::kRowCount; ++i)
            if (tags->typeButton(i)->text() == type) {
                tags->valueText(i)->getAllText(values);
                found = std::string(values.text()).find(value) != std::string::npos;
            }
        EXPECT_TRUE(found) << type << " does not hold " << value << " after the switch";
        ASSERT_TRUE(screen.clickUntil(producteditor::centreInWindow(tags->closeButton()), [&] { return !tags->isOpen(); }));
    });
}

} // namespace browserlayout

namespace browserlayout {

// The full patch browser's "Picture" and "Progress" toggles clicked in turn: each click
// asks the window for the list display through the master's browser value, and the
// answer comes back to the part's browser, which shows the picture page the toggle
// names (page 2 the picture with the progress display, page 1 the picture and labels)
// and lights only that toggle. A request the window kept to itself left the first
// picture page on screen under a lit "Progress".
TEST(ProductBrowserLayoutCheck, TheFullBrowsersPictureAndProgressTogglesShowTheirPicturePage)
{
    onBrowserAfterInstall(4, [&](producteditor::ProductOnScreen& screen, producteditor::Session&,
                                 ProductMasterPane* window, Shown& shown) {
        PatchBrowserPane* browser = shown.browser();
        ASSERT_TRUE(browser && !browser->compactMode());
        PageSwitchPane* pages = browser->infoPages();
        ASSERT_NE(pages, nullptr);
        ASSERT_TRUE(browser->listDisplayToggle(0) && browser->listDisplayToggle(1));
        const auto showsPage = [&](int page) {
            if (pages->getCurrentPage() != page || !GOPane::isShownInFrame(pages->pageAt(page)))
                return false;
            for (int other = 1; other < pages->getPageCount(); ++other)
                if (other != page && GOPane::isShownInFrame(pages->pageAt(other)))
                    return false;
            for (int i = 0; i < 2; ++i)
                if ((browser->listDisplayToggle(i)->getValue() > 0.5f) != (page == i + 1))
                    return false;
            return true;
        };
        struct Step {
            int toggle;
            int page;
        };
        // Progress, then Picture, then Progress on and off again: off it returns to the
        // page shown before it was switched on.
        const Step steps[] = {{1, 2}, {0, 1}, {1, 2}, {1, 1}, {1, 2}};
        for (const Step& step : steps) {
            EXPECT_TRUE(screen.clickUntil(producteditor::centreInWindow(browser->listDisplayToggle(step.toggle)),
                                          [&] { return showsPage(step.page); }))
                << "toggle " << step.toggle << " to page " << step.page << ": page " << pages->getCurrentPage()
                << ", toggles " << browser->listDisplayToggle(0)->getValue() << " "
                << browser->listDisplayToggle(1)->getValue();
        }
        // A part first shown after the change is built with the list display the others
        // show: it heard only the auto-play value and kept the first picture page.
        ASSERT_EQ(window->getPartPane(1), nullptr) << "part 2 was built before the change";
        PatchBrowserPane* second = nullptr;
        EXPECT_TRUE(screen.clickUntil(kit::Point(kStripLeft + 16 + 33, kStripTop + 10), [&] {
            auto* editor = dynamic_cast<PartEditor*>(window->getPartPane(1));
            second = editor ? dynamic_cast<PatchBrowserPane*>(editor->patchBrowser()) : nullptr;
            return second != nullptr;
        }));
        ASSERT_NE(second, nullptr);
        ASSERT_TRUE(second->compactMode() && second->layoutControl());
        // Its column's "Expand": the full browser shows the second picture page.
        EXPECT_TRUE(screen.clickUntil(producteditor::centreInWindow(second->layoutControl()),
                                      [&] { return !second->compactMode(); }));
        PageSwitchPane* secondPages = second->infoPages();
        ASSERT_TRUE(secondPages && second->listDisplayToggle(0) && second->listDisplayToggle(1));
        EXPECT_EQ(secondPages->getCurrentPage(), 2);
        EXPECT_TRUE(GOPane::isShownInFrame(secondPages->pageAt(2)));
        EXPECT_GT(second->listDisplayToggle(1)->getValue(), 0.5f);
        EXPECT_LT(second->listDisplayToggle(0)->getValue(), 0.5f);
    });
}

} // namespace browserlayout
