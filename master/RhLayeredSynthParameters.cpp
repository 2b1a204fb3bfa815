// The layered synth's reactions to parameter changes: the arpeggiator's
// clock, span and swing, the voices' envelopes, the polyphony, the layer
// share switch and the layer edit selection; the names of the arpeggiator's
// parameters and the display of its speed.
//
// Work that allocates, waits or locks (growing the voice pool, rewriting the
// arpeggiator's pattern, the share copies) never runs on the audio thread:
// there the stored value applies at once and the work waits for the main
// thread's next runMainThreadTasks.
#include "RhLayeredSynth.h"

#include "Arpeggiator.h"
#include "DepthEnvelope.h"
#include "GroovePlayer.h"
#include "LayeredSynthVoice.h"
#include "NoteNames.h"
#include "PartParameterLayout.h"
#include "RenderThread.h"
#include "SimpleString.h"
#include "SliceSequence.h"
#include "StoredEnvelope.h"
#include "ValueConversions.h"
#include "ValueText.h"

#include <cstdio>
#include <cstring>

namespace {

constexpr float kOn = 0.01f;
constexpr int kLayerFirst = PartLayout::kLayerFirst;
constexpr int kLayerStride = PartLayout::kLayerStride;
constexpr int kLastLayerParameter = kLayerFirst + 2 * kLayerStride - 1;  // 850
constexpr int kAmpEnvelopePlace = PartLayout::kAmpEnvOffset;      // 166
constexpr int kFilterEnvelopePlace = PartLayout::kFilterEnvOffset; // 270
constexpr int kEnvelopeSize = PartLayout::kEnvelopeSize;          // 29 (the amplitude group's switch follows)
constexpr int kAmpGroupSize = 31;                                  // 166 .. 196
constexpr int kLengthPlace = 3;
constexpr int kSyncPlace = 11;
constexpr int kSelectionPlace = 269;
constexpr int kFilterText = 310;
constexpr int kModEnvelopeFirst = PartLayout::kModEnvelope1First;  // 2298
constexpr int kFilterEnvelopeFeature = 2048;

bool on(float v) { return v > kOn; }

bool within(int x, int low, int high) { return x >= low && x <= high; }

float unitClamp(float v) { return v < 0.0f ? 0.0f : v > 1.0f ? 1.0f : v; }

}  // namespace

// ---- which layer places are linked

bool RhLayeredSynth::isSharedLayerPlace(int j)
{
    return j == 22 || within(j, 86, 94) || within(j, 166, 195) || within(j, 270, 378) || within(j, 409, 421);
}

bool RhLayeredSynth::isUnlinkedLayerPlace(int j)
{
    return within(j, 0, 5) || j == 196 || within(j, 198, 266) || j == kSelectionPlace;
}

int RhLayeredSynth::layerEditSelected(int layer) const
{
    return layerSelected_[layer & 1];
}

int RhLayeredSynth::layerEditSelectionCount() const { return layerSelectedCount_; }

void RhLayeredSynth::recountLayerSelection()
{
    layerSelected_[0] = on(getParameter(kLayerFirst + kSelectionPlace)) ? 1 : 0;
    layerSelected_[1] = on(getParameter(kLayerFirst + kLayerStride + kSelectionPlace)) ? 1 : 0;
    layerSelectedCount_ = layerSelected_[0] + layerSelected_[1];
}

// ---- setting

float RhLayeredSynth::setParameter(int index, int optionA, int optionB, float value)
{
    if (index == kArpOnOff) {
        // Switching the arpeggiator (or writing "off" again) ends what sounds;
        // only "on" over "on" leaves the voices alone.
        if (!(on(value) && on(getParameter(index)))) {
            stopState_ = 2;
            resetPlaybackRate();
        }
        const float result = SynthEngine::setParameter(index, optionA, optionB, value);
        // The voices' groove players, before the arpeggiator's first note.
        if (on(value))
            requestVoiceRooms();
        return result;
    }
    const float before = getParameter(index);
    const float result = SynthEngine::setParameter(index, optionA, optionB, value);
    switch (index) {
    case kArpClock:
        onArpClockChanged(before);
        break;
    case kArpSpan: {
        const int steps = arpPatternStepCount();
        if (steps >= 1) {
            int n = parameterValueToIndex(value);
            n = n < 1 ? 1 : n > steps ? steps : n;
            SynthEngine::setParameter(index, optionA, optionB, indexToParameterValue(n));
        }
        break;
    }
    case kArpSwing:
        setParameter(kArpSnpGrvty, 0, 0, 1.0f);
        setParameter(kArpFeelGrooveOnOff, 0, 0, 0.0f);
        setParameter(kArpSnapToGrid, 0, 0, 1.0f);
        break;
    default:
        break;
    }
    return result;
}

