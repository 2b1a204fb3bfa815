/*
 * Raises or lowers the sample rate of float blocks by 2 or 4, with half-band filters made of two
 * all-pass chains or with cubic and linear interpolation. HalfbandRun works on a local copy of the
 * filter states and needs store afterwards to carry them to the next block. Oversampler joins two
 * such stages and also delays blocks by latency() samples. Because states persist between calls,
 * the blocks of one signal must pass in order through the same state.
 */
#include "Oversampler.h"

#include "FilterState.h"
#include "SignalBlock.h"

#include <cstring>

namespace {

// The length of each set recurs in the HalfbandCoefficients functions below and in the template
// arguments of halfbandUp, halfbandDown and HalfbandRun; all must agree.
const float kHalfbandSteepA[4] = {0.045728147f, 0.3325011f, 0.66320205f, 0.93385583f};
const float kHalfbandSteepB[3] = {0.16808754f, 0.5044857f, 0.80378085f};
const float kHalfbandStandardA[3] = {0.07472298f, 0.48801798f, 0.89916646f};
const float kHalfbandStandardB[2] = {0.26194635f, 0.702383f};
const float kHalfbandLightA[2] = {0.07076595f, 0.51316756f};
const float kHalfbandLightB[2] = {0.2578531f, 0.81731737f};
const float kHalfbandLowA[2] = {0.09886188f, 0.7437546f};
const float kHalfbandLowB[1] = {0.36036366f};

// One sample through a chain of N first-order all-pass sections. N is a
// compile-time constant so each set's chains unroll with their coefficients
// and states in registers.
template <int N>
inline float halfbandChain(const float* a, float* s, float x)
{
    for (int k = 0; k < N; ++k) {
        // One state stands for both the past input and the past output. With a = 0.5 and s = 0,
        // the inputs 1, 0 give y = 0.5 with s = 0.75, then y = 0.75 with s = -0.375. A constant
        // input settles at its own value.
        const float y = a[k] * x + s[k];
        s[k] = x - a[k] * y;
        x = y;
    }
    return x;
}

// The two chains of one half-band filter with their states in locals: taken
// from the stored states (abnormal values flushed) and put back after a run.
template <int NA, int NB>
struct HalfbandRun {
    float a[NA], b[NB], sa[NA], sb[NB];

    HalfbandRun(const float* ca, const float* cb, const float* state)
    {
        for (int k = 0; k < NA; ++k) {
            sa[k] = state[k];
            flushAbnormalState(sa[k]);
            a[k] = ca[k];
        }
        for (int k = 0; k < NB; ++k) {
            // The states of the second chain follow the NA states of the first; store keeps this
            // layout.
            sb[k] = state[NA + k];
            flushAbnormalState(sb[k]);
            b[k] = cb[k];
        }
    }
    void store(float* state) const
    {
        for (int k = 0; k < NA; ++k)
            state[k] = sa[k];
        for (int k = 0; k < NB; ++k)
            state[NA + k] = sb[k];
    }
    // One input sample to two output samples.
    void up(float x, float& even, float& odd)
    {
        even = halfbandChain<NA>(a, sa, x);
        odd = halfbandChain<NB>(b, sb, x);
    }
    // Two input samples to one output sample, with the held odd sample.
    float down(float even, float odd, float& held)
    {
        // held is the filtered odd sample of the previous pair, the direct neighbour of even in
        // time, so it must be read before the next line replaces it. The 0.5 averages the two
        // branches.
        const float y = 0.5f * (halfbandChain<NA>(a, sa, even) + held);
        held = halfbandChain<NB>(b, sb, odd);
        return y;
    }
};

float takeHeld(HalfbandState& st)
{
    float held = st.heldOdd();
    flushAbnormalState(held);
    return held;
}

template <int NA, int NB>
void halfbandUp(const float* ca, const float* cb, float* state, float* out, const float* in, int count)
{
    HalfbandRun<NA, NB> run(ca, cb, state);
    // Two outputs are written per input, so out must not overlap in: out[1] would overwrite in[1]
    // before it is read.
    for (int i = 0; i < count; ++i)
        run.up(in[i], out[2 * i], out[2 * i + 1]);
    run.store(state);
}

template <int NA, int NB>
void halfbandDown(const float* ca, const float* cb, HalfbandState& st, float* out, const float* in, int count)
{
    HalfbandRun<NA, NB> run(ca, cb, st.s);
    float held = takeHeld(st);
    // out may be the same array as in, because out[i] does not land on a sample still to be read.
    for (int i = 0; i < count; ++i)
        out[i] = run.down(in[2 * i], in[2 * i + 1], held);
    run.store(st.s);
    st.heldOdd() = held;
}

} // namespace

