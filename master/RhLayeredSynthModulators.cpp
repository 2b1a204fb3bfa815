// A layer's FM and ring modulators and its voice multiplier as a note
// starts them. Both modulators run on any element, a synthesis layer's
// oscillator or a sampled layer's sample voice; their switches, waveforms,
// key tracking and scales are the layer's stored places, their frequency,
// depth and shape values the layer's modulatable feeds. The voice
// multiplier ("vma" on) plays what "vmt" picks: the unison stack, the
// harmony voices, the grain ensemble or the drawbar organ.
#include "RhLayeredSynth.h"
#include "RhLayeredSynthBundles.h"

#include "LayerMultiplierFeeds.h"
#include "PointerArray.h"
#include "SynthLayer.h"
#include "SynthVoice.h"
#include "TableWaveform.h"
#include "ValueConversions.h"

namespace {

constexpr float kOn = 0.01f;

// Places of a layer's voice block.
constexpr int kFmOnPlace = 79;
constexpr int kFmKeyTrackPlace = 80;
constexpr int kFmWaveformPlace = 81;
constexpr int kFmScalePlace = 82;
constexpr int kRingOnPlace = 86;
constexpr int kRingKeyTrackPlace = 92;
constexpr int kRingWaveformPlace = 93;
constexpr int kRingScalePlace = 94;
constexpr int kAnalogPlace = 21;
constexpr int kUnisonDriftPlace = 100;
constexpr int kPhaseSyncPlace = 101;

// The layer's FM feeds in the order it keeps them: FM depth and frequency,
// ring depth and frequency, the three FM shapes, the three ring shapes.
constexpr int kFmDepthFeed = 0;
constexpr int kFmFrequencyFeed = 1;
constexpr int kRingDepthFeed = 2;
constexpr int kRingFrequencyFeed = 3;
constexpr int kFmShapeFeed = 4;
constexpr int kRingShapeFeed = 7;

// The unison feeds among the layer's granular ones.
constexpr int kUnisonSpreadFeed = 0;
constexpr int kUnisonWidthFeed = 1;
constexpr int kUnisonCountFeed = 2;
constexpr int kUnisonOctaveFeed = 3;
constexpr int kUnisonRangeFeed = 4;

// The waveform step of a modulator gives its kind: sine, triangle,
// sawsquare, noise, then the slot's own loaded waveforms.
constexpr int kBundleKind = 5;

// The scale switch's second position: the FM depth reaches four times as
// far, and the ring modulator's signal is doubled.
constexpr float kFmScaleWide = 4.0f;
constexpr float kRingGainWide = 2.0f;

int modulatorKind(float stepValue)
{
    const int step = parameterValueToIndex(stepValue);
    return step < 0 ? 1 : step >= kBundleKind - 1 ? kBundleKind : step + 1;
}

} // namespace

