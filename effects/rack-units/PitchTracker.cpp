/*
 * Finds the pitch by comparing the signal with itself at each lag of a table and taking the lag of
 * the first strong match. setup builds the lags and the ring and must run before process gives
 * anything but -1. In process, the first call of a pair marks where new samples begin and
 * estimates from the older sums; the second mirrors the ring and lets updateSums bring the sums up
 * to date. Sums and ring contents belong together, so reset clears both.
 */
#include "PitchTracker.h"

#include <algorithm>
#include <cmath>
#include <cstring>

PitchTracker::PitchTracker() = default;

PitchTracker::~PitchTracker() {
    delete[] ring_;
}

void PitchTracker::setup(int decimation, float sampleRate, float minimumFrequency, float threshold) {
    decimation = std::max(1, std::min(decimation, 32));
    sampleRate_ = sampleRate;
    decimation_ = decimation;
    samplesPerBlock_ = 32 / decimation;
    decimatedRate_ = sampleRate / static_cast<float>(decimation);
    filter_.sampleRate = sampleRate;
    filter_.setCutoff(5000.0f / static_cast<float>(decimation));

    lagCount_ = 0;
    for (int lag = 3; lag <= 9; ++lag)
        lags_[lagCount_++] = lag;
    const double rate = decimatedRate_;
    const double ratio = rate / 9.0 / minimumFrequency;
    for (int n = 140; n >= 0; --n) {
        // Frequencies run geometrically from a ninth of the decimated rate down to the minimum.
        // The small addition keeps a period such as 9 from being truncated to 8.
        const double period = rate / (std::pow(ratio, n / 140.0) * minimumFrequency) + 0.00001;
        const int32_t lag = static_cast<int32_t>(period);
        // Room is kept for the extra lag appended below.
        if (lag != lags_[lagCount_ - 1] && lagCount_ < kMaxLags - 1)
            lags_[lagCount_++] = lag;
    }
    // A peak needs a neighbour on both sides, so one more lag follows the longest candidate at the
    // same spacing: 215 and 220 are followed by 225.
    lags_[lagCount_] = 2 * lags_[lagCount_ - 1] - lags_[lagCount_ - 2];
    ++lagCount_;
    maxLag_ = lags_[lagCount_ - 1];

    // Room for the window behind readIndex_ plus two new blocks. A longest lag of 225 with 8
    // samples per block needs 578, so the ring gets 1024; a power of two lets ringMask_ wrap the
    // index.
    const int needed = (5 * maxLag_) / 2 + 2 * samplesPerBlock_;
    int size = 2;
    while (size < needed)
        size *= 2;
    ringSize_ = size;
    ringMask_ = size - 1;
    delete[] ring_;
    ring_ = new int16_t[2 * static_cast<size_t>(size)]();
    // The ratio ab / (a² + b²) cannot exceed one half, so a threshold on a 0..1 scale is halved to
    // match.
    threshold_ = threshold * 0.5f;
    reset();
}

void PitchTracker::reset() {
    std::memset(cross_, 0, sizeof(cross_));
    std::memset(energy_, 0, sizeof(energy_));
    if (ring_)
        std::memset(ring_, 0, sizeof(int16_t) * static_cast<size_t>(ringSize_));
    writeIndex_ = 0;
    readIndex_ = 0;
    filter_.x1 = 0.0f;
    filter_.y1 = 0.0f;
    phase_ = 0;
    lastResult_ = -1.0f;
}

// Adds the pairs the new samples form and removes those that leave the window. For lag f the sum
// holds 2 * maxLag_ - 1 - f pairs. The integer rounding is the same on entry and exit, so nothing
// accumulates.
void PitchTracker::updateSums() {
    const int n = 2 * samplesPerBlock_;
    const int16_t* r = ring_;
    for (int i = 0; i < lagCount_; ++i) {
        const int f = lags_[i];
        int64_t cross = cross_[i];
        int64_t energy = energy_[i];
        for (int j = 0; j < n; ++j) {
            const int32_t a = r[readIndex_ - f + j];
            const int32_t b = r[readIndex_ + j];
            // Samples stay within ±32767, so the two squares add up to at most 2147352578, which
            // still fits a signed 32-bit value.
            energy += static_cast<uint32_t>(a * a + b * b) / 512u;
            cross += (a * b) >> 9;
        }
        const int s = readIndex_ - 2 * maxLag_ + 1;
        for (int j = 0; j < n; ++j) {
            const int32_t a = r[s + j];
            const int32_t b = r[s + f + j];
            cross -= (a * b) >> 9;
            energy -= static_cast<uint32_t>(a * a + b * b) / 512u;
        }
        cross_[i] = cross;
        energy_[i] = energy;
    }
}