HalfbandCoefficients halfbandSteep() { return {kHalfbandSteepA, 4, kHalfbandSteepB, 3}; }
HalfbandCoefficients halfbandStandard() { return {kHalfbandStandardA, 3, kHalfbandStandardB, 2}; }
HalfbandCoefficients halfbandLight() { return {kHalfbandLightA, 2, kHalfbandLightB, 2}; }
HalfbandCoefficients halfbandLow() { return {kHalfbandLowA, 2, kHalfbandLowB, 1}; }

void HalfbandState::reset() { std::memset(s, 0, sizeof s); }
void SteepHalfbandState::reset() { std::memset(s, 0, sizeof s); }

void Upsampler2x::process(HalfbandState& state, float* out, const float* in, int count)
{
    halfbandUp<3, 2>(kHalfbandStandardA, kHalfbandStandardB, state.s, out, in, count);
}

void Upsampler2xLight::process(HalfbandState& state, float* out, const float* in, int count)
{
    halfbandUp<2, 2>(kHalfbandLightA, kHalfbandLightB, state.s, out, in, count);
}

void Upsampler2xSteep::process(SteepHalfbandState& state, float* out, const float* in, int count)
{
    halfbandUp<4, 3>(kHalfbandSteepA, kHalfbandSteepB, state.s, out, in, count);
}

void Downsampler2x::process(HalfbandState& state, float* out, const float* in, int count)
{
    halfbandDown<3, 2>(kHalfbandStandardA, kHalfbandStandardB, state, out, in, count);
}

void Downsampler2xLight::process(HalfbandState& state, float* out, const float* in, int count)
{
    halfbandDown<2, 2>(kHalfbandLightA, kHalfbandLightB, state, out, in, count);
}

void Downsampler2xLow::process(HalfbandState& state, float* out, const float* in, int count)
{
    halfbandDown<2, 1>(kHalfbandLowA, kHalfbandLowB, state, out, in, count);
}

// Both stages sample by sample rather than one after the other: each stage's
// recursion is a chain of dependent operations, and interleaved the two chains
// overlap instead of adding up. The results are those of the two stages run
// in turn, intermediate samples included.
void Oversampler::upsample4x(float* out, const float* in)
{
    HalfbandRun<3, 2> first(kHalfbandStandardA, kHalfbandStandardB, up1.s);
    HalfbandRun<2, 2> second(kHalfbandLightA, kHalfbandLightB, up2.s);
    for (int i = 0; i < 32; ++i) {
        float even, odd, y0, y1, y2, y3;
        // Input 1 becomes intermediate samples 2 and 3 and outputs 4 to 7. The second stage must
        // take even before odd, since its states follow time order.
        first.up(in[i], even, odd);
        second.up(even, y0, y1);
        second.up(odd, y2, y3);
        upScratch[2 * i] = even;
        upScratch[2 * i + 1] = odd;
        out[4 * i] = y0;
        out[4 * i + 1] = y1;
        out[4 * i + 2] = y2;
        out[4 * i + 3] = y3;
    }
    first.store(up1.s);
    second.store(up2.s);
}

void Oversampler::downsample64(float* out, const float* in)
{
    HalfbandRun<2, 1> first(kHalfbandLowA, kHalfbandLowB, down1.s);
    HalfbandRun<3, 2> second(kHalfbandStandardA, kHalfbandStandardB, down2.s);
    float firstHeld = takeHeld(down1), secondHeld = takeHeld(down2);
    for (int i = 0; i < 32; ++i) {
        // Four inputs give two intermediate samples and one output, 128 to 32 in all. firstHeld
        // passes the odd sample of this call on to the next one.
        const float even = first.down(in[4 * i], in[4 * i + 1], firstHeld);
        const float odd = first.down(in[4 * i + 2], in[4 * i + 3], firstHeld);
        downScratch[2 * i] = even;
        downScratch[2 * i + 1] = odd;
        out[i] = second.down(even, odd, secondHeld);
    }
    first.store(down1.s);
    second.store(down2.s);
    down1.heldOdd() = firstHeld;
    down2.heldOdd() = secondHeld;
}

void Oversampler::downsample(float* out, const float* in)
{
    // Reads 64 samples and advances down2, the state that downsample32 and the second stage of
    // downsample64 also use.
    Downsampler2x::process(down2, out, in, 32);
}