void RhLayeredSynth::prepareLayerModulators(int layer, SynthLayer* owner, SynthElementSource& element,
                                            LayerMultiplierFeeds& feeds)
{
    feeds = LayerMultiplierFeeds();
    feeds.sampled = element.kind == 3 ? 1 : 0;
    if (owner == nullptr)
        return;
    const int l = layer & 1;
    auto on = [&](int place) { return stored(layerParameter(l, place)) > kOn; };
    auto step = [&](int place) { return parameterValueToIndex(stored(layerParameter(l, place))); };
    // The slot's loaded waveforms, as a bundle kind plays them.
    auto bundles = [&](int slotKind, WaveformBundleList& list) {
        list.count = 0;
        PointerArray* loaded = waveformList(l, slotKind);
        for (int i = 0; loaded != nullptr && i < loaded->count() && list.count < WaveformBundleList::kMaxBundles;
             ++i) {
            auto* waveform = static_cast<TableWaveform*>(loaded->at(i));
            if (waveform != nullptr && waveform->frames && waveform->frameCount > 0)
                list.items[list.count++] = waveform;
        }
        return &list;
    };

    // One modulator: its kind, ratio mode, feeds, scale and bundles.
    struct Modulator {
        int onPlace, keyTrackPlace, waveformPlace, scalePlace, frequencyFeed, depthFeed, slotKind;
        float wideScale;
        int32_t& kind;
        int32_t& ratioMode;
        ModSource*& frequency;
        ModSource*& depth;
        float& scale;
        const WaveformBundleList*& bundleList;
        WaveformBundleList& ownBundles;
    };
    const Modulator modulators[] = {
        {kFmOnPlace, kFmKeyTrackPlace, kFmWaveformPlace, kFmScalePlace, kFmFrequencyFeed, kFmDepthFeed, -2,
         kFmScaleWide, element.fmKind, element.fmRatioMode, element.fmFrequency, element.fmDepth, element.fmScale,
         element.fmBundles, voiceBundles_->fm[l]},
        {kRingOnPlace, kRingKeyTrackPlace, kRingWaveformPlace, kRingScalePlace, kRingFrequencyFeed, kRingDepthFeed,
         -3, kRingGainWide, element.ringKind, element.ringRatioMode, element.ringFrequency, element.ringDepth,
         element.ringGain, element.ringBundles, voiceBundles_->ring[l]},
    };
    for (const Modulator& m : modulators) {
        if (owner->fmTargets[0] == nullptr || !on(m.onPlace))
            continue;
        m.kind = modulatorKind(stored(layerParameter(l, m.waveformPlace)));
        m.ratioMode = on(m.keyTrackPlace) ? 1 : 0;
        m.frequency = owner->fmTargets[m.frequencyFeed].get();
        m.depth = owner->fmTargets[m.depthFeed].get();
        m.scale = step(m.scalePlace) > 0 ? m.wideScale : 1.0f;
        if (m.kind == kBundleKind)
            m.bundleList = bundles(m.slotKind, m.ownBundles);
    }

    if (!on(kMultiplierPlace) || !isLayerEnabled(l))
        return;
    feeds.type = step(kMultiplierTypePlace);
    switch (feeds.type) {
    case 0:
        // Unison: the stack's feeds, the oscillator's drift ("Synth
        // Analog") and drift depth, and the phase-sync switch as the
        // voices' coherence (on: they start together).
        if (owner->granularTargets[kUnisonCountFeed] == nullptr)
            break;
        feeds.unisonCount = owner->granularTargets[kUnisonCountFeed].get();
        feeds.unisonSpread = owner->granularTargets[kUnisonSpreadFeed].get();
        feeds.unisonRange = owner->granularTargets[kUnisonRangeFeed].get();
        feeds.unisonWidth = owner->granularTargets[kUnisonWidthFeed].get();
        feeds.unisonOctave = owner->granularTargets[kUnisonOctaveFeed].get();
        element.drift = stored(layerParameter(l, kAnalogPlace));
        element.driftDepth = stored(layerParameter(l, kUnisonDriftPlace));
        element.coherence = on(kPhaseSyncPlace) ? 1.0f : 0.0f;
        break;
    case 1:
        // Harmony voices.
        break;
    case 2:
        // Grains.
        break;
    case 3:
        // Drawbar organ.
        break;
    default:
        break;
    }
}

void RhLayeredSynth::setLayerModulatorShapes(SynthVoice* voice, SynthLayer* const* owners)
{
    ModSource* shapes[6][SynthVoice::kElements] = {};
    for (int j = 0; j < kLayerCount; ++j) {
        SynthLayer* owner = owners[j];
        if (owner == nullptr || owner->fmTargets[0] == nullptr)
            continue;
        for (int k = 0; k < 3; ++k) {
            shapes[k][j] = owner->fmTargets[kRingShapeFeed + k].get();
            shapes[3 + k][j] = owner->fmTargets[kFmShapeFeed + k].get();
        }
    }
    voice->setModulatorShapes(shapes[0], shapes[1], shapes[2], shapes[3], shapes[4], shapes[5]);
}

void RhLayeredSynth::startLayerMultiplier(SynthVoice* voice, int layer, const LayerMultiplierFeeds& feeds)
{
    const int j = layer & 1;
    if (feeds.sampled) {
        if (!voice->sampleVoiceBuilt(j))
            return;
        // The sample voice keeps its inputs from note to note: every start
        // gives them, null when its multiplier plays neither.
        ModSource* const unison[5] = {feeds.unisonCount, feeds.unisonSpread, feeds.unisonWidth, feeds.unisonOctave,
                                      feeds.unisonRange};
        voice->sampleVoice(j).setGrainParameters(feeds.hasGrains ? feeds.grainInputs : nullptr, feeds.positionMode,
                                                  feeds.unisonCount ? unison : nullptr, voice->voiceIndex,
                                                  feeds.grainVariant);
        return;
    }
    ModSource* const unison[5] = {feeds.unisonCount, feeds.unisonSpread, feeds.unisonRange, feeds.unisonWidth,
                                  feeds.unisonOctave};
    SynthSourceDetails details;
    details.unisonSources = feeds.unisonCount ? unison : nullptr;
    details.ensembleInputs = feeds.hasGrains ? feeds.grainInputs : nullptr;
    details.positionMode = feeds.positionMode;
    details.octaveMode = feeds.octaveMode;
    details.grainVariant = feeds.grainVariant;
    voice->configureSource(j, details);
}
