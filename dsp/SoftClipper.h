#pragma once
#include <cstdint>

// Peak limiter with attack and release smoothing, a drive, a quadratic knee and
// a mix that decides how much of the limiting the negative half-waves receive.
// One per channel, by value inside its owner. The four-stage filter runs its
// own one-sided limiter over the same fields.
//
// `setCeiling` is also known as `SoftClipper::setSampleRate`/`configure`,
// `setMix` as `ShaperStage::setMix`/`setNegativeMix`.
class SoftClipper {
public:
    SoftClipper() { init(); }

    void init();
    // ceiling = level, decay = glide = 0.75, drive = 1. Owners pass 0.5 right after init.
    void setCeiling(float level);
    // Threshold clamped to 0.01..0.99; above 0.99 the clipper is inactive.
    void setThreshold(float t);
    // Knee and smoothing factor; sets the ceiling to half the threshold, so it
    // goes after setThreshold.
    void setKnee(float k);
    void setDrive(float d) { drive = d; }
    void setMix(float m) { mix = m; }

    float processSample(float x);
    // The one-sided limiter of the filters' drive stages, in place: the input
    // is scaled by (1 - ceiling + drive); negative samples pass; samples above
    // the ceiling (the knee) are pulled to it with an attack that deepens by
    // `decay` per sample, and the release glides back with a factor that
    // shrinks faster each sample.
    void limitPositive(float* buffer, int count);
    float shapeSample(float x) const;

    float halfThreshold;
    float ceiling;
    float kneeAmount;
    float drive = 1.0f;
    float kneeStart;
    float kneeWidth;
    float kneeEnd;
    float mix;          // share of the limited signal on negative samples
    int32_t above;      // the previous sample was above the ceiling
    float envelope;
    float decay;
    float glide;
    float last;
    float offset;
    int32_t active = 0; // the threshold is 0.99 or below
    float threshold = 1.0f;

private:
    // One sample of a magnitude above the ceiling: the attack towards it.
    float attackStep(float magnitude);
    // One sample within 0..ceiling: the release glide back to the input. A
    // release that starts afresh takes its offset from the last output when
    // restartOffset is set.
    float releaseStep(float v, bool restartOffset);
};
