#include "NonlinearSvf.h"

#include <algorithm>
#include <cmath>

namespace {

bool svfStateIsClean(float v) {
    const int kind = std::fpclassify(v);
    return kind == FP_ZERO || kind == FP_NORMAL;
}

// One iteration of the state-variable recursion.
struct SvfStep {
    float low;
    float high;
    float band;
};

inline SvfStep svfIterate(float u, float& low, float& band, float f, float q, float n) {
    const float newLow = low + f * band;
    const float high = u - q * band - newLow;
    const float newBand = band + f * high - n * (band * band * band);
    low = newLow;
    band = newBand;
    return {newLow, high, newBand};
}

// Runs both iterations of one sample and returns the mean of the chosen output.
inline float svfTwiceMean(float u, float& low, float& band, float f, float q, float n, float SvfStep::*output) {
    const float first = svfIterate(u, low, band, f, q, n).*output;
    const float second = svfIterate(u, low, band, f, q, n).*output;
    return (first + second) * 0.5f;
}

inline float svfHardLimit(float u) {
    return (std::fabs(u + 1.0f) - std::fabs(u - 1.0f)) * 0.5f;
}

const SvfWeightRamp kSvfFreshRamp = {-1.0f, 0.001f, -1.0f, 0.001f, 1.0f, 0.0f};

} // namespace

NonlinearSvf::NonlinearSvf()
    : sampleRate(44100.0f), cutoff(1000.0f), base(0.0f), nonlinearity(0.0f), f(0.0712229f), q(2.0f),
      low1(0.0f), band1(0.0f), low2(0.0f), band2(0.0f), morph(0.0f), lowWeight(kSvfFreshRamp),
      highWeight(kSvfFreshRamp) {}

bool NonlinearSvf::resetIfInvalid() {
    if (svfStateIsClean(low1) && svfStateIsClean(band1) && svfStateIsClean(low2) && svfStateIsClean(band2))
        return true;
    low1 = band1 = low2 = band2 = 0.0f;
    return false;
}

void NonlinearSvf::tune(float cutoffHz) {
    cutoff = cutoffHz;
    const double s = 2.0 * std::sin(M_PI * static_cast<double>(cutoffHz) / (2.0 * static_cast<double>(sampleRate)));
    f = static_cast<float>(std::min(0.9, s));
    q = std::min(std::min(2.0f * (1.0f - std::pow(base, 0.25f)), 2.0f / f - f / 2.0f), 2.0f);
}

void NonlinearSvf::setCrisp(float cutoffHz, float resonance) {
    base = 0.9f * resonance;
    nonlinearity = 0.0f;
    tune(cutoffHz);
}

void NonlinearSvf::setJuicy24(float cutoffHz, float resonance) {
    base = 0.9f * resonance;
    nonlinearity = 0.03f * base;
    tune(cutoffHz);
}

void NonlinearSvf::setJuicy12(float cutoffHz, float resonance) {
    base = static_cast<double>(resonance) < 0.01 ? 0.009f : 0.9f * resonance;
    nonlinearity = 0.03f * base;
    tune(cutoffHz);
}

void NonlinearSvf::setMorphTargets(float value) {
    morph = value;
    const float m = std::clamp(value, 0.0f, 1.0f);
    const float rest = 1.0f - m;
    lowWeight.retarget(1.0f - m * m * m);
    highWeight.retarget(1.0f - rest * rest * rest);
}

void NonlinearSvf::setMorphing(float cutoffHz, float resonance, float value) {
    setJuicy12(cutoffHz, resonance);
    setMorphTargets(value);
}

void NonlinearSvf::setMorphing24(float cutoffHz, float resonance, float value) {
    setJuicy24(cutoffHz, resonance);
    setMorphTargets(value);
}

// The blow-up guard: a band state beyond 100 clears the states; the half of the
// output that iteration made is replaced by the input sample.
void NonlinearSvf::processLowpass(float* buffer, int count) {
    resetIfInvalid();
    float low = low1, band = band1;
    for (int i = 0; i < count; ++i) {
        const float u = buffer[i];
        float first = svfIterate(u, low, band, f, q, nonlinearity).low;
        if (std::fabs(band) > 100.0f) {
            low = band = 0.0f;
            first = u;
        }
        const float second = svfIterate(u, low, band, f, q, nonlinearity).low;
        if (std::fabs(band) > 100.0f) {
            low = band = 0.0f;
            buffer[i] = u;
        } else {
            buffer[i] = (first + second) * 0.5f;
        }
    }
    low1 = low;
    band1 = band;
}

