/*
 * Turns the component values of a triode stage into the three plate voltages its response table is
 * loaded from, and into first-order filters for the cathode bypass and the Miller capacitance.
 * setComponents has to come first: it stores the parts and derives the gain, and in the loaded
 * network the voltages too, which the later calls read. A section needs its sampleRate before a
 * cathode filter is designed into it. The plain network's gain includes the effect of the bypass,
 * so its cathode filter lowers the bass; the loaded network's gain leaves it out, so its filter
 * raises what lies above the corner.
 */
#include "TriodeNetwork.h"

#include <cmath>

namespace {

// Bilinear (M s + P) / (F s + L) at K = 2 fs; pass-through when it would
// divide by zero.
void triodeBilinear(FirstOrder& section, double m, double p, double f, double l)
{
    // Putting s = k (1 - z^-1) / (1 + z^-1) into the fraction and dividing by f k + l gives the
    // three coefficients. The corner is not prewarped, and a1 is f k - l rather than l - f k
    // because the section adds its feedback term.
    const double k = 2.0 * static_cast<double>(section.sampleRate);
    const double norm = f * k + l;
    if (norm == 0.0 || !std::isfinite(norm)) {
        setPassThrough(section);
        return;
    }
    section.b0 = static_cast<float>((m * k + p) / norm);
    section.b1 = static_cast<float>((p - m * k) / norm);
    section.a1 = static_cast<float>((f * k - l) / norm);
}

void triodeMillerFilter(FirstOrder& section, float gain, float sourceResistance)
{
    // A gain of 50 gives 51 * 2.4 pF + 2.3 pF = 124.7 pF; behind 100000 ohms that is 12.47
    // microseconds, a corner near 12.8 kHz.
    const float millerCapacitance = (gain + 1.0f) * 2.4e-12f + 2.3e-12f;
    const float timeConstant = sourceResistance * millerCapacitance;
    // Without a source resistance there is no corner: nothing to filter.
    if (timeConstant == 0.0f || !std::isfinite(timeConstant)) {
        setPassThrough(section);
        return;
    }
    section.setAnalog(0.0f, 1.0f, timeConstant, 1.0f);
}

} // namespace

void setPassThrough(FirstOrder& section)
{
    // Touches the coefficients alone; the section keeps its sample rate and its past samples.
    section.b0 = 1.0f;
    section.b1 = 0.0f;
    section.a1 = 0.0f;
}

void TriodeNetwork::setComponents(float cathode, float plate, float bypass, float supply)
{
    cathodeResistor = cathode;
    plateResistor = plate;
    bypassCapacitor = bypass;
    supplyVoltage = supply;
    amplificationFactor = 100.0f;
    internalResistance = 62500.0f;
    // With 1500 ohms at the cathode and 100000 at the plate, the gain is 1e7 / 162500 = 61.5
    // bypassed and 1e7 / 314000 = 31.8 unbypassed, where the cathode resistor counts 101 times.
    if (bypass > 0.0f)
        gain = 100.0f * plate / (plate + 62500.0f);
    else
        gain = 100.0f * plate / (101.0f * cathode + plate + 62500.0f);
}

void TriodeNetwork::getPlateVoltages(float& low, float& operating, float& high) const
{
    const float mu = amplificationFactor;
    const float rp = internalResistance;
    const float rk = cathodeResistor;
    const float v = supplyVoltage;
    // The valve without current, as a short circuit, and at rest: 250 V with the same 1500 and
    // 100000 ohms gives 250, 3.7 and 170.4 V.
    high = v;
    low = v * rk / (rk + plateResistor);
    operating = ((mu + 1.0f) * rk + rp) * v / ((mu + 1.0f) * rk + plateResistor + rp);
    // A cathode follower (large cathode resistor, no bypass capacitor) swings
    // further down.
    if (rk >= 33000.0f && bypassCapacitor < 0.0f)
        low = v - 2.2f * (v - operating);
}

void TriodeNetwork::configureStage(CircuitStage& stage) const
{
    float low, operating, high;
    getPlateVoltages(low, operating, high);
    stage.loadResponseTable(low, operating, high);
}

void TriodeNetwork::designCathodeFilter(FirstOrder& section) const
{
    const double mu = amplificationFactor;
    const double rp = internalResistance;
    const double a = static_cast<double>(bypassCapacitor) * (plateResistor + rp) * cathodeResistor;
    if (bypassCapacitor <= 0.0f || a == 0.0) {
        setPassThrough(section);
        return;
    }
    const double d = rp + plateResistor + (mu + 1.0) * cathodeResistor;
    const double n = plateResistor + rp;
    // At DC this is n / d, 162500 / 314000 = 0.52 in the example of setComponents, the unbypassed
    // over the bypassed gain. Far above the corner the equal s terms leave 1.
    triodeBilinear(section, a, n, a, d);
}

