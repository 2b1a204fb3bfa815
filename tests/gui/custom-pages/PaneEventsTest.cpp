// The pane's events and lifecycle over a part-sized engine: the engine's touch
// listener goes with the pane, the legal-information button opens the data folder's
// page and passes the click on, the splash hot spot speaks to the owner alone, the
// idle work answers off the window, a trim with all empties both lists and the
// waveform selectors park in the second list.
#include "CustomPaneFixture.h"

#include "CustomControlsEngine.h"
#include "SimpleString.h"
#include "UrlRecorder.h"

#include <algorithm>
#include <string>
#include <vector>

namespace custompane {

namespace {

// Counts what reaches the owner, by tag.
struct EventsOwner : GOControlListener {
    void valueChanged(kit::DrawContext*, kit::Control* control) override { tags.push_back(control->getTag()); }
    std::vector<std::int32_t> tags;
};

} // namespace

TEST_F(CustomPaneTest, TheEngineReportsTouchesToThePaneUntilItGoes)
{
    setControl(0, 7, 0);
    auto first = makePane();
    ASSERT_NE(first->touchRelay(), nullptr);
    EXPECT_EQ(engine.touchListener(), first->touchRelay());
    // A second pane over the engine takes the reports; the first one going leaves them.
    auto second = makePane();
    EXPECT_EQ(engine.touchListener(), second->touchRelay());
    first.reset();
    EXPECT_EQ(engine.touchListener(), second->touchRelay());
    second.reset();
    EXPECT_EQ(engine.touchListener(), nullptr);
    // The engine touches afterwards: nobody accepts, the control stays armed.
    engine.armCustomControl(0);
    EXPECT_EQ(engine.assignTouchedParameter(8, 0.5f), 0);
    EXPECT_NE(engine.armedControl(), nullptr);
    CustomControl control;
    ASSERT_EQ(engine.getCustomControl(0, control), 1);
    EXPECT_EQ(control.getRoutingCount(), 0);
}

TEST_F(CustomPaneTest, TheLegalInformationButtonOpensTheDataFoldersPageAndPassesTheClickOn)
{
    makeSkin("InfoX=10 InfoY=5 LegalInfoX=-100 LegalInfoY=30 --png LegalInfoButton:40x20:#ffffff");
    EventsOwner owner;
    auto pane = makePane(0, &owner);
    auto* legal = dynamic_cast<kit::Control*>(pane->legalInfoButton());
    ASSERT_NE(legal, nullptr);
    UrlRecorder opened;
    legal->setValue(1.0f);
    pane->valueChanged(nullptr, legal);
    SimpleString data;
    engine.getDataFolder(data);
    ASSERT_EQ(opened.opened.size(), 1u);
    std::string page = std::string(data.text()) + "/Documentation/Soundsource Legal Info/index.html";
    for (std::size_t at = page.find(' '); at != std::string::npos; at = page.find(' '))
        page.replace(at, 1, "%20");
    EXPECT_EQ(opened.opened[0], "file://" + page);
    EXPECT_EQ(owner.tags.size(), 1u);
    // Its release opens nothing more.
    legal->setValue(0.0f);
    pane->valueChanged(nullptr, legal);
    EXPECT_EQ(opened.opened.size(), 1u);
}

TEST_F(CustomPaneTest, TheSplashHotSpotSpeaksToTheOwnerWithItsOwnTagAlone)
{
    makeSkin("SplashHotSpotX=200 SplashHotSpotY=40");
    EventsOwner owner;
    auto pane = makePane(0, &owner);
    auto* spot = dynamic_cast<kit::Control*>(pane->splashHotSpot());
    ASSERT_NE(spot, nullptr);
    pane->valueChanged(nullptr, spot);
    ASSERT_EQ(owner.tags.size(), 1u);
    EXPECT_EQ(owner.tags[0], -16);
}

TEST_F(CustomPaneTest, OffTheWindowTheIdleWorkAnswersNothingButTheIdleOperationAnswersOne)
{
    setControl(0, 14, 0);
    auto pane = makePane();
    EXPECT_EQ(pane->idle(0.5f, 0.5f), 0);
    EXPECT_EQ(pane->idle(), 1);
    // No designer: no target menu for the routing pages.
    EXPECT_EQ(pane->curvePopupCreated(), 0);
}

TEST_F(CustomPaneTest, ATrimWithAllDeletesEveryParkedViewAndOneWithoutKeepsTheNewest)
{
    for (int i = 0; i < 50; ++i)
        setControl(i, 7, 0, 20 + i, 200);
    auto pane = makePane();
    const int before = pane->parkedViewCount(0);
    pane->rebuildControls(0);
    EXPECT_EQ(pane->parkedViewCount(0), std::min(before + 50, int(CustomControlPane::kKeptParkedViews)));
    for (int k = 0; k < 3; ++k)
        pane->rebuildControls(0);
    EXPECT_EQ(pane->parkedViewCount(0), int(CustomControlPane::kKeptParkedViews));
    // The views the last rebuild replaced are the newest parked.
    kit::View* shown = pane->controlView(0);
    pane->rebuildControls(0);
    EXPECT_TRUE(pane->isParked(shown));
    pane->trimDeferredDeletes(true);
    EXPECT_EQ(pane->parkedViewCount(0), 0);
    EXPECT_EQ(pane->parkedViewCount(1), 0);
}

TEST_F(CustomPaneTest, WaveformSelectorsParkInTheSecondListWhichKeepsItsNewestTen)
{
    for (int i = 0; i < 3; ++i)
        setControl(i, 24 + i, 0, 20 + 120 * i, 200);
    auto pane = makePane();
    ASSERT_NE(pane->waveformSlot(0), nullptr);
    const int first = pane->parkedViewCount(0);
    kit::View* selector = pane->waveformSlot(0);
    pane->rebuildControls(0);
    EXPECT_EQ(pane->parkedViewCount(1), 3);
    EXPECT_TRUE(pane->isParked(selector));
    EXPECT_EQ(pane->parkedViewCount(0), first);
    for (int k = 0; k < 3; ++k)
        pane->rebuildControls(0);
    // Twelve parked, the oldest two deleted.
    EXPECT_EQ(pane->parkedViewCount(1), int(CustomControlPane::kKeptParkedWaveforms));
    EXPECT_NE(pane->waveformSlot(0), nullptr);
}

} // namespace custompane