int RhLayeredSynth::arpPatternStepCount()
{
    if (!arpeggiator_ || !arpeggiator_->hasPattern())
        return 0;
    // The last step of a pattern is its end marker.
    const int count = arpeggiator_->activeSequence().count() - 1;
    return count > 0 ? count : 0;
}

void RhLayeredSynth::onArpClockChanged(float previousValue)
{
    if (!arpeggiator_ || isLoading())
        return;  // a patch being read brings its pattern for the clock it stores
    const float oldBeats = noteDivisionInBeats(parameterValueToIndex(previousValue));
    if (!onMainThreadOutsideRender()) {
        // The first clock change that waits keeps the beats the pattern was
        // made for; later ones only move the target.
        float none = 0.0f;
        pendingClockBeats_.compare_exchange_strong(none, oldBeats, std::memory_order_acq_rel);
        addMainThreadTask(kTaskClockPattern);
        return;
    }
    rescaleArpPattern(oldBeats);
}

void RhLayeredSynth::rescaleArpPattern(float oldBeats)
{
    if (!arpeggiator_ || !arpeggiator_->hasPattern())
        return;
    const float newBeats = arpeggiator_->getClockBeats();
    if (!(oldBeats > 0.0f) || !(newBeats > 0.0f) || oldBeats == newBeats)
        return;
    SliceSequence steps(1);
    if (!arpeggiator_->copyPatternSteps(steps, 0))
        return;
    // The steps keep their ticks; the ticks per quarter follow the clock,
    // so that one step still spans one (new) clock step.
    steps.ticksPerQuarter *= oldBeats / newBeats;
    arpeggiator_->setPatternSteps(steps, false, false);
}

// ---- the deferred pass

void RhLayeredSynth::applyParameterChange(int index, float v)
{
    // An envelope place changes the stored shape in the base's reaction (the
    // stage places rebuild it there), so the hand-over comes after it: done
    // before, the generators would get the shape one edit behind.
    if (applyEnvelopeHandOver(index, v))
        return;
    if (within(index, kArpSpan, kArpSpeed) || index == kArpClock || index == kArpPlay)
        applyArpParameter(index, v);
    else if (index == kPoly)
        requestVoiceCount(parameterValueToIndex(v) + 7);
    else if (index == kShare) {
        if (v != 0.0f && !isLoading()) {
            if (onMainThreadOutsideRender())
                copySharedLayerPlaces();
            else
                addMainThreadTask(kTaskShareCopy);
        }
    } else if (index == kLayerFirst + kSelectionPlace || index == kLayerFirst + kLayerStride + kSelectionPlace)
        recountLayerSelection();
    SynthEngine::applyParameterChange(index, v);
    // A layer's type or multiplier may now play what its voices lack: built
    // here on the main thread, else on the main thread's next pass.
    for (int l = 0; l < kLayerCount; ++l) {
        if (index != layerParameter(l, kTypePlace) && index != layerParameter(l, kMultiplierPlace) &&
            index != layerParameter(l, kMultiplierTypePlace))
            continue;
        if (!isLoading() && onMainThreadOutsideRender())
            buildVoiceRooms();
        else
            addMainThreadTask(kTaskVoiceRooms);
    }
}

