// A knob on the product's window, on the product's own plug-in: a drag snaps part
// 1's pan to its centre in the engine, and the engine's pan set from outside the
// window turns the knob at the next idle tick, at every magnification.
#include "KnobsAndFaders.h"
#include "ProductEditorSupport.h"
#include "SnapAndCurves.h"

#include <gtest/gtest.h>
#include <vector>

namespace {

constexpr int kPartOnePan = 95;

// The knob's 40 x 40 units as the window's surface shows them.
std::vector<std::uint32_t> knobPixels(producteditor::Session& s, float scale)
{
    std::vector<std::uint32_t> out;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 40; ++x) {
            const kit::Color c = s.driver->pixelAt(int((400 + x) * scale), int((20 + y) * scale));
            out.push_back(std::uint32_t(c.red) << 16 | std::uint32_t(c.green) << 8 | c.blue);
        }
    return out;
}

TEST(ProductKnob, ASnappedPanDragLeavesTheEngineAtTheCentreAndFollowsTheEngine)
{
    for (float scale : {1.0f, 2.0f}) {
        SCOPED_TRACE(scale);
        producteditor::Session s(scale);
        ASSERT_TRUE(s.open());
        auto* knob = new BitmapKnob(400, 20, s.window(), kPartOnePan, nullptr, nullptr, nullptr, 0, 0);
        s.window()->addControl(knob);
        addSnapPoint(knob, 0.5f);
        kit::setKnobMode(kit::KnobMode::Linear);

        s.master->setParameterAndNotifyHooks(kPartOnePan, 0, 0, 0.3f);
        s.idle(2);
        EXPECT_FLOAT_EQ(knob->getValue(), 0.3f);

        // Upwards one window unit per frame unit: 0.005 a unit, so 39 units end at
        // 0.495, inside the centre's capture distance.
        const double cx = (400 + 20) * scale;
        const double cy = (20 + 20) * scale;
        ASSERT_EQ(s.driver->mouseDown(cx, cy), kit::kMouseHandled);
        for (int k = 1; k <= 39; ++k)
            s.driver->mouseMoved(cx, cy - k * scale);
        s.driver->mouseUp(cx, cy - 39 * scale);
        s.idle(2);
        EXPECT_EQ(s.master->getParameter(kPartOnePan), 0.5f);
        EXPECT_EQ(knob->getValue(), 0.5f);

        // Set in the engine from outside the window: the film turns at the next tick.
        const std::vector<std::uint32_t> centred = knobPixels(s, scale);
        s.master->setParameterAndNotifyHooks(kPartOnePan, 0, 0, 0.9f);
        s.idle(1);
        EXPECT_FLOAT_EQ(knob->getValue(), 0.9f);
        EXPECT_NE(knobPixels(s, scale), centred);
        kit::setKnobMode(kit::KnobMode::Circular);
    }
}

} // namespace
