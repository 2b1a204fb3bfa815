/*
 * Applies gains and pans to stereo buffers, block by block. Each stateful function reads the value
 * left by the previous block, compares it with the new one, and then skips the work, applies a
 * constant or ramps, before the new value is remembered. The functions share the lanes of
 * GainRampState with different meanings, so each use needs a state of its own.
 */
#include "GainRamp.h"

#include "AudioBlock.h"
#include "KnobCurves.h"
#include "StereoBuffer.h"

#include <cstring>

namespace {

// Strict closeness: u - t < v < u + t.
inline bool gainWithin(float v, float u, float t)
{
    return u - t < v && v < u + t;
}

inline bool gainIsUnity(float g)
{
    return g > 0.999f && g < 1.001f;
}

inline bool panIsCentre(float x)
{
    return x > 0.499f && x < 0.501f;
}

inline bool gainSteady(float v, float u)
{
    // This tolerance is a hundred times tighter than the 0.001 used by the other functions, and
    // its ends are included.
    return v >= u - 0.00001f && v <= u + 0.00001f;
}

void stereoChannelGainRamp(float* out, const float* in, int frames, float previous, float target)
{
    // frames must be above zero. The ramp starts exactly on the previous value and stops one step
    // short of the target, where the next block begins: from 0 to 1 over 4 frames the factors are
    // 0, 0.25, 0.5 and 0.75.
    const float step = (target - previous) / static_cast<float>(frames);
    float c = previous;
    for (int i = 0; i < frames; ++i) {
        out[i] += in[i] * c;
        c += step;
    }
}

// The pan and gain the last block ended on; a lane below -1 has not been set
// yet and takes the current value, so the first block does not ramp.
inline void gainRampPreviousPanGain(const GainRampState& state, float pan, float gain, float& previousPan,
                                    float& previousGain)
{
    previousPan = state.lanes[0];
    previousGain = state.lanes[1];
    // The limit is -1 rather than 0 so that a polarity-inverting gain down to -1 still counts as a
    // value already applied.
    if (previousPan < -1.0f)
        previousPan = pan;
    if (previousGain < -1.0f)
        previousGain = gain;
}

} // namespace

void resetGainRampState(GainRampState& state)
{
    for (float& lane : state.lanes)
        lane = -2.0f;
}

void applyGainRamp(GainRampState& state, float* left, float* right, int frames, float gain)
{
    float previous = state.lanes[2];
    if (previous < -1.0f)
        previous = gain;
    // Moves smaller than 0.001 are applied at once: from 0.5 to 0.5005 the whole block is scaled
    // by 0.5005. A gain within 0.001 of 1 leaves the buffers untouched.
    const bool steady = gainWithin(gain, previous, 0.001f);
    if (steady && gainIsUnity(gain)) {
        // nothing to apply
    } else if (steady) {
        scaleStereoBuffers(left, right, frames, gain);
    } else {
        rampStereoBuffers(left, right, frames, previous, gain);
    }
    state.lanes[2] = gain;
}

void applyGainRampFromKnob(GainRampState& state, float* left, float* right, int frames, float knob)
{
    // The lane holds the knob position, not the gain. Steadiness is therefore judged on the knob,
    // and the old position is converted again when a ramp needs its starting gain.
    float previous = state.lanes[1];
    if (previous < -1.0f)
        previous = knob;
    const float gain = knobToGain(knob);
    const bool steady = gainWithin(knob, previous, 0.001f);
    if (steady && gainIsUnity(gain)) {
        // nothing to apply
    } else if (steady) {
        scaleStereoBuffers(left, right, frames, gain);
    } else {
        rampStereoBuffers(left, right, frames, knobToGain(previous), gain);
    }
    state.lanes[1] = knob;
}

