#pragma once
// Where each module of a part keeps its settings in the part's flat array of
// 2974 normalised values. All other code takes these numbers from here.
#include "LFOModule.h"
#include "SynthEngineParamBlock.h"

namespace PartLayout {

constexpr int kParameterCount = 2974;

// The two synth layers, 422 places each.
constexpr int kLayerCount = 2;
constexpr int kLayerFirst = 7;
constexpr int kLayerStride = 422;
constexpr int kLayerSize = 422;
constexpr int layerFirstIndex(int layer) { return kLayerFirst + kLayerStride * layer; }

// Places inside a layer (offsets from the layer's first index).
constexpr int kOscOffset = 0;
constexpr int kOscSize = 165;
constexpr int kToneOffsetInOsc = 32;       // the drawbar organ's 29 places
constexpr int kHarmonicsOffsetInOsc = 102; // the harmonics' 47 places
constexpr int kAmpEnvOffset = 166;
constexpr int kLayerSwitchOffset = 196;
constexpr int kLayerRackOffset = 198;      // four slots of 17
constexpr int kLayerRackSize = 68;
constexpr int kLayerOwnOffset = 267;       // aux level, aux routing, linked voices
constexpr int kFilterEnvOffset = 270;
constexpr int kFilterModuleOffset = 300;
constexpr int kFilterModuleSize = 78;
constexpr int kPitchEnvOffset = 379;
constexpr int kWaveshaperOffset = 409;
constexpr int kWaveshaperSize = 12;

// Every envelope group has 29 places.
constexpr int kEnvelopeSize = 29;

// The modulation matrix: 48 rows of 7.
constexpr int kMatrixFirst = 1695;
constexpr int kMatrixRows = 48;
constexpr int kMatrixRowSize = 7;

// The sample-playback groups of the two layers.
constexpr int kSamplePlaybackFirst = 2032;
constexpr int kSamplePlaybackSize = 34;
constexpr int samplePlaybackFirstIndex(int layer) { return kSamplePlaybackFirst + kSamplePlaybackSize * layer; }

// Eight LFOs of 16 places.
constexpr int kLfoFirst = LFOModule::kFirstPartParameter;
constexpr int kLfoCount = LFOModule::kLfoCount;
constexpr int kLfoSize = LFOModule::kParameterCount;
constexpr int lfoPlaceIndex(int lfo, int place) { return kLfoFirst + kLfoSize * lfo + place; }

// Modulation envelopes: the first at a fixed place; envelopes 2 to 6 from
// the product engine's base (2754 in this product), one every 37 places.
constexpr int kModEnvelopeCount = 6;
constexpr int kModEnvelope1First = 2298;
constexpr int kModEnvelopeBase = 2754;
constexpr int kModEnvelopeStride = 37;

// The part's two effect racks, four slots of 17 each (69 places reserved).
constexpr int kPartRackCount = 2;
constexpr int kPartRackFirst = 2335;
constexpr int kPartRackStride = 69;
constexpr int kRackSlots = 4;
constexpr int kSlotSize = 17;          // as the rack numbers its slots
constexpr int partRackFirstIndex(int rack) { return kPartRackFirst + kPartRackStride * rack; }

// The part's own block "SynthEngine", with the 72 custom controls inside.
constexpr int kEngineGroupFirst = SynthEngineParamBlock::kFirstPartParameter;
constexpr int kEngineGroupSize = SynthEngineParamBlock::kParameterCount;
constexpr int kCustomControlFirst = 2552;
constexpr int kCustomControlCount = 72;

// Engine index of a layer's place (layer 0 or 1; -1 for any other layer).
constexpr int layerPlaceIndex(int layer, int offset)
{
    return layer == 0 || layer == 1 ? layerFirstIndex(layer) + offset : -1;
}
// First places of the layer's amplitude, filter and pitch envelopes.
constexpr int ampEnvelopeFirstIndex(int layer) { return layerPlaceIndex(layer, kAmpEnvOffset); }
constexpr int filterEnvelopeFirstIndex(int layer) { return layerPlaceIndex(layer, kFilterEnvOffset); }
constexpr int pitchEnvelopeFirstIndex(int layer) { return layerPlaceIndex(layer, kPitchEnvOffset); }
// Modulation envelope e (0 to 5) with the product's base for 1 to 5; -1 for others.
constexpr int modEnvelopeFirstIndex(int e, int base = kModEnvelopeBase)
{
    return e == 0 ? kModEnvelope1First : e >= 1 && e < kModEnvelopeCount ? base + kModEnvelopeStride * (e - 1) : -1;
}

// The module that owns an index in the layout above; kNone for the indices
// no group owns (their values exist, their names are the engine's default),
// kProduct for the product engine's own indices from 2636.
enum class Owner { kNone, kLayer, kMatrix, kSamplePlayback, kLfo, kModEnvelope, kPartRack, kEngineGroup, kProduct };

constexpr Owner ownerOf(int index, int modEnvelopeBase = kModEnvelopeBase)
{
    for (int e = 0; e < kModEnvelopeCount; ++e) {
        const int first = modEnvelopeFirstIndex(e, modEnvelopeBase);
        if (index >= first && index < first + kEnvelopeSize)
            return Owner::kModEnvelope;
    }
    if (index >= kLayerFirst && index < kLayerFirst + kLayerCount * kLayerStride)
        return Owner::kLayer;
    if (index >= kMatrixFirst && index < kMatrixFirst + kMatrixRows * kMatrixRowSize)
        return Owner::kMatrix;
    if (index >= kSamplePlaybackFirst && index < kSamplePlaybackFirst + kLayerCount * kSamplePlaybackSize)
        return Owner::kSamplePlayback;
    if (index >= kLfoFirst && index < kLfoFirst + kLfoCount * kLfoSize)
        return Owner::kLfo;
    for (int r = 0; r < kPartRackCount; ++r)
        if (index >= partRackFirstIndex(r) && index < partRackFirstIndex(r) + kPartRackStride)
            return Owner::kPartRack;
    if (index >= kEngineGroupFirst && index < kEngineGroupFirst + kEngineGroupSize)
        return Owner::kEngineGroup;
    if (index >= kEngineGroupFirst + kEngineGroupSize && index < kParameterCount)
        return Owner::kProduct;
    return Owner::kNone;
}

} // namespace PartLayout
