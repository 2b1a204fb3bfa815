/*
 * Implements a reverb in which pairs of taps travel round one shared ring, each reading a sample
 * and overwriting it with a rotated, filtered result. The network class turns room size, time and
 * crossovers into tap positions and coefficients, and the kernel runs the audio and glides towards
 * those targets. Time, crossover and hold changes only retarget the glides, while size, seed and
 * tap count need a full rebuild that empties the ring. The fading variant first lowers the gains
 * and rebuilds once enough frames have been reported to it.
 */
#include "TapNetworkReverb.h"

#include <algorithm>
#include <cmath>
#include <cstring>

// Designs a first-order filter with gain gDc at zero frequency, gCorner at f and gTop at half the
// sample rate. f is a fraction of the rate and is held below 0.5, where the tangent has its pole.
// The tiny constants keep k finite: with three equal gains k is 1 and the filter becomes a flat
// gain.
ShelfDesign designShelf(double gDc, double f, double gCorner, double gTop)
{
    const double t = std::tan(std::min(0.49, f) * M_PI);
    const double k = std::sqrt((std::fabs(gCorner * gCorner - gDc * gDc) + 1e-30) /
                               (std::fabs(gTop * gTop - gCorner * gCorner) + 1e-30));
    ShelfDesign d;
    d.b0 = (gTop * k + gDc * t) / (k + t);
    d.c1 = (k - t) / (k + t);
    d.c2 = (gDc * t - gTop * k) / (gTop * k + gDc * t);
    return d;
}

// Each exponent is a decay per sample and n the path length, so an exponent of 1 / 48000 over 4800
// samples gives 0.001^0.1, about 0.5. Zero leaves the level alone, and a negative exponent gives a
// gain above 1.
ShelfDesign designDecayShelf(double eDc, double f, double eCorner, double eTop, double n)
{
    return designShelf(std::pow(0.001, eDc * n), f, std::pow(0.001, eCorner * n), std::pow(0.001, eTop * n));
}

// --- the kernel ------------------------------------------------------------------

PairedTapNetworkKernel::PairedTapNetworkKernel() : buffer_(new float[kBufferLength]())
{
    std::memset(pairs_, 0, sizeof pairs_);
}

PairedTapNetworkKernel::~PairedTapNetworkKernel() = default;

void PairedTapNetworkKernel::setup(int64_t tapCount, int64_t length, const int64_t* positions,
                                   const float* gainsLeft, const float* gainsRight)
{
    // Taps are processed two at a time, so an odd count is rounded down.
    tapCount_ = std::min<int64_t>(std::max<int64_t>(tapCount, 0), kMaxTaps) & ~int64_t{1};
    length_ = std::min<int64_t>(std::max<int64_t>(length, 1), kBufferLength);
    for (int64_t k = 0; k < tapCount_; ++k) {
        Pair& p = pairs_[k / 2];
        const int lane = static_cast<int>(k % 2);
        // Start positions must lie inside the ring, because process() wraps an index only when it
        // exactly equals the length.
        p.index[lane] = std::min<int64_t>(std::max<int64_t>(positions[k], 0), length_ - 1);
        p.gainLeft[lane] = gainsLeft[k];
        p.gainRight[lane] = gainsRight[k];
    }
    for (int64_t i = 0; i < tapCount_ / 2; ++i)
        pairs_[i].lowState = pairs_[i].highState = pairs_[i].allpassState = Lanes{0.0f, 0.0f};
    // Any running glide ends here, with the coefficients at their last targets. The ring itself is
    // not emptied, so clear() has to follow, and it must come second because it takes its size
    // from length_.
    coefficientStepsLeft_ = 0;
    for (int64_t i = 0; i < tapCount_ / 2; ++i)
        std::memcpy(pairs_[i].c, pairs_[i].target, sizeof pairs_[i].c);
}

