#pragma once
// A part engine with the product's arguments whose own operations (render,
// the deferred changes, item paths) do nothing: for tests of the part
// engine's loads and waveforms. The loader is optional.
#include "PartParameterLayout.h"
#include "SynthEngine.h"

class PlainPartEngine : public SynthEngine {
public:
    explicit PlainPartEngine(SingleDataBackgroundLoadManager* loader = nullptr)
        : SynthEngine(nullptr, 1, 0, 0, PartLayout::kParameterCount, 1, PartLayout::kModEnvelopeBase, 0, 4, loader)
    {
    }
    void applyParameterChange(int, float) override {}
    int render(AudioBlockList**, int, float, float, int, int) override { return 1; }
    int resolveItemPath(const SimpleString&, LibraryItemRef*, SimpleString&) override { return 0; }
};
