// Setting a part parameter with what must happen at once, and the texts that
// show a parameter's value.
#include "CurvePointList.h"
#include "KnobCurves.h"
#include "LFOModule.h"
#include "ModSourceTable.h"
#include "ParamBlock.h"
#include "PartParameterLayout.h"
#include "SimpleString.h"
#include "SoundGenerator.h"
#include "EffectUnit.h"
#include "EffectsRack.h"
#include "SynthEngine.h"

#include "MotionRecorder.h"
#include "TuningTable.h"
#include "ValueConversions.h"
#include "ValueText.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <strings.h>

namespace {

// These are part parameter numbers, not layer places, so each names one setting of the whole part.
// They must agree with the parameter layout, because setParameterWithText picks its branch by
// comparing against them.
constexpr int kLegato = 2520;
constexpr int kDice = 2545;
constexpr int kVorlOn = 2546;
constexpr int kSceneComponentFirst = 2539;
constexpr int kAuditionKey = 2550;
constexpr int kGlideTime = 2551;
constexpr int kControlSceneFirst = 2625;
constexpr int kControlScenes = 8;
constexpr int kVelocityFirst = 2514;
constexpr int kReloadAll = 3;
constexpr int kLayerGlidePlace = 13;
constexpr int kCustomFirst = 2552;
constexpr int kCustomEnd = 2624;  // inclusive: the refresh place counts as a control's
// A switch counts as on only above this value, so a stored float that is nearly zero still reads
// as off.
constexpr float kThreshold = 0.01f;
// Layer places: "tps" switches rows between "tune" and "hrdsnc".
constexpr int kTuneSyncPlace = 31;
constexpr int kTunePlace = 6;
constexpr int kHardSyncPlace = 18;
// Capacity of the entry array in announceRowTargetsLost, handed to routingEntries as its limit.
constexpr int kMaxRowEntries = 16;

// Both ends are included, so callers pass first + count - 1 as the last index.
bool inRange(int index, int first, int last) { return index >= first && index <= last; }

// Formats into a caller's buffer of size bytes. Longer text is cut and still terminated, and a
// size of zero or less leaves the buffer untouched.
void put(char* text, int size, const char* format, ...)
{
    if (size <= 0)
        return;
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, static_cast<size_t>(size), format, args);
    va_end(args);
}

// The number is formatted in a local buffer first, because formatFixedDecimals takes no size, and
// put then cuts the result to the caller's.
void putFixed(char* text, int size, int decimals, float value)
{
    char buffer[kFixedDecimalsTextSize + 32];
    formatFixedDecimals(buffer, decimals, value);
    put(text, size, "%s", buffer);
}

void putGain(char* text, int size, float value)
{
    char buffer[64];
    formatGainKnobDecibels(buffer, value);
    put(text, size, "%s", buffer);
}

// Maps a knob to a speed factor in two straight pieces: 0 gives 0.1, the middle 1 and the top 10.
// For example 0.25 gives 0.55 and 0.75 gives 5.5. A narrow band around 0.5 snaps to exactly 1.
float speedOf(float v)
{
    if (v > 0.499f && v < 0.501f)
        return 1.0f;
    return v > 0.5f ? (v - 0.5f) * 18.0f + 1.0f : v * 1.8f + 0.1f;
}

// An exponential range of four octaves either way: 0 gives 1/16, 0.75 gives 4 and 1 gives 16. The
// band around the centre returns exactly 1, so a knob at rest shows no detune.
float pitchRatioOf(float v)
{
    if (v > 0.499f && v < 0.501f)
        return 1.0f;
    return std::pow(16.0f, 2.0f * v - 1.0f);
}

// Lies far from the kinds -3 to 3, since -1 already stands for the oscillator and cannot also mean
// "none".
constexpr int kNoWaveformPlace = 1000;

// The place of a layer parameter (0 .. 421), -1 outside both layers.
int layerPlaceOf(int index)
{
    if (index >= 7 && index <= 428)
        return index - 7;
    if (index >= 429 && index <= 850)
        return index - 429;
    return -1;
}

// The place in the layer's effect rack, -1 when the index is none.
int layerRackPlace(int index)
{
    // An index outside both layers has place -1, which makes the offset negative as well, so one
    // range test covers both cases.
    const int offset = layerPlaceOf(index) - PartLayout::kLayerRackOffset;
    return offset >= 0 && offset < PartLayout::kLayerRackSize ? offset : -1;
}

