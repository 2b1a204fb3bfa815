// The layout check on the authoring panes as a sound designer meets them after an
// install: the product's editor opened through the plug-in's entry point on a window of
// the test's under Xvfb, a fresh data folder filled by tools/install-data, the designer
// switch on from an earlier session, and each pane chosen by clicks xdotool makes on the
// X server in the command menu's "Sound Designer" submenu (each replacing the one
// before; the import's pages each by its tab), then the last closed by its entry again.
// Each pane's own views pass the check beside any view of the window; the pane lies
// inside the window below the top strip and takes the clicks on its face, the window's
// controls it covers hide while it shows and show again after it.
// BRASTEL_LAYOUT_REPORT=1 prints every fault of every pane; BRASTEL_LAYOUT_SHOTS=DIR
// writes each as the window draws it.
#include "DrawContext.h"
#include "DadudOzuduv.h"
#include "LayoutCheck.h"
#include "MultichannelImportPane.h"
#include "ProductEditorSupport.h"
#include "ProductMasterPane.h"
#include "SoundDesignerMode.h"
#include "SoundDesignerTools.h"
#include "TestSupport.h"
#include "TextLabel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>
// Last: it brings in Xlib, whose macros would break the headers above.
#include "EditorOnScreen.h"
#include "XvfbTestSupport.h"

namespace authoringlayout {

// The faults naming the pane's own views, first or second: the window's views under the
// pane are out of reach while it is open (it takes every click in its frame). The pane's
// stepped menus each lie over their own stepper, at its right end.
std::vector<layoutcheck::Fault> paneFaults(ProductMasterPane* window, const GOPane* pane)
{
    std::vector<const kit::View*> overlays;
    layoutcheck::shownOfType(pane, "SteppedPopupMenu", overlays);
    return layoutcheck::faultsOf(layoutcheck::check(window->getFrame(), overlays, layoutcheck::windowCaptions(window)),
                                 pane, layoutcheck::Naming::Either);
}

// The designer's stored switch, on for the session and off again after it.
struct DesignerSwitch {
    DesignerSwitch() { setSoundDesignerMode(true); }
    ~DesignerSwitch() { setSoundDesignerMode(false); }
};

TEST(ProductAuthoringLayoutCheck, EachAuthoringPaneChosenByClicksInTheCommandMenuPassesTheCheck)
{
    if (producteditor::ProductOnScreen::ranUnderXvfbElsewhere())
        return;
    // The tools as the module registers them.
    installSoundDesignerTools();
    DesignerSwitch designer;
    producteditor::ProductOnScreen screen;
    screen.s.designer = true;
    ASSERT_TRUE(screen.openAfterInstall());
    producteditor::Session& s = screen.s;
    ProductMasterPane* window = screen.window;
    const kit::Rect inside = s.frame()->frameRect();
    std::vector<const kit::View*> before;
    layoutcheck::shownClickables(window, before);

    GOPane* shownPane = nullptr;
    for (const char* entry : {"Multichannel Import", "Zone Editor", "Articulation Editor"}) {
        SCOPED_TRACE(entry);
        ASSERT_TRUE(screen.choose(window->commandMenu(0), {"Sound Designer", entry}));
        GOPane* pane = nullptr;
        ASSERT_TRUE(brastel::test::eventually(
            [&] {
                pane = sound_designer_tools::openPane(s.frame());
                return pane && pane != shownPane && GOPane::isShownInFrame(pane);
            },
            [&] { s.idle(1); }));
        shownPane = pane;
        s.idle(1);
        // Below the top strip, inside the window; it takes the clicks on its middle.
        const kit::Rect r = pane->frameRect();
        EXPECT_TRUE(layoutcheck::inside(r, inside)) << layoutcheck::nameOf(pane);
        EXPECT_GE(r.top, 70) << layoutcheck::nameOf(pane);
        EXPECT_GT(r.width(), 200) << layoutcheck::nameOf(pane);
        EXPECT_GT(r.height(), 200) << layoutcheck::nameOf(pane);
        EXPECT_TRUE(pane->hitTest(kit::Point((r.left + r.right) / 2, (r.top + r.bottom) / 2), kit::kLButton));
        const auto expectNoFaults = [&](const std::string& name) {
            const auto faults = paneFaults(window, pane);
            EXPECT_TRUE(faults.empty()) << layoutcheck::describe(name, faults);
            if (std::getenv("BRASTEL_LAYOUT_REPORT"))
                std::printf("%s", layoutcheck::describe(name, faults).c_str());
            if (const char* shots = std::getenv("BRASTEL_LAYOUT_SHOTS")) {
                s.frame()->drawAll();
                std::string file = name;
                for (char& c : file)
                    if (c == '/')
                        c = '-';
                s.frame()->getBackingContext()->writePng(std::string(shots) + "/" + file + ".png");
            }
        };
        expectNoFaults(entry);
        // The import's pages, each by its tab.
        if (auto* import = dynamic_cast<MultichannelImportPane*>(pane))
            for (int page = MultichannelImportPane::kBasicPage; page <= MultichannelImportPane::kRawImportPage; ++page) {
                TextLabel* tab = import->tabAt(page);
                ASSERT_NE(tab, nullptr) << page;
                const std::string name = std::string(entry) + ", tab " + tab->text();
                // Where the tab shows: the pane's own corner lies below the window's.
                const kit::Rect place = tab->frameRect();
                const kit::Point at(std::floor((place.left + place.right) / 2), std::floor((place.top + place.bottom) / 2));
                ASSERT_TRUE(screen.clickUntil(at, [&] { return import->getCurrentPage() == page; }))
                    << name;
                s.idle(1);
                expectNoFaults(name);
            }
    }
    // The last pane's entry again closes it: the window's own views take the clicks again.
    ASSERT_TRUE(screen.choose(window->commandMenu(0), {"Sound Designer", "Articulation Editor"}));
    EXPECT_TRUE(brastel::test::eventually([&] { return sound_designer_tools::openPane(s.frame()) == nullptr; },
                                          [&] { s.idle(1); }));
    // The controls the panes covered show again.
    std::vector<const kit::View*> after;
    layoutcheck::shownClickables(window, after);
    for (const kit::View* v : before)
        EXPECT_NE(std::find(after.begin(), after.end(), v), after.end()) << layoutcheck::nameOf(v) << " hidden";
}

} // namespace authoringlayout