bool RhLayeredSynth::applyEnvelopeHandOver(int index, float v)
{
    int layer = -1;
    int group = 0;
    if (!within(index, kModEnvelopeFirst, kModEnvelopeFirst + kEnvelopeSize - 1)) {
        for (int l = 0; l < 2 && layer < 0; ++l) {
            const int amp = kLayerFirst + kLayerStride * l + kAmpEnvelopePlace;
            const int filter = kLayerFirst + kLayerStride * l + kFilterEnvelopePlace;
            if (within(index, amp, amp + kAmpGroupSize - 1)) {
                layer = l;
                group = 0;
            } else if (within(index, filter, filter + kEnvelopeSize - 1) &&
                       (getFeatureFlags(kFilterEnvelopeFeature) & kFilterEnvelopeFeature) != 0) {
                layer = l;
                group = 1;
            }
        }
        if (layer < 0)
            return false;
    }
    SynthEngine::applyParameterChange(index, v);
    if (layer < 0)
        rebuildModEnvelopeZero();
    else
        handEnvelopeToVoices(layer, group);
    return true;
}

void RhLayeredSynth::rebuildModEnvelopeZero()
{
    DepthEnvelope* generator = modEnvelopeGenerator(0);
    if (!generator)
        return;
    const int b = kModEnvelopeFirst;
    const float tempo = on(getParameter(b + kSyncPlace)) ? getTempo() : 60.0f;
    StoredEnvelope& shape = *applyWork_;
    resetWorkEnvelope(shape);
    getEnvelopeForGroup(shape, b, b + kSyncPlace, parameterValueToIndex(getParameter(b + kLengthPlace)), tempo,
                        1.0f);
    generator->update(shape);
}

void RhLayeredSynth::handEnvelopeToVoices(int layer, int group)
{
    const int b = kLayerFirst + kLayerStride * layer + (group == 0 ? kAmpEnvelopePlace : kFilterEnvelopePlace);
    const float tempo = on(getParameter(b + kSyncPlace)) ? getTempo() : 60.0f;
    StoredEnvelope& shape = *applyWork_;
    resetWorkEnvelope(shape);
    getEnvelopeForGroup(shape, b, b + kSyncPlace, parameterValueToIndex(getParameter(b + kLengthPlace)), tempo,
                        1.0f);
    VoiceBase* head = activeVoiceHead_.get();
    for (VoiceBase* voice = head->next; voice != head; voice = voice->next) {
        SynthVoice* synth = dynamic_cast<SynthVoice*>(voice);
        if (!synth)
            continue;
        if (group == 0)
            synth->setAmpEnvelope(layer, shape);
        else
            synth->setFilterEnvelope(layer, shape);
    }
}

void RhLayeredSynth::applyArpParameter(int index, float v)
{
    // The playback settings are the part's own; the rest needs the arpeggiator.
    Arpeggiator* arp = arpeggiator();
    switch (index) {
    case kArpSpan:
        if (!onMainThreadOutsideRender())
            addMainThreadTask(kTaskSpanPattern);
        else
            applyArpSpan();
        return;
    case kArpSwing:
        arpSettings_.swing = v;
        arpSettings_.groove.swing = v;
        if (arp) {
            arp->updateClock(true);
            arp->updateClock(true);
        }
        return;
    case kArpSpeed:
        if (GroovePlayer* player = findArpVoicePlayer())
            player->setTempoScale(knobToRateFactor(unitClamp(v)));
        return;
    case kArpClock: {
        const int c = parameterValueToIndex(v);
        const int renumbered = c == 0 ? 8 : c == 1 ? 9 : c <= 6 ? c - 1 : c + 4;
        arpSettings_.clockChoice = renumbered;
        arpSettings_.groove.gridChoice = indexToParameterValue(renumbered);
        break;
    }
    case kArpSnapToGridOnOff:
        arpSettings_.snapToGrid = on(v) ? 1 : 0;
        arpSettings_.groove.gridOn = v;
        break;
    case kArpSnpGrvty:
        arpSettings_.grooveLock = v * 0.5f + 0.5f;
        arpSettings_.groove.amount = arpSettings_.grooveLock;
        break;
    case kArpPly:
        if (GroovePlayer* player = findArpVoicePlayer())
            player->playMode = parameterValueToIndex(v);
        return;
    case kArpLength:
        break;
    case kArpTriggerCompanion:
        // A restore asked for brings the saved steps back over the edit. It
        // allocates and takes the engine mutex, which the render holds while
        // it runs this pass (on whichever thread renders), so it always
        // waits for the main thread's tasks.
        if (arp && arp->restorePending())
            addMainThreadTask(kTaskRestoreSteps);
        if (arp)
            arp->updateClock(false);
        return;
    case kArpReset:
        if (arp && on(v))
            arp->start();
        return;
    default:
        return;  // "ArpFeelGrooveOnOff" and the rest: the arpeggiator reads them itself
    }
    // Clock, length, snap and its strength: the running player follows.
    if (arp)
        arp->updateClock(true);
}