// Which waveform a layer place selects: -1 the oscillator, -2 FM, -3 ring,
// 0 .. 3 the harmonics; kNoWaveformPlace for other places.
int layerWaveformKind(int index)
{
    const int offset = layerPlaceOf(index);
    if (offset == 0)
        return -1;
    if (offset == 81)
        return -2;
    if (offset == 93)
        return -3;
    if (offset >= 142 && offset <= 145)
        return offset - 142;
    return kNoWaveformPlace;
}

}  // namespace

// Place 3 is passed through unscaled; the other stage places are times on a square curve up to 20,
// so 0.5 gives 5. stageText uses the same scale for its display.
float SynthEngine::stageTimeValue(int stagePlace, float value)
{
    return stagePlace == 3 ? value : 20.0f * value * value;
}

float SynthEngine::getParameter(int index)
{
    return getParameterValue(index, true);
}

// Reads a value from the first source that has one: the published envelope stage, then the target
// of a custom control's first routing, then the stored parameter. A negative index reads as 0.
float SynthEngine::getParameterValue(int index, bool followCustomControls)
{
    if (index < 0)
        return 0.0f;
    // Stage places show what their envelope's shape holds.
    float stage = 0.0f;
    // This comes before the custom controls and the stored value, so a stage place never shows a
    // stored number its envelope does not hold.
    if (publishedStageValue(index, stage))
        return stage;
    if (followCustomControls && inRange(index, kCustomFirst, kCustomEnd - 1)) {
        ControlsRead read(*this);
        // The controls are looked at only while the read guard holds. If it cannot be had, or the
        // control's kind is 0, the stored value is returned instead.
        const CustomControl* c = read && hasCustomControls() ? control(index - kCustomFirst) : nullptr;
        const int target = c && c->kind != 0 ? c->routingTarget(0) : -1;
        // A target that is itself a custom control is not followed. That keeps the recursion one
        // level deep, even if two controls point at each other.
        if (target >= 0 && !inRange(target, kCustomFirst, kCustomEnd))
            return getParameterValue(target, true);
    }
    return RhEngine::getParameterValue(index);
}

// Sets one of the six labels that getParameterDisplay puts before the visualizer values. A null
// label clears it, a long one is cut, and any other k is ignored.
void SynthEngine::setVisualiserLabel(int k, const char* label)
{
    if (k < 0 || k >= 6)
        return;
    std::snprintf(visualiserLabels_[k], sizeof visualiserLabels_[k], "%s", label ? label : "");
}

// Queues a parameter to be set to 0 later, either when the Vorl count runs out in
// setParameterWithText or at the start of a patch read or write. Once the list is full, further
// indices are not taken.
void SynthEngine::addPendingSceneReset(int index)
{
    if (pendingSceneResetCount_ < kMaxPendingSceneResets)
        pendingSceneResets_[pendingSceneResetCount_++] = static_cast<float>(index);
}

// ---- setting

float SynthEngine::setParameter(int index, int optionA, int optionB, float value)
{
    (void)optionB;
    // With no text, the branch for rows set by name is skipped and the number alone decides.
    setParameterWithText(index, nullptr, optionA, value);
    // The caller gets back what it passed in, even where setParameterWithText wrapped, replaced or
    // declined the value.
    return value;
}

// Turns the four velocity settings into a 128-entry table. The first two place the middle point of
// a curve from (0, 0) to (1, 1); the other two shift and bend its x axis. The settings are read
// back from the parameters, so a new value must be stored before this runs.
void SynthEngine::rebuildVelocityTable()
{
    const float a = getParameter(kVelocityFirst);
    const float b = getParameter(kVelocityFirst + 1);
    const float g = getParameter(kVelocityFirst + 2);
    const float c = getParameter(kVelocityFirst + 3);
    CurvePointList control;
    control.addPoint(0.0f, 0.0f);
    control.addPoint(a, b);
    control.addPoint(1.0f, 1.0f);
    CurvePointList curve;
    curve.bezierResample(control, 0, 40);
    // With both settings at 0.5 the two arguments are 0.
    curve.transformX(c - 0.5f, 2.0f * g - 1.0f);
    // The table not in use is filled, then published whole.
    const int next = 1 - velocityTableCurrent_.load(std::memory_order_relaxed);
    for (int k = 0; k < 128; ++k) {
        const float y = curve.yAtX(static_cast<float>(k) / 127.0f);
        // Where the curve has no value at this x, the velocity maps to itself, so a gap leaves the
        // key's own velocity rather than silence.
        const float t = y == CurvePointList::kNoValue ? static_cast<float>(k) : y * 127.0f;
        // Held in range before the conversion: a stored curve from a file can
        // put the point anywhere, and a float past the int range (or NaN) has
        // no integer value.
        const int entry = !(t >= 0.0f) ? 0 : t >= 127.0f ? 127 : static_cast<int>(t + 0.5f);
        velocityTables_[next][k].store(entry, std::memory_order_relaxed);
    }
    // The release order makes the entries written above visible to a reader that loads this index
    // with acquire order.
    velocityTableCurrent_.store(next, std::memory_order_release);
}

