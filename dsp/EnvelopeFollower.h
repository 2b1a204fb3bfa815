#pragma once
// Peak detector of the compressors, gates and limiters: attack and release per
// sample, smoothed once per 32-sample block. Owners read `output`.
#include <cstdint>

struct StereoSignalBlock;

class EnvelopeFollower {
public:
    float sampleRate;
    float level;       // detector level, never below 1e-6 after a block
    float attackTime;  // seconds
    float attackCoef;
    float blockRate;   // sampleRate / 32
    float lastLevel;   // block-rate smoother state
    float smoothed;
    float smoothB0;
    float smoothB1;
    float smoothA1;
    float releaseTime; // seconds
    float releaseCoef;
    float output;      // the smoothed level that owners read
    int32_t mode;      // 0 slow, 1 fast
    float inputGain[2];
    float ceiling;     // the largest level the attack can reach
    float extraGain;

    EnvelopeFollower() { init(); }

    void init();
    void reset();
    // Ignored unless the rate differs from the current one by more than 1 Hz.
    void setSampleRate(float rate);
    void setMode(int32_t newMode);
    void setAttackTime(float seconds);
    void setReleaseTime(float seconds);
    void setThresholdDb(float dB);
    void setCeilingDb(float dB);

    // Tracks 32 samples.
    void processBlock(const float* x);
    // Tracks (|left| + |right|) / 2 of a stereo block.
    void processStereoBlock(const StereoSignalBlock& block);
    // One block of release without input.
    void decayBlock();
    // Jumps over a silent stretch of the given length in one step.
    void decay(float milliseconds);

private:
    void designSmoother(float w);
    // The detector level after one sample of size v.
    float trackSample(float current, float v) const;
    void smootherStep();
};
