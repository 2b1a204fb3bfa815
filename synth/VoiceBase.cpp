/*
 * Holds a voice's element table and gives its sources back when the voice is done with them.
 * releaseSources walks elementCount entries and reset sets that count to zero, so the release has
 * to come before the reset, or nothing is stopped or handed back.
 */
#include "VoiceBase.h"

#include "AudioBlock.h"
#include "SoundGenerator.h"
#include "VoiceRouting.h"

VoiceBase::VoiceBase() {
    clearElementTable();
}

VoiceBase::~VoiceBase() = default;

void VoiceBase::clearElementTable() {
    for (int i = 0; i < kElements; ++i) {
        elementActive[i] = 0;
        elementSource[i] = nullptr;
        fmOscillator[i] = nullptr;
    }
    elementCount = 0;
    keepSources = 0;
    fadeRemaining = 0;
    key = 0;
    keyValue = 0;
}

void VoiceBase::reset() {
    clearElementTable();
}

void VoiceBase::releaseSources() {
    for (int i = 0; i < elementCount && i < kElements; ++i) {
        SoundGenerator* source = elementSource[i];
        if (!source)
            continue;
        // Kept sources are stopped as well; only the hand-back is skipped for them.
        source->stop();
        if (keepSources || !sourcePool)
            continue;
        sourcePool->takeBack(source);
        if (companion[i])
            sourcePool->takeBack(companion[i]);
    }
}

// The first note-off wins; later offsets are ignored while releaseOffsetSet stays set.
void VoiceBase::noteOff(int offset) {
    if (releaseOffsetSet)
        return;
    releaseOffset = offset;
    releaseOffsetSet = 1;
}

void VoiceBase::prepareBlock(const VoiceRouting& routing, float amount, float tempo) {
    pedalEffects[0] = routing.pedalEffects[0];
    pedalEffects[1] = routing.pedalEffects[1];
    blockAmount = amount;
    blockTempo = tempo;
}

int VoiceBase::render(AudioBlock* const* outputs, int, const float*, float*) {
    const unsigned frames = outputs[0] ? outputs[0]->frameCount : 0;
    for (int i = 0; i < 2; ++i)
        if (outputs[i])
            outputs[i]->clear(frames);
    return 1;
}