// Sets a parameter in two stages. The branch for the index does what cannot wait and may change v
// or return early, in which case the common end does not run; the common end then stores v and
// passes it on to whatever depends on it. Steps that have outside effects are mostly held back
// while loading.
void SynthEngine::setParameterWithText(int index, const char* text, int flag, float v)
{
    using namespace PartLayout;
    // Calls the base class directly, so storing does not run this method's branches again.
    auto store = [&](float value) { RhEngine::setParameter(index, flag, 0, value); };

    // Rows set by name.
    if (text != nullptr && inRange(index, kMatrixFirst, kMatrixFirst + kMatrixRows * kMatrixRowSize - 1)) {
        // Only the source (place 0) and target (place 1) of a row can be given by name. Steps
        // count from 1 because 0 means no source or target, so the first modulator is step 1 and
        // an unknown name ends as 0.
        const int place = (index - kMatrixFirst) % kMatrixRowSize;
        if (place == 0 || place == 1) {
            const ModSourceTable& table = modulationTable();
            int n = 0;
            if (place == 0) {
                for (int i = 0; i < table.modulatorCount(); ++i) {
                    const char* name = table.getSourceName(i);
                    if (name && std::strcmp(name, text) == 0) {
                        n = i + 1;
                        break;
                    }
                }
            } else {
                n = table.findEntryByName(text, 0) + 1;  // -1 when absent
            }
            // Tested last, so "off" in any letter case gives 0 whatever the searches found.
            if (strcasecmp(text, "off") == 0)
                n = 0;
            setParameterAndNotifyHooks(index, 0, 0, indexToParameterValue(n));
            return;
        }
    }

    bool finish = true;
    if (inRange(index, kSceneComponentFirst, kSceneComponentFirst + 3)) {
        // The flag is kept as an atomic beside the parameter, so it can be read without going
        // through the parameter store.
        sceneComponents_[index - kSceneComponentFirst].store(v > kThreshold ? 1 : 0, std::memory_order_relaxed);
    } else if (index == kLegato) {
        stopState_ = 2;
    } else if (index == kDice) {
        // During a load the stored step is taken as it is, so a restored patch keeps its own
        // variation instead of being given another.
        if (!isLoading()) {
            int n = parameterValueToIndex(v);
            if (vorlActivity_.load(std::memory_order_relaxed) > 0 || getParameter(kVorlAnimated) > kThreshold)
                n = diceVariation(n, 1);
            v = indexToParameterValue(n);
        }
    } else if (index == kVorlOn) {
        const int count = vorlActivity_.load(std::memory_order_relaxed);
        // While more than one user is counted the switch cannot go off, so whatever was asked is
        // stored as 1.
        if (count > 1) {
            v = 1.0f;
        } else {
            // The old value is read before the new one is stored, so only a real change of the
            // switch moves the count; setting "on" twice adds one, not two.
            const float previous = getParameter(kVorlOn);
            if (v > kThreshold) {
                if (!(previous > kThreshold)) {
                    vorlActivity_.fetch_add(1, std::memory_order_relaxed);
                    // Dice is set again only after the count has gone up, because its branch tests
                    // that count to decide whether to ask for a variation.
                    setParameter(kDice, 0, 0, getParameter(kDice));
                }
            } else if (previous > kThreshold) {
                // fetch_sub returns the count before the subtraction, so 1 or less here means the
                // last user has just gone.
                const int c = vorlActivity_.fetch_sub(1, std::memory_order_relaxed);
                if (c <= 1) {
                    // Scene resets that were queued are applied now, and the list is emptied so
                    // they do not run twice. During a load they stay queued.
                    if (isLoading() != 1) {
                        for (int k = 0; k < pendingSceneResetCount_; ++k)
                            setParameterAndNotifyHooks(static_cast<int>(pendingSceneResets_[k]), 0, 0, 0.0f);
                        pendingSceneResetCount_ = 0;
                        sceneUpdate_.store(1, std::memory_order_relaxed);
                    }
                    vorlActivity_.store(-1, std::memory_order_relaxed);
                }
                // Without a synth voice pool the count goes straight to 0 and does not stay at -1.
                if (!synthVoicePoolBuilt_)
                    vorlActivity_.store(0, std::memory_order_relaxed);
            }
        }
    } else if (index == kVorlRecord) {
        const int n = parameterValueToIndex(v);
        if (n == 1) {
            // "Stop" also ends a recording under way: left running, it would
            // finish later and turn the animation back on by itself.
            recorder_->stop();
            convertVorlRecording(0);
        } else if (n > 1) {
            // The last two digits choose the length and the hundreds the second argument. Step 104
            // gives 4, so length 2, with the second argument 1; step 3 gives length 1 with 0.
            // Other endings pass length 0.
            const int m = n % 100;
            static const int kLengths[3] = {1, 2, 4};
            armVorlRecording(m >= 3 && m <= 5 ? kLengths[m - 3] : 0, n >= 100 && n <= 109 ? 1 : 0);
        }
    } else if (index == kVorlAngleParameter || index == kVorlRadiusParameter) {
        // Values past 10 either way are set to 0, which also bounds the loops below. The rest wrap
        // by whole turns into 0 to 1: 2.25 becomes 0.25 and -0.25 becomes 0.75, while 1 stays 1.
        if (std::fabs(v) > 10.0f) {
            v = 0.0f;
        } else {
            while (v > 1.0f)
                v -= 1.0f;
            while (v < 0.0f)
                v += 1.0f;
        }
        // While the animation runs, a position set from outside is dropped: nothing is stored and
        // the common end is skipped.
        if (getParameter(kVorlAnimated) > kThreshold)
            return;
    } else if (inRange(index, kControlSceneFirst, kControlSceneFirst + kControlScenes - 1)) {
        // Only a press recalls a scene; a release returns without storing anything.
        if (!(v > kThreshold))
            return;
        recallScene(index - kControlSceneFirst);
        // All eight buttons are cleared through the base class, so no recall is triggered, and the
        // common end then stores v for the pressed one. Exactly one is left lit.
        for (int k = 0; k < kControlScenes; ++k)
            RhEngine::setParameter(kControlSceneFirst + k, 0, 0, 0.0f);
    } else if (index == kAuditionKey) {
        if (v > 0.999f && v < 1.001f)
            playPreviewNote(-1, 1, -1, 100);
        else if (v > 0.399f && v < 0.401f)
            playPreviewNote(-1, 2, -1, 100);
        // The key acts as a push button: 0 is stored whichever value was sent, so the next press
        // is a change again.
        v = 0.0f;
    } else if (inRange(index, kVelocityFirst, kVelocityFirst + 3)) {
        // Stored before the rebuild, which reads the settings back from the parameters.
        store(v);
        rebuildVelocityTable();
    } else if (inRange(index, kPartRackFirst, kPartRackFirst + 2 * kPartRackStride - 1) ||
               layerRackPlace(index) >= 0) {
        // Layer racks and part racks share this branch. Each slot has 17 places, so place 20 is
        // slot 1, place 3. v is passed by address, and the common end stores whatever the call
        // leaves in it.
        const int layerPlace = layerRackPlace(index);
        const int l = index < 429 ? 0 : 1;
        const int i = layerPlace >= 0 ? layerPlace : (index - kPartRackFirst) % kPartRackStride;
        EffectsRack* rack = layerPlace >= 0 ? layerRack(l) : partRack((index - kPartRackFirst) / kPartRackStride);
        modulationTable().setBaseById(index, v);
        if (rack)
            applyEffectTypeChange(rack, i / 17, text, index, &v, i % 17);
    } else if (layerPlaceOf(index) == kTuneSyncPlace) {
        // Skipped while loading, since a patch brings its own matrix rows and they must not be
        // moved.
        if (!isLoading())
            retargetTuneRows(index < 429 ? 0 : 1, v);
    } else if (layerWaveformKind(index) != kNoWaveformPlace) {
        const int l = index < 429 ? 0 : 1;
        const int which = layerWaveformKind(index);
        // A non-zero answer ends the call here, so neither the import below nor the common end
        // runs.
        if (setWaveformByName(index, text, l, which, v) != 0)
            return;
        const int n = parameterValueToIndex(v);
        // The oscillator needs the voice pool for steps up to 8999 and a bundle import only up to
        // 7999. FM and ring import for every step but 4, the harmonics for every step but 5.
        if (which == -1) {
            if (n <= 8999) {
                buildSynthVoicePool();
                if (n <= 7999)
                    needsBundleImport(l, -1, nullptr);
            }
        } else if (n != (which < -1 ? 4 : 5)) {
            needsBundleImport(l, which, nullptr);
        }
    } else if (layerPlaceOf(index) >= 62 && layerPlaceOf(index) <= 78) {
        const int l = index < 429 ? 0 : 1;
        // Seventeen waveforms in a row, the first at layer place 62. The 0 to 4095 scale is the
        // one getParameterDisplay shows as samples, so 0.5 is 2047.
        const int t = layerPlaceOf(index) - 62;
        if (getLoadedWaveform(l, t) != nullptr)
            alignWaveform(l, t, static_cast<int>(v * 4095.0f));
    } else if (inRange(index, samplePlaybackFirstIndex(0), samplePlaybackFirstIndex(1) + kSamplePlaybackSize - 1)) {
        const int l = index < samplePlaybackFirstIndex(1) ? 0 : 1;
        const int p = index - samplePlaybackFirstIndex(l);
        // Only these places change which sounds a layer needs. Places 5 to 8 count only while the
        // sample layer switches are active. The value is stored first, so a reload that reads it
        // finds the new one, and jobs are stopped before the layer is reloaded.
        if (p == 26 || p == 28 || (p >= 5 && p <= 8 && sampleLayerSwitchesActive())) {
            store(v);
            if (!isLoading()) {
                stopJobs(1);
                reloadLayerSoundSources(l);
            }
        }
    } else if (index == kReloadAll) {
        if (!isLoading()) {
            stopJobs(1);
            for (int l = 0; l < 2; ++l) {
                // One value is copied to place 26 of both layers. It is written through the base
                // class, because the branch above would otherwise reload each layer a second time.
                const int ssthin = samplePlaybackFirstIndex(l) + 26;
                RhEngine::setParameter(ssthin, 0, 0, v);
                filterParameterValue(ssthin, v);
                reloadLayerSoundSources(l);
            }
        }
    }
    (void)finish;

    // The common end.
    assignTouchedParameter(index, v);
    if (index == kGlideTime) {
        // The part's glide is passed on to both layers, whose own places use the same 8 * v * v
        // seconds in the display.
        setParameter(layerPlaceIndex(0, kLayerGlidePlace), 0, 0, v);
        setParameter(layerPlaceIndex(1, kLayerGlidePlace), 0, 0, v);
    }
    // A row whose source becomes the scene selector rebuilds the Vorl groups.
    if (!isLoading() && inRange(index, kMatrixFirst, kMatrixFirst + kMatrixRows * kMatrixRowSize - 1) &&
        (index - kMatrixFirst) % kMatrixRowSize == 0) {
        const int position = parameterValueToIndex(v) - 1;
        const ModSourceTable& table = modulationTable();
        if (position >= 0 && position < table.modulatorCount() &&
            table.modulatorAt(position) == &groupA_[kSceneSelector])
            setParameterAndNotifyHooks(kDice, 0, 0, indexToParameterValue(100000));
    }
    // Asked before storing, because noticeRowChange needs the row's old target. It returns true
    // when it has already stored the value itself.
    const bool stored = !isLoading() && noticeRowChange(index, v);
    if (!stored)
        store(v);
    // Runs after the control's own value has been stored.
    if (inRange(index, kCustomFirst, kCustomEnd - 1))
        driveCustomControl(index, v);
    // Layer places 0, 25 and 26 in parameter numbers: 7, 32 and 33 for the first layer, and the
    // same plus 422 for the second.
    const int layer = index == 7 || index == 32 || index == 33 ? 0 : index == 429 || index == 454 || index == 455 ? 1 : -1;
    if (layer >= 0)
        layerSoundChanged(layer);
    for (int l = 0; l < kLayerCount; ++l)
        if (index == PartLayout::layerFirstIndex(l) + PartLayout::kFilterModuleOffset)
            layerFilterSwitched(l);
}

