/*
 * Filters mono blocks with one resonant second-order section whose type and cutoff follow a single
 * knob. process glides the cutoff from current towards the knob in small redesigns and keeps the
 * knob value as the next block's start. A change of side spreads over three calls, carried by
 * restartPending and then fadeInPending: the old mode fades to dry, one call passes dry and takes
 * the new mode, the next fades it in. setSampleRate zeroes both parameters, so they have to be set
 * after it.
 */
#include "BipolarFilterUnit.h"

#include "FilterState.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr int kTableSize = 801;
constexpr int kFadeLength = 64;

struct BipolarCutoffTable {
    float values[kTableSize];
    BipolarCutoffTable() {
        // Entries 0 to 399 serve the low-pass and rise from 0.005 at knob -1 to about 0.995 just
        // below the centre; entries 400 to 800 serve the high-pass and rise from 0 to 0.3.
        for (int k = 0; k < 400; ++k) {
            const float x = static_cast<float>(k) / 400.0f;
            values[k] = 0.995f * x * x + 0.005f;
        }
        for (int j = 0; j <= 400; ++j) {
            const float x = static_cast<float>(j) / 400.0f;
            values[400 + j] = 0.3f * (x * x) * (x * x);
        }
    }
};

int64_t modeOfKnob(float k) {
    if (k < -0.001f)
        return 1;
    if (k > 0.001f)
        return 2;
    return 0;
}


} // namespace

const float* BipolarFilterUnit::cutoffTable() {
    // Built once, safely even when the first two units are constructed on two threads.
    static const BipolarCutoffTable table;
    return table.values;
}

BipolarFilterUnit::BipolarFilterUnit() {
    // Builds the table now, so that process does not have to on its first call.
    cutoffTable();
}

void BipolarFilterUnit::getName(char* text) {
    std::strcpy(text, "Murrik filter");
}

void BipolarFilterUnit::setParameter(int index, float value) {
    if (index == 0)
        knob = value;
    else if (index == 1)
        resonance = value;
}

float BipolarFilterUnit::getParameter(int index) {
    if (index == 0)
        return knob;
    if (index == 1)
        return resonance;
    return 0.0f;
}

void BipolarFilterUnit::setSampleRate(float rate) {
    sampleRate = rate;
    knob = resonance = 0.0f;
    x1 = x2 = y1 = y2 = 0.0f;
    current = 0.999f;
    mode = 0;
    restartPending = fadeInPending = false;
}

BipolarFilterUnit::Coefficients BipolarFilterUnit::design(int64_t filterMode, float position, float q) const {
    const int i = static_cast<int>(position * 400.0f);
    // Knob -1 gives entry 0, knob 0 entry 400 and knob 0.5 entry 600, which holds 0.3 * 0.5^4 =
    // 0.01875.
    const int index = i < -400 ? 0 : (i > 400 ? kTableSize - 1 : i + 400);
    const float l = std::max(0.001f, std::min(0.9999f, cutoffTable()[index]));
    // l is a fraction of 22050 Hz, and the rate factor keeps the cutoff in Hz the same at other
    // rates: l = 0.5 is 11025 Hz, so w is pi / 2 at 44100 and pi / 4 at 88200.
    const float w = static_cast<float>((44100.0 / static_cast<double>(sampleRate)) * static_cast<double>(l) * M_PI);
    const float sine = std::sin(w);
    const float cosine = std::cos(w);
    const float alpha = sine / q;
    const float a = 1.0f / (1.0f + alpha);
    Coefficients c;
    if (filterMode == 1) {
        c.b0 = a * (1.0f - cosine) / 2.0f;
        c.b1 = a * (1.0f - cosine);
    } else {
        c.b0 = a * (1.0f + cosine) / 2.0f;
        c.b1 = -a * (1.0f + cosine);
    }
    c.b2 = c.b0;
    c.a1 = -2.0f * cosine * a;
    c.a2 = (1.0f - alpha) * a;
    c.b0 = withoutAbnormal(c.b0);
    c.b1 = withoutAbnormal(c.b1);
    c.b2 = withoutAbnormal(c.b2);
    c.a1 = withoutAbnormal(c.a1);
    c.a2 = withoutAbnormal(c.a2);
    return c;
}

