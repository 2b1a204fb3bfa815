#pragma once
// A level detector with a per-sample and a per-block coefficient set, each
// followed by its own one-pole smoother.
#include <cstdint>

struct SignalBlock;
struct StereoSignalBlock;

class LevelDetector {
public:
    float sampleRate = 44100.0f;
    int32_t mode = 1;  // 1 mono (left channel), otherwise the mean of both channels
    float level = 0.0f;
    float attackTime = 0.001f;
    float attackCoef = 0.0224223733f;
    float attackCoefBlock = 0.516005516f;
    float smoothRate = 44100.0f;
    float lastLevel = 0.0f;
    float smoothed = 0.0f;
    float smoothB0 = 0.0277056918f;
    float smoothB1 = 0.0277056918f;
    float smoothA1 = 0.944588602f;
    float blockRate = 1378.125f;
    float blockLastLevel = 0.0f;
    float blockSmoothed = 0.0f;
    float blockB0 = 0.476945f;
    float blockB1 = 0.476945f;
    float blockA1 = 0.0461097f;
    float releaseTime = 0.1f;
    float releaseCoef = 0.000226736f;
    float releaseCoefBlock = 0.00723058f;
    float holdTime = 0.0f;
    int32_t holdSamples = 0;
    int32_t holdCount = 0;

    void setSampleRate(int32_t newMode, float rate);
    void setAttackTime(float seconds);
    void setReleaseTime(float seconds);
    void setHoldTime(float seconds);
    void reset();
    // One block-rate step on the block's peak.
    void processBlock(const StereoSignalBlock& block);
    // Per-sample levels of a stereo block.
    void processSamples(SignalBlock& out, const StereoSignalBlock& in);

private:
    void computeCoefficients();
};
