#pragma once
// Zuzo Redurozara (type 49): four tuned comb resonances added to the signal.
// Each resonator is a rack flanger with its modulation switched off and its
// delay set to one period of a note: a root note and four pitch offsets in
// semitones tune the four combs, whose outputs are placed across the stereo
// field and mixed with the dry signal.
#include "AudioBlock.h"
#include "Flanger.h"
#include "GainRamp.h"
#include "RackUnit.h"

#include <atomic>
#include <memory>

class QuadResonators : public RackUnit {
public:
    static constexpr int kResonators = 4;

    QuadResonators();
    ~QuadResonators() override;

    // Passes the rate on; the resonators are reset before the next block.
    void setSampleRate(float rate) override;
    // Each resonator: reset, the unit's rate, its tuning.
    void reset() override;
    void getParameterName(int index, char* text) override;
    void getParameterLabel(int, char* text) override { text[0] = '\0'; }
    // In place or not; longer calls run in 128-frame blocks.
    void processSamples(float* const* inputs, float* const* outputs, int64_t frames, int replace) override;

    // The semitone offset of a pitch value: -24 at 0, +24 at 1, else
    // floor(49 v) - 24.
    static int semitoneOffset(float v);
    // The note resonator k is tuned to.
    int resonatorNote(int k) const;
    // The pan position of resonator k.
    float position(int k) const;

    Flanger& resonator(int k) { return *resonators_[k]; }
    float toneCutoffHz() const { return toneHz_.load(std::memory_order_relaxed); }

protected:
    void applyParameter(int index, float value) override;
    void displayText(int index, char* text) override;

private:
    void tune(int k);
    void renderBlock(float* const* inputs, float* const* outputs, int n, int replace);

    std::unique_ptr<Flanger> resonators_[kResonators];
    AudioBlock blocks_[kResonators];
    GainRampState ramps_[kResonators + 1];
    std::atomic<float> toneHz_{10000.0f};
    std::atomic<float> rate_{44100.0f};
    std::atomic<bool> resetPending_{false};
};
