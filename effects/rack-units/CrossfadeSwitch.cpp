/*
 * Runs as a small state machine, idle or fading, and one call may pass through several states. The
 * loop starts a fade and takes the first block off it in the same call, so a 441-sample block out
 * of 44100 already returns gains of 0.99 and 0.01.
 */
#include "CrossfadeSwitch.h"

void CrossfadeSwitch::init()
{
    fadeLength = 44100;
    current = 0;
    fading = 0;
    queuedFlag = 0;
}

int CrossfadeSwitch::step(int32_t request, int32_t blockLength, int32_t& outCurrent, float& outCurrentGain,
                          int32_t& outIncoming, float& outIncomingGain)
{
    for (;;) {
        outCurrent = request;
        outCurrentGain = 1.0f;
        outIncoming = 0;
        outIncomingGain = 0.0f;
        if (!fading) {
            if (request == current)
                return 0;
            fading = 1;
            remaining = fadeLength;
            incoming = request;
            continue;
        }
        if (request != incoming) {
            queued = request;
            queuedFlag = 1;
        }
        remaining -= blockLength;
        if (remaining > 0) {
            outCurrent = current;
            outCurrentGain = static_cast<float>(remaining) / static_cast<float>(fadeLength);
            outIncoming = incoming;
            outIncomingGain = 1.0f - outCurrentGain;
            return 1;
        }
        current = incoming;
        // With nothing queued, request equals incoming here, so the outputs set at the top of the
        // loop already name the settled value at full gain.
        if (!queuedFlag) {
            fading = 0;
            return 0;
        }
        remaining = fadeLength;
        incoming = queued;
        queuedFlag = 0;
        // Start over: the queued value fades in at once from the value that
        // has just settled.
    }
}
