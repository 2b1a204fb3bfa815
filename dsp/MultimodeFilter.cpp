/*
 * Filters one or two channels through two nonlinear cells, each built from two integrators, with
 * four lanes computed together: lanes 0 and 1 are cell A left and right, lanes 2 and 3 cell B left
 * and right. Both public entry points lead to run, which differs only in its lane type; it applies
 * a pending reset, fills the per-lane constants and picks the layout. Parallel and single-cell
 * models go block by block through runBlock, cascades through runCascade. Integrators, taps and
 * coefficients live in members between calls, so successive calls continue one signal.
 */
#include "MultimodeFilter.h"

#include "CutoffTable.h"
#include "FourLanes.h"

#include <cstring>

// Per-lane constants of one run of the cells.
template <class P>
struct CellConstants {
    // Each symmetric limit is stored with its negative, because clamp needs both ends in every
    // sub-step.
    P deadZone, negDeadZone, limit, negLimit, bias, lowFloor, highLimit, negHighLimit, bandFloor;
    P tapLow, tapBand, tapHigh, kExcess, kDamp;
};

// The lanes' integrators, taps and coefficients while a run keeps them in registers.
template <class P>
struct CellState {
    // B and L are the band and low integrators, b the band tap and e the clipped excess left by
    // the last sub-step, f and q the gliding cutoff and damping.
    P B, L, b, e, f, q;
};

