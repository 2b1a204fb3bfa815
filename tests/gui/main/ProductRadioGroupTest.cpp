// A radio group on the product's window, on the product's own plug-in, bound to part
// 1's output pair: a click on a button sets that output in the engine, and an output
// set in the engine from outside the window lights its button at the next idle tick.
#include "ProductEditorSupport.h"
#include "ScrollingPanes.h"
#include "ValueConversions.h"

#include <gtest/gtest.h>
#include <vector>

namespace productradiogrouptest {

constexpr int kPartOneOutput = 296;
constexpr double kLeft = 300;
constexpr double kTop = 60;
constexpr double kButtonWidth = 40;
constexpr double kButtonHeight = 16;

std::vector<int> litButtons(RadioGroupPane* group)
{
    std::vector<int> out;
    for (int i = 0; i < group->getButtonCount(); ++i)
        out.push_back(group->buttonAt(i)->getValue() > 0.5f ? 1 : 0);
    return out;
}

TEST(ProductRadioGroup, AClickChoosesThePartsOutputAndTheEngineLightsItsButton)
{
    producteditor::Session s;
    ASSERT_TRUE(s.open());
    // The window opens at the process's last magnification (kept as a preference), so
    // scale 1 is set as well: the clicks below are in units of scale 1.
    ASSERT_TRUE(s.editor->setScale(0, 1.0f));
    // One button per stereo output pair of the plug-in's sixteen outputs.
    static const char* const names[] = {"1/2", "3/4", "5/6", "7/8", "9/10", "11/12", "13/14", "15/16", nullptr};
    auto* group = new RadioGroupPane(kLeft, kTop, s.window(), kPartOneOutput, names, false, kButtonWidth,
                                     kButtonHeight);
    s.window()->addSubPane(group);
    s.window()->updateParameterIndex(true);
    s.idle(2);

    // The third button: the third output pair (index 2).
    s.driver->click(kLeft + 2 * kButtonWidth + kButtonWidth / 2, kTop + kButtonHeight / 2);
    s.idle(2);
    EXPECT_EQ(parameterValueToIndex(s.master->getParameter(kPartOneOutput)), 2);
    EXPECT_EQ(litButtons(group), (std::vector<int>{0, 0, 1, 0, 0, 0, 0, 0}));

    // Set in the engine from outside the window: the button lights after the next tick.
    s.master->setParameterAndNotifyHooks(kPartOneOutput, 0, 0, indexToParameterValue(5));
    s.idle(1);
    EXPECT_EQ(litButtons(group), (std::vector<int>{0, 0, 0, 0, 0, 1, 0, 0}));
    EXPECT_EQ(group->getIndex(), 5);

    s.window()->removeSubPane(group, true);
    group->forget();
}

} // namespace productradiogrouptest
