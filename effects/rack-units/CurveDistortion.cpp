/*
 * Distorts stereo audio with a lookup curve placed between two sweepable filters, then mixes the
 * result with the dry signal. Control points are turned once into a table of output against input
 * magnitude, which all instances share. Parameters are stored as atomics and read again at the
 * start of each chunk, where they become gains, table indices and filter weights. Each channel
 * then runs through pre-gain, pre-filter, curve and post-filter, with the curve optionally at
 * sixteen times the rate. The first resume() resets the parameters, so settings have to follow it.
 */
#include "CurveDistortion.h"

#include "EffectUnit.h"
#include "EffectsRack.h"
#include "RackUnit.h"
#include "RandomNumbers.h"
#include "SimpleString.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

// --- the ramp ------------------------------------------------------------------

void LinearRamp::setTarget(float value)
{
    target = value;
    // Only the sign of the step changes, so the duration grows with the distance: with a step of
    // 0.0001, going from 0 to 1 takes about 10000 calls of advance().
    step = value >= current ? std::fabs(step) : -std::fabs(step);
}

float LinearRamp::advance()
{
    if (current != target) {
        current += step;
        // A step rarely lands exactly on the target. Without this clamp the value would run past
        // it and the inequality test above would keep it moving.
        if ((step > 0.0f && current >= target) || (step < 0.0f && current <= target))
            current = target;
    }
    return current;
}

// --- shape curves --------------------------------------------------------------

namespace {

// Four control points bear on each place of a cubic curve. Shapes with fewer points take the
// Bezier path in evaluate().
constexpr int kOrder = 4;

struct FactoryShape {
    // Number of pairs in use; the rest of the array is zero-filled and is not read.
    int count;
    float points[24][2];
};

// The control points (x, y) of the factory shapes, in shape order.
const FactoryShape kFactoryShapes[kFactoryShapeCount] = {
    {3, {{0, 1}, {0.37562f, 0.27805f}, {1, 0.28293f}}},
    {4, {{0, 1}, {0.28293f, 0.34634f}, {0.28294f, 0.34146f}, {1, 0.36585f}}},
    {5, {{0, 1}, {0.21463f, 0.40976f}, {0.21951f, 0.40976f}, {0.21952f, 0.40488f}, {1, 0.40976f}}},
    {11,
     {{0, 1}, {0.00001f, 0.80488f}, {0.2f, 0.80488f}, {0.20001f, 0.60488f}, {0.40488f, 0.60976f}, {0.40489f, 0.4f},
      {0.6f, 0.38537f}, {0.60001f, 0.21951f}, {0.78537f, 0.21463f}, {0.81951f, 0}, {1, 0}}},
    {5, {{0, 1}, {0.30244f, 0.74146f}, {0.49268f, 0}, {0.70244f, 0.74146f}, {1, 1}}},
    {4, {{0, 1}, {0.49268f, 0.15122f}, {0.6f, 0}, {1, 0}}},
    {3, {{0, 1}, {0.00001f, 0}, {1, 1}}},
    {5, {{0, 0.64878f}, {0.10732f, 0.7122f}, {0.23415f, 0.57561f}, {0.41951f, 0.77561f}, {1, 0}}},
    {2, {{0, 0.49756f}, {1, 0.49268f}}},
    {24,
     {{0, 1},           {0.00001f, 0.92683f}, {0.00003f, 0.85854f}, {0.0878f, 0.85366f},  {0.15122f, 0.85366f},
      {0.15123f, 0.77073f}, {0.15124f, 0.69268f}, {0.29268f, 0.69268f}, {0.30732f, 0.69756f}, {0.30733f, 0.57561f},
      {0.3122f, 0.54146f},  {0.4439f, 0.55122f},  {0.45366f, 0.55122f}, {0.45367f, 0.39512f}, {0.46829f, 0.38537f},
      {0.61463f, 0.39024f}, {0.62927f, 0.38049f}, {0.62928f, 0.23415f}, {0.62929f, 0.22927f}, {0.78537f, 0.22927f},
      {0.79512f, 0.22439f}, {0.79513f, 0},        {0.79514f, 0},        {1, 0}}},
    {6, {{0, 0.5561f}, {0.21951f, 0.2f}, {0.45366f, 0.5561f}, {0.45853f, 0.5561f}, {0.45854f, 0.5561f}, {1, 0}}},
    {3, {{0, 1}, {0.52195f, 0.3561f}, {1, 0.14146f}}},
    {5, {{0, 0}, {0.43415f, 1}, {0.51707f, 1}, {0.60488f, 1}, {1, 0}}},
    {5, {{0, 1}, {0.1561f, 1}, {0.34634f, 1}, {0.40977f, 0.30732f}, {1, 0}}},
    {5, {{0, 0}, {0.00001f, 1}, {0.05854f, 1}, {0.69268f, 1}, {1, 1}}},
    {24,
     {{0, 1},           {0.04878f, 0.92683f}, {0.04879f, 0.92683f}, {0.1561f, 0.91707f},  {0.16098f, 0.9122f},
      {0.19024f, 0.8f},     {0.19025f, 0.8f},     {0.33658f, 0.80488f}, {0.33659f, 0.79024f}, {0.36098f, 0.62439f},
      {0.36585f, 0.62439f}, {0.49754f, 0.6439f},  {0.49755f, 0.62927f}, {0.49756f, 0.48293f}, {0.49757f, 0.46341f},
      {0.64877f, 0.43415f}, {0.64878f, 0.42439f}, {0.69268f, 0.25366f}, {0.69269f, 0.2439f},  {0.80487f, 0.23415f},
      {0.80488f, 0.23415f}, {0.81951f, 0.09756f}, {0.81952f, 0.09268f}, {1, 0}}},
    {6, {{0, 1}, {0.42927f, 0.3122f}, {0.6f, 0}, {0.60001f, 0.37561f}, {0.97561f, 0}, {1, 1}}},
    {6, {{0, 1}, {0.09268f, 0.55122f}, {0.28293f, 0.2878f}, {0.45366f, 0.17561f}, {0.99999f, 0.16098f}, {1, 1}}},
    {5, {{0, 0}, {0.22439f, 0.02439f}, {0.49756f, 0}, {0.75122f, 0}, {1, 0}}},
    {5, {{0, 1}, {0.50732f, 0}, {0.52683f, 0}, {0.99999f, 0}, {1, 0}}},
    {5, {{0, 1}, {0.2f, 0}, {0.83902f, 0}, {0.83903f, 1}, {1, 0.32195f}}},
    {5, {{0, 1}, {0.00001f, 0.27317f}, {0.36585f, 0}, {0.47805f, 1}, {1, 0.27805f}}},
};

// Written once under factoryCurvesBuilt and only read afterwards, which lets readers share the
// curves without a lock.
ShapeCurve factoryCurves[kFactoryShapeCount];
std::once_flag factoryCurvesBuilt;

} // namespace

