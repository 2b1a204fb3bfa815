/*
 * Distorts one mono buffer in place: rate reduction and bit crushing first, then a drive limited
 * by a curved knee and, for valid type and kind pairs, reshaped by products of sines. process runs
 * the two sub-effects over the whole buffer, then picks one template instance of driveAndFold,
 * which stores drive, mix and rate back in the object so that the next block continues the glide.
 * The sines come from one constant table shared by all stages. reset and setSampleRate raise
 * jumpPending, and the following process consumes it by starting at its targets.
 */
#include "BlockKernelStage.h"

#include <cmath>

namespace {

const int kSineTableSize = 16385;

// Entries lie 144 pi / 16385, about 0.0276 radians, apart, so entry 57 holds roughly sin(1.574).
struct SineFoldTable {
    float values[kSineTableSize];
    SineFoldTable() {
        // 72 periods over 16385 entries; the single-precision product is kept so
        // the table is the same on every build.
        for (int k = 0; k < kSineTableSize - 1; ++k)
            values[k] = static_cast<float>(std::sin(static_cast<double>(static_cast<float>(k) * 452.38934f * 6.1031431e-05f)));
        values[kSineTableSize - 1] = -0.027613753f;
    }
};

// The function-local static is built on the first call and its initialisation is thread-safe, so
// stages created on different threads still share one finished table.
const SineFoldTable& sineFoldTable() {
    static const SineFoldTable table;
    return table;
}

// Rounds down to steps of 1/24, also below zero: 0.53 gives 12/24 = 0.5, while -0.01 gives -1/24
// instead of 0.
inline float sineFoldQuantise(float v) {
    return std::floor(24.0f * v) / 24.0f;
}

// The product of two floats is exact in double, so the result is rounded once, on the way back to
// float.
inline float sineFoldSquare(float v) {
    return static_cast<float>(static_cast<double>(v) * static_cast<double>(v));
}

const float kSineFoldPi = 3.1415927f;

} // namespace

const float* BlockKernelStage::sineTable() {
    return sineFoldTable().values;
}

namespace {

inline float sineFoldLookup(const float* table, float x) {
    // sin(pi - x) equals sin(x), so a negative phase becomes a positive one: -1 is looked up at pi
    // + 1.
    if (x < 0.0f)
        x = static_cast<float>(M_PI - static_cast<double>(x));
    // Converts radians to a fractional index, the last factor being 1 / (144 pi): pi / 2 lands at
    // about 56.89, between entries 56 and 57.
    float p = x * 16385.0f * 0.00221048528f;
    // Staying below 16384 keeps i + 1 inside the table; the negated test also sends NaN into this
    // branch, where it ends as 0.
    if (!(p < 16384.0f)) {
        // The table ends at 144 pi; larger phases (up to about 145 pi from the
        // steepest shapes) fold back by whole turns instead of reading past it.
        if (!std::isfinite(x))
            return 0.0f;
        x = static_cast<float>(std::fmod(static_cast<double>(x), 2.0 * M_PI));
        p = x * 16385.0f * 0.00221048528f;
    }
    if (!(p >= 0.0f))
        return 0.0f;
    const int i = static_cast<int>(p);
    return table[i] + (table[i + 1] - table[i]) * (p - static_cast<float>(i));
}

} // namespace

float BlockKernelStage::sineLookup(float x) {
    return sineFoldLookup(sineFoldTable().values, x);
}

// reset leaves drive, rate and mix alone, so they get a defined value here until the first process
// replaces them with its targets.
BlockKernelStage::BlockKernelStage() : drive(0.0f), rate(0.0f), mix(0.0f) {
    reset();
}

void BlockKernelStage::reset() {
    reducer.reset();
    crusher.reset();
    kneeCurve = 1.678322f;
    ceiling = 2.979167f;
    kneeStart = 2.68125f;
    kneeStartNegative = -2.68125f;
    spare = 1.0f;
    kneeEnd = 3.277083f;
    // Builds the table now, ahead of process, if no earlier caller has done so.
    sineFoldTable();
    period = 1.0f / 44100.0f;
    reducer.setSampleRate(44100.0f);
    crusher.setSampleRate(44100.0f);
    jumpPending = 1;
}

void BlockKernelStage::setSampleRate(float rateHz) {
    period = 1.0f / rateHz;
    reducer.setSampleRate(rateHz);
    crusher.setSampleRate(rateHz);
    jumpPending = 1;
}

