#pragma once
// A part engine with the product's arguments whose own operations (render,
// the deferred changes, item paths, queued loads) do nothing: for the
// benchmarks of the part engine's audio-thread work, and of the editor panes
// over a part (which need no voice pool objects).
#include "LibraryItemRef.h"
#include "PartParameterLayout.h"
#include "SynthEngine.h"

class BenchPartEngine : public SynthEngine {
public:
    explicit BenchPartEngine(int poolObjects = VoicePool::kPlaces)
        : SynthEngine(nullptr, 1, 0, 0, PartLayout::kParameterCount, 1, PartLayout::kModEnvelopeBase, 0, 4, nullptr,
                      poolObjects)
    {
    }
    void applyParameterChange(int, float) override {}
    int render(AudioBlockList**, int, float, float, int, int) override { return 1; }
    int resolveItemPath(const SimpleString&, LibraryItemRef*, SimpleString&) override { return 0; }
    int loadQueuedJob(SoundSourceLoadJob*, int) override { return 0; }
};