// The default points (0, 1) and (1, 0) become (0, 0) and (1, 1) in build(), a straight line of
// slope 1 that leaves the signal practically unchanged, also above magnitude 1.
ShapeCurve::ShapeCurve()
{
    setPoints(nullptr, 0);
    build();
}

ShapeCurve::~ShapeCurve() = default;

// Null or fewer than two points select the straight default line, and points beyond kMaxPoints are
// dropped. Only the control points change here: shapeBlock() keeps using the old table until
// build() is called.
void ShapeCurve::setPoints(const float (*points)[2], int count)
{
    if (!points || count < 2) {
        count_ = 2;
        x_[0] = 0.0f;
        y_[0] = 1.0f;
        x_[1] = 1.0f;
        y_[1] = 0.0f;
        return;
    }
    count_ = count < kMaxPoints ? count : kMaxPoints;
    for (int i = 0; i < count_; ++i) {
        x_[i] = points[i][0];
        y_[i] = points[i][1];
    }
}

// The spline has one unit of t per span: 5 points give two spans and t from 0 to 2. The Bezier
// case runs from 0 to 1.
double ShapeCurve::parameterEnd() const { return count_ < kOrder ? 1.0 : static_cast<double>(count_ - 3); }

void ShapeCurve::evaluate(double t, double& X, double& Y) const
{
    if (count_ < kOrder) {
        // Bezier by repeated linear interpolation.
        double px[kOrder], py[kOrder];
        for (int i = 0; i < count_; ++i) {
            px[i] = X_[i];
            py[i] = Y_[i];
        }
        // Each pass blends neighbours and leaves one point fewer, until px[0] and py[0] hold the
        // point on the curve.
        for (int level = count_ - 1; level > 0; --level)
            for (int i = 0; i < level; ++i) {
                px[i] += (px[i + 1] - px[i]) * t;
                py[i] += (py[i + 1] - py[i]) * t;
            }
        X = px[0];
        Y = py[0];
        return;
    }
    // Clamped uniform cubic B-spline: knots 0,0,0,0,1,..,m-1,m,m,m,m.
    const int m = count_ - 3;
    // With 5 points m is 2 and the knots are 0,0,0,0,1,2,2,2,2. The fourfold knots at both ends
    // make the curve start and finish exactly on its first and last control points.
    auto knot = [&](int j) -> double {
        if (j <= 3)
            return 0.0;
        if (j >= count_)
            return m;
        return j - 3;
    };
    int k = static_cast<int>(std::floor(t));
    if (k >= m)
        k = m - 1;  // the end of the range belongs to the last span
    if (k < 0)
        k = 0;
    // For 5 points and t = 1.5, k is 1 and the span is 4, so control points 1 to 4 are blended
    // below.
    const int span = k + 3;
    // Cox-de Boor, the four basis functions of the span.
    double N[kOrder], left[kOrder], right[kOrder];
    N[0] = 1.0;
    // Each pass raises the degree by one in place; saved carries the share that belongs to the
    // next function. The four final weights add up to 1, so the result stays within the range of
    // its control points.
    for (int j = 1; j < kOrder; ++j) {
        left[j] = t - knot(span + 1 - j);
        right[j] = knot(span + j) - t;
        double saved = 0.0;
        for (int r = 0; r < j; ++r) {
            const double denominator = right[r + 1] + left[j - r];
            const double term = denominator == 0.0 ? 0.0 : N[r] / denominator;
            N[r] = saved + right[r + 1] * term;
            saved = left[j - r] * term;
        }
        N[j] = saved;
    }
    X = Y = 0.0;
    for (int i = 0; i < kOrder; ++i) {
        X += N[i] * X_[k + i];
        Y += N[i] * Y_[k + i];
    }
}

