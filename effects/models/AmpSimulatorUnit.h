#pragma once
// The six amplifier simulators (types 54 to 59): one or two amplifier models
// (processor types 30 to 37) followed by a cabinet, a convolution processor
// fed with an impulse chosen from the amplifier's own impulse folder (named
// as the amplifier; entry 0 "Bypass" turns the cabinet off and keeps its
// impulse). One class body serves all six; each amplifier is its declaration
// plus the roles some of its parameters play beyond driving the models.
//
// Threads: parameters are set from any thread; a cabinet choice only queues a
// load. The audio thread uses the cabinet only while it holds the slot's busy
// flag, and passes the block on as the amplifier left it when a load holds
// the flag. The model switches (Brit-Vox tone, Hiwattage bright) change the
// model at once through the model atomics.
#include "DeclaredModelUnit.h"
#include "ImpulseLoader.h"

#include <atomic>
#include <cstdint>

// What the parameters of one amplifier do beyond the declaration (-1: none).
struct AmpRoles {
    int gate;            // the amplifier runs while this is above 0.01
    int cabinet;         // the cabinet choice
    int modelSwitch;     // model 1 while above 0.01, else model 0, at once
    int gainKnobs[2];    // shown in decibels of knobToGain
    int invertedPresence;  // model 0 receives 1 - value of this parameter
    bool showsPassedValue;  // the display formats the value passed, not the stored one
    bool tableKinds;        // the kind operation answers the type table (else -1)
};

class AmpSimulatorUnit : public DeclaredModelUnit {
public:
    // The cabinet convolver's "Level": -12 dB.
    static constexpr float kCabinetLevel = 0.2f;

    AmpSimulatorUnit(const ModelUnitDeclaration& declaration, const AmpRoles& roles);
    ~AmpSimulatorUnit() override;

    void processChannels(float* const* inputs, float* const* outputs, int frames) override;
    void getParameterDisplay(int index, char* text, float value) override;
    void getParameterLabel(int index, char* text) override;
    void setParameter(int index, float value) override;
    void reset() override;
    int transferExtraState(XmlElement& element, int extra, bool writing) override;
    int isChoiceParameter(int index) override;

    const AmpRoles& roles() const { return roles_; }
    bool cabinetEnabled() const { return cabinetOn.load(std::memory_order_acquire) != 0; }

    ImpulseLoader loader;
    DspProcessorHost* cabinet = nullptr;  // owned
    std::atomic<int32_t> cabinetOn{0};

private:
    const AmpRoles& roles_;
    char folder_[kEffectTextSize] = {};
};

// Type 54: models 32 (tone off) and 33 (tone on); model 0 hears the presence inverted.
class BritVoxAmp : public AmpSimulatorUnit {
public:
    BritVoxAmp();
};

// Type 55.
class RockStackAmp : public AmpSimulatorUnit {
public:
    RockStackAmp();
};

// Type 56: the Rock Stack's parameters on model 30.
class BassmanAmp : public AmpSimulatorUnit {
public:
    BassmanAmp();
};

// Type 57: its tone switch drives the model's "Mode1".
class ClassicTwinAmp : public AmpSimulatorUnit {
public:
    ClassicTwinAmp();
};

// Type 58: models 36 (bright off) and 37 (bright on).
class HiwattageAmp : public AmpSimulatorUnit {
public:
    HiwattageAmp();
};

// Type 59: its voicing menu ("JAZZ", "BRITE", "MID") drives "Mode1".
class BoutiqueAmp : public AmpSimulatorUnit {
public:
    BoutiqueAmp();
};
