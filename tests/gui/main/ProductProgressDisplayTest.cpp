// Progress displays on the product's window, on the product's own plug-in: a bound
// display follows the engine's memory figure from the editor's idle and stays put
// while it does not change, and the window's progress display moves with the
// window's width.
#include "GOPane.h"
#include "MemoryUtilities.h"
#include "ProductEditorSupport.h"
#include "ProgressDisplays.h"
#include "SampleDatabaseWithSpigots.h"
#include "SenderControls.h"
#include "TestSupport.h"
#include "TextLabel.h"
#include "ToolkitResources.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

// Counts the updates its polls make.
class CountingBoundDisplay : public BoundProgressDisplay {
public:
    using BoundProgressDisplay::BoundProgressDisplay;
    void setPercent(std::int32_t p) override
    {
        ++updates;
        BoundProgressDisplay::setPercent(p);
    }
    int updates = 0;
};

// The window's idle client that polls the display, as a loader's owner does.
class Poller : public IdleClient {
public:
    explicit Poller(BoundProgressDisplay* display) : display_(display) {}
    void idle() override { display_->poll(); }

private:
    BoundProgressDisplay* display_;
};

// A pane of the display's size at x, y that holds its labels at its own 0, 0.
GOPane* makeHolder(MasterPane* window, double x, double y)
{
    auto* holder = new GOPane(window, -1);
    holder->setViewSize(kit::Rect(x, y, x + 200, y + 16));
    holder->setMouseableArea(holder->getViewSize());
    return holder;
}

// An earlier session may have left its magnification stored; these checks read
// pixels at frame units.
bool openAtScaleOne(producteditor::Session& s)
{
    if (!s.open())
        return false;
    if (s.editor->scale() != 1.0f && !s.editor->setScale(0, 1.0f))
        return false;
    s.idle(1);
    return s.editor->scale() == 1.0f;
}

void dropHolder(MasterPane* window, GOPane* holder, ProgressDisplay* display)
{
    window->removeSubPane(holder, true);
    display->removeFromPane(holder);
    holder->forget();
}

} // namespace

TEST(ProductProgressDisplay, ABoundDisplayShowsTheEnginesMemoryFigureAndStaysPutWhileItStays)
{
    producteditor::Session s;
    ASSERT_TRUE(openAtScaleOne(s));
    SampleDatabaseWithSpigots* database = s.master->sampleDatabase();
    ASSERT_NE(database, nullptr);
    const float savedLimit = database->memoryLimit.load();
    const float savedUse = database->memoryInUse.load();
    // What a loaded library would leave: 370 MB of a 1 GB limit.
    database->memoryLimit.store(1.0e9f);
    database->memoryInUse.store(3.7e8f);

    GOPane* holder = makeHolder(s.window(), 500, 300);
    auto* display = new CountingBoundDisplay(s.master->memoryUsageValue(), 0, 0, "", 200, 16, true, nullptr);
    display->addToPane(holder);
    s.window()->addSubPane(holder);
    Poller poller(display);
    s.window()->addIdleClient(&poller);

    s.master->requestMemoryUsage(0);
    brastel::test::eventually([&] { return !s.master->memoryRequestPending(); },
                              [&] { std::this_thread::sleep_for(std::chrono::milliseconds(1)); });
    ASSERT_FALSE(s.master->memoryRequestPending());
    const float reported = s.master->memoryUsage();
    const float reference = memoryUsageFraction(3.7e8f, 1.0e9f, nullptr, nullptr);
    EXPECT_FLOAT_EQ(reported, reference);
    const int percent = int(std::floor(reported * 100.0f + 0.5f));
    EXPECT_EQ(percent, 37);

    s.idle(8);
    EXPECT_EQ(display->textLabel()->text(), std::to_string(percent) + "%");
    EXPECT_EQ(display->barLabel()->getViewSize().right, 2 * percent);
    // Drawn on the window: the bar's colour up to its end, the track after it.
    EXPECT_EQ(s.driver->pixelAt(500 + 2 * percent - 3, 304), themeColors[0]);
    EXPECT_EQ(s.driver->pixelAt(500 + 2 * percent + 3, 304), kit::Color(192, 192, 192));

    // Unchanged: further ticks poll but do not update.
    const int updates = display->updates;
    EXPECT_GE(updates, 1);
    s.idle(12);
    EXPECT_EQ(display->updates, updates);

    // A new figure from the engine's next job shows at the next polling tick.
    database->memoryInUse.store(6.0e8f);
    s.master->requestMemoryUsage(0);
    brastel::test::eventually([&] { return !s.master->memoryRequestPending(); },
                              [&] { std::this_thread::sleep_for(std::chrono::milliseconds(1)); });
    s.idle(4);
    EXPECT_EQ(display->updates, updates + 1);
    EXPECT_STREQ(display->textLabel()->text(), "60%");

    s.window()->removeIdleClient(&poller);
    dropHolder(s.window(), holder, display);
    database->memoryLimit.store(savedLimit);
    database->memoryInUse.store(savedUse);
    s.master->requestMemoryUsage(1);
}

TEST(ProductProgressDisplay, TheWindowsProgressDisplayMovesWithTheWindowsWidth)
{
    producteditor::Session s;
    ASSERT_TRUE(openAtScaleOne(s));
    GOPane* holder = makeHolder(s.window(), 53, 12);
    auto* display = new ProgressDisplay(0, 0, "", 200, 16, true);
    display->addToPane(holder);
    // The bar ends at 60, clear of the centred "30%".
    display->setPercent(30);
    s.window()->addSubPane(holder);
    s.window()->setProgressDisplay(holder);
    s.idle(1);
    EXPECT_EQ(s.driver->pixelAt(53 + 57, 15), themeColors[0]);

    // The window's width message, as its width control sends it.
    MessageControl narrow(890, 0);
    s.window()->valueChanged(nullptr, &narrow);
    s.idle(1);
    EXPECT_EQ(holder->getViewSize().left, 298);
    EXPECT_EQ(holder->getViewSize().top, 58);
    // The narrow window shows the content 270 pixels to the left: the display at 28.
    constexpr int kShown = 298 - (1160 - 890);
    EXPECT_EQ(s.frame()->getViewSize().width(), 890);
    EXPECT_EQ(s.driver->pixelAt(kShown + 57, 61), themeColors[0]);
    EXPECT_EQ(s.driver->pixelAt(kShown + 63, 61), kit::Color(192, 192, 192));
    // Nothing of the bar is left at its old place.
    EXPECT_NE(s.driver->pixelAt(53 + 57, 15), themeColors[0]);

    MessageControl wide(1160, 0);
    s.window()->valueChanged(nullptr, &wide);
    s.idle(1);
    EXPECT_EQ(holder->getViewSize().left, 53);
    EXPECT_EQ(holder->getViewSize().top, 12);
    EXPECT_EQ(s.driver->pixelAt(53 + 57, 15), themeColors[0]);

    s.window()->setProgressDisplay(nullptr);
    dropHolder(s.window(), holder, display);
}
