#pragma once
#include "CutoffTable.h"
#include "SynthFilterBase.h"

#include <cstdint>

class FilterWorkBuffers;
class MultimodeFilter;

// The stereo multimode filter of the synthesis modules. Types 1-3 and 5-13
// run the multimode kernel at twice the host rate (upsampled by repetition
// with the drive as gain, 64-sample kernel blocks, then the half-band
// decimator); type 4, the notch, runs the base sections at the host rate.
//   type 1 low-pass: model 0 with 4 poles, 3 with 2; type 2 band-pass: 1 / 4;
//   type 3 high-pass: 2 / 5; types 5..13: model type - 5.
// The oversampled path delays by 32 host samples plus the decimator's delay.
class SynthFilter : public SynthFilterBase {
public:
    SynthFilter();
    ~SynthFilter() override;
    SynthFilter(const SynthFilter&) = delete;
    SynthFilter& operator=(const SynthFilter&) = delete;

    void setPoles(int n) override;
    void setSpread(float spread) override;
    void setDrive(float drive) override;
    void setCutoffResonance(float knob, float res) override;
    void process(float* left, float* right, int count) override;
    void setSampleRate(float rate) override;
    void reset(float rate) override;

    virtual void processAdding(float* const inputs[2], float* const outputs[2], int count);
    virtual void processReplacing(float* const inputs[2], float* const outputs[2], int count);
    // Parameter 0..6 clamped to 0..1; parameter 4 also sets the model to int(9 x value).
    virtual void setKernelParameter(int index, float value);
    virtual void setModel(int newModel) { model = newModel; }
    // Room for blocks of up to `longest` host samples; then resetBuffers.
    virtual void allocateBuffers(int longest);
    virtual void resetBuffers();
    // Does nothing when the type stays. The buffers are kept while `longest`
    // stays, so a type change then allocates nothing.
    virtual void setFilterType(int newType, int longest);
    // The kernel's cutoff in Hz for a knob 0..1 (for display).
    virtual float cutoffHz(float knob) const;
    virtual void processOversampled(float* const inputs[2], float* const outputs[2], int count, int mode);
    virtual void releaseBuffers();

    float* inputLeft = nullptr;
    float* inputRight = nullptr;
    float* outputLeft = nullptr;
    float* outputRight = nullptr;
    FilterWorkBuffers* decimator = nullptr;
    int32_t readPosition = 64;
    int32_t writePosition = 0;
    // 0 drive, 1 cutoff knob, 2 spread (0.5 none), 3 resonance, 4 model selector,
    // 5 decimator output level, 6 not read.
    float kernelParameters[7] = {0.0f, 1.0f, 0.5f, 0.0f, 0.12f, 1.0f, 1.0f};
    MultimodeFilter* kernel = nullptr;
    uint32_t* controlWords = nullptr;
    int32_t model = 9;
    CutoffTable cutoffTable;
    int32_t bufferBytes = 0;
    int32_t longestBlock = 0;

private:
    float* work = nullptr;
    void runChunk(float* const inputs[2], float* const outputs[2], int count, int mode);
};

// The same filter under its own type, as the dual filter kernel holds it.
class SynthFilterVariant : public SynthFilter {
public:
    SynthFilterVariant() = default;
};
