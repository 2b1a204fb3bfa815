#pragma once
// A stereo waveshaping distortion: per channel an input gain, a filter that
// morphs from low-pass to high-pass, one of 22 spline transfer curves
// (optionally at sixteen times the rate), a second morphing filter and an
// equal-power dry/wet mix carrying the output gain. Its pieces:
// ShapeCurve (a spline curve sampled into a 1025-entry table), MorphFilter
// over a per-rate MorphFilterTable, PolyphaseHalfband (one two-times up- or
// down-sampling stage) and LinearRamp.
//
// Threads: parameters arrive as single atomics from any thread; the factory
// curves are built once per process by the first unit made, on the main
// thread, or by the first reader outside a unit (buildFactoryShapeCurves);
// a filter's table for a new rate is built outside processing and handed
// over with one atomic pointer store.
#include <atomic>
#include <cstdint>

// A value that moves toward its target by a fixed step and lands on it.
struct LinearRamp {
    float target = 0.0f;
    float step = 0.0001f;
    float current = 0.0f;

    explicit LinearRamp(float stepSize = 0.0001f) : step(stepSize) {}
    // The step's sign turns toward the target.
    void setTarget(float value);
    // One step unless at the target; returns the new value.
    float advance();
};

// An odd-symmetric transfer curve: a spline through transformed control
// points, tabulated for magnitudes 0 .. 1 and continued by a line beyond.
class ShapeCurve {
public:
    static constexpr int kMaxPoints = 50;
    static constexpr int kTableSize = 1025;

    // The identity: points (0, 1) and (1, 0), built.
    ShapeCurve();
    virtual ~ShapeCurve();

    // points[i] = {x, y}; fewer than two points install the identity's.
    void setPoints(const float (*points)[2], int count);
    void build();
    // In place allowed.
    void shapeBlock(const float* input, float* output, int count) const;

    int pointCount() const { return count_; }
    float pointX(int i) const { return x_[i]; }
    float pointY(int i) const { return y_[i]; }
    float tableValue(int i) const { return table_[i]; }
    float endSlope() const { return endSlope_; }
    float endValue() const { return endValue_; }
    // The curve at parameter t: (X, Y) in the transformed plane.
    void evaluate(double t, double& X, double& Y) const;
    double parameterEnd() const;

private:
    int count_ = 0;
    float x_[kMaxPoints] = {};
    float y_[kMaxPoints] = {};
    double X_[kMaxPoints] = {};
    double Y_[kMaxPoints] = {};
    float table_[kTableSize] = {};
    float endSlope_ = 1.0f;
    float endValue_ = 1.0f;
};

// Builds the 22 factory curves once per process (later calls return at once).
void buildFactoryShapeCurves();
// Factory curve 0..21 (index held to that range).
const ShapeCurve& factoryShapeCurve(int index);
constexpr int kFactoryShapeCount = 22;

// 1024 cutoffs from 100 Hz up to just below half the rate, and the all-pass
// coefficients of each.
struct MorphFilterTable {
    static constexpr int kEntries = 1024;
    float sampleRate = 0.0f;
    float frequency[kEntries] = {};
    double T1[kEntries] = {}, T2[kEntries] = {}, T3[kEntries] = {};

    void rebuild(float rate);
};

// The process-wide table of a rate (built on first use, never freed). Not for
// the audio thread: it may build and takes a lock.
const MorphFilterTable* morphFilterTableFor(float rate);

// A first-order and a second-order all-pass whose half-sum is a third-order
// Butterworth low-pass and half-difference the matching high-pass, weighted
// into a morph between the two; the cutoff glides a quarter table step per
// sample.
class MorphFilter {
public:
    static constexpr int kTopPosition = 4 * (MorphFilterTable::kEntries - 1);

    MorphFilter();
    virtual ~MorphFilter();

    // A rate more than 1 Hz from the current one takes that rate's table.
    void setSampleRate(float rate);
    float sampleRate() const { return rate_.load(std::memory_order_relaxed); }
    // 0 low-pass .. 1 high-pass along an S-curve.
    void setType(float value);
    void clear();
    // In place allowed; the cutoff glides toward table entry target.
    void process(const float* input, float* output, int target, int count);

