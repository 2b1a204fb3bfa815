#pragma once

// A value that moves towards its target by a fixed step per call of advance.
// For the filter's weights a current value below 0 means "not set yet": the
// first target is taken at once. The filter kernel uses the same record for its
// balance and spread ramps (limit and reserved are its divisor and divide flag).
struct SvfWeightRamp {
    float target;
    float step;
    float current;
    float stepSize;
    float limit;
    float reserved;

    void advance() {
        if (current != target) {
            current += step;
            if ((step > 0.0f && current >= target) || (step < 0.0f && current <= target))
                current = target;
        }
    }
    // A new target with the step size towards it (the kernel's balance and spread).
    void aimAt(float value) {
        target = value;
        step = current > value ? -stepSize : stepSize;
    }
    void retarget(float value) {
        target = value;
        if (current < 0.0f) {
            current = value;
            step = 0.001f;
        } else {
            step = current > value ? -0.001f : 0.001f;
        }
    }
};

// Two-times-oversampled state-variable filter (two iterations per sample, up to
// two stages) with a cubic term that softly limits the band state.
class NonlinearSvf {
public:
    NonlinearSvf();

    // When any state is not zero or a normal number, all four become 0.
    // Returns whether they were valid.
    bool resetIfInvalid();

    // Stores the cutoff and derives f and q from it, base and the sample rate.
    void tune(float cutoffHz);

    void setCrisp(float cutoffHz, float resonance);
    void setJuicy24(float cutoffHz, float resonance);
    void setJuicy12(float cutoffHz, float resonance);
    // As setJuicy12 / setJuicy24, plus the low/high weight ramps: morph 0 is
    // low-pass, 1 high-pass, 0.5 weights both by 0.875.
    void setMorphing(float cutoffHz, float resonance, float morph);
    void setMorphing24(float cutoffHz, float resonance, float morph);

    void processLowpass(float* buffer, int count);
    void processHighpass(float* buffer, int count);
    void processBandpass(float* buffer, int count);
    void processMorphing(float* buffer, int count);
    // The two iterations without the cubic term and without the blow-up guard
    // (the crisp low-pass); the high-pass of a record tuned by setCrisp is
    // processHighpass.
    void processLinearLowpass(float* buffer, int count);
    void processLowpass24(float* buffer, int count);
    void processHighpass24(float* buffer, int count);
    void processBandpass24(float* buffer, int count);
    void processMorphing24(float* buffer, int count);

    enum Mode {
        kLowpass, kLinearLowpass, kHighpass, kBandpass, kMorphing,
        kLowpass24, kHighpass24, kBandpass24, kMorphing24,
    };
    // Two records (the channels of a stereo filter) over their own buffers in
    // one pass, the same as each one's process operation of that mode.
    static void processPair(Mode mode, NonlinearSvf& left, NonlinearSvf& right, float* leftBuffer,
                            float* rightBuffer, int count);
    // processMorphing24 of two stereo pairs in series over one stereo buffer
    // (first[c], then second[c], on channel c), in place, in one pass.
    static void processMorphing24Series(NonlinearSvf (&first)[2], NonlinearSvf (&second)[2], float* left,
                                        float* right, int count);

    float sampleRate;
    float cutoff;
    float base;          // 0.9 x resonance
    float nonlinearity;  // weight of the cubic band term
    float f;
    float q;
    float low1, band1;
    float low2, band2;
    float morph;
    SvfWeightRamp lowWeight;
    SvfWeightRamp highWeight;

private:
    void setMorphTargets(float morph);
};
