#pragma once
// The voice-start sources' per-layer waveform lists, in one holder the part
// owns: kept out of RhLayeredSynth.h so that its users need not see the
// oscillators' types.
#include "LayerOscillator.h"
#include "RhLayeredSynth.h"
#include "TableWaveform.h"

struct RhLayeredSynth::VoiceBundles {
    // The synthesis oscillator's own table: the layer's loaded waveforms,
    // and the one list of lists the oscillator reads them through.
    WaveformBundleList oscillator[kLayerCount];
    LayerBundleLists oscillatorLists[kLayerCount];
    // The loaded waveforms of the FM and of the ring slot.
    WaveformBundleList fm[kLayerCount];
    WaveformBundleList ring[kLayerCount];
};
