// A part's "Custom" page whose part editor the window built ahead of its first show,
// over its idle calls, while the part loaded a patch of a skinned library through the
// product's own plug-in: the page that shows is the one a part editor built at that
// show draws, the skin and the patch's controls, checked against ImageMagick's decode.
#include "CustomControlPane.h"
#include "PartEditorInterface.h"
#include "ProductCustomPageSupport.h"
#include "TestSupport.h"
#include "VexoEngine.h"

#include <gtest/gtest.h>

#include <string>

namespace productcustompage {

namespace {

using brastel::test::runCommand;
using brastel::test::sourcePath;

struct Shown {
    std::string png;
    kit::Point corner;
};

// Part 1 loads the patch through its engine after the editor opened; with `ahead` its
// part editor was whole and waiting before the load, otherwise the window builds it at
// its show. Then part 1's "Custom" page is shown by clicks and drawn to `png`.
void showPartOneAfterALoad(bool ahead, const std::string& patch, const std::string& png, Shown& shown)
{
    PartEditorInstalled installed;
    CustomPagesInstalled custom;
    if (!ahead)
        setSteppedPartPaneMaker(nullptr);
    producteditor::Session s;
    CustomControlPane* zero = openCustomPage(s, "", nullptr);
    if (!ahead)
        setSteppedPartPaneMaker(partPaneMaker());
    ASSERT_NE(zero, nullptr);
    MasterPane* window = s.window();
    if (ahead)
        ASSERT_TRUE(brastel::test::eventually([&] { return window->hasReadyPartPane(1); }, [&] { s.idle(); }));
    ASSERT_EQ(window->getPartPane(1), nullptr);

    auto* one = dynamic_cast<VexoEngine*>(s.master->getPartEngine(1));
    ASSERT_NE(one, nullptr);
    const unsigned refreshes = window->partRefreshCount(1);
    ASSERT_EQ(one->loadPatchFile(patch.c_str(), "Ahead Keys", one->patchLoadFlags()), 0);
    // The load's end reaches the window as a refresh of the part.
    ASSERT_TRUE(brastel::test::eventually([&] { return window->partRefreshCount(1) != refreshes; }, [&] { s.idle(); }));
    EXPECT_EQ(window->hasReadyPartPane(1), ahead);

    CustomControlPane* pane = showCustomPageOfPart(s, 1);
    ASSERT_NE(pane, nullptr);
    EXPECT_FALSE(window->hasReadyPartPane(1));
    int views = 0;
    for (int i = 0; i < CustomControlPane::kControlCount; ++i)
        views += pane->controlView(i) != nullptr;
    EXPECT_EQ(views, 2);
    const kit::Point page = pane->pageContainer(0)->localToFrame(kit::Point(0, 0));
    shown.corner = kit::Point(page.x + pane->originX(), page.y + pane->originY());
    shown.png = png;
    ASSERT_TRUE(s.driver->renderToPng(png));
}

} // namespace

TEST(ProductCustomPageAhead, APageBuiltAheadShowsThePatchLoadedWhileItWaitedAsAPageBuiltAtItsShow)
{
    const std::string library = brastel::test::makeTempDir("ahead") + "/Ahead Keys";
    const std::string patch =
        makeSkinnedLibrary(library, "Ahead Keys", "--png Background:900x700:#336699 --png KnobStack_1:40x200:#c02020",
                           "Ahead", "7:20:520:0:1 7:620:560:0:1");
    struct Case {
        bool ahead;
        const char* name;
    };
    const Case cases[2] = {{true, "ahead"}, {false, "at-show"}};
    Shown shown[2];
    for (int k = 0; k < 2; ++k) {
        SCOPED_TRACE(cases[k].name);
        showPartOneAfterALoad(cases[k].ahead, patch, library + "/" + cases[k].name + ".png", shown[k]);
        ASSERT_FALSE(HasFatalFailure());
        // The patch's knobs (their film's first frame) over the skin's background.
        const int ox = int(shown[k].corner.x), oy = int(shown[k].corner.y);
        std::string probes;
        for (const auto& at : {std::make_pair(ox + 40, oy + 540), std::make_pair(ox + 640, oy + 580)})
            probes += " " + std::to_string(at.first) + "," + std::to_string(at.second) + ",c02020";
        for (const auto& at : {std::make_pair(ox + 80, oy + 540), std::make_pair(ox + 850, oy + 620)})
            probes += " " + std::to_string(at.first) + "," + std::to_string(at.second) + ",336699";
        const std::string check = "/usr/bin/python3 '" + sourcePath("tests/gui/custom-pages/scripts/check_pixels.py") +
                                  "' probe '" + shown[k].png + "'" + probes;
        std::string out;
        EXPECT_EQ(runCommand(check, &out), 0) << check << "\n" << out;
    }
    // The two pages, pixel for pixel, over the part area below the part's panes.
    ASSERT_EQ(shown[0].corner.x, shown[1].corner.x);
    ASSERT_EQ(shown[0].corner.y, shown[1].corner.y);
    char crop[64];
    std::snprintf(crop, sizeof crop, "880x240+%d+%d", int(shown[0].corner.x), int(shown[0].corner.y) + 420);
    const std::string compare = "/usr/bin/python3 '" + sourcePath("tests/gui/custom-pages/scripts/same_region.py") +
                                "' '" + shown[0].png + "' '" + shown[1].png + "' " + crop;
    std::string out;
    EXPECT_EQ(runCommand(compare, &out), 0) << compare << "\n" << out;
}

} // namespace productcustompage
