// The pane's page tabs and the editing commands over a part-sized engine: tab texts
// and stored names, pages in use, the tab/page mapping, new controls by kind, the
// list swap with scene values, the move-undo list and the lock.
#include "CustomPaneFixture.h"
#include "RoutedScene.h"
#include "CustomControlsEngine.h"
#include "ListPane.h"
#include "PagePanes.h"
#include "PlatformStandIn.h"
#include "PolyLineViews.h"
#include "SoundDesignerMode.h"
#include "StyledLabels.h"
#include "TextButton.h"
#include "TextLabel.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace custompane {

// Exercises the pane's page tabs and its editing commands by calling the pane directly and reading
// the result back from the engine, which holds the controls, the page titles and the scene values.
// Tests that change the engine themselves call rebuildControls before they use the views, because
// the views aren't updated by a change to the engine alone. Most commands work on the pane's
// current tab or current selection, so choosing a tab or selecting slots comes before the command.
class PageTabsTest : public CustomPaneTest {};

TEST_F(PageTabsTest, ThreeRegularPagesWithoutNamesReadPageOneToThreeThenSettingsAndInfo)
{
    auto pane = makePane(0, nullptr, 1);
    pane->buildPageTabs(3);
    const std::vector<std::string> expected = {"Page 1", "Page 2", "Page 3", "Settings", "Info"};
    // Two fixed entries follow the regular ones, so 3 regular pages give 5 entries.
    ASSERT_EQ(pane->tabEntryCount(), 5);
    for (int t = 0; t < 5; ++t)
        EXPECT_EQ(pane->tabText(t), expected[std::size_t(t)]) << t;
    EXPECT_EQ(pane->regularPageCount(), 3);
}

