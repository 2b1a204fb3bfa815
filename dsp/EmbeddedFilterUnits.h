#pragma once

// The effect units that the dual filter kernel embeds (a flanger used as a
// tuned comb, a phaser and a formant filter) live in libraries above this one.
// The kernel reaches them through these narrow interfaces; the library that
// builds a unit registers a maker for it at start-up. Kernels built while no
// maker is registered hold no such unit, and the types that need it pass their
// input through.
//
// A kernel creates every unit it may need when it is constructed, so switching
// filter type never allocates. All calls run on the kernel's audio thread.
class EmbeddedFilterUnit {
public:
    virtual ~EmbeddedFilterUnit() = default;
    // index and value as the unit's own parameter places give them (values 0..1).
    virtual void setParameter(int index, float value) = 0;
    virtual void reset() = 0;
    virtual void setSampleRate(float rate) = 0;
    // In place. right is null for a unit that runs on one channel.
    virtual void process(float* left, float* right, int count) = 0;
};

// The flanger as the kernel uses it: a unit with a start-up flag and a
// feedback low-pass.
class EmbeddedFlanger : public EmbeddedFilterUnit {
public:
    // True once the unit has been started (its first reset).
    virtual bool started() const = 0;
    // Both feedback low-passes to 50 + 19500 x^3 Hz; x = 1 switches them off.
    virtual void setFilterCutoff(float x) = 0;
};

using FlangerMaker = EmbeddedFlanger* (*)();
using EmbeddedUnitMaker = EmbeddedFilterUnit* (*)();

// Makers of the embedded units; null removes one. Registered before any kernel
// is built (a static initialiser of the library that owns the unit, or a test).
void registerFlangerMaker(FlangerMaker maker);
void registerPhaserMaker(EmbeddedUnitMaker maker);
void registerFormantFilterMaker(EmbeddedUnitMaker maker);

// A new unit from the registered maker, or null.
EmbeddedFlanger* makeEmbeddedFlanger();
EmbeddedFilterUnit* makeEmbeddedPhaser();
EmbeddedFilterUnit* makeEmbeddedFormantFilter();
