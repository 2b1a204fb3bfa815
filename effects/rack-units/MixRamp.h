#pragma once
// A gain that moves linearly to its target and stops there.
struct MixRamp {
    float target = 0.0f;
    float step = 0.001f;
    float current = 0.0f;
    float stepSize = 0.001f;
    float divisor = 1.0f;
    bool divide = false;

    // A new target reached in 128 steps (steps of at least 0.000001).
    void setTarget(float value);
    // A new target; the step keeps its size and points toward it.
    void retarget(float value);
    // One step toward the target; answers the new value.
    float advance();
};
