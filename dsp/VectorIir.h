#pragma once
// Pipelined filter cascades: four sections live in the four lanes of one SSE
// vector; the input enters lane 3, each lane feeds the next lower one a sample
// later, and lane 0 is the output. A cascade of four sections therefore adds
// three samples of latency to the sections' own response.
//
// Coefficients follow the Biquad convention: the feedback terms are ADDED,
// y = b0 u + b1 u1 + b2 u2 + fb1 y1 + fb2 y2.
//
// Both records must be 16-byte aligned (owners place them in alignedAlloc
// blocks or embed them in aligned records).
#include <cstdint>
#include <emmintrin.h>

// All bits set in lanes 1 to 3 and 0 in lane 0: the runners use it to replace
// lane 0 by the new input sample. A constant, so audio threads only read it.
alignas(16) extern const uint32_t laneMask[4];

// The shared two-operation interface by which owners load lanes.
class VectorLaneFilter {
public:
    // c = (b0, b1, a1) in the order of the FirstOrder coefficients.
    virtual void setFirstOrderLane(int lane, const float* c) = 0;
    // c = (b0, b1, b2, a1, a2) in the order of the Biquad coefficients.
    virtual void setSecondOrderLane(int lane, const float* c) = 0;

protected:
    ~VectorLaneFilter() = default;
};

class alignas(16) VectorIir : public VectorLaneFilter {
public:
    __m128 b0, b1, b2, fb1, fb2;
    __m128 u1, u2, y1, y2;

    VectorIir();
    void setFirstOrderLane(int lane, const float* c) override;
    void setSecondOrderLane(int lane, const float* c) override;
    void reset();
    void setLanePass(int lane);
    void setLaneZero(int lane);
    void setLaneInvert(int lane);
    // Filters 32 samples of any alignment in place.
    void process(float* x);

private:
    void setLane(int lane, float c0, float c1, float c2, float c3, float c4);
};

class alignas(16) VectorFirstOrder : public VectorLaneFilter {
public:
    __m128 b0, b1, fb1;
    __m128 u1, y1;

    VectorFirstOrder();
    void setFirstOrderLane(int lane, const float* c) override;
    // A first-order cascade has no second-order lanes: the call changes nothing.
    void setSecondOrderLane(int lane, const float* c) override;
    void reset();
    // Filters 32 samples of any alignment in place.
    void process(float* x);
};
