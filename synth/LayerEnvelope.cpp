/*
 * Starts, updates and reads the voice's layer envelope by passing the work to one DepthEnvelope.
 * Starting picks the mode, and the external mode alone leaves the common path: its blocks are
 * filled sample by sample, and its reported value comes from a glide instead of the points.
 */
#include "LayerEnvelope.h"

#include "StoredEnvelope.h"

void LayerEnvelope::start(StoredEnvelope& envelope, bool loop, int ownerValue, float seekPosition, bool hold,
                          float sampleRate, float tempo, int startDelay) {
    envelope_.init(envelope, loop, ownerValue, seekPosition, sampleRate, tempo, hold, startDelay);
    mode_ = PlayPoints;
    sampleRate_ = sampleRate;
    sampleRateReciprocal_ = sampleRate > 0.0f ? 1.0f / sampleRate : 0.0f;
    glide_.target = 0.0f;
    glide_.current = 0.0f;
    loopFlag_ = envelope.loopFlag;
    externalSource_ = nullptr;
    // Either source needs its pointer as well as its kind; with a null pointer the mode stays
    // PlayPoints.
    if (envelope.sourceKind == StoredEnvelope::ExternalSource && envelope.externalSource) {
        mode_ = ExternalValue;
        externalSource_ = envelope.externalSource;
    } else if (envelope.sourceKind == StoredEnvelope::LoopSource && envelope.loop) {
        mode_ = LoopPoints;
    }
}

void LayerEnvelope::update(StoredEnvelope& envelope) {
    envelope_.update(envelope);
}

void LayerEnvelope::renderBlock(int count, int mode, float* values, int* finished, int* loopFlag) {
    if (mode_ != ExternalValue) {
        envelope_.renderBlock(count, mode, values, finished, loopFlag);
        return;
    }
    int anyWrap = 0;
    for (int i = 0; i < count; ++i) {
        int running;
        int wrapped = 0;
        // Wraps are reported per sample, so the flags are ORed and a wrap anywhere marks the whole
        // block.
        finished[i] = envelope_.next(mode, values[i], running, &wrapped) ? 1 : 0;
        anyWrap |= wrapped;
    }
    if (loopFlag)
        *loopFlag = anyWrap;
}

bool LayerEnvelope::advance(int mode, float& value, int& running, int count, int* loopFlag) {
    if (loopFlag)
        *loopFlag = 0;
    if (count == 1)
        return envelope_.next(mode, value, running, loopFlag);
    return envelope_.advanceBlock(mode, value, running, count, loopFlag);
}

void LayerEnvelope::setSpeedKnob(float knob) {
    if (knob >= 0.0f)
        envelope_.setSpeedKnob(false, knob);
}

float LayerEnvelope::value() {
    if (mode_ == ExternalValue) {
        // Each call moves the glide one step, so a second read in the same block would push it
        // ahead.
        glide_.advance();
        return glide_.current;
    }
    return envelope_.value();
}
