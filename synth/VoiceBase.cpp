#include "VoiceBase.h"

#include "SoundGenerator.h"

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
        source->stop();
        if (keepSources || !sourcePool)
            continue;
        sourcePool->takeBack(source);
        if (companion[i])
            sourcePool->takeBack(companion[i]);
    }
}

void VoiceBase::noteOff(int offset) {
    if (releaseOffsetSet)
        return;
    releaseOffset = offset;
    releaseOffsetSet = 1;
}