void PairedTapNetworkKernel::setCoefficients(const float* lowB0, const float* lowZero, const float* lowPole,
                                             const float* highGain, const float* highZero, const float* highPole,
                                             int64_t glideSamples)
{
    for (int64_t k = 0; k < tapCount_; ++k) {
        Pair& p = pairs_[k / 2];
        const int lane = static_cast<int>(k % 2);
        p.target[LowB0][lane] = lowB0[k];
        p.target[LowPole][lane] = lowPole[k];
        // The filter keeps one state per stage, and its output needs zero and pole only as a sum.
        // Storing that sum spares an addition for every tap and frame.
        p.target[LowSum][lane] = lowZero[k] + lowPole[k];
        p.target[HighGain][lane] = highGain[k];
        p.target[HighPole][lane] = highPole[k];
        p.target[HighSum][lane] = highZero[k] + highPole[k];
        // The step starts from the present value, so a new target in the middle of a glide causes
        // no jump.
        for (int c = 0; c < kGlided; ++c)
            p.step[c][lane] = glideSamples > 0 ? (p.target[c][lane] - p.c[c][lane]) / glideSamples : 0.0f;
    }
    if (glideSamples <= 0) {
        for (int64_t i = 0; i < tapCount_ / 2; ++i)
            std::memcpy(pairs_[i].c, pairs_[i].target, sizeof pairs_[i].c);
        coefficientStepsLeft_ = 0;
    } else {
        coefficientStepsLeft_ = glideSamples;
    }
}

void PairedTapNetworkKernel::setGains(int64_t glideSamples, float inputGain, float outputGain)
{
    inputTarget_ = inputGain;
    outputTarget_ = outputGain;
    if (glideSamples <= 0) {
        inputGain_ = inputGain;
        outputGain_ = outputGain;
        gainStepsLeft_ = 0;
        return;
    }
    inputStep_ = (inputGain - inputGain_) / glideSamples;
    outputStep_ = (outputGain - outputGain_) / glideSamples;
    gainStepsLeft_ = glideSamples;
}

void PairedTapNetworkKernel::stepGains(int64_t steps)
{
    steps = std::min(steps, gainStepsLeft_);
    if (steps <= 0)
        return;
    gainStepsLeft_ -= steps;
    // The last step copies the targets instead of adding, so rounding errors from the many small
    // steps do not remain.
    if (gainStepsLeft_ == 0) {
        inputGain_ = inputTarget_;
        outputGain_ = outputTarget_;
    } else {
        inputGain_ += inputStep_ * steps;
        outputGain_ += outputStep_ * steps;
    }
}

void PairedTapNetworkKernel::stepCoefficients(int64_t steps)
{
    // Limiting to the steps left prevents overshoot when skip() passes a large frame count.
    steps = std::min(steps, coefficientStepsLeft_);
    if (steps <= 0)
        return;
    coefficientStepsLeft_ -= steps;
    const int64_t pairs = tapCount_ / 2;
    if (coefficientStepsLeft_ == 0) {
        for (int64_t i = 0; i < pairs; ++i)
            std::memcpy(pairs_[i].c, pairs_[i].target, sizeof pairs_[i].c);
        return;
    }
    const float n = static_cast<float>(steps);
    for (int64_t i = 0; i < pairs; ++i)
        for (int c = 0; c < kGlided; ++c)
            pairs_[i].c[c] += pairs_[i].step[c] * n;
}

