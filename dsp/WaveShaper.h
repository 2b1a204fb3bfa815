#pragma once
// Static transfer curves with separate soft knees for the positive and the
// negative side. Distortion stages and circuit models run their signal through
// one of these; the record is embedded by value in its owner.
#include <cstdint>

class WaveShaper {
public:
    // 0 hard clip, 1 parabolic knees, 2 sine knees, 3 dead zone bending into a
    // line offset by the upper limit, 4 the gain that the type-1 curve applies.
    int32_t type = 0;
    float upperStart = 0.0f;  // upper clamp (type 0) or where the upper knee begins
    float lowerStart = 0.0f;  // lower clamp (type 0) or where the lower knee begins
    float upperEnd = 0.0f;
    float lowerEnd = 0.0f;
    float upperLimit = 0.0f;
    float lowerLimit = 0.0f;
    float lowerCoef[3] = {0.0f, 0.0f, 0.0f};  // type 3: the quadratic of the dead-zone bend
    float upperCoef[3] = {0.0f, 0.0f, 0.0f};

    virtual ~WaveShaper() = default;

    // upper/lower are the output limits, upperKnee/lowerKnee where the knees
    // start. The knee types need upper != upperKnee and lower != lowerKnee.
    void setCurve(int32_t newType, float upper, float lower, float upperKnee, float lowerKnee);

    // Shapes count samples in place by the current type.
    void process(float* x, int count) const;
    // Types 0 to 3: x += shape(drive * x). Other types leave x alone.
    void addDriven(float* x, int count, float drive) const;
    // Type 1 only: x = shape(x) - x. Other types leave x alone.
    void residue(float* x, int count) const;
    // Shapes in place (types 0 to 4) and returns the sum of |x - shaped|;
    // 0 for other types.
    float processMeasured(float* x, int count) const;
    // The type-1 curve of one value, whatever `type` holds.
    float shapeValue(float x) const;
    // The current type's curve of one value (types outside 0..4 pass x).
    float shape(float x) const;
};

// The type-3 curve of one value, whatever the shaper's type.
float softKneeCurve(const WaveShaper& shaper, float x);