// Turns the parametric curve into a function of input magnitude: for entry i it searches the t at
// which X equals i / 1024 and stores Y there. This relies on X not falling as t grows, which holds
// when the points are sorted by x.
void ShapeCurve::build()
{
    for (int i = 0; i < count_; ++i) {
        const double x = x_[i], y = y_[i];
        // Points are given with y pointing down and on a square-root scale. The point (0.5, 0.2)
        // therefore means that input magnitude 0.25 comes out as 0.64.
        X_[i] = x * x;
        Y_[i] = (1.0 - y) * (1.0 - y);
    }
    const double end = parameterEnd();
    // Silence maps to silence even for a shape that starts at (0, 0), whose curve begins at Y = 1.
    table_[0] = 0.0f;
    float target = 0.0f;
    for (int i = 1; i < kTableSize - 1; ++i) {
        target += 1.0f / 1024.0f;
        // Bisection over t. On the default line X equals t, so entry 1 halves 0.5, 0.25 and so on,
        // and meets 1/1024 at the tenth evaluation. The limit of 300 ends the search when no t
        // reaches the target, as with points that stop short of x = 1.
        double lo = 0.0, hi = end, t = end / 2.0, X = 0.0, Y = 0.0;
        for (int evaluations = 1;; ++evaluations) {
            evaluate(t, X, Y);
            if (X <= target)
                lo = t;
            if (X >= target)
                hi = t;
            if (std::fabs(X - target) <= 0.000001 || evaluations >= 300)
                break;
            t = (lo + hi) / 2.0;
        }
        table_[i] = static_cast<float>(Y);
    }
    // Continues the last two solved entries in a straight line, which gives the interpolation in
    // shapeBlock() an upper neighbour for its final interval.
    table_[kTableSize - 1] = 2.0f * table_[kTableSize - 2] - table_[kTableSize - 3];

    const double Xp = X_[count_ - 2], Yp = Y_[count_ - 2];
    const double Xl = X_[count_ - 1], Yl = Y_[count_ - 1];
    double slope;
    // The curve leaves its last point along the line from the point before it, so that slope
    // carries on beyond magnitude 1. The first factory shape gets about -0.008. Steep ends are
    // held to 2 either way, and a vertical end, which has no finite slope, gets 1 or -1 by its
    // direction.
    if (Xp != Xl) {
        slope = (Yp - Yl) / (Xp - Xl);
        slope = slope < -2.0 ? -2.0 : slope > 2.0 ? 2.0 : slope;
    } else {
        slope = Yp < Yl ? 1.0 : -1.0;
    }
    endSlope_ = static_cast<float>(slope);
    endValue_ = static_cast<float>(Yl);
}

