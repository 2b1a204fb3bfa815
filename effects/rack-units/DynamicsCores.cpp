/*
 * Turns knob values into gain reduction, tape saturation and gating, one sample of one channel at
 * a time. The configure() methods convert a knob into a physical setting held in an atomic;
 * beginBlock() loads those settings into plain members, and processSample() works from these, so a
 * change is heard from the next block on. The limiter differs: setup() writes its release
 * coefficient straight to an atomic that limitSample() loads per sample. Envelopes and gains are
 * kept per channel, 0 or 1, while the limiter inside a core is shared by both channels.
 */
#include "DynamicsCores.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kLn001 = -4.605170185988091;   // ln 0.01: 99 % of a step in the given time
constexpr double kDbToNeper = 0.11512925464970228;  // ln 10 / 20
constexpr int kTableSize = 32768;

// Entry i: the gain that brings a magnitude of i / 4096 down to 1.
const float* limiterGainTable()
{
    // The initialiser of a function-local static runs once, even if several threads arrive
    // together, and the table is kept for the life of the process.
    static const float* table = [] {
        auto* t = new float[kTableSize];
        for (int i = 0; i < kTableSize; ++i)
            t[i] = i < 4096 ? 1.0f : 4096.0f / static_cast<float>(i);
        return t;
    }();
    return table;
}

// 0..1; a value that is no number counts as 0.
float clamp01(float v) { return v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f; }

// Zero or a negative rate becomes 44100, which keeps the sample counts derived from it positive.
int64_t rateOrDefault(int64_t rate) { return rate > 0 ? rate : 44100; }

// The factor a one-pole smoother keeps of its old value per sample, 0.01^(1 / samples). At 44100
// Hz, 10 ms are 441 samples and the factor is exp(-4.605 / 441), about 0.9896. A time of 0 gives
// 0, so the envelope jumps to the input and nothing is divided by zero.
double smoothingCoefficient(int64_t rate, double ms)
{
    return ms > 0.0 ? std::exp(kLn001 / (static_cast<double>(rate) * ms * 0.001)) : 0.0;
}

} // namespace

// --- soft limiter ----------------------------------------------------------

SoftLimiter::SoftLimiter()
{
    // Builds the shared table now, so that limitSample() finds it ready and does not allocate
    // while audio runs.
    limiterGainTable();
    setup(44100, 75.0);
}

void SoftLimiter::setup(int64_t sampleRate, double releaseMs)
{
    const double samples = static_cast<double>(rateOrDefault(sampleRate)) * releaseMs / 1000.0;
    // Per sample, the distance to the target shrinks to 0.001^(1 / samples) of itself. At 44100
    // Hz, 75 ms are 3307.5 samples, which gives a coefficient of about 0.00209.
    releaseCoefficient_.store(1.0 - std::pow(0.001, 1.0 / samples), std::memory_order_relaxed);
}

float SoftLimiter::limitSample(float y)
{
    // Held within +-sqrt(2), where the cubic peaks, so hot input neither
    // flips sign nor grows.
    const float kPeak = 1.41421356f;
    y = std::clamp(y, -kPeak, kPeak);
    // At the edge sqrt(2) this yields 1.4142 - 2.8284 / 6, about 0.943, so the shaped magnitude
    // stays below 1.
    y = y - 0.16666667f * y * y * y;
    // The position in the table is the magnitude times 4096; the cap at 32760 keeps entry i + 1
    // inside the 32768 entries.
    const float a = std::min(std::fabs(y) * 4096.0f, 32760.0f);
    const int i = std::clamp(static_cast<int>(a), 0, 32760);
    const float* table = limiterGainTable();
    const float target = table[i] + (table[i + 1] - table[i]) * (a - static_cast<float>(i));
    if (gain > target)
        gain = target;
    else
        gain = static_cast<float>(gain + (target - gain) * releaseCoefficient_.load(std::memory_order_relaxed));
    return gain * y;
}

// --- settings --------------------------------------------------------------

