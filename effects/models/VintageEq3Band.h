#pragma once
// Vintage 3-Band EQ (type 8): a low shelf at one of seven frequencies, a mid
// peak at one of five and a high shelf at one of ten, each with its own gain,
// and an output level, on the vintage parametric bank (Q form, Q 1).
//
// A frequency choice reads back as the value that selects the choice in
// force; a choice outside its table leaves the frequency as it was. The low
// gain's range (up to +50 dB at 20 Hz, +40 dB at 30 Hz, +20 dB elsewhere) is
// taken from the low frequency in force when "LF Gain" is set.
#include "EqSections.h"
#include "EqUnits.h"

#include <atomic>

class VintageEq3Band : public EqUnit {
public:
    static constexpr int kLowFrequency = 0, kLowGain = 1, kMidFrequency = 2, kMidGain = 3, kHighFrequency = 4,
                         kHighGain = 5, kOutput = 6;

    VintageEq3Band();
    void reset() override;
    void processSamples(float* const* inputs, float* const* outputs, int64_t frames, int replace) override;
    void initPrograms() override;

    ParametricEqBank& bank() { return bank_; }
    float outputGain() const { return outputGain_.load(std::memory_order_relaxed); }
    // The frequency in force of choice parameter 0, 2 or 4 (0 before any choice).
    float frequency(int index) const;
    // The table entry of a choice, or -1 outside the table.
    static float tableFrequency(int index, int choice);

protected:
    void applyParameter(int index, float value) override;
    void redesign() override;
    void displayText(int index, char* text) override;
    float readParameter(int index) override;

private:
    // The choice in force per frequency parameter (-1: none yet).
    std::atomic<int> choices_[3] = {{-1}, {-1}, {-1}};
    std::atomic<float> lowGainDb_{0.0f}, midGainDb_{0.0f}, highGainDb_{0.0f};
    ParametricEqBank bank_;
};
