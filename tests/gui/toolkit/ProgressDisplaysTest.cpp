// Progress displays: the bar's width and the text for a figure, the labels a display
// builds and adds, the text font by height, figures set from a worker thread, and the
// bound display that redraws only when its loader's progress or status changed.
#include "FontsByName.h"
#include "FrameDriver.h"
#include "GOPane.h"
#include "KitTestSupport.h"
#include "PaneTestSupport.h"
#include "ProgressDisplays.h"
#include "SimpleString.h"
#include "TextLabel.h"
#include "ToolkitResources.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

using kit::Color;
using kit::Rect;
using toolkittest::FrameController;

namespace {

// A pane in a headless frame that deletes what it still owns when it goes.
struct ShownPane {
    explicit ShownPane(const Rect& size = Rect(0, 0, 400, 100)) : controller(size), pane(nullptr, 1), driver(controller.frame())
    {
        pane.setViewSize(size);
        controller.frame()->addView(&pane);
        pane.setController(&controller);
    }
    // Empties the pane first, then takes it out of the frame while both still exist. The pane is a
    // plain member, not a heap object, so the frame must let go of it without freeing it.
    ~ShownPane()
    {
        pane.deleteOwnedViews();
        controller.frame()->removeView(&pane, false);
    }
    // Declaration order matters: members are built in this order and the driver is made from the
    // controller's frame, so the controller has to come first. Destruction runs in reverse, so the
    // driver and the pane go before the controller.
    FrameController controller;
    GOPane pane;
    kit::FrameDriver driver;
};

} // namespace

