// Copying the MIDI learns of one layer's parameter to the same parameter of
// the other layer, for the editor's learn menu.
#include "MidiLearn.h"
#include "MidiLearnManager.h"
#include "SynthEngine.h"

namespace {

// Part places of the per-layer parameters, one run of kLayerStride per layer.
constexpr int kFirstLayerPlace = 7;
constexpr int kLastLayerPlace = 1694;
constexpr int kLayerStride = 422;
// Learns voided at the destination and copied from the source, at most.
constexpr int kLearnsPerCopy = 8;

} // namespace

int SynthEngine::copyLearnsToOtherLayers(MidiLearnManager* manager, int paramId, int partParam,
                                         SimpleString& message)
{
    if (partParam < kFirstLayerPlace || partParam > kLastLayerPlace) {
        message.assign("Copy learns only works on per-layer parameters.  This is not a per-layer parameter.");
        return 0;
    }
    MidiLearn copy;
    if (!manager || !manager->copyLearnOfTarget(paramId, 0, copy)) {
        message.assign("This parameter does not have any learns.");
        return 0;
    }
    const int own = (partParam - kFirstLayerPlace) / kLayerStride;
    for (int layer = 0; layer < kLayerCount; ++layer) {
        if (layer == own)
            continue;
        const int dest = paramId + (layer - own) * kLayerStride;
        // A negative id would match every learn in the table's searches.
        if (dest < 0)
            continue;
        for (int k = 0; k < kLearnsPerCopy && manager->unbindLearnOfTarget(dest); ++k) {
        }
        for (int n = 0; n < kLearnsPerCopy && manager->copyLearnOfTarget(paramId, n, copy); ++n)
            manager->addLearnCopy(dest, copy);
    }
    return 1;
}
