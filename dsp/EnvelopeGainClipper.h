#pragma once
// The last nonlinear stage of the amplifier processors: lowers its own gain
// smoothly (exp(-12 e^3)) while the envelope e of its output stays high, then
// limits the peaks with parabolic knees.
#include "WaveShaper.h"

class EnvelopeGainClipper {
public:
    float sampleRate = 44100.0f;
    float inputGain = 1.0f;  // set by the owner
    float outputGain = 1.0f; // set by the owner
    float envelope = 0.0f;
    float attackCoeff;       // fraction of the excess |y| - e added per sample
    float releaseCoeff;      // factor applied to e per sample while |y| is below it
    WaveShaper shaper;

    EnvelopeGainClipper();
    // Also restores the default clip curve (limits +-1.4, knees from +-0.7).
    void setSampleRate(float fs);
    // The envelope closes a step to within 40 dB in t seconds.
    void setAttackTime(float t);
    // The envelope falls by 40 dB in t seconds.
    void setReleaseTime(float t);
    // The envelope falls to about 1/e in t seconds.
    void setReleaseTimeConstant(float t);
    // Limits +-a with knees from +-a/2.
    void setClipLevel(float a);
    void reset() { envelope = 0.0f; }
    // Processes the 32 samples of one block in place.
    void process(float* block, float drive);

private:
    void setDefaultCurve();
};
