// The layout check on the main window's pages: the product's editor opened through the
// plug-in's entry point on a window of the test's under Xvfb, as a host opens it, each
// page reached by clicks xdotool makes on the X server; and the check itself caught on
// one broken caption, one overlap and one empty mouse area.
// BRASTEL_LAYOUT_REPORT=1 prints every fault of every page.
#include "LayoutCheck.h"
#include "AuxMasterEffectsPane.h"
#include "BitmapCache.h"
#include "EffectsRackPane.h"
#include "PartEditorInstalled.h"
#include "ProductEditorSupport.h"
#include "MainPageSwitcher.h"
#include "ModalResponder.h"
#include "MultiBrowserPane.h"
#include "HorizSlider.h"
#include "ImageControl.h"
#include "InformationPane.h"
#include "ScrollingPanes.h"
#include "StyledLabels.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>
// Last: it brings in Xlib, whose macros would break the headers above.
#include "EditorOnScreen.h"
#include "XvfbTestSupport.h"

namespace layouttest {

constexpr int kStripLeft = ProductMasterPane::kStripOffsetX + 245;
constexpr int kStripTop = 45;
constexpr int kMultiStripLeft = ProductMasterPane::kStripOffsetX + 284;
constexpr int kMultiStripTop = 80 + 64;
const kit::Point kLogo(ProductMasterPane::kStripOffsetX + 760, 120);
const kit::Point kMore(ProductMasterPane::kStripOffsetX + 150, 110);
const kit::Point kBrowse(ProductMasterPane::kStripOffsetX + 283, 29);
const kit::Point kClose(29, 50);

struct PageWay {
    const char* name;
    std::vector<kit::Point> clicks;
    int page;
    int subPage;
    // The entries chosen, in order, in the menus the clicks open.
    std::vector<int> menuEntries = {};
};

constexpr int kRadioDelay = 30;

// The first slot's type menu of the rack the Effects page shows first (Aux 1).
const kit::Point kFirstSlotType(ProductMasterPane::kStripOffsetX + 191, 283);

// Every page of the main window with the clicks that reach it from the one before.
const std::vector<PageWay>& pageWays()
{
    static const std::vector<PageWay> ways = {
        {"Multi: Mixer", {{kStripLeft + 297, kStripTop + 10}, {kMultiStripLeft + 33, kMultiStripTop + 10}},
         ProductMasterPane::kMultiPage, ProductMasterPane::kMixerSubPage},
        {"Multi: Effects", {{kMultiStripLeft + 100, kMultiStripTop + 10}}, ProductMasterPane::kMultiPage,
         ProductMasterPane::kEffectsSubPage},
        // Radio Delay in the first slot of Aux 1: "Delay", the root's ninth entry, and
        // its fifth, the slot page built with its knobs, menus and switch.
        {"Multi: Effects, Radio Delay in Aux 1's first slot", {kFirstSlotType}, ProductMasterPane::kMultiPage,
         ProductMasterPane::kEffectsSubPage, {8, 4}},
        {"Multi: Live", {{kMultiStripLeft + 167, kMultiStripTop + 10}}, ProductMasterPane::kMultiPage,
         ProductMasterPane::kLiveSubPage},
        {"Multi: Stack", {{kMultiStripLeft + 234, kMultiStripTop + 10}}, ProductMasterPane::kMultiPage,
         ProductMasterPane::kStackSubPage},
        {"System", {{kStripLeft + 364, kStripTop + 10}}, ProductMasterPane::kSettingsPage, -1},
        // The logo off a part page leads to the information page.
        {"Information", {kLogo}, ProductMasterPane::kInformationPage, -1},
        // The information page's "More" leads to page 11, the picture page.
        {"Page 11", {kMore}, ProductMasterPane::kBitmapPage, -1},
        // The top strip's browse button leads to the multi browser's own page.
        {"Multi browser", {kBrowse}, ProductMasterPane::kMultiBrowserPage, -1},
        // Its close button goes back to the page the browse button was pressed on,
        // whose multi browser column must fit again after the full page; then the
        // multi page beside the same column.
        {"Page 11, back from the multi browser", {kClose}, ProductMasterPane::kBitmapPage, -1},
        {"Multi: Mixer, after the multi browser",
         {{kStripLeft + 297, kStripTop + 10}, {kMultiStripLeft + 33, kMultiStripTop + 10}},
         ProductMasterPane::kMultiPage, ProductMasterPane::kMixerSubPage},
    };
    return ways;
}

void collectByType(const kit::View* v, const char* type, std::vector<const kit::View*>& out)
{
    if (std::string(v->getTypeName()) == type)
        out.push_back(v);
    if (auto* c = dynamic_cast<const kit::Container*>(v))
        for (const kit::View* child : c->getChildren())
            collectByType(child, type, out);
}

// The views laid over (or under) others on purpose: the information page's picture
// under its controls, the multi browser's item picture under its labels, its library list's click overlay over the list's rows, the
// picture page's picture and the label covering it under its button, and the stepped
// menus, whose arrows lie at their right end.
std::vector<const kit::View*> declaredOverlays(ProductMasterPane* window)
{
    std::vector<const kit::View*> out;
    collectByType(window->getFrame(), "SteppedPopupMenu", out);
    if (BitmapPane* picture = window->bitmapPage()) {
        out.push_back(picture->getFaceImage());
        out.push_back(window->bitmapPageLabel());
    }
    // The multi browser's item picture, under the item's name, title and size.
    if (MultiBrowserPane* browser = window->multiBrowser())
        if (browser->itemPicture())
            out.push_back(browser->itemPicture());
    // A rack's row surfaces, under their slot's controls: a row holding an effect is
    // dragged by its ends.
    if (auto* effects = dynamic_cast<AuxMasterEffectsPane*>(window->effectsPage()))
        for (int rack = 0; rack < EffectsPageFace::kRackPages; ++rack)
            if (EffectsRackPane* pane = effects->rackPage(rack))
                for (int slot = 0; slot < 4; ++slot)
                    out.push_back(pane->rowSurface(slot));
    if (InformationPane* information = window->informationPane()) {
        out.push_back(information->background());
        if (TextTablePane* list = information->libraryList()) {
            out.push_back(list->getOverlay());
            out.push_back(list->getFaceLabel());
        }
    }
    return out;
}

// The part menu and the hardware-profile menu lie where the window places them, at
// 659, 9 and 659, 27 on its own pane, under the top strip and over the multi name:
// click areas on the name, named by the name they lie over.
std::vector<std::pair<const kit::View*, const kit::View*>> declaredCaptions(ProductMasterPane* window)
{
    return {{window->partMenu(), window->multiNameLabel()},
            {window->hardwareProfileMenu(), window->multiNameLabel()}};
}

TEST(ProductLayoutCheck, EveryMainWindowPageReachedByClicksPassesTheCheck)
{
    // The editor library registered as the module registers it (System page, racks),
    // the editor opened on a window of the test's as a host opens it.
    producteditor::onDataOnScreen([&](producteditor::ProductOnScreen& screen, producteditor::Session& s,
                                      ProductMasterPane* window) {
        ASSERT_NE(window->hardwareProfileMenu(), nullptr);
        const std::string& editorWindow = screen.editorWindow;

        for (const PageWay& way : pageWays()) {
            // The menus the clicks open are answered by script.
            kit::ScriptedResponder user;
            kit::setModalResponder(&user);
            for (int entry : way.menuEntries)
                user.queueMenuEntry(entry);
            // Clicks made by xdotool on the X server, each waited for at the idle calls: a
            // new page, or the menus' answers taken.
            for (size_t c = 0; c < way.clicks.size(); ++c) {
                const kit::Point& p = way.clicks[c];
                ASSERT_EQ(brastel::test::runCommand("xdotool mousemove --window " + editorWindow + " " +
                                                    std::to_string(int(p.x)) + " " + std::to_string(int(p.y)) +
                                                    " click 1"),
                          0);
                const int before = window->shownMainPage() * 10 + window->multiSubPage();
                // The X server delivers the click when it gets to it: idle until the page
                // changes (or the menus it opens are answered). The way's last click may
                // choose the page shown already (the multi page opens on its mixer): then
                // the page it leads to is there, and a change would never come.
                const bool last = c + 1 == way.clicks.size();
                auto reached = [&] {
                    const int shown = window->shownMainPage() * 10 + window->multiSubPage();
                    if (!way.menuEntries.empty())
                        return user.pendingAnswers() == 0;
                    return shown != before ||
                           (last && window->shownMainPage() == way.page &&
                            (way.subPage < 0 || window->multiSubPage() == way.subPage));
                };
                ASSERT_TRUE(brastel::test::eventually(reached, [&] { s.idle(1); })) << way.name;
            }
            kit::setModalResponder(nullptr);
            EXPECT_EQ(user.pendingAnswers(), 0u) << way.name << ": its menus did not open";
            if (!way.menuEntries.empty()) {
                auto* effects = dynamic_cast<AuxMasterEffectsPane*>(window->effectsPage());
                ASSERT_NE(effects, nullptr);
                ASSERT_NE(effects->rackPage(0), nullptr);
                EXPECT_EQ(effects->rackPage(0)->kindMenu(0)->currentType(), kRadioDelay) << way.name;
            }
            s.idle(1);
            ASSERT_EQ(window->shownMainPage(), way.page) << way.name;
            if (way.subPage >= 0)
                ASSERT_EQ(window->multiSubPage(), way.subPage) << way.name;
            // A rack's preset steppers need a text of their own beside them.
            std::vector<layoutcheck::Fault> faults =
                layoutcheck::check(s.frame(), declaredOverlays(window), declaredCaptions(window), false,
                                   layoutcheck::rackPresetSteppers(s.frame()));
            // A slot's preset menu stands at the rack's x + 32, over the left end of its row
            // (x + 55 to x + 85), by which the row is dragged: the menu takes the clicks
            // there, as the two are placed.
            faults.erase(std::remove_if(faults.begin(), faults.end(),
                                        [](const layoutcheck::Fault& f) {
                                            return f.rule == "overlap" && f.view.rfind("TextButton", 0) == 0 &&
                                                   f.view.find(" and ProtectedPresetMenu") != std::string::npos;
                                        }),
                         faults.end());
            EXPECT_TRUE(faults.empty()) << layoutcheck::describe(way.name, faults);
            if (std::getenv("BRASTEL_LAYOUT_REPORT"))
                std::printf("%s", layoutcheck::describe(way.name, faults).c_str());
        }
    });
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

// The information page reached as a musician reaches it (the strip's Multi, then the
// logo): its "More" button, or null when the page did not show.
WhiteTextLabel* informationPageMore(producteditor::Session& s, ProductMasterPane* window)
{
    s.driver->click(kStripLeft + 297, kStripTop + 10);
    s.driver->click(kLogo.x, kLogo.y);
    s.idle(1);
    return window->shownMainPage() == ProductMasterPane::kInformationPage ? window->informationNextButton() : nullptr;
}

// Opens the window on its information page: its "More" label and the page that holds
// it, for the tests that place views of their own there.
void openInformationPage(producteditor::Session& s, WhiteTextLabel*& more, kit::Container*& page)
{
    ASSERT_TRUE(s.open());
    auto* window = dynamic_cast<ProductMasterPane*>(s.window());
    ASSERT_NE(window, nullptr);
    more = informationPageMore(s, window);
    ASSERT_NE(more, nullptr);
    page = dynamic_cast<kit::Container*>(more->getParentView());
    ASSERT_NE(page, nullptr);
}

TEST(ProductLayoutCheck, ABrokenCaptionOverlapOrMouseAreaFailsTheCheckWithTheViewNamed)
{
    // The editor library registered as the module registers it (System page, racks).
    PartEditorInstalled installed;
    producteditor::Session s;
    ASSERT_TRUE(s.open());
    auto* window = dynamic_cast<ProductMasterPane*>(s.window());
    ASSERT_NE(window, nullptr);
    // The information page's "More" button: captioned by its own text, with a mouse area.
    WhiteTextLabel* more = informationPageMore(s, window);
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

    // The hardware-profile menu, named by the multi name it lies over, is captioned while
    // the name shows a text and loses its caption with it.
    TextLabel* name = window->multiNameLabel();
    ASSERT_NE(name, nullptr);
    PopupMenu* profiles = window->hardwareProfileMenu();
    const auto named = layoutcheck::check(s.frame(), {}, declaredCaptions(window));
    EXPECT_EQ(newFaults(named, before, "caption", profiles).size(), 1u)
        << layoutcheck::describe("Information", before);
    const std::string shown = layoutcheck::textOf(name);
    ASSERT_FALSE(shown.empty());
    name->setText("");
    faults = newFaults(named, layoutcheck::check(s.frame(), {}, declaredCaptions(window)), "caption", profiles);
    EXPECT_EQ(faults.size(), 1u);
    name->setText(shown.c_str());
}

TEST(ProductLayoutCheck, ASliderWhoseGrooveIsShorterThanItsTravelFailsTheCheckWithTheSliderNamed)
{
    PartEditorInstalled installed;
    producteditor::Session s;
    WhiteTextLabel* more = nullptr;
    kit::Container* page = nullptr;
    ASSERT_NO_FATAL_FAILURE(openInformationPage(s, more, page));
    const auto before = layoutcheck::check(s.frame());
    // A groove picture 10 wide (the handle-sized picture 8414) under travels around it:
    // only a travel past the groove leaves the handle standing off it.
    const kit::Rect home = more->getViewSize();
    const struct {
        double travel;
        bool faulted;
    } cases[] = {{6, false}, {10, false}, {11, true}, {76, true}};
    for (const auto& c : cases) {
        auto* slider = new HorizSlider(home.left, home.bottom + 20, nullptr, -1, 0, 0, 0, nullptr, 8415, 8414, 0, 0,
                                       0, c.travel);
        ASSERT_TRUE(page->addView(slider));
        const auto faults = newFaults(before, layoutcheck::check(s.frame()), "track", slider);
        EXPECT_EQ(faults.size(), c.faulted ? 1u : 0u) << "travel " << c.travel << ": " << ::testing::PrintToString(faults);
        page->removeView(slider, true);
    }
}

// A picture that takes in only part of a slider and leaves ink there (a panel's fill or
// edge) boxes in a piece of the groove; a picture wholly behind the slider, one beside
// it and one that leaves no ink pass.
TEST(ProductLayoutCheck, APictureWhoseInkRunsAcrossASlidersRowFailsTheCheckWithThePictureNamed)
{
    PartEditorInstalled installed;
    producteditor::Session s;
    WhiteTextLabel* more = nullptr;
    kit::Container* page = nullptr;
    ASSERT_NO_FATAL_FAILURE(openInformationPage(s, more, page));
    const kit::Rect home = more->getViewSize();
    auto* slider = new HorizSlider(home.left, home.bottom + 60, nullptr, -1, 0, 0, 0, nullptr, 8415, 8414, 0, 0, 0, 76);
    ASSERT_TRUE(page->addView(slider));
    const kit::Rect r = slider->getViewSize();
    ASSERT_LT(r.width(), 120);
    ASSERT_LT(r.height(), 60);
    const auto before = layoutcheck::check(s.frame());
    const struct {
        const char* what;
        int id;  // 2035 a bordered panel of 110 x 15, 47207 one of 130 x 100, 47205 a bare place of 40 x 100
        double dx, dy;
        bool faulted;
    } cases[] = {
        {"a panel across the row", 2035, 30, -4, true},
        {"a panel across the row's left end", 2035, -100, 0, true},
        {"a panel wholly behind the slider", 47207, -5, -40, false},
        {"a panel below the slider", 2035, 0, r.height() + 2, false},
        {"a bare place across the row", 47205, 10, -40, false},
    };
    for (const auto& c : cases) {
        kit::Bitmap* bitmap = BitmapCache::getBitmap(c.id);
        ASSERT_TRUE(bitmap && bitmap->isLoaded()) << c.what;
        auto* picture = new ImageControl(r.left + c.dx, r.top + c.dy, bitmap, nullptr, -1);
        picture->setMouseEnabled(false);
        // Under the slider, as a page lays its pictures.
        ASSERT_TRUE(page->addView(picture, slider));
        const auto faults = newFaults(before, layoutcheck::check(s.frame()), "ink", picture);
        EXPECT_EQ(faults.size(), c.faulted ? 1u : 0u) << c.what << ": " << ::testing::PrintToString(faults);
        page->removeView(picture, true);
    }
    page->removeView(slider, true);
}

} // namespace layouttest