// ---- the routing text of a modulation envelope's "trg" place

void SynthEngine::modEnvelopeRoutingText(int e, float v, char* text, int size)
{
    // The first row the envelope's output feeds, from the rows' published
    // places; without one the default text stays.
    const ModOutput& output = groupA_[kModEnvelope1 + e];
    // Rows are matched by the envelope's position in the modulator table, the same numbering
    // rowSource gives.
    const int position = modTable_->indexOfModulator(&output);
    for (int r = 0; r < PartLayout::kMatrixRows; ++r) {
        const int entry = rowTarget(r);
        if (rowSource(r) != position || entry < 0)
            continue;
        const int row = PartLayout::kMatrixFirst + PartLayout::kMatrixRowSize * r;
        // Place 3 of a row is the amount and place 2 its sign: above 0.5 the amount counts as
        // negative.
        const float amount = clamp01(getParameterValue(row + 3));
        const float signedAmount = getParameterValue(row + 2) > 0.5f ? -amount : amount;
        const int id = modTable_->getEntryId(entry);
        const float base = id >= 0 ? clamp01(getParameterValue(id)) : 0.0f;
        char routing[256] = {};
        modTable_->describeRoutingValue(entry, base, signedAmount, output.polarity, routing, v);
        put(text, size, "%s", routing);
        return;
    }
}

