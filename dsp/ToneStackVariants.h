#pragma once
// Further kernels on the tone stack network of ToneStack.h (the same nodes
// and element names), and the small numeric routines that go with them.
//
// The kernels answer false (and leave their sections as they were) where the
// element values give a denominator of lower degree than the network's, where
// the real-pole search fails, or where the roots give no usable sections.
#include "Biquad.h"
#include "FirstOrder.h"

// The third-order tone stack, split by a bisection search for its real pole
// between -rootBound and 0 (rad/s): s / (s - r) into the first-order section,
// N(s) over the deflated quadratic into the biquad.
bool designToneStackSplit(Biquad& biquad, FirstOrder& firstOrder,
                          float Rs, float Rt1, float C1, float R4, float Rt2, float C2,
                          float Rb, float C3, float Rm, float RL, float rootBound);

// The tone stack with C2 shorted: a second-order network in one biquad (C2 is
// not used).
void designToneStackSecondOrder(Biquad& biquad,
                                float Rs, float Rt1, float C1, float R4, float Rt2, float C2,
                                float Rb, float C3, float Rm, float RL);

// Output taken behind a divider: Ru (with Cb across it) from W to the output
// node V, Rd and the load RL from V to ground. The sections carry the
// response without the divider's flat attenuation; the attenuation
// Rp / (Ru + Rd), Rp = Rd RL / (Rd + RL), goes to `attenuation` (left as it
// was when the design is refused).
bool designToneStackWithDivider(Biquad& first, Biquad& second,
                                float Rs, float Rt1, float C1, float R4, float Rt2, float C2,
                                float Rb, float C3, float Rm, float Ru, float Rd, float Cb,
                                float RL, float& attenuation);

// Output taken behind Rc (W to Y), with Rsh in series with Cs and the load RL
// from Y to ground.
bool designToneStackWithShunt(Biquad& first, Biquad& second,
                              float Rs, float Rt1, float C1, float R4, float Rt2, float C2,
                              float Rb, float C3, float Rm, float Rc, float Cs, float Rsh,
                              float RL);

// Cm from X to ground, across Rm.
bool designToneStackWithMidCapacitor(Biquad& first, Biquad& second,
                                     float Rs, float Rt1, float C1, float R4, float Rt2,
                                     float C2, float Rb, float C3, float Rm, float Cm, float RL);

// A real root of the cubic c0 + c1 s + c2 s^2 + c3 s^3 between lo and hi by
// bisection down to an interval of 0.1, or 1000 when the ends have the same
// sign (or the search cannot proceed).
float findCubicRootBisect(const float cubic[4], float lo, float hi);

// Divides the cubic by (s - r) in place: the quotient in the first three
// entries, ascending. Answers false and changes nothing when r is 0.
bool deflateCubic(float cubic[4], float r);

// (a s^2 + b s + c) / (d s^2 + e s + f) as two first-order sections, by the
// plain bilinear transform at each section's own rate. Complex roots are
// replaced by the double real root of the same real part. With d = 0 the
// first section is flat and the second carries (b s + c) / (e s + f) when a
// is 0, else it is flat too.
void designFirstOrderPair(FirstOrder& first, FirstOrder& second,
                          float a, float b, float c, float d, float e, float f);
