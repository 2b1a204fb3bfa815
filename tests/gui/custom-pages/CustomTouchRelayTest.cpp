// The relay between the part engine's touch reports and the custom control pane: a
// parameter is accepted only when the target menu offers it, reports come out in the
// order they went in, a full ring drops and counts what does not fit, and an armed
// control of the engine reaches the relay through the engine's own listener.
#include "CustomTouchRelay.h"
#include "IntArray.h"

#include <gtest/gtest.h>

namespace {

class RelayPart : public CustomControlsEngine {
public:
    RelayPart() : CustomControlsEngine(1, 2974, 2552, 4) {}
    void applyParameterChange(int, float) override {}
    int render(AudioBlockList**, int, float, float, int, int) override { return 1; }
};

TEST(CustomTouchRelay, AcceptsOnlyWhatTheMenuOffers)
{
    CustomTouchRelay relay;
    EXPECT_FALSE(relay.acceptTouch(8, 0.5f));
    IntArray offered;
    for (int p : {8, 31, 32, 4095, 4096, -1})
        offered.add(p);
    relay.offerParameters(offered);
    for (int p : {8, 31, 32, 4095})
        EXPECT_TRUE(relay.acceptTouch(p, 0.0f)) << p;
    for (int p : {0, 7, 9, 33, 4096, -1, 100000})
        EXPECT_FALSE(relay.acceptTouch(p, 0.0f)) << p;
    // A new menu replaces the last one.
    IntArray other;
    other.add(9);
    relay.offerParameters(other);
    EXPECT_FALSE(relay.acceptTouch(8, 0.0f));
    EXPECT_TRUE(relay.acceptTouch(9, 0.0f));
}

TEST(CustomTouchRelay, KeepsTheOrderAndCountsWhatAFullRingDrops)
{
    CustomTouchRelay relay;
    int parameter = -1, control = -1;
    EXPECT_FALSE(relay.take(parameter, control));
    // Three rounds past the ring's end: the places are used again.
    for (int round = 0; round < 3; ++round) {
        for (int k = 0; k < CustomTouchRelay::kRingSize + 2; ++k)
            relay.touchAssigned(100 + k, k, 0.0f);
        EXPECT_EQ(relay.pending(), CustomTouchRelay::kRingSize);
        EXPECT_EQ(relay.dropped(), 2 * (round + 1));
        for (int k = 0; k < CustomTouchRelay::kRingSize; ++k) {
            ASSERT_TRUE(relay.take(parameter, control));
            EXPECT_EQ(parameter, 100 + k);
            EXPECT_EQ(control, k);
        }
        EXPECT_FALSE(relay.take(parameter, control));
        EXPECT_EQ(relay.pending(), 0);
    }
}

TEST(CustomTouchRelay, TheEnginesArmedControlReportsThroughIt)
{
    RelayPart part;
    CustomTouchRelay relay;
    part.setTouchListener(&relay);
    CustomControl knob;
    knob.kind = 7;
    ASSERT_EQ(part.setCustomControl(3, knob), 1);
    part.armCustomControl(3);
    IntArray offered;
    offered.add(18);
    relay.offerParameters(offered);
    EXPECT_EQ(part.assignTouchedParameter(8, 0.5f), 0);
    EXPECT_EQ(part.armedControl(), part.control(3));
    EXPECT_EQ(part.assignTouchedParameter(18, 0.5f), 1);
    EXPECT_EQ(part.armedControl(), nullptr);
    int parameter = -1, control = -1;
    ASSERT_TRUE(relay.take(parameter, control));
    EXPECT_EQ(parameter, 18);
    EXPECT_EQ(control, 3);
    EXPECT_EQ(part.touchListener(), &relay);
}

} // namespace