void DynamicsSettings::configure(int kind, float minimum, float maximum, float value, float power)
{
    value = clamp01(value);
    power = std::max(power, 1.0f);
    minimum = std::max(minimum, 0.0f);
    // Used by the two times and the decibel ratio; the other kinds have fixed laws of their own.
    // With 0.1, 400 and power 2, a value of 0.5 gives 0.1 + 399.9 x 0.25 = 100.075 ms.
    const double curve = minimum + (maximum - minimum) * std::pow(static_cast<double>(value), power);
    switch (kind) {
    // One number serves two laws: DynamicsCore takes t as the reciprocal of a linear threshold,
    // DecibelCompressorCore as decibels below zero. A value of 0.5 stores 15, which means 1/15 to
    // the first and -15 dB to the second.
    case 1: t_.store(60.0f * value * value, std::memory_order_relaxed); break;
    case 2:
        ratio_.store(decibelRatio_ ? static_cast<float>(curve) : 1.0f + 9.0f * value * value,
                     std::memory_order_relaxed);
        break;
    case 3: attackMs_.store(curve, std::memory_order_relaxed); break;
    case 4: releaseMs_.store(curve, std::memory_order_relaxed); break;
    case 5: makeup_.store(24.0f * value * value, std::memory_order_relaxed); break;
    case 6: limit_.store(value, std::memory_order_relaxed); break;
    default: break;
    }
}

// The times come back divided by 100, and the caller that displays them multiplies again. The
// limiter switch, kind 6, has no reading and returns 0 like an unknown kind.
float DynamicsSettings::readValue(int kind) const
{
    switch (kind) {
    case 1: return -t_.load(std::memory_order_relaxed);
    case 2: return ratio_.load(std::memory_order_relaxed);
    case 3: return static_cast<float>(attackMs_.load(std::memory_order_relaxed) / 100.0);
    case 4: return static_cast<float>(releaseMs_.load(std::memory_order_relaxed) / 100.0);
    case 5: return makeup_.load(std::memory_order_relaxed);
    default: return 0.0f;
    }
}

// Computes the exponentials once per block instead of per sample. The loads are separate, so a
// block may pair a new attack with an old release, but no single value is ever torn.
DynamicsSettings::Block DynamicsSettings::snapshot(int64_t sampleRate) const
{
    Block b;
    b.attackCoefficient = smoothingCoefficient(sampleRate, attackMs_.load(std::memory_order_relaxed));
    b.releaseCoefficient = smoothingCoefficient(sampleRate, releaseMs_.load(std::memory_order_relaxed));
    b.t = t_.load(std::memory_order_relaxed);
    b.ratio = ratio_.load(std::memory_order_relaxed);
    b.makeup = makeup_.load(std::memory_order_relaxed);
    b.limit = limit_.load(std::memory_order_relaxed) > 0.5f;
    return b;
}

// --- ratio and limit laws --------------------------------------------------

DynamicsCore::DynamicsCore(GainLaw law, int64_t sampleRate)
    : DynamicsSettings(false), law_(law), sampleRate_(rateOrDefault(sampleRate))
{
    limiter.reset();
    limiter.setup(sampleRate_.load(), 75.0);
    // Fills block_ from the default settings, so that processSample() has coefficients even before
    // the first explicit block start.
    beginBlock();
}

void DynamicsCore::setSampleRate(int64_t sampleRate)
{
    // The limiter takes its new release at once; the attack and release coefficients follow at the
    // next beginBlock().
    sampleRate_.store(rateOrDefault(sampleRate), std::memory_order_relaxed);
    limiter.setup(sampleRate_.load(std::memory_order_relaxed), 75.0);
}

void DynamicsCore::beginBlock() { block_ = snapshot(sampleRate_.load(std::memory_order_relaxed)); }

