#pragma once
// Small shared conversions of knob values, notes and numbers, and the
// fixed-width number text of value displays.

// sqrt(0.5 - 0.5 cos(pi x)), that is |sin(pi x / 2)|.
float halfAngleSine(float x);

// Knob values below the low or above the high threshold count as the ends.
float knobLowThreshold();  // 0.004
float knobHighThreshold(); // 0.996
bool isKnobAtLowEnd(float x);
bool isKnobAtHighEnd(float x);
// Writes "OFF" and its terminating zero (4 bytes).
void writeOffText(char* text);

// Rate-factor knob: 0.125 at 0, exactly 1 around the centre, 8 at 1.
float knobToRateFactor(float knob);
float rateFactorToKnob(float factor);

// True when the buffer (more than 100 samples) changes sign more than count / 4 times.
bool hasDenseZeroCrossings(const float* buffer, int count);

// Decimals that formatFixedDecimals writes at most; more are treated as this many.
constexpr int kMaxFixedDecimals = 12;
// A buffer of this size holds any text of formatFixedDecimals.
constexpr int kFixedDecimalsTextSize = kMaxFixedDecimals + 4;
// Writes value with `decimals` decimals in a fixed width: the whole text holds
// decimals + 2 characters (one more after a "-"), so a value with more integer
// digits shows fewer decimals; the point is always written. The last shown
// digit is truncated after rounding at the requested decimal. Values beyond
// -9999999 .. 99999999, or with more integer digits than the text holds (7, or
// 6 after a "-"), give " Huge!  ". Writes at most kFixedDecimalsTextSize bytes.
void formatFixedDecimals(char* text, int decimals, float value);

// Frequency of a note, note 57 being 440 Hz (or `reference`), from a table of
// semitone ratios and octave shifts.
float noteToFrequency(int note);
float noteToFrequencyAt(int note, float reference);
