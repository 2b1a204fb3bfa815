#pragma once
// One routing of a custom control to a target parameter: a response curve
// (the point list) from the control's value to the target's, and for stepped
// controls (menus, radio buttons, multi-position knobs) a table of eight
// target values, one per step.
#include "CurvePointList.h"

class CustomControlRouting : public CurvePointList {
public:
    static constexpr int kStepCount = 8;
    static constexpr float kUnsetStep = -1.0f;
    // A stored curve keeps at most this many points (the rest of a file's are dropped).
    static constexpr int kMostPoints = 99;

    // Points (0, 0) and (1, 1), target 0, every step value unset.
    CustomControlRouting();
    CustomControlRouting(const CustomControlRouting& other);
    CustomControlRouting& operator=(const CustomControlRouting& other);
    ~CustomControlRouting() override = default;

    // Points in order, target and step values; nothing for the routing itself.
    void copyRouting(const CustomControlRouting& other);
    static bool isStepSet(float value) { return value > -0.5f; }

    int target = 0;  // below 0: none
    float stepValues[kStepCount];
};
