#pragma once
// Rack units for the engine tests: one that counts its resets, and a factory
// that holds a rack's type change open (the rack's busy flag taken) until the
// test lets it go.
#include "EffectUnit.h"
#include "EffectsRack.h"

#include <atomic>
#include <condition_variable>
#include <mutex>

class CountingUnit : public EffectUnit {
public:
    CountingUnit() : EffectUnit(2) {}
    void reset() override { ++resets; }
    std::atomic<int> resets{0};
};

struct Gate {
    std::mutex m;
    std::condition_variable cv;
    bool inside = false;
    bool open = false;
};

// The gate the holding factory waits at (set by the test around its use).
inline Gate*& holdingGate()
{
    static Gate* gate = nullptr;
    return gate;
}

inline EffectUnit* makeCountingUnit() { return new CountingUnit(); }

// Runs while the rack's type change holds its busy flag.
inline EffectUnit* makeHoldingUnit()
{
    Gate& gate = *holdingGate();
    std::unique_lock<std::mutex> lock(gate.m);
    gate.inside = true;
    gate.cv.notify_all();
    gate.cv.wait(lock, [&] { return gate.open; });
    return new CountingUnit();
}

// The two factories under the given type numbers while the object lives.
class RegisteredRackUnits {
public:
    RegisteredRackUnits(int counting, int holding) : counting_(counting), holding_(holding)
    {
        EffectsRack::registerUnit(counting_, &makeCountingUnit);
        EffectsRack::registerUnit(holding_, &makeHoldingUnit);
    }
    ~RegisteredRackUnits()
    {
        EffectsRack::registerUnit(counting_, nullptr);
        EffectsRack::registerUnit(holding_, nullptr);
    }

private:
    int counting_;
    int holding_;
};
