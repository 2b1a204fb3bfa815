// The part's Vorl controller: the morph groups its angle and radius move,
// the dice that builds them and varies the patch, and the recording of its
// movement that becomes modulation envelopes 5 and 6.
#include "SynthEngine.h"

#include "ControllerSources.h"
#include "DepthEnvelope.h"
#include "ModSourceTable.h"
#include "MorphGroupSet.h"
#include "MotionRecorder.h"
#include "PartParameterLayout.h"
#include "RandomNumbers.h"
#include "StoredEnvelope.h"
#include "SynthLayer.h"
#include "ValueConversions.h"

#include <cmath>

namespace {

constexpr int kFirstModEnvelopeOfRecording = 4; // envelopes 5 and 6
// The points a recorded shape has room for: every entry, the closing point,
// and two more at each of the first kEdgeWraps wraps of the angle between
// neighbours (a turn takes many entries; an angle that wraps more often than
// this goes on without the edge points there).
constexpr int kEdgeWraps = 128;
constexpr int kRecordedShapeRoom = MotionRecorder::kListCapacity + 1 + 2 * kEdgeWraps;
constexpr int kLayer1 = PartLayout::kLayerFirst;
constexpr int kLayer2 = PartLayout::kLayerFirst + PartLayout::kLayerStride;
constexpr int kOscTypePlace = 0;
constexpr int kFreeTypeStep = 10000;

// Places of layer 2 the dice changes (offsets in the layer).
constexpr int kWaveshaperAct = PartLayout::kWaveshaperOffset + 0;
constexpr int kWaveshaperType = PartLayout::kWaveshaperOffset + 1;
constexpr int kWaveshaperGain = PartLayout::kWaveshaperOffset + 4;
constexpr int kWaveshaperMix = PartLayout::kWaveshaperOffset + 5;
constexpr int kWaveshaperBitCrush = PartLayout::kWaveshaperOffset + 7;
constexpr int kWaveshaperRateReduction = PartLayout::kWaveshaperOffset + 8;
constexpr int kFmDepth = 16;      // "modint"
constexpr int kFmAmount = 17;     // "moddepth"
constexpr int kMultiplierType = 25;
constexpr int kMultiplier = 26;   // "vma"
constexpr int kFmOn = 79;
constexpr int kFmKeyTrack = 80;
constexpr int kFmWaveform = 81;
constexpr int kHarmonics = PartLayout::kHarmonicsOffsetInOsc;
constexpr int kHarmonicsMix = kHarmonics + 46;
constexpr int kWaveshaperFeature = 0x40000;
constexpr int kFmFeature = 0x20000;
constexpr int kHarmonicsFeature = 0x10000;
// The fourth effect slot of a layer's rack.
constexpr int kFourthSlotType = 249;
constexpr int kFourthSlotActive = 250;
constexpr int kFourthSlotUnit = 251;
constexpr int kDiceEffectTypes[8] = {0, 21, 19, 30, 15, 33, 16, 22};

// Parameters of a modulation envelope's group the conversion sets.
constexpr int kEnvelopeMode = 12;

bool readsAsStep(float value, int step) { return parameterValueToIndex(value) == step; }

float clamp01(float v) { return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v); }

// The preset tables of the four groups.
const float kGroup0Points[3][12][4] = {
    {{1, 0, 0.4f, 0.2f}, {0, 1, 0.6f, 0.3f}, {0.6f, 0, 0.7f, 0.4f}, {0, 0.7f, 0.3f, 0.5f}, {1, 0, 0.4f, 0.2f},
     {0, 1, 0.6f, 0.4f}, {0, 0.8f, 0.4f, 0.6f}, {0.8f, 0, 0.6f, 0.3f}, {0.8f, 0.2f, 0.7f, 0.2f},
     {0.2f, 0.7f, 0.2f, 0.8f}, {0, 0.5f, 0.9f, 0.7f}, {0.9f, 0, 0.4f, 0.2f}},
    {{1, 0, 0.4f, 0.2f}, {0, 1, 0.6f, 0.3f}, {0.6f, 0, 0.7f, 0.4f}, {0, 0.7f, 0.3f, 0.5f}, {1, 0, 0.4f, 0.2f},
     {0, 1, 0.6f, 0.4f}, {0, 0.8f, 0.4f, 0.6f}, {0.8f, 0, 0.6f, 0.3f}, {0.8f, 0.2f, 0.7f, 0.2f},
     {0.2f, 0.7f, 0.2f, 0.8f}, {0, 0.125f, 0.225f, 0.175f}, {0.9f, 0, 0.4f, 0.2f}},
    {{0.2f, 1, 0, 0.4f}, {0.3f, 0, 1, 0.6f}, {0.4f, 0.6f, 0, 0.7f}, {0.5f, 0, 0.7f, 0.3f}, {0.2f, 1, 0, 0.4f},
     {0.4f, 0, 1, 0.6f}, {0.6f, 0, 0.8f, 0.4f}, {0.3f, 0.8f, 0, 0.6f}, {0.2f, 0.8f, 0.2f, 0.7f},
     {0.8f, 0.2f, 0.7f, 0.2f}, {0.7f, 0, 0.5f, 0.9f}, {0.2f, 0.9f, 0, 0.4f}}};