namespace {

// One sample's fold shape of the given type and kind (type 2: three sines at
// 4, 6 and 8 pi rate y; type 1: one at 12 pi rate y against sin(pi y)).
template <int Type, int Kind>
inline float foldShape(const float* table, float y, float rate) {
    const auto S = [table](float x) { return sineFoldLookup(table, x); };
    if (Type == 2) {
        const float P = 4.0f * kSineFoldPi * rate * y;
        const float Q = 6.0f * kSineFoldPi * rate * y;
        const float R = 8.0f * kSineFoldPi * rate * y;
        switch (Kind) {
        case 1:
            // S(P) carries the sign, while the other two factors are shifted into 0..1 and act as
            // gains.
            return S(P) * (0.5f * S(Q) + 0.5f) * (0.5f * S(R) + 0.5f);
        case 2:
            return sineFoldQuantise(S(P)) * (0.5f * sineFoldQuantise(S(Q)) + 0.5f) *
                   (0.5f * sineFoldQuantise(S(R)) + 0.5f);
        case 3:
            // No factor can be negative, so this shape has no negative half for either sign of y.
            return 0.5f * std::fabs(S(P) + S(2.0f * P)) * (0.25f * std::fabs(S(Q) + S(2.0f * Q)) + 0.5f) *
                   (0.25f * std::fabs(S(R) + S(2.0f * R)) + 0.5f);
        case 4:
            // At y = 0 the first factor is -1, but the others become 0.5 * -1 + 0.5 = 0, so
            // silence stays silent.
            return (2.0f * sineFoldSquare(S(2.0f * P)) - 1.0f) *
                   (0.5f * (2.0f * sineFoldSquare(S(2.0f * Q)) - 1.0f) + 0.5f) *
                   (0.5f * (2.0f * sineFoldSquare(S(2.0f * R)) - 1.0f) + 0.5f);
        case 5:
            return S(2.0f * P) * S(3.0f * P) * S(4.0f * P) * (0.5f * S(2.0f * Q) * S(3.0f * Q) * S(4.0f * Q) + 0.5f) *
                   (0.5f * S(2.0f * R) * S(3.0f * R) * S(4.0f * R) + 0.5f);
        default:
            return S(P) * S(P) * S(2.0f * P) * (0.5f * S(Q) * S(Q) * S(2.0f * Q) + 0.5f) *
                   (0.5f * S(R) * S(R) * S(2.0f * R) + 0.5f);
        }
    }
    // The pi / 2 offset turns this sine into a cosine, so the gain factor of kind 1 is fully open
    // at y = 0. With rate 0.5 and y = 0.5, P is 3.5 pi, S(P) is -1 and kind 1 gives 0; with rate 0
    // it reduces to S(pi y).
    const float P = 12.0f * kSineFoldPi * rate * y + 1.5707964f;
    const float U = kSineFoldPi * y;
    switch (Kind) {
    case 1:
        return (0.5f * S(P) + 0.5f) * S(U);
    case 2:
        return (0.5f * sineFoldQuantise(S(P)) + 0.5f) * sineFoldQuantise(S(U));
    case 3:
        return (0.25f * std::fabs(S(P) + S(2.0f * P)) + 0.5f) * (0.5f * std::fabs(S(U) + S(2.0f * U)));
    case 4:
        return (0.5f * (2.0f * sineFoldSquare(S(2.0f * P)) - 1.0f) + 0.5f) *
               (2.0f * sineFoldSquare(S(2.0f * U)) - 1.0f);
    case 5:
        return (0.5f * S(2.0f * P) * S(3.0f * P) * S(4.0f * P) + 0.5f) * S(U);
    default:
        return (0.5f * S(P) * S(P) * S(2.0f * P) + 0.5f) * S(U);
    }
}

// The glides, the drive with its soft ceiling and, for Type 1 or 2, the fold
// shape mixed with the dry signal; Type 0 leaves the shape out. One loop per
// shape, so that the choice is made once per block rather than per sample.
template <int Type, int Kind>
void driveAndFold(BlockKernelStage& st, float* buffer, int count, float driveTarget, float rateTarget,
                  float mixTarget) {
    // One-pole weights from the time constant 1 / (2 pi f): at 44100 Hz u is about 0.00142 and v
    // about 0.00284, so rate settles about twice as fast as drive and mix.
    const float u = st.period / (st.period + 0.015915494f); // 10 Hz
    const float v = st.period / (st.period + 0.007957747f); // 20 Hz
    const float* table = sineFoldTable().values;
    float drive = st.drive, mix = st.mix, rate = st.rate;
    const float kneeStart = st.kneeStart, kneeStartNegative = st.kneeStartNegative;
    const float kneeEnd = st.kneeEnd, kneeCurve = st.kneeCurve, ceiling = st.ceiling;
    for (int n = 0; n < count; ++n) {
        // The equality test pins a settled value, since the weighted sum could round away from the
        // target.
        drive = drive == driveTarget ? driveTarget : drive * (1.0f - u) + driveTarget * u;
        mix = mix == mixTarget ? mixTarget : mix * (1.0f - u) + mixTarget * u;
        rate = rate == rateTarget ? rateTarget : rate * (1.0f - v) + rateTarget * v;

        float y = buffer[n] * drive;
        // The knee meets the straight part with slope 1 and reaches the ceiling with slope 0, so
        // neither joint has a corner. A magnitude of 3 is 0.31875 into the knee and comes out at
        // about 2.915; from 3.277083 upwards the output stays at 2.979167.
        if (y <= kneeStartNegative || y >= kneeStart) {
            const float m = std::fabs(y);
            const float c = m > kneeEnd ? ceiling
                                        : (kneeCurve * (m - kneeStart) * -0.5f + 1.0f) * (m - kneeStart) + kneeStart;
            y = y < 0.0f ? -c : c;
        }
        // The glides above advance even without a shape, so mix and rate are current when one is
        // selected later.
        if (Type == 0) {
            buffer[n] = y;
            continue;
        }
        // Dry means the driven, limited signal here, not the stage's input.
        const float dry = (1.0f - mix) * y;
        buffer[n] = dry + foldShape<Type, Kind>(table, y, rate) * mix;
    }
    st.drive = drive;
    st.mix = mix;
    st.rate = rate;
}

template <int Type>
void driveAndFoldOfKind(BlockKernelStage& st, int kind, float* buffer, int count, float driveTarget,
                        float rateTarget, float mixTarget) {
    switch (kind) {
    case 1: driveAndFold<Type, 1>(st, buffer, count, driveTarget, rateTarget, mixTarget); break;
    case 2: driveAndFold<Type, 2>(st, buffer, count, driveTarget, rateTarget, mixTarget); break;
    case 3: driveAndFold<Type, 3>(st, buffer, count, driveTarget, rateTarget, mixTarget); break;
    case 4: driveAndFold<Type, 4>(st, buffer, count, driveTarget, rateTarget, mixTarget); break;
    case 5: driveAndFold<Type, 5>(st, buffer, count, driveTarget, rateTarget, mixTarget); break;
    // process admits only kinds 1 to 6, so this default is kind 6.
    default: driveAndFold<Type, 6>(st, buffer, count, driveTarget, rateTarget, mixTarget); break;
    }
}

} // namespace