    const MorphFilterTable& table() const { return *table_.load(std::memory_order_acquire); }
    int position() const { return position_; }
    float weight1() const { return w1_; }
    float weight2() const { return w2_; }

private:
    double a1_ = 0.0, x1_ = 0.0, x2_ = 0.0, c1_ = 0.0, c2_ = 0.0;
    float w1_ = 0.35f, w2_ = 0.35f;
    std::atomic<float> rate_{44100.0f};
    std::atomic<const MorphFilterTable*> table_;
    int position_ = kTopPosition;
};

// Two branches of three first-order all-pass sections: a two-times
// upsampler or downsampler.
class PolyphaseHalfband {
public:
    void clear();
    // count inputs give 2 count outputs.
    void upsample(const float* input, float* output, int count);
    // 2 count inputs give count outputs.
    void downsample(const float* input, float* output, int count);
    bool isClear() const;

private:
    float branchA(float x);
    float branchB(float x);
    float x_[6] = {};
    float y_[6] = {};
};

// The gain law of the two gain knobs in dB: +10 at 1, -10 at 0.52, -40 at
// 0.16, -60 at 0.04, -200 at 0.
float curveGainDb(float value);
// An optional minus, the integer digits, a point and truncated fractional
// digits, eight characters in all.
void formatEightCharacters(char* text, double value);

class CurveDistortion {
public:
    static constexpr int kChunk = 64;
    static constexpr int kParameters = 9;
    enum Parameter { Shaper, PreGain, PreFilter, PostGain, PostFilter, PreType, PostType, Mix, Quality };

    CurveDistortion();
    virtual ~CurveDistortion();
    // Clears the filters and the halfband stages.
    virtual void clearState();
    // The first call sets shape 0, every parameter 0, the dry ramp at 1 and
    // the wet ramp at 0; later calls only clear the state.
    virtual void resume();

    void setSampleRate(float rate);
    // Shaper: floor(value x 21) selects a shape when in 0..21.
    void setParameter(int index, float value);
    float getParameter(int index) const;
    void getParameterName(int index, char* text) const;
    void getParameterLabel(int index, char* text) const;
    void getParameterDisplay(int index, char* text) const;
    // The factory shape's name, empty outside 0..21.
    static void getShapeName(int index, char* text);

    // In chunks of 64 frames.
    void processReplacing(float* const* inputs, float* const* outputs, int64_t frames);
    void processAccumulating(float* const* inputs, float* const* outputs, int64_t frames);

    bool resumed() const { return resumed_; }
    int shapeIndex() const { return shape_.load(std::memory_order_relaxed); }
    bool highQuality() const { return quality_; }
    MorphFilter& filter(int index) { return filters_[index]; }  // L pre, L post, R pre, R post
    const PolyphaseHalfband& halfband(int index) const { return halfbands_[index]; }
    const LinearRamp& dryRamp() const { return dry_; }
    const LinearRamp& wetRamp() const { return wet_; }
    float noise(int i) const { return noise_[i]; }
    // The chunks of the last processing call and the size of its last one.
    int chunksInLastCall() const { return chunks_; }
    int lastChunkFrames() const { return lastChunk_; }

private:
    void process(float* const* inputs, float* const* outputs, int64_t frames, bool replace);
    void processChunk(const float* inL, const float* inR, float* outL, float* outR, int n, bool replace);
    void shapeChannel(int channel, const float* in, int n, float preGain, int preIndex, int postIndex, bool high,
                      const ShapeCurve& curve);

    std::atomic<float> params_[kParameters];
    std::atomic<int> shape_{0};
    MorphFilter filters_[4];
    PolyphaseHalfband halfbands_[16];  // per channel: up 1..4, then down 1..4
    bool quality_ = false;
    bool resumed_ = false;
    LinearRamp dry_, wet_;
    float noise_[kChunk];
    float work1_[16 * kChunk];
    float work2_[16 * kChunk];
    int chunks_ = 0;
    int lastChunk_ = 0;
};