const int32_t kGroup0Targets[12] = {18, 440, 24, 446, 2061, 2095, 103, 525, 155, 577, 424, 845};
const int32_t kGroup1Targets[6] = {310, 732, 311, 733, 318, 740};
const float kGroup1CutoffPoints[4][4] = {
    {0.9f, 0.01f, 0.02f, 0.5f}, {0.7f, 0.25f, 0.02f, 0.5f}, {0.5f, 0.9f, 0.01f, 0.02f}, {0.01f, 0.9f, 0.02f, 0.5f}};
const float kGroup1Points[5][4] = {
    {0.1f, 0.9f, 0.1f, 0.5f}, {0.1f, 0.9f, 0.9f, 0.4f}, {0.9f, 0.1f, 0.9f, 0.5f}, {0.9f, 0.9f, 0.1f, 0.6f},
    {0.1f, 0.1f, 0.9f, 0.5f}};
const int32_t kGroup2Targets[8] = {207, 224, 241, 258, 629, 646, 663, 680};
const float kGroup2Points[4][4] = {
    {0.05f, 0.3f, 0.5f, 0.4f}, {0.4f, 0.5f, 0.05f, 0.3f}, {0.05f, 0.3f, 0.5f, 0.4f}, {0.9f, 0.5f, 0.05f, 0.3f}};
const float kGroup3EnvelopePoints[4][4] = {
    {0.9f, 0.1f, 0.4f, 0.2f}, {0.1f, 0.9f, 0.6f, 0.8f}, {0.9f, 0.1f, 0.4f, 0.3f}, {0.1f, 0.9f, 0.6f, 0.7f}};
const float kGroup3LfoPoints[2][4] = {{0.9f, 0.1f, 0.4f, 0.2f}, {0.1f, 0.9f, 0.6f, 0.8f}};
constexpr int kLfoDepthFirst = 2171;
constexpr int kLfoDepthStride = 16;
constexpr int kEnvelopeDepthPlace = 7; // "dpt"

} // namespace

// ---- room for recordings, made at construction

void SynthEngine::reserveVorlRoom()
{
    scratchEnvelope_->reservePoints(kRecordedShapeRoom);
    for (int g = kFirstModEnvelopeOfRecording; g < kModEnvelopeCount; ++g) {
        modEnvelopeShapes_[g]->reservePoints(kRecordedShapeRoom);
        modEnvelopeGenerators_[g]->reserveSegments(kRecordedShapeRoom);
    }
}

// ---- morph groups

