/*
 * Sweeps one knob from low-pass through a nearly flat centre to high-pass, using two linear
 * state-variable stages. setPosition moves the knob, picks the mode and the mix weights and tunes
 * the one stage that mode names; the processing calls then read those values unchanged until the
 * next setPosition. The block calls work on local copies of the stage states, written back when
 * SweepRun is destroyed. In modes 1 and 2 processSample chains the two stages, while the block
 * calls feed the input to both.
 */
#include "SweepFilter.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>

namespace {

// The fields are set before tune is called, so it sees the new values. Of the coefficients, the
// step functions here read f and q alone.
void sweepTuneStage(NonlinearSvf& stage, float cutoffHz, float base) {
    stage.base = base;
    stage.nonlinearity = 0.0f;
    stage.tune(cutoffHz);
}

// Replaces the whole stage, its sample rate included, so a rate set earlier has to be set again
// after init.
void sweepInitStage(NonlinearSvf& stage) {
    stage = NonlinearSvf();
}

// Two linear iterations on one input; returns the low-pass and high-pass means.
inline void sweepStep(NonlinearSvf& s, float u, float& lowOut, float& highOut) {
    // The order matters: low uses the old band, high the new low, and band the new high. With f =
    // 0.5, q = 1, zero states and u = 1, the lows are 0 and 0.25 and the highs 1 and 0.25, giving
    // means of 0.125 and 0.625.
    const float l1 = s.low1 + s.f * s.band1;
    const float h1 = u - s.q * s.band1 - l1;
    const float b1 = s.band1 + s.f * h1;
    const float l2 = l1 + s.f * b1;
    const float h2 = u - s.q * b1 - l2;
    const float b2 = b1 + s.f * h2;
    s.low1 = l2;
    s.band1 = b2;
    lowOut = (l1 + l2) * 0.5f;
    highOut = (h1 + h2) * 0.5f;
}

// Runs the full step, so it advances the stage by one sample; calling sweepHigh on the same stage
// for the same sample would advance it twice.
inline float sweepLow(NonlinearSvf& s, float u) {
    float low, high;
    sweepStep(s, u, low, high);
    return low;
}

inline float sweepHigh(NonlinearSvf& s, float u) {
    float low, high;
    sweepStep(s, u, low, high);
    return high;
}

} // namespace

void SweepFilter::init() {
    sweepInitStage(highStage);
    sweepInitStage(lowStage);
    mode = 0;
    directGain = 0.0f;
    filteredGain = 1.0f;
    target = 0.5f;
    knob = 0.5f;
    // knob must be set first, since the slew starts from it. Exactly 0.5 falls to the last branch
    // of setPosition, so the filter starts in mode 3 with the high-pass near 4.9 Hz.
    setPosition(0.5f, 0.0f);
}

void SweepFilter::setSampleRate(float rate) {
    // The coefficients are not recomputed here; a stage gets new ones when setPosition next tunes
    // it.
    for (NonlinearSvf* stage : {&highStage, &lowStage}) {
        stage->sampleRate = rate;
        stage->low1 = stage->band1 = stage->low2 = stage->band2 = 0.0f;
    }
}

void SweepFilter::setPosition(float t, float resonance) {
    const double k = knob;
    float slew;
    // The step size follows the old knob position and shrinks near the centre: crossing 0.495 to
    // 0.505 takes about 50 calls at 0.0002. The largest step, 0.005, is smaller than either half
    // of the centre band, so neither half can be jumped over.
    if (k > 0.495 && k < 0.505)
        slew = 0.0002f;
    else if (k > 0.49 && k < 0.51)
        slew = 0.001f;
    else
        slew = 0.005f;
    target = t;
    if (t > knob)
        knob = (t - knob < slew) ? t : knob + slew;
    else
        knob = (knob - t < slew) ? t : knob - slew;

    // Caps the stage's base at 0.81.
    const float base = std::min(0.9f, resonance) * 0.9f;
    directGain = 0.0f;
    filteredGain = 1.0f;
    if (static_cast<double>(knob) < 0.49) {
        mode = 0;
        // The cube gives finer control at low frequencies: knob 0.245 gives x = 0.5 and 2500 Hz,
        // and 0.49 gives the full 20000 Hz.
        const float x = knob / 0.49f;
        sweepTuneStage(lowStage, x * x * x * 20000.0f, base);
    } else if (static_cast<double>(knob) > 0.49 && knob < 0.5f) {
        mode = 1;
        // u falls from 1 at 0.49 to 0 at 0.5, so the filtered weight joins mode 0 without a step.
        // At 0.495 the weights are 0.25 filtered and 0.75 direct.
        const float u = (0.5f - knob) * 100.0f;
        filteredGain = u * u;
        directGain = 1.0f - u * u;
        sweepTuneStage(lowStage, 20000.0f, base);
    } else if (knob > 0.5f && knob < 0.51f) {
        mode = 2;
        // Mirrors mode 1: u rises from 0 at 0.5 to 1 at 0.51, where mode 3 takes over at the same
        // 5 Hz.
        const float u = (knob - 0.51f) * 100.0f + 1.0f;
        filteredGain = u * u;
        directGain = 1.0f - u * u;
        sweepTuneStage(highStage, 5.0f, base);
    } else {
        mode = 3;
        // Knob 0.755 gives x = 0.45 and about 1828 Hz; the 10000 Hz cap is reached near knob 0.94.
        const float x = (knob - 0.51f) / 0.49f * 0.9f;
        sweepTuneStage(highStage, std::min(10000.0f, x * x * x * 20000.0f + 5.0f), base);
    }
}