TEST_F(PageTabsTest, RenamingTabsStoresTheirNamesUnderTheirPagesAndTheNextBuildShowsThem)
{
    auto pane = makePane(0, nullptr, 1);
    pane->buildPageTabs(3);
    const struct {
        int entry;
        const char* name;
        // Regular tabs store their name under their page number, but Settings and Info use the
        // fixed numbers 10 and 11 however many regular pages there are.
        int stored;
    } cases[] = {{4, "About", 11}, {3, "Setup", 10}, {1, "Leads", 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Renaming acts on the current tab, so the entry must be chosen first.
        pane->chooseTabEntry(c.entry);
        pane->renameCurrentTab(c.name);
        SimpleString stored;
        ASSERT_EQ(engine.getPageTitle(c.stored, stored), 1);
        EXPECT_STREQ(stored.text(), c.name);
    }
    pane->buildPageTabs(3);
    EXPECT_EQ(pane->tabText(1), "Leads");
    EXPECT_EQ(pane->tabText(3), "Setup");
    EXPECT_EQ(pane->tabText(4), "About");
    // With four regular tabs, "Settings" and "Info" keep their own stored names.
    pane->buildPageTabs(4);
    // Entry 3 was Settings and is now the fourth regular page. Its name is looked up under page 3,
    // where nothing is stored, so it shows the default. "Setup", stored under 10, moves along to
    // entry 4.
    EXPECT_EQ(pane->tabText(3), "Page 4");
    EXPECT_EQ(pane->tabText(4), "Setup");
    EXPECT_EQ(pane->tabText(5), "About");
}

TEST_F(PageTabsTest, AddPageCountsThePagesInUseWithoutTheDesignersPageUpToNine)
{
    auto pane = makePane(0, nullptr, 1);
    setControl(0, 7, 1, 10, 10, 0);
    setControl(1, 7, 1, 10, 10, 1);
    // Page 8 is the designer's page, so this control adds nothing to the count and pages 0 and 1
    // make 2.
    setControl(2, 7, 1, 10, 10, 8);
    EXPECT_EQ(pane->usedPages(), 2);
    pane->addPage();
    // The new row has one tab more than the pages in use, 2 + 1 = 3, whatever was shown before.
    EXPECT_EQ(pane->regularPageCount(), 3);
    EXPECT_EQ(pane->tabEntryCount(), 5);
    // Pages 0 to 11 in use (10 and 11 count as one): nine tabs at most.
    for (int p = 0; p < 12; ++p)
        setControl(3 + p, 7, 1, 10, 10, p);
    // Of the 12 pages, page 8 is left out and 10 and 11 are taken together: 12 - 1 - 1 = 10. One
    // more would be 11 tabs, which the limit cuts to nine.
    EXPECT_EQ(pane->usedPages(), 10);
    pane->addPage();
    EXPECT_EQ(pane->regularPageCount(), 9);
}

TEST_F(PageTabsTest, TabsAndPagesMapBothWaysAndSettingsAndInfoAreThePagesAfterTheRegularOnes)
{
    auto pane = makePane(0, nullptr, 1);
    // Without a tab row the pane counts one regular page.
    EXPECT_EQ(pane->tabForPage(0), 3);
    // With one regular page, pages 1 and 2 are already Settings and Info.
    EXPECT_EQ(pane->tabForPage(1), 2);
    EXPECT_EQ(pane->tabForPage(2), 1);
    for (int c : {1, 3, 9}) {
        SCOPED_TRACE(c);
        pane->buildPageTabs(c);
        for (int p = 0; p < c; ++p) {
            // Tab numbers 1 and 2 are kept for Info and Settings, so regular page p has tab p + 3.
            EXPECT_EQ(pane->tabForPage(p), p + 3);
            EXPECT_EQ(pane->pageOfTab(pane->tabForPage(p)), p);
        }
        // The page numbers of Settings and Info move with the count while their tab numbers don't.
        // With 3 regular pages, page 3 is tab 2 and page 4 is tab 1; with 9 they are pages 9 and
        // 10.
        EXPECT_EQ(pane->tabForPage(c), 2);
        EXPECT_EQ(pane->tabForPage(c + 1), 1);
        EXPECT_EQ(pane->pageOfTab(2), c);
        EXPECT_EQ(pane->pageOfTab(1), c + 1);
    }
}

TEST_F(PageTabsTest, ShowingATabShowsItsPageAndNewControlsGoThereButNotOnSettingsOrInfo)
{
    auto pane = makePane(0, nullptr, 1);
    pane->buildPageTabs(3);
    pane->chooseTabEntry(2);
    // Entries count from 0 and tab types for regular pages from 3, so entry 2 is type 5 and page
    // 2.
    EXPECT_EQ(pane->currentTabType(), 5);
    EXPECT_EQ(pane->pages()->getCurrentPage(), 2);
    const int made = pane->createControl(7, 2);
    ASSERT_GE(made, 0);
    CustomControl c;
    ASSERT_EQ(engine.getCustomControl(made, c), 1);
    EXPECT_EQ(c.page, 2);
    // With three regular pages, entries 3 and 4 are Settings and Info.
    for (int entry : {3, 4}) {
        pane->chooseTabEntry(entry);
        EXPECT_EQ(pane->createControl(7, 2), -1);
    }
    // The refusal on these two tabs is silent, unlike the one for too many controls, which shows a
    // notice.
    EXPECT_TRUE(panelMessages().empty());
}

TEST_F(PageTabsTest, TheNameBarTheDescriptionAndTheLearnMoreAddressFollowThePatch)
{
    engine.currentPatch().name.assign("Glass Reeds");
    // Set before the pane is made, because the checks below expect the texts right after
    // construction, with no refresh call.
    engine.currentPatch().attributes.fromString("Description=Breathy reeds;_LearnMoreURL=example.org/glass;", true);
    auto pane = makePane(0, nullptr, 1);
    ASSERT_NE(pane->nameBar(), nullptr);
    SimpleString shown;
    pane->nameBar()->nameLabel->getText(shown);
    EXPECT_STREQ(shown.text(), "Glass Reeds");
    EXPECT_STREQ(pane->learnMoreUrl().text(), "example.org/glass");
    EXPECT_TRUE(pane->learnMoreButton()->isVisible());
    SimpleString line;
    ASSERT_TRUE(pane->infoText()->getLineText(0, line));
    EXPECT_STREQ(line.text(), "Breathy reeds");

    pane->setPatchName("Other");
    pane->nameBar()->nameLabel->getText(shown);
    EXPECT_STREQ(shown.text(), "Other");
    // Hiding the image area also hides the name bar, and showing it brings the bar back.
    pane->setImageAreaVisible(false);
    EXPECT_FALSE(pane->nameBar()->isVisible());
    EXPECT_EQ(pane->imageAreaVisible(), 0);
    pane->setImageAreaVisible(true);
    EXPECT_TRUE(pane->nameBar()->isVisible());

    // A patch without description or address empties the text and the address.
    engine.currentPatch().attributes.fromString("Category=Reed;", true);
    pane->showPatchDescription(&engine.currentPatch().attributes, &engine.currentPatch());
    // Passes either when there is no first line at all or when the first line is empty.
    EXPECT_FALSE(pane->infoText()->getLineText(0, line) && line.text()[0] != '\0');
    // The address is refreshed by its own call; the description call above isn't relied on for it.
    pane->fetchLearnMoreUrl();
    EXPECT_TRUE(pane->learnMoreUrl().isEmpty());
    // Nothing to open: the system is not asked.
    std::vector<std::string> opened;
    platformSetUrlOpener([&opened](const char* url) {
        opened.push_back(url);
        return true;
    });
    pane->openLearnMoreUrl();
    // The opener holds a reference to the local list, so it has to be removed before the test
    // returns.
    platformSetUrlOpener(nullptr);
    EXPECT_TRUE(opened.empty());
}

TEST_F(PageTabsTest, WithoutTheSoundDesignersSwitchThePageBackgroundStaysTheSkins)
{
    // Set explicitly, since the mode is shared by the whole process and the result depends on it.
    setSoundDesignerMode(false);
    auto pane = makePane(0, nullptr, 1);
    pane->setDesignerPageShown(true);
    // The page-8 view belongs to the sound designer's tools only.
    EXPECT_NE(pane->pages()->getCurrentPage(), CustomControlPane::kDesignerPage);
    EXPECT_TRUE(pane->backdrop()->getTransparency());
}

// ---- editing

class ControlEditingTest : public CustomPaneTest {};

TEST_F(ControlEditingTest, NewControlsTakeWidthLabelChoicesAndTheNextLayerByKind)
{
    // An automatic width (-1) is replaced by the width of the kind's picture as the views
    // are built, 120 without a skin picture: 130 and 300 are stored as they are.
    constexpr int kAutomatic = 120;
    auto pane = makePane(0, nullptr, 1);
    const struct {
        int kind;
        int width;
        const char* label;
        // Kinds 10 and 19 start with eight choices; the others start with none.
        int choices;
    } cases[] = {{8, kAutomatic, "New Control", 0},  {10, 300, "New Control", 8}, {7, 130, "New Control", 0},
                 {30, kAutomatic, "Pitch Transpose", 0}, {22, kAutomatic, "Part Gain", 0},   {26, 130, "Waveform", 0},
                 {34, 130, "Part Level", 0},     {19, 300, "New Control", 8}};
    // Eight controls are made one after another on the same page, and each must land one layer
    // above the one before: 1, 2, up to 8.
    int layer = 1;
    for (const auto& k : cases) {
        SCOPED_TRACE(k.kind);
        const int i = pane->createControl(k.kind, 3);
        ASSERT_GE(i, 0);
        CustomControl c;
        ASSERT_EQ(engine.getCustomControl(i, c), 1);
        EXPECT_EQ(c.kind, k.kind);
        EXPECT_EQ(c.width, k.width);
        EXPECT_STREQ(c.label.text(), k.label);
        EXPECT_EQ(c.getChoiceCount(), k.choices);
        if (k.choices) {
            SimpleString last;
            // Choice indices start at 0 and the default texts at "1", so index 7 reads "8".
            c.getChoiceText(7, last);
            EXPECT_STREQ(last.text(), "8");
        }
        EXPECT_EQ(c.x, 440);
        EXPECT_EQ(c.y, 330);
        EXPECT_EQ(c.layer, layer++);
        EXPECT_EQ(c.labelSize, 3);
        // The new control is the selection.
        EXPECT_EQ(pane->firstSelected(), i);
        // The count must stay at 1 on each round, so making a control also drops the previous
        // selection.
        EXPECT_EQ(pane->countSelected(), 1);
    }
}

TEST_F(ControlEditingTest, ASecondSceneControlAndASeventyThirdControlAreRefusedWithANotice)
{
    auto pane = makePane(0, nullptr, 1);
    ASSERT_GE(pane->createControl(20, 2), 0);
    // Kinds 20 and 19 both count as scene controls, so the second is refused although its kind
    // differs.
    EXPECT_EQ(pane->createControl(19, 2), -1);
    // Fills slots 1 to 71 beside the control made above, so that all 72 are in use.
    for (int i = 1; i < 72; ++i)
        setControl(i, 7, 1, 5, 5, 0);
    EXPECT_EQ(pane->createControl(7, 2), -1);
    const std::vector<std::string> expected = {"Notice: Cannot have two or more scene controls",
                                               "Notice: Cannot create new control: maximum number reached"};
    // Comparing the whole list also proves that the successful creation gave no notice and each
    // refusal gave just one.
    EXPECT_EQ(panelMessages(), expected);
}

TEST_F(ControlEditingTest, DroppingRowFiveOnRowTwoSwapsTheControlsWithTheirSceneValuesAndSelectsTwo)
{
    auto pane = makePane(0, nullptr, 1);
    for (int i = 0; i < 6; ++i)
        setControl(i, 7, 1, 20 * i, 500, 0);
    // The scene takes each control's value from its target's present value.
    routedscene::routeAndCaptureSceneZero(engine);
    pane->rebuildControls(0);
    // Row 5 lies 75 below the first offset of 31, which fits a row height of 15.
    EXPECT_EQ(CustomControlPane::listRowPosition(5).y, 31 + 75);
    pane->dropListRow(5, 2);
    CustomControl two, five;
    ASSERT_EQ(engine.getCustomControl(2, two), 1);
    ASSERT_EQ(engine.getCustomControl(5, five), 1);
    EXPECT_EQ(two.x, 100);
    EXPECT_EQ(five.x, 40);
    // The scene values travel with their controls: 0.75 now sits in slot 2 and 0.25 in slot 5. If
    // only the controls were swapped, the scene would set each one to the other's value.
    EXPECT_FLOAT_EQ(engine.getSceneValue(0, 2), 0.75f);
    EXPECT_FLOAT_EQ(engine.getSceneValue(0, 5), 0.25f);
    EXPECT_EQ(pane->firstSelected(), 2);
    EXPECT_EQ(pane->countSelected(), 1);
    // Dropped on no other row: the row's own control is selected.
    pane->dropListRow(4, -1);
    EXPECT_EQ(pane->firstSelected(), 4);
}

TEST_F(ControlEditingTest, DeleteClearRoutingsAndSendToBackActOnEverySelectedControl)
{
    auto pane = makePane(0, nullptr, 1);
    for (int i = 0; i < 4; ++i) {
        CustomControl c;
        c.kind = 7;
        c.layer = i + 1;
        c.x = 30 * i;
        c.y = 500;
        c.label.assign("Cutoff");
        // One routing for each control, so clearing is visible as a count going from 1 to 0.
        c.addRoutingTo(19, 1);
        ASSERT_EQ(engine.setCustomControl(i, c), 1);
    }
    pane->rebuildControls(0);
    pane->setSlotSelected(1, true);
    pane->setSlotSelected(2, true);
    pane->clearSelectedRoutings();
    for (int i = 0; i < 4; ++i) {
        CustomControl c;
        ASSERT_EQ(engine.getCustomControl(i, c), 1);
        const bool selected = i == 1 || i == 2;
        // Clearing the routings also replaces the label, here "Cutoff", with "Empty"; unselected
        // controls keep both.
        EXPECT_STREQ(c.label.text(), selected ? "Empty" : "Cutoff") << i;
        EXPECT_EQ(c.getRoutingCount(), selected ? 0 : 1) << i;
    }
    // Slots 1 and 2 are still selected. Without this they would be sent back and deleted together
    // with slot 3.
    pane->clearSelection();
    pane->setSlotSelected(3, true);
    pane->sendSelectedToBack();
    CustomControl back, first;
    engine.getCustomControl(3, back);
    engine.getCustomControl(0, first);
    EXPECT_EQ(back.layer, 0);
    // The layers were 1, 2, 3 and 4. Slot 3 goes to 0, and slot 0 moves up from 1 to 2 to make
    // room.
    EXPECT_EQ(first.layer, 2);
    // Uses the selection of slot 3, which sending to the back must have left in place.
    pane->deleteSelectedControls();
    engine.getCustomControl(3, back);
    EXPECT_EQ(back.kind, 0);
    EXPECT_EQ(pane->countSelected(), 0);
    EXPECT_EQ(pane->controlView(3), nullptr);
}

TEST_F(ControlEditingTest, TheMoveUndoRecordHoldsEverySlotWithFreeSlotsMarkedAndUndoRestoresIt)
{
    auto pane = makePane(0, nullptr, 1);
    setControl(0, 7, 1, 100, 500);
    setControl(71, 7, 1, 200, 600);
    pane->rebuildControls(0);
    // With nothing recorded, undo reports 0 and changes nothing.
    EXPECT_EQ(pane->undoLastMove(), 0);
    // Takes down the positions as they are now, so it must come before the move: (100, 500) for
    // slot 0 and (200, 600) for slot 71, the last slot.
    pane->pushMoveUndo();
    EXPECT_EQ(pane->moveUndoDepth(), 1);
    setControl(0, 7, 1, 111, 511);
    setControl(71, 7, 1, 222, 622);
    // A slot free at the record stays free, with no -999 written into it.
    setControl(5, 7, 1, 50, 50);
    EXPECT_EQ(pane->undoLastMove(), 1);
    CustomControl c;
    engine.getCustomControl(0, c);
    EXPECT_EQ(c.x, 100);
    EXPECT_EQ(c.y, 500);
    engine.getCustomControl(71, c);
    EXPECT_EQ(c.x, 200);
    EXPECT_EQ(c.y, 600);
    engine.getCustomControl(5, c);
    // Slot 5 was filled after the record, so undo leaves its x at 50.
    EXPECT_EQ(c.x, 50);
    // An undo uses up its record, so the depth falls from 1 back to 0.
    EXPECT_EQ(pane->moveUndoDepth(), 0);
}

TEST_F(ControlEditingTest, LockingClearsTheSelectionRefusesEditPressesAndNamesTheMenuEntry)
{
    auto pane = makePane(0, nullptr, 1);
    setControl(0, 7, 1, 100, 500);
    pane->rebuildControls(0);
    EXPECT_STREQ(pane->lockMenuText(), "Lock (prevent changes)");
    // Selected before locking, so that the count of 0 below is the work of the lock.
    pane->setSlotSelected(0, true);
    pane->setLocked(true);
    EXPECT_EQ(pane->isLocked(), 1);
    EXPECT_EQ(pane->countSelected(), 0);
    EXPECT_STREQ(pane->lockMenuText(), "Unlock (permit changes)");
    // A left press with Alt is the edit gesture. While locked, the pane leaves it unhandled and
    // selects nothing.
    EXPECT_EQ(pane->onControlMouseDown(kit::Point(110, 510), kit::kLButton | kit::kAlt, pane->controlView(0)),
              kit::kMouseNotHandled);
    EXPECT_EQ(pane->countSelected(), 0);
    pane->setLocked(false);
    EXPECT_EQ(pane->onControlMouseDown(kit::Point(110, 510), kit::kLButton | kit::kAlt, pane->controlView(0)),
              kit::kMouseHandled);
    // The press has to be finished by a release before the selection is read.
    EXPECT_EQ(pane->onControlMouseUp(), kit::kMouseHandled);
    EXPECT_EQ(pane->isSlotSelected(0), 1);
}

TEST_F(ControlEditingTest, ADragWhoseControlIsDeletedUnderItEndsQuietly)
{
    auto pane = makePane(0, nullptr, 1);
    setControl(0, 7, 1, 100, 500);
    pane->rebuildControls(0);
    kit::View* view = pane->controlView(0);
    ASSERT_EQ(pane->onControlMouseDown(kit::Point(110, 510), kit::kLButton | kit::kAlt, view), kit::kMouseHandled);
    // The engine reloads: the control is gone and its view parked for later deletion.
    CustomControl gone;
    // A default control has kind 0, so storing it empties the slot.
    ASSERT_EQ(engine.setCustomControl(0, gone), 1);
    pane->rebuildControls(0);
    std::this_thread::sleep_for(std::chrono::milliseconds(160));
    // The first move after the removal is still taken, but it ends the drag: the phase is 0
    // afterwards, and the release finds nothing to finish.
    EXPECT_EQ(pane->onControlMouseMoved(kit::Point(150, 540)), kit::kMouseHandled);
    EXPECT_EQ(pane->dragPhase(), 0);
    EXPECT_EQ(pane->onControlMouseUp(), kit::kMouseNotHandled);
    CustomControl c;
    engine.getCustomControl(0, c);
    EXPECT_EQ(c.kind, 0);
    // If the move had still written a position, the emptied slot would now hold a stray x.
    EXPECT_EQ(c.x, 0);
}

} // namespace custompane