void SynthEngine::buildMorphGroups(int number, int variant)
{
    MorphGroupSet& groups = *morphGroups_;
    groups.clear();
    if (number == kDiceResetNumber) {
        groups.apply(1, 0.0f, 0.0f);
        const int32_t target = MorphGroupSet::kSourceTarget;
        const float points[4] = {1.0f, 0.0f, 0.5f, 0.25f};
        groups.fill(0, 0, 1, &target, points, &groupA_[kSceneSelector]);
        groups.setGroupActive(0, 1);
        return;
    }

    // Group 0: layer 1's parameters, each followed by the same of layer 2.
    int32_t targets[MorphGroupSet::kEntries];
    float points[MorphGroupSet::kEntries * 4];
    for (int i = 0; i < 12; ++i)
        targets[i] = kGroup0Targets[i];
    const bool freeOscillator = readsAsStep(getParameterValue(kLayer1 + kOscTypePlace), kFreeTypeStep);
    if (!freeOscillator && variant == 0)
        targets[4] = 25;
    if (!freeOscillator && variant == 2)
        targets[4] = 22;
    const int table0 = variant == 1 ? 1 : (variant == 3 ? 2 : 0);
    groups.fill(0, 0, 12, targets, &kGroup0Points[table0][0][0], nullptr);

    // Group 1: the filter modules' cutoff, resonance and variant.
    const int cutoffRow = variant >= 1 && variant <= 3 ? variant : 0;
    for (int k = 0; k < 4; ++k)
        points[k] = kGroup1CutoffPoints[cutoffRow][k];
    for (int i = 0; i < 5; ++i)
        for (int k = 0; k < 4; ++k)
            points[4 * (i + 1) + k] = kGroup1Points[i][k];
    groups.fill(1, 0, 6, kGroup1Targets, points, nullptr);

    // Group 2: the first unit parameter of every slot of both layer racks.
    for (int i = 0; i < 8; ++i) {
        targets[i] = kGroup2Targets[i];
        for (int k = 0; k < 4; ++k)
            points[4 * i + k] = kGroup2Points[i % 4][k];
    }
    if (variant == 3)
        targets[2] = 259;
    groups.fill(2, 0, 8, targets, points, nullptr);

    // Group 3: the wheel, the modulation envelopes' depths, the LFO depths.
    targets[0] = MorphGroupSet::kSourceTarget;
    const float wheel[2][4] = {{1.0f, 0.0f, 0.5f, 0.25f}, {0.2f, 0.5f, 0.8f, 0.25f}};
    for (int k = 0; k < 4; ++k)
        points[k] = wheel[variant == 3 ? 1 : 0][k];
    for (int e = 0; e < 4; ++e) {
        targets[1 + e] = modEnvelopeId(e) + kEnvelopeDepthPlace;
        for (int k = 0; k < 4; ++k)
            points[4 * (1 + e) + k] = kGroup3EnvelopePoints[e][k];
    }
    for (int l = 0; l < kLfoCount; ++l) {
        targets[5 + l] = kLfoDepthFirst + kLfoDepthStride * l;
        for (int k = 0; k < 4; ++k)
            points[4 * (5 + l) + k] = l < 6 ? kGroup3LfoPoints[l % 2][k] : 0.0f;
    }
    groups.fill(3, 0, 13, targets, points, &controllerSources_->outputs[ControllerSources::kWheel]);
}

// ---- the dice

void SynthEngine::addVariation(int place)
{
    if (variationCount_ < kVariationCapacity)
        variations_[variationCount_++] = place;
}

void SynthEngine::varyLayerSynthesis(int a)
{
    const int s = (a >> 2) & 3;
    const int u = a & 3;
    auto set = [this](int offset, float value) { setParameterAndNotifyHooks(kLayer2 + offset, 0, 0, value); };
    auto setStep = [&](int offset, int step) { set(offset, indexToParameterValue(step)); };
    if (s == 1) {
        if (!hasFeature(kWaveshaperFeature) || getParameterValue(kLayer2 + kWaveshaperAct) > 0.01f)
            return;
        set(kWaveshaperAct, 1.0f);
        setStep(kWaveshaperType, 12);
        set(kWaveshaperMix, u == 1 ? 0.3f : (u == 2 ? 0.6f : 0.9f));
        set(kWaveshaperRateReduction, 0.0f);
        set(kWaveshaperBitCrush, 0.0f);
        set(kWaveshaperGain, 1.0f);
        addVariation(kLayer2 + kWaveshaperAct);
    } else if (s == 2) {
        if (!hasFeature(kFmFeature) || getParameterValue(kLayer2 + kFmOn) > 0.01f)
            return;
        set(kFmOn, 1.0f);
        float w = u == 1 ? 0.49f : (u == 2 ? 0.75f : 0.9f);
        if (!readsAsStep(getParameterValue(kLayer1 + kOscTypePlace), kFreeTypeStep))
            w *= 0.9f;
        set(kFmDepth, w);
        set(kFmKeyTrack, 1.0f);
        set(kFmAmount, 0.0f);
        set(kFmWaveform, 0.0f);
        addVariation(kLayer2 + kFmOn);
    } else if (s == 3) {
        if (getParameterValue(kLayer2 + kMultiplier) != 0.0f)
            return;
        set(kMultiplier, 1.0f);
        if (hasFeature(kHarmonicsFeature)) {
            set(kHarmonicsMix, 0.0f);
            setStep(kMultiplierType, 1);
            set(kHarmonics + 5, 0.70799601f);
            set(kHarmonics + 10, 0.5f);
            set(kHarmonics + 15, 0.5f);
            set(kHarmonics + 0, 1.0f);
            for (int h = 1; h <= 3; ++h)
                set(kHarmonics + h, 0.0f);
            setStep(kHarmonics + 20, u == 0 ? 31 : (u == 1 ? 19 : 38));
        }
        addVariation(kLayer2 + kMultiplier);
    }
}

