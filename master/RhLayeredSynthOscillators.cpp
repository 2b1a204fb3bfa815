// The synthesis side of a layered voice: a layer whose "type" names a
// synthesis waveform plays it through the voice's own layer oscillator (or
// its noise source) at the layer's note frequency, with the layer's
// amplitude envelope and gains like any other element of the voice.
#include "RhLayeredSynth.h"
#include "RhLayeredSynthBundles.h"

#include "LayerOscillator.h"
#include "SynthVoice.h"
#include "SynthLayer.h"
#include "TableWaveform.h"

namespace {

constexpr int kOscillatorElement = 1;
constexpr int kNoiseElement = 2;
constexpr int kOwnWaveformsShape = 4;
// The layer's feeds of its oscillator places 14 ("pdepth") and 18 ("hrdsnc").
constexpr int kShapeTarget = 1;
constexpr int kHardSyncTarget = 3;

} // namespace

void RhLayeredSynth::prepareSynthesisLayer(int layer, int typeStep, PreparedLayer& p)
{
    if (typeStep >= kBuiltInTypeFirst || !isLayerEnabled(layer))
        return;
    const int shape = oscillatorShapeOfType(typeStep);
    if (shape == kNoiseOscillatorShape) {
        p.kind = kNoiseElement;
        return;
    }
    if (shape < 0 || shape > kOwnWaveformsShape)
        return;  // a step that names no table plays nothing
    p.kind = kOscillatorElement;
    p.oscillatorShape = shape;
}

void RhLayeredSynth::setSynthesisElement(int layer, SynthLayer* owner, const PreparedLayer& p,
                                         SynthElementSource& element)
{
    element.kind = p.kind;
    if (p.kind != kOscillatorElement)
        return;
    element.layerKind = p.oscillatorShape;
    if (owner != nullptr) {
        element.control0 = &owner->layerTargets[kShapeTarget];
        element.control1 = owner->pulseWidthTarget.get();
        element.control2 = &owner->layerTargets[kHardSyncTarget];
    }
    if (p.oscillatorShape != kOwnWaveformsShape)
        return;
    // The layer's own table: its loaded waveforms in table order.
    VoiceBundles& own = *voiceBundles_;
    WaveformBundleList& bundles = own.oscillator[layer & 1];
    bundles.count = 0;
    for (int place = 0; place < kWaveformPlaces && bundles.count < WaveformBundleList::kMaxBundles; ++place)
        if (TableWaveform* waveform = getLoadedWaveform(layer, place))
            bundles.items[bundles.count++] = waveform;
    LayerBundleLists& lists = own.oscillatorLists[layer & 1];
    lists.count = 1;
    lists.lists[0] = &bundles;
    element.bundleLists = &lists;
}