// ---- row notices and re-targeting

int SynthEngine::publishedRowEntries(int r, int* entries, int capacity)
{
    // Lists what a row routes to: its own target entry, or the whole group when the row's place 6
    // is on. A row without a target gives 0.
    const int e = rowTarget(r);
    if (e < 0)
        return 0;
    const bool all = getParameterValue(PartLayout::kMatrixFirst + PartLayout::kMatrixRowSize * r + 6) > kThreshold;
    return modTable_->routingEntries(e, all ? 1 : 0, entries, capacity);
}

// Only rows that have a source count, since a target without one modulates nothing.
bool SynthEngine::entryUsedByOtherRow(int e, int r)
{
    for (int other = 0; other < PartLayout::kMatrixRows; ++other)
        if (other != r && rowTarget(other) == e && rowSource(other) >= 0)
            return true;
    return false;
}

// Must run while the row still holds its old target and place 6, because the entries are worked
// out from them. An entry another row still feeds is not announced, as its routing goes on.
void SynthEngine::announceRowTargetsLost(int r)
{
    int entries[kMaxRowEntries];
    const int count = publishedRowEntries(r, entries, kMaxRowEntries);
    for (int k = 0; k < count; ++k) {
        const int id = modTable_->getEntryId(entries[k]);
        if (id >= 0 && !entryUsedByOtherRow(entries[k], r))
            notifyRoutingListeners(-1, id);
    }
}