void NonlinearSvf::processLinearLowpass(float* buffer, int count) {
    resetIfInvalid();
    float low = low1, band = band1;
    for (int i = 0; i < count; ++i)
        buffer[i] = svfTwiceMean(buffer[i], low, band, f, q, 0.0f, &SvfStep::low);
    low1 = low;
    band1 = band;
}

void NonlinearSvf::processHighpass(float* buffer, int count) {
    resetIfInvalid();
    float low = low1, band = band1;
    for (int i = 0; i < count; ++i) {
        buffer[i] = svfTwiceMean(buffer[i], low, band, f, q, nonlinearity, &SvfStep::high);
    }
    low1 = low;
    band1 = band;
}

void NonlinearSvf::processBandpass(float* buffer, int count) {
    resetIfInvalid();
    float low = low1, band = band1;
    for (int i = 0; i < count; ++i) {
        buffer[i] = svfTwiceMean(buffer[i], low, band, f, q, nonlinearity, &SvfStep::band);
    }
    low1 = low;
    band1 = band;
}

void NonlinearSvf::processMorphing(float* buffer, int count) {
    resetIfInvalid();
    float low = low1, band = band1;
    for (int i = 0; i < count; ++i) {
        lowWeight.advance();
        highWeight.advance();
        const float wl = lowWeight.current, wh = highWeight.current;
        const float u = buffer[i];
        const SvfStep a = svfIterate(u, low, band, f, q, nonlinearity);
        float first = wl * a.low + wh * a.high;
        if (std::fabs(band) > 100.0f) {
            low = band = 0.0f;
            first = u;
        }
        const SvfStep b = svfIterate(u, low, band, f, q, nonlinearity);
        if (std::fabs(band) > 100.0f) {
            low = band = 0.0f;
            buffer[i] = u;
        } else {
            buffer[i] = (first + (wl * b.low + wh * b.high)) * 0.5f;
        }
    }
    low1 = low;
    band1 = band;
}

void NonlinearSvf::processLowpass24(float* buffer, int count) {
    resetIfInvalid();
    float l1 = low1, b1 = band1, l2 = low2, b2 = band2;
    for (int i = 0; i < count; ++i) {
        const float u = buffer[i];
        const float s1 = svfTwiceMean(u, l1, b1, f, q, nonlinearity, &SvfStep::low);
        const float s2 = svfTwiceMean(s1, l2, b2, f, q, nonlinearity, &SvfStep::low);
        buffer[i] = s2;
    }
    low1 = l1; band1 = b1; low2 = l2; band2 = b2;
}

void NonlinearSvf::processHighpass24(float* buffer, int count) {
    resetIfInvalid();
    float l1 = low1, b1 = band1, l2 = low2, b2 = band2;
    for (int i = 0; i < count; ++i) {
        const float u = svfHardLimit(buffer[i]);
        const float s1 = svfTwiceMean(u, l1, b1, f, q, nonlinearity, &SvfStep::high);
        const float s2 = svfTwiceMean(s1, l2, b2, f, q, nonlinearity, &SvfStep::high);
        buffer[i] = s2;
    }
    low1 = l1; band1 = b1; low2 = l2; band2 = b2;
}

void NonlinearSvf::processBandpass24(float* buffer, int count) {
    resetIfInvalid();
    float l1 = low1, b1 = band1, l2 = low2, b2 = band2;
    for (int i = 0; i < count; ++i) {
        const float u = buffer[i];
        const float s1 = svfTwiceMean(u, l1, b1, f, q, nonlinearity, &SvfStep::band);
        const float s2 = svfTwiceMean(s1, l2, b2, f, q, nonlinearity, &SvfStep::band);
        buffer[i] = s2;
    }
    low1 = l1; band1 = b1; low2 = l2; band2 = b2;
}

void NonlinearSvf::processMorphing24(float* buffer, int count) {
    resetIfInvalid();
    float l1 = low1, b1 = band1, l2 = low2, b2 = band2;
    for (int i = 0; i < count; ++i) {
        lowWeight.advance();
        highWeight.advance();
        const float wl = lowWeight.current, wh = highWeight.current;
        const float u = svfHardLimit(buffer[i]);
        const SvfStep a1 = svfIterate(u, l1, b1, f, q, nonlinearity);
        const SvfStep a2 = svfIterate(u, l1, b1, f, q, nonlinearity);
        const float s1 = wl * (a1.low + a2.low) * 0.5f + wh * (a1.high + a2.high) * 0.5f;
        const SvfStep c1 = svfIterate(s1, l2, b2, f, q, nonlinearity);
        const SvfStep c2 = svfIterate(s1, l2, b2, f, q, nonlinearity);
        buffer[i] = wl * (c1.low + c2.low) * 0.5f + wh * (c1.high + c2.high) * 0.5f;
    }
    low1 = l1; band1 = b1; low2 = l2; band2 = b2;
}