namespace {

// Four lanes computed one by one, with the vector unit's min and max rules, so
// that the scalar reference and the vector path give the same bits.
struct Lanes {
    float v[4];
};

// The unnamed pointer only selects the overload, since the return type alone cannot. The __m128
// versions take one as well, so the templates can pass a null tag.
inline Lanes load(const Lanes*, const float* p) { return {{p[0], p[1], p[2], p[3]}}; }
inline void store(float* p, const Lanes& a) { std::memcpy(p, a.v, sizeof a.v); }
inline Lanes splat(const Lanes*, float x) { return {{x, x, x, x}}; }
#define BRASTEL_LANEWISE(name, expr)                                                                               \
    inline Lanes name(const Lanes& a, const Lanes& b) {                                                            \
        Lanes r;                                                                                                   \
        for (int i = 0; i < 4; ++i) {                                                                              \
            const float x = a.v[i], y = b.v[i];                                                                    \
            r.v[i] = (expr);                                                                                       \
        }                                                                                                          \
        return r;                                                                                                  \
    }
// A comparison with a NaN is false, so vmax and vmin then give their second operand, as _mm_max_ps
// and _mm_min_ps do. Swapping operands or using std::max would let the two paths differ.
BRASTEL_LANEWISE(add, x + y)
BRASTEL_LANEWISE(sub, x - y)
BRASTEL_LANEWISE(mul, x * y)
BRASTEL_LANEWISE(vmax, x > y ? x : y)
BRASTEL_LANEWISE(vmin, x < y ? x : y)
#undef BRASTEL_LANEWISE
// {a0, a1, b0, b1}: cell A's lanes of a, cell B's lanes from a's A lanes of b.
inline Lanes lowPairs(const Lanes& a, const Lanes& b) { return {{a.v[0], a.v[1], b.v[0], b.v[1]}}; }
inline Lanes pair(const Lanes*, float x0, float x1) { return {{x0, x1, 0.0f, 0.0f}}; }
inline Lanes select(const Lanes& chosen, const Lanes& other, int lanes) {
    Lanes r;
    for (int i = 0; i < 4; ++i)
        r.v[i] = (lanes >> i) & 1 ? chosen.v[i] : other.v[i];
    return r;
}

// The address must be 16-byte aligned, so the member arrays and the local ones passed here need
// that alignment; steps of four floats keep it.
inline __m128 load(const __m128*, const float* p) { return _mm_load_ps(p); }
inline void store(float* p, __m128 a) { _mm_store_ps(p, a); }
inline __m128 splat(const __m128*, float x) { return _mm_set1_ps(x); }
inline __m128 add(__m128 a, __m128 b) { return _mm_add_ps(a, b); }
inline __m128 sub(__m128 a, __m128 b) { return _mm_sub_ps(a, b); }
inline __m128 mul(__m128 a, __m128 b) { return _mm_mul_ps(a, b); }
inline __m128 vmax(__m128 a, __m128 b) { return _mm_max_ps(a, b); }
inline __m128 vmin(__m128 a, __m128 b) { return _mm_min_ps(a, b); }
inline __m128 lowPairs(__m128 a, __m128 b) { return _mm_movelh_ps(a, b); }
inline __m128 pair(const __m128*, float x0, float x1) { return _mm_setr_ps(x0, x1, 0.0f, 0.0f); }
inline __m128 select(__m128 chosen, __m128 other, int lanes) {
    return chooseLanes(laneMask(lanes), chosen, other);
}

// The lanes outside `lanes` go back to what they held in `earlier`.
template <class P>
inline void keepLanes(CellState<P>& s, const CellState<P>& earlier, int lanes) {
    s.B = select(s.B, earlier.B, lanes);
    s.L = select(s.L, earlier.L, lanes);
    s.b = select(s.b, earlier.b, lanes);
    s.e = select(s.e, earlier.e, lanes);
    s.f = select(s.f, earlier.f, lanes);
    s.q = select(s.q, earlier.q, lanes);
}

// The order of operands matters: a NaN in v comes out as low.
template <class P>
inline P clamp(const P& v, const P& low, const P& high) {
    return vmin(vmax(v, low), high);
}

// One sub-step of the cell; answers the chosen tap.
template <class P>
inline P cellStep(const P& x, const P& f, const P& q, P& L, P& B, P& b, P& e, const CellConstants<P>& c) {
    // The feedback sees the band tap plus whatever the high clamp cut off in the previous
    // sub-step.
    const P s = add(e, b);
    // Only the part beyond the dead zone counts: with a dead zone of 0.28, a sum of 0.5 gives
    // 0.182 * 0.22, about 0.04, and a sum of 0.2 gives 0.
    const P k = mul(c.kExcess, sub(s, clamp(s, c.negDeadZone, c.deadZone)));
    // The low integrator takes the band tap of the previous sub-step, while the band integrator
    // below takes the new high value. Reordering these updates changes the filter's response.
    L = clamp(add(L, mul(f, b)), c.negLimit, c.limit);
    // Integrators sit around the bias, not around 0, so the bias comes off before the value is
    // used as a tap. The symmetric integrator limits therefore clip the tap unevenly, and the
    // floor bounds its lower side.
    const P low = vmax(sub(L, c.bias), c.lowFloor);
    const P h = sub(sub(x, add(mul(q, sub(b, mul(c.kDamp, k))), k)), low);
    const P high = clamp(h, c.negHighLimit, c.highLimit);
    // What the clamp removed is kept for the next sub-step: h 2 against a limit of 1.72876 leaves
    // 0.27124.
    e = sub(h, high);
    B = clamp(add(B, mul(f, high)), c.negLimit, c.limit);
    b = vmax(sub(B, c.bias), c.bandFloor);
    return add(add(mul(low, c.tapLow), mul(b, c.tapBand)), mul(high, c.tapHigh));
}

enum Tap { kLow, kBand, kHigh };

struct ModelLayout {
    Tap a, b;
    int kind; // 0 cascade, 1 parallel, 2 cell A alone
};

bool layoutOf(int model, ModelLayout& layout) {
    // Indexed by model: 0 to 2 are cascades, 10 to 12 use cell A alone, and the others are
    // parallel, except 9, which has no layout and is refused below.
    static const ModelLayout layouts[16] = {
        {kLow, kLow, 0},  {kHigh, kLow, 0},  {kHigh, kHigh, 0}, {kLow, kLow, 1},  {kBand, kBand, 1}, {kHigh, kHigh, 1},
        {kLow, kBand, 1}, {kLow, kHigh, 1},  {kBand, kHigh, 1}, {kLow, kLow, -1}, {kLow, kLow, 2},   {kBand, kBand, 2},
        {kHigh, kHigh, 2}, {kBand, kLow, 1}, {kHigh, kLow, 1},  {kHigh, kBand, 1}};
    if (model < 0 || model > 15 || model == 9)
        return false;
    layout = layouts[model];
    return true;
}

} // namespace

