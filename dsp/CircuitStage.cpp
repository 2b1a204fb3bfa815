/*
 * Set-up turns voltages and component values into a curve and a few coefficients shared by both
 * channels; process then applies them per sample. Each channel subtracts its own bias, reads the
 * curve and removes the constant part of the result. Bias, last curve value and coupling output
 * persist between blocks, so consecutive blocks join without a step.
 */
#include "CircuitStage.h"

#include "FilterState.h"

#include <cmath>

void CircuitStage::setFormat(float rate, int32_t channels)
{
    sampleRate = rate;
    channelCount = channels;
}

void CircuitStage::reset()
{
    for (int ch = 0; ch < 2; ++ch) {
        gridBias[ch] = 0.0f;
        lastCurveOut[ch] = 0.0f;
        couplingOut[ch] = 0.0f;
    }
}

void CircuitStage::loadResponseTable(float low, float operating, float high)
{
    const float span = high - low;
    if (span == 0.0f || !std::isfinite(span))
        return;
    // For 0, 150 and 300 V the position is 0.5, inputScale 1/300 and outputScale -300, whose sign
    // inverts the signal.
    const float position = (operating - low) / span;
    curveShift = triodeBiasShifts[triodeShiftIndex(position)] - 65;
    restLevel = buildShiftedTriodeCurve(triodeTransferCurve(), curveShift, curve);
    inputScale = 1.0f / span;
    outputScale = -span;
}

void CircuitStage::setTimeConstants(float gridResistance, float gain, float couplingCapacitance,
                                    float couplingResistance)
{
    const float fs = sampleRate;
    gridChargeRate = 1.0f / (gain * fs * ((gridResistance / 220000.0f + 1.0f) * 0.001f));
    // Lets the bias fall to 1% in 10 ms: 441 samples at 44100 Hz, a factor of about 0.9896 each.
    biasDecay = std::pow(0.01f, 1.0f / (fs * 0.01f));
    const float t = couplingCapacitance * couplingResistance;
    if (t != 0.0f) {
        // Bilinear transform of the RC high-pass: 0.022 s at 44100 Hz gives k = 1940.4 and a pole
        // near 0.99897.
        const double k = 2.0 * static_cast<double>(fs) * static_cast<double>(t);
        couplingPole = static_cast<float>((k - 1.0) / (k + 1.0));
    } else {
        couplingPole = 0.0f;
    }
}

void CircuitStage::process(float* buffer0, float* buffer1, int32_t count)
{
    const int32_t channels = channelCount < 2 ? channelCount : 2;
    for (int32_t ch = 0; ch < channels; ++ch) {
        float* buffer = ch == 0 ? buffer0 : buffer1;
        float bias = gridBias[ch];
        if (buffer != nullptr) {
            // After signal then silence the coupling output decays into
            // subnormals: cleared per block like the other recursive states.
            flushAbnormalState(lastCurveOut[ch]);
            flushAbnormalState(couplingOut[ch]);
            float last = lastCurveOut[ch];
            float out = couplingOut[ch];
            for (int32_t n = 0; n < count; ++n) {
                const float x = buffer[n];
                const float diff = x - bias;
                // Only input more than 150 above the bias charges it, and the new bias acts from
                // the next sample.
                const float excess = diff - 150.0f;
                bias = (bias + (excess > 0.0f ? excess : 0.0f) * gridChargeRate) * biasDecay;
                const float u = 2.0f * diff * inputScale;
                const float y = evaluateShiftedTriodeCurve(curve, curveShift, restLevel, u) * outputScale;
                // A constant y adds nothing, so its offset dies away by couplingPole per sample.
                out = couplingPole * out + (y - last);
                buffer[n] = out;
                last = y;
            }
            lastCurveOut[ch] = last;
            couplingOut[ch] = out;
        }
        // Snapping tiny values to zero ends the decay before it reaches subnormals.
        gridBias[ch] = std::fabs(bias) < 1e-8f ? 0.0f : bias;
    }
}
