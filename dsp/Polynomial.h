#pragma once
// Small polynomials in s with float coefficients, and their roots.
//
// The circuit models write the coefficients and the count directly; the analog
// filter designers factor numerators and denominators with findRoots. Every
// computation on roots runs in double precision on the float coefficients.
#include <cstdint>

struct Polynomial {
    // Ascending powers: coefficients[k] multiplies s^k. Only the first `count`
    // entries are part of the value (1..8); the degree is count - 1.
    float coefficients[8];
    int32_t count;

    // Copies count and the used coefficients.
    void assign(const Polynomial& source);
    // this = a + b, trimmed.
    void sum(const Polynomial& a, const Polynomial& b);
    // this = this + other, trimmed.
    void add(const Polynomial& other);
    // this = a - b, trimmed; returns *this.
    Polynomial& difference(const Polynomial& a, const Polynomial& b);
    // this = this - other, trimmed.
    void subtract(const Polynomial& other);
    // this = a * b, trimmed. A product that would need more than eight
    // coefficients becomes the constant 0.
    void product(const Polynomial& a, const Polynomial& b);
    // Divides by the highest used coefficient h (through its float reciprocal)
    // and returns h. A zero h leaves the polynomial as it is and returns 0.
    float makeMonic();

    // Drops highest coefficients that are exactly 0 (NaN counts as non-zero);
    // the count never falls below 1.
    void trim();
    // The degree once zero highest coefficients are left out.
    int32_t effectiveDegree() const;

    // All roots: real parts to re, imaginary parts to im, `count - 1` entries
    // each, in the order of the closed forms (degree 1-3) or of the QR
    // eigenvalue iteration (degree 4-7: conjugate pairs adjacent, positive
    // imaginary part first).
    // Returns the number of roots written, which is count - 1 on success.
    // Zero highest coefficients are left out first, so a polynomial whose
    // highest used coefficient is 0 answers the roots of its lower degree and a
    // smaller number; callers that need a certain degree compare. -1 answers a
    // failure: a count outside 1..8, a non-finite coefficient, or an eigenvalue
    // iteration that did not converge (entries of roots it did not find keep
    // what the caller put there).
    int findRoots(double* re, double* im) const;
};

// Roots of x^2 + a x + b: for a negative discriminant the +i root comes first.
void solveQuadratic(double a, double b, double re[2], double im[2]);

// Roots of x^3 + a x^2 + b x + c: Newton iteration from x = -30 and deflation,
// the closed form when Newton does not settle within ten evaluations.
void solveCubic(double a, double b, double c, double re[3], double im[3]);

// Closed-form (trigonometric or Cardano) roots of x^3 + a x^2 + b x + c.
void solveCubicClosedForm(double a, double b, double c, double re[3], double im[3]);
