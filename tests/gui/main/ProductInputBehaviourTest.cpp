// The input behaviour settings of the product's Live page, its editor opened headless:
// the single view's column and the dual view's two columns edit their behaviour
// blocks; switching a source off disables the learns of that kind on the block's part
// triggers only, the modes set the learns' toggled flags, and the note naming of the
// single block alone reaches the Stack page's legend.
#include "ProductEditorSupport.h"

#include "BitmapButtons.h"
#include "InputBehaviourPane.h"
#include "InputMapper.h"
#include "LivePane.h"
#include "LivePartListView.h"
#include "LiveStackPane.h"
#include "MidiLearn.h"
#include "ModalResponder.h"
#include "StackPane.h"
#include "ValueConversions.h"

#include <gtest/gtest.h>

#include <string>

namespace behaviourtest {

constexpr int kLiveX = ProductMasterPane::kStripOffsetX;
constexpr int kLiveY = 80;

struct BehaviourSession {
    producteditor::Session s;
    LiveStackPane* live = nullptr;

    bool open()
    {
        if (!s.open())
            return false;
        live = producteditor::showLiveStackSubPage(s, ProductMasterPane::kLiveSubPage);
        if (!live)
            return false;
        // The settings layout of the Live page.
        click(live->livePane()->settingsSwitch());
        return true;
    }
    void click(kit::View* view)
    {
        const kit::Rect r = view->frameRect();
        const kit::Point at = s.frame()->frameToWindow(kit::Point((r.left + r.right) / 2, (r.top + r.bottom) / 2));
        s.driver->click(at.x, at.y);
        s.idle(2);
    }
    InputBehaviourColumn* column(int view, int i) const
    {
        InputBehaviourPane* pane = live->view(view)->behaviourPane();
        return pane ? pane->column(i) : nullptr;
    }
    // A learn of the kind on each of the 8 triggers from `first`.
    void learnTriggers(std::int32_t first, int kind, int firstNumber)
    {
        for (int k = 0; k < 8; ++k)
            ASSERT_NE(s.master->addLearn(first + k, kind, firstNumber + k, 0, 0, 1, 0, 0, nullptr, 0, 0), nullptr);
    }
    MidiLearn* learn(std::int32_t target, int kind) const
    {
        return s.master->findLearn(target, -1, -1, -1, kind, nullptr, 0, 0);
    }
};

TEST(ProductInputBehaviour, TheColumnsStandWhereTheirViewPutsThemAndShowTheirBlocks)
{
    BehaviourSession page;
    ASSERT_TRUE(page.open());
    struct Case {
        int view, column;
        int x;
        std::int32_t first;
    };
    const Case cases[] = {{0, 0, kLiveX + 455, 10}, {1, 0, kLiveX + 394, 35}, {1, 1, kLiveX + 520, 60}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.first);
        InputBehaviourColumn* column = page.column(c.view, c.column);
        ASSERT_NE(column, nullptr);
        EXPECT_EQ(column->firstParameter(), c.first);
        EXPECT_EQ(column->controllerSwitch()->getViewSize().left, c.x - 1);
        EXPECT_EQ(column->controllerSwitch()->getViewSize().top, kLiveY + 179 + 38);
        EXPECT_EQ(column->controllerSwitch()->getTag(), c.first + 2);
        EXPECT_EQ(column->noteModeMenu()->getViewSize().top, kLiveY + 179 + 274);
        EXPECT_EQ(column->noteModeMenu()->getTag(), c.first + 9);
        EXPECT_EQ(column->programDisplayMenu()->getTag(), c.first + 13);
        EXPECT_EQ(column->channelMenu()->getNbEntries(), 17);
        EXPECT_EQ(column->mouseModeMenu()->getNbEntries(), 2);
        EXPECT_EQ(column->controllerModeMenu()->getEntry(3)->getTitle(), "Single Sound");
        // The engine's switch values show on the column.
        EXPECT_EQ(column->controllerSwitch()->getValue(), page.s.master->getParameter(c.first + 2));
        EXPECT_TRUE(column->controllerSwitch()->isVisible());
    }
    EXPECT_EQ(page.live->view(0)->behaviourPane()->columnCount(), 1);
    EXPECT_EQ(page.column(0, 1), nullptr);
    EXPECT_EQ(page.live->view(0)->behaviourPane()->getCurrentPage(), 1);
    // Out of the settings layout the pane shows its empty page.
    page.click(page.live->livePane()->settingsSwitch());
    EXPECT_EQ(page.live->view(0)->behaviourPane()->getCurrentPage(), 0);
}

TEST(ProductInputBehaviour, CcOnOffOffInTheSingleColumnDisablesTheControllerLearnsOfItsTriggersOnly)
{
    BehaviourSession page;
    ASSERT_TRUE(page.open());
    page.learnTriggers(26, kLearnKindController, 20);
    page.learnTriggers(51, kLearnKindController, 40);
    page.learnTriggers(26, kLearnKindNote, 60);
    page.learnTriggers(26, kLearnKindProgram, 0);
    // A learn of the kind outside the triggers.
    ASSERT_NE(page.s.master->addLearn(34, kLearnKindController, 90, 0, 0, 1, 0, 0, nullptr, 0, 0), nullptr);

    InputBehaviourColumn* single = page.column(0, 0);
    ASSERT_NE(single, nullptr);
    ASSERT_EQ(page.s.master->getParameter(12), 1.0f);
    page.click(single->controllerSwitch());
    EXPECT_EQ(page.s.master->getParameter(12), 0.0f);
    for (int k = 0; k < 8; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(page.learn(26 + k, kLearnKindController)->enabled, 0);
        EXPECT_EQ(page.learn(26 + k, kLearnKindNote)->enabled, 1);
        EXPECT_EQ(page.learn(26 + k, kLearnKindProgram)->enabled, 1);
        EXPECT_EQ(page.learn(51 + k, kLearnKindController)->enabled, 1);
    }
    EXPECT_EQ(page.learn(34, kLearnKindController)->enabled, 1);
    // On again: enabled again.
    page.click(single->controllerSwitch());
    EXPECT_EQ(page.learn(30, kLearnKindController)->enabled, 1);

    // Program changes off in the single column: the program learns only.
    page.click(single->programSwitch());
    EXPECT_EQ(page.learn(27, kLearnKindProgram)->enabled, 0);
    EXPECT_EQ(page.learn(27, kLearnKindController)->enabled, 1);
}

