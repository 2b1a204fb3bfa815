#pragma once
// SliceVoice: plays one slice of a loop's in-memory audio for the groove
// player: forwards or backwards, at a pitch-dependent rate with linear
// interpolation, shaped by an amplitude envelope from its sound component and
// the slice's voice settings, optionally repeating its beginning in ever
// shorter rolls, ending without a click through two band-limited step rings,
// and added, level-scaled and panned through a 2 x 2 matrix, into the input
// of its sound component. Never allocates after construction.
#include "BandLimitedStepRing.h"
#include "BreakpointEnvelope.h"
#include "StageEnvelope.h"

#include <cstdint>

class SoundComponent;
struct SliceVoiceSettings;

// The frequency ratio of a semitone knob 0..1 (-24..+24 semitones; 1 at the centre).
float semitoneKnobRatio(float knob);

class SliceVoice {
public:
    SliceVoice();
    virtual ~SliceVoice() = default;
    SliceVoice(const SliceVoice&) = delete;
    SliceVoice& operator=(const SliceVoice&) = delete;

    // Prepares the voice for one hit. `right` may be null for one channel;
    // `settings` null takes the reset values.
    void start(const float* leftSamples, const float* rightSamples, int frames, int duration,
               SoundComponent* soundComponent, float rateRatioValue, float startOffset, float levelValue,
               int leadInFrames, const SliceVoiceSettings* settings, int holdValue, int reuse);
    // One frame into the component's input; the frames left (1 while held),
    // -1 without a component. *done gets the envelope's end or the tail's.
    int renderInterpolated(int mode, int* done);
    // Adds a rendered frame to the component (or its master) after the gain and pan matrix.
    void emit(float envelopeValue, float left, float right);
    // The click-free end: the rings' next weights once the slice is used up.
    void tailFrame(float* left, float* right, int* done);

    float rateRatio = 1.0f;
    const float* left = nullptr;
    const float* right = nullptr;
    std::int32_t length = 0;
    std::int32_t framesLeft = 0;
    std::int32_t reverseStart = 0;
    double position = 0.0;
    std::int32_t startIndex = 0;
    float increment = 1.0f;
    SoundComponent* component = nullptr;
    StageEnvelope envelope;
    StageEnvelope secondEnvelope;
    std::int32_t reverse = 0;
    std::int32_t leadIn = 0;
    std::int32_t releaseFlag = 0;
    std::int32_t rollOn = 0;
    std::int32_t rollFrames = 2000;
    float rollFactor = 0.9f;
    float rollLevel = 0.5f;
    std::int32_t rollPosition = 0;
    std::int32_t rollLength = 0;
    float rollGain = 1.0f;
    std::int32_t interpolate = 0;
    std::int32_t hold = 0;
    BandLimitedStepRing leftRing;
    BandLimitedStepRing rightRing;
    std::int32_t tail = 0;
    std::int32_t totalFrames = 0;
    BreakpointEnvelope envelopeShape;
    float level = 1.0f;
    float panLL = 1.0f;
    float panRR = 1.0f;
    float panLR = 0.0f;
    float panRL = 0.0f;
    // The last samples read, from which the tail falls to silence.
    float lastLeft = 0.0f;
    float lastRight = 0.0f;
};