void PairedTapNetworkKernel::process(int64_t frames, const float* inL, const float* inR, float* outL, float* outR)
{
    if (frames <= 0)
        return;
    // Each call empties only one portion, which bounds its cost. Until the ring is empty the input
    // is dropped and the glides stand still, so a fade-in set up by a rebuild is not used up
    // during the silence. The call that clears the last portion goes on to process its frames.
    if (clearLeft_ > 0) {
        // Bounded clearing: silence until the whole ring is empty.
        const int64_t n = std::min(clearLeft_, kClearPortion);
        std::memset(buffer_.get() + clearAt_, 0, static_cast<size_t>(n) * sizeof(float));
        clearAt_ += n;
        clearLeft_ -= n;
        if (clearLeft_ > 0) {
            std::memset(outL, 0, static_cast<size_t>(frames) * sizeof(float));
            std::memset(outR, 0, static_cast<size_t>(frames) * sizeof(float));
            return;
        }
    }
    float* const buffer = buffer_.get();
    const int64_t pairs = tapCount_ / 2;
    const int64_t length = length_;
    const float g = allpass_;
    for (int64_t f = 0; f < frames; ++f) {
        float inputGain = inputGain_;
        if (gainStepsLeft_ > 0) {
            inputGain = inputGain_;
            stepGains(1);
        }
        if (coefficientStepsLeft_ > 0)
            stepCoefficients(1);
        const float xl = inL[f] * inputGain, xr = inR[f] * inputGain;
        float sumL = 0.0f, sumR = 0.0f;
        for (int64_t i = 0; i < pairs; ++i) {
            Pair& p = pairs_[i];
            // Alternate pairs rotate in opposite directions.
            const float h = (i & 1) ? -1.0f : 1.0f;
            const float wA = buffer[p.index[0]], wB = buffer[p.index[1]];
            const Lanes w = {wA, wB};
            // The outputs are taken from the ring before rotation and filtering, so new input is
            // first heard when a tap reaches the place where it was written.
            const Lanes left = p.gainLeft * w, right = p.gainRight * w;
            sumL += left[0] + left[1];
            sumR += right[0] + right[1];
            // The rotation with the partner, then the left input at the first
            // tap and the right input at the second.
            const Lanes partner = {h * wB, -h * wA};
            const Lanes in = {xl, xr};
            const Lanes u = (w + partner + in) * p.c[LowB0];
            const Lanes y1 = u + p.c[LowSum] * p.lowState;
            p.lowState = p.c[LowPole] * p.lowState + u;
            const Lanes v = y1 * p.c[HighGain];
            const Lanes y2 = v + p.c[HighSum] * p.highState;
            p.highState = p.c[HighPole] * p.highState + v;
            // A first-order all-pass: it shifts phase but leaves the level at every frequency
            // alone, so diffusion does not alter the decay time.
            const Lanes out = p.allpassState - g * y2;
            p.allpassState = g * out + y2;
            for (int lane = 0; lane < 2; ++lane) {
                // The place just read is overwritten and every tap moves on by one, so the
                // distances between taps stay constant. Each result is read again by the tap
                // behind.
                buffer[p.index[lane]] = out[lane];
                if (++p.index[lane] == length)
                    p.index[lane] = 0;
            }
        }
        outL[f] = sumL * outputGain_;
        outR[f] = sumR * outputGain_;
    }
    processed_ += frames;
}

// Moves the glides on as if the frames had been processed, without touching audio.
void PairedTapNetworkKernel::skip(int64_t frames)
{
    stepGains(frames);
    stepCoefficients(frames);
}

// Filter states are zeroed at once, but the ring is only scheduled for clearing, which keeps this
// call short.
void PairedTapNetworkKernel::clear()
{
    for (Pair& p : pairs_)
        p.lowState = p.highState = p.allpassState = Lanes{0.0f, 0.0f};
    clearAt_ = 0;
    clearLeft_ = length_;
}

// --- the network -----------------------------------------------------------------

namespace {

// The whole state comes from one number, so a given seed reproduces the same tap layout and gains.
struct XorShift {
    uint32_t x, y, z, w;
    explicit XorShift(uint32_t s)
        : x(103797521u * s + 127345612u), y(1293623821u * s + 75162312u), z(127364612u * s + 1562831u),
          w(519258261u * s + 198612848u)
    {
    }
    uint32_t draw()
    {
        const uint32_t t = x ^ (x << 15);
        x = y;
        y = z;
        z = w;
        w = w ^ (w >> 21) ^ t ^ (t >> 4);
        return w;
    }
};

// Returns n itself if it is prime, otherwise the next prime above it; 9 gives 11. Trial division
// stops at the square root.
int64_t nextPrime(int64_t n)
{
    for (;; ++n) {
        bool prime = n >= 2;
        for (int64_t d = 2; d * d <= n; ++d)
            if (n % d == 0) {
                prime = false;
                break;
            }
        if (prime)
            return n;
    }
}

} // namespace