void Oversampler::downsample32(float* out, const float* in)
{
    Downsampler2x::process(down2, out, in, 16);
}

void Oversampler::resetFilters()
{
    // history is left alone, because shiftHistoryIn calls this after saving the new history.
    upScratch[0] = upScratch[1] = upScratch[2] = 0.0f;
    up1.reset();
    up2.reset();
    down1.reset();
    down2.reset();
    std::memset(ring, 0, sizeof ring);
}

void Oversampler::reset()
{
    resetFilters();
    std::memset(history, 0, sizeof history);
}

void Oversampler::shiftHistoryIn(SignalBlock& dst, const SignalBlock& src)
{
    const int n = latency();
    float* d = dst.data;
    const float* s = src.data;
    float kept[4];
    // With a latency of 3 the block becomes the three kept samples followed by s[0] to s[28],
    // while s[29] to s[31] wait for the next call. The latency must not exceed 4, the size of
    // kept.
    std::memcpy(kept, history, sizeof kept);
    // src may be dst: take the new history before overwriting.
    std::memcpy(history, s + 32 - n, sizeof(float) * static_cast<std::size_t>(n));
    std::memmove(d + n, s, sizeof(float) * static_cast<std::size_t>(32 - n));
    std::memcpy(d, kept, sizeof(float) * static_cast<std::size_t>(n));
    resetFilters();
}

void Oversampler::shiftHistoryOut(SignalBlock& block)
{
    const int n = latency();
    float* x = block.data;
    for (int j = 0; j < 32; ++j) {
        const float in = x[j];
        // Delays by n samples for n from 1 to 4: with n = 3, sample 0 goes to slot 3 and comes out
        // at j = 3. The read precedes the write because at n = 4 both use one slot. As 32 is a
        // multiple of 4, the slots line up across blocks.
        x[j] = ring[j & 3];
        ring[(j + n) & 3] = in;
    }
}

void Upsampler2xCubic::process(float* out, const float* in, int count)
{
    // x(k) for k >= -3, the three earlier inputs coming from the state.
    auto x = [&](int k) { return k < 0 ? h[3 + k] : in[k]; };
    for (int i = 0; i < count; ++i) {
        // Interpolates midway between x(i - 2) and x(i - 1) with weights that sum to 1. The odd
        // output passes x(i - 1) through, so both lag by three output samples.
        out[2 * i] = (x(i - 2) + x(i - 1)) * 0.5625f - (x(i - 3) + x(i)) * 0.0625f;
        out[2 * i + 1] = x(i - 1);
    }
    // Collected before h is overwritten, because x still reads h when count is below 3: a count of
    // 1 keeps h[1], h[2] and in[0].
    const float next[3] = {x(count - 3), x(count - 2), x(count - 1)};
    std::memcpy(h, next, sizeof h);
}

void Upsampler4xCubic::process(float* out, const float* in)
{
    auto x = [&](int k) { return k < 0 ? h[3 + k] : in[k]; };
    for (int c = 0; c < 32; ++c) {
        const float ym = x(c - 3), y0 = x(c - 2), y1 = x(c - 1), y2 = x(c);
        // Coefficients of the Catmull-Rom cubic that runs from y0 at t = 0 to y1 at t = 1. For the
        // inputs 0, 1, 2, 3 they are e = 0, f = 0, g = 1, and the outputs are 1, 1.25, 1.5, 1.75.
        const float e = ((y0 - y1) * 3.0f - ym + y2) * 0.5f;
        const float f = 2.0f * y1 + ym - (5.0f * y0 + y2) * 0.5f;
        const float g = (y1 - ym) * 0.5f;
        out[4 * c] = y0;
        for (int k = 1; k < 4; ++k) {
            const float t = 0.25f * static_cast<float>(k);
            out[4 * c + k] = ((e * t + f) * t + g) * t + y0;
        }
    }
    h[0] = in[29];
    h[1] = in[30];
    h[2] = in[31];
}

void Upsampler4xLinear::process(float* out, const float* in)
{
    // Each group runs from the previous input towards the current one, one input late: from 0 to 4
    // it gives 0, 1, 2, 3, and the 4 opens the next group.
    float prev = last;
    for (int i = 0; i < 32; ++i) {
        const float x = in[i];
        out[4 * i] = prev;
        out[4 * i + 1] = 0.75f * prev + 0.25f * x;
        out[4 * i + 2] = 0.5f * (prev + x);
        out[4 * i + 3] = 0.25f * prev + 0.75f * x;
        prev = x;
    }
    last = prev;
}
