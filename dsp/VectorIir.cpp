/*
 * Runs four filter sections at once, one per vector lane, with lane 3 first in the chain and lane
 * 0 last. Each sample shifts the previous outputs down one lane to become the new inputs, so all
 * lanes compute in parallel. Coefficients start at zero, so the output is silent until the lanes
 * are loaded; loading a lane leaves the running state alone.
 */
#include "VectorIir.h"

#include "FilterState.h"

// Loaded with the aligned vector load, which faults without the 16-byte alignment.
alignas(16) const uint32_t laneMask[4] = {0u, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};

namespace {

inline void vectorSetLane(__m128& v, int lane, float value)
{
    alignas(16) float lanes[4];
    _mm_store_ps(lanes, v);
    // The mask wraps the lane number into 0 to 3, so a wrong one cannot write outside the array.
    lanes[lane & 3] = value;
    v = _mm_load_ps(lanes);
}

// Sets every lane that is not zero or a normal number to 0.
inline __m128 vectorFlushAbnormal(__m128 v)
{
    alignas(16) float lanes[4];
    _mm_store_ps(lanes, v);
    for (float& x : lanes)
        flushAbnormalState(x);
    return _mm_load_ps(lanes);
}

// The pipeline input: lane 3 takes the new sample, lane k < 3 takes lane k+1's
// last output.
inline __m128 vectorPipelineInput(__m128 y1, __m128 mask, float x)
{
    // The mask clears lane 0, and _mm_set_ss is zero in lanes 1 to 3, so the OR simply puts the
    // sample in the empty lane. The shuffle then rotates it to lane 3.
    const __m128 v = _mm_or_ps(_mm_and_ps(y1, mask), _mm_set_ss(x));
    return _mm_shuffle_ps(v, v, _MM_SHUFFLE(0, 3, 2, 1));
}

} // namespace

VectorIir::VectorIir()
{
    b0 = b1 = b2 = fb1 = fb2 = _mm_setzero_ps();
    reset();
}

void VectorIir::reset()
{
    u1 = u2 = y1 = y2 = _mm_setzero_ps();
}

void VectorIir::setLane(int lane, float c0, float c1, float c2, float c3, float c4)
{
    vectorSetLane(b0, lane, c0);
    vectorSetLane(b1, lane, c1);
    vectorSetLane(b2, lane, c2);
    vectorSetLane(fb1, lane, c3);
    vectorSetLane(fb2, lane, c4);
}

void VectorIir::setFirstOrderLane(int lane, const float* c)
{
    // The zeros remove the second-order terms a previous design may have left in the lane.
    setLane(lane, c[0], c[1], 0.0f, c[2], 0.0f);
}

void VectorIir::setSecondOrderLane(int lane, const float* c)
{
    setLane(lane, c[0], c[1], c[2], c[3], c[4]);
}

// A passing lane still takes its turn in the chain, so the latency stays at three samples.
void VectorIir::setLanePass(int lane) { setLane(lane, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f); }
void VectorIir::setLaneZero(int lane) { setLane(lane, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f); }
void VectorIir::setLaneInvert(int lane) { setLane(lane, -1.0f, 0.0f, 0.0f, 0.0f, 0.0f); }

void VectorIir::process(float* x)
{
    const __m128 mask = _mm_load_ps(reinterpret_cast<const float*>(laneMask));
    // Done once per block; state that decays to denormals within the 32 samples is caught at the
    // next call.
    __m128 s1 = vectorFlushAbnormal(u1), s2 = vectorFlushAbnormal(u2);
    __m128 o1 = vectorFlushAbnormal(y1), o2 = vectorFlushAbnormal(y2);
    for (int i = 0; i < 32; ++i) {
        const __m128 u = vectorPipelineInput(o1, mask, x[i]);
        __m128 y = _mm_mul_ps(b0, u);
        y = _mm_add_ps(y, _mm_mul_ps(b1, s1));
        y = _mm_add_ps(y, _mm_mul_ps(b2, s2));
        y = _mm_add_ps(y, _mm_mul_ps(fb1, o1));
        y = _mm_add_ps(y, _mm_mul_ps(fb2, o2));
        // The older value must move before the newer one is replaced.
        s2 = s1;
        s1 = u;
        o2 = o1;
        o1 = y;
        x[i] = _mm_cvtss_f32(y);
    }
    u1 = s1;
    u2 = s2;
    y1 = o1;
    y2 = o2;
}

VectorFirstOrder::VectorFirstOrder()
{
    b0 = b1 = fb1 = _mm_setzero_ps();
    reset();
}

void VectorFirstOrder::reset()
{
    u1 = y1 = _mm_setzero_ps();
}

void VectorFirstOrder::setFirstOrderLane(int lane, const float* c)
{
    vectorSetLane(b0, lane, c[0]);
    vectorSetLane(b1, lane, c[1]);
    vectorSetLane(fb1, lane, c[2]);
}

void VectorFirstOrder::setSecondOrderLane(int, const float*) {}

void VectorFirstOrder::process(float* x)
{
    const __m128 mask = _mm_load_ps(reinterpret_cast<const float*>(laneMask));
    __m128 s1 = vectorFlushAbnormal(u1), o1 = vectorFlushAbnormal(y1);
    for (int i = 0; i < 32; ++i) {
        const __m128 u = vectorPipelineInput(o1, mask, x[i]);
        __m128 y = _mm_mul_ps(b0, u);
        y = _mm_add_ps(y, _mm_mul_ps(b1, s1));
        y = _mm_add_ps(y, _mm_mul_ps(fb1, o1));
        s1 = u;
        // Becomes the input of the next lower lane in the next round.
        o1 = y;
        x[i] = _mm_cvtss_f32(y);
    }
    u1 = s1;
    y1 = o1;
}