// Integrators start at the unscaled bias of 0.528, so the taps are 0 and silence in gives silence
// out.
MultimodeFilter::MultimodeFilter() {
    for (int l = 0; l < 4; ++l) {
        bandIntegrator[l] = lowIntegrator[l] = 0.528f;
        band[l] = excess[l] = cutoff[l] = damping[l] = 0.0f;
    }
    std::memset(laneInput, 0, sizeof laneInput);
    std::memset(laneOutput, 0, sizeof laneOutput);
}

// A value of 1 resets the integrators and taps but lets the coefficients glide on from where they
// are; 2 or more also zeroes the coefficients, so the next block glides up from 0. The request is
// cleared once served.
void MultimodeFilter::applyPendingReset(int model) {
    if (pendingReset >= 2) {
        for (int l = 0; l < 4; ++l)
            cutoff[l] = damping[l] = 0.0f;
    }
    if (pendingReset != 0) {
        const bool cascade = model >= 0 && model <= 2;
        for (int l = 0; l < 4; ++l) {
            // A cascade doubles cell B's bias in run, so its rest level doubles too, 2 * 0.528 =
            // 1.056. A rest level that differed from the bias would start the cell with a non-zero
            // tap.
            const float rest = (cascade && l >= 2) ? 1.056f : 0.528f;
            bandIntegrator[l] = lowIntegrator[l] = rest;
            band[l] = excess[l] = 0.0f;
        }
        pendingReset = 0;
    }
}

template <class P>
CellConstants<P> MultimodeFilter::cellConstants() const {
    const P* tag = nullptr;
    CellConstants<P> c;
    c.deadZone = load(tag, deadZone);
    c.negDeadZone = sub(splat(tag, 0.0f), c.deadZone);
    c.limit = load(tag, integratorLimit);
    c.negLimit = sub(splat(tag, 0.0f), c.limit);
    c.bias = load(tag, bias);
    c.lowFloor = load(tag, lowFloor);
    c.highLimit = load(tag, highLimit);
    c.negHighLimit = sub(splat(tag, 0.0f), c.highLimit);
    c.bandFloor = load(tag, bandFloor);
    c.tapLow = load(tag, tapLow);
    c.tapBand = load(tag, tapBand);
    c.tapHigh = load(tag, tapHigh);
    c.kExcess = splat(tag, 0.182f);
    c.kDamp = splat(tag, 1.25f);
    return c;
}

template <class P>
void MultimodeFilter::runBlock(const float* targets, int activeLanes) {
    const P* tag = nullptr;
    const CellConstants<P> c = cellConstants<P>();
    const CellState<P> start = loadCells<P>();
    CellState<P> s = start;
    // 0.015625 is 1 / 64, one block's share per sample. The increment is added before the sample
    // is computed, so the target is reached on the block's last sample: a cutoff going from 0.1 to
    // 0.5 moves by 0.00625 each time.
    const P step = splat(tag, 0.015625f);
    const P df = mul(sub(load(tag, targets), s.f), step);
    const P dq = mul(sub(load(tag, targets + 4), s.q), step);
    for (int n = 0; n < kBlock; ++n) {
        s.f = add(s.f, df);
        s.q = add(s.q, dq);
        const P x = load(tag, laneInput + 4 * n);
        // Each sample runs the cell twice on the same input, and the output is the sum of both
        // taps, not their mean. A steady signal therefore leaves at twice the tap's level.
        const P first = cellStep(x, s.f, s.q, s.L, s.B, s.b, s.e, c);
        const P second = cellStep(x, s.f, s.q, s.L, s.B, s.b, s.e, c);
        store(laneOutput + 4 * n, add(first, second));
    }
    if (activeLanes != 0xF)
        keepLanes(s, start, activeLanes);
    storeCells(s);
}

template <class P>
CellState<P> MultimodeFilter::loadCells() const {
    const P* tag = nullptr;
    // The order here must follow the fields of CellState.
    return {load(tag, bandIntegrator), load(tag, lowIntegrator), load(tag, band),
            load(tag, excess),         load(tag, cutoff),        load(tag, damping)};
}

template <class P>
void MultimodeFilter::storeCells(const CellState<P>& s) {
    store(bandIntegrator, s.B);
    store(lowIntegrator, s.L);
    store(band, s.b);
    store(excess, s.e);
    store(cutoff, s.f);
    store(damping, s.q);
}

