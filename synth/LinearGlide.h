#pragma once
#include <cmath>

// A value that moves towards a target by a fixed step per advance, stopping on
// the target; "settled" once within 0.001 of it.
struct LinearGlide {
    float target = 0.0f;
    float step = 0.001f;  // its sign points towards the target
    float current = 0.0f;

    bool settled() const { return target - 0.001f < current && current < target + 0.001f; }
    // The step keeps its magnitude and turns towards the new target.
    void setTarget(float t) {
        target = t;
        step = std::fabs(step);
        if (current > t)
            step = -step;
    }
    void advance() {
        if (current == target)
            return;
        current += step;
        if ((step > 0.0f && current >= target) || (step < 0.0f && current <= target))
            current = target;
    }
};
