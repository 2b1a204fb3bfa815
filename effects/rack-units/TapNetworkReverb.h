#pragma once
// The reverberator of the ZED-Urid unit: one circular buffer of prime length
// L tapped at N random positions (N even, 2 to 128). At every sample each tap
// reads the signal arriving at its position, mixes it with its partner tap's
// through a 2 x 2 rotation, adds the input, filters the sum for the decay of
// the stretch of buffer it is about to feed, diffuses it through a first-order
// allpass and writes it back; it then travels along the ring to the next tap
// below. The layout (length, positions, output angles) is drawn from a seed by
// a xorshift generator, so a seed always gives the same room.
#include <cstdint>
#include <memory>

// The first-order filter b0 (1 + c2 z^-1) / (1 - c1 z^-1).
struct ShelfDesign {
    double b0, c1, c2;
};

// Gain gDc at 0 Hz and gTop at the Nyquist frequency, passing from one to
// the other around the normalised corner f (at most 0.49), where the gain is
// gCorner.
ShelfDesign designShelf(double gDc, double f, double gCorner, double gTop);

// Gain 0.001^(eDc n) at 0 Hz and 0.001^(eTop n) at the Nyquist frequency,
// passing from one to the other around the normalised corner f, where the
// gain is 0.001^(eCorner n).
ShelfDesign designDecayShelf(double eDc, double f, double eCorner, double eTop, double n);

// The sample engine of the network.
class TapNetworkKernel {
public:
    virtual ~TapNetworkKernel() = default;
    virtual void setup(int64_t tapCount, int64_t length, const int64_t* positions, const float* gainsLeft,
                       const float* gainsRight) = 0;
    virtual void setCoefficients(const float* lowB0, const float* lowZero, const float* lowPole, const float* highGain,
                                 const float* highZero, const float* highPole, int64_t glideSamples) = 0;
    virtual void setGains(int64_t glideSamples, float inputGain, float outputGain) = 0;
    virtual void setDiffusionCoefficient(float g) = 0;
    // Writes (does not add) the outputs.
    virtual void process(int64_t frames, const float* inL, const float* inR, float* outL, float* outR) = 0;
    // The glides advance; the buffer does not move.
    virtual void skip(int64_t frames) = 0;
    virtual void clear() = 0;
};

// Runs the taps in pairs whose coefficients and states lie side by side. The
// buffer is allocated with the object at the largest length; nothing after
// construction allocates. A clear empties the buffer in bounded portions over
// the following process calls, which output silence until it is done.
class PairedTapNetworkKernel : public TapNetworkKernel {
public:
    static constexpr int64_t kMaxTaps = 128;
    static constexpr int64_t kBufferLength = 4718592;
    // Samples a process call clears at most.
    static constexpr int64_t kClearPortion = 65536;

    PairedTapNetworkKernel();
    ~PairedTapNetworkKernel() override;

    void setup(int64_t tapCount, int64_t length, const int64_t* positions, const float* gainsLeft,
               const float* gainsRight) override;
    void setCoefficients(const float* lowB0, const float* lowZero, const float* lowPole, const float* highGain,
                         const float* highZero, const float* highPole, int64_t glideSamples) override;
    void setGains(int64_t glideSamples, float inputGain, float outputGain) override;
    void setDiffusionCoefficient(float g) override { allpass_ = g; }
    void process(int64_t frames, const float* inL, const float* inR, float* outL, float* outR) override;
    void skip(int64_t frames) override;
    void clear() override;

    int64_t tapCount() const { return tapCount_; }
    int64_t length() const { return length_; }
    float inputGain() const { return inputGain_; }
    float outputGain() const { return outputGain_; }
    float diffusionCoefficient() const { return allpass_; }
    bool clearing() const { return clearLeft_ > 0; }
    // Frames run through the taps since construction.
    int64_t framesProcessed() const { return processed_; }
    // The buffer index of tap k.
    int64_t tapIndex(int k) const { return pairs_[k / 2].index[k % 2]; }

private:
    // The two taps of a pair side by side, computed with two-lane vector arithmetic.
    typedef float Lanes __attribute__((vector_size(8)));
    // Coefficients glided per tap: lowB0, lowPole, lowSum, highGain, highPole, highSum.
    enum { LowB0, LowPole, LowSum, HighGain, HighPole, HighSum, kGlided };
    struct Pair {
        int64_t index[2];
        Lanes c[kGlided];
        Lanes target[kGlided];
        Lanes step[kGlided];
        Lanes lowState, highState, allpassState;
        Lanes gainLeft, gainRight;
    };

    void stepCoefficients(int64_t steps);
    void stepGains(int64_t steps);

