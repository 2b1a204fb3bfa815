#pragma once
// Plain effect units for rack tests: each scales the block by a gain (its
// parameter 0 is the gain; 1 by default) and counts what the rack asks of it.
// Register them for table types with RegisteredRackUnits while a test runs.
#include "ScopedUnitType.h"
#include "AudioBlock.h"
#include "EffectUnit.h"
#include "EffectsRack.h"

#include <atomic>
#include <cstdio>

class RackTestUnit : public EffectUnit {
public:
    explicit RackTestUnit(int type, int tail = 0) : EffectUnit(4), type(type)
    {
        setTailKind(tail);
        params[0] = 1.0f;
        ++alive;
    }
    ~RackTestUnit() override { --alive; }

    void processBlock(AudioBlock& block) override
    {
        ++processed;
        lastFrames = int(block.frameCount);
        block.scale(params[0]);
    }
    void reset() override { ++resets; }
    void setTempo(float bpm) override
    {
        EffectUnit::setTempo(bpm);
        ++tempoCalls;
    }
    void setSampleRate(float rate) override
    {
        EffectUnit::setSampleRate(rate);
        ++rateCalls;
    }
    void getParameterLabel(int, char* text) override { std::snprintf(text, kEffectTextSize, "dB"); }
    void getParameterName(int index, char* text) override { std::snprintf(text, kEffectTextSize, "Knob%d", index); }
    int getEffectName(char* text) override
    {
        std::snprintf(text, kEffectTextSize, "Unit%d", type);
        return 1;
    }

    int type;
    int processed = 0;
    int lastFrames = 0;
    int resets = 0;
    int tempoCalls = 0;
    int rateCalls = 0;
    static inline std::atomic<int> alive{0};
};

// Types 1 to 3 create units of tail kind 0, 1 and 2 while an instance lives.
struct RegisteredRackUnits {
    ScopedUnitType first{1, [] { return static_cast<EffectUnit*>(new RackTestUnit(1, 0)); }};
    ScopedUnitType second{2, [] { return static_cast<EffectUnit*>(new RackTestUnit(2, 1)); }};
    ScopedUnitType third{3, [] { return static_cast<EffectUnit*>(new RackTestUnit(3, 2)); }};
};

// Both channels of the block's frames set to value.
inline void setSamples(AudioBlock& block, float value)
{
    for (int c = 0; c < 2; ++c)
        for (unsigned i = 0; i < block.frameCount; ++i)
            block.channels[c][i] = value;
}

// A stereo block of `frames` frames, all value.
inline void fill(AudioBlock& block, unsigned frames, float value)
{
    block.init(2);
    block.frameCount = frames;
    setSamples(block, value);
}

inline RackTestUnit* testUnit(const EffectsRack& rack, int slot)
{
    return static_cast<RackTestUnit*>(rack.getUnit(slot));
}
