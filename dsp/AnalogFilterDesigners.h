#pragma once
// Analog transfer functions H(s) = N(s) / D(s) into cascades of digital
// sections: a biquad and a first-order section for third-order functions, two
// biquads for fourth-order ones. N and D are each given as the product of two
// polynomial factors (N = numA * numB, D = denA * denB) so that a caller can
// pass s or the constant 1 without multiplying out.
//
// The roots of the factors are paired into quadratic and linear factors and
// handed to Biquad::setAnalog and FirstOrder::setAnalog at the sections' own
// sample rates. A root is complex when its imaginary part exceeds 1e-6.
//
// Each designer answers true when it set its sections. When the degrees are
// not the ones it needs (highest coefficients that are 0 are left out), a
// root search fails, the pairing finds no partner for a real root, or a
// result would divide by zero, it answers false and leaves both sections as
// they were.
#include "Biquad.h"
#include "FirstOrder.h"
#include "Polynomial.h"

// Numerator degree 0..3, denominator degree exactly 3. The polynomials are not
// changed. The complex pole pair (or, with three real poles, poles 1 and 2)
// goes to the biquad, the remaining real pole to the first-order section.
bool designThirdOrderCascade(Biquad& biquad, FirstOrder& firstOrder,
                             const Polynomial& numA, const Polynomial& numB,
                             const Polynomial& denA, const Polynomial& denB);

// designThirdOrderCascade with constant-1 second factors.
bool designThirdOrder(Biquad& biquad, FirstOrder& firstOrder,
                      const Polynomial& numerator, const Polynomial& denominator);

// Numerator degree 0..4, denominator degree exactly 4. The four polynomials
// are made monic in place; the overall gain sits in the second biquad.
bool designFourthOrderCascade(Biquad& first, Biquad& second,
                              Polynomial& numA, Polynomial& numB,
                              Polynomial& denA, Polynomial& denB);

// designFourthOrderCascade with constant-1 second factors.
bool designFourthOrder(Biquad& first, Biquad& second,
                       Polynomial& numerator, Polynomial& denominator);

// designFourthOrderCascade after sorting zeros and poles by ascending real
// part (stable, so conjugate pairs stay together).
bool designFourthOrderCascadeSorted(Biquad& first, Biquad& second,
                                    Polynomial& numA, Polynomial& numB,
                                    Polynomial& denA, Polynomial& denB);