// With the default fields, values within 4 pass unchanged, then a parabola leaves with slope 1 and
// arrives flat at 5 for r = 6, where the ceiling takes over. r = 5 gives 4 + 0.75 = 4.75.
float BipolarFilterUnit::softClip(float y) const {
    if (y > clipLower && y < clipUpper)
        return y;
    const float r = std::fabs(y);
    float m;
    if (r > clipLimit)
        m = clipCeiling;
    else
        m = (clipKnee * (r - clipUpper) * -0.5f + 1.0f) * (r - clipUpper) + clipUpper;
    return y < 0.0f ? -m : m;
}

void BipolarFilterUnit::process(float* p, int64_t count) {
    const int n = static_cast<int>(std::min<int64_t>(count, kFadeLength));
    // The dry input the fades blend towards: the head for a fade-in, the tail
    // for a fade-out (a side change during a fade-in block needs both).
    float head[kFadeLength];
    float tail[kFadeLength];
    if (restartPending) {
        // The dry block between two sides: the new side starts from clear states.
        mode = modeOfKnob(knob);
        restartPending = false;
        fadeInPending = true;
        x1 = x2 = y1 = y2 = 0.0f;
        return;
    }
    if (fadeInPending && n > 0)
        std::memcpy(head, p, sizeof(float) * static_cast<size_t>(n));

    const int64_t newMode = modeOfKnob(knob);
    const int64_t oldMode = mode;
    const bool sideChange = newMode != oldMode;
    float target = knob;
    int period = 16;
    if (sideChange) {
        // A low-pass fading out stops at -0.01, still on its own half of the table; the centre
        // entry is 0 and would close it.
        target = oldMode == 1 ? -0.01f : 0.0f;
        restartPending = true;
        if (n > 0)
            std::memcpy(tail, p + (count - n), sizeof(float) * static_cast<size_t>(n));
        period = 8;
    }

    if (oldMode != 0 && count > 0) {
        // The quotient counts the redesigns after the first: 128 samples at period 16 give 8, at
        // samples 1, 17 and so on to 113, and the last one lands on the target.
        const float step = (target - current) / (static_cast<float>(count) / static_cast<float>(period));
        const float q = 24.0f * resonance + 1.0f;
        Coefficients c = design(oldMode, current, q);
        current += step;
        bool gliding = step != 0.0f;
        int nextDesign = 1;
        float s1 = x1, s2 = x2, t1 = y1, t2 = y2;
        for (int64_t i = 0; i < count; ++i) {
            if (gliding && i == nextDesign) {
                c = design(oldMode, current, q);
                current += step;
                nextDesign += period;
            }
            const float x = p[i];
            const float y = c.b0 * x + c.b1 * s1 + c.b2 * s2 - c.a1 * t1 - c.a2 * t2;
            s2 = withoutAbnormal(s1);
            s1 = withoutAbnormal(x);
            t2 = withoutAbnormal(t1);
            // Only the recursion sees the clipped value; the buffer receives y itself.
            t1 = withoutAbnormal(softClip(y));
            p[i] = y;
        }
        x1 = s1;
        x2 = s2;
        y1 = t1;
        y2 = t2;
        mode = oldMode;
    }
    current = knob;

    if (sideChange && n > 0) {
        float* end = p + (count - n);
        for (int j = 0; j < n; ++j) {
            // The weight of the saved input grows from 0 to 63 / 64 for n = 64, which leads into
            // the dry block that follows.
            const float w = static_cast<float>(j) / static_cast<float>(n);
            end[j] = w * tail[j] + (1.0f - w) * end[j];
        }
    }
    if (fadeInPending) {
        for (int j = 0; j < n; ++j) {
            const float w = static_cast<float>(j) / static_cast<float>(n);
            p[j] = w * p[j] + (1.0f - w) * head[j];
        }
        fadeInPending = false;
    }
}