void ShapeCurve::shapeBlock(const float* input, float* output, int count) const
{
    for (int i = 0; i < count; ++i) {
        const float s = input[i];
        const double a = std::fabs(static_cast<double>(s));
        float y;
        // Starts outside the table's range, so that values failing the test below, NaN included,
        // take the end line and never form an index.
        uint32_t fixed = 0xFFFFFFFFu;
        // Magnitudes of 1 and more (and anything the fixed point would wrap)
        // follow the end line.
        if (a < 1.0) {
            // Rounded to 24 fractional bits in the low bits of the mantissa.
            const double shifted = a + 402653184.0;  // 3 * 2^27
            uint64_t bits;
            std::memcpy(&bits, &shifted, sizeof bits);
            // At this size a double resolves steps of 2^-24, so the low word holds the magnitude
            // times 2^24: 0.5 gives 0x800000.
            fixed = static_cast<uint32_t>(bits);
        }
        if (fixed <= 0xFFFFFFu) {
            // The upper 10 bits select the interval and the lower 14 the place within it: 0.3
            // gives index 307 and a fraction of about 0.2.
            const uint32_t index = fixed >> 14;
            const float fraction = static_cast<float>(fixed & 0x3FFFu) / 16384.0f;
            y = table_[index] + (table_[index + 1] - table_[index]) * fraction;
        } else {
            y = endValue_ + endSlope_ * static_cast<float>(a - 1.0);
        }
        // Only the magnitude was shaped; putting the sign back makes the transfer curve
        // odd-symmetric.
        output[i] = s >= 0.0f ? y : -y;
    }
}

void buildFactoryShapeCurves()
{
    // Threads that arrive during the first build wait here until it is finished, so none sees a
    // half-built table.
    std::call_once(factoryCurvesBuilt, [] {
        for (int i = 0; i < kFactoryShapeCount; ++i) {
            factoryCurves[i].setPoints(kFactoryShapes[i].points, kFactoryShapes[i].count);
            factoryCurves[i].build();
        }
    });
}

const ShapeCurve& factoryShapeCurve(int index)
{
    // Built by the first distortion unit (on the main thread, as units are
    // made), so that an instance whose racks hold none never waits for them;
    // a reader outside a unit builds them here.
    buildFactoryShapeCurves();
    return factoryCurves[index < 0 ? 0 : index >= kFactoryShapeCount ? kFactoryShapeCount - 1 : index];
}

// --- the morph filter's tables ---------------------------------------------------

void MorphFilterTable::rebuild(float rate)
{
    sampleRate = rate;
    // Entries rise by a constant ratio from 100 Hz. Above 44101 Hz the ratio stays at its 44.1 kHz
    // value, so an index keeps its frequency from rate to rate; only the last entry moves, to 10
    // Hz below half the rate, such as 47990 at 96 kHz.
    const double fs = rate;
    const double ratio =
        fs <= 44101.0 ? std::pow((0.5 * fs - 10.0) / 100.0, 1.0 / 1024.0) : 1.0052828938878358;
    double f = 100.0;
    for (int i = 0; i < kEntries - 1; ++i) {
        frequency[i] = static_cast<float>(f);
        f *= ratio;
    }
    frequency[kEntries - 1] = static_cast<float>(0.5 * fs - 10.0);
    const long double pi = 6.283185306L / 2.0L;
    for (int i = 0; i < kEntries; ++i) {
        // The tangent maps the frequency for the bilinear transform. T1 is the coefficient of a
        // first-order all-pass, T2 and T3 those of a second-order one. At a quarter of the sample
        // rate t is 1, giving 0, 1/3 and 0.
        const long double t = std::tan(pi * static_cast<long double>(frequency[i]) / static_cast<long double>(fs));
        const long double t2 = t * t;
        T1[i] = static_cast<double>((t - 1.0L) / (t + 1.0L));
        T2[i] = static_cast<double>((t2 - t + 1.0L) / (t2 + t + 1.0L));
        T3[i] = static_cast<double>((2.0L * t2 - 2.0L) / (t2 + t + 1.0L));
    }
}

