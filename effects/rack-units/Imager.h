#pragma once
// Imager (type 6): swaps and inverts channels, narrows or widens the image
// by mid/side gains, moves the balance, pans with a tempo-synchronisable LFO
// and sets the output level.
#include "CurveDistortion.h"
#include "RackUnit.h"

#include <atomic>
#include <cstdint>
#include <memory>

class ImagerCore {
public:
    ImagerCore();

    // value held to 0..1: 0 balance, 1 image, 2 swap, 3 phase mode int(3.99 v).
    void setParameter(int index, float value);
    // balance, image step (0..220), swap, phase mode.
    float getParameter(int index) const;
    // The mid and side targets of an image step.
    static void computeMidSide(int step, float& mid, float& side);
    // The make-up gain of an image value.
    static float makeupGain(float value);

    // Audio side: takes the settings; then one frame.
    void beginBlock();
    void processFrame(float left, float right, float& outLeft, float& outRight);
    // The balance law: b > 0.5 moves left into right, below it right into left.
    static void applyBalance(float b, float l, float r, float& outLeft, float& outRight);

    float mid = 0.0f, side = 0.0f;
    float midTarget = 0.7733f, sideTarget = 0.6327f;
    float makeup = 1.2f;
    std::atomic<float> sampleRate{44100.0f};

private:
    std::atomic<float> balance_{0.0f}, image_{0.5f}, swap_{0.0f}, phase_{0.0f};
    float takenImage_ = 0.5f;
    float blockBalance_ = 0.0f, blockSwap_ = 0.0f;
    int blockPhase_ = 0;
};

class AutoPanLfo {
public:
    static constexpr int kTableSize = 8192;
    static constexpr int kDivisions = 23;

    explicit AutoPanLfo(int64_t sampleRate);

    // 8.8 v^2 Hz, free running.
    void setFreeRate(float value);
    // bpm / 60 beats per second, synchronised.
    void setTempo(float bpm);
    float getRate() const { return rate_.load(std::memory_order_relaxed); }
    void setDepth(float depth) { depth_.store(depth, std::memory_order_relaxed); }
    // 0 sine, 1 triangle, 2 rounded square, 3 falling, 4 rising; others sine.
    void setShape(int shape) { shape_.store(shape, std::memory_order_relaxed); }
    // A quarter of the division's cycles per bar; outside 0..22 nothing changes.
    void setSyncDivision(int division);
    void setSampleRate(int64_t rate) { sampleRate_.store(rate > 0 ? rate : 44100, std::memory_order_relaxed); }
    // Audio side: the next value of a lane (0 or 1), 0.5 at depth 0.
    float tick(int lane);

    static const char* divisionName(int division);
    double cyclesPerBeat() const { return cyclesPerBeat_.load(std::memory_order_relaxed); }
    bool synchronised() const { return sync_.load(std::memory_order_relaxed); }
    int64_t sampleRate() const { return sampleRate_.load(std::memory_order_relaxed); }
    double phase(int lane) const { return phase_[lane]; }
    float table(int shape, int i) const { return tables_[shape * kTableSize + i]; }
    float lastOutput() const { return last_; }

private:
    std::atomic<int64_t> sampleRate_;
    std::atomic<float> rate_{0.0f}, depth_{0.0f};
    std::atomic<int> shape_{0};
    std::atomic<double> cyclesPerBeat_{0.0625};
    std::atomic<bool> sync_{false};
    double phase_[2] = {0.0, 0.0};
    float last_ = 0.0f;
    std::unique_ptr<float[]> tables_;
};

class Imager : public RackUnit {
public:
    Imager();
    void setSampleRate(float rate) override;
    void reset() override;
    void getParameterLabel(int index, char* text) override;
    void getParameterName(int index, char* text) override;
    // Always writes the outputs.
    void processSamples(float* const* inputs, float* const* outputs, int64_t frames, int replace) override;
    void initPrograms() override;
    bool getProductString(char* text) override;
    // 1 for "receiveVstTimeInfo", -1 otherwise.
    int canDo(const char* capability) const;

    ImagerCore& core() { return core_; }
    AutoPanLfo& lfo() { return lfo_; }
    const LinearRamp& level() const { return level_; }

protected:
    void applyParameter(int index, float value) override;
    void displayText(int index, char* text) override;

private:
    void chooseRate(float rateValue, float syncValue);

    ImagerCore core_;
    AutoPanLfo lfo_;
    std::atomic<float> levelTarget_{-1.0f};
    LinearRamp level_;
};
