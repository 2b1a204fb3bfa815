// A loader's worker sets figures and status texts while the editor thread takes them
// into the labels and draws: the labels are only touched on the editor thread, and
// the drawn bar ends where the last figure says.
#include "../PaneTestSupport.h"
#include "FrameDriver.h"
#include "GOPane.h"
#include "KitTestSupport.h"
#include "ProgressDisplays.h"
#include "TextLabel.h"
#include "ToolkitResources.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <thread>

TEST(ProgressDisplayThreads, AWorkerSetsFiguresWhileTheEditorPollsAndDraws)
{
    kittest::KitScope scope;
    toolkittest::FrameController controller(kit::Rect(0, 0, 300, 60));
    GOPane pane(nullptr, 1);
    pane.setViewSize(kit::Rect(0, 0, 300, 60));
    controller.frame()->addView(&pane);
    pane.setController(&controller);
    kit::FrameDriver driver(controller.frame());

    auto* display = new ProgressDisplay(20, 20, "", 200, 16, true);
    display->addToPane(&pane);
    std::atomic<bool> done{false};
    std::atomic<int> applied{0};
    std::thread worker([&] {
        // Runs on until the editor thread has taken a few figures while it worked.
        for (int round = 0; round < 20 || (applied < 3 && round < 200000); ++round)
            for (int p = 0; p <= 100; ++p) {
                display->setPercent(p);
                if (p % 25 == 0) {
                    char text[32];
                    std::snprintf(text, sizeof text, "Part %d", p / 25);
                    display->setStatusText(text);
                }
            }
        display->setPercent(100);
        done = true;
    });
    while (!done) {
        if (display->applyPending())
            ++applied;
        driver.idle();
    }
    worker.join();
    display->applyPending();
    driver.idle();
    EXPECT_GE(applied.load(), 3);
    EXPECT_EQ(display->barLabel()->getViewSize().right, 220);
    EXPECT_STREQ(display->textLabel()->text(), "100%");
    // The full bar's edge pixels: its colour up to the right end, the pane beyond.
    EXPECT_EQ(driver.pixelAt(218, 28), themeColors[0]);
    EXPECT_EQ(driver.pixelAt(21, 28), themeColors[0]);
    EXPECT_NE(driver.pixelAt(222, 28), themeColors[0]);

    display->setPercent(40);
    driver.idle();
    EXPECT_EQ(driver.pixelAt(98, 28), themeColors[0]);
    EXPECT_EQ(driver.pixelAt(102, 28), kit::Color(192, 192, 192));

    display->removeFromPane(&pane);
    controller.frame()->removeView(&pane, false);
}