TEST(ProgressDisplay, TheBarFollowsTheFigureWithinZeroToAHundredAndTheTextShowsItAsGiven)
{
    struct Case {
        const char* name;
        std::int32_t percent;
        float fraction;  // used instead of the percent when 0 or more
        // Two units per percent from the left edge at 20: 50 gives 20 + 100 = 120. The bar follows
        // the rounded percentage, not the raw fraction: 0.006 becomes 1% and ends at 22, where 1.2
        // units would have ended at 21.2. Out-of-range figures are clamped for the bar only.
        double barRight;
        const char* text;
    };
    // Track from 20 to 220 (200 wide).
    const std::vector<Case> cases = {
        {"half", 50, -1, 120, "50%"},          {"beyond full", 150, -1, 220, "150%"},
        {"negative", -5, -1, 20, "-5%"},       {"zero", 0, -1, 20, "0%"},
        {"fraction rounds down", 0, 0.004f, 20, "0%"}, {"fraction rounds up", 0, 0.006f, 22, "1%"},
        {"whole fraction", 0, 1.0f, 220, "100%"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ShownPane shown;
        auto* display = new ProgressDisplay(20, 30, "", 200, 16, true);
        display->addToPane(&shown.pane);
        // Starts from a figure no case uses, with the bar at 174, so a setter that did nothing
        // would fail even in the rows that expect zero.
        display->setPercent(77);
        if (c.fraction >= 0)
            display->setFraction(c.fraction);
        else
            display->setPercent(c.percent);
        const Rect& bar = display->barLabel()->getViewSize();
        EXPECT_EQ(bar.left, 20);
        EXPECT_EQ(bar.right, c.barRight);
        EXPECT_EQ(bar.top, 30);
        EXPECT_EQ(bar.bottom, 46);
        EXPECT_STREQ(display->textLabel()->text(), c.text);
        display->removeFromPane(&shown.pane);
        EXPECT_EQ(shown.pane.ownedViewCount(), 0);
    }
}

TEST(ProgressDisplay, BuildsATitleOnlyForANonEmptyTitle)
{
    kittest::KitScope scope;
    ShownPane shown;
    auto* untitled = new ProgressDisplay(0, 0, "", 100, 16, true);
    EXPECT_EQ(untitled->titleLabel(), nullptr);
    untitled->addToPane(&shown.pane);
    // Track, bar and text. With the track at 0 and the text at 2, the bar lies between them.
    EXPECT_EQ(shown.pane.ownedViewCount(), 3);
    EXPECT_EQ(shown.pane.ownedViewAt(0), untitled->trackLabel());
    EXPECT_EQ(shown.pane.ownedViewAt(2), untitled->textLabel());
    untitled->removeFromPane(&shown.pane);

    auto* titled = new ProgressDisplay(10, 20, "Samples", 100, 16, true);
    ASSERT_NE(titled->titleLabel(), nullptr);
    // The title goes under the bar: the bar ends at 20 + 16 = 36, the title starts 10 lower at 46
    // and is as tall as the bar, ending at 62.
    EXPECT_EQ(titled->titleLabel()->getViewSize(), Rect(10, 46, 110, 62));
    EXPECT_STREQ(titled->titleLabel()->text(), "Samples");
    EXPECT_EQ(titled->titleLabel()->getFontColor(), themeColors[0]);
    EXPECT_EQ(titled->titleLabel()->getBackColor(), kit::kBlack);
    titled->addToPane(&shown.pane);
    // The title makes a fourth view and is added ahead of the track, which shifts the other three
    // up by one.
    EXPECT_EQ(shown.pane.ownedViewCount(), 4);
    EXPECT_EQ(shown.pane.ownedViewAt(0), titled->titleLabel());
    // The text sits a unit above the bar; the track is light grey.
    EXPECT_EQ(titled->textLabel()->getViewSize().top, 19);
    EXPECT_EQ(titled->trackLabel()->getBackColor(), Color(192, 192, 192));
    EXPECT_EQ(titled->barLabel()->getBackColor(), themeColors[0]);
    titled->removeFromPane(&shown.pane);
    EXPECT_EQ(shown.pane.ownedViewCount(), 0);
}

TEST(ProgressDisplay, ALowDisplayUsesTheTenPointFont)
{
    kittest::KitScope scope;
    // A label made without a display, as the reference for the font size a tall display should
    // keep.
    const TextLabel plain(0, 0, 10, 10, nullptr, 0, -1, 1);
    // Heights 19 and 20 sit on either side of the switch: 19 gets size 10, while 20 keeps 12.
    ProgressDisplay low(0, 0, "", 100, 19, true);
    ProgressDisplay high(0, 0, "", 100, 20, true);
    ASSERT_NE(low.textLabel()->getFont(), nullptr);
    EXPECT_EQ(low.textLabel()->getFont()->getSize(), 10);
    EXPECT_EQ(low.textLabel()->getFont()->getName(), "ArialMT");
    ASSERT_NE(high.textLabel()->getFont(), nullptr);
    EXPECT_EQ(high.textLabel()->getFont()->getSize(), plain.getFont()->getSize());
    EXPECT_EQ(high.textLabel()->getFont()->getSize(), 12);
    // Never added to a pane: the labels are the test's to free.
    for (ProgressDisplay* d : {&low, &high})
        for (TextLabel* l : {d->trackLabel(), d->barLabel(), d->textLabel()})
            l->forget();
}

TEST(ProgressDisplay, WithoutTextTheFiguresAndStatusShowNothing)
{
    ShownPane shown;
    auto* display = new ProgressDisplay(0, 0, "", 100, 16, false);
    display->addToPane(&shown.pane);
    display->setPercent(40);
    display->setStatusText("Reading");
    // Both a figure and a status were set, yet the text stays empty; the bar still moves, to 40 of
    // its 100 units.
    EXPECT_STREQ(display->textLabel()->text(), "");
    EXPECT_EQ(display->barLabel()->getViewSize().right, 40);
    // The first colour is the bar's, the second the track's.
    display->setColors(kit::kRed, kit::kWhite);
    EXPECT_EQ(display->barLabel()->getBackColor(), kit::kRed);
    EXPECT_EQ(display->trackLabel()->getBackColor(), kit::kWhite);
    EXPECT_EQ(display->getTag(), -1);
    display->setVisible(false);
    EXPECT_FALSE(display->barLabel()->isVisible());
    display->removeFromPane(&shown.pane);
}

TEST(ProgressDisplay, AWorkersFigureWaitsForTheEditorThread)
{
    ShownPane shown;
    auto* display = new ProgressDisplay(0, 0, "", 100, 16, true);
    display->addToPane(&shown.pane);
    std::thread worker([&] {
        display->setPercent(60);
        display->setStatusText("Reading");
    });
    // Joining before the checks means the worker has certainly made both calls, so an unmoved bar
    // shows that the figure was held back and not merely late. It also keeps the reads below from
    // racing with the worker.
    worker.join();
    // Nothing a worker set reaches the labels before the editor thread takes it.
    EXPECT_EQ(display->barLabel()->getViewSize().right, 0);
    EXPECT_STREQ(display->textLabel()->text(), "0%");
    // One call takes the figure and the status together, and the status wins over "60%". The
    // second call returns false because nothing is left to take.
    EXPECT_TRUE(display->applyPending());
    EXPECT_EQ(display->barLabel()->getViewSize().right, 60);
    EXPECT_STREQ(display->textLabel()->text(), "Reading");
    EXPECT_FALSE(display->applyPending());
    display->removeFromPane(&shown.pane);
}

TEST(BoundProgressDisplay, RedrawsOnlyWhenTheProgressOrTheStatusChanged)
{
    kittest::KitScope scope;
    ShownPane shown;
    // Declared before the display, which reads it through a pointer at each poll. A quarter of the
    // 200 wide track puts the bar's end at 10 + 50 = 60.
    std::atomic<float> progress{0.25f};
    SimpleString status;
    auto* display = new BoundProgressDisplay(&progress, 10, 10, "", 200, 16, true, nullptr);
    display->addToPane(&shown.pane);
    display->poll();
    EXPECT_STREQ(display->textLabel()->text(), "25%");
    EXPECT_EQ(display->barLabel()->getViewSize().right, 60);
    // Clears what adding the display and the first poll marked dirty, so the counts below come
    // only from the polls that follow.
    shown.driver.idle();
    EXPECT_EQ(shown.driver.dirtyCount(), 0);

    display->poll();
    EXPECT_EQ(shown.driver.dirtyCount(), 0);
    EXPECT_EQ(shown.driver.idle(), 0);

    progress = 0.5f;
    display->poll();
    // Has to be checked before the driver idles, since idling draws the dirty areas and empties
    // the count.
    EXPECT_GT(shown.driver.dirtyCount(), 0);
    EXPECT_STREQ(display->textLabel()->text(), "50%");
    EXPECT_GT(shown.driver.idle(), 0);
    display->removeFromPane(&shown.pane);

    // With a status text it replaces the percentage; a new text alone redraws.
    status.assign("Reading");
    // The display is given the address of the status, so text assigned later is seen at the next
    // poll. Progress is still 0.5, which puts the bar's end at 10 + 100 = 110.
    auto* withStatus = new BoundProgressDisplay(&progress, 10, 10, "", 200, 16, true, &status);
    withStatus->addToPane(&shown.pane);
    withStatus->poll();
    EXPECT_STREQ(withStatus->textLabel()->text(), "Reading");
    EXPECT_EQ(withStatus->barLabel()->getViewSize().right, 110);
    shown.driver.idle();
    // Progress stays the same from here on, so the redraw after "Unpacking" can come only from the
    // text.
    withStatus->poll();
    EXPECT_EQ(shown.driver.dirtyCount(), 0);
    status.assign("Unpacking");
    withStatus->poll();
    EXPECT_GT(shown.driver.dirtyCount(), 0);
    EXPECT_STREQ(withStatus->textLabel()->text(), "Unpacking");
    withStatus->removeFromPane(&shown.pane);
}

TEST(ProgressDisplay, TheDrawnBarEndsWhereTheFigureSays)
{
    kittest::KitScope scope;
    ShownPane shown;
    // Made without text, so no letters can cover the pixels sampled below.
    auto* display = new ProgressDisplay(10, 10, "", 200, 16, false);
    display->addToPane(&shown.pane);
    for (int percent : {0, 30, 100}) {
        SCOPED_TRACE(percent);
        display->setPercent(percent);
        // Draws the new figure; the pixels read before this would still show the previous one.
        shown.driver.idle();
        // At 30 the edge is 70, so x 68 must be bar and x 72 track, both at y 18, halfway down the
        // 10 to 26 height. At 0 there is no bar to sample, and at 100 the edge is the track's own
        // end at 210, with no track beyond it.
        const int edge = 10 + percent * 2;
        // The bar draws a frame of no colour: its fill reaches its right edge.
        if (percent > 0)
            EXPECT_EQ(shown.driver.pixelAt(edge - 2, 18), themeColors[0]);
        if (percent < 100)
            EXPECT_EQ(shown.driver.pixelAt(edge + 2, 18), Color(192, 192, 192));
    }
    display->removeFromPane(&shown.pane);
}
