// The window's part panes on a master of eight stand-in parts: built once when
// their page first shows, wired to part 1's browser, the learn manager and the
// master's values; refreshed from the part engine with its lock held only while
// the values are copied; the next-browser walk; the operations on one part; and
// the activity lights' pictures.
#include "Bitmap.h"
#include "BitmapCache.h"
#include "ImageControl.h"
#include "MainWindowTestSupport.h"
#include "StandInPartPane.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// A master window that records what a refresh sends to its controls, instead of passing it on, and
// checks at each value whether the part's engine lock is free.
class PaneWindow : public MasterPane {
public:
    explicit PaneWindow(DadudOzuduv* engine) : MasterPane(nullptr, 0, engine, nullptr, nullptr, 0, nullptr, 1, 1)
    {
        setViewSize(kit::Rect(0, 0, 1160, 670));
        for (int i = 0; i < kMaxParts; ++i) {
            // Each light starts without a bitmap, 33 to the right of the one before: the light at
            // index 5 stands at x 682. The array must be filled before it is adopted below.
            lights[i] = new ImageControl(kit::Rect::ofSize(517 + 33 * i, 48, 10, 10), nullptr, 0, nullptr, -1);
            addView(lights[i]);
        }
        adoptActivityLights(lights);
    }
    void setParameterValue(std::int32_t index, float value) override
    {
        // The part's lock is free while the controls take the values.
        int part = (index - DadudOzuduv::kFirstPartParameter) / 2974;
        // Each part has 2974 consecutive parameters, so the division gives the part: an offset of
        // 5953 is 2 * 2974 + 5, parameter 5 of the part at index 2. An index just below the first
        // part's would round to part 0.
        RhEngine* engine = engine_->getPartEngine(part);
        // A successful try takes the lock, so it is released at once; otherwise the check itself
        // would block the refresh or the engine.
        if (engine->tryLockEngine()) {
            engine->unlockEngine();
        } else {
            // Counted rather than asserted here, so that a test can check the whole refresh with
            // one comparison to 0.
            ++setWhileLocked;
        }
        sets.push_back({index, value});
    }
    std::int32_t idle() override { return 0; }
    void showPartName(int part, const char* name) override
    {
        namedPart = part;
        shownName = name ? name : "";
    }
    // Null when the part's pane isn't built yet or is of another class, so tests check the result
    // before using it.
    StandInPartPane* pane(int part) { return dynamic_cast<StandInPartPane*>(getPartPane(part)); }

    struct Set {
        std::int32_t index;
        float value;
    };
    std::vector<Set> sets;
    int setWhileLocked = 0;
    int namedPart = -1;
    std::string shownName;
    ImageControl* lights[kMaxParts] = {};
};

class PartPanes : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The part engines are built before the window, which asks the master for them when values
        // arrive.
        master = std::make_unique<mwtest::EightPartMaster>();
        master->constructPartEngines(nullptr);
        window = std::make_unique<PaneWindow>(master.get());
    }
    void TearDown() override
    {
        // The window goes first because it holds a plain pointer to the master.
        window.reset();
        master.reset();
    }
    // Declared first, so that it is destroyed last and outlives both the master and the window.
    mwtest::ScopedStore store;
    std::unique_ptr<mwtest::EightPartMaster> master;
    std::unique_ptr<PaneWindow> window;
};

TEST_F(PartPanes, SelectingPartFiveTheFirstTimeBuildsItsPaneOnceAndAgainBuildsNothing)
{
    EXPECT_EQ(window->partPanesBuilt(), 0);
    window->showMainPage(4);
    ASSERT_NE(window->getPartPane(4), nullptr);
    PartEditorInterface* built = window->getPartPane(4);
    // One pane, not two: showing part 5 doesn't build part 1's along with it.
    EXPECT_EQ(window->partPanesBuilt(), 1);
    window->showMainPage(0);
    window->showMainPage(4);
    window->showMainPage(4);
    EXPECT_EQ(window->partPanesBuilt(), 2);  // part 1's, then nothing more for part 5
    EXPECT_EQ(window->getPartPane(4), built);
    // Pages that are no part's build nothing.
    for (int page : {8, 9, 10, 11, 12})
        window->showMainPage(page);
    // The parts' pages are 0 to 7, so the count stays at the panes of parts 1 and 5.
    EXPECT_EQ(window->partPanesBuilt(), 2);
}

