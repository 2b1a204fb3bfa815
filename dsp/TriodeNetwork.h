#pragma once
// Component networks of the triode stages: from resistor, capacitor and
// supply values they give a stage's plate voltages, its gain, and the
// first-order sections of its cathode bypass capacitor and of its Miller
// input capacitance. Units: ohms, farads, volts.
#include "CircuitStage.h"
#include "FirstOrder.h"

// Valve constants 100 and 62500 ohms; the plate load is the plate resistor.
struct TriodeNetwork {
    float cathodeResistor = 0.0f;
    float plateResistor = 0.0f;
    float bypassCapacitor = -1.0f;   // <= 0: no bypass capacitor
    float supplyVoltage = 0.0f;
    float amplificationFactor = 100.0f;
    float internalResistance = 62500.0f;
    float gain = 0.0f;

    void setComponents(float cathode, float plate, float bypass, float supply);
    void getPlateVoltages(float& low, float& operating, float& high) const;
    // getPlateVoltages, then CircuitStage::loadResponseTable.
    void configureStage(CircuitStage& stage) const;
    // Gain of the unbypassed relative to the bypassed stage at DC, rising to 1
    // above the corner; pass-through without a bypass capacitor.
    void designCathodeFilter(FirstOrder& section) const;
    // 1 / (Rs Cm s + 1) with the Miller capacitance of this gain;
    // pass-through when Rs Cm is 0.
    void designMillerFilter(FirstOrder& section, float sourceResistance) const;
};

// A stage with its plate also loaded by the next stage (loadResistor).
struct LoadedTriodeNetwork {
    float cathodeResistor = 0.0f;
    float plateResistor = 0.0f;
    float bypassCapacitor = -1.0f;
    float supplyVoltage = 0.0f;
    float loadResistor = 0.0f;
    float amplificationFactor = 96.0f;
    float internalResistance = 34000.0f;
    float gain = 0.0f;
    float lowVoltage = 0.0f;
    float operatingVoltage = 0.0f;
    float highVoltage = 0.0f;

    // Valve constants 96 and 34000 ohms.
    void setComponents(float cathode, float plate, float bypass, float supply, float load);
    // Valve constants 60 and 11000 ohms.
    void setComponentsMu60(float cathode, float plate, float bypass, float supply, float load);
    void getPlateVoltages(float& low, float& operating, float& high) const;
    void configureStage(CircuitStage& stage) const;
    // 1 at DC, rising to the bypassed gain above the corner; pass-through
    // without a bypass capacitor.
    void designCathodeFilter(FirstOrder& section) const;
    // The bypass capacitor in series with seriesResistance.
    void designPartialBypassFilter(FirstOrder& section, float seriesResistance) const;
    void designMillerFilter(FirstOrder& section, float sourceResistance) const;
};

// b0 = 1, b1 = 0, a1 = 0.
void setPassThrough(FirstOrder& section);