template <class P>
void MultimodeFilter::run(float* const buffers[4], const uint32_t* const words[2], int channels, int blockCount,
                          int model) {
    // This comes before the checks, so a pending reset is used up even when the call then returns
    // without touching the outputs.
    applyPendingReset(model);
    ModelLayout layout;
    if (!layoutOf(model, layout) || channels < 1 || channels > 3 || cutoffTable == nullptr)
        return;
    const bool cascade = layout.kind == 0;
    for (int l = 0; l < 4; ++l) {
        // In a cascade cell B receives cell A's doubled output. Scaling its dead zone, limits,
        // bias and floors by 2 as well makes it treat that signal just as an unscaled cell treats
        // one of half the size.
        const float scale = (cascade && l >= 2) ? 2.0f : 1.0f;
        deadZone[l] = 0.28f * scale;
        integratorLimit[l] = 1.77376f * scale;
        bias[l] = 0.528f * scale;
        lowFloor[l] = -1.8182f * scale;
        highLimit[l] = 1.72876f * scale;
        bandFloor[l] = -1.72332f * scale;
        const Tap tap = l < 2 ? layout.a : layout.b;
        tapLow[l] = tap == kLow ? 1.0f : 0.0f;
        tapBand[l] = tap == kBand ? 1.0f : 0.0f;
        tapHigh[l] = tap == kHigh ? 1.0f : 0.0f;
    }
    // channels is a bit mask: 1 left, 2 right, 3 both. A channel that is off gets zero input and
    // its buffers are not touched, but its control words are still read, so both word arrays must
    // hold blockCount entries.
    const bool left = (channels & 1) != 0, right = (channels & 2) != 0;
    const float* const in[2] = {buffers[0], buffers[2]};
    float* const out[2] = {buffers[1], buffers[3]};
    const float* table = cutoffTable->values;
    alignas(16) float targets[8];
    // The targets of the lanes in `lanes` from block j's words.
    auto setTargets = [&](int j, int lanes) {
        for (int l = 0; l < 4; ++l) {
            if (!((lanes >> l) & 1))
                continue;
            // The low half of a word drives cell A and the high half cell B; within each half the
            // low byte picks the cutoff and the next byte the damping, from the table's second 256
            // entries. 0x40302010 gives cell A entries 0x10 and 256 + 0x20, cell B 0x30 and 256 +
            // 0x40.
            const uint32_t word = words[l & 1][j] >> (l < 2 ? 0 : 16);
            targets[l] = table[word & 0xFFu];
            targets[4 + l] = table[256 + ((word >> 8) & 0xFFu)];
        }
    };
    auto setInputs = [&](int j, int firstLane) {
        for (int n = 0; n < kBlock; ++n) {
            const float xl = left ? in[0][j * kBlock + n] : 0.0f;
            const float xr = right ? in[1][j * kBlock + n] : 0.0f;
            laneInput[4 * n + firstLane] = xl;
            laneInput[4 * n + firstLane + 1] = xr;
        }
    };

    if (!cascade) {
        for (int j = 0; j < blockCount; ++j) {
            setTargets(j, 0xF);
            setInputs(j, 0);
            // Both cells get the same input here. The whole block is gathered before any output is
            // written, so a channel may be filtered in place.
            for (int n = 0; n < kBlock; ++n) {
                laneInput[4 * n + 2] = laneInput[4 * n];
                laneInput[4 * n + 3] = laneInput[4 * n + 1];
            }
            runBlock<P>(targets, 0xF);
            for (int n = 0; n < kBlock; ++n) {
                const float* y = laneOutput + 4 * n;
                // Cell A alone is doubled to match the level of two cells added together.
                if (left)
                    out[0][j * kBlock + n] = layout.kind == 2 ? y[0] + y[0] : y[0] + y[2];
                if (right)
                    out[1][j * kBlock + n] = layout.kind == 2 ? y[1] + y[1] : y[1] + y[3];
            }
        }
        return;
    }
    runCascade<P>(in, out, words, left, right, blockCount);
}

