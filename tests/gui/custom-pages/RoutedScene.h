#pragma once
// The scene the control-list tests swap: control 2 drives layer A's octave at 0.25,
// control 5 layer B's at 0.75, and scene 0 holds both values.
#include "CustomControl.h"
#include "CustomControlsEngine.h"

#include <gtest/gtest.h>

namespace routedscene {

constexpr struct {
    int control, target;
    float value;
} kRouted[] = {{2, 19, 0.25f}, {5, 441, 0.75f}};

// Gives control i a routing to `target` and sets the target's value.
inline void routeControl(CustomControlsEngine& engine, int i, int target, float value)
{
    CustomControl c;
    ASSERT_EQ(engine.getCustomControl(i, c), 1);
    ASSERT_GE(c.addRoutingTo(target, 1), 0);
    ASSERT_EQ(engine.setCustomControl(i, c), 1);
    engine.setParameter(target, 0, 0, value);
}

inline void routeAndCaptureSceneZero(CustomControlsEngine& engine)
{
    for (const auto& r : kRouted)
        routeControl(engine, r.control, r.target, r.value);
    ASSERT_EQ(engine.captureScene(0), 1);
}

} // namespace routedscene