// Handles a change to a row's target or to its place 6 before the value is stored. The result
// tells the caller whether the value was stored here; for every other place the caller must store
// it.
bool SynthEngine::noticeRowChange(int index, float v)
{
    using namespace PartLayout;
    if (!inRange(index, kMatrixFirst, kMatrixFirst + kMatrixRows * kMatrixRowSize - 1))
        return false;
    const int r = (index - kMatrixFirst) / kMatrixRowSize;
    const int k = (index - kMatrixFirst) % kMatrixRowSize;
    if (k == 6) {
        announceRowTargetsLost(r);
        return false;
    }
    if (k != 1)
        return false;
    const int oldEntry = rowTarget(r);
    // Steps are one above table entries, so the new step is lowered by one before comparing.
    // Choosing the same target again announces nothing.
    if (oldEntry == parameterValueToIndex(v) - 1)
        return false;
    const int old = oldEntry >= 0 ? modTable_->getEntryId(oldEntry) : 0;
    // Counted while this row still holds the old target, so a count of 1 means that this row was
    // the last one.
    int count = 0;
    findRowOfEntry(oldEntry, 0, &count);
    announceRowTargetsLost(r);
    RhEngine::setParameter(index, 0, 0, v);
    // A filter-variant place that lost its last routing goes back into its
    // filter module.
    if (old != 0 && count <= 1)
        refreshFilterVariant(old);
    return true;
}

// Moves every row from "tune" to "hrdsnc" when the switch goes on, and back when it goes off.
// Values within 0.001 of zero count as off.
void SynthEngine::retargetTuneRows(int layer, float v)
{
    const bool on = v >= 0.001f || v <= -0.001f;
    const int first = PartLayout::layerFirstIndex(layer);
    const int from = modTable_->findEntryById(first + (on ? kTunePlace : kHardSyncPlace));
    const int to = modTable_->findEntryById(first + (on ? kHardSyncPlace : kTunePlace));
    if (from < 0 || to < 0)
        return;
    // Each row moved stops routing to `from`, so the first one left is the
    // next to move.
    for (int n = 0; n < PartLayout::kMatrixRows; ++n) {
        const int row = findRowOfEntry(from, 0, nullptr);
        if (row < 0)
            break;
        setParameterAndNotifyHooks(PartLayout::kMatrixFirst + PartLayout::kMatrixRowSize * row + 1, 0, 0,
                                   indexToParameterValue(to + 1));
    }
}

