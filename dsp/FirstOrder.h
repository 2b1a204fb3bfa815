#pragma once
// First-order recursive sections: y[n] = b0 x[n] + b1 x[n-1] + a1 y[n-1].
// The feedback coefficient carries the sign that is ADDED (transfer function
// (b0 + b1 z^-1) / (1 - a1 z^-1)). Records that subtract their feedback terms
// elsewhere in the DSP code are different records; never mix the two.
//
// Designers map an analog prototype to the section by the bilinear transform with
// K = 2 * sampleRate and no prewarping; they compute in double precision, never
// touch the state, and need `sampleRate` to be set by the owner first.

struct FirstOrder {
    float sampleRate = 44100.0f;
    float x1 = 0.0f;
    float y1 = 0.0f;
    float b0 = 1.0f;
    float b1 = 0.0f;
    float a1 = 0.0f;

    // Runners over exactly 32 samples.
    void processBlock(float* out, const float* in);
    void processInPlace(float* x);

    float magnitudeAt(float freq) const;
    void applyGainDb(float dB);

    // Identity: b0 = 1, b1 = a1 = 0.
    void setFlat();
    // (b s + a) / (d s + c), with the digital magnitude matched to the analog one
    // at the Nyquist frequency and high poles pulled down.
    void setAnalog(float b, float a, float d, float c);
    // Plain bilinear low-pass w / (s + w), w = 2 pi f.
    void setCutoff(float f);
    // Magnitude-matched low-pass, w = 6.283 f.
    void setLowpass(float f);
    // Plain bilinear high-pass s / (s + w).
    void setHighpass(float f);
    // Gain 1 at DC and r at high frequencies; flat when r is within 0.01 of 1.
    void setHighShelf(float f, float r);
    // Gain r at DC and 1 at high frequencies; flat when r is within 0.01 of 1.
    void setLowShelf(float f, float r);
    // Gain 1/sqrt(r) at DC and sqrt(r) at high frequencies.
    void setTilt(float f, float r);

    // The analog half of setAnalog: the corrected prototype (n s + m) / (1 s + l).
    static void matchAnalog(float sampleRate, float b, float a, float d, float c,
                            float& n, float& m, float& one, float& l);
};

// The double-precision twin.
struct FirstOrderD {
    double sampleRate = 44100.0;
    double x1 = 0.0;
    double y1 = 0.0;
    double b0 = 1.0;
    double b1 = 0.0;
    double a1 = 0.0;

    void processInPlace(double* x);
    void processFromFloat(double* out, const float* in);
    void processToFloat(float* out, const double* in);
    double magnitudeAt(double freq) const;

    void setFlat();
    void setAnalog(double b, double a, double d, double c);
    // Plain bilinear (N1 s + N0) / (D1 s + D0); the identity when D1 = 0.
    void setAnalogBilinear(double N1, double N0, double D1, double D0);
};

// A first-order low-pass set from a time constant. Nothing runs it; it only
// holds the coefficients.
struct OnePole {
    float x1 = 0.0f;
    float sampleRate = 44100.0f;
    float y1 = 0.0f;
    float timeConstant = 0.0f;
    float b0 = 1.0f;
    float b1 = 0.0f;
    float a1 = 0.0f;

    void setTimeConstant(float sampleRate, float tau);
};