void applyStereoGainRamp(GainRampState& state, float* leftOut, float* rightOut, const float* leftIn,
                         const float* rightIn, int add, float leftGain, float rightGain, int frames)
{
    float previousLeft = state.lanes[2];
    float previousRight = state.lanes[3];
    // Both lanes are written together, so testing the left one covers the right. That holds only
    // while the state is not also used by applyGainRamp, which sets lane 2 alone.
    if (previousLeft < -1.0f) {
        previousLeft = leftGain;
        previousRight = rightGain;
    }
    // The gains are remembered even for an empty block, so the next block starts from them.
    // Returning afterwards keeps a zero or negative count away from the byte size and the ramp's
    // division.
    state.lanes[2] = leftGain;
    state.lanes[3] = rightGain;
    if (frames <= 0)
        return;
    const size_t bytes = sizeof(float) * static_cast<size_t>(frames);
    if (gainSteady(leftGain, previousLeft) && gainSteady(rightGain, previousRight)) {
        if (gainIsUnity(leftGain) && gainIsUnity(rightGain)) {
            if (add) {
                addStereoBuffers(leftOut, rightOut, leftIn, rightIn, frames);
            } else {
                // memmove allows the destination to overlap its own source.
                std::memmove(leftOut, leftIn, bytes);
                std::memmove(rightOut, rightIn, bytes);
            }
            return;
        }
        if (add) {
            for (int i = 0; i < frames; ++i) {
                leftOut[i] += leftIn[i] * leftGain;
                rightOut[i] += rightIn[i] * rightGain;
            }
        } else {
            for (int i = 0; i < frames; ++i) {
                leftOut[i] = leftIn[i] * leftGain;
                rightOut[i] = rightIn[i] * rightGain;
            }
        }
        return;
    }
    // The ramp helper only adds, so copying starts from cleared outputs. On this path the outputs
    // must not overlap the inputs, which are read after the clearing.
    if (!add) {
        std::memset(leftOut, 0, bytes);
        std::memset(rightOut, 0, bytes);
    }
    stereoChannelGainRamp(leftOut, leftIn, frames, previousLeft, leftGain);
    stereoChannelGainRamp(rightOut, rightIn, frames, previousRight, rightGain);
}

void mixDownChannelPairs(float* const* lefts, float* const* rights, int count, int frames)
{
    // Starting at 1 leaves pair 0 as the destination, and a count of 0 or 1 does nothing.
    for (int k = 1; k < count; ++k)
        addStereoBuffers(lefts[0], rights[0], lefts[k], rights[k], frames);
}

void applyPanGain(GainRampState& state, float* const* lefts, float* const* rights, int count, int frames,
                  float pan, float gain)
{
    float previousPan, previousGain;
    gainRampPreviousPanGain(state, pan, gain, previousPan, previousGain);
    const bool panSteady = gainWithin(pan, previousPan, 0.001f);
    const bool gainSteadyNow = gainWithin(gain, previousGain, 0.001f);
    // The cases run from cheapest to most general. A centred pan counts as unity on both sides, so
    // a steady gain of 1 needs only the sum of the pairs, and another steady gain needs one common
    // factor.
    if (gainIsUnity(gain) && panIsCentre(pan) && panSteady && gainSteadyNow)
        mixDownChannelPairs(lefts, rights, count, frames);
    else if (!panSteady || !gainSteadyNow)
        panStereoChannelsRamped(lefts, rights, count, frames, previousPan, pan, previousGain, gain);
    else if (panIsCentre(pan))
        mixStereoChannelsScaled(lefts, rights, count, frames, gain);
    else
        panStereoChannels(lefts, rights, count, frames, pan, gain);
    state.lanes[0] = pan;
    state.lanes[1] = gain;
}

void applyPanGainKnob(GainRampState& state, float* const* lefts, float* const* rights, int count, int frames,
                      float pan, float knob)
{
    // The knob is converted first, so lane 1 holds a gain here, unlike in applyGainRampFromKnob.
    applyPanGain(state, lefts, rights, count, frames, pan, knobToGain(knob));
}

void applyPanGainToBlock(GainRampState& state, AudioBlock& block, float pan, float gain)
{
    float* lefts[1] = {block.channel(0)};
    float* rights[1] = {block.channel(1)};
    applyPanGain(state, lefts, rights, 1, static_cast<int>(block.frameCount), pan, gain);
}

void applyPanGainRamped(GainRampState& state, float* const* lefts, float* const* rights, int count,
                        int frames, float pan, float gain)
{
    float previousPan, previousGain;
    gainRampPreviousPanGain(state, pan, gain, previousPan, previousGain);
    panStereoChannelsRamped(lefts, rights, count, frames, previousPan, pan, previousGain, gain);
    state.lanes[0] = pan;
    state.lanes[1] = gain;
}
