#pragma once
// The vocal compressor (processor type 54) and the two compressors it chooses
// between by its "Model": a four-band feedback compressor with a soft clip
// per band, and a wide-band feedback leveller with a logarithmic detector.
// Each inner compressor is a processor of its own. All three work on one or
// two channels in 32-sample blocks and add no latency.
#include "Biquad.h"
#include "EnvelopeFollower.h"
#include "FirstOrder.h"
#include "ProcessorControls.h"
#include "TableDspProcessor.h"
#include "WaveShaper.h"

// The counts and the five smoothed gains both inner compressors share: dry
// and wet 0.5, level, pre-gain and post-gain 1.
struct CompressorMix {
    SmoothedControl dry{0.5f, 0.5f}, wet{0.5f, 0.5f}, level{1.0f, 1.0f}, pre{1.0f, 1.0f}, post{1.0f, 1.0f};
    int inputs = 1, outputs = 1;

    // One or two inputs; outputs = inputs when given as 0 or less.
    void setCounts(int numInputs, int numOutputs);
    void step();
    void jump();
};

// One band's feedback compressor: its gain falls from 10 at envelope 0 to
// the floor 0.01.
struct BandCompressor {
    float envelope = 0.0f;
    float attack = 0.0f;
    float release = 0.0f;
    bool fast = false;
    WaveShaper shaper;

    // max(0.01, 10 - 110 env)
    static float gainOf(float env);
    void process(float* x, int count);
};

// Per channel: the three splitters and the four band compressors.
struct BandCompressorCore {
    Biquad lowpass80, highpass3000, highpass9000;
    BandCompressor bands[4]; // low, mid, high, air
    WaveShaper outputShaper;
    bool vocal = false;

    BandCompressorCore();
    void setup(float rate);
    void reset();
    // The four bands of t, compressed, summed and shaped, into out.
    void processBand(float* out, const float* t);
};

class BandCompressorProcessor : public TableDspProcessor {
public:
    BandCompressorProcessor();
    void reset() override;
    void setup(int numInputs, int numOutputs, float sampleRate) override;
    void process(SignalBlock* outputs, SignalBlock* inputs, int sideChainCount) override;

    const BandCompressorCore& core(int channel) const { return cores_[channel]; }
    const CompressorMix& mix() const { return mix_; }

protected:
    void apply(int index, float value, float normalised) override;

private:
    CompressorMix mix_;
    BandCompressorCore cores_[2];
};

// Per channel: the input filters, the detector filters, the gain and the
// logarithmic detector state.
struct LevellerCore {
    static constexpr float kMaxGain = 12.182f; // e^2.5
    Biquad inputHighpass;
    FirstOrder inputHighpass1;
    Biquad shelf;
    Biquad detectorHighpass;
    Biquad detectorShelf;
    float gain = kMaxGain;
    float detector = -5.0f; // E
    float attack = 0.0f, release = 0.0f;

    void setup(float rate);
    void reset();
    // One block with pre-gain p and post-gain q into out.
    void processCore(float* out, const float* in, float p, float q);
};

class LevellerProcessor : public TableDspProcessor {
public:
    LevellerProcessor();
    void reset() override;
    void setup(int numInputs, int numOutputs, float sampleRate) override;
    void process(SignalBlock* outputs, SignalBlock* inputs, int sideChainCount) override;
    float getMeter(int index) override;

    const LevellerCore& core(int channel) const { return cores_[channel]; }
    const EnvelopeFollower& meter() const { return meter_; }
    const CompressorMix& mix() const { return mix_; }

protected:
    void apply(int index, float value, float normalised) override;

private:
    CompressorMix mix_;
    LevellerCore cores_[2];
    EnvelopeFollower meter_;
};

class VocalCompressorProcessor : public TableDspProcessor {
public:
    VocalCompressorProcessor();
    void reset() override;
    void setup(int numInputs, int numOutputs, float sampleRate) override;
    void process(SignalBlock* outputs, SignalBlock* inputs, int sideChainCount) override;
    float getMeter(int index) override;
    void setActive(int state) override;

    int model() const { return model_; }
    BandCompressorProcessor& bandCompressor() { return band_; }
    LevellerProcessor& leveller() { return leveller_; }
    float outputGain() const { return gain_.current; }

protected:
    void apply(int index, float value, float normalised) override;

private:
    BandCompressorProcessor band_;
    LevellerProcessor leveller_;
    int model_ = 0;
    int inputs_ = 1;
    float wet_ = 0.5f;
    float compression_ = 0.5f;
    SmoothedControl gain_{1.0f, 1.0f};
};
