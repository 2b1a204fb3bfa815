/*
 * Builds and tears down the storage that one layer's voices read. The constructor makes the common
 * parts first, then adds each optional group whose bit is set in the feature word, so code
 * reaching into a group must expect null when its bit is clear. The destructor releases the groups
 * in a fixed order and deletes the waveforms held by the lists. The two static helpers need no
 * layer.
 */
#include "SynthLayer.h"

#include "BlockKernel.h"
#include "EffectsRack.h"
#include "FilterModuleParamBlock.h"
#include "HarmonicsParamBlock.h"
#include "PartParameterLayout.h"
#include "TSSC.h"
#include "TableWaveform.h"
#include "ValueConversions.h"
#include "VoiceParamBlock.h"

namespace {

// A feed that starts at a given base and is marked for the next application.
void startAt(ModSource& feed, float base)
{
    feed.base = base;
    feed.changed = 1;
}

// Taking the array by reference lets N be deduced, so the loop covers the whole array whatever its
// length.
template <int N>
void makeFeeds(std::unique_ptr<ModSource> (&feeds)[N])
{
    for (auto& feed : feeds)
        feed = std::make_unique<ModSource>();
}

template <int N>
void freeFeeds(std::unique_ptr<ModSource> (&feeds)[N])
{
    for (auto& feed : feeds)
        feed.reset();
}

} // namespace

// featureWord is declared last and so is initialised last; the initialisers above it must use the
// word argument, and hasFeature works only from the body on.
SynthLayer::SynthLayer(uint64_t word)
    : paramBlock(makeParamBlock(word)),
      panTarget(std::make_unique<ModSource>(1)),
      tuneTarget(std::make_unique<ModSource>(1)),
      pulseWidthTarget(std::make_unique<ModSource>(2)),
      rack(std::make_unique<EffectsRack>(PartLayout::kRackSlots)),
      streams(std::make_unique<TSSC>()),
      layerEnvelope(8),
      secondEnvelope(8),
      featureWord(word)
{
    startAt(*panTarget, 0.5f);
    startAt(*tuneTarget, 0.5f);
    startAt(layerTargets[0], 0.5f);
    layerTargets[2].changed = 0;

    // The layer targets are embedded and exist without this feature, but entries 6 and 8 (places
    // 190 and 192) get their 0.5 base only with it.
    if (hasFeature(kFilterModuleFeature)) {
        startAt(layerTargets[6], 0.5f);
        startAt(layerTargets[8], 0.5f);
        blockKernel = std::make_unique<BlockKernelParams>();
        resetParameters(*blockKernel);
        filterModule = std::make_unique<FilterModuleRecord>();
        filterEnvelopeSource = std::make_unique<ModOutput>();
        for (auto& shape : filterEnvelopeShapes)
            shape = std::make_unique<StoredEnvelope>(8);
        makeFeeds(filterEnvelopeTargets);
        // Has to follow makeFeeds, since the pointers are null until then.
        startAt(*filterEnvelopeTargets[2], 0.5f);
        startAt(*filterEnvelopeTargets[4], 0.5f);
        makeFeeds(filterModuleTargets);
    }
    for (auto& shape : trimmedEnvelopes) {
        shape = std::make_unique<StoredEnvelope>(8);
        shape->reservePoints(kTrimmedEnvelopeRoom);
    }
    if (hasFeature(kFmFeature)) {
        makeFeeds(fmTargets);
        for (auto& list : waveformLists)
            list = std::make_unique<PointerArray>();
    }
    if (hasFeature(kGranularFeature)) {
        harmonics = std::make_unique<HarmonicsSettings>();
        makeFeeds(harmonicsTargets);
        makeFeeds(granularTargets);
    }
    // Any non-zero word brings the waveshaper: 0x20000 builds the FM group and this one, but
    // neither the filter nor the granular group.
    if (word != 0) {
        makeFeeds(waveshaperTargets);
        waveshaper = std::make_unique<WaveshaperState>();
    }
}

SynthLayer::~SynthLayer()
{
    // The groups first, in the order they are released; the embedded members
    // then go in reverse order of construction.
    filterModule.reset();
    freeFeeds(waveshaperTargets);
    waveshaper.reset();
    freeFeeds(granularTargets);
    freeFeeds(harmonicsTargets);
    harmonics.reset();
    freeFeeds(filterModuleTargets);
    freeFeeds(filterEnvelopeTargets);
    for (auto& shape : filterEnvelopeShapes)
        shape.reset();
    for (auto& shape : trimmedEnvelopes)
        shape.reset();
    filterEnvelopeSource.reset();
    blockKernel.reset();
    freeFeeds(fmTargets);
    // The lists own the waveforms loaded into them.
    for (auto& list : waveformLists) {
        if (!list)
            continue;
        // The list holds plain pointers, so each waveform is deleted through its real type before
        // the list goes.
        for (int i = 0; i < list->count(); ++i)
            delete static_cast<TableWaveform*>(list->at(i));
        list.reset();
    }
    panTarget.reset();
    tuneTarget.reset();
    pulseWidthTarget.reset();
    paramBlock.reset();
}

VoiceParamBlock* SynthLayer::makeParamBlock(uint64_t word)
{
    // Only the low 32 bits reach the block; the feature bits tested here, up to 0x20000, fit in
    // them.
    return new VoiceParamBlock(static_cast<uint32_t>(word));
}

// The value comes back as it was given, even for places stored as an index.
float SynthLayer::setWaveshaperPlace(int place, WaveshaperState& r, float value)
{
    switch (place) {
    case 0: r.active = parameterValueToIndex(value); break;
    case 1: r.type = parameterValueToIndex(value); break;
    case 2: r.position = parameterValueToIndex(value); break;
    case 3: r.depth = value; break;
    case 4: r.gain = value; break;
    case 5: r.mix = value; break;
    case 6: r.tone = value; break;
    // Places 7 and 8 are in the opposite order to the record's fields, so a place number cannot
    // serve as a field offset.
    case 7: r.bitCrush = value; break;
    case 8: r.rateReduction = value; break;
    case 9: r.morph1 = value; break;
    case 10: r.morph2 = value; break;
    default: break;
    }
    return value;
}