float DynamicsCore::processSample(int c, float* output, float detectorMode, float x)
{
    const bool rms = detectorMode > 0.5f;
    // In RMS mode the envelope holds smoothed squares and the root is taken afterwards; in peak
    // mode it holds magnitudes.
    const double d = rms ? static_cast<double>(x) * x : std::fabs(static_cast<double>(x));
    const double coefficient = d > envelope[c] ? block_.attackCoefficient : block_.releaseCoefficient;
    envelope[c] = (1.0 - coefficient) * d + coefficient * envelope[c];
    const double level = rms ? std::sqrt(envelope[c]) : envelope[c];
    // With t = 0 the threshold is infinite: no reduction.
    const double thresholdLinear = block_.t > 0.0f ? 1.0 / block_.t : HUGE_VAL;
    float g = 1.0f;
    if (level >= thresholdLinear) {
        // Here level x t is 1 or more, rounding aside, so the negative exponent gives a gain of at
        // most 1. With t = 15, level 0.2 and ratio 1.36 the ratio law gives 3^-0.136, about 0.861;
        // the limit law gives 1/3, which brings the level back to 1/15.
        if (law_ == GainLaw::Ratio)
            g = std::pow(static_cast<float>(level) * block_.t, block_.ratio / -10.0f);
        else
            g = static_cast<float>(thresholdLinear / level);
        if (g < 0.0f)
            g = 0.0f;
    }
    gain[c] = g;
    float y = static_cast<float>(static_cast<double>(x) * g);
    // Make-up is added to a factor of 1, so 0 leaves the level alone and a stored 6 multiplies by
    // 7.
    y = (block_.makeup + 1.0f) * y;
    if (block_.limit)
        y = limiter.limitSample(y);
    *output = y;
    // The returned gain is the reduction alone, without make-up or limiter.
    return g;
}

// --- decibel law -----------------------------------------------------------

DecibelCompressorCore::DecibelCompressorCore(int64_t sampleRate)
    : DynamicsSettings(true), sampleRate_(rateOrDefault(sampleRate))
{
    limiter.reset();
    limiter.setup(sampleRate_.load(), 75.0);
    beginBlock();
}

void DecibelCompressorCore::setSampleRate(int64_t sampleRate)
{
    sampleRate_.store(rateOrDefault(sampleRate), std::memory_order_relaxed);
    limiter.setup(sampleRate_.load(std::memory_order_relaxed), 75.0);
}

void DecibelCompressorCore::beginBlock()
{
    block_ = snapshot(sampleRate_.load(std::memory_order_relaxed));
    thresholdDb_ = -block_.t;
    // Lies 1 dB below the nominal threshold: t = 20 gives -21 dB, about 0.0891. Within that last
    // decibel the gain formula exceeds 1 and is capped there, so the gain starts to fall at the
    // nominal threshold.
    thresholdLinear_ = static_cast<float>(std::exp((-1.0 - block_.t) * kDbToNeper));
    // The share of the overshoot that is removed: ratio 4 gives 0.75, so 8 dB over the threshold
    // become 2 dB. Ratio 1 gives 0 and with it unity gain.
    slope_ = block_.ratio > 0.0f ? (block_.ratio - 1.0f) / block_.ratio : 0.0f;
}

float DecibelCompressorCore::processSample(int c, float* output, float, float x)
{
    // Runs before the detector is refreshed below, so a new magnitude first counts in the next
    // call, whichever channel makes it.
    const double coefficient = detector > envelope[c] ? block_.attackCoefficient : block_.releaseCoefficient;
    envelope[c] = (1.0 - coefficient) * detector + coefficient * envelope[c];
    const int32_t n = counter[c];
    // The count wraps every four calls, which is all it is read for.
    counter[c] = (n + 1) & 3;
    // The logarithm and exponential are paid on one call in four per channel; the gain stands
    // still in between.
    if (n == 3) {
        detector = std::fabs(static_cast<double>(x));
        if (envelope[c] <= thresholdLinear_) {
            gain[c] = 1.0f;
        } else {
            // The envelope is above a positive threshold here, so the logarithm never sees zero.
            // The factor 8.6859 turns it into decibels: an envelope of 0.2 is -13.98 dB, which
            // against -20 dB and slope 0.75 gives -4.52 dB, a gain of about 0.595.
            const double g = std::exp((-8.685889638065037 * std::log(envelope[c]) + thresholdDb_) * slope_ *
                                      kDbToNeper);
            gain[c] = static_cast<float>(std::min(g, 1.0));
        }
        if (envelope[c] < 0.0)
            envelope[c] = 0.0;
    }
    float y = gain[c] * x;
    y = (block_.makeup + 1.0f) * y;
    if (block_.limit)
        y = limiter.limitSample(y);
    *output = y;
    return gain[c];
}