void SynthEngine::varyFourthSlot(int layer, int m, int n)
{
    const int first = layer == 0 ? kLayer1 : kLayer2;
    const int type = first + kFourthSlotType;
    // A slot that holds an effect keeps it.
    if (!readsAsStep(getParameterValue(type), 0))
        return;
    const int unit = first + kFourthSlotUnit;
    const int effectType = kDiceEffectTypes[m];
    setParameterAndNotifyHooks(type, 0, 0, indexToParameterValue(effectType));
    setParameterAndNotifyHooks(first + kFourthSlotActive, 0, 0, 1.0f);
    loadFactoryEffectPreset(effectType, type);
    setParameterAndNotifyHooks(unit + 0, 0, 0, 0.0f);
    struct Change {
        int parameter;
        float value;
    };
    const Change byType[8] = {{-1, 0.0f}, {14, 0.8737f}, {12, 1.0f}, {11, 0.5f},
                              {5, 1.0f},  {5, 0.75f},    {4, 0.5f},  {7, 1.0f}};
    if (byType[m].parameter >= 0)
        setParameterAndNotifyHooks(unit + byType[m].parameter, 0, 0, byType[m].value);
    const float levels[4] = {1.0f, 0.3f, 2.0f, 0.7f};
    if (n >= 1 && n <= 3)
        setParameterAndNotifyHooks(unit + 1, 0, 0, getParameterValue(unit + 1) * levels[n]);
    addVariation(type);
}

int SynthEngine::diceVariation(int a, int apply)
{
    if (isLoading())
        return a;
    for (int i = 0; i < variationCount_; ++i)
        setParameterAndNotifyHooks(variations_[i], 0, 0, 0.0f);
    variationCount_ = 0;

    // The switch-on's own dice comes before the audio thread has taken the
    // new activity count over into the playback counter: either counts.
    const bool plays = vorlPlaybackCounter_ > 0 || vorlActivity_.load(std::memory_order_relaxed) > 0;
    if (apply && (plays || getParameterValue(kVorlAnimated) > 0.01f)) {
        MorphGroupSet& groups = *morphGroups_;
        groups.apply(1, 0.0f, 0.0f);
        for (int g = 0; g < MorphGroupSet::kGroups; ++g)
            groups.setGroupActive(g, 0);
        if (a == 0)
            a = static_cast<int>(randomUnipolar() * 8192.0f);
        buildMorphGroups(a, (a >> 10) & 3);
        if (a != kDiceResetNumber) {
            varyLayerSynthesis(a);
            varyFourthSlot(0, (a >> 4) & 7, (a >> 7) & 7);
            varyFourthSlot(1, (a >> 7) & 7, (a >> 4) & 7);
        }
        for (int g = 0; g < MorphGroupSet::kGroups; ++g)
            groups.setGroupActive(g, 1);
    }
    vorlPlaybackDone_ = 1;
    return a;
}

// ---- recording

void SynthEngine::releaseVorlRows()
{
    const int axes[2] = {kVorlAngleParameter, kVorlRadiusParameter};
    for (int axis : axes) {
        const int entry = modTable_->findEntryById(axis);
        int count = 0;
        findRowOfEntry(entry, 0, &count);
        for (int n = 0; n < count; ++n) {
            const int row = findRowOfEntry(entry, n, nullptr);
            if (row >= 0)
                writeStep(parameterOfModRow(row), 0);
        }
    }
}