TapNetworkReverb::TapNetworkReverb(TapNetworkKernel* kernel, float rate) : kernel_(kernel), rate_(rate)
{
    rebuildNow();
}

TapNetworkReverb::~TapNetworkReverb() = default;

float TapNetworkReverb::coefficient(int which, int k) const
{
    const float* arrays[6] = {lowB0_, lowZero_, lowPole_, highGain_, highZero_, highPole_};
    return arrays[which][k];
}

void TapNetworkReverb::clear()
{
    // During hold the request is ignored, so the frozen tail survives.
    if (!hold_ && kernel_)
        kernel_->clear();
}

void TapNetworkReverb::setRoomSize(float ms)
{
    if (ms == roomSize_)
        return;
    roomSize_ = ms;
    rebuild();
}

void TapNetworkReverb::setSeed(int64_t seed)
{
    if (seed == seed_)
        return;
    seed_ = seed;
    rebuild();
}

void TapNetworkReverb::setQuality(int64_t pairs)
{
    // The argument counts pairs while tapCount_ counts taps, hence the factor 2.
    const int64_t n = 2 * std::min<int64_t>(std::max<int64_t>(pairs, 1), kMaxTaps / 2);
    if (n == tapCount_)
        return;
    tapCount_ = n;
    rebuild();
}

void TapNetworkReverb::setTime(float ms)
{
    if (ms == time_)
        return;
    time_ = ms;
    // In hold the new time is only stored; releasing hold computes everything from the stored
    // values. The gains are updated too because the input level depends on the time.
    if (!hold_) {
        updateCoefficients(0.02f);
        updateGains(0.02f);
    }
}

void TapNetworkReverb::setLowCrossover(float hz)
{
    if (hz == lowCrossover_)
        return;
    lowCrossover_ = hz;
    if (!hold_)
        updateCoefficients(0.02f);
}

void TapNetworkReverb::setLowTimeMultiplier(float m)
{
    if (m == lowTimeMultiplier_)
        return;
    lowTimeMultiplier_ = m;
    if (!hold_)
        updateCoefficients(0.02f);
}

void TapNetworkReverb::setHighCrossover(float hz)
{
    // Written as a negation so that NaN is rejected along with zero and negative values.
    if (!(hz > 0.0f) || hz == highCrossover_)
        return;
    highCrossover_ = hz;
    if (!hold_)
        updateCoefficients(0.02f);
}

void TapNetworkReverb::setHighTimeMultiplier(float m)
{
    if (m == highTimeMultiplier_)
        return;
    highTimeMultiplier_ = m;
    if (!hold_)
        updateCoefficients(0.02f);
}

void TapNetworkReverb::setHold(bool on)
{
    if (on == hold_)
        return;
    // The flag has to change first, since both updates read it.
    hold_ = on;
    updateCoefficients(0.02f);
    updateGains(0.02f);
}

void TapNetworkReverb::setDiffusion(float hz)
{
    diffusion_ = hz;
    // At a quarter of the rate t is 1 and g is 0, which turns the all-pass into a plain one-sample
    // delay. Lower frequencies bring g closer to 1.
    const float t = std::tan(std::min(0.49f, hz / rate_) * 3.141592f);
    const float g = (1.0f - t) / (1.0f + t);
    if (kernel_)
        kernel_->setDiffusionCoefficient(g);
}

void TapNetworkReverb::rebuild() { rebuildNow(); }

