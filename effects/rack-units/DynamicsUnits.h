#pragma once
// The dynamics units of the rack: Tube Limiter (type 1), Vovi Zevazud (2),
// Modern Compressor (3), Vintage Compressor (4) and Gate Expander (5). The
// first four are one unit over a core, described by a table of their
// parameters; Vovi Zevazud puts a tape saturator in front of its core.
#include "DynamicsCores.h"
#include "RackUnit.h"

#include <memory>

// What a parameter of a dynamics unit drives.
struct DynamicsParameter {
    enum Role { Core, Detector, Saturation, Age, Unused };
    enum Display { Threshold, Ratio, Makeup, Time, Switch, Choice, Percent, Tone, None };
    const char* name;
    const char* label;
    Role role;
    int kind;  // the core's configure kind (Core)
    float minimum, maximum, power;
    Display display;
};

class DynamicsUnit : public RackUnit {
public:
    void setSampleRate(float rate) override;
    void reset() override;
    void getParameterLabel(int index, char* text) override;
    void getParameterName(int index, char* text) override;
    void processSamples(float* const* inputs, float* const* outputs, int64_t frames, int replace) override;
    bool setParameterFromText(int index, const char* text) override;

    DynamicsSettings& core() { return *core_; }
    // Type 2 only.
    TapeSaturator* saturator() { return saturator_.get(); }

protected:
    DynamicsUnit(int type, const DynamicsParameter* table, std::unique_ptr<DynamicsSettings> core,
                 bool withSaturator);
    void applyParameter(int index, float value) override;
    void displayText(int index, char* text) override;
    float readParameter(int index) override;

private:
    const DynamicsParameter* table_;
    std::unique_ptr<DynamicsSettings> core_;
    std::unique_ptr<TapeSaturator> saturator_;
    int detectorIndex_ = -1;
};

class TubeLimiter : public DynamicsUnit {
public:
    TubeLimiter();
    void initPrograms() override;
};

class TapeSlammer : public DynamicsUnit {
public:
    TapeSlammer();
    void initPrograms() override;
};

class ModernCompressor : public DynamicsUnit {
public:
    ModernCompressor();
    void initPrograms() override;
    // This unit takes no parameter texts.
    bool setParameterFromText(int, const char*) override { return false; }
};

class VintageCompressor : public DynamicsUnit {
public:
    VintageCompressor();
    void initPrograms() override;
};

// Type 5: a gate per channel with hold, release and attack ramps and a range floor.
class GateExpander : public RackUnit {
public:
    GateExpander();
    void setSampleRate(float rate) override;
    void getParameterLabel(int index, char* text) override;
    void getParameterName(int index, char* text) override;
    void processSamples(float* const* inputs, float* const* outputs, int64_t frames, int replace) override;
    void initPrograms() override;
    bool getProductString(char* text) override;

    GateCore core;

protected:
    void applyParameter(int index, float value) override;
    void displayText(int index, char* text) override;
};