void SynthEngine::armVorlRecording(int mode, int flag)
{
    vorlRecordingMode_ = flag == 0 ? 2 : 1;
    setParameter(kVorlAnimated, 0, 0, 0.0f);
    releaseVorlRows();
    recorder_->arm(mode);
}

bool SynthEngine::convertVorlAxis(int g, int axisParameter, const float* values, int count, float step, bool angle)
{
    const int entry = modTable_->findEntryById(axisParameter);
    int row = findRowOfEntry(entry, 0, nullptr);
    if (row < 0)
        row = firstFreeRow();
    if (row < 0 || entry < 0)
        return false;
    const int rowFirst = parameterOfModRow(row);
    writeStep(rowFirst + 0, modTable_->indexOfModulator(getModEnvelopeSource(g)) + 1);
    writeStep(rowFirst + 1, entry + 1);
    // Not inverted, full depth, not muted, not smoothed.
    setParameter(rowFirst + 2, 0, 0, 0.0f);
    setParameter(rowFirst + 3, 0, 0, 1.0f);
    setParameter(rowFirst + 4, 0, 0, 0.0f);
    setParameter(rowFirst + 5, 0, 0, 0.0f);
    setParameter(axisParameter, 0, 0, 0.0f);

    // The envelope's two engine feeds, back at the values they start with:
    // the first (envelope 5) or second (envelope 6) of the run of eight at
    // 1.0, the seventh or eighth at 0.5.
    const int pair = g - kFirstModEnvelopeOfRecording;
    for (ModSource* feed : {&runOf8_[pair], &runOf8_[6 + pair]}) {
        feed->base = feed == &runOf8_[pair] ? 1.0f : 0.5f;
        feed->changed = 1;
    }

    const int first = modEnvelopeId(g);
    setParameter(first + kEnvelopeMode, 0, 0, indexToParameterValue(vorlRecordingMode_));
    setParameter(first + 1, 0, 0, 0.0f);
    setParameter(first + 3, 0, 0, 1.0f);
    setParameter(first + 7, 0, 0, 1.0f);
    setParameter(first + 8, 0, 0, 0.5f);
    setParameter(first + 11, 0, 0, 1.0f);

    // One point per entry, step / 100 apart on the editor's axis, and a last
    // point back at the first level; an angle that wraps between two entries
    // runs to the edge and goes on from the other one at the same time.
    const float tempo = getTempo();
    const float sampleRate = getSampleRate() > 0.0f ? getSampleRate() : 44100.0f;
    const float samplesPerBeat = 60000.0f / tempo * sampleRate / 1000.0f;
    int points = count + 1;
    int wraps = 0;
    if (angle)
        for (int i = 1; i < count; ++i)
            if (std::fabs(values[i] - values[i - 1]) > 0.5f && wraps < kEdgeWraps) {
                points += 2;
                ++wraps;
            }
    StoredEnvelope& shape = *modEnvelopeShapes_[g];
    shape.resetToDefault(points - 1);
    const float spacing = step / 100.0f;
    // The editor's axis ends at 1: a longer recording is drawn compressed.
    const float axisScale = spacing * static_cast<float>(count) > 1.0f ? 1.0f / (spacing * count) : 1.0f;
    int p = 0;
    auto addPoint = [&](float level, float entryTime) {
        shape.setLevel(p, level);
        shape.setTime(p, entryTime * spacing * axisScale);
        shape.setShape(p, 0);
        ++p;
    };
    int edges = 0;
    for (int i = 0; i < count; ++i) {
        if (angle && i > 0 && std::fabs(values[i] - values[i - 1]) > 0.5f && edges++ < wraps) {
            const bool upwards = values[i] < values[i - 1]; // passed 1 going up
            const float crossing = static_cast<float>(i) - 0.5f;
            addPoint(upwards ? 1.0f : 0.0f, crossing);
            addPoint(upwards ? 0.0f : 1.0f, crossing);
        }
        addPoint(values[i], static_cast<float>(i));
    }
    addPoint(values[0], static_cast<float>(count));
    // Segment lengths in samples, from the points' places in beats.
    for (int i = 0; i + 1 < p; ++i) {
        const float beats = (shape.getTime(i + 1) - shape.getTime(i)) / axisScale * 100.0f;
        const int length = static_cast<int>(beats * samplesPerBeat + 0.5f);
        shape.setLength(i, length > 0 ? length : 0);
    }
    shape.loaded = 1;
    publishEnvelopeStages(first, shape);

    // The recorded points play: no named envelope is looked up here, on the
    // audio thread.
    describeEnvelopeGroup(*scratchEnvelope_, first, tempo, 1.0f, false);
    const float position = getSongPositionBeats();
    modEnvelopeGenerators_[g]->init(*scratchEnvelope_, false, 0, position * samplesPerBeat, sampleRate, tempo, false,
                                    0);
    return true;
}