// The main thread's pattern rewrites below hand the pattern to the clock, as
// the render's parameter pass does (applyArpParameter): the document lock,
// which that pass only tries, keeps the render out of them for a block. The
// pattern itself is built aside and swapped under the arpeggiator's own lock.
void RhLayeredSynth::restoreArpSteps()
{
    if (!arpeggiator_)
        return;
    lockDocument();
    arpeggiator_->restoreSavedSteps();
    arpeggiator_->updateClock(false);
    unlockDocument();
}

void RhLayeredSynth::applyArpSpan()
{
    // Without a pattern the span has nothing to cut: taking the document lock
    // would only cost a playing part a render pass. Every part meets this at
    // its first render, which applies the span its patch set.
    if (!arpeggiator_ || !arpeggiator_->patternInPlace())
        return;
    lockDocument();
    arpeggiator_->spanChanged();
    unlockDocument();
}

// ---- polyphony and the share copy

void RhLayeredSynth::requestVoiceCount(int n)
{
    if (onMainThreadOutsideRender()) {
        setVoiceCount(n);
        return;
    }
    pendingVoiceCount_.store(n, std::memory_order_release);
    addMainThreadTask(kTaskVoiceCount);
}

void RhLayeredSynth::buildSynthVoicePool()
{
    // Building voices allocates: a render (or another thread) leaves it to
    // the main thread and plays on with the voices it has.
    if (onMainThreadOutsideRender()) {
        allocateVoices();
        return;
    }
    addMainThreadTask(kTaskAllocateVoices);
}

void RhLayeredSynth::copySharedLayerPlaces()
{
    for (int j = 0; j < kLayerStride; ++j) {
        if (!isSharedLayerPlace(j))
            continue;
        setParameterAndNotifyHooks(j + kLayerFirst + kLayerStride, 0, 0, getParameter(j + kLayerFirst));
        if (j == kFilterText) {
            const SimpleString* text = parameterText(kLayerFirst + kFilterText);
            setParameterText(kLayerFirst + kLayerStride + kFilterText, text ? text->text() : "");
        }
    }
}

void RhLayeredSynth::copyLayerEnvelope(int fromLayer, int place)
{
    const int from = kLayerFirst + kLayerStride * (fromLayer & 1) + place;
    const int to = kLayerFirst + kLayerStride * (1 - (fromLayer & 1)) + place;
    if (!onMainThreadOutsideRender()) {
        const int bit = (fromLayer & 1) * 2 + (place == kAmpEnvelopePlace ? 0 : 1);
        pendingEnvelopeCopies_.fetch_or(1 << bit, std::memory_order_acq_rel);
        addMainThreadTask(kTaskEnvelopeCopy);
        return;
    }
    StoredEnvelope copy(8);
    getEnvelope(from, copy);
    setEnvelope(to, copy);
}

// ---- the layer edits of the editor and the host

int RhLayeredSynth::editLayerParameter(int index, int source, float value)
{
    if (index < kLayerFirst || index > kLastLayerParameter) {
        setParameter(index, source, 0, value);
        return 0;
    }
    const bool shareOn = on(getParameter(kShare));
    if (layerSelectedCount_ < 2 && !shareOn) {
        setParameter(index, source, 0, value);
        return 0;
    }
    const int j = (index - kLayerFirst) % kLayerStride;
    const int l = (index - kLayerFirst) / kLayerStride;
    const int other = kLayerFirst + kLayerStride * (1 - l) + j;
    if (isUnlinkedLayerPlace(j)) {
        setParameter(index, source, 0, value);
        return 0;
    }
    const bool envelopeStart = j == kAmpEnvelopePlace || j == kFilterEnvelopePlace;
    if (shareOn && isSharedLayerPlace(j)) {
        if (l == 1) {
            setParameterAndNotifyHooks(other, source, 0, value);
            setParameterAndNotifyHooks(index, source, 0, value);
        } else {
            setParameterAndNotifyHooks(index, source, 0, value);
            setParameterAndNotifyHooks(other, source, 0, value);
        }
        if (envelopeStart)
            copyLayerEnvelope(l, j);
        return -1;
    }
    setParameter(index, source, 0, value);
    int mask = layerSelected_[l] ? 1 << l : 0;
    if (layerSelectedCount_ == 2) {
        setParameter(other, source, 0, value);
        if (envelopeStart)
            copyLayerEnvelope(l, j);
        mask |= 1 << (1 - l);
    }
    return mask;
}