// --- tape saturator --------------------------------------------------------

void TapeSaturator::reset()
{
    // Clears the running state alone; saturation, tone and the block values made from them remain.
    lastMagnitude = lastGain = 0.0f;
    stage1[0] = stage1[1] = stage2[0] = stage2[1] = 0.0f;
}

void TapeSaturator::configure(int kind, float value)
{
    // After this clamp the start value -1 cannot return, so the first saturation setting, even 0,
    // switches the clip stage on for good.
    value = clamp01(value);
    if (kind == 0)
        saturation_.store(value, std::memory_order_relaxed);
    else if (kind == 1)
        tone_.store(value, std::memory_order_relaxed);
}

float TapeSaturator::readValue(int kind) const
{
    if (kind == 0) {
        const float s = saturation_.load(std::memory_order_relaxed);
        return s < 0.0f ? 0.0f : std::pow(10.0f, -0.8f * s);
    }
    return kind == 1 ? tone_.load(std::memory_order_relaxed) : 0.0f;
}

void TapeSaturator::beginBlock()
{
    const float s = saturation_.load(std::memory_order_relaxed);
    // A negative value means saturation was never set; the clip level of 0 then tells
    // processSample() to use a gain of 1.
    if (s < 0.0f) {
        clipLevel_ = 0.0f;
        ceiling_ = 1.0f;
    } else {
        // Saturation 0 gives clip level 1 and ceiling 1. Saturation 1 gives about 0.158 and 0.197,
        // so samples below the clip level are raised by a factor of about 1.24.
        clipLevel_ = std::pow(10.0f, -0.8f * s);
        ceiling_ = 0.9f * std::pow(1.0f - 0.2f * s, 10.0f) + 0.1f;
    }
    // Each low-pass stage moves this share of the way to its input per sample, from 0.5 at the
    // darkest tone to 0.99 at the brightest.
    k_ = 0.5f + 0.49f * tone_.load(std::memory_order_relaxed);
}

float TapeSaturator::processSample(int c, float x)
{
    lastMagnitude = std::fabs(x);
    // Below the clip level the gain is constant; above it the gain is ceiling / magnitude, which
    // pins the output to the ceiling.
    const float g = clipLevel_ > 0.0f ? ceiling_ / std::max(clipLevel_, lastMagnitude) : 1.0f;
    lastGain = g;
    const float y = g * x;
    // The two-pole tone low-pass without resonance; the tiny offset keeps
    // it out of subnormal numbers.
    stage1[c] = stage1[c] + k_ * ((y + 1e-24f) - stage1[c]);
    stage2[c] = stage2[c] + k_ * (stage1[c] - stage2[c]);
    return stage2[c];
}

// --- gate --------------------------------------------------------------------

GateCore::GateCore(int64_t sampleRate) : sampleRate_(rateOrDefault(sampleRate)) { beginBlock(); }

// Lengths in samples are worked out in beginBlock(), so a ramp under way keeps its counter and
// only its length changes.
void GateCore::setSampleRate(int64_t sampleRate)
{
    sampleRate_.store(rateOrDefault(sampleRate), std::memory_order_relaxed);
}

void GateCore::configure(int kind, float value)
{
    value = clamp01(value);
    switch (kind) {
    case 0: threshold_.store(0.35f * value * value * value, std::memory_order_relaxed); break;
    case 1: attackMs_.store(0.1f + 399.9f * value * value, std::memory_order_relaxed); break;
    case 2: releaseMs_.store(0.1f + 3999.9f * value * value, std::memory_order_relaxed); break;
    case 3: holdMs_.store(2000.0f * value * value, std::memory_order_relaxed); break;
    case 4: rangeDb_.store(90.0f * value * value - 90.0f, std::memory_order_relaxed); break;
    default: break;
    }
}

