/*
 * Turns the element values of a passive tone stack into filter coefficients in two stages.
 * toneStackCoefficients evaluates the analog transfer function in closed form, and designToneStack
 * packs the result into polynomials for designThirdOrderCascade, which designs the two sections.
 * The numerator's factor s is kept out of n[], so callers supply it themselves.
 */
#include "ToneStack.h"

#include "AnalogFilterDesigners.h"
#include "Polynomial.h"

ToneStackCoefficients toneStackCoefficients(float Rs, float Rt1, float C1, float R4, float Rt2,
                                            float C2, float Rb, float C3, float Rm, float RL)
{
    const float S = Rt2 + Rb + Rm + RL;
    // With Rt2 = 1, Rb = 2, Rm = 3, RL = 4 and Rs = Rt1 = 1, S is 10 and P is 2 x 10 + 4 x 6 = 44.
    const float P = (Rs + Rt1) * S + RL * (Rt2 + Rb + Rm);
    const float upperLeg = Rt2 + Rb + Rm;
    const float bassAndMid = Rb + Rm;
    const float trebleLegs = Rt1 + Rt2;

    ToneStackCoefficients c;
    // Each product in n[k] holds k + 1 capacitors and each in d[k] holds k, a quick check after an
    // edit. Every coefficient must stay linear in Rm, because designToneStackWithMidCapacitor
    // combines the results for Rm and for Rm = 0.
    c.n[0] = RL * (C1 * upperLeg + C2 * bassAndMid + C3 * Rm);
    c.n[1] = RL * (C1 * C2 * (R4 * upperLeg + trebleLegs * bassAndMid)
                   + C1 * C3 * (R4 * upperLeg + Rm * (Rt1 + Rt2 + Rb))
                   + C2 * C3 * Rb * Rm);
    c.n[2] = RL * C1 * C2 * C3 * Rb * (R4 * (Rt2 + Rm) + Rm * trebleLegs);

    c.d[0] = S;
    c.d[1] = C1 * P
           + C2 * ((R4 + Rs) * S + bassAndMid * (Rt2 + RL))
           + C3 * ((R4 + Rs) * S + Rm * (Rt2 + Rb + RL));
    c.d[2] = C1 * C2 * (R4 * P + trebleLegs * (RL * (Rb + Rm + Rs) + Rs * bassAndMid)
                        + Rt1 * Rt2 * (Rb + Rm + Rs))
           + C1 * C3 * (R4 * P
                        + Rs * (RL * (Rb + Rt1 + Rt2) + Rt1 * (Rb + Rm + Rt2) + Rm * (Rb + Rt2))
                        + Rm * (RL * (Rb + Rt1 + Rt2) + Rt1 * (Rb + Rt2)))
           + C2 * C3 * Rb * ((R4 + Rs) * (Rt2 + Rm + RL) + Rm * (Rt2 + RL));
    c.d[3] = C1 * C2 * C3 * Rb * (R4 * (RL * (Rm + Rs + Rt1 + Rt2) + (Rm + Rt2) * (Rs + Rt1))
                                  + trebleLegs * (RL * (Rm + Rs) + Rm * Rs)
                                  + Rt1 * Rt2 * (Rm + Rs));
    return c;
}

bool designToneStack(Biquad& biquad, FirstOrder& firstOrder,
                     float Rs, float Rt1, float C1, float R4, float Rt2,
                     float C2, float Rb, float C3, float Rm, float RL)
{
    const ToneStackCoefficients c = toneStackCoefficients(Rs, Rt1, C1, R4, Rt2, C2, Rb, C3, Rm, RL);

    Polynomial numerator{};
    numerator.coefficients[0] = c.n[0];
    numerator.coefficients[1] = c.n[1];
    numerator.coefficients[2] = c.n[2];
    numerator.count = 3;
    numerator.trim();

    Polynomial denominator{};
    for (int k = 0; k < 4; ++k)
        denominator.coefficients[k] = c.d[k];
    denominator.count = 4;
    denominator.trim();

    // The separated factor s, written 0 + 1 s, which gives the response its zero at DC.
    Polynomial s{};
    s.coefficients[0] = 0.0f;
    s.coefficients[1] = 1.0f;
    s.count = 2;

    Polynomial one{};
    one.coefficients[0] = 1.0f;
    one.count = 1;

    // The designer refuses a denominator below third order (D3 = 0).
    return designThirdOrderCascade(biquad, firstOrder, numerator, s, denominator, one);
}