// Cascade: cell B runs one sample behind cell A in the same vector step, on
// cell A's output of the step before, so both stages share one pass over the
// blocks. Cell B's lanes sit out the first step of a call and cell A's the
// last one (their states are kept), and each cell's coefficients glide over its
// own 64 samples of every block.
template <class P>
void MultimodeFilter::runCascade(const float* const in[2], float* const out[2], const uint32_t* const words[2],
                                 bool left, bool right, int blockCount) {
    if (blockCount < 1)
        return;
    const P* tag = nullptr;
    const CellConstants<P> c = cellConstants<P>();
    CellState<P> s = loadCells<P>();
    P df = splat(tag, 0.0f), dq = splat(tag, 0.0f);
    const P step = splat(tag, 0.015625f);
    const float* table = cutoffTable->values;
    alignas(16) float targets[8] = {};
    alignas(16) float y[4];
    // The glide increments of the lanes in `lanes` towards block j's words.
    auto retarget = [&](int j, int lanes) {
        for (int l = 0; l < 4; ++l) {
            if (!((lanes >> l) & 1))
                continue;
            const uint32_t word = words[l & 1][j] >> (l < 2 ? 0 : 16);
            targets[l] = table[word & 0xFFu];
            targets[4 + l] = table[256 + ((word >> 8) & 0xFFu)];
        }
        // Only the chosen lanes get a new increment, measured from their present value. The others
        // must finish the glide they are in, because the cells change blocks one step apart.
        df = select(mul(sub(load(tag, targets), s.f), step), df, lanes);
        dq = select(mul(sub(load(tag, targets + 4), s.q), step), dq, lanes);
    };
    const int total = kBlock * blockCount;
    P previous = splat(tag, 0.0f); // cell A's output of the last step: cell B's input
    // One step: cell A on input sample t, cell B on cell A's sample t - 1.
    auto advance = [&](int t) {
        // The extra step at t equal to total has no input left to read, so cell A gets zeros and
        // its result is thrown away.
        const float xl = left && t < total ? in[0][t] : 0.0f;
        const float xr = right && t < total ? in[1][t] : 0.0f;
        const P x = lowPairs(pair(tag, xl, xr), previous);
        s.f = add(s.f, df);
        s.q = add(s.q, dq);
        const P first = cellStep(x, s.f, s.q, s.L, s.B, s.b, s.e, c);
        const P second = cellStep(x, s.f, s.q, s.L, s.B, s.b, s.e, c);
        previous = add(first, second);
        store(y, previous);
    };
    auto write = [&](int t) {
        if (left)
            out[0][t] = y[2];
        if (right)
            out[1][t] = y[3];
    };
    // One more round than there are blocks lets cell B catch up: for 2 blocks there are 129 steps,
    // cell A working in steps 0 to 127 and cell B in 1 to 128. Nothing is left between the cells
    // for the next call, and the output has no added delay.
    for (int j = 0; j <= blockCount; ++j) {
        const int t0 = kBlock * j;
        if (j < blockCount)
            retarget(j, 0x3);
        // The step that starts cell A's block j and ends cell B's block j - 1.
        const CellState<P> before = s;
        advance(t0);
        // For 2 blocks the mask is 0x3, then 0xF, then 0xC. Without restoring the idle lanes, each
        // call would advance the cells by one sample too many and leave a break between calls.
        const int kept = (j < blockCount ? 0x3 : 0) | (j > 0 ? 0xC : 0);
        if (kept != 0xF)
            keepLanes(s, before, kept);
        // Lanes 2 and 3 now hold the previous block's last sample; in the first round there is
        // none.
        if (j > 0)
            write(t0 - 1);
        if (j == blockCount)
            break;
        // Cell B has just finished its earlier glide in the step above, so retargeting it any
        // sooner would cut that glide short by one sample.
        retarget(j, 0xC);
        for (int n = 1; n < kBlock; ++n) {
            advance(t0 + n);
            // Sample t - 1 is written after input t has been read, so working in place is possible
            // here too.
            write(t0 + n - 1);
        }
    }
    storeCells(s);
}

void MultimodeFilter::process(float* const buffers[4], const uint32_t* const words[2], int channels, int blockCount,
                              int model) {
    // Samples are copied into aligned lanes first, so the caller's buffers need no alignment.
    run<__m128>(buffers, words, channels, blockCount, model);
}

// Works on the same members as process, so calls to the two can be mixed on one signal.
void MultimodeFilter::processScalar(float* const buffers[4], const uint32_t* const words[2], int channels,
                                    int blockCount, int model) {
    run<Lanes>(buffers, words, channels, blockCount, model);
}
