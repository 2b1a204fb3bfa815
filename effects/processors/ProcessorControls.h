#pragma once
// Small pieces every modelled processor shares: the per-block control
// smoother, the note lengths of the tempo-synced modulators, and the loading of
// a designed section into a lane of a four-lane cascade.
#include <cstdint>

struct Biquad;
struct FirstOrder;
struct SignalBlock;
class VectorIir;
class VectorLaneFilter;

// A control that moves 8 % of the way to its target once per 32-sample block
// and snaps to exactly 0 when it gets that small.
struct SmoothedControl {
    float current;
    float target;

    // Returns the new current value.
    float step()
    {
        current += (target - current) * 0.08f;
        if (current < 1e-6f && current > -1e-6f)
            current = 0.0f;
        return current;
    }
};

// Cycle lengths (whole notes) of the sync_speed note index: 4 bars down to a
// triplet thirty-second.
constexpr int kSyncNoteCount = 19;
extern const float kSyncNoteLengths[kSyncNoteCount];

// The note length of a sync_speed value (truncated, kept inside the table).
float syncNoteLength(float index);

// The vibratos' shorter note list: a whole note down to a triplet
// thirty-second (the table above from its fourth entry), 16 entries.
constexpr int kVibratoNoteCount = 16;
float vibratoNoteLength(float index);

// Copies the coefficients of a designed section into lane `lane`.
void loadBiquadLane(VectorLaneFilter& cascade, int lane, const Biquad& section);
void loadFirstOrderLane(VectorLaneFilter& cascade, int lane, const FirstOrder& section);

// Copies the coefficients (not the state) of one section or cascade into another.
void copyCoefficients(Biquad& to, const Biquad& from);
void copyCoefficients(VectorIir& to, const VectorIir& from);

// Zeroes the histories, keeping the coefficients.
void clearState(Biquad& section);
void clearState(FirstOrder& section);

// The input level follower of the modulation engines: the energy of input 0
// (or of inputs 0 + 1, times stereoScale) through `highpass` (run into
// `scratch`) moves `envelope` by one block of a one-pole follower with the
// given per-block coefficient; the envelope never drops below 1e-6.
void followInputLevel(FirstOrder& highpass, float* scratch, const SignalBlock* inputs, int numInputs,
                      float stereoScale, float coef, float& envelope);

// 10^(dB / 20).
float decibelsToGain(float dB);