namespace {

std::mutex tablesLock;
std::vector<std::unique_ptr<MorphFilterTable>>& tables()
{
    static std::vector<std::unique_ptr<MorphFilterTable>> all;
    return all;
}

} // namespace

// Finds or builds the table for exactly this rate. Tables are never removed and each has its own
// allocation, so a returned pointer stays valid when the list grows. The build runs under the
// lock, and other callers wait for it.
const MorphFilterTable* morphFilterTableFor(float rate)
{
    std::lock_guard<std::mutex> guard(tablesLock);
    for (const auto& table : tables())
        if (table->sampleRate == rate)
            return table.get();
    auto table = std::make_unique<MorphFilterTable>();
    table->rebuild(rate);
    tables().push_back(std::move(table));
    return tables().back().get();
}

// --- the morph filter ----------------------------------------------------------

MorphFilter::MorphFilter() : table_(morphFilterTableFor(44100.0f)) {}

MorphFilter::~MorphFilter() = default;

void MorphFilter::setSampleRate(float rate)
{
    // The negated comparison also rejects NaN. Changes of up to 1 Hz keep the present table.
    if (!(rate > 0.0f) || std::fabs(rate - rate_.load(std::memory_order_relaxed)) <= 1.0f)
        return;
    rate_.store(rate, std::memory_order_relaxed);
    // The release store pairs with the acquire load in process(), so a running filter sees either
    // the old table or a completely filled new one.
    table_.store(morphFilterTableFor(rate), std::memory_order_release);
}

void MorphFilter::setType(float value)
{
    // Maps 0..1 onto an S-curve that still starts at 0 and ends at 1, since tanh(2) is about
    // 0.9640276. At 0 both weights are 0.35, a low-pass; at 1 they are 0.35 and -0.35, a
    // high-pass; at 0.5 the second is about 0 and the level is flat.
    const float u = std::tanh(4.0f * value - 2.0f) * 0.5f / 0.9640276f + 0.5f;
    const float theta = u * 3.141592f * 0.5f;
    w1_ = 0.35f * (std::sin(theta) + std::cos(theta));
    w2_ = 0.35f * (std::cos(theta) - std::sin(theta));
}

// The position in the coefficient table is kept, so clearing the history does not restart a cutoff
// sweep.
void MorphFilter::clear() { a1_ = x1_ = x2_ = c1_ = c2_ = 0.0; }

void MorphFilter::process(const float* input, float* output, int target, int count)
{
    const MorphFilterTable& t = *table_.load(std::memory_order_acquire);
    if (target < 0)
        target = 0;
    if (target > MorphFilterTable::kEntries - 1)
        target = MorphFilterTable::kEntries - 1;
    // The position counts quarter entries and moves by one per sample, so the cutoff glides
    // instead of jumping: a sweep from entry 0 to 1023 takes 4092 samples.
    const int goal = 4 * target;
    const int direction = goal > position_ ? 1 : goal < position_ ? -1 : 0;
    for (int i = 0; i < count; ++i) {
        const int k = position_ >> 2;
        const double x = input[i];
        // Both all-passes share the input history, so it moves on only after both results exist.
        // They agree in phase at low frequencies and oppose at high ones, which is why their sum
        // is a low-pass and their difference a high-pass.
        const double a = t.T1[k] * (x - a1_) + x1_;
        const double c = t.T2[k] * (x - c2_) + t.T3[k] * (x1_ - c1_) + x2_;
        x2_ = x1_;
        x1_ = x;
        a1_ = a;
        c2_ = c1_;
        c1_ = c;
        output[i] = static_cast<float>(w1_ * a + w2_ * c);
        if (position_ != goal)
            position_ += direction;
    }
}

// --- the halfband stage ----------------------------------------------------------

namespace {

const float kBranchA[3] = {0.039151598f, 0.30264685f, 0.6746159f};
const float kBranchB[3] = {0.14737712f, 0.48246855f, 0.883005f};

} // namespace

