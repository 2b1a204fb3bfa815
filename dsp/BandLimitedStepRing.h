#pragma once
#include <cstdint>

// The step shape a ring spreads its jumps over: 2048 entries (32 samples at 64
// phases per sample) followed by the entry count.
struct StepTable {
    float values[2048];
    int32_t count;
};

// Spreads an instantaneous jump that falls between two samples over the next 31
// samples along a band-limited step, so sync resets, envelope restarts and
// quantiser steps do not alias. A client adds a step with an amplitude and a
// fractional position, then pulls one correction per output sample.
//
// Also known as `StepResidual` (its `rewind` is `clear` here).
class BandLimitedStepRing {
public:
    enum Shape : int32_t {
        MinimumPhase = 0,   // stored minimum-phase step (oscillators, quantisers, reducers)
        RaisedCosine = 1    // half-cosine step (envelopes)
    };

    explicit BandLimitedStepRing(Shape shape = MinimumPhase);

    // Selects the minimum-phase step and empties the ring.
    void reset();
    void setShape(Shape shape) { shape_ = shape; }
    Shape shape() const { return shape_; }

    // Adds a step of amplitude h at fractional position a (0 <= a < 1) within the
    // current sample. Each of the next 31 samples gets (T - 1) h, T being the
    // table's value there: added where weights are still pending, written over
    // the spent slots beyond them.
    void addStep(float h, float a);

    // Read index and pending count to 0; the ring's contents stay.
    void clear();

    // The next correction: 0 when nothing is pending.
    float next();

    const StepTable& stepTable() const;

    static const StepTable& minimumPhaseTable();
    static const StepTable& raisedCosineTable();

    float ring[32];
    int32_t size;
    int32_t readIndex;
    int32_t pending;

private:
    Shape shape_;
};