float RhLayeredSynth::setLayerParameter(int index, int source, float value)
{
    return static_cast<float>(editLayerParameter(index, source, value));
}

// ---- names and display

const char* RhLayeredSynth::getParameterNameText(int index, SimpleString& out, bool shortKey, bool withPrefix)
{
    if (within(index, ArpParamBlock::kBaseIndex, ArpParamBlock::kBaseIndex + ArpParamBlock::kParameterCount - 1)) {
        ArpParamBlock block;
        block.getParameterName(index - ArpParamBlock::kBaseIndex, out, shortKey, "");
        return out.text();
    }
    return SynthEngine::getParameterNameText(index, out, shortKey, withPrefix);
}

void RhLayeredSynth::getParameterDisplay(int index, char* text, float value)
{
    if (index != kArpSpeed || !text) {
        SynthEngine::getParameterDisplay(index, text, value);
        return;
    }
    const float v = unitClamp(value == kCurrentValue ? getParameter(index) : value);
    std::snprintf(text, 64, v < 0.5f ? "%.3f" : "%.2f", double(knobToRateFactor(v)));
}

// ---- work left for the main thread

void RhLayeredSynth::addMainThreadTask(int task)
{
    mainThreadTasks_.fetch_or(task, std::memory_order_acq_rel);
}

int RhLayeredSynth::loadXml(XmlElement& xml, uint32_t flags, void* extra)
{
    const int result = SynthEngine::loadXml(xml, flags, extra);
    if (!onMainThreadOutsideRender())
        return result;
    // The render's deferred pass would leave these to the next idle call.
    pendingVoiceCount_.store(parameterValueToIndex(getParameter(kPoly)) + 7, std::memory_order_release);
    int tasks = kTaskVoiceCount | kTaskSpanPattern | kTaskVoiceRooms;
    if (arpeggiator_ && arpeggiator_->restorePending())
        tasks |= kTaskRestoreSteps;
    if (on(getParameter(kShare)))
        tasks |= kTaskShareCopy;
    addMainThreadTask(tasks);
    runMainThreadTasks();
    // The pattern a patch brings is the one its notes play: left pending, the
    // player would keep the previous patch's steps (or none) until the next save.
    if (arpeggiator_)
        arpeggiator_->swapPendingEdit(false);
    return result;
}

int RhLayeredSynth::runMainThreadTasks()
{
    const int tasks = mainThreadTasks_.exchange(0, std::memory_order_acq_rel);
    if (tasks & kTaskAllocateVoices)
        allocateVoices();
    if (tasks & kTaskVoiceCount)
        setVoiceCount(pendingVoiceCount_.load(std::memory_order_acquire));
    // After the pool has grown: a grown pool's voices are built as they join.
    if (tasks & kTaskVoiceRooms)
        buildVoiceRooms();
    if (tasks & kTaskShareCopy)
        copySharedLayerPlaces();
    if (tasks & kTaskEnvelopeCopy) {
        const int copies = pendingEnvelopeCopies_.exchange(0, std::memory_order_acq_rel);
        for (int bit = 0; bit < 4; ++bit)
            if (copies & (1 << bit))
                copyLayerEnvelope(bit / 2, bit % 2 == 0 ? kAmpEnvelopePlace : kFilterEnvelopePlace);
    }
    if (tasks & kTaskClockPattern)
        rescaleArpPattern(pendingClockBeats_.exchange(0.0f, std::memory_order_acq_rel));
    if (tasks & kTaskSpanPattern)
        applyArpSpan();
    if (tasks & kTaskRestoreSteps)
        restoreArpSteps();
    if (tasks & kTaskLayerStreams)
        refreshPendingLayerStreams();
    reportVorlRecorder();
    if (runPendingSlotWork() > 0)
        return tasks | kTaskEffectSlots;
    return tasks;
}
