#pragma once
// Lets the level of a group of channels sink now and then to a low value and
// come back, at random intervals drawn from the shared noise sequence.
#include "SignalBlock.h"

#include <cstdint>

// The two process-wide settings that shape a dip's depth as
// 20 p - 30 q + 40; nothing changes them from -3.18 and -0.82 (depth 1).
extern float dropoutDepthP;
extern float dropoutDepthQ;

struct RandomDropout {
    float timeScale = 44100.0f;   // samples in one unit of the random durations
    int32_t channelCount = 2;     // SignalBlock channels processed
    int32_t samplesLeft = 441000; // countdown of the waiting or holding phase
    int32_t state = 0;            // 0 waiting, 1 fading down, 2 holding, 3 fading up
    float fadeStep = 0.001f;      // level change per sample while fading
    float level = 1.0f;

    // Advances by one 32-sample block and applies it in place to
    // channelCount consecutive blocks.
    void process(SignalBlock* channels);
};