TEST(ProductInputBehaviour, ModesChosenOnTheColumnSetTheToggledFlagsOfTheTriggerLearns)
{
    BehaviourSession page;
    ASSERT_TRUE(page.open());
    kit::ScriptedResponder user;
    kit::setModalResponder(&user);
    page.learnTriggers(26, kLearnKindController, 20);
    page.learnTriggers(26, kLearnKindNote, 60);
    InputBehaviourColumn* single = page.column(0, 0);
    ASSERT_NE(single, nullptr);
    struct Case {
        const char* what;
        int menu;  // 0 CC Mode, 1 Note Mode
        int choice;
        int kind;
        int toggled;
    };
    const Case cases[] = {
        {"CC Switch", 0, 2, kLearnKindController, 0},      {"CC Touch", 0, 1, kLearnKindController, 1},
        {"CC Single Sound", 0, 3, kLearnKindController, 0}, {"CC Latch", 0, 0, kLearnKindController, 1},
        {"Note Touch", 1, 1, kLearnKindNote, 0},           {"Note Latch", 1, 0, kLearnKindNote, 1},
        {"Note Switch", 1, 2, kLearnKindNote, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        user.queueMenuEntry(c.choice);
        page.click(c.menu == 0 ? static_cast<kit::View*>(single->controllerModeMenu())
                               : static_cast<kit::View*>(single->noteModeMenu()));
        EXPECT_EQ(parameterValueToIndex(page.s.master->getParameter(c.menu == 0 ? 17 : 19)), c.choice);
        for (int k = 0; k < 8; ++k)
            EXPECT_EQ(page.learn(26 + k, c.kind)->toggled, c.toggled) << k;
    }
    // The note learns were left alone by the controller mode and the other way round.
    EXPECT_EQ(page.learn(26, kLearnKindController)->toggled, 1);

    // "Program Change Mode" has no control: set by the host, its learns are toggled
    // whatever the choice.
    page.learnTriggers(26, kLearnKindProgram, 0);
    for (int k = 0; k < 8; ++k)
        page.learn(26 + k, kLearnKindProgram)->toggled = 0;
    page.s.master->setParameterAndNotifyHooks(18, 0, 0, indexToParameterValue(2));
    page.s.idle(2);
    for (int k = 0; k < 8; ++k)
        EXPECT_EQ(page.learn(26 + k, kLearnKindProgram)->toggled, 1) << k;
    kit::setModalResponder(nullptr);
}

TEST(ProductInputBehaviour, TheDualColumnsEditTheirOwnBlocksAndOnlyTheSingleNoteNamingMovesTheLegend)
{
    BehaviourSession page;
    ASSERT_TRUE(page.open());
    kit::ScriptedResponder user;
    kit::setModalResponder(&user);
    page.learnTriggers(26, kLearnKindController, 10);
    page.learnTriggers(51, kLearnKindController, 30);
    page.learnTriggers(76, kLearnKindController, 50);
    // The dual view's settings: Dual on the header.
    page.click(page.live->livePane()->dualSwitch());
    InputBehaviourColumn* left = page.column(1, 0);
    InputBehaviourColumn* right = page.column(1, 1);
    ASSERT_NE(left, nullptr);
    ASSERT_NE(right, nullptr);
    page.click(right->controllerSwitch());
    EXPECT_EQ(page.s.master->getParameter(62), 0.0f);
    EXPECT_EQ(page.s.master->getParameter(37), 1.0f);
    EXPECT_EQ(page.s.master->getParameter(12), 1.0f);
    for (int k = 0; k < 8; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(page.learn(76 + k, kLearnKindController)->enabled, 0);
        EXPECT_EQ(page.learn(51 + k, kLearnKindController)->enabled, 1);
        EXPECT_EQ(page.learn(26 + k, kLearnKindController)->enabled, 1);
    }
    page.click(left->controllerSwitch());
    EXPECT_EQ(page.learn(58, kLearnKindController)->enabled, 0);
    EXPECT_EQ(page.learn(33, kLearnKindController)->enabled, 1);

    // "C4 is 60 " in a dual column: the Stack page's legend keeps its C3 form.
    StackPane* stack = page.live->stackPane();
    ASSERT_EQ(stack->legendState(), StackPane::kLegendC3);
    user.queueMenuEntry(1);
    page.click(left->noteDisplayMenu());
    EXPECT_EQ(parameterValueToIndex(page.s.master->getParameter(47)), 1);
    EXPECT_EQ(stack->legendState(), StackPane::kLegendC3);
    // The same choice in the single column switches it to C4.
    page.click(page.live->livePane()->dualSwitch());
    user.queueMenuEntry(1);
    page.click(page.column(0, 0)->noteDisplayMenu());
    EXPECT_EQ(parameterValueToIndex(page.s.master->getParameter(22)), 1);
    EXPECT_EQ(stack->legendState(), StackPane::kLegendC4);
    kit::setModalResponder(nullptr);
}

} // namespace behaviourtest