float PitchTracker::estimate() {
    for (int i = 0; i < lagCount_; ++i) {
        ratio_[i] = (cross_[i] >= 16384 && energy_[i] >= 16384)
                        ? static_cast<float>(cross_[i]) / static_cast<float>(energy_[i])
                        : -0.5f;
    }
    int first = -1;
    for (int i = 0; i + 1 < lagCount_; ++i) {
        // Short lags match almost any smooth signal. The search therefore waits until the ratio
        // has fallen to zero or below and risen again.
        if (ratio_[i + 1] > 0.0f && ratio_[i] <= 0.0f) {
            first = i;
            break;
        }
    }
    if (first < 0)
        return -1.0f;
    float largest = ratio_[first + 1];
    for (int i = first + 1; i < lagCount_; ++i)
        largest = std::max(largest, ratio_[i]);
    // The first peak within 15 percent of the largest wins, which favours the true period over its
    // multiples.
    const float limit = 0.85f * largest;
    int peak = -1;
    for (int k = first + 2; k <= lagCount_ - 2; ++k) {
        if (ratio_[k] > limit && ratio_[k] > ratio_[k - 1] && ratio_[k] > ratio_[k + 1]) {
            peak = k;
            break;
        }
    }
    if (peak < 0 || !(ratio_[peak] > threshold_))
        return -1.0f;
    const double h = lags_[peak - 1], l = lags_[peak], m = lags_[peak + 1];
    const double P = ratio_[peak - 1] / ((h - l) * (h - m));
    const double Q = ratio_[peak] / ((l - h) * (l - m));
    const double R = ratio_[peak + 1] / ((m - h) * (m - l));
    // The top of the parabola through three unevenly spaced points. Lags 99, 100, 101 with ratios
    // 0.4, 0.5, 0.45 put it near 100.17, or about 110.07 Hz at a rate of 11025.
    const double vertex = ((l + m) * P + (m + h) * Q + (h + l) * R) / (2.0 * (P + Q + R));
    const float result = static_cast<float>(decimatedRate_ / vertex);
    return std::isnan(result) ? -1.0f : result;
}

float PitchTracker::process(const float* input) {
    if (ring_ == nullptr)
        return -1.0f;
    if (phase_ == 0)
        readIndex_ = writeIndex_;
    filter_.processBlock(scratch_, input);
    for (int k = 0; k < 32; k += decimation_) {
        const float x = std::min(1.0f, std::max(-1.0f, scratch_[k]));
        ring_[writeIndex_] = static_cast<int16_t>(x * 32767.0f);
        writeIndex_ = (writeIndex_ + 1) & ringMask_;
    }
    if (phase_ == 1) {
        // The second copy lets updateSums read straight across the ring's end without masking. If
        // the new samples did not wrap, readIndex_ moves into that copy so that older samples lie
        // below it.
        std::memcpy(ring_ + ringSize_, ring_, sizeof(int16_t) * static_cast<size_t>(ringSize_));
        if (readIndex_ < writeIndex_)
            readIndex_ += ringSize_;
        updateSums();
        phase_ = 0;
        return lastResult_;
    }
    lastResult_ = estimate();
    phase_ = 1;
    return lastResult_;
}

void fillRaisedCosine(float table[257]) {
    const double pi = 3.1415927410125732;
    for (int i = 0; i < 256; ++i)
        table[i] = static_cast<float>((1.0 - std::cos(i * pi / 256.0)) * 0.5);
    table[256] = 1.0f;
}
