#pragma once
// RER-Idaraz (type 21): a stereo phaser of 3 to 23 first-order all-pass
// stages per channel whose common coefficient a sine oscillator and an
// envelope follower sweep; the chain output is fed back, the input passes a
// soft clip on its way in, and the result is mixed with the clipped dry
// signal, inverted on request and scaled by an output-gain curve. 64 programs.
//
// The unit's parameters are the current program's values; processing takes
// them at the start of each call.
#include "MixRamp.h"
#include "RackUnit.h"

#include <atomic>
#include <cstdint>
#include <memory>

// A sine between 0 and 1 from three 4096-entry tables, read at a 24-bit
// fixed-point phase (4096 entries of 4096 fraction steps per cycle).
class TableOscillator {
public:
    static constexpr int kSize = 4096;

    TableOscillator();
    virtual ~TableOscillator();

    void setSampleRate(float rate) { stepPerHz = 4096.0f / rate * 4096.0f; }
    void setFrequency(float hz) { step = static_cast<int32_t>(hz * stepPerHz); }
    void resetPhase() { phase = 0; }
    // base plus x half-cycles.
    void setPhaseOffset(uint32_t base, float x) { phase = base + static_cast<uint32_t>(x * 16777216.0f * 0.5f); }
    // The value at the phase, then one step on.
    float next()
    {
        const uint32_t j = (phase >> 12) & 4095u;
        const float value = values[j] + fractions[phase & 4095u] * slopes[j];
        phase += static_cast<uint32_t>(step);
        return value;
    }

    std::unique_ptr<float[]> values, slopes, fractions;
    float stepPerHz = 4096.0f * 4096.0f / 44100.0f;
    uint32_t phase = 0;
    int32_t step = 0;
};

// A plug-in pin's description: a label of 64 characters, then the flags
// (1 active, 2 stereo).
struct PinProperties {
    char label[64];
    int32_t flags;
};

class ProPhaser : public RackUnit {
public:
    static constexpr int kPlaces = 17;
    static constexpr int kMaxStages = 23;

    ProPhaser();
    ~ProPhaser() override;

    void setSampleRate(float rate) override;
    void reset() override { clearState(); }
    // Replaces the noise array by `size` new values (outside processing).
    void setBlockSize(int size) override;
    void getParameterName(int index, char* text) override;
    void getParameterLabel(int index, char* text) override;
    void processSamples(float* const* inputs, float* const* outputs, int64_t frames, int replace) override;
    // Places 0-16 from the program; the stage place from its stored menu index.
    void setProgram(int index) override;
    bool getProductString(char* text) override;

    void clearState();
    // 0 for time info and MIDI, 1 for the insert, send and channel layouts, -1 otherwise.
    int canDo(const char* text) const;
    // Pins 0 and 1: label and flags 3, answers true; other pins false.
    bool getInputProperties(int index, PinProperties& properties) const;
    bool getOutputProperties(int index, PinProperties& properties) const;
    // The current program's values and name into program destination (0..63).
    bool copyProgram(int destination);

    // The stages the stored stage value runs: the menu's count, menu index + 3.
    int stageCount() const;
    static float outputGain(float value);
    float freeRateHz() const;
    float mixWeight() const { return mixRamp_.current; }
    const TableOscillator& oscillator(int channel) const { return channel == 0 ? lfoLeft_ : lfoRight_; }
    float noiseValue(int i) const;
    int noiseLength() const;

protected:
    void applyParameter(int index, float value) override;
    void displayText(int index, char* text) override;
    float readParameter(int index) override;
    bool acceptsValue(int index, float value) const override;
    float programEntry(int index, float value) override;
    void initPrograms() override;

private:
    struct Noise {
        std::unique_ptr<float[]> values;
        int length = 0;
    };

    float stageOutputs_[2][kMaxStages] = {};
    float previousInput_[2] = {0.0f, 0.0f};
    float chainOut_[2] = {0.0f, 0.0f};
    float env_[2] = {0.0f, 0.0f};
    TableOscillator lfoLeft_, lfoRight_;
    MixRamp mixRamp_;
    std::atomic<float> rate_{44100.0f};
    float appliedRate_ = 0.0f;
    std::unique_ptr<Noise> noise_, retiredNoise_;
    std::atomic<Noise*> liveNoise_{nullptr};
    uint32_t noiseState_ = 20260;
};
