#pragma once
// Section designers shared by the amplifier and pedal models: analog
// prototypes given as time constants, first-order functions or polynomials in
// s, turned into the digital records at each record's own sample rate.
#include <initializer_list>

struct Biquad;
struct FirstOrder;

// (k^x - 1) / (k - 1) * 0.98 + 0.01: a pot of audio taper k at knob x, kept
// between 1 % and 99 % of its track.
double audioTaper(double k, double x);

// The first-order sections of tau s / (tau s + 1) and of 1 / (tau s + 1), by
// the bilinear transform at K = 2 x rate in double precision; identity when
// tau is 0.
void setTimeConstantHighpass(FirstOrder& section, double tau);
void setTimeConstantLowpass(FirstOrder& section, double tau);

// (N1 s + N0) / (D1 s + D0) by the same transform (identity when D1 is 0),
// into a first-order record or a second-order one with b2 = a2 = 0.
void setBilinearFirstOrder(FirstOrder& section, double N1, double N0, double D1, double D0);
void setBilinearFirstOrder(Biquad& section, double N1, double N0, double D1, double D0);
// A designed first-order section stored in a second-order record.
void setFirstOrderInBiquad(Biquad& to, const FirstOrder& from);

// N(s) / D(s), coefficients in ascending powers of s (zero highest ones are
// left out): a third-order function as one second-order and one first-order
// section, a fourth-order one as two second-order sections. False (sections
// unchanged) when the polynomials do not factor into those sections.
bool designPolynomialSections(Biquad& quadratic, FirstOrder& linear, std::initializer_list<double> numerator,
                              std::initializer_list<double> denominator);
bool designPolynomialSections(Biquad& first, Biquad& second, std::initializer_list<double> numerator,
                              std::initializer_list<double> denominator);