void TapNetworkReverb::rebuildNow()
{
    ++rebuilds_;
    const int64_t n = tapCount_;
    // The room size is the mean spacing between taps: 32 taps at 10 ms and 48000 Hz need 15360
    // samples before rounding up to a prime. The length is at least n, so every tap can find its
    // own place.
    int64_t length = std::max<int64_t>(n, static_cast<int64_t>(n * static_cast<double>(roomSize_) * rate_ / 1000.0 + 0.5));
    if (length >= 4)
        length = std::min<int64_t>(nextPrime(length), PairedTapNetworkKernel::kBufferLength);
    length_ = length;

    XorShift random(static_cast<uint32_t>(seed_));
    for (int64_t k = 0; k < n; ++k) {
        for (;;) {
            const double at = random.draw() * (1.0 / 4294967296.0) * static_cast<double>(length);
            const int64_t p = std::min<int64_t>(std::max<int64_t>(static_cast<int64_t>(at), 0), length - 1);
            bool taken = false;
            // Occupied places are drawn again, because two taps on one place would overwrite each
            // other's result for good.
            for (int64_t j = 0; j < k && !taken; ++j)
                taken = positions_[j] == p;
            if (!taken) {
                positions_[k] = p;
                break;
            }
        }
    }
    // Finds for each tap the nearest one ahead of it in the ring, whose output it will read later.
    // A distance of zero or less wraps round, so a tap never selects itself. As positions are
    // distinct, the links form a single cycle.
    for (int64_t k = 0; k < n; ++k) {
        next_[k] = static_cast<int>(k);
        int64_t best = length;
        for (int64_t l = 0; l < n; ++l) {
            int64_t d = positions_[l] - positions_[k];
            if (d <= 0)
                d += length;
            if (d < best) {
                best = d;
                next_[k] = static_cast<int>(l);
            }
        }
    }
    const float a = 4.0f * std::sqrt(static_cast<float>(length) / (rate_ * static_cast<float>(n / 2)));
    for (int64_t k = 0; k < n; ++k) {
        const float u = static_cast<float>(random.draw() * (1.0 / 4294967296.0 + 1.0 / 18446744073709551616.0));
        // The angle stays within about 11 degrees either way. A tap that reads from an even tap,
        // which takes the left input, sounds mainly on the left, and one that reads from an odd
        // tap mainly on the right. The squares of both gains add up to a * a.
        const float theta = (u - 0.5f) * 3.141592f * 0.125f;
        const float odd = (next_[k] & 1) ? 1.0f : 0.0f;
        gainsLeft_[k] = a * ((1.0f - odd) * std::cos(theta) - odd * std::sin(theta));
        gainsRight_[k] = a * (odd * std::cos(theta) + (1.0f - odd) * std::sin(theta));
    }
    if (kernel_) {
        // The order matters: setup() fixes the tap count used by the coefficients, the gains drop
        // to zero at once so that the next update fades in, and clear() needs the new length. The
        // qualified calls bypass the overrides of a derived class.
        kernel_->setup(n, length, positions_, gainsLeft_, gainsRight_);
        kernel_->setGains(0, 0.0f, 0.0f);
        TapNetworkReverb::updateCoefficients(0.0f);
        TapNetworkReverb::updateGains(0.02f);
        kernel_->clear();
    } else {
        TapNetworkReverb::updateCoefficients(0.0f);
    }
}

