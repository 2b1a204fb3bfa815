#pragma once
// The passive treble / middle / bass tone stack of the amplifier models.
//
// Network (nodes A, T, W, N, B, X besides ground; an ideal source drives A
// through Rs):
//   Rs  source-A    Rt1 T-W    C1 A-T    R4 A-N    Rt2 W-B
//   C2  N-B         Rb  B-X    C3 N-X    Rm X-gnd  RL  W-gnd
// Values in ohms and farads. Its voltage transfer V_W / V_in is
//   H(s) = s (N0 + N1 s + N2 s^2) / (D0 + D1 s + D2 s^2 + D3 s^3),
// computed in closed form and turned into one Biquad and one FirstOrder
// section at the sections' own sample rates.
#include "Biquad.h"
#include "FirstOrder.h"

struct ToneStackCoefficients {
    float n[3]; // N0, N1, N2
    float d[4]; // D0 .. D3
};

// The seven analog coefficients, in single precision.
ToneStackCoefficients toneStackCoefficients(float Rs, float Rt1, float C1, float R4, float Rt2,
                                            float C2, float Rb, float C3, float Rm, float RL);

// Redesigns both sections for the network. Answers false, leaving both
// sections as they were, when the values give no third-order denominator
// (C1, C2, C3 or Rb zero) or no usable roots.
bool designToneStack(Biquad& biquad, FirstOrder& firstOrder,
                     float Rs, float Rt1, float C1, float R4, float Rt2,
                     float C2, float Rb, float C3, float Rm, float RL);
