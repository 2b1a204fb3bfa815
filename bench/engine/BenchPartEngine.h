#pragma once
// The plain part engine the engine benchmarks build: the product's arguments
// (groove voices only, four modulation envelopes), and the operations a
// product engine adds answering nothing.
#include "LibraryItemRef.h"
#include "SynthEngine.h"

class BenchPartEngine : public SynthEngine {
public:
    BenchPartEngine() : SynthEngine(nullptr, 1, 0, 0, 2974, 1, 2754, 0, 4, nullptr) {}
    void applyParameterChange(int, float) override {}
    int render(AudioBlockList**, int, float, float, int, int) override { return 1; }
    int resolveItemPath(const SimpleString&, LibraryItemRef*, SimpleString&) override { return 0; }
    int loadQueuedJob(SoundSourceLoadJob*, int) override { return 0; }
};
