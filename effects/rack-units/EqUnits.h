#pragma once
// The equaliser units of the rack: Vintage 2-Band EQ (type 7), Graphic 7-Band
// EQ (9), Graphic 12-Band EQ (10), Parametric 2-Band EQ (11) and Parametric
// 3-Band EQ (12). Every parameter change redesigns the unit's whole bank from
// the stored fields and publishes it at once; a new sample rate redesigns it
// for that rate.
#include "DesignExchange.h"
#include "EqSections.h"
#include "RackUnit.h"

#include <atomic>

class EqUnit : public RackUnit {
public:
    void setSampleRate(float rate) override;
    void getParameterLabel(int index, char* text) override;
    void getParameterName(int index, char* text) override;
    bool getProductString(char* text) override;

protected:
    EqUnit(int type, int numPrograms, const char* const* names, const char* const* labels, const char* product);

    // Designs every section from the fields and publishes the set; runs under
    // the unit's design gate.
    virtual void redesign() = 0;
    // Stores the field and redesigns.
    void applyParameter(int index, float value) override;
    // What a unit derives from a value besides its field (the output gain).
    virtual void deriveFrom(int, float) {}
    int64_t designRate() const { return designRate_.load(std::memory_order_relaxed); }
    // The output gain as processing reads it.
    std::atomic<float> outputGain_{0.0f};

private:
    const char* const* names_;
    const char* const* labels_;
    const char* product_;
    DesignGate gate_;
    std::atomic<int64_t> designRate_{44100};
};

// A "%.1f" text in which a value equal to zero of either sign reads 0.0.
void formatSignedTenths(char* text, float value);

// Seven or twelve fixed bands, a shared Q and an output level.
class GraphicEqUnit : public EqUnit {
public:
    void reset() override;
    void processSamples(float* const* inputs, float* const* outputs, int64_t frames, int replace) override;
    GraphicEqBank& bank() { return bank_; }
    float outputGain() const { return outputGain_.load(std::memory_order_relaxed); }

protected:
    GraphicEqUnit(int type, int bands, float range, int numPrograms, const char* const* names, const char* product);
    void redesign() override;
    void deriveFrom(int index, float value) override;
    void displayText(int index, char* text) override;

private:
    GraphicEqBank bank_;
    float range_;
};

class GraphicEq7Band : public GraphicEqUnit {
public:
    GraphicEq7Band();
};

class GraphicEq12Band : public GraphicEqUnit {
public:
    GraphicEq12Band();
};

// Peak bands with frequency, bandwidth in octaves ("Q") and gain.
class ParametricEqUnit : public EqUnit {
public:
    struct Band {
        int frequencyIndex, bandwidthIndex, gainIndex;  // -1: fixed one-octave bandwidth
        float lowest, span;                             // frequency = span x + lowest
    };

    void processSamples(float* const* inputs, float* const* outputs, int64_t frames, int replace) override;
    ParametricEqBank& bank() { return bank_; }

protected:
    ParametricEqUnit(int type, ParametricEqBank::Variant variant, const Band* bands, int bandCount,
                     int outputIndex, const char* const* names, const char* const* labels, const char* product);
    void redesign() override;
    void deriveFrom(int index, float value) override;
    void displayText(int index, char* text) override;

private:
    ParametricEqBank bank_;
    const Band* bands_;
    int bandCount_;
    int outputIndex_;
};

class ParametricEq2Band : public ParametricEqUnit {
public:
    ParametricEq2Band();
};

class ParametricEq3Band : public ParametricEqUnit {
public:
    ParametricEq3Band();
};

// Low boost and cut at one of seven frequencies, a high boost at one of ten
// with a bandwidth, and a high shelf cut above 5000 .. 18000 Hz.
class VintageEq2Band : public EqUnit {
public:
    VintageEq2Band();
    void reset() override;
    void processSamples(float* const* inputs, float* const* outputs, int64_t frames, int replace) override;
    VintageEq2BandFilter& filter() { return filter_; }

protected:
    void redesign() override;
    void applyParameter(int index, float value) override;
    void displayText(int index, char* text) override;
    // The two frequency choices read back as the value that selects the
    // choice in force.
    float readParameter(int index) override;

private:
    VintageEq2BandFilter filter_;
    // The choices in force (-1: none yet).
    std::atomic<int> lowChoice_{-1};
    std::atomic<int> highChoice_{-1};
};