void PolyphaseHalfband::clear()
{
    // Slots 0 to 2 belong to branch A and 3 to 5 to branch B.
    for (int i = 0; i < 6; ++i)
        x_[i] = y_[i] = 0.0f;
}

bool PolyphaseHalfband::isClear() const
{
    for (int i = 0; i < 6; ++i)
        if (x_[i] != 0.0f || y_[i] != 0.0f)
            return false;
    return true;
}

float PolyphaseHalfband::branchA(float x)
{
    // Three first-order all-passes in series: each output is kept as feedback and becomes the next
    // section's input.
    for (int s = 0; s < 3; ++s) {
        const float y = kBranchA[s] * (x - y_[s]) + x_[s];
        x_[s] = x;
        y_[s] = y;
        x = y;
    }
    return x;
}

float PolyphaseHalfband::branchB(float x)
{
    for (int s = 0; s < 3; ++s) {
        const float y = kBranchB[s] * (x - y_[3 + s]) + x_[3 + s];
        x_[3 + s] = x;
        y_[3 + s] = y;
        x = y;
    }
    return x;
}

// Both branches see every input sample and supply one output each, so the filter runs at the lower
// rate. The buffers must not overlap: the second output would overwrite the next input.
void PolyphaseHalfband::upsample(const float* input, float* output, int count)
{
    for (int i = 0; i < count; ++i) {
        const float x = input[i];
        output[2 * i] = branchA(x);
        output[2 * i + 1] = branchB(x);
    }
}

void PolyphaseHalfband::downsample(const float* input, float* output, int count)
{
    for (int i = 0; i < count; ++i) {
        // The earlier sample of a pair goes to branch B and the later to A, which makes up for the
        // one-sample offset between the branches. Halving the sum keeps a constant signal at its
        // level.
        const float b = branchB(input[2 * i]);
        const float a = branchA(input[2 * i + 1]);
        output[i] = (a + b) * 0.5f;
    }
}

// --- texts and the gain law ------------------------------------------------------

float curveGainDb(float value)
{
    // Works like a fader with straight segments in decibels that meet at their ends: 1 gives +10
    // dB, 0.76 about 0, 0.52 about -10, 0.16 about -40, 0.04 about -60 and 0 gives -200.
    const float h = 100.0f - 100.0f * value;
    if (h <= 0.0f)
        return 10.0f;
    if (h < 48.0f)
        return 10.0f - 0.41666666f * h;
    if (h < 84.0f)
        return -10.0f - 0.8333333f * (h - 48.0f);
    if (h < 96.0f)
        return -40.0f - 1.6666666f * (h - 84.0f);
    if (h < 100.0f)
        return -60.0f - 35.0f * (h - 96.0f);
    return -200.0f;
}

// Cuts rather than rounds, and counts sign and point among the eight: 440 becomes 440.0000. A
// longer whole part is kept as far as the buffer allows, without decimals.
void formatEightCharacters(char* text, double value)
{
    char digits[64];
    std::snprintf(digits, sizeof digits, "%.12f", std::fabs(value));
    int n = 0;
    if (value < 0.0)
        text[n++] = '-';
    const char* d = digits;
    while (*d && *d != '.' && n < kEffectTextSize - 2)
        text[n++] = *d++;
    if (*d == '.' && n < kEffectTextSize - 1)
        text[n++] = *d++;
    while (*d && n < 8)
        text[n++] = *d++;
    text[n] = '\0';
}

// --- the engine ------------------------------------------------------------------

namespace {

const char* const kParameterNames[CurveDistortion::kParameters] = {
    "Shaper", "PreGain", "PreFilter", "PostGain", "PostFilter", "PreType", "PostType", "Mix", "Quality"};
const char* const kParameterLabels[CurveDistortion::kParameters] = {"", "dB", "Hz", "dB", "Hz", "", "", "% wet", ""};

// The noise added at the input, between 0 and 2^-20.
constexpr float kNoiseScale = 1.0f / 1048576.0f;

int tableIndexOf(float value)
{
    // Truncates, so 0.5 gives entry 511 and only 1 reaches 1023.
    const int i = static_cast<int>(value * 1023.0f);
    return i < 0 ? 0 : i > 1023 ? 1023 : i;
}

} // namespace

