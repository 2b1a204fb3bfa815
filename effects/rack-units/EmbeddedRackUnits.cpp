/*
 * Adapts the full flanger and phaser units to the narrow interfaces the filter kernel works with.
 * Each adapter holds its unit by value and forwards every call to it, turning a left/right pointer
 * pair into the channel arrays processSamples expects. The kernel gets maker functions rather than
 * finished units, so every unit made has its own state.
 */
#include "EmbeddedRackUnits.h"

#include "EmbeddedFilterUnits.h"
#include "EzPhaser.h"
#include "Flanger.h"

namespace {

// One channel in place: the same buffer in and out, none on the right.
void processInPlace(RackUnit& unit, float* left, float* right, int count)
{
    float* channels[2] = {left, right};
    unit.processSamples(channels, channels, count, 1);
}

class KernelFlanger : public EmbeddedFlanger {
public:
    void setParameter(int index, float value) override { unit.setParameter(index, value); }
    void reset() override { unit.reset(); }
    void setSampleRate(float rate) override { unit.setSampleRate(rate); }
    void process(float* left, float* right, int count) override { processInPlace(unit, left, right, count); }
    bool started() const override { return unit.initialised(); }
    void setFilterCutoff(float x) override { unit.setFilterCutoff(x); }

    Flanger unit;
};

class KernelPhaser : public EmbeddedFilterUnit {
public:
    void setParameter(int index, float value) override { unit.setParameter(index, value); }
    void reset() override { unit.reset(); }
    void setSampleRate(float rate) override { unit.setSampleRate(rate); }
    void process(float* left, float* right, int count) override { processInPlace(unit, left, right, count); }

    EzPhaser unit;
};

} // namespace

// Nothing here keeps or deletes the new unit, so ownership passes to the caller.
EmbeddedFlanger* makeKernelFlanger() { return new KernelFlanger; }

EmbeddedFilterUnit* makeKernelPhaser() { return new KernelPhaser; }

void registerEmbeddedRackUnits()
{
    registerFlangerMaker(makeKernelFlanger);
    registerPhaserMaker(makeKernelPhaser);
}