float SweepFilter::processSample(float x) {
    switch (mode) {
    case 0:
        return sweepLow(lowStage, x);
    case 1: {
        const float h = sweepHigh(highStage, x);
        return directGain * h + filteredGain * sweepLow(lowStage, h);
    }
    case 2: {
        const float l = sweepLow(lowStage, x);
        return directGain * l + filteredGain * sweepHigh(highStage, l);
    }
    case 3:
        return sweepHigh(highStage, x);
    default:
        return x;
    }
}

namespace {

// One stage's states and coefficients in locals for a block: the buffer could
// alias the record, which would send every state through memory each sample.
struct SweepStageRun {
    float low, band, f, q;
    explicit SweepStageRun(const NonlinearSvf& s) : low(s.low1), band(s.band1), f(s.f), q(s.q) {}
    void storeTo(NonlinearSvf& s) const {
        s.low1 = low;
        s.band1 = band;
    }
    // sweepStep's two linear iterations.
    void step(float u, float& lowOut, float& highOut) {
        const float l1 = low + f * band;
        const float h1 = u - q * band - l1;
        const float b1 = band + f * h1;
        const float l2 = l1 + f * b1;
        const float h2 = u - q * b1 - l2;
        const float b2 = b1 + f * h2;
        low = l2;
        band = b2;
        lowOut = (l1 + l2) * 0.5f;
        highOut = (h1 + h2) * 0.5f;
    }
};

// A filter's block loop: both stages in locals, the mode's output per sample.
struct SweepRun {
    SweepFilter& filter;
    SweepStageRun lowStage, highStage;
    explicit SweepRun(SweepFilter& f) : filter(f), lowStage(f.lowStage), highStage(f.highStage) {}
    // The filter's own states are stale until this runs, so nothing may read them while a SweepRun
    // is alive.
    ~SweepRun() {
        lowStage.storeTo(filter.lowStage);
        highStage.storeTo(filter.highStage);
    }
    float sample(int mode, float direct, float filtered, float x) {
        float low, high;
        switch (mode) {
        case 0:
            lowStage.step(x, low, high);
            return low;
        case 1: {
            // The high stage keeps running on the input so it is settled when
            // the knob moves on.
            float unusedLow, unusedHigh;
            highStage.step(x, unusedLow, unusedHigh);
            lowStage.step(x, low, high);
            return direct * x + filtered * low;
        }
        case 2: {
            float unusedLow, unusedHigh;
            lowStage.step(x, unusedLow, unusedHigh);
            highStage.step(x, low, high);
            return direct * x + filtered * high;
        }
        case 3:
            highStage.step(x, low, high);
            return high;
        default:
            return x;
        }
    }
};

} // namespace

void SweepFilter::processBlock(float* buffer, int count) {
    if (mode < 0 || mode > 3)
        return;
    const int m = mode;
    const float direct = directGain, filtered = filteredGain;
    SweepRun run(*this);
    for (int i = 0; i < count; ++i)
        buffer[i] = run.sample(m, direct, filtered, buffer[i]);
}

void SweepFilter::processPair(SweepFilter& left, SweepFilter& right, float* leftBuffer, float* rightBuffer,
                              int count) {
    const int lm = left.mode, rm = right.mode;
    const float ld = left.directGain, lf = left.filteredGain, rd = right.directGain, rf = right.filteredGain;
    // left and right must be different filters, or the run destroyed last would overwrite the
    // other's states. A mode outside 0 to 3 needs no check here, as sample returns its input.
    SweepRun l(left), r(right);
    for (int i = 0; i < count; ++i) {
        const float a = l.sample(lm, ld, lf, leftBuffer[i]);
        const float b = r.sample(rm, rd, rf, rightBuffer[i]);
        leftBuffer[i] = a;
        rightBuffer[i] = b;
    }
}