CurveDistortion::CurveDistortion() : dry_(0.0001f), wet_(0.0001f)
{
    buildFactoryShapeCurves();
    for (std::atomic<float>& p : params_)
        p.store(0.0f, std::memory_order_relaxed);
    for (float& n : noise_)
        n = randomUnipolar() * kNoiseScale;
    std::memset(work1_, 0, sizeof work1_);
    std::memset(work2_, 0, sizeof work2_);
    clearState();
}

CurveDistortion::~CurveDistortion() = default;

void CurveDistortion::clearState()
{
    for (MorphFilter& f : filters_)
        f.clear();
    for (PolyphaseHalfband& h : halfbands_)
        h.clear();
}

void CurveDistortion::resume()
{
    // Later calls only drop the audio history and keep the settings. The first one zeroes the
    // parameters, discarding values set before it, and starts the ramps at fully dry to match Mix
    // at 0.
    if (resumed_) {
        clearState();
        return;
    }
    resumed_ = true;
    shape_.store(0, std::memory_order_relaxed);
    for (std::atomic<float>& p : params_)
        p.store(0.0f, std::memory_order_relaxed);
    dry_.current = dry_.target = 1.0f;
    wet_.current = wet_.target = 0.0f;
    quality_ = false;
}

void CurveDistortion::setSampleRate(float rate)
{
    for (MorphFilter& f : filters_)
        f.setSampleRate(rate);
}

void CurveDistortion::setParameter(int index, float value)
{
    if (index < 0 || index >= kParameters)
        return;
    if (index == Shaper) {
        // Gives shapes 0 to 21: 0.5 selects 10, and 21 needs the full 1. A value outside the range
        // leaves the shape alone but is still stored and returned by getParameter().
        const float scaled = std::floor(value * 21.0f);
        if (scaled >= 0.0f && scaled <= 21.0f)
            shape_.store(static_cast<int>(scaled), std::memory_order_relaxed);
    }
    params_[index].store(value, std::memory_order_relaxed);
}

float CurveDistortion::getParameter(int index) const
{
    return index >= 0 && index < kParameters ? params_[index].load(std::memory_order_relaxed) : 0.0f;
}

void CurveDistortion::getParameterName(int index, char* text) const
{
    copyUnitText(text, index >= 0 && index < kParameters ? kParameterNames[index] : "");
}

void CurveDistortion::getParameterLabel(int index, char* text) const
{
    copyUnitText(text, index >= 0 && index < kParameters ? kParameterLabels[index] : "");
}

void CurveDistortion::getShapeName(int index, char* text)
{
    // The rack's type table holds the shape names as the choice texts of the
    // unit's "Shaper".
    SimpleString name;
    if (index >= 0 && index < kFactoryShapeCount)
        EffectsRack::getValueText(17, 4, index, name);
    copyUnitText(text, name.text());
}

void CurveDistortion::getParameterDisplay(int index, char* text) const
{
    text[0] = '\0';
    if (index < 0 || index >= kParameters)
        return;
    const float v = getParameter(index);
    switch (index) {
    case Shaper: getShapeName(shapeIndex(), text); break;
    case PreGain:
    case PostGain: {
        const float gain = std::pow(10.0f, curveGainDb(v) / 20.0f);
        formatEightCharacters(text, 20.0f * std::log10(gain));
        break;
    }
    case PreFilter:
    // All four filters are given the same sample rate, so the first one's table serves both
    // parameters.
    case PostFilter: formatEightCharacters(text, filters_[0].table().frequency[tableIndexOf(v)]); break;
    case PreType:
    case PostType: {
        const int d = static_cast<int>(v * 100.0f);
        std::snprintf(text, kEffectTextSize, "LP %d%% | HP %d%%", 100 - d, d);
        break;
    }
    case Mix: EffectUnit::formatInteger(static_cast<long>(v * 100.0f), text); break;
    case Quality: copyUnitText(text, v > 0.5f ? "High" : "Normal"); break;
    }
}

void CurveDistortion::processReplacing(float* const* inputs, float* const* outputs, int64_t frames)
{
    process(inputs, outputs, frames, true);
}

void CurveDistortion::processAccumulating(float* const* inputs, float* const* outputs, int64_t frames)
{
    process(inputs, outputs, frames, false);
}