void TriodeNetwork::designMillerFilter(FirstOrder& section, float sourceResistance) const
{
    triodeMillerFilter(section, gain, sourceResistance);
}

void LoadedTriodeNetwork::setComponents(float cathode, float plate, float bypass, float supply,
                                        float load)
{
    cathodeResistor = cathode;
    plateResistor = plate;
    bypassCapacitor = bypass;
    supplyVoltage = supply;
    loadResistor = load;
    amplificationFactor = 96.0f;
    internalResistance = 34000.0f;
    // The common denominator of plate and load in parallel, multiplied out by (plate + load).
    // 1500, 100000 and 1000000 ohms give 2.9745e11 and a gain of 32.3; the bypass capacitor does
    // not enter.
    const float l = 34000.0f * plate + 34000.0f * load + 97.0f * cathode * (plate + load) + plate * load;
    gain = 96.0f * plate * load / l;
    // The valve as a plain resistance plus its cathode resistor, in parallel with the load;
    // lowVoltage is the divider this forms with the plate resistor.
    const float m = (cathode + 34000.0f) * load / (load + 34000.0f + cathode);
    lowVoltage = m * supply / (m + plate);
    operatingVoltage = supply * load * (97.0f * cathode + 34000.0f) / l - supply / 150.0f;
    highVoltage = supply * load / (plate + load);
}

void LoadedTriodeNetwork::setComponentsMu60(float cathode, float plate, float bypass,
                                            float supply, float load)
{
    cathodeResistor = cathode;
    plateResistor = plate;
    bypassCapacitor = bypass;
    supplyVoltage = supply;
    loadResistor = load;
    amplificationFactor = 60.0f;
    internalResistance = 11000.0f;
    const float l = 11000.0f * plate + 11000.0f * load + 61.0f * cathode * (plate + load) + plate * load;
    gain = 60.0f * plate * load / l;
    const float m = (cathode + 11000.0f) * load / (load + 11000.0f + cathode);
    lowVoltage = m * supply / (m + plate);
    operatingVoltage = supply * load * (61.0f * cathode + 11000.0f) / l;
    highVoltage = supply;
}

void LoadedTriodeNetwork::getPlateVoltages(float& low, float& operating, float& high) const
{
    low = lowVoltage;
    operating = operatingVoltage;
    high = highVoltage;
}

void LoadedTriodeNetwork::configureStage(CircuitStage& stage) const
{
    // These are the voltages stored by the last setComponents call, so changing a resistor field
    // directly does not reach them.
    stage.loadResponseTable(lowVoltage, operatingVoltage, highVoltage);
}

void LoadedTriodeNetwork::designCathodeFilter(FirstOrder& section) const
{
    if (bypassCapacitor <= 0.0f) {
        setPassThrough(section);
        return;
    }
    designPartialBypassFilter(section, 0.0f);
}

void LoadedTriodeNetwork::designPartialBypassFilter(FirstOrder& section, float seriesResistance) const
{
    const double mu = amplificationFactor;
    const double rp = internalResistance;
    const double rk = cathodeResistor;
    const double rpl = plateResistor;
    const double rl = loadResistor;
    const double ck = bypassCapacitor;
    const double rx = seriesResistance;
    const double l = rpl * rp + rp * rl + rpl * rl + (mu + 1.0) * rk * (rpl + rl);
    const double f = ck * (rx * l + rk * (rpl * rl + rp * rl + rpl * rp));
    // A zero gain (no plate or load resistor) would divide by zero below.
    if (f == 0.0 || gain == 0.0f) {
        setPassThrough(section);
        return;
    }
    // Since gain is mu rpl rl / l, p equals l up to rounding, which makes the DC gain 1. Without
    // series resistance the example above rises to 2.9745e11 / 1.374e11 = 2.16; a growing
    // seriesResistance pulls that back toward 1.
    const double p = mu * rpl * rl / gain;
    const double m = ck * (rk + rx) * p;
    triodeBilinear(section, m, p, f, l);
}

void LoadedTriodeNetwork::designMillerFilter(FirstOrder& section, float sourceResistance) const
{
    triodeMillerFilter(section, gain, sourceResistance);
}
