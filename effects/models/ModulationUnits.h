#pragma once
// The modulation model units: Analog Chorus (38) with its warming equaliser,
// Analog Flanger (42) with its own dry/wet mix, Analog Vibrato (43) and
// Analog Phaser (44), whose rates can follow the host tempo in note values,
// and Solina Ensemble (37), which is never synced.
#include "AudioBlock.h"
#include "DeclaredModelUnit.h"
#include "DeclaredTempoSyncUnit.h"

#include <atomic>
#include <memory>

class VintageEq2Band;

// The chorus's "Warmth" puts one Vintage 2-Band EQ, owned by the unit, in
// the post-filter slot of all three chorus processors (a pointer store each);
// it starts there and leaves when "Warmth" is set to 0.5 or less. The
// equaliser follows the unit's sample rate.
class AnalogChorus : public DeclaredTempoSyncUnit {
public:
    static constexpr int kMix = 0, kRate = 1, kDepth = 2, kWarmth = 3, kModel = 4, kMono = 6;

    AnalogChorus();
    ~AnalogChorus() override;

    void setParameter(int index, float value) override;
    // The base's (hosts set up again, reset); then the equaliser takes the
    // rate and is reset, and Mix, Rate and Depth are sent again so that the
    // processors convert them at the new rate.
    void setSampleRate(float rate) override;
    // The base's, then the equaliser's where it is attached.
    void reset() override;

    EffectUnit& warmthEqualiser();
    // True while the equaliser sits in the processors' post-filter slot.
    bool warmthAttached() const { return attached_.load(std::memory_order_relaxed); }

private:
    void attach(bool on);

    std::unique_ptr<VintageEq2Band> equaliser_;
    std::atomic<bool> attached_{false};
};

// The flanger mixes a copy of each input block back by its own "Mix",
// besides sending "Mix" to the processor. Calls of any length run in
// pieces of at most 128 frames (the copy is one block).
class AnalogFlanger : public DeclaredTempoSyncUnit {
public:
    AnalogFlanger();
    void processChannels(float* const* inputs, float* const* outputs, int frames) override;

    AudioBlock dry;
};

class AnalogVibrato : public DeclaredTempoSyncUnit {
public:
    static constexpr int kLevel = 5;

    AnalogVibrato();
    // "Level" is labelled "%"; the others as the tempo-synced base says.
    void getParameterLabel(int index, char* text) override;
};

class AnalogPhaser : public DeclaredTempoSyncUnit {
public:
    AnalogPhaser();
};

class SolinaEnsemble : public DeclaredModelUnit {
public:
    SolinaEnsemble();
};