void SynthEngine::convertVorlRecording(int keep)
{
    if (!keep) {
        releaseVorlRows();
        setParameter(kVorlAnimated, 0, 0, 0.0f);
        return;
    }
    const float* x = nullptr;
    const float* y = nullptr;
    int count = 0;
    float step = 0.0f;
    int converted = 0;
    if (recorder_->finishRecording(x, y, count, step) && count >= 1) {
        converted += convertVorlAxis(kFirstModEnvelopeOfRecording, kVorlAngleParameter, x, count, step, true);
        converted += convertVorlAxis(kFirstModEnvelopeOfRecording + 1, kVorlRadiusParameter, y, count, step, false);
    }
    setParameter(kVorlAnimated, 0, 0, converted > 0 ? 1.0f : 0.0f);
    for (int axis = kVorlAngle; axis <= kVorlRadius; ++axis) {
        runOf7_[axis].base = 0.0f;
        runOf7_[axis].changed = 1;
    }
}

void SynthEngine::followVorlActivity()
{
    // The playback counter follows the drivers that switched the Vorl on: a
    // new count is taken over, and the -1 that the last switch-off leaves is
    // consumed here so that one forced apply puts the sound back at rest.
    int activity = vorlActivity_.load(std::memory_order_relaxed);
    if (activity != vorlSeenActivity_) {
        vorlPlaybackCounter_ = activity;
        if (activity < 0 && vorlActivity_.compare_exchange_strong(activity, 0, std::memory_order_relaxed))
            activity = 0;
        vorlSeenActivity_ = activity;
    }
    // A converted recording plays its motion as long as it stays animated,
    // with or without a driver holding the switch.
    if (vorlPlaybackCounter_ == 0 && isVorlAnimated())
        vorlPlaybackCounter_ = 1;
}

void SynthEngine::updateVorl(int force)
{
    followVorlActivity();
    if (vorlPlaybackCounter_ == 0)
        return;
    if (getParameterValue(kVorlAnimated) > 0.01f)
        for (int axis = kVorlAngle; axis <= kVorlRadius; ++axis)
            if (std::fabs(runOf7_[axis].base) > 0.001f) {
                runOf7_[axis].base = 0.0f;
                runOf7_[axis].changed = 1;
            }
    const float angle = clamp01(runOf7_[kVorlAngle].base + runOf7_[kVorlAngle].globalSum);
    const float radius = clamp01(runOf7_[kVorlRadius].base + runOf7_[kVorlRadius].globalSum);
    const bool moved = angle != vorlLastAngle_ || radius != vorlLastRadius_;
    vorlLastAngle_ = angle;
    vorlLastRadius_ = radius;
    if (vorlPlaybackCounter_ < 0) {
        vorlPlaybackCounter_ = 0;
        morphGroups_->apply(1, angle, radius * getParameterValue(kVorlDepth));
    } else if (moved || force) {
        morphGroups_->apply(0, angle, radius * getParameterValue(kVorlDepth));
    }
    if (recorder_->checkFinished(getSongPositionBeats()))
        convertVorlRecording(1);
}

bool SynthEngine::isVorlAnimated()
{
    return getParameterValue(kVorlAnimated) > 0.01f;
}

int SynthEngine::getRecorderDisplayState()
{
    switch (recorder_->state) {
    case MotionRecorder::kArmed:
    case MotionRecorder::kStarted:
        return 1;
    case MotionRecorder::kRecording:
        return 2;
    default:
        return 0;
    }
}

