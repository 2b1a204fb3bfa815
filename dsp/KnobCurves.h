#pragma once
// Knob curves shared by voices, effect units and editor pages: the gain knob
// (0.75 is unity), its decibel text, 35 fixed level steps, the bendable
// envelope curve and a quadratic ramp.

// 2^y approximated from the float bit pattern: 2^floor(y) * (1 + f - 0.33971 f (1 - f)).
float fastExp2(float y);

// The bendable curve of envelopes: a power curve whose exponent runs 0..10 and
// a normalised exponential of the same curvature. The exponential is cached in
// a window of +-0.02 around the last position evaluated and interpolated
// linearly inside it.
struct CurveShape {
    float curvature = 0.0f;
    float fraction = 0.0f;
    int power = 0;
    float floorValue = 1.0f;
    float span = 0.0f;
    float normaliser = 0.0f;
    float lowPos = 2.0f, lowValue = 0.0f;
    float midPos = 0.5f, midValue = 0.0f;
    float highPos = -1.0f, highValue = 0.0f;
    float halfWidth = 0.02f;

    void setCurve(float curvature);
    // 0 at 0, 1 at 1; the straight line for a curvature of 0.
    float exponentialAt(float position);
    float powerAt(float position) const;

private:
    float exponentialValue(float q) const;
};

// The power curve without a record.
float powerCurveAt(float position, float curvature);

// Cutoff in Hz of a filter knob 0..1: 50 + 18950 x^3 (50..19000 Hz), and its
// inverse ((hz - 50) / 18950)^0.33333 (0 below 50 Hz).
float knobToCutoffHz(float knob);
float cutoffHzToKnob(float hz);

// Gain 0..3 of a knob 0..1; 0.75 is unity (0.999995).
float knobToGain(float knob);
float unityGainKnob();
// Room for any text of the two decibel formatters.
constexpr int kGainTextSize = 24;
// "<number> dB" with two decimals of the knob's gain, or "   -inf    dB".
void formatGainKnobDecibels(char* text, float knob);
// The same for the linear gain knob / 0.75.
void formatLinearGainDecibels(char* text, float knob);

// The table of 35 level steps, -24 .. 10.
float levelStepToGain(int step);
int gainToLevelStep(float gain);

// A ramp whose value reaches the end after `length` steps along a parabola:
// each step adds `increment`, which itself grows by `incrementChange`.
struct QuadraticRamp {
    float value = 0.0f;
    float increment = 0.0f;
    float incrementChange = 0.0f;

    // At length / 2 the value is start + curve * (end - start); 0.5 is a straight line.
    void start(float length, float startValue, float endValue, float curve);
    void step();
};
