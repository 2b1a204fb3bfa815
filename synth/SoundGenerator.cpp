/*
 * Supplies the default behaviour of a source that makes one sample at a time. render can set a new
 * frequency for each frame, then goes through tickSample and readSample to the derived class's
 * nextSample. The control factor is refreshed when the frequency is set or controls are attached,
 * not by the tick itself.
 */
#include "SoundGenerator.h"

#include "ModOutput.h"

float modFeedValue(const ModSource* feed) {
    return clamp01(feed->base + feed->globalSum + feed->lastVoiceSum);
}

float modFeedValueForVoice(const ModSource* feed, int voice) {
    if (!feed)
        return 0.0f;
    const float voiceTerm = voice >= 0 && voice < kModVoiceCount ? feed->voiceSum[voice] : feed->lastVoiceSum;
    return clamp01(feed->base + feed->globalSum + voiceTerm);
}

SoundGenerator::SoundGenerator() = default;

SoundGenerator::~SoundGenerator() = default;

void SoundGenerator::updateControlFactor() {
    // The factor runs from 0.5 to 1.5; a feed at 0.5 gives 1. Without a feed the last factor
    // stays.
    if (control1)
        controlFactor = modFeedValue(control1) + 0.5f;
}

void SoundGenerator::setFrequency(float f) {
    // The floor also catches NaN and bounds the period: at 44100 Hz it is at most 4410 samples.
    frequency = f > 10.0f ? f : 10.0f;
    period = sampleRate / frequency;
    updateControlFactor();
}

int SoundGenerator::tickSample(float* outLeft, float* outRight) {
    readSample(&lastLeft, &lastRight);
    *outLeft = lastLeft;
    *outRight = lastRight;
    return 1;
}

void SoundGenerator::readSample(float* outLeft, float* outRight) {
    const float v = nextSample();
    // Only the left field is set here; tickSample passes both fields as outputs, which fills the
    // right one.
    lastLeft = v;
    *outLeft = v;
    *outRight = v;
}

void SoundGenerator::render(float* left, float* right, int frames, int perFrameFlag, const float* perFrame,
                            float, float, float) {
    for (frameCounter = 0; frameCounter < frames; ++frameCounter) {
        if (perFrameFlag && perFrame)
            setFrequency(perFrame[frameCounter]);
        tickSample(&left[frameCounter], &right[frameCounter]);
    }
    frameCounter = 0;
}

void SoundGenerator::attachControls(ModSource* c1, int integer, ModSource* c0) {
    control1 = c1;
    control0 = c0;
    mixInteger = 0;
    mixComplement = 1.0f - mixAmount;
    if (mixAmount >= 0.01f) {
        mixOn = 1;
        mixInteger = integer;
    } else {
        mixOn = 0;
    }
    period = sampleRate / frequency;
    updateControlFactor();
}

void SoundGenerator::attachAuxControl(ModSource* c2, int integer) {
    // With a zero integer and a feed missing or at most 0.01, the earlier control stays attached.
    if (integer != 0 || (c2 && modFeedValue(c2) > 0.01f)) {
        control2 = c2;
        auxInteger = integer;
    }
}

void SoundGenerator::resetBaseFields(float hz, float rate) {
    settings = nullptr;
    control0 = control1 = control2 = nullptr;
    mixInteger = auxInteger = 0;
    lastLeft = lastRight = 0.0f;
    gliding = 0;
    mixValue = 0.5f;
    baseFrequency = hz;
    frequency = hz;
    sampleRate = rate;
    period = rate / (hz > 0.0f ? hz : 10.0f);
}