void SynthEngine::reportVorlRecorder()
{
    constexpr int kBlinkPeriod = 32;
    constexpr int kBlinkLit = 15;
    int index = 0;
    switch (getRecorderDisplayState()) {
    case 1:
        index = vorlArmedReports_ % kBlinkPeriod < kBlinkLit ? 1025 : 1024;
        ++vorlArmedReports_;
        break;
    case 2:
        index = 256;
        break;
    default:
        index = isVorlAnimated() ? 128 : 0;
        break;
    }
    if (index < 1024)
        vorlArmedReports_ = 0;
    // Back at rest: the page hears "stop" once, so that its switch goes dark
    // and its own handle returns.
    if (index == 0)
        index = vorlReportedRecord_ > 1 ? 1 : vorlReportedRecord_;
    // A state that lasts is told again at every call: the editor's own echo of
    // the stored "Record" value must not leave the page showing the wrong one.
    if (index == vorlReportedRecord_ && index <= 1)
        return;
    vorlReportedRecord_ = index;
    notifyParameterListeners(kVorlRecord, indexToParameterValue(index));
}

// ---- envelope descriptions

void SynthEngine::getEnvelopeForGroup(StoredEnvelope& out, int first, int switchParameter, int flag, float tempo,
                                      float scale)
{
    (void)switchParameter;
    (void)flag;
    describeEnvelopeGroup(out, first, tempo, scale, true);
}

namespace {

// Places of an envelope group: the trims the layer's feeds modulate (attack
// as the start, hold as the level, decay as the time, release as the end),
// and the named-envelope selection: the source kind, the name's index and
// its switch.
constexpr int kTrimStart = 24;
constexpr int kTrimLevel = 25;
constexpr int kTrimTime = 26;
constexpr int kTrimEnd = 28;
constexpr int kSourceKindPlace = 4;
constexpr int kNamedIndexPlace = 6;
constexpr int kNamedSwitchPlace = 10;

// A trim as a factor: 1 - (value + modulation) held to 0..1, so a trim at
// rest (0, unmodulated) leaves the envelope as it is.
float trimFactor(float value, const ModSource* feed)
{
    return 1.0f - clamp01(value + (feed != nullptr ? feed->globalSum : 0.0f));
}

// The trims on a copied layer envelope: the start trim scales the first
// segment, the end trim the last (the release), the time trim the segments
// between them, and the level trim every level.
void applyTrims(StoredEnvelope& out, const float* factors)
{
    const float start = factors[0];
    const float level = factors[1];
    const float time = factors[2];
    const float end = factors[3];
    const int n = out.count();
    for (int i = 0; i < n; ++i) {
        const float factor = i == 0 ? start : i == n - 1 ? end : time;
        out.setLength(i, static_cast<int>(static_cast<float>(out.getLength(i)) * factor + 0.5f));
    }
    for (int i = 0; i <= n; ++i)
        out.setLevel(i, out.getLevel(i) * level);
}

void copySource(StoredEnvelope& out, const StoredEnvelope& from)
{
    out.sourceKind = from.sourceKind;
    out.externalSource = from.externalSource;
    out.loop = from.loop;
}

} // namespace

bool SynthEngine::layerTrimFactors(const SynthLayer& layer, int first, bool amplitude, float* factors)
{
    bool trimmed = false;
    for (int k = 0; k < 4; ++k) {
        const int place = k == 0 ? kTrimStart : k == 1 ? kTrimLevel : k == 2 ? kTrimTime : kTrimEnd;
        const ModSource* feed = amplitude ? &layer.layerTargets[6 + place - kTrimStart]
                                          : layer.filterEnvelopeTargets[2 + place - kTrimStart].get();
        factors[k] = trimFactor(getParameterValue(first + place), feed);
        trimmed = trimmed || factors[k] != 1.0f;
    }
    return trimmed;
}

StoredEnvelope* SynthEngine::trimmedLayerEnvelope(int l, bool amplitude)
{
    SynthLayer* layer = layers_[l].get();
    if (layer == nullptr)
        return nullptr;
    StoredEnvelope* source = amplitude ? &layer->layerEnvelope : layer->filterEnvelopeShapes[0].get();
    if (source == nullptr)
        return nullptr;
    const int first = amplitude ? PartLayout::ampEnvelopeFirstIndex(l) : PartLayout::filterEnvelopeFirstIndex(l);
    float factors[4];
    // Trims at rest play the layer's own envelope; so does a shape longer
    // than the copy has room for, since growing it would allocate here.
    if (!layerTrimFactors(*layer, first, amplitude, factors) || source->count() > SynthLayer::kTrimmedEnvelopeRoom)
        return source;
    StoredEnvelope& out = *layer->trimmedEnvelopes[amplitude ? 0 : 1];
    out.copyFrom(*source);
    copySource(out, *source);
    out.enabled = source->enabled;
    out.loopFlag = source->loopFlag;
    applyTrims(out, factors);
    return &out;
}