// ---- value display

namespace {

// The stage text of an envelope whose first place is `first`; false when the
// index is none of its five stage places.
bool stageText(SynthEngine& engine, int first, int index, float v, char* text, int size)
{
    // The five stage places follow each other from the envelope's place 19.
    const int s = index - (first + 19);
    if (s < 0 || s > 4)
        return false;
    if (s == 3) {
        put(text, size, "%2.2f", v);
        return true;
    }
    const float t = SynthEngine::stageTimeValue(s, v);
    // The unit is read straight from the base class, so no custom control or stage value stands in
    // for the switch.
    const char* unit = engine.RhEngine::getParameterValue(first + 11) > kThreshold ? "beats" : "secs";
    put(text, size, t < 1.0f ? "%2.3f %s" : "%2.2f %s", t, unit);
    return true;
}

// A rack's text for one of its places; an empty answer keeps the text there.
void rackText(EffectsRack* rack, int rackIndex, float value, char* text, int size)
{
    if (rack == nullptr)
        return;
    // The rack writes into a buffer of the size it expects, and put then cuts that to the caller's
    // size.
    char own[kEffectTextSize] = "";
    rack->getParameterText(rackIndex, own, value);
    if (own[0] != 0)
        put(text, size, "%s", own);
}

}  // namespace

void SynthEngine::getParameterDisplay(int index, char* text, float value)
{
    // Callers of this form hand the root's 64-byte buffer.
    getParameterDisplay(index, text, 64, value);
}

int SynthEngine::showParameterDisplay(int index, char* text, int size, float value)
{
    getParameterDisplay(index, text, size, value);
    return 1;
}

