#pragma once
// Changes an integer setting (a delay length in samples) without a click: the
// old and the new value play side by side for a fade length, cross-faded
// linearly, and a value asked for during a fade waits for it to end (only the
// latest request waits). The owner calls step() once per block.
#include <cstdint>

struct CrossfadeSwitch {
    int32_t fadeLength = 44100;
    int32_t remaining = 0;
    int32_t current = 0;
    int32_t incoming = 0;
    int32_t queued = 0;
    int32_t fading = 0;
    int32_t queuedFlag = 0;

    void init();
    void setIntValue(int32_t value) { fadeLength = value; }
    // The values and gains for the end of the block of blockLength samples;
    // 1 while a fade runs.
    int step(int32_t request, int32_t blockLength, int32_t& outCurrent, float& outCurrentGain,
             int32_t& outIncoming, float& outIncomingGain);
};