void SynthEngine::describeEnvelopeGroup(StoredEnvelope& out, int first, float tempo, float scale, bool named)
{
    bool envelopeLayout = false;
    for (int l = 0; l < kLayerCount && !envelopeLayout; ++l) {
        const bool amplitude = first == PartLayout::ampEnvelopeFirstIndex(l);
        const bool filter = first == PartLayout::filterEnvelopeFirstIndex(l) && hasFeature(SynthLayer::kFilterModuleFeature);
        if (!(amplitude || filter) || !layers_[l])
            continue;
        SynthLayer& layer = *layers_[l];
        StoredEnvelope* source = amplitude ? &layer.layerEnvelope : layer.filterEnvelopeShapes[0].get();
        if (source == nullptr)
            return;
        envelopeLayout = true;
        // Copying an envelope onto itself would trim it again at every call.
        if (source == &out)
            break;
        out.copyFrom(*source);
        copySource(out, *source);
        float factors[4];
        layerTrimFactors(layer, first, amplitude, factors);
        applyTrims(out, factors);
    }
    for (int g = 0; g < kModEnvelopeCount && !envelopeLayout; ++g)
        if (first == modEnvelopeId(g)) {
            out.copyFrom(*modEnvelopeShapes_[g]);
            copySource(out, *modEnvelopeShapes_[g]);
            out.loopFlag = modEnvelopeShapes_[g]->loopFlag;
            // The shapes the editor and the stage controls write keep only
            // their times (0.01 of the axis is one beat): the generator
            // plays lengths in samples, at the tempo it is given. The
            // envelopes beyond the count hold recordings, whose lengths the
            // recorder wrote.
            if (g < getModEnvelopeCount())
                modEnvelopeLengthsFromTimes(out, tempo);
            envelopeLayout = true;
        }
    if (envelopeLayout) {
        // A named envelope (a loop of the groove envelopes) replaces the
        // points when the group's source kind says so and its switch is on.
        if (named && parameterValueToIndex(getParameterValue(first + kSourceKindPlace)) == StoredEnvelope::LoopSource &&
            getParameterValue(first + kNamedSwitchPlace) > 0.5f) {
            if (Loop* loop = getGrooveEnvelope(parameterValueToIndex(getParameterValue(first + kNamedIndexPlace)))) {
                out.sourceKind = StoredEnvelope::LoopSource;
                out.loop = loop;
            }
        }
        return;
    }
    // Eight stages from the group's parameters: nine levels on the even
    // places, eight tempo-relative times between them, shapes from place 18.
    const float sampleRate = getSampleRate() > 0.0f ? getSampleRate() : 44100.0f;
    const float beatMs = 60000.0f / (tempo > 0.0f ? tempo : 120.0f);
    out.resetToDefault(8);
    out.sourceKind = StoredEnvelope::OwnPoints;
    out.externalSource = nullptr;
    out.loop = nullptr;
    float elapsed = 0.0f;
    float total = 0.0f;
    float lengths[8];
    for (int i = 0; i < 8; ++i) {
        lengths[i] = getParameterValue(first + 2 * i + 1) * 100.0f * beatMs * sampleRate / 1000.0f;
        total += lengths[i];
    }
    for (int i = 0; i <= 8; ++i) {
        out.setLevel(i, clamp01(getParameterValue(first + 2 * i) * scale));
        if (i < 8) {
            out.setShape(i, parameterValueToIndex(getParameterValue(first + 18 + i)));
            out.setLength(i, static_cast<int>(lengths[i] + 0.5f));
        }
    }
    // Times are kept between their neighbours: all to 0 first, then the
    // places from the last down.
    float times[9];
    times[0] = 0.0f;
    for (int i = 1; i <= 8; ++i) {
        elapsed += lengths[i - 1];
        times[i] = total > 0.0f ? elapsed / total : static_cast<float>(i) / 8.0f;
    }
    for (int i = 0; i <= 8; ++i)
        out.setTime(i, 0.0f);
    for (int i = 8; i >= 0; --i)
        out.setTime(i, times[i]);
}