void TapNetworkReverb::updateCoefficients(float glideSeconds)
{
    const float b = hold_ ? 0.0f : 1000.0f / (time_ * rate_);
    const int64_t n = tapCount_;
    for (int64_t i = 0; i < n; ++i) {
        // Tap i reads what tap j wrote l samples earlier, so the loss for that path belongs in the
        // filters of j. The cycle of links ensures that every tap is set exactly once.
        const int j = next_[i];
        int64_t l = positions_[j] - positions_[i];
        if (l <= 0)
            l += length_;
        l += 1;
        // Two filter stages share the loss, so each takes a square root. The 0.7071 offsets the
        // gain of the rotation, which is the square root of 2.
        const float m = std::sqrt(std::pow(0.001f, static_cast<float>(l) * b) * 0.70710677f);
        if (b > 0.0f) {
            const float d = lowTimeMultiplier_, e = highTimeMultiplier_;
            // The shelves correct the exponent b already contained in m. With d = 2 the low
            // exponent is -b/2, leaving b/2 in total and doubling the decay time at the bottom.
            const ShelfDesign low =
                designDecayShelf(b / d - b, std::min(0.49f, lowCrossover_ / rate_), b / std::sqrt(d) - b, 0.0, l);
            const ShelfDesign high =
                designDecayShelf(0.0, std::min(0.49f, highCrossover_ / rate_), b / std::sqrt(e) - b, b / e - b, l);
            lowB0_[j] = static_cast<float>(low.b0 * m);
            lowZero_[j] = static_cast<float>(low.c2);
            lowPole_[j] = static_cast<float>(low.c1);
            highGain_[j] = static_cast<float>(-(m * high.b0));
            highZero_[j] = static_cast<float>(high.c2);
            highPole_[j] = static_cast<float>(high.c1);
        } else {
            // In hold b is 0, so the two stages multiply to 0.7071 and the loop neither grows nor
            // decays.
            lowB0_[j] = m;
            highGain_[j] = -m;
            lowZero_[j] = lowPole_[j] = highZero_[j] = highPole_[j] = 0.0f;
        }
    }
    if (kernel_)
        kernel_->setCoefficients(lowB0_, lowZero_, lowPole_, highGain_, highZero_, highPole_,
                                 static_cast<int64_t>(glideSeconds * rate_));
}

void TapNetworkReverb::updateGains(float glideSeconds)
{
    if (!kernel_)
        return;
    // Longer times get less input, since more energy builds up: 4000 ms with 32 taps gives 0.5 / 4
    // = 0.125. Hold closes the input.
    const float in = hold_ ? 0.0f : std::sqrt(1000.0f / time_) / std::sqrt(tapCount_ * 0.5f);
    kernel_->setGains(static_cast<int64_t>(glideSeconds * rate_), in, 1.0f);
}

// --- with fade ---------------------------------------------------------------------

TapNetworkReverbWithFade::~TapNetworkReverbWithFade() = default;

void TapNetworkReverbWithFade::rebuild()
{
    // A rebuild empties the ring and would destroy the held tail, so it waits for release.
    if (hold_) {
        rebuildDeferred_ = true;
        return;
    }
    // At least one sample, because a count of zero means that no rebuild is pending.
    const int64_t n = std::max<int64_t>(1, static_cast<int64_t>(fadeMs_ * rate_ / 1000.0f));
    if (kernel_)
        kernel_->setGains(n, 0.0f, 0.0f);
    fadeLeft_ = n;
    rebuildDeferred_ = false;
}

void TapNetworkReverbWithFade::updateCoefficients(float glideSeconds)
{
    // Updates during the fade are dropped, or they would undo the fade to silence. Nothing is
    // lost, as the rebuild reads the stored settings.
    if (fadeLeft_ < 1)
        TapNetworkReverb::updateCoefficients(glideSeconds);
}

void TapNetworkReverbWithFade::updateGains(float glideSeconds)
{
    if (fadeLeft_ < 1)
        TapNetworkReverb::updateGains(glideSeconds);
}

void TapNetworkReverbWithFade::advance(int64_t frames)
{
    if (fadeLeft_ <= 0)
        return;
    fadeLeft_ -= frames;
    if (fadeLeft_ <= 0) {
        // The count is zeroed before the rebuild so that no fade is pending while the new layout
        // is installed.
        fadeLeft_ = 0;
        rebuildNow();
    }
}

// Skips the rest of the fade. A rebuild put off by hold has no fade count and stays deferred.
void TapNetworkReverbWithFade::finishPendingRebuild()
{
    if (fadeLeft_ > 0) {
        fadeLeft_ = 0;
        rebuildNow();
    }
}

void TapNetworkReverbWithFade::setHold(bool on)
{
    // The base call must clear hold_ first, or rebuild() would defer itself again.
    TapNetworkReverb::setHold(on);
    if (!on && rebuildDeferred_)
        rebuild();
}
