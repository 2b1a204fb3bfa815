/*
 * Clips a signal whose operating point shifts as a simulated capacitor charges. process carries
 * voltage and current from block to block, and a new rate takes effect only when setComponents
 * follows setSampleRate.
 */
#include "CoupledClipStage.h"

#include "FilterState.h"

#include <cmath>

CoupledClipStage::CoupledClipStage()
{
    shaper.setCurve(1, 200.0f, -110.0f, 90.0f, -60.0f);
    setComponents(22000.0f, 4.7e-6f, 220000.0f);
}

void CoupledClipStage::setSampleRate(float rate)
{
    sampleRate = rate;
}

void CoupledClipStage::setComponents(float r1, float cs, float r2)
{
    const float step = 0.5f / (cs * sampleRate);
    const float ratio = r2 / (r1 + r2);
    // Values that would divide by zero leave the stage as it was.
    if (r1 == 0.0f || !std::isfinite(step) || !std::isfinite(ratio))
        return;
    seriesResistance = r1;
    integrationStep = step;
    dividerRatio = ratio;
}

void CoupledClipStage::reset()
{
    capacitorVoltage = 0.0f;
    lastCurrent = 0.0f;
}

void CoupledClipStage::process(float* x, int count)
{
    flushAbnormalState(capacitorVoltage);
    flushAbnormalState(lastCurrent);
    float v = capacitorVoltage;
    float lastI = lastCurrent;
    for (int n = 0; n < count; ++n) {
        const float in = x[n];
        // Uses the voltage left by the previous sample, so clipper and capacitor need not be
        // solved together.
        const float d = shaper.shapeValue(dividerRatio * (in - v));
        const float i = (in - v - d) / seriesResistance;
        // Trapezoidal rule: the mean of the last two currents times the sample period over Cs.
        v += (lastI + i) * integrationStep;
        lastI = i;
        x[n] = d;
    }
    capacitorVoltage = v;
    lastCurrent = lastI;
}