TEST_F(PartPanes, AnAttachedPaneIsWiredToPartOnesBrowserTheLearnsAndTheMastersValues)
{
    // The qualified call uses the base class's setter for the master's own parameter. Both values
    // are set before any page shows, so that the panes can pick them up while they are attached.
    master->RhEngine::setParameter(397, 0, 0, 0.375f);
    master->RhEngine::setParameter(403, 0, 0, 1.0f);  // the list display: the second picture page
    // Part 1's page comes first, so that its pane exists when part 7's is built and can be handed
    // to it as partOne.
    window->showMainPage(0);
    window->showMainPage(6);
    StandInPartPane* one = window->pane(0);
    StandInPartPane* seven = window->pane(6);
    ASSERT_NE(one, nullptr);
    ASSERT_NE(seven, nullptr);
    EXPECT_EQ(seven->part(), 6);
    // Part 7 has index 6, so its parameters start 17844 after the first part's, and its mixer
    // parameter is 118.
    EXPECT_EQ(seven->setup().firstParameter, DadudOzuduv::kFirstPartParameter + 2974 * 6);
    EXPECT_EQ(seven->setup().mixerParameter, 112 + 6);
    EXPECT_EQ(seven->setup().partOne, one);
    EXPECT_EQ(one->setup().partOne, nullptr);
    EXPECT_EQ(seven->setup().options[0], 3);
    EXPECT_EQ(seven->setup().options[1], 1);
    EXPECT_EQ(seven->setup().colours[0], kit::Color(120, 102, 58, 255));
    EXPECT_EQ(seven->setup().colours[1], kit::Color(250, 224, 135, 255));
    EXPECT_EQ(seven->setup().colours[2], kit::Color(182, 168, 53, 255));
    EXPECT_EQ(seven->setup().colours[3], kit::Color(138, 129, 43, 255));
    EXPECT_EQ(seven->fullWidth(), 1160);
    EXPECT_EQ(seven->narrowWidth(), 890);
    EXPECT_EQ(seven->height(), 670);

    // Part 1's browser takes part 7's as its follower; part 7's reads the load learns.
    ASSERT_EQ(one->browser(-1)->followers.size(), 1u);
    // Part 1's browser doesn't list itself; part 7's is its one follower.
    EXPECT_EQ(one->browser(-1)->followers[0], seven->patchBrowser());
    EXPECT_EQ(seven->browser(-1)->loadLearnRefreshes, 1);
    EXPECT_EQ(seven->currentPartPage(), 5);
    EXPECT_EQ(seven->startupPreferences, 1);
    // Every browser value of the master, the list display's too.
    EXPECT_FLOAT_EQ(seven->browser(-1)->shownValues[0], 0.375f);
    // The shown values are counted from the first browser parameter: 397 is entry 0, so 403 is
    // entry 6.
    EXPECT_FLOAT_EQ(seven->browser(-1)->shownValues[6], 1.0f);
    // The last parameter is included, so the loop runs over last - first + 1 values.
    for (std::int32_t i = 0; i <= kBrowserLastParameter - kBrowserFirstParameter; ++i)
        EXPECT_FLOAT_EQ(seven->browser(-1)->shownValues[i], master->getParameter(kBrowserFirstParameter + i)) << i;
    EXPECT_EQ(seven->lastStartupCommand, -1);

    // The learn manager reports to the pane.
    const int before = seven->learnReports.load();
    // The count is compared with one taken just before, since attaching the pane may already have
    // caused reports. The learn is added first, then notified, and the pending notices are
    // delivered before the count is read again.
    master->addLearn(1000, kLearnKindController, 14, 0, 0, 0, 1, 0, nullptr, 0, 0);
    master->notifyListeners(1000, nullptr, 0, 0);
    master->deliverPendingNotices();
    EXPECT_GT(seven->learnReports.load(), before);
}

TEST_F(PartPanes, ARefreshWithoutAPatchChangeLeavesThePartsFirstFiveParametersAlone)
{
    const int first = DadudOzuduv::kFirstPartParameter + 2974 * 2;
    // Offset q gets 0.05 * (q + 1), so a value tells which parameter it came from: offset 5 holds
    // 0.30 and offset 11 holds 0.60.
    for (int q = 0; q < 12; ++q)
        master->setParameter(first + q, 0, 0, 0.05f * float(q + 1));
    window->updatePartControls(2, 0, 2974);
    // With the patch-change argument 0, offsets 0 to 4 are left out and 2969 values arrive. Entry
    // 0 is therefore offset 5, and entry 6 is offset 11.
    ASSERT_EQ(window->sets.size(), 2974u - 5u);
    EXPECT_EQ(window->sets.front().index, first + 5);
    EXPECT_EQ(window->sets.back().index, first + 2973);
    EXPECT_FLOAT_EQ(window->sets.front().value, 0.30f);
    EXPECT_FLOAT_EQ(window->sets[6].value, 0.60f);
    EXPECT_EQ(window->setWhileLocked, 0);
    EXPECT_EQ(window->namedPart, 2);

    // Cleared so that the front entry belongs to the second refresh, which reports a patch change
    // and starts at offset 0 with 0.05.
    window->sets.clear();
    window->updatePartControls(2, 1, 2974);
    ASSERT_EQ(window->sets.size(), 2974u);
    EXPECT_EQ(window->sets.front().index, first);
    EXPECT_FLOAT_EQ(window->sets.front().value, 0.05f);
    EXPECT_EQ(window->setWhileLocked, 0);
}

