// The stepped switch: five positions in a vertical strip of plain colours, with a step
// button above and below it, in a pane of a frame driven by injected clicks. A click
// on the strip chooses the position under it; the buttons step one position; the
// listener always hears the switch, whose value is the position's step value; a
// button at the end of the strip tells nobody.
#include "BitmapButtons.h"
#include "GOPane.h"
#include "SteppedSwitch.h"
#include "ToolkitTestSupport.h"
#include "ValueConversions.h"

#include "Frame.h"
#include "FrameDriver.h"

#include <gtest/gtest.h>

#include <vector>

namespace steppedswitchtest {

class SwitchPane : public GOPane {
public:
    using GOPane::GOPane;
    ~SwitchPane() override { deleteOwnedViews(); }
};

struct Heard : GOControlListener {
    void valueChanged(kit::DrawContext*, kit::Control* control) override
    {
        controls.push_back(control);
        if (auto* sw = dynamic_cast<SteppedSwitch*>(control))
            positions.push_back(sw->getPosition());
        values.push_back(control->getValue());
    }
    std::vector<kit::Control*> controls;
    std::vector<int> positions;
    std::vector<float> values;
};

const std::vector<kit::Color> kFive = {{200, 0, 0}, {0, 200, 0}, {0, 0, 200}, {200, 200, 0}, {0, 200, 200}};

TEST(SteppedSwitch, TheStripAndItsStepButtonsChooseAPositionTheListenerHears)
{
    kit::Bitmap* strip = tktest::makeStrip(20, 100, kFive, false);
    kit::Bitmap* up = tktest::makeStrip(20, 20, {{90, 90, 90}, {150, 150, 150}}, false);
    kit::Bitmap* down = tktest::makeStrip(20, 20, {{60, 60, 60}, {120, 120, 120}}, false);
    Heard heard;
    kit::Frame frame(kit::Rect(0, 0, 100, 200), nullptr, nullptr);
    auto* pane = new SwitchPane(nullptr, -1);
    frame.addView(pane);
    auto* sw = new SteppedSwitch(40, 50, &heard, 77, strip, 5, up, down);
    sw->addToPane(pane);
    // The switch shows one picture of the strip; the buttons sit above and below it.
    EXPECT_EQ(sw->getViewSize(), kit::Rect(40, 50, 60, 70));
    EXPECT_EQ(sw->upButton()->getViewSize(), kit::Rect(40, 40, 60, 50));
    EXPECT_EQ(sw->downButton()->getViewSize(), kit::Rect(40, 70, 60, 80));
    kit::FrameDriver driver(&frame);

    // The switch: the position under the click, a fifth of its height each.
    driver.click(50, 50 + 3 * 4 + 1);
    ASSERT_EQ(heard.positions, std::vector<int>{3});
    EXPECT_EQ(heard.controls.back(), sw);
    EXPECT_FLOAT_EQ(heard.values.back(), indexToParameterValue(3));
    // The buttons: one position up, one down; the listener hears the switch.
    driver.click(50, 45);
    driver.click(50, 45);
    driver.click(50, 75);
    EXPECT_EQ(heard.positions, (std::vector<int>{3, 2, 1, 2}));
    for (kit::Control* control : heard.controls)
        EXPECT_EQ(control, sw);
    // At either end a button changes nothing and tells nobody.
    sw->setPosition(0);
    driver.click(50, 45);
    sw->setPosition(4);
    driver.click(50, 75);
    EXPECT_EQ(heard.positions.size(), 4u);
    EXPECT_EQ(sw->getPosition(), 4);
    // Hidden with its buttons.
    sw->setVisible(false);
    EXPECT_FALSE(sw->upButton()->isVisible());
    EXPECT_FALSE(sw->downButton()->isVisible());

    frame.removeView(pane, false);
    pane->forget();
    for (kit::Bitmap* b : {strip, up, down})
        b->forget();
}

TEST(SteppedSwitch, ASwitchNeverPlacedDeletesItsButtons)
{
    kit::Bitmap* strip = tktest::makeStrip(20, 100, kFive, false);
    Heard heard;
    auto* sw = new SteppedSwitch(0, 20, &heard, 5, strip, 5, nullptr, nullptr);
    EXPECT_EQ(sw->getPosition(), 0);
    sw->setPosition(9);
    EXPECT_EQ(sw->getPosition(), 4);
    sw->downButton()->setValue(1.0f);
    sw->valueChanged(nullptr, sw->downButton());
    EXPECT_TRUE(heard.positions.empty());
    sw->upButton()->setValue(1.0f);
    sw->valueChanged(nullptr, sw->upButton());
    EXPECT_EQ(heard.positions, std::vector<int>{3});
    sw->forget();  // the sanitizer build sees the buttons go with it
    strip->forget();
}

} // namespace steppedswitchtest
