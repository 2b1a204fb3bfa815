#pragma once
// Block gains and pans without clicks: each use keeps the value applied to the
// previous block in a GainRampState and ramps from it to the new value across
// the block, applies the value directly when it has not moved, or skips the
// work at unity.
//
// Lanes: 0 pan and 1 gain of the pan functions (lane 1 also the knob of
// applyGainRampFromKnob); 2 the gain of applyGainRamp and the left gain of
// applyStereoGainRamp; 3 the right gain of applyStereoGainRamp. A lane below -1
// means nothing was applied yet: the first call then does not ramp.
struct AudioBlock;

struct GainRampState {
    float lanes[4] = {-2.0f, -2.0f, -2.0f, -2.0f};
};

void resetGainRampState(GainRampState& state);

void applyGainRamp(GainRampState& state, float* left, float* right, int frames, float gain);
void applyGainRampFromKnob(GainRampState& state, float* left, float* right, int frames, float knob);
// Source times its own gain per channel into the destination, copying (add = 0)
// or adding (add != 0).
void applyStereoGainRamp(GainRampState& state, float* leftOut, float* rightOut, const float* leftIn,
                         const float* rightIn, int add, float leftGain, float rightGain, int frames);
// Pairs 1 .. count - 1 are added into pair 0.
void mixDownChannelPairs(float* const* lefts, float* const* rights, int count, int frames);
// All pairs mixed into the first with pan (0..1) and gain.
void applyPanGain(GainRampState& state, float* const* lefts, float* const* rights, int count, int frames,
                  float pan, float gain);
void applyPanGainKnob(GainRampState& state, float* const* lefts, float* const* rights, int count, int frames,
                      float pan, float knob);
// applyPanGain on the block's channel 0 and channel 1 (by the channel rule),
// over its frame count.
void applyPanGainToBlock(GainRampState& state, AudioBlock& block, float pan, float gain);
// Always ramps from the previous pan and gain (constant when nothing moved).
void applyPanGainRamped(GainRampState& state, float* const* lefts, float* const* rights, int count,
                        int frames, float pan, float gain);
