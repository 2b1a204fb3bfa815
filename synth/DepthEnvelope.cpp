/*
 * Puts a depth control on top of the envelope generator: advanceBlock and next let the base class
 * advance, then map the value it returns with depth_. Loading an envelope resets the depth to 1
 * and the speed knob to 0.5, so other settings must be made after init.
 */
#include "DepthEnvelope.h"

#include "StoredEnvelope.h"

namespace {

bool atCentre(float depth) {
    return depth > 0.499f && depth < 0.501f;
}

} // namespace

DepthEnvelope::DepthEnvelope() {
    StoredEnvelope defaults(8);
    init(defaults, false, 0, 0.0f, 44100.0f, 120.0f, false, 0);
}

void DepthEnvelope::init(StoredEnvelope& envelope, bool loop, int ownerValue, float seekPosition, float,
                         float tempo, bool hold, int startDelay) {
    initWithLoop(envelope, loop, ownerValue, seekPosition, hold, tempo, startDelay, true);
    depth_ = 1.0f;
    // Comes after loading, because the speed is worked out from the tempos that loading stores.
    setSpeedKnob(false, 0.5f);
}

void DepthEnvelope::update(StoredEnvelope& envelope) {
    EnvelopeGenerator::update(envelope);
}

void DepthEnvelope::setDepth(float depth) {
    depth_ = depth < 0.0f ? 0.0f : (depth > 1.0f ? 1.0f : depth);
}

float DepthEnvelope::additiveMapping(float value, float depth) {
    if (atCentre(depth))
        return 0.0f;
    if (depth >= 0.501f)
        return (depth - 0.5f) * 2.0f * value;
    // Depth 0.25 with value 0.8 gives 0.5 x 0.2 = 0.1, while value 0 gives the largest result,
    // 0.5.
    return (0.5f - depth) * 2.0f * (1.0f - value);
}

float DepthEnvelope::gainMapping(float value, float depth) {
    if (atCentre(depth))
        return 1.0f;
    if (depth >= 0.501f)
        return (depth - 0.5f) * 2.0f * value;
    // Depth 0.25 with value 0.8 gives 1 - 0.5 x 0.8 = 0.6.
    return 1.0f - (0.5f - depth) * 2.0f * value;
}

bool DepthEnvelope::advanceBlock(int mode, float& value, int& running, int count, int* loopFlag) {
    const bool done = EnvelopeGenerator::advanceBlock(mode, value, running, count, loopFlag);
    value = additiveMapping(value, depth_);
    return done;
}

bool DepthEnvelope::next(int mode, float& value, int& running, int* loopFlag) {
    const bool done = EnvelopeGenerator::next(mode, value, running, loopFlag);
    value = gainMapping(value, depth_);
    return done;
}

void DepthEnvelope::renderBlock(int count, int mode, float* values, int* finished, int* loopFlag) {
    EnvelopeGenerator::renderBlock(count, mode, values, finished, loopFlag);
}
