#pragma once
// Second-order recursive sections:
//   y[n] = b0 x[n] + b1 x[n-1] + b2 x[n-2] + a1 y[n-1] + a2 y[n-2].
// The feedback coefficients carry the sign that is ADDED (transfer function
// (b0 + b1 z^-1 + b2 z^-2) / (1 - a1 z^-1 - a2 z^-2)). Several other filter records
// of the DSP code subtract theirs; never copy coefficients between the two kinds.
//
// Designers map an analog prototype to the section by the bilinear transform with
// K = 2 * sampleRate and no prewarping (setBandpassCorners prewarps its upper
// corner). They compute in double precision, store single precision, never touch
// the state, and need `sampleRate` to be set by the owner first. "damping" is
// the reciprocal of the quality factor.

struct Biquad {
    float x1 = 0.0f;
    float x2 = 0.0f;
    float y1 = 0.0f;
    float y2 = 0.0f;
    float b0 = 1.0f;
    float b1 = 0.0f;
    float b2 = 0.0f;
    float a1 = 0.0f;
    float a2 = 0.0f;
    float sampleRate = 44100.0f;

    // Runners over exactly 32 samples. processBlock needs distinct arrays.
    void processBlock(float* out, const float* in);
    void processInPlace(float* x);
    // The stereo runner: this section over left and `rightSection` over right
    // in one loop, each result exactly what processInPlace gives.
    void processStereoInPlace(Biquad& rightSection, float* left, float* right);
    // Assumes b1 = 0 and b2 = -b0.
    void processBandpassInPlace(float* x);

    // Sets each state value that is not zero or normal to 0 (every runner
    // does this first).
    void flushState();

    float magnitudeAt(float freq) const;
    void applyGainDb(float dB);

    // Identity: b0 = 1, every other coefficient 0.
    void setFlat();
    // (N2 s^2 + N1 s + N0) / (D2 s^2 + D1 s + D0)
    void setAnalog(float N2, float N1, float N0, float D2, float D1, float D0);
    // (N1 s + N0) / (D1 s + D0); flat when D1 = 0.
    void setAnalogFirstOrder(float N1, float N0, float D1, float D0);
    void setLowpass(float f, float damping);
    void setHighpass(float f, float damping);
    void setBandpass(float f, float damping);
    void setNotch(float f, float damping);
    // Band-pass between two corners; the upper corner is prewarped.
    void setBandpassCorners(float fLow, float fHigh);
    void setPeakSimple(float dB, float f, float q);
    // A cut is the exact inverse of the boost of the same size.
    void setPeak(float dB, float f, float q);
    void setLowShelf(float dB, float f, float q1, float q2);
    void setHighShelf(float dB, float f, float q1, float q2);
    void setTilt(float dB, float f, float q1, float q2);
    // Two first-order shelves: gain r1 at DC, r2 at high frequencies.
    void setPoleZeroPair(float f1, float r1, float f2, float r2);
    // The setAnalog prototype, split into two magnitude-matched first-order
    // sections when both quadratics have real roots. Needs D2 != 0.
    void setFromQuadratics(float N2, float N1, float N0, float D2, float D1, float D0);
    // Product of FirstOrder::setAnalog (b s + a)/(d s + c) and (bb s + aa)/(dd s + cc).
    void setFromFirstOrderPair(float b, float a, float d, float c,
                               float bb, float aa, float dd, float cc);
    // Product of two plain bilinear first-order sections; each is the identity
    // when its D1 is 0.
    void setFromAnalogPair(float N1, float N0, float D1, float D0,
                           float N1b, float N0b, float D1b, float D0b);
    // Peaking equaliser with a prescribed Nyquist-frequency gain.
    void setPeakNyquistMatched(float dB, float f, float q);
};

// The double-precision twin.
struct BiquadD {
    double x1 = 0.0;
    double x2 = 0.0;
    double y1 = 0.0;
    double y2 = 0.0;
    double b0 = 1.0;
    double b1 = 0.0;
    double b2 = 0.0;
    double a1 = 0.0;
    double a2 = 0.0;
    double sampleRate = 44100.0;

    void processInPlace(double* x);
    void processFromFloat(double* out, const float* in);
    void processToFloat(float* out, const double* in);
    double magnitudeAt(double freq) const;

    void setFlat();
    void setAnalog(double N2, double N1, double N0, double D2, double D1, double D0);
    // Leaves the coefficients alone when a quadratic has complex roots.
    void setFromQuadratics(float N2, float N1, float N0, float D2, float D1, float D0);
    void setFromFirstOrderPair(double b, double a, double d, double c,
                               double bb, double aa, double dd, double cc);
};
