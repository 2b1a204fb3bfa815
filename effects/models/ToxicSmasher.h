#pragma once
// Zuzad Ezadavu (type 51): a lo-fi destruction unit. Each channel passes a
// shaping stage (sample-rate reduction with animation, bit crushing with
// force, one of four sine-folding curves with depth and input gain); a
// resonant filter (off, low-pass, band-pass, high-pass) runs before or after
// the stages; the result is mixed with the dry signal. Whole audio blocks
// go through two block kernel stages and one block kernel.
//
// Values live in the base's parameter array. The DSP copies are atomics that
// the audio thread takes at the start of each block, so a setter on another
// thread never writes the kernel's record while it renders.
#include "AudioBlock.h"
#include "BlockKernel.h"
#include "BlockKernelStage.h"
#include "EffectUnit.h"

#include <atomic>

class ToxicSmasher : public EffectUnit {
public:
    static constexpr int kParameterCount = 14;
    static constexpr int kMix = 0, kCrush = 1, kReduce = 2, kShape = 3, kDepth = 4, kGain = 5, kForce = 8,
                         kAnimation = 9, kFilter = 10, kCutoff = 11, kResonance = 12, kPosition = 13;
    // The kernel's type codes for choices 0..3 (off, low-pass, band-pass, high-pass).
    static constexpr int kFilterTypes[4] = {0, 26, 29, 27};

    ToxicSmasher();
    ~ToxicSmasher() override;

    // A one-channel block is its own right channel: one stage and one pass of
    // the filter.
    void processBlock(AudioBlock& block) override;
    // Stores the rate, hands it to the kernel and both stages, then resets.
    void setSampleRate(float rate) override;
    void getParameterDisplay(int index, char* text, float value) override;
    void getParameterLabel(int index, char* text) override;
    void setParameter(int index, float value) override;
    int getEffectName(char* text) override;
    void getParameterName(int index, char* text) override;
    // Clears nothing: the kernel and stages keep their memories.
    void reset() override;

    // ---- the unit's own operations
    virtual void setProgram(int index);
    virtual void setProgramName(const char* text);
    virtual void getProgramName(char* text);
    virtual int getProductString(char* text);
    virtual int getVendorVersion();

    // The shaper family and variant of a shape choice ((0, 0) for none).
    static void shapeOf(int choice, int& family, int& variant);

    // What the DSP reads (for tests and the editor).
    int shapeMode() const { return shapeMode_.load(std::memory_order_relaxed); }
    bool filterOn() const { return filterOn_.load(std::memory_order_relaxed) != 0; }
    int filterType() const { return filterType_.load(std::memory_order_relaxed); }
    const BlockKernelParams& filterRecord() const { return record_; }
    BlockKernel& kernel() { return kernel_; }

private:
    char programName_[64] = {};
    BlockKernelParams record_;
    BlockKernel kernel_;
    std::atomic<int> shapeMode_{0};
    std::atomic<float> depth_{0}, gain_{0}, wet_{0}, crush_{0}, reduce_{0}, animation_{0}, force_{0};
    std::atomic<int> filterOn_{0}, filterType_{1};
    std::atomic<float> cutoff_{0.5f}, resonance_{0.5f};
    std::atomic<bool> recordChanged_{true};
    BlockKernelStage stageLeft_, stageRight_;
    AudioBlock dryBlock_;
};