float GateCore::readValue(int kind) const
{
    switch (kind) {
    case 0: return threshold_.load(std::memory_order_relaxed);
    case 1: return attackMs_.load(std::memory_order_relaxed) / 100.0f;
    case 2: return releaseMs_.load(std::memory_order_relaxed) / 100.0f;
    case 3: return holdMs_.load(std::memory_order_relaxed) / 100.0f;
    case 4: return rangeDb_.load(std::memory_order_relaxed) / 100.0f;
    default: return 0.0f;
    }
}

void GateCore::beginBlock()
{
    const float rate = static_cast<float>(sampleRate_.load(std::memory_order_relaxed));
    blockThreshold_ = threshold_.load(std::memory_order_relaxed);
    holdSamples_ = rate * holdMs_.load(std::memory_order_relaxed) * 0.001f;
    releaseSamples_ = rate * releaseMs_.load(std::memory_order_relaxed) * 0.001f;
    attackSamples_ = rate * attackMs_.load(std::memory_order_relaxed) * 0.001f;
    const float range = rangeDb_.load(std::memory_order_relaxed);
    // The lowest range setting means silence rather than -90 dB. A knob at 0.5 gives -67.5 dB, a
    // factor of about 0.00042.
    rangeGain_ = range <= -90.0f ? 0.0f : std::pow(10.0f, range / 20.0f);
}

float GateCore::processSample(int c, float* output, float x)
{
    // These weights are per sample and do not change with the sample rate.
    envelope[c] = static_cast<float>(0.99 * envelope[c] + 0.01 * std::fabs(static_cast<double>(x)));
    if (envelope[c] < blockThreshold_) {
        // gating is 0 while the gate is open, including the hold, and 1 while it closes, is closed
        // or reopens; opening tells the direction of the ramp.
        if (gating[c] == 0) {
            holdCount[c] += 1;
            // A hold of 0 starts closing at the first sample below the threshold. A sample at or
            // above it sets the count back to 0, so the hold needs an unbroken quiet stretch.
            if (static_cast<float>(holdCount[c]) > holdSamples_) {
                gating[c] = 1;
                holdCount[c] = releaseCount[c] = attackCount[c] = 0;
                gain[c] = 1.0f;
                opening[c] = 0;
            }
        } else {
            const float L = releaseSamples_;
            // The level fell again during the attack. The release resumes at the count that
            // matches the present gain, which avoids a jump: gain 0.25 with L = 1000 goes on from
            // 750.
            if (opening[c] == 1) {
                releaseCount[c] = static_cast<int32_t>((1.0f - gain[c]) * L);
                opening[c] = 0;
            }
            // The last step carries the count past L, so the gain ends at or below 0 and the floor
            // further down makes it exactly 0.
            if (static_cast<float>(releaseCount[c]) <= L) {
                releaseCount[c] += 1;
                gain[c] = 1.0f - static_cast<float>(releaseCount[c]) / L;
            }
        }
    } else {
        holdCount[c] = 0;
        if (gating[c] == 1) {
            const float A = attackSamples_;
            // The mirror case: the attack starts from the present gain, so gain 0.25 with A = 400
            // begins at count 100.
            if (opening[c] == 0) {
                attackCount[c] = static_cast<int32_t>(gain[c] * A);
                opening[c] = 1;
            }
            if (static_cast<float>(attackCount[c]) <= A) {
                attackCount[c] += 1;
                gain[c] = static_cast<float>(attackCount[c]) / A;
            } else {
                // Reached one sample after the ramp has ended, with the gain already at 1. opening
                // stays 1 until the next hold runs out.
                gating[c] = 0;
                attackCount[c] = 0;
            }
            // The ramp's last step may pass 1; an open gate passes the signal as it is.
            if (gain[c] > 1.0f)
                gain[c] = 1.0f;
        }
    }
    // Gain 0 stands for the range level in the mix below: gain 0.5 with a range factor of 0.1
    // multiplies the sample by 0.55.
    if (gain[c] < 0.0f)
        gain[c] = 0.0f;
    *output = ((1.0f - gain[c]) * rangeGain_ + gain[c]) * x;
    return gain[c];
}