TEST_F(PartPanes, TheNextBrowserWalksLayersThenPartsAndWrapsToPartOne)
{
    window->showMainPage(7);
    StandInPartPane* eight = window->pane(7);
    ASSERT_NE(eight, nullptr);
    // From layer 1's browser of part 8 to layer 0's browser of part 1.
    int layer = -1;
    EXPECT_EQ(window->partOfControl(eight->layerBrowser(1), &layer), 7);
    EXPECT_EQ(layer, 1);
    // Layer 1 of part 8 is the end of the walk, so the next step wraps to part 1, whose pane is
    // built by this first showing.
    window->showNextBrowser(eight->layerBrowser(1));
    EXPECT_EQ(window->shownMainPage(), 0);
    StandInPartPane* one = window->pane(0);
    EXPECT_EQ(one->currentPartPage(), 2);
    EXPECT_EQ(one->layerTab(0), 4);

    // From layer 0 to layer 1 of the same part, from a part's browser to the next part's.
    window->showNextBrowser(one->layerBrowser(0));
    EXPECT_EQ(window->shownMainPage(), 0);
    // The part page stays at 2 for both layers; the step shows in layer 1's tab changing to 4.
    EXPECT_EQ(one->currentPartPage(), 2);
    EXPECT_EQ(one->layerTab(1), 4);
    // The patch browser belongs to the part and not to a layer, so the walk goes on to the next
    // part's patch browser instead of to a layer.
    window->showNextBrowser(one->patchBrowser());
    EXPECT_EQ(window->shownMainPage(), 1);
    ASSERT_NE(window->pane(1), nullptr);
    EXPECT_EQ(window->pane(1)->currentPartPage(), 9);
    layer = -1;
    EXPECT_EQ(window->partOfControl(one->patchBrowser(), &layer), 0);
    EXPECT_EQ(layer, -1);
    // The hint label lies in no part's pane, so no part is found.
    EXPECT_EQ(window->partOfControl(window->hintLabel(), &layer), -1);
}

TEST_F(PartPanes, OperationsOnOnePartReachItsPaneAndOutsideThePartsDoNothing)
{
    window->showMainPage(3);
    StandInPartPane* four = window->pane(3);
    ASSERT_NE(four, nullptr);
    window->showModulation(3, 120, 2);
    window->addModulation(3, 121, 5);
    window->removeModulation(3, 122);
    window->fillModSourceMenu(nullptr, 3);
    window->savePartPatch(3, 7);
    // Valid parts are 0 to 7; these values lie on both sides of that range.
    for (int outside : {-1, 8, 9})
        window->showModulation(outside, 1, 1);
    window->removeModulation(5, 1);  // part 6 has no pane yet
    // Three records for the show, add and remove calls on part 4: the calls outside the range and
    // the one for part 6 left nothing here.
    ASSERT_EQ(four->modulationCalls.size(), 3u);
    EXPECT_EQ(four->modulationCalls[0].kind, 's');
    EXPECT_EQ(four->modulationCalls[0].parameter, 120);
    EXPECT_EQ(four->modulationCalls[0].source, 2);
    EXPECT_EQ(four->modulationCalls[1].kind, 'a');
    EXPECT_EQ(four->modulationCalls[2].kind, 'r');
    EXPECT_EQ(four->menuFills, 1);
    EXPECT_EQ(four->lastSave, 7);
    char out[32] = {};
    // For a part outside the range the name must still reach the buffer, unchanged, so that the
    // caller has something to show.
    window->decorateName(9, "Cutoff", out, sizeof out);
    EXPECT_STREQ(out, "Cutoff");

    // Starting at -2, which is neither a part nor the answer for none, shows that the call really
    // wrote both values.
    int part = -2, layer = -2;
    window->getCurrentPartAndLayer(&part, &layer);
    EXPECT_EQ(part, 3);
    EXPECT_EQ(layer, 0);
    four->showPartPage(3);
    window->getCurrentPartAndLayer(&part, &layer);
    EXPECT_EQ(layer, 1);
    // Page 8 is no part's page, so both answers become -1, even though part 4's pane still exists.
    window->showMainPage(8);
    window->getCurrentPartAndLayer(&part, &layer);
    EXPECT_EQ(part, -1);
    EXPECT_EQ(layer, -1);
}

TEST_F(PartPanes, ALightShowsItsPartsPictureOfTheBitmapOrNothing)
{
    kit::Bitmap* others = BitmapCache::getBitmap(MasterPane::kOtherLightsId);
    // Without the picture the width would be 0 and the offset checks below would compare zeros, so
    // the test stops here and names the bundle.
    ASSERT_GT(others->getWidth(), 0) << "no pictures in " << BitmapCache::resourceBundle();
    ImageControl* light = window->activityLight(5);
    ASSERT_NE(light, nullptr);
    EXPECT_FALSE(light->isVisible());
    window->setActivityLight(5, true, false, others);
    EXPECT_TRUE(light->isVisible());
    EXPECT_EQ(light->getBitmap(), others);
    const double width = others->getWidth() / 8;
    // The bitmap holds eight pictures side by side, one for each part. If it were 80 wide, each
    // picture would be 10 wide and the light at index 5 would start at 50.
    EXPECT_EQ(light->getSourceOffset().x, 5 * width);
    EXPECT_EQ(light->getViewSize().width(), width);
    // A null bitmap hides the light again.
    window->setActivityLight(5, false, false, nullptr);
    EXPECT_FALSE(light->isVisible());
}

} // namespace
