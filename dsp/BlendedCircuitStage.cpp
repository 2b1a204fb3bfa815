/*
 * Runs up to two channels through a triode curve, with a signal-driven bias in front and a
 * one-pole filter behind that removes DC. setSettingVoltages stores logarithms from which
 * setSettingGrid and setSettingWindow derive their thresholds, so the voltages have to be set
 * first. setPosition then turns the two settings into the values that process reads, so a changed
 * setting is not heard until setPosition runs again. sampleRate is folded in while these values
 * are computed and must be set before them.
 */
#include "BlendedCircuitStage.h"

#include "FilterState.h"

#include <cmath>

BlendedCircuitStage::BlendedCircuitStage()
    : activeCurve(&triodeTransferCurve()), activeShiftTable(triodeBiasShifts), buffers{}
{
    for (Setting& s : settings) {
        s.curve = activeCurve;
        s.shiftTable = triodeBiasShifts;
    }
    restLevel = buildShiftedTriodeCurve(*activeCurve, 0, buffers[0]);
    activeBuffer = buffers[0];
    spareIndex = 1;
}

void BlendedCircuitStage::reset()
{
    for (int ch = 0; ch < 2; ++ch) {
        gridBias[ch] = 0.0f;
        lastCurveOut[ch] = 0.0f;
        couplingOut[ch] = 0.0f;
    }
}

void BlendedCircuitStage::setSettingVoltages(int32_t setting, float low, float operating, float high)
{
    if (setting < 0 || setting > 1)
        return;
    const float logHigh = std::log(high);
    const float logSpan = std::log(high - low);
    const float logHeadroom = std::log(high - operating);
    if (!std::isfinite(logHigh) || !std::isfinite(logSpan) || !std::isfinite(logHeadroom))
        return;
    Setting& s = settings[setting];
    s.logHigh = logHigh;
    s.logSpan = logSpan;
    s.logHeadroom = logHeadroom;
}

void BlendedCircuitStage::setSettingGrid(int32_t setting, const TriodeCurve* curve,
                                         float gridResistance, float couplingFactorP,
                                         float couplingFactorQ)
{
    if (setting < 0 || setting > 1 || curve == nullptr)
        return;
    Setting& s = settings[setting];
    s.curve = curve;
    // The table goes by the curve that is active now, not by the new one.
    s.shiftTable = activeCurve == &triodeTransferCurve() ? triodeBiasShifts : triodeBiasShiftsWide;
    s.chargeRate = 1.0f / ((gridResistance / 220000.0f + 1.0f) * 0.003f * sampleRate);
    s.upperThreshold = std::exp(s.logHigh);
    s.lowerThreshold = -10000.0f;
    s.couplingTime = couplingFactorP * couplingFactorQ;
}

void BlendedCircuitStage::setSettingWindow(int32_t setting, const TriodeCurve* curve,
                                           float chargeFactorA, float chargeFactorB,
                                           float couplingFactorP, float couplingFactorQ)
{
    if (setting < 0 || setting > 1 || curve == nullptr)
        return;
    Setting& s = settings[setting];
    s.curve = curve;
    s.shiftTable = triodeBiasShiftsWide;
    s.upperThreshold = std::exp(s.logHigh);
    // high - (high - low) gives back the low voltage, which is not stored by itself.
    s.lowerThreshold = std::exp(s.logHigh) - std::exp(s.logSpan);
    s.chargeRate = 1.0f / (chargeFactorA * chargeFactorB * sampleRate);
    s.couplingTime = couplingFactorP * couplingFactorQ;
}

void BlendedCircuitStage::setPosition(float x)
{
    const float w0 = 1.0f - x;
    const float w1 = x;
    // The curve and its shift table are not blended: the nearer setting supplies them, and exactly
    // 0.5 takes setting 1.
    const Setting& active = x < 0.5f ? settings[0] : settings[1];
    activeCurve = active.curve;
    activeShiftTable = active.shiftTable;

    const Setting& s0 = settings[0];
    const Setting& s1 = settings[1];
    const float span = std::exp(w0 * s0.logSpan + w1 * s1.logSpan);
    const float headroom = std::exp(w0 * s0.logHeadroom + w1 * s1.logHeadroom);
    // The operating point as a fraction of the span above low: the default settings have span 2
    // and headroom 1, which gives (2 - 1) / 2 = 0.5.
    const float position = (span - headroom) / span;
    curveShift = activeShiftTable[triodeShiftIndex(position)] - 65;

    float (*spare)[4] = buffers[spareIndex];
    // The buffer, curveShift and restLevel belong together: process hands all three to
    // evaluateShiftedTriodeCurve, so none may be changed without the others.
    restLevel = buildShiftedTriodeCurve(*activeCurve, curveShift, spare);
    activeBuffer = spare;
    spareIndex = 1 - spareIndex;

    inputScale = 1.0f / span;
    outputScale = -span;
    chargeRate = w0 * s0.chargeRate + w1 * s1.chargeRate;
    lowerThreshold = w0 * s0.lowerThreshold + w1 * s1.lowerThreshold;
    upperThreshold = w0 * s0.upperThreshold + w1 * s1.upperThreshold;
    const float couplingTime = w0 * s0.couplingTime + w1 * s1.couplingTime;
    // Without charging, the bias falls to 1% in 0.05 s, which is 2205 samples at 44100 Hz.
    biasDecay = std::pow(0.01f, 1.0f / (0.05f * sampleRate));
    // For a time of 0 the formula would give a pole of -1, which never decays; a pole of 0 leaves
    // just the difference of successive curve outputs. A time of 0.01 s at 44100 Hz gives k = 882
    // and a pole of 881 / 883.
    if (couplingTime != 0.0f) {
        const double k = 2.0 * static_cast<double>(sampleRate) * static_cast<double>(couplingTime);
        couplingPole = static_cast<float>((k - 1.0) / (k + 1.0));
    } else {
        couplingPole = 0.0f;
    }
}

void BlendedCircuitStage::process(float* buffer0, float* buffer1, int32_t count)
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
                const float diff = buffer[n] - bias;
                float move = 0.0f;
                if (diff > upperThreshold)
                    move = diff - upperThreshold;
                else if (diff < lowerThreshold)
                    move = diff - lowerThreshold;
                // Between the thresholds move is 0 and the bias only decays; outside them the
                // excess pulls it toward the signal, which takes effect from the next sample on.
                bias = (bias + move * chargeRate) * biasDecay;
                const float u = 2.0f * diff * inputScale;
                const float y = evaluateShiftedTriodeCurve(activeBuffer, curveShift, restLevel, u) * outputScale;
                out = couplingPole * out + (y - last);
                buffer[n] = out;
                last = y;
            }
            lastCurveOut[ch] = last;
            couplingOut[ch] = out;
        }
        // A null buffer skips the audio but still passes here with its bias unchanged, apart from
        // tiny values being cleared.
        gridBias[ch] = std::fabs(bias) < 1e-8f ? 0.0f : bias;
    }
}