void BlockKernelStage::process(float* buffer, int count, int type, int kind, float driveTarget, float rateTarget,
                               float mixTarget, float resolution, float reduction, float reductionJitter,
                               float crushNoise) {
    // The reducer and crusher receive mixTarget directly, whereas the fold uses the gliding mix.
    reducer.process(buffer, count, reduction, reductionJitter, mixTarget);
    // The scale is inverted: a resolution of 0.25 is passed on as 0.75.
    crusher.setResolution(1.0f - resolution);
    crusher.process(buffer, count, crushNoise, mixTarget);
    // Without this jump the first block would glide from the constructor's zeros or from values
    // left before the reset.
    if (jumpPending) {
        drive = driveTarget;
        rate = rateTarget;
        mix = mixTarget;
        jumpPending = 0;
    }
    const bool shaped = (type == 1 || type == 2) && kind >= 1 && kind <= 6;
    if (!shaped)
        driveAndFold<0, 0>(*this, buffer, count, driveTarget, rateTarget, mixTarget);
    else if (type == 2)
        driveAndFoldOfKind<2>(*this, kind, buffer, count, driveTarget, rateTarget, mixTarget);
    else
        driveAndFoldOfKind<1>(*this, kind, buffer, count, driveTarget, rateTarget, mixTarget);
}
