#pragma once
// Stage switching of an attack-hold-decay-sustain-release envelope. Values run
// from -1 (silent) upward; the attack starts at -0.666.
#include <cstdint>

struct SegmentEnvelope {
    static constexpr int32_t kOpenEnded = 100000000;

    int32_t attackSamples = 0;
    int32_t holdSamples = 0;
    int32_t decaySamples = 0;
    int32_t releaseSamples = 0;
    float sustainLevel = 0.0f;
    int32_t stage = 0;               // 0 attack, 1 hold, 2 decay, 3 sustain, 4 release
    int32_t remaining = kOpenEnded;  // samples left in the stage
    float increment = 0.0f;          // in the attack a per-sample factor
    float value = -1.0f;

    // Enters the attack, or the first later stage whose length is positive.
    void start();
    void enterHold();
    void enterDecay();
    void enterSustain();
    void enterRelease();
    void stop();
};