// Writes the plain three-decimal number first, then lets the parameter's own branch replace it. A
// parameter without a special text therefore still shows its value. Passing kCurrentValue asks for
// the value in force.
void SynthEngine::getParameterDisplay(int index, char* text, int size, float value)
{
    using namespace PartLayout;
    if (text == nullptr || size <= 0)
        return;
    const bool current = value == kCurrentValue;
    const float v = current ? getParameter(index) : value;
    putFixed(text, size, 3, v);

    // The modulation envelopes come first: their stage places, speed (place 8) and routing text
    // (place 0) end the search here.
    for (int e = 0; e < kModEnvelopeCount; ++e) {
        const int first = modEnvelopeFirstIndex(e, modEnvelope2Base_);
        if (first < 0)
            continue;
        if (stageText(*this, first, index, v, text, size))
            return;
        if (index == first + 8) {
            put(text, size, "%.2f", speedOf(v));
            return;
        }
        if (index == first) {
            modEnvelopeRoutingText(e, v, text, size);
            return;
        }
    }

    if (index == 2494) {
        // The centre is no shift and the ends are 2400 cents either way.
        put(text, size, "%.0f cents", (getParameter(index) - 0.5f) * 48.0f * 100.0f);
    } else if (index == 2496) {
        put(text, size, "%d notes", parameterValueToIndex(getParameter(index)) + 1);
    } else if (index == 2518) {
        put(text, size, "%s", RhEngine::getParameterValue(index) > kThreshold ? "Trigger Legato SS"
                                                                              : "Don't Trigger Legato SS");
    } else if (index == 2523) {
        put(text, size, "%.3f kHz", knobToCutoffHz(v) / 1000.0f);
    } else if (inRange(index, 2530, 2535)) {
        put(text, size, "%s %.2f", visualiserLabels_[index - 2530], v);
    } else if (inRange(index, kPartRackFirst, kPartRackFirst + 2 * kPartRackStride - 1)) {
        // The rack is given value rather than v, so kCurrentValue reaches it unchanged.
        rackText(partRack((index - kPartRackFirst) / kPartRackStride), (index - kPartRackFirst) % kPartRackStride,
                 value, text, size);
        return;
    } else if (inRange(index, kMatrixFirst, kMatrixFirst + kMatrixRows * kMatrixRowSize - 1)) {
        // Matrix rows keep the plain number written at the start.
        return;
    } else if (inRange(index, 2169, 2296)) {
        // Eight LFOs of 16 places each. Places 3 and 8 are rates, and the LFO's place 10 decides
        // how their text is written.
        const int j = (index - 2169) / 16;
        const int q = (index - 2169) % 16;
        if (q == 1) {
            putFixed(text, size, 3, 2.0f * v - 0.5f);
        } else if (q == 3 || q == 8) {
            SimpleString out;
            LFOModule::rateText(getParameter(2169 + 16 * j + 10) > kThreshold, out, v);
            put(text, size, "%s", out.text() ? out.text() : "");
        } else if (q == 9) {
            put(text, size, "%2.2f", 9.0f * v + 1.0f);
        }
        return;
    } else if (index == kGlideTime) {
        put(text, size, "%.2f sec", 8.0f * v * v);
        return;
    }

    for (int l = 0; l < 2; ++l) {
        // The second layer lies 422 parameters after the first, and its sample playback block 34
        // after the first one's.
        const int L = 422 * l;
        const int M = 34 * l;
        if (inRange(index, 2032 + M, 2035 + M))
            putGain(text, size, v);
        if (inRange(index, 205 + L, 273 + L)) {
            rackText(layerRack(l), index - 205 - L, value, text, size);
            break;
        }
        if (index == 2055 + M) {
            // Straight up to 250 ms at 0.5, then a square term is added that starts from 0, so the
            // curve has no jump; the top is 10000 ms.
            const float ms = v > 0.5f ? 38000.0f * (v - 0.5f) * (v - 0.5f) + 500.0f * v : 500.0f * v;
            put(text, size, "%.0f ms", ms);
        }
        if (inRange(index, 39 + L, 51 + L))
            put(text, size, "%.1f", 8.0f * v);
        if (index == 20 + L)
            put(text, size, "%.2f sec", 8.0f * v * v);
        if (index == 8 + L)
            putGain(text, size, v);
        if (index == 14 + L)
            put(text, size, "%.0f cents",
                static_cast<float>(parameterValueToIndex(getParameter(index + 1))) * (2.0f * v - 1.0f) * 100.0f);
        if (index == 13 + L)
            put(text, size, "%.0f cents",
                (tuning().notePositionOfFrequency(440.0f * pitchRatioOf(v)) -
                 tuning().notePositionOfFrequency(440.0f)) *
                    100.0f);
        if (index == 16 + L)
            put(text, size, "%d semis", 24 - parameterValueToIndex(v));
        for (int f : {173 + L, 277 + L}) {
            stageText(*this, f, index, v, text, size);
            if (index == f + 8)
                put(text, size, "%.2f", speedOf(v));
        }
        if (index == 310 + L) {
            char buffer[kFixedDecimalsTextSize + 32];
            formatFixedDecimals(buffer, 3, 0.001f * knobToCutoffHz(v));
            put(text, size, "%s kHz", buffer);
        }
        if (index == 309 + L) {
            // A mix shown as two parts that add up to 100: 0.25 gives 75:25.
            const int n = static_cast<int>(100.0f * v + 0.5f);
            put(text, size, "%02d:%02d", 100 - n, n);
        }
        if (index == 338 + L)
            putGain(text, size, v);
        if (index == 164 + L) {
            // Twelve equal steps from 1: 0.5 gives 7, and the very top would give 13, so it is
            // held at 12.
            int n = static_cast<int>(12.0f * v + 1.0f);
            put(text, size, "%d semis", n < 1 ? 1 : n > 12 ? 12 : n);
        }
        if (index == 36 + L)
            put(text, size, "Speed %.2fx", knobToRateFactor(v));
        if (inRange(index, 69 + L, 85 + L))
            put(text, size, "%d samples", static_cast<int>(4095.0f * v));
    }
    if (index == 2052 || index == 2053 || index == 2086 || index == 2087)
        putGain(text, size, v);

    // A custom control shows its value in the words of the parameter it drives, by calling this
    // method again for that target. Without a usable first routing the plain number stays.
    if (hasCustomControls() && inRange(index, kCustomFirst, kCustomEnd - 1)) {
        CustomControl copy;
        if (!getCustomControl(index - kCustomFirst, copy) || copy.kind == 0)
            return;
        const int target = copy.routingTarget(0);
        if (target < 0 || inRange(target, kCustomFirst, kCustomEnd))
            return;
        float c = v;
        // The value read for kCurrentValue is already the target's, as getParameter follows the
        // routing, so the control's own position has to be worked out from the targets.
        if (current)
            controlValueFromTargets(index - kCustomFirst, c);
        // displaySwitch picks the routing whose text is shown. A number past the last routing
        // falls back to the first, and a negative one shows the control's position itself.
        int n = copy.displaySwitch;
        if (n >= copy.getRoutingCount())
            n = 0;
        if (n < 0) {
            put(text, size, "%.3f", c);
            return;
        }
        float mapped = c;
        copy.mapRoutingValue(n, c, mapped);
        getParameterDisplay(copy.routingTarget(n), text, size, mapped);
    }
}