    std::unique_ptr<float[]> buffer_;
    Pair pairs_[kMaxTaps / 2];
    int64_t tapCount_ = 0, length_ = 1;
    float inputGain_ = 0, inputTarget_ = 0, inputStep_ = 0;
    float outputGain_ = 0, outputTarget_ = 0, outputStep_ = 0;
    int64_t gainStepsLeft_ = 0, coefficientStepsLeft_ = 0;
    float allpass_ = 0;
    int64_t clearLeft_ = 0, clearAt_ = 0;
    int64_t processed_ = 0;
};

// The parameters, the layout and the per-tap coefficients.
class TapNetworkReverb {
public:
    static constexpr int kMaxTaps = 128;

    // The kernel (not owned, may be null) and the fixed rate; draws a first layout.
    TapNetworkReverb(TapNetworkKernel* kernel, float rate);
    virtual ~TapNetworkReverb();

    virtual void setSampleRate(float rate) { rate_ = rate; }
    virtual float getSampleRate() const { return rate_; }
    // Empties the kernel unless Hold is on.
    virtual void clear();
    virtual void setRoomSize(float ms);
    virtual float getRoomSize() const { return roomSize_; }
    virtual void setQuality(int64_t pairs);
    virtual int64_t getQuality() const { return tapCount_ / 2; }
    virtual void setSeed(int64_t seed);
    virtual int64_t getSeed() const { return seed_; }
    virtual void setTime(float ms);
    virtual float getTime() const { return time_; }
    virtual void setLowCrossover(float hz);
    virtual float getLowCrossover() const { return lowCrossover_; }
    virtual void setLowTimeMultiplier(float m);
    virtual float getLowTimeMultiplier() const { return lowTimeMultiplier_; }
    virtual void setHighCrossover(float hz);
    virtual float getHighCrossover() const { return highCrossover_; }
    virtual void setHighTimeMultiplier(float m);
    virtual float getHighTimeMultiplier() const { return highTimeMultiplier_; }
    virtual void setHold(bool on);
    virtual bool getHold() const { return hold_; }
    virtual void setDiffusion(float hz);
    virtual float getDiffusion() const { return diffusion_; }
    // New layout, coefficients and gains; the kernel is cleared.
    virtual void rebuild();
    virtual void updateCoefficients(float glideSeconds);
    virtual void updateGains(float glideSeconds);

    int64_t length() const { return length_; }
    int64_t tapCount() const { return tapCount_; }
    int64_t position(int k) const { return positions_[k]; }
    int next(int k) const { return next_[k]; }
    float gainLeft(int k) const { return gainsLeft_[k]; }
    float gainRight(int k) const { return gainsRight_[k]; }
    // Per-tap coefficients: 0 lowB0, 1 lowZero, 2 lowPole, 3 highGain, 4 highZero, 5 highPole.
    float coefficient(int which, int k) const;
    // Layouts drawn since construction.
    int64_t rebuildCount() const { return rebuilds_; }

protected:
    // Steps 1 to 6 of a rebuild, at once.
    void rebuildNow();

    TapNetworkKernel* kernel_;
    float rate_;
    float lowCrossover_ = 60.0f, lowTimeMultiplier_ = 0.5f;
    float highCrossover_ = 6000.0f, highTimeMultiplier_ = 0.5f;
    float time_ = 1500.0f, roomSize_ = 1.0f;
    int64_t seed_ = 1000, tapCount_ = 2;
    bool hold_ = false;
    int64_t length_ = 1;
    float diffusion_ = 0.0f;
    int next_[kMaxTaps] = {};
    int64_t positions_[kMaxTaps] = {};
    float lowB0_[kMaxTaps] = {}, lowZero_[kMaxTaps] = {}, lowPole_[kMaxTaps] = {};
    float highGain_[kMaxTaps] = {}, highZero_[kMaxTaps] = {}, highPole_[kMaxTaps] = {};
    float gainsLeft_[kMaxTaps] = {}, gainsRight_[kMaxTaps] = {};
    int64_t rebuilds_ = 0;
};

// A layout change fades the network out for fadeMs, then rebuilds; a change
// asked for while Hold is on waits until Hold goes off.
class TapNetworkReverbWithFade : public TapNetworkReverb {
public:
    TapNetworkReverbWithFade(TapNetworkKernel* kernel, float rate) : TapNetworkReverb(kernel, rate) {}
    ~TapNetworkReverbWithFade() override;

    void setHold(bool on) override;
    // The fade-then-rebuild request.
    void rebuild() override;
    void updateCoefficients(float glideSeconds) override;
    void updateGains(float glideSeconds) override;
    // Counts down a running fade-out; at its end the layout is drawn anew.
    void advance(int64_t frames);
    void finishPendingRebuild();

    int64_t fadeLeft() const { return fadeLeft_; }
    bool rebuildDeferred() const { return rebuildDeferred_; }

private:
    float fadeMs_ = 20.0f;
    int64_t fadeLeft_ = 0;
    bool rebuildDeferred_ = false;
};
