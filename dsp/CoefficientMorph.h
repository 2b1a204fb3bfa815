#pragma once
// Blending a filter section between two designed end sets by one position
// from 0 to 1 without the zipper of linear coefficient interpolation: corner
// frequencies move geometrically in the bilinear (prewarped) domain and gains
// move geometrically. Results go to up to two target sections and up to two
// listeners.
//
// The owner writes the end sets (endA, endB) directly, for instance with the
// section designers, and sets needsPrepare; the next setPosition prepares.
#include "Biquad.h"
#include "FirstOrder.h"

#include <cstdint>

class MorphListener {
public:
    virtual ~MorphListener() = default;
    // set: b0, b1, a1
    virtual void firstOrderChanged(int32_t tag, const float* set) = 0;
    // set: b0, b1, b2, a1, a2
    virtual void biquadChanged(int32_t tag, const float* set) = 0;
};

struct FirstOrderMorph {
    FirstOrder endA;
    FirstOrder endB;
    FirstOrder* firstTarget = nullptr;
    FirstOrder* secondTarget = nullptr;
    int32_t listenerTag = 0;
    MorphListener* firstListener = nullptr;
    MorphListener* secondListener = nullptr;
    int32_t needsPrepare = 1;
    double zeroAngleA = 0.0;
    double zeroAngleLogRatio = 0.0;
    double poleAngleA = 0.0;
    double poleAngleLogRatio = 0.0;
    double gainA = 1.0;
    double gainLogRatio = 0.0;

    // Both end sets pass-through, prepared, needsPrepare set.
    FirstOrderMorph();

    void setTargets(FirstOrder* first, FirstOrder* second, int32_t tag,
                    MorphListener* firstL, MorphListener* secondL);
    void prepare();
    // Computes the set at x, writes it to the targets and tells the listeners.
    void setPosition(float x);
    // The set at x (b0, b1, a1) without writing or telling anyone.
    void computeAt(float x, float out[3]);
};

struct BiquadMorph {
    Biquad endA;
    Biquad endB;
    Biquad* firstTarget = nullptr;
    Biquad* secondTarget = nullptr;
    int32_t listenerTag = 0;
    MorphListener* firstListener = nullptr;
    MorphListener* secondListener = nullptr;
    float zeroAngleA = 0.0f;
    float zeroAngleLogRatio = 0.0f;
    float zeroDcA = 0.0f;
    float zeroDcLogRatio = 0.0f;
    float poleAngleA = 0.0f;
    float poleAngleLogRatio = 0.0f;
    float poleDcA = 0.0f;
    float poleDcLogRatio = 0.0f;
    float gainA = 1.0f;
    float gainLogRatio = 0.0f;
    // Set when every root of both end sets is real: the morph then runs as
    // two first-order morphs whose results are multiplied.
    int32_t split = 0;
    FirstOrderMorph firstHalf;
    FirstOrderMorph secondHalf;
    int32_t needsPrepare = 0;

    // Both end sets pass-through, prepared, needsPrepare clear.
    BiquadMorph();

    void setTargets(Biquad* first, Biquad* second, int32_t tag,
                    MorphListener* firstL, MorphListener* secondL);
    void prepare();
    void setPosition(float x);
};