void CurveDistortion::process(float* const* inputs, float* const* outputs, int64_t frames, bool replace)
{
    chunks_ = 0;
    lastChunk_ = 0;
    // Parameters are read once per chunk, so a change takes effect at the next chunk border. The
    // chunk size also bounds how much of the work buffers and the noise is used.
    for (int64_t at = 0; at < frames; at += kChunk) {
        const int n = static_cast<int>(frames - at < kChunk ? frames - at : kChunk);
        processChunk(inputs[0] + at, inputs[1] + at, outputs[0] + at, outputs[1] + at, n, replace);
        ++chunks_;
        lastChunk_ = n;
    }
}

void CurveDistortion::shapeChannel(int channel, const float* in, int n, float preGain, int preIndex, int postIndex,
                                   bool high, const ShapeCurve& curve)
{
    // Each channel owns two filters and eight halfband stages, four up and four down, so no
    // history passes between left and right.
    MorphFilter& pre = filters_[2 * channel];
    MorphFilter& post = filters_[2 * channel + 1];
    PolyphaseHalfband* stages = halfbands_ + 8 * channel;
    // The noise is added after the pre-gain, so its level does not follow that setting. The same
    // values serve every chunk and both channels.
    for (int i = 0; i < n; ++i)
        work1_[i] = in[i] * preGain + noise_[i];
    pre.process(work1_, work1_, preIndex, n);
    if (high) {
        // The stages alternate between the buffers because upsampling cannot work in place. Each
        // buffer needs room for 16 times the chunk, and the even number of passes leaves the
        // result in work1_, where the post-filter expects it.
        stages[0].upsample(work1_, work2_, n);
        stages[1].upsample(work2_, work1_, 2 * n);
        stages[2].upsample(work1_, work2_, 4 * n);
        stages[3].upsample(work2_, work1_, 8 * n);
        curve.shapeBlock(work1_, work1_, 16 * n);
        stages[4].downsample(work1_, work2_, 8 * n);
        stages[5].downsample(work2_, work1_, 4 * n);
        stages[6].downsample(work1_, work2_, 2 * n);
        stages[7].downsample(work2_, work1_, n);
    } else {
        curve.shapeBlock(work1_, work1_, n);
    }
    post.process(work1_, work1_, postIndex, n);
}

void CurveDistortion::processChunk(const float* inL, const float* inR, float* outL, float* outR, int n,
                                   bool replace)
{
    const float preGain = std::pow(10.0f, curveGainDb(getParameter(PreGain)) / 20.0f);
    const float postGain = std::pow(10.0f, curveGainDb(getParameter(PostGain)) / 20.0f);
    const int preIndex = tableIndexOf(getParameter(PreFilter));
    const int postIndex = tableIndexOf(getParameter(PostFilter));
    // The cosine and sine keep the summed power of both gains constant before the post-gain: at
    // 0.5 each is about 0.707.
    const float theta = getParameter(Mix) * 3.141592f * 0.5f;
    const float dry = std::cos(theta);
    const float wet = postGain * std::sin(theta);
    const bool high = getParameter(Quality) > 0.5f;
    // The halfband stages stand still at normal quality, so their history would be out of date
    // when they start again.
    if (high != quality_) {
        for (PolyphaseHalfband& h : halfbands_)
            h.clear();
        quality_ = high;
    }
    filters_[0].setType(getParameter(PreType));
    filters_[2].setType(getParameter(PreType));
    filters_[1].setType(getParameter(PostType));
    filters_[3].setType(getParameter(PostType));
    const ShapeCurve& curve = factoryShapeCurve(shapeIndex());
    if (replace) {
        wet_.setTarget(wet);
        dry_.setTarget(dry);
    }
    const float* ins[2] = {inL, inR};
    float* outs[2] = {outL, outR};
    for (int c = 0; c < 2; ++c) {
        shapeChannel(c, ins[c], n, preGain, preIndex, postIndex, high, curve);
        const float* in = ins[c];
        float* out = outs[c];
        if (replace) {
            // Each input sample is read before the output at its place is written, so a channel
            // may be processed in place. The left output must not be the right input, which is
            // read only after the left channel is done.
            for (int i = 0; i < n; ++i) {
                const float w = wet_.advance();
                const float d = dry_.advance();
                out[i] = work1_[i] * w + in[i] * d;
            }
        } else {
            for (int i = 0; i < n; ++i)
                out[i] += in[i] * dry + work1_[i] * wet;
        }
    }
}
